# Shared helpers of the build.

# Adds a source folder when it carries its own CMakeLists.txt.
function(orv_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Which tests a sanitizer build makes and runs. The others are still defined, so that their
# folders' CMake code can refer to them, but stay out of the default build and of ctest.
#   ORV_SANITIZE (address and undefined behaviour): every test the other builds run.
#   ORV_SANITIZE_THREAD: only the focused race tests (label "race").
function(orv_sanitizer_runs name labels outVar)
  set(runs ON)
  if(ORV_SANITIZE_THREAD AND NOT "race" IN_LIST labels)
    set(runs OFF)
  endif()
  set(${outVar} ${runs} PARENT_SCOPE)
endfunction()

# Whether a test exercises the kernels built several times for the loader to pick from
# (framework/dsp/SimdClones.h): the framework's DSP tests and each effect's engine tests (every
# effect test but those of its unit, panel and panel artwork, which open bundles or draw, and its
# race test).
function(orv_runs_kernels name outVar)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(kernels OFF)
  if(dir STREQUAL "framework/dsp")
    set(kernels ON)
  elseif(dir MATCHES "^plugins/[^/]+/[^/]+$" AND NOT name MATCHES "(^|_)(panel|art|unit|race)(_|$)")
    set(kernels ON)
  endif()
  set(${outVar} ${kernels} PARENT_SCOPE)
endfunction()

# orv_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#               [ENV <VAR=value...>] [TIMEOUT <seconds>])
# One GoogleTest executable registered as one ctest test. The label "unit" marks
# the platform and framework tests that the sanitizer build also runs; "race" marks the
# focused tests that the thread-sanitizer build runs.
function(orv_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads
    orv-test-kernels)
  # The kernel pick asks tests/support/SimdKernelSelection.cpp first (ORV_SIMD_KERNELS).
  target_link_options(${name} PRIVATE -Wl,--wrap=__cpu_indicator_init)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  orv_test_compile_options(${name})
  orv_sanitizer_runs(${name} "${T_LABELS}" runs)
  if(NOT runs)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(ORV_SANITIZE_THREAD)
    add_dependencies(orv-race-tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # System libraries' known leak-checker false positives are listed in lsan-suppressions.txt.
  set(env "ORV_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${name}"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt" ${T_ENV})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  # The address-sanitizer build runs kernel tests a second time with the baseline builds forced
  # (the first run takes the widest builds the processor runs).
  orv_runs_kernels(${name} kernels)
  if(ORV_SANITIZE AND kernels)
    add_test(NAME ${name}_baseline_kernels COMMAND ${name})
    set_tests_properties(${name}_baseline_kernels PROPERTIES LABELS "${T_LABELS}"
      ENVIRONMENT "${env};ORV_SIMD_KERNELS=baseline" TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# How test code compiles. Its optimisation and instrumentation find no fault in the code under
# test, so a test executable's own sources are built at -O1 (the code they test keeps the build's
# flags), without the undefined-behaviour checks of a sanitizer build (the address checks stay:
# they guard the buffers tests hand to the code under test), and as one translation unit per
# executable: GoogleTest's and the project's headers are then parsed and their templates
# instantiated once per test program, not once per source file. Helpers that test sources keep
# in anonymous namespaces therefore need names of their own within one executable (the
# compiler's warning about such helpers used by test fixtures is meant for headers, and in the
# combined unit every test source reads as one). The host command's allocation counter, which
# replaces the global allocator, stays a unit of its own.
function(orv_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1> -Wno-subobject-linkage)
  if(ORV_SANITIZE)
    # GCC's use-before-set analysis misreads the standard library's regular expressions under
    # the address checks.
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined -Wno-maybe-uninitialized)
    # Unoptimised: the code under test keeps the build's optimisation; the test programs' own
    # code compiles in about two thirds of the time.
    target_compile_options(${target} PRIVATE -O0)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${ORV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tools/AllocationCounter.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# orv_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(orv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Code on no render path (panels and their artwork, framework/ui, the drawing half of the
# platform, the host command's own commands) builds at -O1 in optimised builds: its time goes
# into the drawing libraries and the units it calls, and -O1 compiles it in about three
# quarters of the time of the build's -O3. Sources that take their own flags drop out of unity
# batches, so this is given to whole targets: keep render paths (engines, units, the rack's
# chain, the host command's render loop and file conversion) out of them.
# The address-sanitizer build compiles it, like the test sources, without optimisation: the
# checks are the same, and the build costs about a third less.
function(orv_cold_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  if(ORV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()
