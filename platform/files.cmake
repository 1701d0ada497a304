# Files and folders: reading without waiting on a FIFO, paths, folder lists,
# temporary files.
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fileaccess.cpp)
# Files saved whole over the files users name.
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/savefile.cpp)
# The file of a debug log that more than one run may write.
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/logfile.cpp)
