ruz_test(package_tests SOURCES package_test.cpp run_sequence_test.cpp LIBS ruz_base ruz_test_support version)
add_dependencies(package_tests RUZoridi)

find_program(RUZ_PYTHON python3 REQUIRED)
if(RUZ_CHECKED)
  # The checked configuration ships nothing, and its stack protector's
  # runtime imports ADVAPI32 at start: what a start loads, and that two
  # builds give the same files, are properties of the release build.
  target_compile_definitions(package_tests PRIVATE RUZ_CHECKED_BUILD)
  return()
endif()

# The shipped executable imports only DLLs that every Windows install has,
# and at start only those that a skipped run needs.
add_test(NAME Package.ImportsSystemDllsOnlyAndMostOfThemWhenFirstCalled
         COMMAND ${RUZ_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.py ${PACKAGE_DIR}/RUZoridi.exe)
# So does the package built with a release key (tests/keyed_package.cmake),
# which also calls bcrypt.dll once a download starts.
if(TARGET ruz_keyed_package)
  add_test(NAME Package.KeyedImportsSystemDllsOnlyAndMostOfThemWhenFirstCalled
           COMMAND ${RUZ_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.py ${KEYED_PACKAGE_DIR}/RUZoridi.exe)
endif()

# Two builds of the same source, in other folders and at another time, give
# the same files. A test of the build, not of the program: it runs here,
# not under Wine.
add_test(NAME Package.BuildsBitForBitTheSameFromAnotherFolder
         COMMAND ${RUZ_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_reproducible.py
                 ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/reproducibility
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DRUZ_UPDATE_HOST=${RUZ_UPDATE_HOST}
                 -DRUZ_NET_TIMEOUT_MS=${RUZ_NET_TIMEOUT_MS})
set_tests_properties(Package.BuildsBitForBitTheSameFromAnotherFolder PROPERTIES TIMEOUT 1200)
