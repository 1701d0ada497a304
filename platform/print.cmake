# The print queues (the print service's destinations) of riri3Z's printing;
# its own target, so that only riri3Z links the print service's library.
find_package(Cups REQUIRED)
add_library(platform_print STATIC ${CMAKE_CURRENT_LIST_DIR}/printqueues.cpp)
target_link_libraries(platform_print PRIVATE Cups::Cups)
