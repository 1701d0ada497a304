# riri3Z's application core: the configuration parser against fgets + strtod,
# WriteGif of a screen against giflib, capture and colour reduction against a
# bare XGetImage (needs $DISPLAY), the reduction of a true-colour screen to a
# table of its own against a fixed colour cube, and the worst communications tick while
# vuvuDOD streams BACK_VIEW at 60 Hz against one bare receive.
reza_bench(riri3z_app_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riri3z_app_bench.cpp
  LIBS riri3z_core riri3z_print twclib_stubs GIF::GIF X11::X11)

# Start-up of riri3Z (with the stand-in for vuvuDOD) to its application view,
# beyond its one-second pause, against a one-window FLTK program.
add_executable(riri3z_app_onewindow ${CMAKE_CURRENT_LIST_DIR}/riri3z_app_onewindow.cpp)
target_link_libraries(riri3z_app_onewindow PRIVATE ${REZA_FLTK_LIB} X11::X11)
add_dependencies(riri3z_app_bench riri3z_app_onewindow riri3Z riri3z_fakevuvudod)
target_compile_definitions(riri3z_app_bench PRIVATE
  RIRI3Z_PROGRAM="$<TARGET_FILE:riri3Z>" RIRI3Z_PEER="$<TARGET_FILE:riri3z_fakevuvudod>"
  RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf" RIRI3Z_ONEWINDOW="$<TARGET_FILE:riri3z_app_onewindow>")
