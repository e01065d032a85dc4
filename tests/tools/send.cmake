# tvl send: the console host's rules as a unit test, and end-to-end runs of tvl send against
# handheld-sim over pseudo-terminals.
add_executable(tools_console_host_test ${CMAKE_CURRENT_SOURCE_DIR}/console_host_test.cpp
               ${PROJECT_SOURCE_DIR}/tools/tvl/console_host.cpp)
target_include_directories(tools_console_host_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tools_console_host_test PRIVATE app_model test_support GTest::gtest
                      GTest::gtest_main)
set_target_properties(tools_console_host_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(tools_console_host_test DISCOVERY_TIMEOUT 60)
