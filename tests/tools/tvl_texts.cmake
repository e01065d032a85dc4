# tvl build on texts as people have them: the encodings it reads, the code page it guesses,
# and what it says about both.
if(TARGET tvl)
  tavolin_tool_test(tvl_texts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_texts_test.cpp
                    LIBS book font model platform RUNS tvl LABELS e2e)
endif()
