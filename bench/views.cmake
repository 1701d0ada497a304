# The user-interface layer: resource-file parsing against splitting the same
# text into lines, dialog building against the same toolkit widgets made in
# code, list appends against the toolkit's browser, and the period and jitter
# of a 200 ms timer while a window redraws at 60 Hz. Needs a display: run it
# under xvfb-run -a -s "-screen 0 1280x1024x24".
reza_bench(views_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/views_bench.cpp
  LIBS views views_vrf ${REZA_FLTK_LIB} twclib_stubs)
target_compile_definitions(views_bench PRIVATE REZA_SHIPPED_VRF="${CMAKE_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
