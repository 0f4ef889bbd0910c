# dov_library(<target> <folder> [DEPS <libs...>] [EXCLUDE <regex>] [TEST_SOURCES <files...>]
#             [LABELS <labels...>] [TEST_ENVIRONMENT <VAR=value...>])
#
# Builds every .cpp under <folder> (except *_test.cpp and the regex) into a
# static library named <target>; a folder that has only headers yet becomes an
# INTERFACE library. Every *_test.cpp and test-only helper (fake_*.cpp,
# *_test_support.cpp) under the folder goes into <target>_tests, with any
# TEST_SOURCES (paths from the source root) added; its tests, one a process, also carry
# the LABELS.
#
# Libraries are declared bottom-up: a library may link only libraries declared
# before it. dov_check_layers, run at the end of every configure, fails when one
# links a library declared after it, so the graph stays a stack without cycles.
# dov_check_includes (cmake/DovIncludeCheck.cmake), run after it, fails when a file
# includes a header of a library declared after its own, other than the published
# records that dov_published_records(<header>...) allows by name.
#
# Test sources compile at -O0 (still under the sanitizers): they are most of the
# code by volume and gain nothing from optimisation, while the libraries they test
# keep the build type's level. Under the sanitizers they also leave out the pointer checks
# of the undefined-behaviour sanitizer (null, alignment, dynamic type): at -O0 these are put
# on every member access of every assertion and cost a third of a test file's compile time,
# while the libraries under test keep the full set. The GoogleTest header is precompiled once
# (dov_test_pch) and every test executable reuses it.
#
# With DOV_UNITY (the default) a library's and a test executable's sources compile in
# batches of DOV_UNITY_BATCH files, one translation unit each: the headers are read once a
# batch and the templates every file instantiates (GoogleTest's above all) are compiled once,
# which more than halves the cost of the tests. Names local to a source file must therefore
# not repeat another file's of the same folder. DOV_UNITY=OFF builds every file on its own,
# which shows a file that compiles only thanks to what an earlier one of its batch included.

