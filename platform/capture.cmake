# Capture of the screen or a window's area from the X server (riri3Z's
# printing); its own target, so that only riri3Z links Xlib for it.
find_package(X11 REQUIRED)
add_library(platform_capture STATIC ${CMAKE_CURRENT_LIST_DIR}/x11capture.cpp)
target_link_libraries(platform_capture PUBLIC X11::X11)
