# The colour controls, the colour, reserved-colour and scale files and the
# scale lists without a window (riri3z_options_colourcore), and the colour,
# reserved-colour and scale editors on the user-interface layer
# (riri3z_options_colour).
add_library(riri3z_options_colourcore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/colorcontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colorfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaletable.cpp)
target_link_libraries(riri3z_options_colourcore PUBLIC riri3z_core imaging)

add_library(riri3z_options_colour STATIC
  ${CMAKE_CURRENT_LIST_DIR}/coloreditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reserved.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaleeditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colourseams.cpp)
target_link_libraries(riri3z_options_colour PUBLIC riri3z_options_colourcore riri3z_panels_ui riri3z_app views)
