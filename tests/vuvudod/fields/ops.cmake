# The operators over the slices (contours, coloured fields, arrows,
# streamlines) with the scene's doubles and a recording QGL driver.
set(ops_test_dir ${CMAKE_CURRENT_LIST_DIR})
if(TARGET vuvudod_scene_testsupport)
  foreach(t contourop colorfieldop arrowsop streamlineop)
    reza_gtest(vuvudod_fields_${t}_test
      SOURCES ${ops_test_dir}/${t}_test.cpp
      LIBS vuvudod_fields vuvudod_scene_testsupport vuvudod_core_testsupport twclib_stubs)
  endforeach()
endif()
# The four on a slice of the sample data set, in a real vuvuDOD under the
# link test driver (headless; once more in an X11 window under a virtual X
# server).
if(TARGET vuvuDOD AND TARGET linkdriver AND TARGET medata_sample AND TARGET vuvudod_driverchild)
  reza_gtest(vuvudod_fields_opsprogram_test SOURCES ${ops_test_dir}/opsprogram_test.cpp LIBS vuvudod_driverchild)
endif()
if(TARGET vuvudod_fields_opsprogram_test)
  target_compile_definitions(vuvudod_fields_opsprogram_test PRIVATE
    VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" LINKDRIVER_PROGRAM="$<TARGET_FILE:linkdriver>"
    MEDATA_SAMPLE="$<TARGET_FILE:medata_sample>"
    REZA_GIFDECODE_PY="${CMAKE_SOURCE_DIR}/tests/vuvudod/draw/gifdecode.py")
  add_dependencies(vuvudod_fields_opsprogram_test vuvuDOD linkdriver medata_sample)
endif()
find_program(REZA_XVFB_RUN xvfb-run)
if(TARGET vuvudod_fields_opsprogram_test AND REZA_XVFB_RUN)
  add_test(NAME vuvudod_fields_opsprogram_x11_test
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" /usr/bin/env REZA_TEST_X11=1
            $<TARGET_FILE:vuvudod_fields_opsprogram_test>)
  set_tests_properties(vuvudod_fields_opsprogram_x11_test PROPERTIES LABELS "x11" TIMEOUT 300
    ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endif()
