# Graphics stand-ins of vuvuDOD: the process's one OpenGL context (EGL on
# Mesa's surfaceless platform) and the graphics windows (X11 window threads,
# or the headless back end chosen by REZA_WINDOW=headless).
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(X11 REQUIRED COMPONENTS Xext)
add_library(platform_gfx STATIC
  ${CMAKE_CURRENT_LIST_DIR}/eglcontext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gfxwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11window.cpp)
target_link_libraries(platform_gfx PUBLIC platform OpenGL::EGL OpenGL::OpenGL X11::X11 X11::Xext Threads::Threads)
