# tavolin_precompiled_headers(): the target tavolin_precompiled_headers, whose precompiled
# standard headers (those most of our files include) the static libraries reuse: parsing them
# once saves about a quarter of each file's compile time. It holds nothing else.
function(tavolin_precompiled_headers)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/precompiled_headers.cpp CONTENT "")
  add_library(tavolin_precompiled_headers STATIC ${CMAKE_BINARY_DIR}/precompiled_headers.cpp)
  target_precompile_headers(tavolin_precompiled_headers PRIVATE
    <algorithm> <array> <atomic> <cerrno> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view>
    <unordered_map> <utility> <vector>)
endfunction()

# tavolin_static_library(NAME SOURCES...): a static library of our code, with the precompiled
# standard headers when clang compiles it. GCC 12 is left without them: through a precompiled
# header its optimiser's warnings (-Warray-bounds, -Wstringop-overread) are no longer kept out
# of the standard library's own code, and the build would warn where nothing is wrong.
function(tavolin_static_library name)
  add_library(${name} STATIC ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${name} REUSE_FROM tavolin_precompiled_headers)
  endif()
endfunction()

# tavolin_library(NAME [DEPS ...]): a static library made of every .cpp in the calling folder,
# so that adding a class is adding its file pair.
function(tavolin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tavolin_static_library(${name} ${srcs})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tavolin_test_program(TARGET [NO_PCH]): what every test program of tests/ shares. Its sources
# in tests/ are compiled without optimisation: they only drive the libraries, which keep the
# build's flags (as does program code built into a test, such as Halyard's), and GoogleTest's
# macros at -O2 took three times as long to compile as at -O0. They get GoogleTest and the
# standard headers precompiled by test_precompiled_headers (tests/), one set for all, as the
# programs share their flags; NO_PCH for Qt's tests, which Qt makes position-independent code
# of another kind, so that they parse their own.
function(tavolin_test_program target)
  cmake_parse_arguments(ARG "NO_PCH" "" "" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    string(FIND "${path}" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(at EQUAL 0)
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -O0)
    else()
      set_property(SOURCE ${src} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(NOT ARG_NO_PCH)
    target_precompile_headers(${target} REUSE_FROM test_precompiled_headers)
  endif()
endfunction()

# tavolin_test(FOLDER [DEPS ...]): one GoogleTest executable per *_test.cpp in the calling folder
# (named FOLDER_<file stem>), each discovered by CTest; those that run threads labelled threads.
function(tavolin_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    set(name ${folder}_${stem})
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock
                          GTest::gtest_main)
    # Fixtures checked in next to the tests are found through the source directory.
    target_compile_definitions(${name} PRIVATE TAVOLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    tavolin_test_program(${name})
    tavolin_thread_properties(labels ${name} ${src})
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "TAVOLIN_BIN=${CMAKE_BINARY_DIR}/bin;TAVOLIN_LIB=${CMAKE_BINARY_DIR}/lib;TAVOLIN_SOURCE=${PROJECT_SOURCE_DIR}"
                 ${labels}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# tavolin_thread_labels(VAR TARGET SOURCES...): sets VAR to "threads" when one of the sources, or
# a header of tests/ that one includes, starts a thread or runs tvl (whose commands start
# threads), else to nothing; a threaded TARGET joins the target threaded_tests. The
# ThreadSanitizer build builds threaded_tests only and runs the tests labelled threads: the rest
# has no thread to check, and the plain and AddressSanitizer builds run all of it.
set(TAVOLIN_THREAD_PATTERN "std::thread|std::jthread|std::async|pthread_create|BinPath\\(\"tvl\"")
function(tavolin_starts_threads var)
  set(found FALSE)
  foreach(src ${ARGN})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT src MATCHES "\\.(cpp|h)$" OR NOT EXISTS ${src})
      continue()
    endif()
    file(READ ${src} text)
    if(text MATCHES "${TAVOLIN_THREAD_PATTERN}")
      set(found TRUE)
      break()
    endif()
    string(REGEX MATCHALL "#include \"tests/[^\"]+\\.h\"" includes "${text}")
    foreach(line ${includes})
      string(REGEX REPLACE "#include \"(.*)\"" "\\1" header "${line}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
        file(READ ${PROJECT_SOURCE_DIR}/${header} header_text)
        if(header_text MATCHES "${TAVOLIN_THREAD_PATTERN}")
          set(found TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(found)
      break()
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(tavolin_thread_labels var target)
  tavolin_starts_threads(threaded ${ARGN})
  if(threaded)
    set_property(GLOBAL APPEND PROPERTY TAVOLIN_THREADED_TARGETS ${target})
    set(${var} threads PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# tavolin_labels_after_discovery(TARGET LABELS...): gives every test that gtest_discover_tests
# found in TARGET all of LABELS (gtest_discover_tests passes one label only). Call it after
# gtest_discover_tests.
function(tavolin_labels_after_discovery target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${script}
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARGN}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# tavolin_thread_properties(VAR TARGET SOURCES...): as tavolin_thread_labels, but VAR is ready to
# go among the PROPERTIES of gtest_discover_tests: "LABELS;threads", or nothing at all.
function(tavolin_thread_properties var target)
  tavolin_thread_labels(labels ${target} ${ARGN})
  if(labels)
    set(${var} LABELS ${labels} PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# tavolin_threaded_tests(): the target threaded_tests, after every test has been added. Under
# ThreadSanitizer, a test program that starts threads but was added without its labels is named
# in a warning, since its tests are left out of the ThreadSanitizer run; programs whose tests
# never run under ThreadSanitizer (label plain-only or no-tsan) say so with the target property
# TAVOLIN_NO_TSAN.
function(tavolin_threaded_tests)
  get_property(threaded GLOBAL PROPERTY TAVOLIN_THREADED_TARGETS)
  add_custom_target(threaded_tests)
  if(threaded)
    add_dependencies(threaded_tests ${threaded})
  endif()
  if(NOT TAVOLIN_TSAN)
    return()
  endif()
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(no_tsan ${target} TAVOLIN_NO_TSAN)
      if(NOT type STREQUAL "EXECUTABLE" OR target IN_LIST threaded OR no_tsan)
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(paths "")
      foreach(src ${sources})
        if(NOT IS_ABSOLUTE ${src})
          set(src ${source_dir}/${src})
        endif()
        list(APPEND paths ${src})
      endforeach()
      tavolin_starts_threads(starts ${paths})
      if(starts)
        message(WARNING "${target} starts threads, but its tests are not labelled threads and "
                        "so do not run under ThreadSanitizer: pass the labels of "
                        "tavolin_thread_labels to its tests")
      endif()
    endforeach()
  endwhile()
endfunction()
