# Whole rounds of the keyed package (tests/keyed_package.cmake), built with
# the test key "a": what a checker built with a release key keeps, refuses
# and does not offer.
if(NOT TARGET ruz_keyed_package)
  return()
endif()
ruz_test(e2e_signed_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/signed_release_test.cpp ${CMAKE_CURRENT_LIST_DIR}/update_round.cpp
  LIBS ruz_test_support)
target_compile_definitions(e2e_signed_tests PRIVATE RUZ_KEYED_PACKAGE_DIR=L"${KEYED_PACKAGE_DIR_WINE}")
target_include_directories(e2e_signed_tests PRIVATE ${SIGNING_FIXTURE_DIR})
add_dependencies(e2e_signed_tests RUZoridi ruz_keyed_package ruz_signing_fixture ${QUORVEL_FIXTURE_TARGETS}
                 ${LANGUAGE_DLL_TARGETS})
