# A pick over 10^4 coloured shapes (selection pass and the reading of its
# hit records, as the pick tool does) against one drawing pass of the same
# shapes, headless.
reza_bench(symbols_pick_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/symbols_pick_bench.cpp
  LIBS vuvudod_symbols vuvudod_draw twclib_stubs)
