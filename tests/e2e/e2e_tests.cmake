add_library(ruz_user_driver STATIC ${CMAKE_CURRENT_LIST_DIR}/user_driver.cpp)
ruz_target(ruz_user_driver)
target_link_libraries(ruz_user_driver PUBLIC ruz_test_support user32 comctl32)

# The user of the demo and of the reliability run: a Win32 program of its own
# that starts RUZoridi.exe and answers its windows.
add_executable(play_user ${CMAKE_CURRENT_LIST_DIR}/play_user.cpp)
ruz_target(play_user)
target_link_libraries(play_user PRIVATE ruz_user_driver)
target_link_options(play_user PRIVATE -municode)
set_target_properties(play_user PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

ruz_test(e2e_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_test.cpp LIBS ruz_user_driver ruz_test_support)
target_compile_definitions(e2e_tests PRIVATE QUORVEL_FIXTURE_DIR=L"${QUORVEL_FIXTURE_DIR_WINE}")
target_compile_options(e2e_tests PRIVATE -finput-charset=UTF-8)
add_dependencies(e2e_tests RUZoridi ${QUORVEL_FIXTURE_TARGETS} ${LANGUAGE_DLL_TARGETS})
