# The drawing layer: render passes of coloured triangles, presenting, the GIF
# encoder next to giflib's, and pick refinement.
find_library(REZA_GIF_LIBRARY gif)
find_path(REZA_GIF_INCLUDE gif_lib.h)
if(TARGET vuvudod_draw AND TARGET twclib_stubs AND REZA_GIF_LIBRARY AND REZA_GIF_INCLUDE)
  reza_bench(draw_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/draw_bench.cpp
    LIBS vuvudod_draw twclib_stubs ${REZA_GIF_LIBRARY})
  target_include_directories(draw_bench PRIVATE ${REZA_GIF_INCLUDE})
endif()
