# Effect plug-ins: one call per plug-in folder declares the effect and its identity.
#
# orv_add_effect(<Name> SUBTYPE <four chars> VERSION <major.minor.patch> | <integer>
#                [VIEW_STAMP <digits>] [PANEL_KEY <key>] [LIBS <targets...>]
#                [RESOURCES <files...>])
#
#   VERSION     "1.0.3" or the packed integer 65539 (major << 16 | minor << 8 | patch): the
#               component version hosts see and the version the update check compares with
#   VIEW_STAMP  the panel's view-factory class is <NAME>_ViewFactory_<stamp> (its view class that
#               name followed by _View); without it the effect has no panel
#   PANEL_KEY   the panel's settings key; defaults to the lower-case name
#
# Writes <Name>Identity.h (orv::<name>::kIdentity and the panel's class names, see
# framework/au/EffectIdentity.h) into the build tree, included as
# "plugins/<family>/<Name>/<Name>Identity.h" through the interface target <Name>-identity.
# Every .cpp file of the calling folder except <Name>Bundle.cpp (unit class, engine, panel) goes
# into the static library <Name>-core, which links the framework, the identity and the LIBS and
# is what tests and benchmarks link; the panel's files (named *Panel.cpp or *Art.cpp) compile
# apart from the others, at -O1. With them go two generated sources: the unit's factory
# (Dispatch of the unit class orv::<Name>, declared in <Name>.h) and, with a panel, the view
# factory of the panel's view class (declared in <Name>Panel.h) with its class lookup.
# <Name>Bundle.cpp holds what the bundle exports (one ORV_EFFECT_BUNDLE line, forwarding to
# those two); with <Name>-core it makes the bundle <Name>.component through orv_add_bundle, whose
# Info.plist carries the same subtype, version and name and, with a panel, its settings key (for
# hosts that set the panel's zoom and drawer). With a panel, the same file makes the panel's view
# bundle inside the component too (framework/ui/EffectBundle.h).
function(orv_add_effect name)
  cmake_parse_arguments(E "" "SUBTYPE;VERSION;VIEW_STAMP;PANEL_KEY" "LIBS;RESOURCES" ${ARGN})
  set(entry ${CMAKE_CURRENT_SOURCE_DIR}/${name}Bundle.cpp)
  if(NOT EXISTS ${entry})
    message(FATAL_ERROR "orv_add_effect(${name}): ${name}Bundle.cpp missing")
  endif()
  if(NOT DEFINED E_VERSION)
    message(FATAL_ERROR "orv_add_effect(${name}): VERSION missing")
  endif()
  orv_effect_version(${name} "${E_VERSION}" versionNumber versionText)
  if(DEFINED E_VIEW_STAMP AND NOT E_VIEW_STAMP MATCHES "^[0-9]+$")
    message(FATAL_ERROR "orv_add_effect(${name}): VIEW_STAMP must be digits")
  endif()

  string(TOUPPER "${name}" upperName)
  string(TOLOWER "${name}" lowerName)
  if(NOT DEFINED E_PANEL_KEY)
    set(E_PANEL_KEY ${lowerName})
  endif()
  set(ORV_EFFECT_NAME ${name})
  set(ORV_EFFECT_NAMESPACE ${lowerName})
  set(ORV_EFFECT_DISPLAY_NAME "QUORVEL REVUZ: ${upperName}")
  set(ORV_EFFECT_PRODUCT ${upperName})
  set(ORV_EFFECT_SUBTYPE ${E_SUBTYPE})
  set(ORV_EFFECT_VERSION ${versionNumber})
  set(ORV_EFFECT_VERSION_TEXT ${versionText})
  set(ORV_EFFECT_PANEL_KEY ${E_PANEL_KEY})
  set(ORV_EFFECT_VIEW_FACTORY "")
  if(DEFINED E_VIEW_STAMP)
    set(ORV_EFFECT_VIEW_FACTORY ${upperName}_ViewFactory_${E_VIEW_STAMP})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(ORV_EFFECT_SOURCE ${folder}/CMakeLists.txt)
  set(ORV_EFFECT_FOLDER ${folder})
  set(generated ${PROJECT_BINARY_DIR}/generated)
  configure_file(${ORV_PLUGIN_TEMPLATE_DIR}/EffectIdentity.h.in
    ${generated}/${folder}/${name}Identity.h @ONLY)
  set(unitFactory ${generated}/${folder}/${name}UnitFactory.cpp)
  configure_file(${ORV_PLUGIN_TEMPLATE_DIR}/EffectUnitFactory.cpp.in ${unitFactory} @ONLY)
  set(viewLookup "")
  if(DEFINED E_VIEW_STAMP)
    set(viewLookup ${generated}/${folder}/${name}ViewLookup.cpp)
    configure_file(${ORV_PLUGIN_TEMPLATE_DIR}/EffectViewLookup.cpp.in ${viewLookup} @ONLY)
  endif()
  add_library(${name}-identity INTERFACE)
  target_include_directories(${name}-identity INTERFACE ${generated} ${PROJECT_SOURCE_DIR})

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${entry})
  list(APPEND sources ${unitFactory})
  # The panel's sources (<Name>Panel.cpp, <Name>Art.cpp, the view lookup) compile apart from the
  # unit's, as code on no render path (orv_cold_code), and their objects join <Name>-core: an
  # object holding the unit's code and the panel's would make the unit's shared object need the
  # drawing libraries, which rendering never uses.
  set(panelSources ${sources})
  list(FILTER panelSources INCLUDE REGEX "(Panel|Art)\\.cpp$")
  list(REMOVE_ITEM sources ${panelSources})
  list(APPEND panelSources ${viewLookup})
  add_library(${name}-core STATIC ${sources})
  set(coreLibs ${name}-identity orv-au orv-dsp ${E_LIBS} quorvel-platform)
  orv_effect_code(${name}-core)
  set_target_properties(${name}-core PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  orv_effect_precompiled_headers(${name}-core orv-effect-unit-headers)
  if(panelSources)
    add_library(${name}-panel OBJECT ${panelSources})
    orv_effect_code(${name}-panel)
    orv_cold_code(${name}-panel)
    orv_effect_precompiled_headers(${name}-panel orv-effect-panel-headers)
    set_target_properties(${name}-panel PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
    target_link_libraries(${name}-panel PRIVATE ${coreLibs})
    target_sources(${name}-core PRIVATE $<TARGET_OBJECTS:${name}-panel>)
  endif()
  target_include_directories(${name}-core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}-core PUBLIC ${coreLibs})

  if(DEFINED E_VIEW_STAMP)
    # The panel goes into a view bundle of its own, loaded only when a host asks for it.
    orv_add_bundle(${name} SUBTYPE ${E_SUBTYPE} VERSION ${versionNumber}
      SOURCES ${entry} LIBS ${name}-core RESOURCES ${E_RESOURCES}
      VIEW_SOURCES ${entry} VIEW_LIBS ${name}-core PANEL_KEY ${E_PANEL_KEY})
    target_compile_definitions(${name} PRIVATE ORV_BUNDLE_UNIT)
    target_compile_definitions(${name}-view PRIVATE ORV_BUNDLE_VIEW)
  else()
    orv_add_bundle(${name} SUBTYPE ${E_SUBTYPE} VERSION ${versionNumber}
      SOURCES ${entry} LIBS ${name}-core RESOURCES ${E_RESOURCES})
  endif()
endfunction()

# How an effect's own code compiles. No code of an effect relies on floating-point traps; without
# them the compiler may turn the engines' per-sample selects into vector code. Results are
# unchanged.
function(orv_effect_code target)
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden
    -fno-trapping-math)
