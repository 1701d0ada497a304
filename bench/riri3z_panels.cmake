# riri3Z's panels against their baselines (see riri3z_panels_bench.cpp).
reza_bench(riri3z_panels_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_panels_bench.cpp
  LIBS riri3z_panels platform twclib_stubs)
