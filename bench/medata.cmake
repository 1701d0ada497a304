# Model data library: opening a data set, reading a frame, stepping frames;
# each against the raw netCDF calls that do the same reading.
reza_bench(medata_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/medata_bench.cpp LIBS medata twclib twclib_stubs)
# The writer: 100 frames of a 128 x 128 x 32 grid with maxima and minima,
# against a plain nc_put_vara_float loop.
reza_bench(medata_writer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/medata_writer_bench.cpp LIBS medata twclib twclib_stubs)
# The first and the last frame of a plain file of 40,000 records, each
# against the raw read of the same record.
reza_bench(medata_frames_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/medata_frames_bench.cpp LIBS medata twclib twclib_stubs)
# A data set's Sync over 10 schemes of 100 frames of a file no longer
# written, against the same Sync reading the file's tables at every call and
# the raw reopening of the file.
reza_bench(medata_sync_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/medata_sync_bench.cpp LIBS medata twclib twclib_stubs)
