# vuvuDOD's end of the link (target vuvudod_comm): opening the link, the send
# queue behind SndBackMsg, reading and collapsing records, the wake-up wait
# object, and the reports msgprintf, puprintf, SetStatus and SendTime.
# msgprintf.cpp holds only the two report functions, so that test programs
# that bring their own (twclib_stubs) can still link the rest.
add_library(vuvudod_comm STATIC
  ${CMAKE_CURRENT_LIST_DIR}/comm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commwait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msgprintf.cpp)
target_link_libraries(vuvudod_comm PUBLIC link platform twclib)
