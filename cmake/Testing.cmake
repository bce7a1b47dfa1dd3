# Test, benchmark and fuzz helpers.
if(VY7_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Tests never block on a message box and never touch the user's own settings.
set(VY7_TEST_ENV
  "VY7_MSGBOX_ANSWER=ok"
  "VY7_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-registry"
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
  "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data"
  "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-home/state"
  "XDG_DOCUMENTS_DIR=${CMAKE_BINARY_DIR}/test-home/documents"
  # llvmpipe's worker threads can still be running when the leak check starts at exit.
  "LP_NUM_THREADS=0"
  # No sound card: sound goes to SDL's null driver unless a test chooses another.
  "SDL_AUDIODRIVER=dummy"
  # The sound server's runtime folder: without one a client makes a new folder in /tmp each time.
  "PULSE_RUNTIME_PATH=${CMAKE_BINARY_DIR}/test-home/pulse"
  # Nor the user's session bus: without one each start of the video layer tries to reach it,
  # and what that leaves behind costs every program's leak check at exit a fifth of a second.
  "DBUS_SESSION_BUS_ADDRESS=disabled:")

# How long the long ctest entries take (seconds, cmake/test_costs.txt): ctest starts the costliest
# first, so on a CI machine's few processors no long entry is left to run alone at the end.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/test_costs.txt VY7_TEST_COST_LINES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/test_costs.txt)
foreach(line IN LISTS VY7_TEST_COST_LINES)
  if(line MATCHES "^([^ ]+) +([0-9]+)$")
    set(VY7_TEST_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()

# vy7_test_cost(<out> <test> <default>): the test's cost from the table, else the default.
function(vy7_test_cost out test default)
  if(DEFINED VY7_TEST_COST_${test})
    set(${out} ${VY7_TEST_COST_${test}} PARENT_SCOPE)
  else()
    set(${out} ${default} PARENT_SCOPE)
  endif()
endfunction()

# Test programs that pass when all their tests run in one process: ctest runs each of them as one
# test, which spares a process start (sanitizer runtime, client library, display) per test.
# Every other program has each test listed and run on its own. scripts/test sets the list.
set(VY7_WHOLE_TEST_PROGRAMS "" CACHE STRING "Test programs that ctest runs whole, one process each")

# A test program's files are compiled several to a translation unit where they can't notice each
# other (cmake/unity_groups.py): the precompiled header is read, and gtest's templates are
# instantiated, once per group instead of once per file. Failures still name the test's own file
# and line.
option(VY7_UNITY_TESTS "Compile test files in unity groups" OFF)
set(VY7_UNITY_GROUP_SIZE 8 CACHE STRING "Most test files in one unity group")

# vy7_discover_tests(<program> [TEST_PREFIX p] [TEST_FILTER f] [PROPERTIES ...]): the program's
# tests for ctest: one test running them all when the program is in VY7_WHOLE_TEST_PROGRAMS,
# else every test listed on its own. The test environment is built into the program
# (tests/support/test_env.cpp): a list given to gtest_discover_tests reaches the tests with its
# first entry only.
function(vy7_discover_tests name)
  cmake_parse_arguments(D "" "TEST_PREFIX;TEST_FILTER" "PROPERTIES" ${ARGN})
  if(NOT name IN_LIST VY7_WHOLE_TEST_PROGRAMS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 ${ARGN})
    return()
  endif()
  set(filter "")
  if(D_TEST_FILTER)
    set(filter "--gtest_filter=${D_TEST_FILTER}")
  endif()
  add_test(NAME ${D_TEST_PREFIX}${name} COMMAND ${name} ${filter})
  # A whole program is a long test: one not in the table yet is started among the first.
  vy7_test_cost(cost ${D_TEST_PREFIX}${name} 300)
  set_tests_properties(${D_TEST_PREFIX}${name} PROPERTIES TIMEOUT 1800 COST ${cost} ${D_PROPERTIES})
endfunction()

# The flags of the tests' own sources in Debug (the code under test keeps the preset's): each
# check macro expands to much code, so unoptimised, with line tables only and without the
# undefined-behaviour checks (which double a test file's compile) they build in a fraction of the
# time; the address checks stay, and the sanitizers still name file and line.
set(VY7_TEST_CODE_FLAGS -O0 -g1)
if(VY7_SANITIZE)
  list(APPEND VY7_TEST_CODE_FLAGS -fno-sanitize=undefined)
endif()

# Every test file starts with gtest, gmock and the common standard headers read once for all
# test programs (about a fifth of each file's compile time): one precompiled header, built by
# vy7_test_pch with the test programs' own flags (a header built with other flags is refused by
# the compiler, which then reads the headers as usual). Programs that reach Qt compile with Qt's
# -fPIC on top of the executables' -fPIE, so they read a second header built the same way
# (vy7_test_pch_qt). The compiler cache needs to be told that such compiles may be cached.
function(vy7_test_pch_target pch)
  if(TARGET ${pch})
    return()
  endif()
  add_executable(${pch} ${CMAKE_SOURCE_DIR}/tests/support/test_pch.cpp)
  target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock)
  if(pch STREQUAL "vy7_test_pch_qt")
    target_link_libraries(${pch} PRIVATE Qt5::Core)
  endif()
  # SDL2's flags define _REENTRANT for the programs that link it; a header built without it
  # would be refused there, so every test program and the header define it.
  target_compile_definitions(${pch} PRIVATE
    VY7_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VY7_PYTHON="${Python3_EXECUTABLE}" _REENTRANT)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${pch} PRIVATE ${VY7_TEST_CODE_FLAGS})
  endif()
  target_precompile_headers(${pch} PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <set> <sstream> <string> <thread> <vector>)
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set_target_properties(${pch} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  endif()
endfunction()

# vy7_reaches_qt(<out> <libs...>): whether a program linking the libraries takes Qt5::Core's
# compile flags: through their interface libraries, which carry usage requirements on.
function(vy7_reaches_qt out)
  set(todo ${ARGN})
  set(seen "")
  set(found OFF)
  while(todo AND NOT found)
    list(POP_FRONT todo lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:.*>$" "" lib "${lib}")
    if(NOT lib OR lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib STREQUAL "Qt5::Core")
      set(found ON)
    else()
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        list(APPEND todo ${deps})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vy7_test_precompiled_headers name)
  get_target_property(libs ${name} LINK_LIBRARIES)
  set(pch vy7_test_pch)
  if(libs)
    vy7_reaches_qt(qt ${libs})
    if(qt)
      set(pch vy7_test_pch_qt)
    endif()
  endif()
  vy7_test_pch_target(${pch})
  target_precompile_headers(${name} REUSE_FROM ${pch})
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  endif()
endfunction()

# vy7_add_tests(<name> SOURCES ... LIBS ...): one GoogleTest program. Tests see
# VY7_SOURCE_DIR (for fixtures and peers) and VY7_PYTHON as compile definitions.
function(vy7_add_tests name)
  if(NOT VY7_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  vy7_link_names(libs ${T_LIBS})
  add_executable(${name} ${T_SOURCES})
  vy7_program(${name})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${VY7_INCLUDE_ROOTS})
  target_compile_definitions(${name} PRIVATE
    VY7_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VY7_PYTHON="${Python3_EXECUTABLE}" _REENTRANT)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE ${VY7_TEST_CODE_FLAGS})
  endif()
  vy7_test_precompiled_headers(${name})
  if(VY7_UNITY_TESTS)
    vy7_unity_groups(${name} ${T_SOURCES})
  endif()
  if(NOT TARGET vy7_test_env)
    string(REPLACE ";" "|" env "${VY7_TEST_ENV}")
    add_library(vy7_test_env OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_env.cpp)
    target_compile_definitions(vy7_test_env PRIVATE "VY7_TEST_ENVIRONMENT=\"${env}\"")
  endif()
  target_link_libraries(${name} PRIVATE vy7_test_env)
  vy7_discover_tests(${name})
