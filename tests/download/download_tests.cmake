# The download dialog and its worker against the loopback server.
ruz_test(download_tests
  SOURCES file_name_test.cpp content_length_test.cpp partial_file_test.cpp download_dialog_test.cpp
          download_worker_test.cpp
          download_harness.cpp download_program.rc
  LIBS ruz_download ruz_test_support comctl32)

# The dialog's template and texts, in a resource-only DLL in the Language
# folder beside the test program, where CResourceModule looks for them.
set(DOWNLOAD_FIXTURE_DLL ${CMAKE_BINARY_DIR}/tests/bin/download_tests/Language/DownloadFixture.dll)
ruz_resource_dll(download_fixture_dll ${CMAKE_CURRENT_SOURCE_DIR}/download_fixture.rc ${DOWNLOAD_FIXTURE_DLL})
add_dependencies(download_tests download_fixture_dll)

# Downloads onto drives that cannot take them: a small file system that fills
# up, and a read-only one. scratch_drives.sh mounts them before these tests
# and maps them to Wine drives V: and W:; where mounting is not allowed the
# tests say so and skip.
set(DOWNLOAD_DRIVES_DIR ${CMAKE_BINARY_DIR}/tests/download_drives)
ruz_test(download_disk_tests
  SOURCES download_disk_test.cpp download_harness.cpp download_program.rc
  LIBS ruz_download ruz_test_support comctl32
  PROPERTIES FIXTURES_REQUIRED download_drives)
string(REPLACE "/" "\\\\" DOWNLOAD_DRIVES_DIR_WINE "Z:${DOWNLOAD_DRIVES_DIR}")
target_compile_definitions(download_disk_tests PRIVATE RUZ_DOWNLOAD_DRIVES_DIR=L"${DOWNLOAD_DRIVES_DIR_WINE}")
add_dependencies(download_disk_tests download_fixture_dll)
add_custom_command(TARGET download_disk_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/bin/download_disk_tests/Language
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DOWNLOAD_FIXTURE_DLL}
          ${CMAKE_BINARY_DIR}/tests/bin/download_disk_tests/Language/DownloadFixture.dll)

add_test(NAME download_drives_mount
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scratch_drives.sh mount ${DOWNLOAD_DRIVES_DIR} ${WINE_PREFIX})
set_tests_properties(download_drives_mount PROPERTIES FIXTURES_SETUP download_drives)
add_test(NAME download_drives_unmount
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scratch_drives.sh unmount ${DOWNLOAD_DRIVES_DIR} ${WINE_PREFIX})
set_tests_properties(download_drives_unmount PROPERTIES FIXTURES_CLEANUP download_drives)

# The benchmark program behind tools/bench download; built, never run as a test.
add_executable(download_bench download_bench.cpp download_program.rc)
ruz_target(download_bench)
target_link_libraries(download_bench PRIVATE ruz_download wininet)
target_link_options(download_bench PRIVATE -municode)
set_target_properties(download_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/download_bench)
add_dependencies(download_bench lang_QVRes_ENU)
add_custom_command(TARGET download_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/bin/download_bench/Language
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PACKAGE_DIR}/Language/QVRes_ENU.dll
          ${CMAKE_BINARY_DIR}/tests/bin/download_bench/Language/QVRes_ENU.dll)
