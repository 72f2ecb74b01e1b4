# Build rules shared by every folder.
#
#   ombrelay_add_library(name SOURCES ... [DEPS ...])
#   ombrelay_add_executable(name SOURCES ... [DEPS ...])
#   ombrelay_add_test(name SOURCES ... [DEPS ...] [THREADED] [LONG])
#   ombrelay_add_bench(name SOURCES ... [DEPS ...])
#   ombrelay_add_fuzz(name SOURCES ... [DEPS ...])
#
# Includes are rooted at the source tree: #include "platform/os/ini.h".
# THREADED tests are also built and run under ThreadSanitizer (OMBRELAY_TSAN).
# LONG tests take the longest to run: ctest starts them first, so that none of them is left
# to run alone at the end while the other cores idle (a fresh tree has no timings of its own).

set(OMBRELAY_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# A unity build includes each source into a batch file, and GCC then takes a class that
# holds types of an anonymous namespace for one shared through a header. Such a class is
# still defined in a single source, so the warning is a false alarm there.
if(CMAKE_UNITY_BUILD)
  list(APPEND OMBRELAY_WARNINGS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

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

# gold links the large sanitizer-built programs in about half the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold OMBRELAY_HAVE_GOLD)
if(OMBRELAY_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()

# Precompiled headers: parsing the standard library, and in the tests the test framework,
# took most of each file's build in the unoptimised sanitizer tree. A precompiled header
# serves only compilations of the same options, and what links Qt is built
# position-independent with Qt's definitions, so each kind of target shares one of its own.
# Optimised trees parse the headers as text: there the code generation outweighs the
# parsing, and with a precompiled header GCC 12 reports the optimiser's warnings from
# inside the standard library.
set(OMBRELAY_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
  <sstream> <string> <string_view> <thread> <utility> <vector>)
set(OMBRELAY_TEST_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h> ${OMBRELAY_PCH_HEADERS})

function(_ombrelay_target_setup name)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${OMBRELAY_WARNINGS})
endfunction()

# True in `out` when `target` links Qt, directly or through the libraries it links. Each
# answer is kept, which also ends a walk around a cycle of static libraries.
function(_ombrelay_links_qt out target)
  get_property(_known GLOBAL PROPERTY _OMBRELAY_QT_${target} SET)
  if(_known)
    get_property(_qt GLOBAL PROPERTY _OMBRELAY_QT_${target})
    set(${out} ${_qt} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY _OMBRELAY_QT_${target} FALSE)
  set(_qt FALSE)
  if(target STREQUAL "Qt6::Widgets")
    set(_qt TRUE)
  elseif(TARGET ${target})
    get_target_property(_type ${target} TYPE)
    set(_links "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(_link IN LISTS _links _interface)
      if(_link AND NOT _link MATCHES "^\\$<")
        _ombrelay_links_qt(_dep ${_link})
        if(_dep)
          set(_qt TRUE)
          break()
        endif()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY _OMBRELAY_QT_${target} ${_qt})
  set(${out} ${_qt} PARENT_SCOPE)
endfunction()

# Called once every folder has set up its targets, so that links added after the target
# was made count too. `kind` is product or test.
function(_ombrelay_use_pch name kind)
  _ombrelay_links_qt(_qt ${name})
  set(_donor ombrelay_${kind}_pch)
  set(_links "")
  set(_headers ${OMBRELAY_PCH_HEADERS})
  if(kind STREQUAL "test")
    set(_links GTest::gmock GTest::gtest Threads::Threads)
    set(_headers ${OMBRELAY_TEST_PCH_HEADERS})
  endif()
  if(_qt)
    string(APPEND _donor _qt)
    list(APPEND _links Qt6::Widgets)
  endif()
  if(NOT TARGET ${_donor})
    add_library(${_donor} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    _ombrelay_target_setup(${_donor})
    target_link_libraries(${_donor} PRIVATE ${_links})
    target_precompile_headers(${_donor} PRIVATE ${_headers})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${_donor})
  # A header that no longer fits a compilation is parsed as text: correct, only slower.
  target_compile_options(${name} PRIVATE -Wno-error=invalid-pch)
endfunction()

function(_ombrelay_defer_pch name kind)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  # A deferred call expands its arguments when it runs: the name goes in as it is now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] \
    CALL _ombrelay_use_pch [[${name}]] ${kind})")
endfunction()

function(ombrelay_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _ombrelay_target_setup(${name})
  _ombrelay_defer_pch(${name} product)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

function(ombrelay_add_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  _ombrelay_defer_pch(${name} product)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

set_property(GLOBAL PROPERTY OMBRELAY_TSAN_TESTS "")

function(ombrelay_add_test name)
  cmake_parse_arguments(A "THREADED;LONG" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  _ombrelay_defer_pch(${name} test)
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
  if(A_LONG)
    set_tests_properties(${name} PROPERTIES COST 100)
  endif()
  if(OMBRELAY_TSAN)
    set_property(GLOBAL APPEND PROPERTY OMBRELAY_TSAN_TESTS ${name})
  endif()
endfunction()

function(ombrelay_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  _ombrelay_defer_pch(${name} product)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY OMBRELAY_BENCHES ${name})
endfunction()

function(ombrelay_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ombrelay_target_setup(${name})
  _ombrelay_defer_pch(${name} product)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY OMBRELAY_FUZZERS ${name})
endfunction()
