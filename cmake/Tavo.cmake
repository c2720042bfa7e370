# Shared build helpers: warnings, sanitizers, tests, fuzz targets, benchmarks.
include_guard(GLOBAL)
include(GoogleTest)

# Our own code builds with warnings as errors; third-party headers are system includes.
function(tavo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Adds one GoogleTest executable; ctest lists and runs each of its tests on its
# own, under its GoogleTest name after "<name>." (`ctest -R <name>` selects them all).
# The list is read from the program when ctest starts (under the cross
# emulator in cross builds).
#   tavo_add_gtest(name SOURCES a.cc ... LIBS x y ... [LABELS l ...] [ENV K=V ...])
function(tavo_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} tavo_test_support GTest::gtest_main)
  tavo_warnings(${name})
  set(props TIMEOUT 900)
  if(A_LABELS)
    string(REPLACE ";" "\\;" labels "${A_LABELS}")
    list(APPEND props LABELS "${labels}")
  endif()
  if(A_ENV)
    string(REPLACE ";" "\\;" env "${A_ENV}")
    list(APPEND props ENVIRONMENT "${env}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()

# Sets out to the command that runs a target binary on the build host (empty
# for native builds), each word wrapped in `quote` and followed by `sep`, for
# tests that start target binaries themselves: in cross builds they go through
# the same emulator that ctest runs the tests with (no binfmt needed).
function(tavo_emulator_words out quote sep)
  set(words "")
  foreach(arg ${CMAKE_CROSSCOMPILING_EMULATOR})
    string(APPEND words "${quote}${arg}${quote}${sep}")
  endforeach()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# A fuzz target: one source defining LLVMFuzzerTestOneInput.
# With TAVO_FUZZ (clang) it is a libFuzzer binary; otherwise it is linked with a
# replay driver and ctest runs it over its corpus plus deterministic random inputs.
# Every target's corpus is fuzz/corpus/<name>.
#   tavo_add_fuzz(name SOURCES a.cc ... LIBS x ...)
function(tavo_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/support)
  tavo_warnings(${name})
  if(TAVO_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE tavo_fuzz_replay)
    add_test(NAME ${name} COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 900)
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVO_FUZZ_TARGETS ${name})
endfunction()

# A Google Benchmark program; ours are BM_<case>, peers BM_Peer_<peer>_<case>,
# and bench/support/ratio_table.h prints their ratios.
function(tavo_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
  tavo_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY TAVO_BENCH_TARGETS ${name})
endfunction()

# Folders that belong to one deliverable, besides those named after it.
set(TAVO_DIR_DELIVERABLES
  jnigraphics=galleryfx apfxengine=galleryfx camstack=camotp vrx500emu=fpprobe)

# Sets out to whether folder `name` is built with the selected TAVO_DELIVERABLES.
function(tavo_dir_enabled name out)
  set(deliverable "")
  if(name MATCHES "^(camimage|galleryfx|camotp|fpprobe|tools)")
    set(deliverable ${CMAKE_MATCH_1})
  endif()
  foreach(entry ${TAVO_DIR_DELIVERABLES})
    if(entry MATCHES "^${name}=(.*)$")
      set(deliverable ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(deliverable STREQUAL "" OR deliverable IN_LIST TAVO_DELIVERABLES)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# add_subdirectory for every child folder that has a CMakeLists.txt, in name
# order, leaving out folders of deliverables not selected in TAVO_DELIVERABLES.
function(tavo_add_children)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    tavo_dir_enabled(${child} child_on)
    if(child_on AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
