# Model data library: opening a data set, reading a frame, stepping frames;
# each against the raw netCDF calls that do the same reading.
reza_bench(medata_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/medata_bench.cpp LIBS medata twclib twclib_stubs)