endfunction()

# vy7_unity_groups(<program> <sources...>): the program is compiled in the unity groups that
# cmake/unity_groups.py finds; a file that fits no group is compiled alone. A file's edit can
# change which files may share a group, so editing one configures again.
function(vy7_unity_groups name)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -S ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py ${VY7_UNITY_GROUP_SIZE} ${ARGN}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE groups RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "unity_groups.py failed for ${name}")
  endif()
  string(REPLACE "\n" ";" groups "${groups}")
  foreach(line IN LISTS groups)
    if(line MATCHES "^([^ ]+) (.+)$")
      set_property(SOURCE ${CMAKE_MATCH_2} TARGET_DIRECTORY ${name} PROPERTY UNITY_GROUP ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC warns of a test class deriving from a fixture of an anonymous namespace once the file is
  # included rather than compiled itself: no other file sees either class.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_property(tested GLOBAL PROPERTY VY7_UNITY_GROUPS_TESTED)
  if(NOT tested)
    set_property(GLOBAL PROPERTY VY7_UNITY_GROUPS_TESTED ON)
    add_test(NAME unity_groups COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups_test.py)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py)
endfunction()

# vy7_add_test_dir(<area> <libs...>): every <module>_test.cpp in the calling folder joins one
# program, <area>_tests, linked with the libraries given and any named in a line
# "// test-libs: ..." of a file. Unless the program runs whole (above), ctest lists and runs each
# test on its own, in its own process, so tests that change process-wide state or open windows
# don't meet.
function(vy7_add_test_dir area)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  set(libs ${ARGN})
  foreach(src IN LISTS tests)
    vy7_libs_from_comment(${src} "test-libs" extra)
    list(APPEND libs ${extra})
  endforeach()
  vy7_add_tests(${area}_tests SOURCES ${tests} LIBS ${libs})
endfunction()

# Reads "// <tag>: lib lib ..." from a source file into <out>.
function(vy7_libs_from_comment src tag out)
  file(STRINGS ${src} lines REGEX "^// ${tag}:")
  set(libs "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^// ${tag}:[ ]*" "" rest "${line}")
    separate_arguments(parts UNIX_COMMAND "${rest}")
    list(APPEND libs ${parts})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# vy7_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program (release preset).
