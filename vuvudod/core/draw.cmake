# vuvuDOD's drawing layer (target vuvudod_draw): the QGL table, the OpenGL
# driver with its colour-index emulation, graphics windows, picking, stroke
# fonts, palette and colour blocks, primitives, matrices and the window dump.
# The GIF87a encoder is a target of its own (gif87a), free of any graphics
# library, so that riri3Z's writer can link it too.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

add_library(gif87a STATIC ${CMAKE_CURRENT_LIST_DIR}/gif87a.cpp)

add_library(vuvudod_draw STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qgl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogldriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ogldraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oglpick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oglwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colorblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphicprimitive.cpp)
target_link_libraries(vuvudod_draw PUBLIC gif87a platform_gfx twclib OpenGL::OpenGL OpenGL::GLU)
