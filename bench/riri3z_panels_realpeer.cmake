# The control panel's slider and dial events against the real vuvuDOD started
# as riri3Z starts it (off screen), beside a bare SndMsg of the same record;
# and each event's time while vuvuDOD is stopped (see the source).
reza_bench(riri3z_panels_realpeer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_panels_realpeer_bench.cpp
  LIBS riri3z_panels platform twclib_stubs)
add_dependencies(riri3z_panels_realpeer_bench vuvuDOD)
target_compile_definitions(riri3z_panels_realpeer_bench PRIVATE
  VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" VUVUDOD_FONTS="${REZA_FONT_DIR}")
