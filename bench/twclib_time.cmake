# Calendar conversions against glibc's gmtime_r/timegm, significant figures
# against snprintf("%.*g"), and the debug log against fprintf + fflush.
reza_bench(twclib_time_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/twclib_time_bench.cpp
  LIBS twclib)
