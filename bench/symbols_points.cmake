# Coloured shapes, particles, point labels and map lines drawn through the
# QGL table against raw GL (or STPrintf) drawing the same things, headless.
reza_bench(symbols_points_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/symbols_points_bench.cpp
  LIBS vuvudod_symbols vuvudod_draw twclib_stubs)
target_compile_definitions(symbols_points_bench PRIVATE REZA_FONT_DIR="${REZA_FONT_DIR}")
add_dependencies(symbols_points_bench stroke_fonts)
