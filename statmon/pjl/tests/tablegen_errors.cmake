# Feeds pjl_tablegen small broken grammar sources and checks that each one is
# refused with status 1, the expected "FILE:LINE: error: ..." message, and no
# output files.
#
#   cmake -DTABLEGEN=<pjl_tablegen> -DWORK_DIR=<scratch dir> -P tablegen_errors.cmake

if(NOT TABLEGEN OR NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DTABLEGEN=... -DWORK_DIR=... -P tablegen_errors.cmake")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})

# A complete source of 19 lines: two lists, two words, one rule per state.
# Cases append lines from line 20 on.
function(base_source out list_count)
  set(lines "lists ${list_count}" "root 1" "word PJL" "word INFO")
  foreach(state RANGE 10)
    list(APPEND lines "rule ${state} 0 0 255")
  endforeach()
  list(APPEND lines "list 1" "node PJL 6 2 -> 0" "list 0" "node INFO 1 2")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(failures 0)

# run_case(NAME LIST_COUNT EXPECTED [LINE...]): EXPECTED is the message after
# "grammar.txt:", or "" when the source must be accepted.
function(run_case name list_count expected)
  base_source(lines ${list_count})
  list(APPEND lines ${ARGN})
  string(REPLACE ";" "\n" text "${lines}")
  set(source ${WORK_DIR}/grammar.txt)
  file(WRITE ${source} "${text}\n")
  file(REMOVE ${WORK_DIR}/out.h ${WORK_DIR}/out.cpp)
  execute_process(COMMAND ${TABLEGEN} ${source} ${WORK_DIR}/out.h ${WORK_DIR}/out.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  set(ok TRUE)
  if(expected STREQUAL "")
    if(NOT status EQUAL 0 OR NOT EXISTS ${WORK_DIR}/out.cpp)
      set(ok FALSE)
    endif()
  else()
    string(FIND "${errors}" "grammar.txt:${expected}" at)
    if(NOT status EQUAL 1 OR at EQUAL -1 OR EXISTS ${WORK_DIR}/out.h)
      set(ok FALSE)
    endif()
  endif()
  if(NOT ok)
    message(SEND_ERROR "${name}: status ${status}, stderr: ${errors}expected: ${expected}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

run_case("the base source" 2 "")
run_case("unknown keyword" 2 [=[20: error: unknown keyword "FROB"]=]
         "node FROB 1 2")
run_case("duplicate keyword, other case" 2 [=[20: error: duplicate keyword "info" (first at line 4)]=]
         "word info")
run_case("list number out of range" 2 [=[20: error: list number "2" is not a number from 0 to 1]=]
         "list 2")
run_case("child list out of range" 2 [=[20: error: child list "7" is not a number from 0 to 1]=]
         "node INFO 1 2 -> 7")
run_case("missing list" 3 "19: error: list 2 is missing")
run_case("list defined twice" 2 "20: error: list 0 defined twice (first at line 18)"
         "list 0")
run_case("node action 4" 2 "20: error: node action 4 is not one of 0, 1, 2, 3, 6"
         "node INFO 4 2")
run_case("lexer state out of range" 2 [=[20: error: lexer state "11" is not a number from 0 to 10]=]
         "node INFO 1 11")
run_case("rules of a state apart" 2
         "20: error: rules of state 3 are not together (the first is at line 8)"
         "rule 3 0 'a' 'z'")
run_case("node after then" 2 [=[21: error: node after "then", which ends its list]=]
         "then 1" "node INFO 1 2")
run_case("unknown directive" 2 [=[20: error: unknown directive "frob"]=]
         "frob 1")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} table generator case(s) failed")
endif()
