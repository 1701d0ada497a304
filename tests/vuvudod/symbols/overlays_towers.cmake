# Tests of the annotation items, colour bars and tools (the overlays drawn
# over the scene) and of the tower displays, over the points test kit's
# recording driver with the 2-D overlay slots added.
foreach(t annot colorbar tools tower)
  reza_gtest(vuvudod_symbols_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp
    LIBS vuvudod_symbols_points_testkit vuvudod_symbols vuvudod_scene_testsupport
         vuvudod_core_testsupport twclib_stubs)
endforeach()
# vuvuDOD with the tools installed as a real process under the link test driver,
# headless and once more in a real X11 window under a virtual X server.
vuvudod_program_test(vuvudod_symbols_toolsprogram_test ${CMAKE_CURRENT_LIST_DIR}/toolsprogram_test.cpp)
