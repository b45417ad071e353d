# The manifest reader and the check schedule: no network, no windows.
ruz_test(update_reader_tests
  SOURCES manifest_reader_test.cpp check_schedule_test.cpp
  LIBS ruz_update ruz_test_support)
string(REPLACE "/" "\\\\" RUZ_MANIFEST_DIR_WINE "Z:${CMAKE_CURRENT_SOURCE_DIR}/manifests")
target_compile_definitions(update_reader_tests PRIVATE RUZ_MANIFEST_DIR=L"${RUZ_MANIFEST_DIR_WINE}")

# The manifest download and the whole check in-process, against the scripted
# loopback server reached as WinINet's proxy.
ruz_test(update_check_tests
  SOURCES manifest_download_test.cpp update_check_test.cpp
  LIBS ruz_app ruz_test_support)

# The shipped executable against the scripted server. The stalled-server case
# waits out the real 30 s time-out of the shipped build.
ruz_test(update_shipped_tests
  SOURCES shipped_check_test.cpp
  LIBS ruz_test_support)
add_dependencies(update_shipped_tests RUZoridi ${LANGUAGE_DLL_TARGETS})

# The fuzz driver of the manifest reader: its own program, not a GoogleTest
# one. The suite runs a short bounded round of it; longer rounds are run by
# hand (see the top of manifest_fuzz.cpp).
add_executable(manifest_fuzz manifest_fuzz.cpp)
ruz_target(manifest_fuzz)
target_link_libraries(manifest_fuzz PRIVATE ruz_update)
target_link_options(manifest_fuzz PRIVATE -municode)
target_compile_definitions(manifest_fuzz PRIVATE RUZ_MANIFEST_DIR=L"${RUZ_MANIFEST_DIR_WINE}")
set_target_properties(manifest_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/manifest_fuzz)
add_test(NAME ManifestFuzz.ShortRoundLeavesNoCrashHangOrLeak
         COMMAND manifest_fuzz --runs=5000 --seed=20261212 --out=.
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/manifest_fuzz)
set_tests_properties(ManifestFuzz.ShortRoundLeavesNoCrashHangOrLeak PROPERTIES TIMEOUT 120)
