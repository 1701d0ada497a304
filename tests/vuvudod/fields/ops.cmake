# The operators over the slices (contours, coloured fields, arrows,
# streamlines) with the scene's doubles and a recording QGL driver.
set(ops_test_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(t contourop colorfieldop arrowsop streamlineop)
  reza_gtest(vuvudod_fields_${t}_test
    SOURCES ${ops_test_dir}/${t}_test.cpp
    LIBS vuvudod_fields vuvudod_scene_testsupport vuvudod_core_testsupport twclib_stubs)
endforeach()
# The four on a slice of the sample data set, in a real vuvuDOD under the
# link test driver.
vuvudod_program_test(vuvudod_fields_opsprogram_test ${ops_test_dir}/opsprogram_test.cpp
  DEFS REZA_GIFDECODE_PY="${gifdecode_py}")
