# spooler_host_test(NAME SOURCES src... [LIBS lib...])
# A GoogleTest program (as package_test makes them) whose cases run with the
# spooler host's spoolss.dll instead of Wine's: WINE_RIG_OVERRIDES makes the
# rig's launcher add spoolss=n. Test discovery needs no override, since the
# programs bind the host at run time (spooler_client.h).
function(spooler_host_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} spooler_client test_main GTest::gmock)
  add_dependencies(${name} spoolss_host)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS unit ENVIRONMENT WINE_RIG_OVERRIDES=spoolss=n)
endfunction()