function(vy7_add_bench name)
  if(NOT VY7_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  vy7_link_names(libs ${B_LIBS})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${libs} benchmark::benchmark benchmark::benchmark_main)
  # Each program holds the static client: with its debug sections about 180 MB, some 17 GB for
  # them all. The symbol table stays, so a profile still names the functions: objcopy rather
  # than the linker's --strip-debug, which mold takes as stripping the symbols too.
  add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${name}>)
  target_include_directories(${name} PRIVATE ${VY7_INCLUDE_ROOTS})
  # The checkout, for data and generators: __FILE__ is relative under a shared compiler cache.
  target_compile_definitions(${name} PRIVATE
    VY7_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VY7_PYTHON="${Python3_EXECUTABLE}")
endfunction()

# vy7_add_fuzz(<name> SOURCE src LIBS ... CORPUS dir): with the tests on, the corpus runs
# through the target as an ordinary test; with VY7_FUZZ under clang, a libFuzzer program.
option(VY7_FUZZ "Build libFuzzer programs (clang)" OFF)
function(vy7_add_fuzz name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  vy7_link_names(F_LIBS ${F_LIBS})
  if(VY7_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCE})
    if(F_LIBS MATCHES "vy7_")
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/quiet_log.cpp)
    endif()
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${VY7_INCLUDE_ROOTS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  endif()
  if(VY7_TESTS)
    # The harnesses of one set of libraries share one runner, which takes the target's name: a
    # link per set rather than per target, and their files compile in unity groups
    # (vy7_corpus_runners_done). Each harness is a copy of its file with the entry renamed; its
    # #line keeps the file's own name in messages.
    set(key ${F_LIBS})
    list(SORT key)
    string(MD5 key "${key}")
    string(SUBSTRING ${key} 0 8 key)
    set(runner vy7_corpus_${key})
    if(NOT TARGET ${runner})
      add_executable(${runner} ${CMAKE_SOURCE_DIR}/fuzz/corpus_driver.cpp)
      vy7_program(${runner})
      target_link_libraries(${runner} PRIVATE ${F_LIBS})
      target_include_directories(${runner} PRIVATE ${VY7_INCLUDE_ROOTS} ${CMAKE_SOURCE_DIR}/fuzz)
      # The harness only feeds the corpus to the libraries, which keep the preset's flags.
      if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_options(${runner} PRIVATE ${VY7_TEST_CODE_FLAGS})
      endif()
      # The standard headers are most of a harness's compile: it reads the tests' precompiled
      # ones, built with these definitions.
      target_compile_definitions(${runner} PRIVATE _REENTRANT GTEST_HAS_PTHREAD=1
        VY7_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VY7_PYTHON="${Python3_EXECUTABLE}")
      vy7_test_precompiled_headers(${runner})
      set_property(GLOBAL APPEND PROPERTY VY7_CORPUS_RUNNERS ${runner})
    endif()
    file(READ ${F_SOURCE} text)
    string(REPLACE "LLVMFuzzerTestOneInput" "corpusEntry_${name}" text "${text}")
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/corpus_harness/${name}.cpp)
    set(text "#line 1 \"${F_SOURCE}\"\n${text}\n#include \"corpus_driver.h\"\n")
    string(APPEND text
      "static const bool corpusRegistered_${name} = corpusRegister(\"${name}\", corpusEntry_${name});\n")
    set(old "")
    if(EXISTS ${copy})
      file(READ ${copy} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${copy} "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${F_SOURCE})
    target_sources(${runner} PRIVATE ${copy})
    set_property(TARGET ${runner} APPEND PROPERTY VY7_CORPUS_HARNESSES ${copy})
    set_property(GLOBAL PROPERTY VY7_CORPUS_RUNNER_${name} ${runner})
    add_test(NAME ${name}_corpus COMMAND ${runner} ${name} ${F_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES ENVIRONMENT "${VY7_TEST_ENV}")
    # Reports from inside a system library the client calls legally are named in the reader's
    # own suppressions, as the fuzzer runs them.
    get_filename_component(reader_dir ${F_CORPUS} DIRECTORY)
    get_filename_component(reader ${F_CORPUS} NAME)
    set(supp ${reader_dir}/../${reader}.asan.supp)
    if(EXISTS ${supp})
      set_tests_properties(${name}_corpus PROPERTIES
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::suppressions=${supp}")
    endif()
  endif()
endfunction()

# After the last vy7_add_fuzz: each corpus runner's harnesses in unity groups.
function(vy7_corpus_runners_done)
  if(NOT VY7_UNITY_TESTS)
    return()
  endif()
  get_property(runners GLOBAL PROPERTY VY7_CORPUS_RUNNERS)
  foreach(runner IN LISTS runners)
    get_target_property(harnesses ${runner} VY7_CORPUS_HARNESSES)
    vy7_unity_groups(${runner} ${harnesses})
  endforeach()
endfunction()
