# tvl's option declarations: the shared parser, the help laid out from them, and the bash
# completion's list of the options that take a value.
if(TARGET tvl_commands)
  tavolin_tool_test(tvl_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_options_test.cpp
                    LIBS tvl_commands NO_ENV)
endif()
# The manual pages made from the same declarations.
if(TARGET tvl_commands)
  tavolin_tool_test(man_page_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/man_page_test.cpp
                    LIBS tvl_commands NO_ENV)
endif()
# The tvl commands the documents show, parsed by the same declarations.
if(TARGET tvl_commands)
  tavolin_tool_test(docs_commands_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_commands_test.cpp
                    LIBS tvl_commands NO_ENV)
endif()
