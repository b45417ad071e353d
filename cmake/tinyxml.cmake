# TinyXML comes from Debian's source package, which tools/setup unpacks into
# build/third_party (RUZ_THIRD_PARTY_DIR). Nothing of it is kept in this
# repository.
file(GLOB TINYXML_DIR LIST_DIRECTORIES true "${RUZ_THIRD_PARTY_DIR}/tinyxml-*")
if(NOT TINYXML_DIR OR NOT EXISTS "${TINYXML_DIR}/tinyxml.cpp")
  message(FATAL_ERROR "TinyXML source not found under ${RUZ_THIRD_PARTY_DIR}; run tools/setup")
endif()

# Debian's enforce-use-stl patch makes tinyxml.h define TIXML_USE_STL. That
# brings <iostream> into every file that includes the header, and with its
# static initialiser libstdc++'s whole stream and locale machinery into the
# executable: 176 KB became 1.19 MB. The manifest reader needs no STL, so the
# library is built from a copy whose header leaves the choice to us (off).
# Debian's other patches (the two CVE fixes, entity encoding) are kept: they
# live in the .cpp files, which are copied unchanged.
set(TINYXML_BUILD_DIR ${CMAKE_BINARY_DIR}/tinyxml-nostl)
foreach(f tinyxml.cpp tinyxmlparser.cpp tinyxmlerror.cpp tinystr.cpp tinystr.h)
  configure_file(${TINYXML_DIR}/${f} ${TINYXML_BUILD_DIR}/${f} COPYONLY)
endforeach()
file(READ ${TINYXML_DIR}/tinyxml.h TINYXML_HEADER)
string(REPLACE "#ifndef TIXML_USE_STL\n\t#define TIXML_USE_STL\n#endif\n" "" TINYXML_HEADER "${TINYXML_HEADER}")
if(TINYXML_HEADER MATCHES "#[ \t]*define[ \t]+TIXML_USE_STL")
  message(FATAL_ERROR "tinyxml.h still forces TIXML_USE_STL; adjust cmake/tinyxml.cmake to this TinyXML source")
endif()
file(WRITE ${TINYXML_BUILD_DIR}/tinyxml.h.new "${TINYXML_HEADER}")
configure_file(${TINYXML_BUILD_DIR}/tinyxml.h.new ${TINYXML_BUILD_DIR}/tinyxml.h COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TINYXML_DIR}/tinyxml.h)

add_library(tinyxml STATIC
  ${TINYXML_BUILD_DIR}/tinyxml.cpp ${TINYXML_BUILD_DIR}/tinyxmlparser.cpp
  ${TINYXML_BUILD_DIR}/tinyxmlerror.cpp ${TINYXML_BUILD_DIR}/tinystr.cpp)
target_include_directories(tinyxml SYSTEM PUBLIC ${TINYXML_BUILD_DIR})
# TinyXML formats and scans numbers with sprintf and sscanf. With mingw-w64's
# own ANSI stdio those bring about 150 KB of printf/scanf/strtod code into the
# executable; the C runtime's functions (msvcrt.dll) do the same job here.
target_compile_definitions(tinyxml PRIVATE __USE_MINGW_ANSI_STDIO=0)
