# The option dialogs: records and number rules without a display, and the
# dialogs themselves under a virtual X server, driven by control name with
# the link captured in the test process. The editors they open are stubs.
reza_gtest(riri3z_options_optionrecords_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionrecords_test.cpp ${CMAKE_CURRENT_LIST_DIR}/optioneditorstubs.cpp
  LIBS riri3z_options_dialogs platform)

add_executable(riri3z_options_dialogs_test ${CMAKE_CURRENT_LIST_DIR}/optiondialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optioneditorstubs.cpp)
target_link_libraries(riri3z_options_dialogs_test PRIVATE riri3z_options_dialogs platform
  GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(riri3z_options_dialogs_test PRIVATE
  RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
add_test(NAME riri3z_options_dialogs_test
  COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:riri3z_options_dialogs_test>
          --gtest_filter=*)
set_tests_properties(riri3z_options_dialogs_test PROPERTIES LABELS x11 TIMEOUT 300
  ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")

# In one process with the real option dialogs: objects removed while their
# dialogs' queries wait (run it under the sanitizers too).
add_executable(riri3z_options_objectremoval_test ${CMAKE_CURRENT_LIST_DIR}/objectremoval_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optioneditorstubs.cpp)
target_link_libraries(riri3z_options_objectremoval_test PRIVATE riri3z_options_dialogs riri3z_panels platform
  GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(riri3z_options_objectremoval_test PRIVATE
  RIRI3Z_VRF="${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf")
add_test(NAME riri3z_options_objectremoval_test
  COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:riri3z_options_objectremoval_test>
          --gtest_filter=*)
set_tests_properties(riri3z_options_objectremoval_test PROPERTIES LABELS x11 TIMEOUT 300
  ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
