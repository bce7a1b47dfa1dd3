# vy7_add_tests(<name> SOURCES ... LIBS ...): one GoogleTest executable per area.
if(VY7_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Tests never block on a message box and never touch the user's own settings.
set(VY7_TEST_ENV
  "VY7_MSGBOX_ANSWER=ok"
  "VY7_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-registry"
  "VY7_TEST_DATA=${CMAKE_SOURCE_DIR}")

function(vy7_add_tests name)
  if(NOT VY7_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${VY7_INCLUDE_ROOTS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "${VY7_TEST_ENV}")
endfunction()

# vy7_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program (release preset).
function(vy7_add_bench name)
  if(NOT VY7_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${VY7_INCLUDE_ROOTS})
endfunction()
