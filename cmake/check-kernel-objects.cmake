# Checks that the objects of a kernel-mode static library refer to nothing
# outside themselves but the symbols in ALLOW: no C runtime, no C++ runtime
# (exceptions, RTTI, guard variables), no stack protector.
#
#   cmake -DNM=... -DARCHIVE=lib.a -DALLOW=memcpy;memset -P check-kernel-objects.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -u ${ARCHIVE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${ARCHIVE}")
endif()
string(REGEX MATCHALL "U [^\n]+" undefined "${dump}")
# Symbols one object of the library takes from another are fine.
execute_process(COMMAND ${NM} --defined-only ${ARCHIVE} OUTPUT_VARIABLE defined_dump)
string(REGEX MATCHALL " [TDRB] [^\n]+" defined_entries "${defined_dump}")
set(defined "")
foreach(entry IN LISTS defined_entries)
  string(REGEX REPLACE "^ [TDRB] " "" symbol "${entry}")
  list(APPEND defined ${symbol})
endforeach()
set(failures "")
foreach(entry IN LISTS undefined)
  string(REGEX REPLACE "^U " "" symbol "${entry}")
  # i386 C names carry a leading underscore.
  string(REGEX REPLACE "^_" "" plain "${symbol}")
  if(NOT plain IN_LIST ALLOW AND NOT symbol IN_LIST ALLOW AND NOT symbol IN_LIST defined)
    list(APPEND failures ${symbol})
  endif()
endforeach()
list(REMOVE_DUPLICATES failures)
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${ARCHIVE} needs symbols a kernel-mode driver cannot have:\n  ${text}")
endif()
message(STATUS "${ARCHIVE}: no outside symbols but ${ALLOW}")
