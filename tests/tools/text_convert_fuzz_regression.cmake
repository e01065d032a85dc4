# tvl's conversion of book text for display, with the inputs that tests/fuzz found faults with.
tavolin_tool_test(text_convert_fuzz_regression_test
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_convert_fuzz_regression_test.cpp
                  LIBS tvl_commands NO_ENV)
