# reza_gtest(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...])
#
# Builds one GoogleTest executable and registers each of its tests with CTest.
# Every ENV entry reaches the test intact, several included. In the sanitizer
# build every test gets the leak checker's suppressions
# (tests/lsan-suppressions.txt: Mesa's own allocations, so the graphics tests
# run under the sanitizers).
#
# REZA_TEST_SANITIZER_ENV is that one variable as a VAR=value entry (empty
# outside the sanitizer build), for tests registered with add_test directly:
#   set_tests_properties(t PROPERTIES ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
find_package(GTest REQUIRED)
include(GoogleTest)
# The tests of windows run under a virtual X server (xvfb-run, of Debian's
# xvfb) and drive them with real input (XTest, of libxtst-dev).
find_program(REZA_XVFB_RUN xvfb-run REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xtst)
set(REZA_TEST_SANITIZER_ENV "")
if(REZA_SANITIZE)
  # Only the leak checker reads LSAN_OPTIONS, so whatever ASAN_OPTIONS and
  # UBSAN_OPTIONS the caller sets still hold.
  #
  # intercept_tls_get_addr=0: the leak checker takes the threads' dynamic TLS
  # blocks as the heap blocks they are (reached through each thread's own
  # table) instead of from its own record of them. GCC 12's runtime can keep
  # that record wrong in a drawing vuvuDOD: on a machine of two cores the
  # leak checker's tracer then reads a range that is no memory and crashes,
  # and vuvuDOD ends with "LeakSanitizer has encountered a fatal error".
  cmake_path(SET supp NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../tests/lsan-suppressions.txt)
  set(REZA_TEST_SANITIZER_ENV "LSAN_OPTIONS=suppressions=${supp}:print_suppressions=0:intercept_tls_get_addr=0")
endif()

function(reza_gtest name)
  cmake_parse_arguments(A "" "WORKING_DIRECTORY" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(props LABELS unit TIMEOUT 300)
  if(REZA_TEST_SANITIZER_ENV)
    list(APPEND A_ENV "${REZA_TEST_SANITIZER_ENV}")
  endif()
  if(A_ENV)
    # Each test runs through env(1) with the variables set; a list-valued
    # ENVIRONMENT property would be split apart by the test discovery.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${A_ENV}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${props})
endfunction()

# reza_x11_gtest(<name> SOURCES ... [LIBS ...] [DEFS ...])
#
# Builds one GoogleTest program of riri3Z's user interface and registers it
# whole, as one CTest test (label x11), under its own virtual X server: its
# tests share the server as riri3Z's windows share a display. DEFS are
# further compile definitions.
function(reza_x11_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ${A_DEFS})
  add_test(NAME ${name}
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}> --gtest_filter=*)
  set_tests_properties(${name} PROPERTIES LABELS x11 TIMEOUT 300 ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endfunction()

# reza_test_precompiled_headers(<dir>)
#
# Every test program under <dir> (and its subfolders) that links GoogleTest
# reuses one precompiled header of GoogleTest's and GoogleMock's headers,
# compiled once a build instead of once a test source. Its own target,
# reza_test_pch, is a program like them, so the flags (-fPIE among them)
# match.
function(reza_test_precompiled_headers dir)
  if(NOT TARGET reza_test_pch)
    add_executable(reza_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch_main.cpp)
    target_link_libraries(reza_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    target_precompile_headers(reza_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST libs)
      target_precompile_headers(${t} REUSE_FROM reza_test_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    reza_test_precompiled_headers(${d})
  endforeach()
endfunction()
