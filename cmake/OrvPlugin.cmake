# Effect plug-ins: one call per plug-in folder.
#
# orv_add_effect(<Name> SUBTYPE <four chars> [VERSION <integer>] [LIBS <targets...>]
#                [RESOURCES <files...>])
#
# Every .cpp file of the calling folder except <Name>Bundle.cpp (unit class, engine, panel) goes
# into the static library <Name>-core, which links the framework and the LIBS and is what tests
# and benchmarks link. <Name>Bundle.cpp holds what the bundle exports (<Name>Factory and, with a
# panel, the class lookup); with <Name>-core it makes the bundle <Name>.component through
# orv_add_bundle. VERSION defaults to the project's version as major << 16 | minor << 8 | patch.
function(orv_add_effect name)
  cmake_parse_arguments(E "" "SUBTYPE;VERSION" "LIBS;RESOURCES" ${ARGN})
  set(entry ${CMAKE_CURRENT_SOURCE_DIR}/${name}Bundle.cpp)
  if(NOT EXISTS ${entry})
    message(FATAL_ERROR "orv_add_effect(${name}): ${name}Bundle.cpp missing")
  endif()
  if(NOT DEFINED E_VERSION)
    math(EXPR E_VERSION
      "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}")
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${entry})
  add_library(${name}-core STATIC ${sources})
  # No code of an effect relies on floating-point traps; without them the compiler may turn the
  # engines' per-sample selects into vector code. Results are unchanged.
  target_compile_options(${name}-core PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden
    -fno-trapping-math)
  target_include_directories(${name}-core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}-core PUBLIC orv-au orv-dsp ${E_LIBS} quorvel-platform)

  orv_add_bundle(${name} SUBTYPE ${E_SUBTYPE} VERSION ${E_VERSION}
    SOURCES ${entry} LIBS ${name}-core RESOURCES ${E_RESOURCES})
endfunction()
