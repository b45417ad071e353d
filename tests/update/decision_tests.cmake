ruz_test(decision_tests
  SOURCES decision_test.cpp
  LIBS ruz_update ruz_test_support ruz_user_driver)
target_compile_definitions(decision_tests PRIVATE QUORVEL_FIXTURE_DIR=L"${QUORVEL_FIXTURE_DIR_WINE}")
add_dependencies(decision_tests ${QUORVEL_FIXTURE_TARGETS} ${LANGUAGE_DLL_TARGETS})
