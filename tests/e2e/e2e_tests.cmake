add_library(ruz_user_driver STATIC ${CMAKE_CURRENT_LIST_DIR}/user_driver.cpp)
ruz_target(ruz_user_driver)
target_link_libraries(ruz_user_driver PUBLIC user32 gdi32)

# The demo's user: a Win32 program of its own, run beside RUZoridi.exe.
add_executable(demo_driver ${CMAKE_CURRENT_LIST_DIR}/demo_driver.cpp)
ruz_target(demo_driver)
target_link_libraries(demo_driver PRIVATE ruz_user_driver)
target_link_options(demo_driver PRIVATE -municode)
set_target_properties(demo_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
