# The fault matrix of the link: tvl send against handheld-sim with one fault per row, each row a
# CTest test of its own so that they run side by side. Most rows wait out silent lines and
# timeouts, so they run in the plain build only (plain-only: the sanitizer runs leave them out).
if(TARGET tvl AND TARGET handheld-sim)
  add_executable(tools_fault_matrix_test ${CMAKE_CURRENT_LIST_DIR}/fault_matrix_test.cpp)
  target_link_libraries(tools_fault_matrix_test PRIVATE test_support GTest::gtest
                        GTest::gtest_main)
  set_target_properties(tools_fault_matrix_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/tests TAVOLIN_NO_TSAN ON)
  add_dependencies(tools_fault_matrix_test tvl handheld-sim)
  gtest_discover_tests(tools_fault_matrix_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin" LABELS plain-only
    TIMEOUT 150 DISCOVERY_TIMEOUT 60)
endif()
