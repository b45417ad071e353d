ruz_test(dialog_tests
  SOURCES dialog_probe.cpp dialog_test.cpp dialog_modal_stack_test.cpp dialog_progress_bar_test.cpp
          fixtures/dialog_test_program.rc
  LIBS ruz_ui ruz_test_support comctl32)

# The test templates, in a resource-only DLL in the Language folder beside the
# test program, where CResourceModule looks for language DLLs.
ruz_resource_dll(dialog_fixture_dll ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/dialog_fixture.rc
  ${CMAKE_BINARY_DIR}/tests/bin/dialog_tests/Language/DialogFixture.dll
  ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/dialog_fixture.h)
add_dependencies(dialog_tests dialog_fixture_dll)
