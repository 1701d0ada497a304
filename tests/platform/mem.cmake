reza_gtest(platform_availmem_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/availmem_test.cpp LIBS platform)
