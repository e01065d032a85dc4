# tvl build --reflow on real texts wrapped at known widths, and the hint without it.
if(TARGET tvl)
  tavolin_tool_test(tvl_reflow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_reflow_test.cpp
                    LIBS book font model platform RUNS tvl LABELS e2e)
endif()
