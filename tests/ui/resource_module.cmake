# Language DLL fixtures, ordinary and odd ones, for the resource module and
# the start-up language choice (tests/settings uses them too). They are built
# into one folder; each test copies the ones it needs into the Language
# folder beside its own program.
set(RUZ_LANGUAGE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/tests/language_fixtures)
set(padding ${CMAKE_CURRENT_BINARY_DIR}/language_fixture_padding.bin)
if(NOT EXISTS ${padding})
  string(REPEAT "padding " 3072 padding_text)
  file(WRITE ${padding} "${padding_text}")
endif()
file(GLOB language_fixture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/language_fixtures/*.rc)
add_custom_target(language_fixtures)
foreach(rc ${language_fixture_sources})
  get_filename_component(name ${rc} NAME_WE)
  ruz_resource_dll(language_fixture_${name} ${rc} ${RUZ_LANGUAGE_FIXTURE_DIR}/${name}.dll ${padding})
  add_dependencies(language_fixtures language_fixture_${name})
endforeach()

# ruz_language_fixtures(<test program>): the fixtures, and where they are as
# Wine sees the Linux path (drive Z: is "/").
function(ruz_language_fixtures name)
  string(REPLACE "/" "\\\\" dir "Z:${CMAKE_BINARY_DIR}/tests/language_fixtures")
  add_dependencies(${name} language_fixtures)
  target_compile_definitions(${name} PRIVATE RUZ_LANGUAGE_FIXTURE_DIR=L"${dir}")
endfunction()

ruz_test(resource_module_tests SOURCES resource_module_test.cpp LIBS ruz_ui ruz_test_support)
ruz_language_fixtures(resource_module_tests)
