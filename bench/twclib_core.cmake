# The class library's strings and containers against their standard-library
# counterparts: twString append/compare vs std::string, twInfArray::Add vs
# std::vector::push_back, twAssocArray lookups vs std::unordered_map, twList
# iteration vs std::list.
reza_bench(twclib_core_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/twclib_core_bench.cpp
  LIBS twclib twclib_stubs)
