# The option dialogs and colour editors with the real vuvuDOD on the sample
# data set, driven through the widget map by xdotool under a virtual X
# server (label x11). Without xvfb-run the tests are not registered.
find_program(REZA_XVFB_RUN xvfb-run)
if(REZA_XVFB_RUN AND TARGET riri3Z AND TARGET vuvuDOD AND TARGET medata_sample AND TARGET stroke_fonts)
  foreach(s options killed)
    add_test(NAME riri3z_options_e2e_${s}
      COMMAND ${REZA_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
              /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/options_e2e.py
              --riri3z $<TARGET_FILE:riri3Z> --vuvudod $<TARGET_FILE:vuvuDOD>
              --vrf ${PROJECT_SOURCE_DIR}/riri3z/app/riri3Z.vrf --fonts ${REZA_FONT_DIR}
              --sample $<TARGET_FILE:medata_sample>
              --app-e2e ${PROJECT_SOURCE_DIR}/tests/riri3z/app/app_e2e.py ${s})
    set_tests_properties(riri3z_options_e2e_${s} PROPERTIES LABELS x11 TIMEOUT 180 SKIP_RETURN_CODE 77
      ENVIRONMENT "${REZA_TEST_SANITIZER_ENV}")
  endforeach()
endif()

# In one process with the real option dialogs: objects removed while their
# dialogs' queries wait (run it under the sanitizers too).
if(REZA_XVFB_RUN AND TARGET riri3z_options_dialogs)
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
endif()
