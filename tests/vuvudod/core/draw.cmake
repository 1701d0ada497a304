# Tests of vuvuDOD's drawing layer. GL tests render with Mesa's software
# rasteriser (the fixture sets LIBGL_ALWAYS_SOFTWARE=1) and the headless
# window back end; Mesa's own allocations upset the sanitizers, so those
# programs stay out of the sanitizer build. reza_gtest passes one ENV entry
# through intact, so only the window back end is chosen here.
set(draw_gl_env REZA_WINDOW=headless)
set(draw_test_dir ${CMAKE_CURRENT_LIST_DIR})

foreach(t matrix gif87a palette colorblock qgl stext graphicprimitive)
  reza_gtest(vuvudod_core_${t}_test
    SOURCES ${draw_test_dir}/${t}_test.cpp
    LIBS vuvudod_draw twclib_stubs)
endforeach()

foreach(t ogldraw ogldriver oglwindow oglpick)
  reza_gtest(vuvudod_core_${t}_test
    SOURCES ${draw_test_dir}/${t}_test.cpp
    LIBS vuvudod_draw twclib_stubs
    ENV ${draw_gl_env}
    NO_SANITIZE)
endforeach()

foreach(t gif87a oglwindow)
  if(TARGET vuvudod_core_${t}_test)
    target_compile_definitions(vuvudod_core_${t}_test PRIVATE
      REZA_GIFDECODE_PY="${draw_test_dir}/gifdecode.py")
  endif()
endforeach()
if(TARGET stroke_fonts AND TARGET vuvudod_core_stext_test)
  target_compile_definitions(vuvudod_core_stext_test PRIVATE REZA_FONT_DIR="${REZA_FONT_DIR}")
  add_dependencies(vuvudod_core_stext_test stroke_fonts)
endif()

# Real X11 windows under a virtual X server (xvfb-run, label x11). The test
# program leaves the rendered scene as draw_scene.gif and draw_scene.png in
# its build folder.
find_package(X11 COMPONENTS Xtst)
find_program(REZA_XVFB_RUN xvfb-run)
if(REZA_XVFB_RUN AND TARGET X11::Xtst AND NOT REZA_SANITIZE)
  add_executable(vuvudod_core_oglwindow_x11_test ${draw_test_dir}/oglwindow_x11_test.cpp)
  target_link_libraries(vuvudod_core_oglwindow_x11_test PRIVATE vuvudod_draw twclib_stubs X11::Xtst X11::X11
    GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(vuvudod_core_oglwindow_x11_test PRIVATE
    REZA_GIFDECODE_PY="${draw_test_dir}/gifdecode.py"
    REZA_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(TARGET stroke_fonts)
    target_compile_definitions(vuvudod_core_oglwindow_x11_test PRIVATE REZA_FONT_DIR="${REZA_FONT_DIR}")
    add_dependencies(vuvudod_core_oglwindow_x11_test stroke_fonts)
  endif()
  add_test(NAME vuvudod_core_oglwindow_x11_test
    COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24 +bs"
            $<TARGET_FILE:vuvudod_core_oglwindow_x11_test>)
  set_tests_properties(vuvudod_core_oglwindow_x11_test PROPERTIES
    LABELS "x11" TIMEOUT 300 ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1")
endif()
