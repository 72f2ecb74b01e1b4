# Build rules shared by every folder.
#
#   ombrelay_add_library(name SOURCES ... [DEPS ...])
#   ombrelay_add_executable(name SOURCES ... [DEPS ...])
#   ombrelay_add_test(name SOURCES ... [DEPS ...] [THREADED])
#   ombrelay_add_bench(name SOURCES ... [DEPS ...])
#   ombrelay_add_fuzz(name SOURCES ... [DEPS ...])
#
# Includes are rooted at the source tree: #include "platform/os/ini.h".
# THREADED tests are also built and run under ThreadSanitizer (OMBRELAY_TSAN).

set(OMBRELAY_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

if(OMBRELAY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OMBRELAY_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(OMBRELAY_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(_ombrelay_target_setup name)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${OMBRELAY_WARNINGS})
endfunction()

function(ombrelay_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _ombrelay_target_setup(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

function(ombrelay_add_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

set_property(GLOBAL PROPERTY OMBRELAY_TSAN_TESTS "")

function(ombrelay_add_test name)
  cmake_parse_arguments(A "THREADED" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  if(OMBRELAY_TSAN AND NOT A_THREADED)
    # The ThreadSanitizer build runs only the threaded tests; the others stay declared
    # so that their folders may still set properties on them.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OMBRELAY_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output"
    TIMEOUT 600)
  if(OMBRELAY_TSAN)
    set_property(GLOBAL APPEND PROPERTY OMBRELAY_TSAN_TESTS ${name})
  endif()
endfunction()

function(ombrelay_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY OMBRELAY_BENCHES ${name})
endfunction()

function(ombrelay_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY OMBRELAY_FUZZERS ${name})
endfunction()
