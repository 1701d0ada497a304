# The map import: a worldwide coastline (GMT, about half a million points) as
# DXF, DLG and French maps and as caches of kinds 1 and 2, constructed and
# read to the end, against a plain getline/strtod pass (text) or a fread and
# byte-swap loop (cache) over the same file; ogrinfo as a peer. The inverse
# projections over 10^6 points against PROJ's proj_trans_generic.
# Needs gmt with gmt-gshhg-low (and -high for REZA_MAP_BENCH_RESOLUTION=h),
# python3-ezdxf and python3-pyproj at run time, libproj-dev to build.
if(REZA_BENCH_PROJ_FOUND)
  reza_bench(mapimport_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mapimport_bench.cpp
             LIBS mapimport twclib twclib_stubs PkgConfig::REZA_BENCH_PROJ)
  target_compile_definitions(mapimport_bench PRIVATE
                             MAPBENCH_SCRIPT_DIR="${PROJECT_SOURCE_DIR}/tests/mapimport")
endif()
