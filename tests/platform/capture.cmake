# Capture from the X server, on a 24-bit (true colour) and an 8-bit
# (PseudoColor) virtual screen.
add_executable(platform_capture_x11 ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp)
target_link_libraries(platform_capture_x11 PRIVATE platform_capture GTest::gtest GTest::gtest_main)
foreach(depth 24 8)
  add_test(NAME platform_capture_x11_depth${depth}
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 640x480x${depth}" $<TARGET_FILE:platform_capture_x11>)
  set_tests_properties(platform_capture_x11_depth${depth} PROPERTIES LABELS x11 TIMEOUT 120
    ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endforeach()
