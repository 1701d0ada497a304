# Files and folders: reading without waiting on a FIFO, paths, folder lists,
# temporary files.
reza_gtest(platform_fileaccess_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileaccess_test.cpp LIBS platform)
