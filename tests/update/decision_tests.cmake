ruz_test(decision_tests
  SOURCES decision_test.cpp
  LIBS ruz_update ruz_test_support)
add_dependencies(decision_tests ${QUORVEL_FIXTURE_TARGETS} ${LANGUAGE_DLL_TARGETS})
