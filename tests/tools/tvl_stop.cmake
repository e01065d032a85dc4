# tvl stopped by signals at the moments found by watching what it makes: no temporary file, no
# half-written output, several pages all or none.
if(TARGET tvl)
  tavolin_tool_test(tvl_stop_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_stop_test.cpp
                    RUNS tvl LABELS e2e)
endif()
