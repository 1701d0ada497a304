# Reference lines per pass on a 256^2 horizontal slice: automatic levels
# (recomputed every pass) and explicit ones (cached), against tracing the
# same coordinate fields with the same levels (medians of 5).
reza_bench(fields_reflines_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_reflines_bench.cpp
  LIBS vuvudod_fields vuvudod_scene_testsupport vuvudod_core_testsupport twclib_stubs)
