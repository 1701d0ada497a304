# Tests of the algorithmic cores of the slice representations: contours and
# their labels, streamlines, arrows, coloured fields; the contour oracle is
# contourpy (contour_oracle.py), the streamline oracle scipy
# (streamline_oracle.py).
set(cores_test_dir ${CMAKE_CURRENT_LIST_DIR})
reza_gtest(vuvudod_fields_contour_test
  SOURCES ${cores_test_dir}/contour_test.cpp
  LIBS vuvudod_fields twclib_stubs)
target_compile_definitions(vuvudod_fields_contour_test PRIVATE
  REZA_CONTOUR_ORACLE_PY="${cores_test_dir}/contour_oracle.py")
reza_gtest(vuvudod_fields_streamline_test
  SOURCES ${cores_test_dir}/streamline_test.cpp
  LIBS vuvudod_fields twclib_stubs)
target_compile_definitions(vuvudod_fields_streamline_test PRIVATE
  REZA_STREAM_ORACLE_PY="${cores_test_dir}/streamline_oracle.py")
reza_gtest(vuvudod_fields_arrows_test
  SOURCES ${cores_test_dir}/arrows_test.cpp
  LIBS vuvudod_fields twclib_stubs)
reza_gtest(vuvudod_fields_colorfield_test
  SOURCES ${cores_test_dir}/colorfield_test.cpp
  LIBS vuvudod_fields vuvudod_symbols vuvudod_core_testsupport twclib_stubs)
reza_gtest(vuvudod_fields_contourlabel_test
  SOURCES ${cores_test_dir}/contourlabel_test.cpp
  LIBS vuvudod_fields twclib_stubs)
