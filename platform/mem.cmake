# Memory figures for vuvuDOD's memory manager, and the open-file limit.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/availmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filelimit.cpp)
