# The one table of input formats against every list of them: tvl formats, tvl's and the
# window's help, the man pages, the README, the window's guide and the bash completion.
if(TARGET tvl)
  tavolin_tool_test(input_formats_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_formats_test.cpp
                    LIBS tvl_commands app_ui RUNS tvl LABELS e2e)
endif()
