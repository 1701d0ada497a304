# The colour, reserved-colour and scale files against raw stdio reads and
# writes of the same bytes (see riri3z_options_colour_bench.cpp).
reza_bench(riri3z_options_colour_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_options_colour_bench.cpp
  LIBS riri3z_options_colourcore platform twclib_stubs)

# The colour editor's full repaint of 175 swatches against 175 plain
# rectangle fills through the same drawing port. Needs a display: run it
# under xvfb-run -a -s "-screen 0 1280x1024x24".
reza_bench(riri3z_options_colourdraw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_options_colourdraw_bench.cpp
  LIBS riri3z_options_colour)
target_compile_definitions(riri3z_options_colourdraw_bench PRIVATE
  REZA_SHIPPED_VRF="${CMAKE_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
