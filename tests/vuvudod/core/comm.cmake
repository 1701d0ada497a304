# Tests of vuvuDOD's link end, wake-up wait and reports.
reza_gtest(vuvudod_comm_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_test.cpp LIBS vuvudod_comm twclib_stubs)
# The real msgprintf/puprintf, so no test doubles here.
reza_gtest(vuvudod_msgprintf_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/msgprintf_test.cpp LIBS vuvudod_comm)
