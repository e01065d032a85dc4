# tvl build, info, page, render, fonts and the font makers, run as a program: exit statuses, messages,
# the output file and what is left in the temporary directory.
if(TARGET tvl)
  add_executable(tools_tvl_test ${CMAKE_CURRENT_SOURCE_DIR}/tvl_test.cpp)
  find_package(PNG REQUIRED)
  target_link_libraries(tools_tvl_test PRIVATE book font model platform test_support
                        PNG::PNG GTest::gtest GTest::gtest_main)
  set_target_properties(tools_tvl_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(tools_tvl_test tvl)
  tavolin_thread_labels(labels tools_tvl_test ${CMAKE_CURRENT_SOURCE_DIR}/tvl_test.cpp)
  gtest_discover_tests(tools_tvl_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin" LABELS e2e
    DISCOVERY_TIMEOUT 60)
  tavolin_thread_labels_after(tools_tvl_test e2e)
endif()
