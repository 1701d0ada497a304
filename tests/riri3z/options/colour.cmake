# The colour controls, colour files, colour editors and scale editor.
# The logic without a window runs against a link captured in the test
# process; the editors run under a virtual X server (label x11).
set(colourcore riri3z_options_colourcore platform twclib_stubs)
reza_gtest(riri3z_options_colourcontrol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colourcontrol_test.cpp LIBS ${colourcore})
# The colour file test refuses a block through the test allocator.
reza_gtest(riri3z_options_colourfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colourfile_test.cpp
  LIBS ${colourcore} twclib_testalloc)
reza_gtest(riri3z_options_reserved_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reserved_test.cpp LIBS ${colourcore})
reza_gtest(riri3z_options_scaletable_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaletable_test.cpp LIBS ${colourcore})

reza_x11_gtest(riri3z_options_colourui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colourui_test.cpp
  LIBS riri3z_options_colour platform platform_capture
  DEFS RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
# Replaces the program's allocation, so apart.
reza_x11_gtest(riri3z_options_colouralloc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colouralloc_test.cpp
  LIBS riri3z_options_colour platform twclib_testalloc
  DEFS RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
