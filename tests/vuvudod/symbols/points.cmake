# Tests of the sets of points, coloured shapes, point labels, particles and
# map overlays, over the scene's doubles, a recording QGL driver that keeps
# the arguments, and riri3Z's end of the link.
add_library(vuvudod_symbols_points_testkit STATIC ${CMAKE_CURRENT_LIST_DIR}/points_testkit.cpp)
target_link_libraries(vuvudod_symbols_points_testkit PUBLIC vuvudod_symbols vuvudod_scene_testsupport
  vuvudod_core_testsupport GTest::gtest)
foreach(t points shapes ptlabels particles mapoverlay)
  reza_gtest(vuvudod_symbols_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp
    LIBS vuvudod_symbols_points_testkit mapimport_testsupport vuvudod_symbols vuvudod_scene_testsupport
         vuvudod_core_testsupport twclib_stubs)
endforeach()
reza_gtest(vuvudod_symbols_pointsarrows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pointsarrows_test.cpp
  LIBS vuvudod_fields vuvudod_symbols_points_testkit vuvudod_symbols vuvudod_scene_testsupport
       vuvudod_core_testsupport twclib_stubs)
target_compile_definitions(vuvudod_symbols_mapoverlay_test PRIVATE REZA_POINTS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
# vuvuDOD with this layer installed as a real process under the link test
# driver, headless and once more in a real X11 window under a virtual X
# server, on the sample data set of the model program.
vuvudod_program_test(vuvudod_symbols_pointsprogram_test ${CMAKE_CURRENT_LIST_DIR}/pointsprogram_test.cpp
  LIBS mapimport_testsupport)
