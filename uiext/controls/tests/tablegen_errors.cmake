# Feeds control_tablegen small broken sources and checks that each one is
# refused with status 1, the expected "FILE:LINE: error: ..." message, and
# no output files.
#
#   cmake -DTABLEGEN=<control_tablegen> -DWORK_DIR=<scratch dir> -P tablegen_errors.cmake

if(NOT TABLEGEN OR NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DTABLEGEN=... -DWORK_DIR=... -P tablegen_errors.cmake")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})

# A complete source of 6 lines: one item list and one dialog with a combo.
# Cases append lines from line 7 on.
set(base_lines
  "items Nup"
  "  item 0 1411 key=ComboNupOff"
  "  item 2 1412 key=ComboNup2"
  "dialog DLGTAB0"
  "combo 1410 ComboNup member=mdmNup caption=1400 items=Nup help=1114"
  "label 1400 StaticNup help=1114")

set(failures 0)

# run_case(NAME EXPECTED [LINE...]): EXPECTED is the message after
# "table.txt:", or "" when the source must be accepted.
function(run_case name expected)
  set(lines ${base_lines} ${ARGN})
  string(REPLACE ";" "\n" text "${lines}")
  set(source ${WORK_DIR}/table.txt)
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
    string(FIND "${errors}" "table.txt:${expected}" at)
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

run_case("the base source" "")
run_case("a slider with empty keys" ""
         "slider 3008 SldContrast member=Contrast slider=0..100 show= conflict= grayout=")
run_case("unknown kind" [=[7: error: unknown kind "pairlist"]=]
         "pairlist 1500 Pairs")
run_case("kind without a record path" [=[7: error: unknown kind "20"]=]
         "20 1500 Reporting")
run_case("unknown mask kind" [=[7: error: mask kind "3" is not a number from 0 to 2]=]
         "check 1420 ChkNupBorder member=mdmNupStyle mask=3/0x4 check=anybit/0x4/0x0")
run_case("duplicate id in a dialog" "7: error: duplicate id 1410 in dialog DLGTAB0 (first at line 5)"
         "check 1410 Again member=mdmNupStyle check=anybit/0x4/0x0")
run_case("the same id in another dialog" ""
         "dialog DLGTAB1" "label 1400 StaticNup")
run_case("missing item list" [=[7: error: item list "Staple" is missing]=]
         "combo 1303 ComboStaple member=mdmStaple items=Staple")
run_case("combo without items or fill" "7: error: a combo without items and without a service fill"
         "combo 1303 ComboStaple member=mdmStaple")
run_case("edit minimum above maximum" "7: error: edit minimum 400 exceeds its maximum 20"
         [=[edit 2009 EditScaling member=mdmScaleSize edit=numeric chars="0123456789" max-chars=3 min=400 max=20]=])
run_case("button without its template"
         "7: error: a button that opens a dialog without its template"
         "button 1430 DetailOfNup button=open proc=nup-style")
run_case("key differing from the name"
         [=[7: error: show key "Nup" differs from the name "ComboNupBorder"]=]
         "check 1420 ComboNupBorder member=mdmNupStyle check=anybit/0x4/0x0 show=Nup")
run_case("empty key on a combo" [=[7: error: conflict key "" differs from the name "ComboStaple"]=]
         "combo 1303 ComboStaple member=mdmStaple items=Nup conflict=")
run_case("radio button outside a group" "7: error: a radio button outside a radio group"
         "  button 1461 value=0")
run_case("unterminated text" "7: error: unterminated quoted text"
         [=[edit 4010 UserName edit=text chars="abc max-chars=8]=])

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} table generator case(s) failed")
endif()
