# The option dialogs: records and number rules without a display, and the
# dialogs themselves under a virtual X server, driven by control name with
# the link captured in the test process. The editors they open are stubs.
reza_gtest(riri3z_options_optionrecords_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionrecords_test.cpp ${CMAKE_CURRENT_LIST_DIR}/optioneditorstubs.cpp
  LIBS riri3z_options_dialogs platform)

reza_x11_gtest(riri3z_options_dialogs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/optiondialogs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/optioneditorstubs.cpp
  LIBS riri3z_options_dialogs platform
  DEFS RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")

# In one process with the real option dialogs: objects removed while their
# dialogs' queries wait (run it under the sanitizers too).
reza_x11_gtest(riri3z_options_objectremoval_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectremoval_test.cpp ${CMAKE_CURRENT_LIST_DIR}/optioneditorstubs.cpp
  LIBS riri3z_options_dialogs riri3z_panels platform
  DEFS RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
