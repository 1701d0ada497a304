# The window of a real vuvuDOD under the link test driver read as palette
# indices: arrows (also of a vector without a third component, written
# through the data library), streamlines, contour labels, scale and palette
# changes and a build cut short (headless; once more in an X11 window under
# a virtual X server).
vuvudod_program_test(vuvudod_fields_windowindex_test ${CMAKE_CURRENT_LIST_DIR}/windowindex_test.cpp
  LIBS medata twclib_stubs DEFS REZA_GIFDECODE_PY="${gifdecode_py}" REZA_FONT_DIR="${REZA_FONT_DIR}" DEPENDS stroke_fonts)
