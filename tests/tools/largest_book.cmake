# The largest book the format admits, and one byte more, built with tvl build. Its search builds
# books of some 16 MiB several times, so it runs in the plain build only (plain-only).
if(TARGET tvl)
  add_executable(tools_largest_book_test ${CMAKE_CURRENT_LIST_DIR}/largest_book_test.cpp)
  target_link_libraries(tools_largest_book_test PRIVATE test_support GTest::gtest
                        GTest::gtest_main)
  set_target_properties(tools_largest_book_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/tests TAVOLIN_NO_TSAN ON)
  add_dependencies(tools_largest_book_test tvl)
  gtest_discover_tests(tools_largest_book_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin" LABELS plain-only
    TIMEOUT 300 DISCOVERY_TIMEOUT 60)
endif()
