# Marching cubes (one thread) against VTK and scikit-image on the same
# volumes, timed in the same run by fields_peer.py (median of 5 each).
reza_bench(fields_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_bench.cpp
  LIBS vuvudod_fields twclib_stubs)
target_compile_definitions(fields_bench PRIVATE REZA_FIELDS_PEER_PY="${CMAKE_CURRENT_LIST_DIR}/fields_peer.py")
# Drawing 10^5 and 10^6 cached isosurface triangles through the QGL table
# against raw GL (one glBegin/glEnd per triangle, and one batch).
reza_bench(fields_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_draw_bench.cpp
  LIBS vuvudod_fields vuvudod_draw twclib_stubs)
