# The graphics stand-ins: the EGL context (software rasteriser) and the
# headless window back end; real X11 windows are tested through the drawing
# layer under xvfb-run (tests/vuvudod/draw/CMakeLists.txt). Mesa's allocations
# upset the sanitizers, so this program stays out of the sanitizer build.
reza_gtest(platform_gfxwindow_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfxwindow_test.cpp
  LIBS platform_gfx
  ENV REZA_WINDOW=headless
  NO_SANITIZE)
