# Tests of handheld-sim: each tests/tools/handheld_sim*_test.cpp is its own program, linked
# against the simulator's logic (handheld_sim_core); the program test runs build/bin/handheld-sim.
if(TARGET handheld_sim_core)
  file(GLOB handheld_sim_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/handheld_sim*_test.cpp)
  foreach(src ${handheld_sim_tests})
    get_filename_component(stem ${src} NAME_WE)
    tavolin_tool_test(${stem} SOURCES ${src} LIBS handheld_sim_core RUNS handheld-sim)
  endforeach()
endif()
