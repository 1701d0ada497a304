# The option dialogs and colour editors with the real vuvuDOD on the sample
# data set, driven through the widget map by xdotool under a virtual X
# server (label x11).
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
