# The language catalogue and the start-up choice of the language DLL: in
# process with fixture DLLs beside this test program, and through the shipped
# program.
ruz_test(language_tests
  SOURCES language_catalogue_test.cpp language_choice_test.cpp language_startup_test.cpp
  LIBS ruz_settings ruz_test_support)
ruz_language_fixtures(language_tests)
add_dependencies(language_tests RUZoridi ruz_languages)
