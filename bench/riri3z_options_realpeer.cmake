# The colour editor's BACK_PALETTE records (shown against hidden) and the
# isosurface options' Popup to filled controls with the real vuvuDOD
# against a MSG_SYNC round trip (see riri3z_options_realpeer_bench.cpp).
# Needs a display: run it under xvfb-run -a -s "-screen 0 1280x1024x24".
reza_bench(riri3z_options_realpeer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_options_realpeer_bench.cpp
  LIBS riri3z_options_colour riri3z_options_dialogs riri3z_panels platform)
add_dependencies(riri3z_options_realpeer_bench vuvuDOD medata_sample stroke_fonts)
target_compile_definitions(riri3z_options_realpeer_bench PRIVATE
  REZA_SHIPPED_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf"
  REZA_VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" REZA_SAMPLE_PROGRAM="$<TARGET_FILE:medata_sample>"
  REZA_FONT_FOLDER="${REZA_FONT_DIR}")
