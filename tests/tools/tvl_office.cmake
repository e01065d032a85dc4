# tvl text and build on word-processor documents (DOCX, ODT, RTF): the text is what the build
# builds, the book is named after the document's title, and a document that cannot be read
# fails with one line and leaves nothing.
if(TARGET tvl)
  tavolin_tool_test(tvl_office_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tvl_office_test.cpp
                    LIBS book font model platform RUNS tvl LABELS e2e)
endif()
