ruz_test(base_tests
  SOURCES shared_string_test.cpp string_operations_test.cpp program_directory_test.cpp
  LIBS ruz_base ruz_test_support)
