# The drawing layer: render passes of coloured triangles, presenting, the GIF
# encoder next to giflib's, and pick refinement.
reza_bench(draw_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_bench.cpp
  LIBS vuvudod_draw twclib_stubs GIF::GIF)
