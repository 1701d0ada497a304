# vuvuDOD's memory manager, data spaces and timeline, each next to its plain
# counterpart: MemAllocate/MemFree against malloc/free, the purge choice over
# 10,000 spaces against a linear scan of plain records, data-space lock and
# unlock against a hash-map lookup, and building a timeline of 10,000 times
# over 10 schemes against inserting the same times into a std::set.
reza_bench(core_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp
  LIBS vuvudod_core twclib_stubs)
