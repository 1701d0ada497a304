# Tests of vuvuDOD's core (target vuvudod_core).
set(core_test_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(t sighold dataspace frame modelsync memarray)
  reza_gtest(vuvudod_core_${t}_test SOURCES ${core_test_dir}/${t}_test.cpp
    LIBS vuvudod_core twclib_stubs)
endforeach()
# The memory manager's limits are worked out against a fixed available memory.
reza_gtest(vuvudod_core_memmanager_test SOURCES ${core_test_dir}/memmanager_test.cpp
  LIBS vuvudod_core twclib_stubs
  ENV REZA_TEST_AVAILABLE_MEMORY=67108864)

# The parts that draw: with a recording QGL driver and a recording scene.
if(TARGET vuvuDOD)
  add_library(vuvudod_core_testsupport STATIC
    ${core_test_dir}/recordingqgl.cpp
    ${core_test_dir}/coretest.cpp)
  target_link_libraries(vuvudod_core_testsupport PUBLIC vuvudod_core)
  foreach(t dispatch mainloop transform misc startup)
    reza_gtest(vuvudod_core_${t}_test SOURCES ${core_test_dir}/${t}_test.cpp
      LIBS vuvudod_core_testsupport vuvudod_core twclib_stubs)
  endforeach()
endif()

# vuvuDOD as a real process under the link test driver, headless.
if(TARGET vuvuDOD AND TARGET linkdriver)
  # Mesa is not built for the sanitizers: the program runs in the normal build.
  reza_gtest(vuvudod_core_vuvudod_main_test SOURCES ${core_test_dir}/vuvudod_main_test.cpp NO_SANITIZE)
endif()
if(TARGET vuvudod_core_vuvudod_main_test)
  target_compile_definitions(vuvudod_core_vuvudod_main_test PRIVATE
    VUVUDOD_PROGRAM="$<TARGET_FILE:vuvuDOD>" LINKDRIVER_PROGRAM="$<TARGET_FILE:linkdriver>")
  add_dependencies(vuvudod_core_vuvudod_main_test vuvuDOD linkdriver)
endif()
