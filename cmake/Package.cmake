# Helpers shared by every folder of the package: deliverables, their checks,
# and test programs.

set(PACKAGE_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(PACKAGE_CHECK_PE ${CMAKE_SOURCE_DIR}/cmake/check-pe.cmake)
set(PACKAGE_CHECK_KERNEL_OBJECTS ${CMAKE_SOURCE_DIR}/cmake/check-kernel-objects.cmake)

if(PACKAGE_FLAVOR STREQUAL "host")
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitizers})
  add_link_options(${sanitizers})
endif()

if(PACKAGE_FLAVOR STREQUAL "win64")
  # Every Windows program CTest starts (tests and test discovery) runs under
  # Wine through the rig's launcher, with its prefix inside the build tree.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
endif()

# GoogleTest from the distribution's sources, built with this tree's compiler.
function(package_add_googletest)
  set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE} (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# package_test(NAME SOURCES src... [LIBS lib...] [LOCKS resource...] [NETWORK])
# A GoogleTest program whose cases CTest discovers when the tests run (never
# at build time, so a build never starts Wine). LOCKS serialises the cases
# with other tests that take the same resource. NETWORK labels cases that
# talk to a network peer: ./dev.sh test runs them in a private namespace.
function(package_test name)
  cmake_parse_arguments(arg "NETWORK" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock)
  if(PACKAGE_FLAVOR STREQUAL "win64")
    target_link_libraries(${name} PRIVATE test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(arg_NETWORK)
    set(properties LABELS network)
  else()
    set(properties LABELS unit)
  endif()
  if(arg_LOCKS)
    list(APPEND properties RESOURCE_LOCK "${arg_LOCKS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ${properties})
endfunction()
include(GoogleTest)

# package_dll(TARGET OUTPUT_NAME DEF file [IMPORTS dll...] [SUBSYSTEM n] [KERNEL])
# Names a deliverable DLL, exports it through its .def file, copies it into
# the dist tree and adds a test that reads the built image back: exactly the
# exports of the .def file (undecorated), no imports outside IMPORTS, and the
# subsystem when given.
function(package_dll target)
  cmake_parse_arguments(arg "KERNEL" "OUTPUT_NAME;DEF;SUBSYSTEM" "IMPORTS" ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${arg_OUTPUT_NAME} PREFIX "" SUFFIX ".DLL" IMPORT_PREFIX "lib"
    IMPORT_SUFFIX ".dll.a")
  if(arg_DEF)
    target_sources(${target} PRIVATE ${arg_DEF})
  endif()
  package_dist(${target})
  package_check_pe(${target} DEF "${arg_DEF}" IMPORTS ${arg_IMPORTS} SUBSYSTEM "${arg_SUBSYSTEM}"
                   KERNEL ${arg_KERNEL})
endfunction()

# package_program(TARGET OUTPUT_NAME [IMPORTS dll...])
function(package_program target)
  cmake_parse_arguments(arg "" "OUTPUT_NAME" "IMPORTS" ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME} SUFFIX ".EXE")
  package_dist(${target})
  package_check_pe(${target} IMPORTS ${arg_IMPORTS})
endfunction()

function(package_dist target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGE_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${PACKAGE_DIST_DIR}/
    VERBATIM)
endfunction()

function(package_check_pe target)
  cmake_parse_arguments(arg "" "DEF;SUBSYSTEM;KERNEL" "IMPORTS" ${ARGN})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
    set(magic PE32)
  else()
    set(magic PE32+)
  endif()
  add_test(NAME image.${target}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DIMAGE=$<TARGET_FILE:${target}>
            -DDEF=${arg_DEF} "-DIMPORTS=${arg_IMPORTS}" -DSUBSYSTEM=${arg_SUBSYSTEM}
            -DMAGIC=${magic} -DKERNEL=${arg_KERNEL} -P ${PACKAGE_CHECK_PE})
  set_tests_properties(image.${target} PROPERTIES LABELS image)
endfunction()

# Code that runs inside the kernel-mode graphics driver: no C runtime, no
# exceptions or RTTI, no stack protector, and no calls the compiler invents
# beyond memcpy/memset, which the driver supplies itself.
function(package_kernel_mode target)
  target_compile_options(${target} PRIVATE
    -ffreestanding -fno-stack-protector -fno-asynchronous-unwind-tables
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
endfunction()

# A test that the objects of a kernel-mode library need nothing from outside
# but the symbols listed in ALLOW.
function(package_check_kernel_objects target)
  cmake_parse_arguments(arg "" "" "ALLOW" ${ARGN})
  add_test(NAME kernel-objects.${target}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVE=$<TARGET_FILE:${target}>
            "-DALLOW=${arg_ALLOW}" -P ${PACKAGE_CHECK_KERNEL_OBJECTS})
  set_tests_properties(kernel-objects.${target} PROPERTIES LABELS image)
endfunction()

# package_fuzz(NAME SOURCES file... [INCLUDES dir...] [DEPENDS file...] [ARGS arg...])
# A libFuzzer target built with clang (when the machine has it) beside the
# host tree, and a test that runs it with a fixed seed and the given
# arguments (which bound the run).
function(package_fuzz name)
  cmake_parse_arguments(arg "" "" "SOURCES;INCLUDES;DEPENDS;ARGS" ${ARGN})
  find_program(CLANG_FUZZ_CXX NAMES clang++ clang++-14)
  if(NOT CLANG_FUZZ_CXX)
    message(STATUS "clang++ not found: ${name} is not built")
    return()
  endif()
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  list(TRANSFORM arg_INCLUDES PREPEND -I)
  add_custom_command(OUTPUT ${binary}
    COMMAND ${CLANG_FUZZ_CXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=all ${arg_INCLUDES} ${arg_SOURCES} -o ${binary}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Building libFuzzer target ${name}"
    VERBATIM)
  add_custom_target(${name}_target ALL DEPENDS ${binary})
  add_test(NAME fuzz.${name} COMMAND ${binary} -seed=1 ${arg_ARGS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()
