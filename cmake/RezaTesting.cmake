# reza_gtest(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...] [NO_SANITIZE])
#
# Builds one GoogleTest executable and registers each of its tests with CTest.
# NO_SANITIZE leaves the executable out of the sanitizer build (for tests that
# drive third-party code, such as Mesa, which the sanitizers cannot judge).
find_package(GTest REQUIRED)
include(GoogleTest)

function(reza_gtest name)
  cmake_parse_arguments(A "NO_SANITIZE" "WORKING_DIRECTORY" "SOURCES;LIBS;ENV" ${ARGN})
  if(REZA_SANITIZE AND A_NO_SANITIZE)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(props LABELS unit TIMEOUT 300)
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
