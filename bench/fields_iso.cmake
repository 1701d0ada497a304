# Isosurface and streamline passes, in a fresh process and warm, against
# vtkMarchingCubes and one-thread vtkFlyingEdges3D timed in the same run by
# fields_iso_peer.py.
reza_bench(fields_iso_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_iso_bench.cpp
  LIBS vuvudod_fields twclib_stubs)
target_compile_definitions(fields_iso_bench PRIVATE REZA_FIELDS_ISO_PEER_PY="${CMAKE_CURRENT_LIST_DIR}/fields_iso_peer.py")
