ruz_test(base_tests
  SOURCES shared_string_test.cpp string_operations_test.cpp program_directory_test.cpp bare_file_name_test.cpp
  LIBS ruz_base ruz_test_support)

# The paths the program derives from its own location, checked by a copy of
# this probe started from program folders of many lengths and from the root
# of a drive.
add_executable(program_path_probe program_path_probe.cpp)
ruz_target(program_path_probe)
target_link_libraries(program_path_probe PRIVATE ruz_settings)
target_link_options(program_path_probe PRIVATE -municode)
set_target_properties(program_path_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/program_path_probe)
add_test(NAME ProgramDirectory.ProgramFoldersOfAnyLengthAreReadWhole
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/long_program_folder.sh ${CMAKE_BINARY_DIR}/wine-run
          $<TARGET_FILE:program_path_probe> ${WINE_PREFIX} ${CMAKE_BINARY_DIR}/tests/long_program_folder)
set_tests_properties(ProgramDirectory.ProgramFoldersOfAnyLengthAreReadWhole PROPERTIES TIMEOUT 120)
