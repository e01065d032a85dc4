# tvl's conversion of book text for display, with the inputs that tests/fuzz found faults with.
add_executable(tools_text_convert_fuzz_regression_test
               ${CMAKE_CURRENT_SOURCE_DIR}/text_convert_fuzz_regression_test.cpp
               ${PROJECT_SOURCE_DIR}/tools/tvl/text_convert.cpp)
target_link_libraries(tools_text_convert_fuzz_regression_test PRIVATE font GTest::gtest
                      GTest::gtest_main)
set_target_properties(tools_text_convert_fuzz_regression_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(tools_text_convert_fuzz_regression_test DISCOVERY_TIMEOUT 60)
