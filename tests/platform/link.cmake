# Tests of the link's platform stand-ins.
reza_gtest(platform_seqpacketlink_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/seqpacketlink_test.cpp LIBS platform)
reza_gtest(platform_doorbellsem_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/doorbellsem_test.cpp LIBS platform)
reza_gtest(platform_childprocess_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/childprocess_test.cpp LIBS platform)
