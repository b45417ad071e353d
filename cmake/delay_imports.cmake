# System DLLs that the shipped program loads when it first calls into them,
# not at start. Most starts end at the two-day rule and need none of them;
# loading USER32 alone costs several times a whole skipped run under Wine.
# To delay another system DLL, add its name here; nothing else changes.
set(RUZ_DELAYED_DLLS
  user32
  comctl32
  shell32
  ole32
  wininet
  version
  bcrypt
)

# The headers declare the Windows functions __declspec(dllimport), so calls
# would go through the __imp_ slots. In a delay library a slot holds the
# address of its thunk only when the thunk itself is linked in; a call
# through a slot alone would jump to address 0. Without the attribute every
# call goes through the function's thunk (a plain import stub for programs
# that import the DLL at start), which also fills its slot. The package test
# checks every delayed slot of the executable.
add_compile_definitions(DECLSPEC_IMPORT=)

# For each name above, a target of that very name stands in for the system
# library: `target_link_libraries(x PUBLIC user32)` links the delay library
# into a target whose RUZ_DELAY_LOAD property is set (the shipped
# executable) and the plain import library into every other (the tests).
# The delay libraries are made from the toolchain's import libraries.
set(RUZ_DELAY_LIB_DIR ${CMAKE_BINARY_DIR}/delay_imports)
file(MAKE_DIRECTORY ${RUZ_DELAY_LIB_DIR})
set(delayed "$<BOOL:$<TARGET_PROPERTY:RUZ_DELAY_LOAD>>")
foreach(dll ${RUZ_DELAYED_DLLS})
  find_library(RUZ_IMPORT_LIB_${dll} NAMES lib${dll}.a REQUIRED)
  set(def ${RUZ_DELAY_LIB_DIR}/${dll}.def)
  set(lib ${RUZ_DELAY_LIB_DIR}/lib${dll}_delay.a)
  execute_process(COMMAND ${CMAKE_NM} ${RUZ_IMPORT_LIB_${dll}}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]* I __imp__[^\n]*" slots "${symbols}")
  set(exports "")
  foreach(slot ${slots})
    string(REGEX REPLACE ".* I __imp__" "" name "${slot}")
    string(APPEND exports "${name}\n")
  endforeach()
  if(exports STREQUAL "")
    message(FATAL_ERROR "no exports found in ${RUZ_IMPORT_LIB_${dll}}")
  endif()
  set(content "LIBRARY ${dll}.dll\nEXPORTS\n${exports}")
  set(previous "")
  if(EXISTS ${def})
    file(READ ${def} previous)
  endif()
  if(NOT EXISTS ${lib} OR NOT previous STREQUAL content)
    file(WRITE ${def} "${content}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} -d ${def} -y ${lib} -k
                    WORKING_DIRECTORY ${RUZ_DELAY_LIB_DIR} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(${dll} INTERFACE)
  target_link_libraries(${dll} INTERFACE "$<${delayed}:${lib}>" "$<${delayed}:delayimp>" "$<$<NOT:${delayed}>:-l${dll}>")
endforeach()
