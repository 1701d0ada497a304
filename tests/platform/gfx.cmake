# The graphics stand-ins: the EGL context (software rasteriser) and the
# headless window back end; real X11 windows are tested through the drawing
# layer under xvfb-run (tests/vuvudod/draw/CMakeLists.txt).
reza_gtest(platform_gfxwindow_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfxwindow_test.cpp
  LIBS platform_gfx
  ENV REZA_WINDOW=headless)

# The same program with real X11 windows under a virtual X server: the cases
# that hold for either back end, with the X server of a test of its own taken
# away among them; twice, so that windows are also made after a lost display.
add_test(NAME platform_gfxwindow_x11_test
  COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24 +bs" /usr/bin/env -u REZA_WINDOW
          $<TARGET_FILE:platform_gfxwindow_test> --gtest_filter=GfxWindowTest.*:GfxDisplayLostTest.*
          --gtest_repeat=2)
set_tests_properties(platform_gfxwindow_x11_test PROPERTIES LABELS "x11" TIMEOUT 300
  ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")

# The X server taken away from real X11 windows: an Xvfb of the test's own,
# also alone, in a process of its own.
add_test(NAME platform_gfxwindow_lost_x11_test
  COMMAND /usr/bin/env -u REZA_WINDOW $<TARGET_FILE:platform_gfxwindow_test> --gtest_filter=GfxDisplayLostTest.*)
set_tests_properties(platform_gfxwindow_lost_x11_test PROPERTIES LABELS "x11" TIMEOUT 120
  ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
