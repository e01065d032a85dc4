# tvl's option declarations: the shared parser, the help laid out from them, and the bash
# completion's list of the options that take a value.
if(TARGET tvl_commands)
  add_executable(tools_tvl_options_test ${CMAKE_CURRENT_LIST_DIR}/tvl_options_test.cpp)
  target_include_directories(tools_tvl_options_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(tools_tvl_options_test PRIVATE
                             TAVOLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(tools_tvl_options_test PRIVATE tvl_commands GTest::gtest
                        GTest::gtest_main)
  set_target_properties(tools_tvl_options_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(tools_tvl_options_test DISCOVERY_TIMEOUT 60)
endif()
