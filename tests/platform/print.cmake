# The print queues against a slow print server of our own (slowipp.py).
reza_gtest(platform_printqueues_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/printqueues_test.cpp LIBS platform_print)
target_compile_definitions(platform_printqueues_test PRIVATE SLOWIPP_PATH="${CMAKE_CURRENT_LIST_DIR}/slowipp.py")
