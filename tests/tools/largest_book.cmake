# The largest book the format admits, and one byte more, built with tvl build. Its search builds
# books of some 16 MiB several times, so it runs in the plain build only (plain-only).
if(TARGET tvl)
  tavolin_tool_test(largest_book_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/largest_book_test.cpp
                    RUNS tvl LABELS plain-only TIMEOUT 300)
endif()
