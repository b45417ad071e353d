# The release verifier under Wine's CNG, against signatures made by
# tools/publish with two keys that the build makes (never kept in the
# repository) and turns into headers the way the build setting does.
set(SIGNING_FIXTURE_DIR ${CMAKE_BINARY_DIR}/tests/fixtures/signing)
set(SIGNING_FIXTURE_HEADERS ${SIGNING_FIXTURE_DIR}/test_key_a.h ${SIGNING_FIXTURE_DIR}/test_key_b.h
    ${SIGNING_FIXTURE_DIR}/release_signature_fixture.h)
add_custom_command(OUTPUT ${SIGNING_FIXTURE_HEADERS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SIGNING_FIXTURE_DIR}/keys
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/publish keygen ${SIGNING_FIXTURE_DIR}/keys/a
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/publish keygen ${SIGNING_FIXTURE_DIR}/keys/b
  COMMAND ${CMAKE_COMMAND} -DPEM=${SIGNING_FIXTURE_DIR}/keys/a/release-public.pem
          -DOUT=${SIGNING_FIXTURE_DIR}/test_key_a.h -DNAME=kTestKeyA -P ${PROJECT_SOURCE_DIR}/cmake/release_key.cmake
  COMMAND ${CMAKE_COMMAND} -DPEM=${SIGNING_FIXTURE_DIR}/keys/b/release-public.pem
          -DOUT=${SIGNING_FIXTURE_DIR}/test_key_b.h -DNAME=kTestKeyB -P ${PROJECT_SOURCE_DIR}/cmake/release_key.cmake
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/release_signature_fixture.py
          ${SIGNING_FIXTURE_DIR}/keys/a/release-private.pem ${SIGNING_FIXTURE_DIR}/keys/b/release-private.pem
          ${SIGNING_FIXTURE_DIR}/release_signature_fixture.h
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/publish ${PROJECT_SOURCE_DIR}/tools/publish.d/release_signing.py
          ${PROJECT_SOURCE_DIR}/cmake/release_key.cmake ${CMAKE_CURRENT_LIST_DIR}/release_signature_fixture.py
  VERBATIM)

ruz_test(release_signature_tests
  SOURCES release_signature_test.cpp ${SIGNING_FIXTURE_HEADERS}
  LIBS ruz_base bcrypt)
target_include_directories(release_signature_tests PRIVATE ${SIGNING_FIXTURE_DIR})
