ruz_test(package_tests SOURCES package_test.cpp run_sequence_test.cpp LIBS ruz_base ruz_test_support version)
add_dependencies(package_tests RUZoridi)

# The shipped executable may import only DLLs that every Windows install has.
add_test(NAME Package.ImportsOnlySystemDlls
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.sh ${PACKAGE_DIR}/RUZoridi.exe)
