# The fault matrix of the link: tvl send against handheld-sim with one fault per row, each row a
# CTest test of its own so that they run side by side. Several rows wait for a timeout (made
# short, but still a wait), so they run in the plain build only (plain-only: the sanitizer runs
# leave them out).
if(TARGET tvl AND TARGET handheld-sim)
  tavolin_tool_test(fault_matrix_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fault_matrix_test.cpp
                    RUNS tvl handheld-sim LABELS plain-only TIMEOUT 150)
endif()
