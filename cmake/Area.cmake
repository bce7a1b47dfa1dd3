# vy7_add_area(<target> [LIBS ...]): the static library of one area of the game client.
# Every .cpp of the calling folder belongs to it; a module needing generated sources or extra
# settings adds a <module>.cmake beside it; tests/ joins when it has a CMakeLists.txt. The
# application shell calls every area's entry points, so each area links into vy7_app (CMake
# links the resulting cycles of static libraries).
function(vy7_add_area target)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${VY7_INCLUDE_ROOTS})
  target_link_libraries(${target} PUBLIC platform nurl ${A_LIBS})
  if(NOT target STREQUAL "vy7_app")
    target_link_libraries(vy7_app PUBLIC ${target})
    target_link_libraries(${target} PUBLIC vy7_app)
  else()
    set_property(TARGET vy7_app PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
  endif()
  file(GLOB extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(extra IN LISTS extras)
    include(${extra})
  endforeach()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()
