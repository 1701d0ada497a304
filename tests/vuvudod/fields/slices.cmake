# Tests of the slices and the slicer, over a grid double of their own
# (slicetestgrid.h), the scene's doubles, a recording QGL driver and
# riri3Z's end of the link; oracles are Python's struct and scipy.
set(slices_test_dir ${CMAKE_CURRENT_LIST_DIR})
if(TARGET vuvudod_scene_testsupport)
  foreach(t slice slicer)
    reza_gtest(vuvudod_fields_${t}_test
      SOURCES ${slices_test_dir}/${t}_test.cpp
      LIBS vuvudod_fields vuvudod_scene_testsupport vuvudod_core_testsupport twclib_stubs)
  endforeach()
endif()
# vuvuDOD with the slices as a real process under riri3Z's end of the link
# (the link test driver, whose slice command sends whole definitions),
# headless, on the sample data set of the model program.
if(TARGET vuvuDOD AND TARGET linkdriver AND TARGET medata_sample AND TARGET vuvudod_driverchild)
  reza_gtest(vuvudod_fields_sliceprogram_test SOURCES ${slices_test_dir}/sliceprogram_test.cpp
    LIBS vuvudod_driverchild)
endif()
if(TARGET vuvudod_fields_sliceprogram_test)
  target_compile_definitions(vuvudod_fields_sliceprogram_test PRIVATE
    VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" LINKDRIVER_PROGRAM="$<TARGET_FILE:linkdriver>"
    MEDATA_SAMPLE="$<TARGET_FILE:medata_sample>"
    REZA_GIFDECODE_PY="${CMAKE_SOURCE_DIR}/tests/vuvudod/draw/gifdecode.py")
  add_dependencies(vuvudod_fields_sliceprogram_test vuvuDOD linkdriver medata_sample)
endif()
# The same once in a real X11 window, under a virtual X server.
find_program(REZA_XVFB_RUN xvfb-run)
if(TARGET vuvudod_fields_sliceprogram_test AND REZA_XVFB_RUN)
  add_test(NAME vuvudod_fields_sliceprogram_x11_test
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" /usr/bin/env REZA_TEST_X11=1
            $<TARGET_FILE:vuvudod_fields_sliceprogram_test>)
  set_tests_properties(vuvudod_fields_sliceprogram_x11_test PROPERTIES LABELS "x11" TIMEOUT 300
    ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endif()
