# The journal player's speed: an optimised copy of its portable core
# (spool/jspool/player.cpp) and of the sample journal builder.
add_executable(player_bench player_bench.cpp
  ${CMAKE_SOURCE_DIR}/spool/jspool/player.cpp
  ${CMAKE_SOURCE_DIR}/spool/jspool/tests/sample_journal.cpp)
target_include_directories(player_bench PRIVATE ${CMAKE_SOURCE_DIR}/spool/jspool
                           ${CMAKE_SOURCE_DIR}/spool/jspool/tests ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(player_bench PRIVATE formats_optimized)
