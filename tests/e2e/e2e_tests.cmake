ruz_test(e2e_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/update_round.cpp
         LIBS ruz_test_support)
target_compile_options(e2e_tests PRIVATE -finput-charset=UTF-8)
add_dependencies(e2e_tests RUZoridi ${QUORVEL_FIXTURE_TARGETS} ${LANGUAGE_DLL_TARGETS})
