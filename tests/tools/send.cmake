# tvl send: the console host's rules as a unit test, and end-to-end runs of tvl send against
# handheld-sim over pseudo-terminals.
add_executable(tools_console_host_test ${CMAKE_CURRENT_SOURCE_DIR}/console_host_test.cpp
               ${PROJECT_SOURCE_DIR}/tools/tvl/console_host.cpp)
target_include_directories(tools_console_host_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tools_console_host_test PRIVATE model test_support GTest::gtest
                      GTest::gtest_main)
set_target_properties(tools_console_host_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(tools_console_host_test DISCOVERY_TIMEOUT 60)

# Each case of send_e2e.sh is a test of its own. Cases that measure time, or wait for a timeout,
# are labelled plain-only: the sanitizer runs leave them out. tvl send downloads on a thread of
# its own, so every case is labelled threads, and the programs join threaded_tests.
if(TARGET tvl AND TARGET handheld-sim)
  set_property(GLOBAL APPEND PROPERTY TAVOLIN_THREADED_TARGETS tvl handheld-sim)
  set(send_cases serial serial-port-name usb fonts-once fonts-once-usb font-dir font-missing dash-name gb2312 nak noise
      refuse wrong-echo hangup no-port left-out failed-build usage codepages verbose terminal
      reflow ebooks)
  set(send_timed_cases silent busy interrupt terminate interrupt-usb interrupt-connect interrupt-build)
  foreach(case ${send_cases} ${send_timed_cases})
    add_test(NAME tvl_send_${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/send_e2e.sh ${case})
    set(labels e2e threads)
    if(case IN_LIST send_timed_cases)
      list(APPEND labels plain-only)
    endif()
    set_tests_properties(tvl_send_${case} PROPERTIES
      ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin"
      LABELS "${labels}" TIMEOUT 120 SKIP_RETURN_CODE 77)
  endforeach()
endif()
