# Files and folders: reading without waiting on a FIFO, paths, folder lists,
# temporary files.
reza_gtest(platform_fileaccess_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileaccess_test.cpp LIBS platform)
# Saving a file whole over another: links, modes, owners, odd targets.
reza_gtest(platform_savefile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/savefile_test.cpp LIBS platform)
# The shared log file, alone and under the debug module of the class library.
reza_gtest(platform_logfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/logfile_test.cpp LIBS platform twclib twclib_stubs)
