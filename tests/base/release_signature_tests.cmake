# The release verifier under Wine's CNG, against the signing fixture
# (tests/fixtures/signing.cmake).
ruz_test(release_signature_tests SOURCES release_signature_test.cpp LIBS ruz_base)
target_include_directories(release_signature_tests PRIVATE ${SIGNING_FIXTURE_DIR})
add_dependencies(release_signature_tests ruz_signing_fixture)
