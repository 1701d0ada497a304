# Drawing a coloured field of about 10^6 cached triangles and the arrows of a
# 256 x 256 slice through the QGL table against raw GL drawing the same
# primitives.
reza_bench(fields_ops_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_ops_draw_bench.cpp
  LIBS vuvudod_fields vuvudod_draw twclib_stubs)
