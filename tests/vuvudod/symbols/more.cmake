# Tests of the annotation items, colour bars, tools and tower displays, over the points test
# kit's recording driver with the 2-D overlay slots added.
if(TARGET vuvudod_symbols_points_testkit)
  foreach(t annot colorbar tools tower)
    if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp)
      continue()
    endif()
    reza_gtest(vuvudod_symbols_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp
      LIBS vuvudod_symbols_points_testkit vuvudod_symbols vuvudod_scene_testsupport
           vuvudod_core_testsupport twclib_stubs)
  endforeach()
endif()
# vuvuDOD with the tools installed as a real process under the link test driver.
if(TARGET vuvuDOD AND TARGET linkdriver AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/toolsprogram_test.cpp)
  reza_gtest(vuvudod_symbols_toolsprogram_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolsprogram_test.cpp
    LIBS vuvudod_driverchild)
  target_compile_definitions(vuvudod_symbols_toolsprogram_test PRIVATE
    VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" LINKDRIVER_PROGRAM="$<TARGET_FILE:linkdriver>")
  add_dependencies(vuvudod_symbols_toolsprogram_test vuvuDOD linkdriver)
endif()
# The same once in a real X11 window, under a virtual X server.
find_program(REZA_XVFB_RUN xvfb-run)
if(TARGET vuvudod_symbols_toolsprogram_test AND REZA_XVFB_RUN)
  add_test(NAME vuvudod_symbols_toolsprogram_x11_test
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" /usr/bin/env REZA_TEST_X11=1
            $<TARGET_FILE:vuvudod_symbols_toolsprogram_test>)
  set_tests_properties(vuvudod_symbols_toolsprogram_x11_test PROPERTIES LABELS "x11" TIMEOUT 300
    ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
endif()
