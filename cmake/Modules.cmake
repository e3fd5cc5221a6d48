# The headers most sources include, precompiled once per target (ZUN_PCH).
set(ZUN_PCH_HEADERS <algorithm> <cmath> <cstdint> <cstdio> <cstring> <map> <memory> <string>
  <unordered_map> <vector>)
function(zun_precompile target)
  if(ZUN_PCH)
    target_precompile_headers(${target} PRIVATE ${ZUN_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# One library target per namespace folder. Sources are gathered from the folder, so adding a file
# needs no edit here; a folder without sources yet becomes an interface target that still carries
# its dependencies, so the layering holds from the first commit.
function(zun_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    zun_precompile(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

option(ZUN_TEST_CASES "One CTest test per test case; otherwise each program runs in its shards" OFF)
option(ZUN_GAME_TESTS "Build and register the whole-game tests" ON)

# A test program per tests/ subfolder, linked with the module it tests. A program starts once
# per shard (SHARDS, default 1; gtest deals the cases out among them), not once per case: with
# the sanitizers a program's start-up costs more than most cases. Labelled with the program's
# name, so one program's tests can be run on their own (ctest -L).
# The folder's whole-game tests, those that lay out a game folder and run the game or its main
# loop, sit in files named "...Run.cpp" and make a program of their own, NAME with "_game" before
# "_tests" (GAME_SHARDS shards), labelled "game" as well: scripts/test.sh runs them in the Release
# pass and keeps the sanitizer pass, configured without ZUN_GAME_TESTS, for the unit tests.
function(zun_test_folder name)
  cmake_parse_arguments(ARG "" "SHARDS;GAME_SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(game_srcs ${srcs})
  list(FILTER game_srcs INCLUDE REGEX "Run\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "Run\\.cpp$")
  if(srcs)
    zun_test_program(${name} "${srcs}" "${ARG_DEPS}" "${ARG_SHARDS}" ${name})
  endif()
  if(game_srcs AND ZUN_GAME_TESTS)
    string(REGEX REPLACE "_tests$" "_game_tests" game ${name})
    zun_test_program(${game} "${game_srcs}" "${ARG_DEPS}" "${ARG_GAME_SHARDS}" "${game};game")
  endif()
endfunction()

function(zun_test_program name srcs deps shards labels)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${deps} zun_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZUN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    ZUN_TEST_SCRIPTS="${PROJECT_SOURCE_DIR}/tests/script")
  # In an optimised build the test programs' own code goes unoptimised: the libraries they test
  # keep their optimisation, and the test sources compile in a third of the time.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  zun_precompile(${name} <gtest/gtest.h> <gmock/gmock.h> <fstream> <functional>)
  if(ZUN_TEST_CASES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${labels}")
    return()
  endif()
  if(NOT shards)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    # Only failures are printed in full.
    add_test(NAME ${name}.${shard} COMMAND ${name} --gtest_brief=1
      --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.${shard}.xml)
    set_tests_properties(${name}.${shard} PROPERTIES LABELS "${labels}" TIMEOUT 1200
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};${ZUN_TEST_CONFIG_HOME}")
  endforeach()
endfunction()

# The build-system targets of a folder and of every folder below it.
function(zun_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zun_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
