# The colour controls, colour files, colour editors and scale editor.
# The logic without a window runs against a link captured in the test
# process; the editors run under a virtual X server (label x11).
if(TARGET riri3z_options_colourcore)
  set(colourcore riri3z_options_colourcore platform twclib_stubs)
  reza_gtest(riri3z_options_colourcontrol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colourcontrol_test.cpp LIBS ${colourcore})
  reza_gtest(riri3z_options_colourfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/colourfile_test.cpp LIBS ${colourcore})
  reza_gtest(riri3z_options_reserved_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reserved_test.cpp LIBS ${colourcore})
  reza_gtest(riri3z_options_scaletable_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scaletable_test.cpp LIBS ${colourcore})
endif()

find_program(REZA_XVFB_RUN xvfb-run)
if(REZA_XVFB_RUN AND TARGET riri3z_options_colour)
  add_executable(riri3z_options_colourui_test ${CMAKE_CURRENT_LIST_DIR}/colourui_test.cpp)
  target_link_libraries(riri3z_options_colourui_test PRIVATE riri3z_options_colour platform platform_capture
    GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(riri3z_options_colourui_test PRIVATE RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
  add_test(NAME riri3z_options_colourui_test
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:riri3z_options_colourui_test> --gtest_filter=*)
  set_tests_properties(riri3z_options_colourui_test PROPERTIES LABELS x11 TIMEOUT 300 ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endif()