# The precompiled header of the tests. GoogleMock stays out: few tests use it, and a
# header that holds it costs every test file more to load than parsing GoogleTest saves.
# The header is used only where the compile flags match its own: a test target with flags
# of its own (a define, another -O) still builds, reading the header in full, with a warning.
option(DOV_UNITY "Compile each library's and test executable's sources in batches" ON)
set(DOV_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
set(DOV_TEST_UNITY_BATCH ${DOV_UNITY_BATCH} CACHE STRING "Source files per unity batch of a test executable")
# In a batch every source is an included file, so GCC takes each test fixture of an anonymous
# namespace for a header type used outside its file: thousands of warnings that mean nothing.
if(DOV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

set(DOV_TEST_COMPILE_OPTIONS -O0)
if(DOV_SANITIZE)
  list(APPEND DOV_TEST_COMPILE_OPTIONS -fno-sanitize=vptr,alignment,null)
endif()

if(DOV_TESTS)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/dov_test_pch.cpp
       CONTENT "// Carries the tests' precompiled header.\n")
  add_library(dov_test_pch OBJECT ${CMAKE_BINARY_DIR}/dov_test_pch.cpp)
  target_include_directories(dov_test_pch PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(dov_test_pch PRIVATE GTest::gtest)
  target_compile_options(dov_test_pch PRIVATE ${DOV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(dov_test_pch PRIVATE <gtest/gtest.h>)
  # ccache keys the test files on this checksum of the header's inputs rather than on the
  # precompiled bytes, which differ every time the header is compiled (cmake/DovPchChecksum.cmake).
  set(pch_dir ${CMAKE_BINARY_DIR}/CMakeFiles/dov_test_pch.dir)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" pch_config)
  separate_arguments(pch_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${pch_config}}")
  list(APPEND pch_flags ${DOV_TEST_COMPILE_OPTIONS} -std=c++20
       "-I$<JOIN:$<TARGET_PROPERTY:GTest::gtest,INTERFACE_INCLUDE_DIRECTORIES>,;-I>")
  add_custom_command(OUTPUT ${pch_dir}/cmake_pch.hxx.gch.sum
                     COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${pch_flags}"
                             -DHEADER=${pch_dir}/cmake_pch.hxx -DOUT=${pch_dir}/cmake_pch.hxx.gch.sum
                             -P ${CMAKE_SOURCE_DIR}/cmake/DovPchChecksum.cmake
                     DEPENDS ${pch_dir}/cmake_pch.hxx.gch ${CMAKE_SOURCE_DIR}/cmake/DovPchChecksum.cmake
                     COMMENT "Checksum of the tests' precompiled header" VERBATIM)
  add_custom_target(dov_test_pch_sum DEPENDS ${pch_dir}/cmake_pch.hxx.gch.sum)
  add_dependencies(dov_test_pch_sum dov_test_pch)
endif()

# dov_test_source_path(<test target> <file> <NAME> <folder>), both paths from the checkout's root:
# tells one test source where a folder of the checkout is, as the string define NAME. Only that
# file carries the path, built outside the unity batches: a path on the whole target would give
# every batch of it a key of this checkout's own, and a clone in another folder could reuse none
# of them from the compiler cache.
function(dov_test_source_path target file name folder)
  if(TARGET ${target})
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                 PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                 "${name}=\"${CMAKE_SOURCE_DIR}/${folder}\"")
  endif()
endfunction()

function(dov_library target folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS;TEST_SOURCES;LABELS;TEST_ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  set(sources "")
  set(tests "")
  foreach(src IN LISTS all_sources)
    if(ARG_EXCLUDE AND src MATCHES "${ARG_EXCLUDE}")
      continue()
    endif()
    if(src MATCHES "(_test|_test_support)\\.cpp$" OR src MATCHES "/fake_[^/]*\\.cpp$")
      list(APPEND tests ${src})
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${DOV_UNITY}
                          UNITY_BUILD_BATCH_SIZE ${DOV_UNITY_BATCH})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY DOV_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY DOV_LIBRARY_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY DOV_LIBRARY_EXCLUDE_${target} "${ARG_EXCLUDE}")

  if(DOV_TESTS AND tests)
    foreach(extra IN LISTS ARG_TEST_SOURCES)
      list(APPEND tests ${CMAKE_SOURCE_DIR}/${extra})
    endforeach()
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} GTest::gmock GTest::gtest_main)
    target_compile_options(${target}_tests PRIVATE ${DOV_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${target}_tests REUSE_FROM dov_test_pch)
    add_dependencies(${target}_tests dov_test_pch_sum)
    set_target_properties(${target}_tests PROPERTIES UNITY_BUILD ${DOV_UNITY}
                          UNITY_BUILD_BATCH_SIZE ${DOV_TEST_UNITY_BATCH})
    dov_add_test_program(${target}_tests LABELS ${ARG_LABELS} ENVIRONMENT ${ARG_TEST_ENVIRONMENT})
  endif()
endfunction()

# Registers a test program twice over. The whole program in DOV_TEST_SHARDS processes
# (GoogleTest's sharding), labelled "whole": what a full run uses, because starting a sanitised
# program costs more than most of its tests do. A program whose tests take minutes sets
# DOV_TEST_SHARDS_<target> to more shards, and a COST, so that a full run starts its shards
# first instead of waiting on them at the end. And each test on its own, in a process of its
# own, labelled "single": what picks tests by name (scripts/test -R Heap).
set(DOV_TEST_SHARDS 2 CACHE STRING "Processes a test program's whole run is split into")
# ENVIRONMENT adds a variable to every run of the program (one: the discovered tests' properties
# pass through a generated script that splits a list).
function(dov_add_test_program target)
  cmake_parse_arguments(ARG "" "" "LABELS;ENVIRONMENT" ${ARGN})
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300 LABELS single
                         ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300 LABELS single)
  endif()
  # More labels, for the tests run one a process and for the shards. The discovery script takes
  # one value a property, so a script of our own, read after it, sets the whole list.
  set(labels whole)
  if(ARG_LABELS)
    set(script ${CMAKE_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${script} "foreach(test IN LISTS ${target}_TESTS)\n"
                         "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"single;${ARG_LABELS}\")\n"
                         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    list(APPEND labels ${ARG_LABELS})
  endif()
  set(shards ${DOV_TEST_SHARDS})
  set(cost 0)
  if(DEFINED DOV_TEST_SHARDS_${target})
    set(shards ${DOV_TEST_SHARDS_${target}})
    set(cost 100)
  endif()
  math(EXPR last "${shards} - 1")
  # The time-out catches a hang, not a slow machine: on a machine that runs two sanitised suites
  # and a game, an integration shard took 1,460 s in one and ran past 1,800 s in the other (its
  # pursuit sound test alone 854 s).
  foreach(shard RANGE ${last})
    add_test(NAME ${target}.shard${shard} COMMAND ${target})
    set_tests_properties(${target}.shard${shard} PROPERTIES LABELS "${labels}" TIMEOUT 3600 COST ${cost}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()

# The libraries a target links directly, without generator-expression wrappers.
function(dov_direct_links out target)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND links ${iface})
  endif()
  list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# Fails the configure when a library (or its tests) links a library declared after it.
function(dov_check_layers)
  get_property(libraries GLOBAL PROPERTY DOV_LIBRARIES)
  set(faults "")
  set(index 0)
  foreach(lib IN LISTS libraries)
    set(checked ${lib})
    if(TARGET ${lib}_tests)
      list(APPEND checked ${lib}_tests)
    endif()
    foreach(target IN LISTS checked)
      dov_direct_links(links ${target})
      foreach(dep IN LISTS links)
        list(FIND libraries ${dep} dep_index)
        if(dep_index GREATER_EQUAL index AND NOT dep STREQUAL lib)
          string(APPEND faults "\n  ${target} links ${dep}, which sits above ${lib}")
        endif()
      endforeach()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  if(faults)
    message(FATAL_ERROR "Library layering broken:${faults}\n"
            "A library may link only libraries declared before it in CMakeLists.txt.")
  endif()
endfunction()

# Headers a lower library may include from a higher one: the owner's published state records
# and command layouts (see cmake/DovIncludeCheck.cmake for what they may include).
function(dov_published_records)
  set_property(GLOBAL APPEND PROPERTY DOV_PUBLISHED_RECORDS ${ARGN})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/DovIncludeCheck.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dov_check_layers)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dov_check_includes)
