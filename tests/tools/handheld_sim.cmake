# Tests of handheld-sim: each tests/tools/handheld_sim*_test.cpp is its own program, linked
# against the simulator's logic (handheld_sim_core); the program test runs build/bin/handheld-sim.
if(TARGET handheld_sim_core)
  file(GLOB handheld_sim_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/handheld_sim*_test.cpp)
  foreach(src ${handheld_sim_tests})
    get_filename_component(stem ${src} NAME_WE)
    set(name tools_${stem})
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE handheld_sim_core test_support GTest::gtest
                          GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(${name} handheld-sim)
    tavolin_thread_properties(labels ${name} ${src})
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin" ${labels}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endif()
