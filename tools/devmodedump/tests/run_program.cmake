# Shared by the command-line checks: runs PROGRAM with ARGS (separated by
# "|") through LAUNCHER (its words separated by "|", empty natively) and
# leaves result, output (line ends as LF) and errors.
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" launcher "${LAUNCHER}")
execute_process(COMMAND ${launcher} ${PROGRAM} ${args}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r\n" "\n" output "${output}")
string(REPLACE "\r\n" "\n" errors "${errors}")
