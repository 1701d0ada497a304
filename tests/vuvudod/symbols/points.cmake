# Tests of the sets of points, coloured shapes, point labels, particles and
# map overlays, over the scene's doubles, a recording QGL driver that keeps
# the arguments, and riri3Z's end of the link.
if(TARGET vuvudod_scene_testsupport AND TARGET mapimport_testsupport)
  add_library(vuvudod_symbols_points_testkit STATIC ${CMAKE_CURRENT_LIST_DIR}/points_testkit.cpp)
  target_link_libraries(vuvudod_symbols_points_testkit PUBLIC vuvudod_symbols vuvudod_scene_testsupport
    vuvudod_core_testsupport GTest::gtest)
  foreach(t points shapes ptlabels particles mapoverlay)
    if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp)
      continue()
    endif()
    reza_gtest(vuvudod_symbols_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp
      LIBS vuvudod_symbols_points_testkit mapimport_testsupport vuvudod_symbols vuvudod_scene_testsupport
           vuvudod_core_testsupport twclib_stubs)
  endforeach()
endif()
if(TARGET vuvudod_fields AND TARGET vuvudod_symbols_points_testkit
   AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/pointsarrows_test.cpp)
  reza_gtest(vuvudod_symbols_pointsarrows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pointsarrows_test.cpp
    LIBS vuvudod_fields vuvudod_symbols_points_testkit vuvudod_symbols vuvudod_scene_testsupport
         vuvudod_core_testsupport twclib_stubs)
endif()
if(TARGET vuvudod_symbols_mapoverlay_test)
  target_compile_definitions(vuvudod_symbols_mapoverlay_test PRIVATE REZA_POINTS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
endif()
# vuvuDOD with this layer installed as a real process under the link test
# driver, headless, on the sample data set of the model program.
if(TARGET vuvuDOD AND TARGET linkdriver AND TARGET medata_sample AND TARGET mapimport_testsupport
   AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/pointsprogram_test.cpp)
  reza_gtest(vuvudod_symbols_pointsprogram_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pointsprogram_test.cpp
    LIBS mapimport_testsupport vuvudod_driverchild)
  target_compile_definitions(vuvudod_symbols_pointsprogram_test PRIVATE
    VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" LINKDRIVER_PROGRAM="$<TARGET_FILE:linkdriver>"
    MEDATA_SAMPLE="$<TARGET_FILE:medata_sample>")
  add_dependencies(vuvudod_symbols_pointsprogram_test vuvuDOD linkdriver medata_sample)
endif()
# The same once in a real X11 window, under a virtual X server.
find_program(REZA_XVFB_RUN xvfb-run)
if(TARGET vuvudod_symbols_pointsprogram_test AND REZA_XVFB_RUN)
  add_test(NAME vuvudod_symbols_pointsprogram_x11_test
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" /usr/bin/env REZA_TEST_X11=1
            $<TARGET_FILE:vuvudod_symbols_pointsprogram_test>)
  set_tests_properties(vuvudod_symbols_pointsprogram_x11_test PROPERTIES LABELS "x11" TIMEOUT 300
    ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endif()
