# Precompiled standard headers.
#
# Every translation unit of the project parses much the same standard headers (<string>,
# <vector>, <functional>, <cmath>, ...), and every test program GoogleTest and GoogleMock too:
# about a second of each unit's compile, several for a test. With ORV_PRECOMPILED_HEADERS each
# kind of target reads them from one precompiled header, built once per build tree:
#   orv-pch-lib    libraries, bundles and modules (position-independent code)
#   orv-pch-test   test programs compiled as tests are (orv_test_compile_options), GoogleTest too
# Other executables (the host command, the benchmarks, the X11 test) compile without: a
# precompiled header of their own would cost about what it saves them.
# A precompiled header is only used when the compiler's settings match those it was built with;
# otherwise the compiler reads the headers as usual, so a target with settings of its own still
# builds, only without the saving. The headers are included ahead of every source, so a source
# that forgets one of them still compiles here: the build without them (the option off) shows it.
#
# Off by default under ccache, which cannot cache units that read a precompiled header.

set(orvPchDefault ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" OR CMAKE_CXX_COMPILER MATCHES "ccache"
   OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(orvPchDefault OFF)
endif()
option(ORV_PRECOMPILED_HEADERS "Read the standard headers (and the test framework's) precompiled"
  ${orvPchDefault})

set(ORV_PCH_STD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <map> <memory> <mutex> <numbers> <optional> <string> <string_view>
  <utility> <vector>)
set(ORV_PCH_TEST_HEADERS ${ORV_PCH_STD_HEADERS} <chrono> <complex> <filesystem> <fstream>
  <limits> <random> <thread> <gtest/gtest.h> <gmock/gmock.h>)

# The two targets the others take their precompiled header from. Each compiles one empty
# source with the settings of the targets that use it.
function(orv_precompiled_header_targets)
  if(NOT ORV_PRECOMPILED_HEADERS)
    return()
  endif()
  set(anchor ${PROJECT_SOURCE_DIR}/cmake/PrecompiledAnchor.cpp)
  add_library(orv-pch-lib OBJECT ${anchor})
  target_link_libraries(orv-pch-lib PRIVATE Threads::Threads)
  target_precompile_headers(orv-pch-lib PRIVATE ${ORV_PCH_STD_HEADERS})

  add_library(orv-pch-test OBJECT ${anchor})
  set_target_properties(orv-pch-test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(orv-pch-test PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  orv_test_compile_options(orv-pch-test)
  target_precompile_headers(orv-pch-test PRIVATE ${ORV_PCH_TEST_HEADERS})
endfunction()

# Gives every C++ target defined in `dir` and below the precompiled header of its kind.
function(orv_use_precompiled_headers dir)
  if(NOT ORV_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^orv-pch-")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    # A header precompiled at one optimisation level and read at another can crash the
    # compiler, though it accepts it: test code (-O1) and the rest stay apart.
    get_target_property(testCompile ${target} ORV_TEST_COMPILE)
    if(testCompile AND type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM orv-pch-test)
    elseif(NOT testCompile AND NOT type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM orv-pch-lib)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orv_use_precompiled_headers(${subdir})
  endforeach()
endfunction()
