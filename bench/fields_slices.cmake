# Slice construction: an index or level slice of a 256^3 grid against a plain
# loop copying the same grid plane in the same order (medians of 5).
reza_bench(fields_slices_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_slices_bench.cpp
  LIBS vuvudod_fields vuvudod_scene_testsupport vuvudod_core_testsupport twclib_stubs)
