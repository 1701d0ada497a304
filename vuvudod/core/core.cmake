# vuvuDOD's core: start-up, main loop, interrupt holds, memory manager, data
# spaces, timeline, model-run synchronisation, dispatch, transform files and
# small services (target vuvudod_core), and the vuvuDOD program.
add_library(vuvudod_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/vuvuglobals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sighold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memmanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dataspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modelsync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeval.cpp)
target_link_libraries(vuvudod_core PUBLIC twclib platform vuvudod_comm)

# The parts that draw go in once the drawing layer's target exists (it is
# defined by a sibling .cmake file, so this is decided at the end of the
# folder).
function(vuvudod_core_add_drawing_parts)
  if(NOT TARGET vuvudod_draw)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  target_sources(vuvudod_core PRIVATE
    ${dir}/transform.cpp
    ${dir}/misc.cpp
    ${dir}/scene.cpp
    ${dir}/dispatch.cpp
    ${dir}/mainloop.cpp
    ${dir}/startup.cpp)
  target_link_libraries(vuvudod_core PUBLIC vuvudod_draw)
  # The program; the report functions come from vuvudod_comm.
  add_executable(vuvuDOD ${dir}/vuvudod_main.cpp)
  target_link_libraries(vuvuDOD PRIVATE vuvudod_core PkgConfig::MEDATA_NETCDF)
endfunction()
cmake_language(DEFER CALL vuvudod_core_add_drawing_parts)
