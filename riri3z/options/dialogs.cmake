# The option dialogs of the scene operators. The colour and scale editors
# they open are reached through editors.h only (riri3z_options_colour
# implements it; this library does not link it).
add_library(riri3z_options_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/optionkit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optiondialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levelsoptiondialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fieldoptiondialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointoptiondialogs.cpp)
target_link_libraries(riri3z_options_dialogs PUBLIC riri3z_panels_ui riri3z_app views link)
