# Runs PROGRAM with ARGS (separated by "|") and checks that it refuses: exit
# status EXIT and a standard error that matches MESSAGE, a regular
# expression. A crash or an uncaught exception fails both checks.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT "${result}" STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${result}, expected ${EXIT}\nstderr: ${errors}")
endif()
if(NOT errors MATCHES "${MESSAGE}")
  message(FATAL_ERROR "stderr does not match \"${MESSAGE}\":\n${errors}")
endif()
