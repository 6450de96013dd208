# Runs PROGRAM on ARGS and checks exit status 0 and a standard output equal
# to the file EXPECTED, where the input's path reads as its file name.
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)
if(NOT "${result}" STREQUAL "0")
  message(FATAL_ERROR "exit status ${result}\nstderr: ${errors}")
endif()
get_filename_component(input_name "${ARGS}" NAME)
string(REPLACE "${ARGS}" "${input_name}" output "${output}")
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/devmodedump-actual.txt" "${output}")
  message(FATAL_ERROR "output differs from ${EXPECTED}; see "
                      "${CMAKE_CURRENT_BINARY_DIR}/devmodedump-actual.txt")
endif()
