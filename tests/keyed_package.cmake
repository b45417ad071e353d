# The package a second time, built as a publisher of signed releases builds
# it: this source with the test key "a" as RUZ_RELEASE_KEY, in
# ${KEYED_BUILD_DIR}, with this build's settings and TinyXML source. Only
# the package and the download benchmark are built there. The signed-release
# tests and tools/bench download run what it makes.
set(KEYED_BUILD_DIR ${CMAKE_BINARY_DIR}/keyed)
set(KEYED_PACKAGE_DIR ${KEYED_BUILD_DIR}/package)
string(REPLACE "/" "\\\\" KEYED_PACKAGE_DIR_WINE "Z:${KEYED_PACKAGE_DIR}")
# A keyed build is itself the keyed package; it makes no second one.
if(RUZ_RELEASE_KEY)
  return()
endif()

include(ExternalProject)
# Under make, the keyed build shares this build's job slots.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(keyed_build $(MAKE) -C <BINARY_DIR> ruz_package download_bench)
else()
  set(keyed_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target ruz_package download_bench)
endif()
ExternalProject_Add(ruz_keyed_package
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KEYED_BUILD_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DRUZ_UPDATE_HOST=${RUZ_UPDATE_HOST} -DRUZ_NET_TIMEOUT_MS=${RUZ_NET_TIMEOUT_MS}
             -DRUZ_THIRD_PARTY_DIR=${RUZ_THIRD_PARTY_DIR} -DRUZ_CHECKED=${RUZ_CHECKED}
             -DRUZ_RELEASE_KEY=${TEST_KEY_A_PUBLIC}
  BUILD_COMMAND ${keyed_build}
  # Every build asks the keyed build, which then rebuilds what changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS ruz_signing_fixture)
