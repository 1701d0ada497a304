# Contours, coloured fields, arrows, wind symbols and streamlines: the
# algorithmic cores the slice operators wrap.
target_sources(vuvudod_fields PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/contour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contourlabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/streamline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windsymbol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colorfield.cpp)
