# Library layout, bottom up: platform; the libraries (nurl, trel); vy7_core, the services every
# area calls (it calls no area); vy7_client, every area of the game client and the shell, which
# call each other's entry points; then the programs. In the ci preset the libraries are shared,
# so a test executable carries no copy of the client and is not relinked when a source of a
# library changes; in release they are static.

# Library sources are compiled in unity groups as test files are (cmake/unity_groups.py: only
# files that can't notice each other share a translation unit), which spares most of the header
# parsing of a cold build.
option(VY7_UNITY_LIBS "Compile library sources in unity groups" OFF)

# vy7_library_unity(<target> <sources...>): the target's own sources (not generated ones) in
# unity groups when VY7_UNITY_LIBS is on.
function(vy7_library_unity target)
  if(NOT VY7_UNITY_LIBS)
    return()
  endif()
  set(own "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.(cpp|cc|c)$" AND EXISTS ${path} AND NOT path MATCHES "^${CMAKE_BINARY_DIR}/")
      list(APPEND own ${path})
    endif()
  endforeach()
  if(own)
    vy7_unity_groups(${target} ${own})
  endif()
endfunction()

# The standard headers most library sources read, precompiled once for all libraries and areas
# rather than once per target (some 70 MB each): vy7_lib_pch builds the header with the
# libraries' flags and each library reuses it. Where a target's flags don't match the header's,
# GCC reads the headers as usual (-Winvalid-pch names such targets); clang would stop instead, so
# only GCC uses it. SDL2's flags define _REENTRANT, which the C library's headers test, so every
# library and the header define it. The compiler cache is told such compiles may be cached.
function(vy7_library_pch target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT TARGET vy7_lib_pch)
    add_library(vy7_lib_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/lib_pch.cpp)
    target_compile_definitions(vy7_lib_pch PRIVATE _REENTRANT)
    target_precompile_headers(vy7_lib_pch PRIVATE
      <algorithm> <array> <atomic> <cctype> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
      <cstring> <functional> <map> <memory> <mutex> <set> <string> <unordered_map> <utility>
      <vector>)
    vy7_pch_launcher(vy7_lib_pch)
  endif()
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  target_precompile_headers(${target} REUSE_FROM vy7_lib_pch)
  vy7_pch_launcher(${target})
endfunction()

function(vy7_pch_launcher target)
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  endif()
endfunction()

# vy7_library(<target> <sources...>): a library of the project, shared or static by preset.
function(vy7_library target)
  add_library(${target} ${VY7_LIBRARY_TYPE} ${ARGN})
  target_include_directories(${target} PUBLIC ${VY7_INCLUDE_ROOTS})
  vy7_library_unity(${target} ${ARGN})
  vy7_library_pch(${target})
endfunction()

# vy7_add_area(<target> [LIBS ...]): one area of the game client. Every .cpp of the calling
# folder is compiled into an object library named <target> whose objects join vy7_client; a
# module needing generated sources or extra settings adds a <module>.cmake beside it that
# works on <target>; tests/ joins when it has a CMakeLists.txt.
function(vy7_add_area target)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PUBLIC ${VY7_INCLUDE_ROOTS})
  target_link_libraries(${target} PUBLIC vy7_core ${A_LIBS})
  target_link_libraries(vy7_client PUBLIC ${target})
  file(GLOB extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(extra IN LISTS extras)
    include(${extra})
  endforeach()
  vy7_library_unity(${target} ${sources})
  vy7_library_pch(${target})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# vy7_link_names(<out> <libs...>): library names as programs link them. An area's object
# library stands for the client library that holds it, so no program links an area's objects
# beside the client's.
function(vy7_link_names out)
  set(result "")
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^vy7_" AND NOT lib STREQUAL "vy7_core")
      list(APPEND result vy7_client)
    else()
      list(APPEND result ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Keeps dynamically loaded system libraries resident until the leak check has run, so what
# they leak is still attributed to them (see san_keep_loaded.cpp). Compiled once for every
# program.
if(VY7_SANITIZE)
  add_library(vy7_san_keep_loaded OBJECT ${CMAKE_SOURCE_DIR}/Libraries/platform/san_keep_loaded.cpp)
endif()

# vy7_program(<target>): settings every executable of the project gets.
function(vy7_program target)
  if(VY7_SANITIZE)
    target_link_libraries(${target} PRIVATE vy7_san_keep_loaded)
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=dlclose")
  endif()
endfunction()
