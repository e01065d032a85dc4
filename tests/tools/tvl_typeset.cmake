# tvl build, text and render --typeset on real texts, and its usage errors.
if(TARGET tvl)
  tavolin_tool_test(tvl_typeset_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_typeset_test.cpp
                    LIBS book font model platform RUNS tvl LABELS e2e)
endif()
