# imfrender's drawing speed: an optimised copy of its core (the same sources
# as imfrender_core in tools/imfrender) drawing onto cairo image surfaces.
# Like imfrender itself it needs cairo, which tools/imfrender looks for.
# Included from the host part of CMakeLists.txt only.
if(NOT TARGET imfrender_core)
  message(STATUS "cairo not found (libcairo2-dev): render_bench is not built")
  return()
endif()

get_target_property(imfrender_sources imfrender_core SOURCES)
list(TRANSFORM imfrender_sources PREPEND ${CMAKE_SOURCE_DIR}/tools/imfrender/)
add_library(imfrender_core_optimized STATIC ${imfrender_sources})
target_include_directories(imfrender_core_optimized PUBLIC ${CMAKE_SOURCE_DIR}/tools/imfrender
                           ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(imfrender_core_optimized PUBLIC formats_optimized PkgConfig::CAIRO)

add_executable(render_bench render_bench.cpp)
target_link_libraries(render_bench PRIVATE imfrender_core_optimized)
