# tvl send: the console host's rules as a unit test, and end-to-end runs of tvl send against
# handheld-sim over pseudo-terminals.
tavolin_tool_test(console_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_host_test.cpp
                  LIBS tvl_commands NO_ENV)

# Each case of send_e2e.sh is a test of its own, read from the script's case list so that a new
# case needs no line here. Cases marked "# plain-only" there (they measure time, or wait for a
# timeout) are labelled plain-only: the sanitizer runs leave them out. tvl send downloads on a
# thread of its own, so every case is labelled threads, and the programs join threaded_tests.
if(TARGET tvl AND TARGET handheld-sim)
  set_property(GLOBAL APPEND PROPERTY TAVOLIN_THREADED_TARGETS tvl handheld-sim)
  set(send_script ${CMAKE_CURRENT_LIST_DIR}/send_e2e.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${send_script})
  file(STRINGS ${send_script} case_lines REGEX "^  [a-z0-9-]+\\)")
  if(NOT case_lines)
    message(FATAL_ERROR "no cases found in ${send_script}")
  endif()
  foreach(line ${case_lines})
    string(REGEX MATCH "^  ([a-z0-9-]+)\\)" _ "${line}")
    set(case ${CMAKE_MATCH_1})
    add_test(NAME tvl_send_${case} COMMAND bash ${send_script} ${case})
    set(labels e2e threads)
    if(line MATCHES "# plain-only")
      list(APPEND labels plain-only)
    endif()
    set_tests_properties(tvl_send_${case} PROPERTIES
      ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin"
      LABELS "${labels}" TIMEOUT 120 SKIP_RETURN_CODE 77)
  endforeach()
endif()
