# cmake -DMAN_DIR=DIR -DGZIP=PROGRAM -P gzip_man_pages.cmake: PAGE.1.gz beside each PAGE.1 of
# DIR (gzip -9n: no name or time in the archive, so that it is the same each time); with no
# GZIP, nothing.
if(NOT GZIP)
  return()
endif()
file(GLOB pages ${MAN_DIR}/*.1)
foreach(page ${pages})
  execute_process(COMMAND ${GZIP} -9nc ${page} OUTPUT_FILE ${page}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}: ${status}")
  endif()
endforeach()
