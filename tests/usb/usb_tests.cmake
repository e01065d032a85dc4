# Tests of the USB libraries. Halyard's behaviour is tested on a second build of it against a
# scripted Beacon (fake_beacon, which also plays the driver through DeviceControl); the shipped
# libraries are tested on plain files and through Coriol, and their export lists with nm.
find_package(Threads REQUIRED)
set(usb_test_lib_dir ${CMAKE_BINARY_DIR}/tests/usb/lib)

add_library(fake_beacon SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_beacon.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fake_beacon.h)
target_include_directories(fake_beacon PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(fake_beacon PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${usb_test_lib_dir})

# The same Halyard source with the scripted DeviceControl. Its file and soname are those of the
# shipped libhalyard (in a folder of its own), so that loading the shipped libcoriol.so into a
# test program that already holds this one binds Coriol to it.
add_library(halyard_scripted SHARED ${PROJECT_SOURCE_DIR}/usb/halyard/halyard.cpp
            ${CMAKE_CURRENT_LIST_DIR}/scripted_device_control.cpp)
target_include_directories(halyard_scripted PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(halyard_scripted PROPERTIES OUTPUT_NAME halyard
                      VERSION ${TAVOLIN_USB_VERSION} SOVERSION ${TAVOLIN_USB_SOVERSION}
                      LIBRARY_OUTPUT_DIRECTORY ${usb_test_lib_dir}
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(halyard_scripted PRIVATE fake_beacon)

# Only the temporary-folder and pseudo-terminal helpers of the shared test support: these tests
# need nothing of the program's libraries.
add_library(usb_test_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/pty_pair.cpp)
target_include_directories(usb_test_support PUBLIC ${PROJECT_SOURCE_DIR})

function(usb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} usb_test_support GTest::gtest GTest::gtest_main
                        Threads::Threads ${CMAKE_DL_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  tavolin_test_program(${name})
  tavolin_thread_properties(labels ${name} ${ARG_SOURCES})
  if(labels)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ${labels} DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

usb_test(usb_halyard_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/halyard_test.cpp
         DEPS halyard_scripted fake_beacon)
usb_test(usb_coriol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/coriol_test.cpp
         DEPS halyard_scripted fake_beacon)
target_compile_definitions(usb_coriol_test PRIVATE CORIOL_LIBRARY="$<TARGET_FILE:coriol>")
add_dependencies(usb_coriol_test coriol)
usb_test(usb_halyard_device_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/halyard_device_test.cpp
         DEPS halyard beacon)
usb_test(usb_beacon_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/beacon_test.cpp
         $<TARGET_OBJECTS:beacon_device_finder> DEPS beacon)

# The shipped libraries export exactly their entry points.
add_test(NAME usb_exports
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh ${CMAKE_NM}
                 $<TARGET_FILE:halyard> ${CMAKE_CURRENT_LIST_DIR}/halyard_exports.txt
                 $<TARGET_FILE:coriol> ${CMAKE_CURRENT_LIST_DIR}/coriol_exports.txt)
