# Coloured shapes, particles, point labels and map lines drawn through the
# QGL table against raw GL (or STPrintf) drawing the same things, headless.
if(TARGET vuvudod_symbols)
  reza_bench(symbols_points_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/symbols_points_bench.cpp
    LIBS vuvudod_symbols vuvudod_draw twclib_stubs)
  if(DEFINED REZA_FONT_DIR)
    target_compile_definitions(symbols_points_bench PRIVATE REZA_FONT_DIR="${REZA_FONT_DIR}")
  endif()
endif()
