# tvl build, info, page, render, fonts and the font makers, run as a program: exit statuses, messages,
# the output file and what is left in the temporary directory.
if(TARGET tvl)
  find_package(PNG REQUIRED)
  # The glyph file the build makes beside bin/ is part of what the tests run.
  set(runs tvl)
  if(TARGET gb2312_font)
    list(APPEND runs gb2312_font)
  endif()
  tavolin_tool_test(tvl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_test.cpp
                    LIBS book font model platform PNG::PNG RUNS ${runs} LABELS e2e)
endif()
