# spooler_host_test(NAME SOURCES src... [LIBS lib...] [LOCKS resource...])
# A GoogleTest program (as package_test makes them) whose cases run with the
# spooler host's spoolss.dll instead of Wine's: WINE_RIG_OVERRIDES makes the
# rig's launcher add spoolss=n. Test discovery needs no override, since the
# programs bind the host at run time (spooler_client.h). LOCKS serialises the
# cases with other tests that take the same resource.
function(spooler_host_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} spooler_client test_main GTest::gmock)
  add_dependencies(${name} spoolss_host)
  set(properties LABELS unit ENVIRONMENT WINE_RIG_OVERRIDES=spoolss=n)
  if(arg_LOCKS)
    list(APPEND properties RESOURCE_LOCK "${arg_LOCKS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ${properties})
endfunction()
