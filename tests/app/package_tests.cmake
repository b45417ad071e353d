ruz_test(package_tests SOURCES package_test.cpp run_sequence_test.cpp LIBS ruz_base ruz_test_support version)
add_dependencies(package_tests RUZoridi)

find_program(RUZ_PYTHON python3 REQUIRED)
# The shipped executable imports only DLLs that every Windows install has,
# and at start only those that a skipped run needs.
add_test(NAME Package.ImportsSystemDllsOnlyAndMostOfThemWhenFirstCalled
         COMMAND ${RUZ_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.py ${PACKAGE_DIR}/RUZoridi.exe)
