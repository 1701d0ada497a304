# vuvuDOD's scene: grid-cell and nearest-point interpolation against a plain
# trilinear loop (scipy as a peer), DeDOR reads against the data library's
# own, spherical conversion against PROJ. Needs medata_sample (the data sets),
# python3-scipy at run time and libproj-dev to build.
if(REZA_BENCH_PROJ_FOUND)
  reza_bench(scene_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp
             LIBS vuvudod_scene vuvudod_core_testsupport twclib_stubs PkgConfig::REZA_BENCH_PROJ)
  target_compile_definitions(scene_bench PRIVATE MEDATA_SAMPLE="$<TARGET_FILE:medata_sample>")
  add_dependencies(scene_bench medata_sample)
endif()
