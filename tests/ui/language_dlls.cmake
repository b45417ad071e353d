# The contract every shipped language DLL keeps, checked on the package.
ruz_test(language_dll_tests SOURCES language_dll_contract_test.cpp language_dll_contract_test.rc
         LIBS ruz_test_support comctl32 gdi32 advapi32
         # One check runs at a higher DPI, a setting every program started
         # meanwhile would share.
         PROPERTIES RUN_SERIAL TRUE)
target_include_directories(language_dll_tests PRIVATE ${PROJECT_SOURCE_DIR}/resources)
set_source_files_properties(language_dll_contract_test.rc PROPERTIES
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/resources/RUZoridi.manifest)
add_dependencies(language_dll_tests ruz_languages)
# The expected texts are written as they read, in UTF-8.
target_compile_options(language_dll_tests PRIVATE -finput-charset=UTF-8)
