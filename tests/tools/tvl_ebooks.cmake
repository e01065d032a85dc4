# tvl text, build and render on e-books: the text they give, the book built of it, its name
# and the failures.
if(TARGET tvl)
  tavolin_tool_test(tvl_ebooks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_ebooks_test.cpp
                    LIBS book font model platform RUNS tvl LABELS e2e)
endif()
