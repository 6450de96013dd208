# Reads a built PE image back with objdump and checks what other modules and
# the loader see of it.
#
#   cmake -DOBJDUMP=... -DIMAGE=file [-DDEF=file.def] [-DIMPORTS=a.dll;b.dll]
#         [-DSUBSYSTEM=n] [-DMAGIC=PE32|PE32+] [-DKERNEL=1] -P check-pe.cmake
#
# Exports: exactly the names listed under EXPORTS in DEF (none without DEF),
# so an i386 name never comes out decorated and nothing leaks out unasked.
# Imports: only the DLLs in IMPORTS (case-insensitive), which keeps runtime
# DLLs such as libwinpthread-1.dll out of the package.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${IMAGE}")
endif()
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(failures "")
get_filename_component(image_name ${IMAGE} NAME)

# The image's own kind.
if(MAGIC)
  string(REGEX MATCH "Magic[ \t]+[0-9a-f]+[ \t]+\\(([A-Z0-9+]+)\\)" _ "${dump}")
  if(NOT CMAKE_MATCH_1 STREQUAL MAGIC)
    list(APPEND failures "image is ${CMAKE_MATCH_1}, expected ${MAGIC}")
  endif()
endif()
if(NOT SUBSYSTEM STREQUAL "")
  string(REGEX MATCH "Subsystem[ \t]+([0-9a-f]+)" _ "${dump}")
  math(EXPR found "0x${CMAKE_MATCH_1}")
  if(NOT found EQUAL SUBSYSTEM)
    list(APPEND failures "subsystem is ${found}, expected ${SUBSYSTEM}")
  endif()
endif()

# A kernel-mode image starts at DrvEnableDriver with nothing run before it:
# no static constructors, no thread-local storage.
if(KERNEL)
  execute_process(COMMAND ${OBJDUMP} -h ${IMAGE} OUTPUT_VARIABLE sections)
  foreach(section .ctors .dtors .init_array .tls .CRT)
    string(FIND "${sections}" " ${section}" found)
    if(NOT found EQUAL -1)
      list(APPEND failures "kernel-mode image has a ${section} section")
    endif()
  endforeach()
endif()

# Exports as the loader sees them.
set(exports "")
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_table TRUE)
  elseif(in_table)
    if(line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    else()
      set(in_table FALSE)
    endif()
  endif()
endforeach()

# Exports the module must have.
set(expected "")
if(DEF)
  file(STRINGS ${DEF} def_lines)
  set(in_exports FALSE)
  foreach(line IN LISTS def_lines)
    string(REGEX REPLACE ";.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(line MATCHES "^(LIBRARY|NAME|HEAPSIZE|STACKSIZE|SECTIONS|VERSION)")
      set(in_exports FALSE)
    elseif(in_exports)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_@?$]*" name "${line}")
      list(APPEND expected ${name})
    endif()
  endforeach()
endif()

list(SORT exports)
list(SORT expected)
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exports)
    list(APPEND failures "missing export ${name}")
  endif()
endforeach()
foreach(name IN LISTS exports)
  if(NOT name IN_LIST expected)
    list(APPEND failures "unexpected export ${name}")
  endif()
endforeach()

# Imports.
string(TOLOWER "${IMPORTS}" allowed)
string(REGEX MATCHALL "DLL Name: [^;]+" import_lines "${lines}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imports ${dll})
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower IN_LIST allowed)
    list(APPEND failures "unexpected import ${dll}")
  endif()
endforeach()

list(LENGTH exports export_count)
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${image_name}:\n  ${text}")
endif()
message(STATUS "${image_name}: ${export_count} exports as declared; imports: ${imports}")