endfunction()

# The headers every effect's unit includes, and those every effect's panel includes, precompiled
# once per build (by two libraries of an empty source, compiled as the units and the panels are)
# rather than parsed again for each effect: about a third of each of their compiles. Builds with
# a sanitizer go without: the thread-sanitizer build compiles a single effect, and in a clean run
# of the CI script the headers saved no CPU time in those builds.
#   orv_effect_precompiled_headers(<target> orv-effect-unit-headers|orv-effect-panel-headers)
function(orv_effect_precompiled_headers target holder)
  if(ORV_ANY_SANITIZER)
    return()
  endif()
  if(NOT TARGET orv-effect-unit-headers)
    orv_effect_header_holders()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

# The two libraries holding the precompiled headers.
function(orv_effect_header_holders)
  set(stub ${PROJECT_BINARY_DIR}/generated/EffectHeaders.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Compiled for its precompiled header only.\n")
  add_library(orv-effect-unit-headers OBJECT ${stub})
  orv_effect_code(orv-effect-unit-headers)
  target_link_libraries(orv-effect-unit-headers PRIVATE orv-au orv-dsp quorvel-platform)
  target_precompile_headers(orv-effect-unit-headers PRIVATE
    ${PROJECT_SOURCE_DIR}/framework/au/AudioUnitBase.h <algorithm> <array> <cmath> <vector>)
  add_library(orv-effect-panel-headers OBJECT ${stub})
  orv_effect_code(orv-effect-panel-headers)
  orv_cold_code(orv-effect-panel-headers)
  target_link_libraries(orv-effect-panel-headers PRIVATE orv-ui orv-au orv-dsp quorvel-platform)
  target_precompile_headers(orv-effect-panel-headers PRIVATE
    ${PROJECT_SOURCE_DIR}/framework/ui/EffectPanel.h
    ${PROJECT_SOURCE_DIR}/framework/ui/ParamControls.h ${PROJECT_SOURCE_DIR}/framework/ui/Lamps.h
    ${PROJECT_SOURCE_DIR}/framework/ui/Draw.h ${PROJECT_SOURCE_DIR}/framework/au/AudioUnitBase.h)
endfunction()

# orv_effect_version(<name> <version> <number var> <text var>): "1.0.3", "1.2" or the packed
# integer 65539, as the packed integer and as "major.minor.patch".
function(orv_effect_version name version numberVar textVar)
  if(version MATCHES "^[0-9]+$")
    math(EXPR major "${version} >> 16")
    math(EXPR minor "(${version} >> 8) & 255")
    math(EXPR patch "${version} & 255")
  elseif(version MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$")
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(patch 0)
    if(CMAKE_MATCH_4)
      set(patch ${CMAKE_MATCH_4})
    endif()
    if(minor GREATER 255 OR patch GREATER 255)
      message(FATAL_ERROR "orv_add_effect(${name}): VERSION ${version}: minor and patch are 0..255")
    endif()
  else()
    message(FATAL_ERROR "orv_add_effect(${name}): VERSION must be major.minor.patch or an integer")
  endif()
  math(EXPR number "(${major} << 16) | (${minor} << 8) | ${patch}")
  set(${numberVar} ${number} PARENT_SCOPE)
  set(${textVar} "${major}.${minor}.${patch}" PARENT_SCOPE)
endfunction()

set(ORV_PLUGIN_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR})
