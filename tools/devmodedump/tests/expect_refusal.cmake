# Runs PROGRAM on ARGS and checks that it refuses: exit status EXIT and a
# standard error matching MESSAGE, a regular expression. A crash fails both.
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)
if(NOT "${result}" STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${result}, expected ${EXIT}\nstderr: ${errors}")
endif()
if(NOT errors MATCHES "${MESSAGE}")
  message(FATAL_ERROR "stderr does not match \"${MESSAGE}\":\n${errors}")
endif()
