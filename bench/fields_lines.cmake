# Contours against contourpy 'serial' and streamlines against
# vtkStreamTracer, timed in the same run by fields_lines_peer.py.
reza_bench(fields_lines_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_lines_bench.cpp
  LIBS vuvudod_fields vuvudod_symbols vuvudod_core_testsupport twclib_stubs)
target_compile_definitions(fields_lines_bench PRIVATE
  REZA_FIELDS_LINES_PEER_PY="${CMAKE_CURRENT_LIST_DIR}/fields_lines_peer.py")
