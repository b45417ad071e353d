# TinyXML comes from Debian's source package, which tools/setup unpacks into
# build/third_party. Nothing of it is kept in this repository.
file(GLOB TINYXML_DIR LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/third_party/tinyxml-*")
if(NOT TINYXML_DIR OR NOT EXISTS "${TINYXML_DIR}/tinyxml.cpp")
  message(FATAL_ERROR "TinyXML source not found under ${CMAKE_BINARY_DIR}/third_party; run tools/setup")
endif()
add_library(tinyxml STATIC
  ${TINYXML_DIR}/tinyxml.cpp ${TINYXML_DIR}/tinyxmlparser.cpp
  ${TINYXML_DIR}/tinyxmlerror.cpp ${TINYXML_DIR}/tinystr.cpp)
target_include_directories(tinyxml SYSTEM PUBLIC ${TINYXML_DIR})
