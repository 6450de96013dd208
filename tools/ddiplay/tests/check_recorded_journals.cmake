# Compares the journals the sample scripts just recorded with their SHA-256
# digests as recorded before (recorded_journals.sha256, lines of
# "<digest>  <journal>"). Recording must not change a byte: speed work, moves
# and refactoring leave the journals exactly as they were. A deliberate change
# to what the driver records updates the list in the same commit.
#   cmake -DJOURNALS=dir -DLIST=file -P check_recorded_journals.cmake
file(STRINGS "${LIST}" lines)
set(changed "")
foreach(line ${lines})
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "${LIST}: unreadable line '${line}'")
  endif()
  set(expected ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(NOT EXISTS "${JOURNALS}/${name}")
    list(APPEND changed "${name}: not recorded")
    continue()
  endif()
  file(SHA256 "${JOURNALS}/${name}" actual)
  if(NOT actual STREQUAL expected)
    list(APPEND changed "${name}: ${actual}, recorded ${expected}")
  endif()
endforeach()
if(changed)
  list(JOIN changed "\n  " text)
  message(FATAL_ERROR "journals differ from the recorded ones:\n  ${text}")
endif()
list(LENGTH lines count)
message(STATUS "${count} journals as recorded")
