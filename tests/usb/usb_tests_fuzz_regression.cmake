# Halyard against a Beacon that misreports its read counts, found by tests/fuzz: Halyard's
# source is built into the test program, which defines Beacon's entry names and the driver.
usb_test(usb_halyard_fuzz_regression_test
         SOURCES ${CMAKE_CURRENT_LIST_DIR}/halyard_fuzz_regression_test.cpp
                 ${PROJECT_SOURCE_DIR}/usb/halyard/halyard.cpp)
