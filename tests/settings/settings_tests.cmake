ruz_test(settings_tests SOURCES settings_test.cpp LIBS ruz_settings ruz_test_support)
