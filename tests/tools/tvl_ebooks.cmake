# tvl text, build and render on e-books: the text they give, the book built of it, its name
# and the failures.
if(TARGET tvl)
  add_executable(tools_tvl_ebooks_test ${CMAKE_CURRENT_SOURCE_DIR}/tvl_ebooks_test.cpp)
  target_link_libraries(tools_tvl_ebooks_test PRIVATE book font model platform test_support
                        GTest::gtest GTest::gtest_main)
  set_target_properties(tools_tvl_ebooks_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(tools_tvl_ebooks_test PRIVATE
                             TAVOLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(tools_tvl_ebooks_test tvl)
  tavolin_thread_labels(labels tools_tvl_ebooks_test ${CMAKE_CURRENT_SOURCE_DIR}/tvl_ebooks_test.cpp)
  gtest_discover_tests(tools_tvl_ebooks_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin"
    LABELS e2e DISCOVERY_TIMEOUT 60)
  tavolin_thread_labels_after(tools_tvl_ebooks_test e2e)
endif()
