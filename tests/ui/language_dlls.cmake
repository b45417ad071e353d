# The contract every shipped language DLL keeps, checked on the package.
ruz_test(language_dll_tests SOURCES language_dll_contract_test.cpp LIBS ruz_test_support comctl32 gdi32)
add_dependencies(language_dll_tests ruz_languages)
