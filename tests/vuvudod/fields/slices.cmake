# Tests of the slices and the slicer, over a grid double of their own
# (slicetestgrid.h), the scene's doubles, a recording QGL driver and
# riri3Z's end of the link; oracles are Python's struct and scipy.
set(slices_test_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(t slice slicer)
  reza_gtest(vuvudod_fields_${t}_test
    SOURCES ${slices_test_dir}/${t}_test.cpp
    LIBS vuvudod_fields vuvudod_scene_testsupport vuvudod_core_testsupport twclib_stubs)
endforeach()
# vuvuDOD with the slices as a real process under riri3Z's end of the link
# (the link test driver, whose slice command sends whole definitions) on the
# sample data set of the model program.
vuvudod_program_test(vuvudod_fields_sliceprogram_test ${slices_test_dir}/sliceprogram_test.cpp
  DEFS REZA_GIFDECODE_PY="${gifdecode_py}")
