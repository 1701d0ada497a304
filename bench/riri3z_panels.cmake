# riri3Z's panels against their baselines (see riri3z_panels_bench.cpp).
if(TARGET riri3z_panels)
  reza_bench(riri3z_panels_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_panels_bench.cpp
    LIBS riri3z_panels platform twclib_stubs)
endif()
