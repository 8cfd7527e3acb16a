# Audio Unit component bundles.
#
# orv_add_bundle(<Name> SUBTYPE <four chars> VERSION <integer>
#                SOURCES <files...> [LIBS <targets...>] [RESOURCES <files...>]
#                [VIEW_SOURCES <files...> VIEW_LIBS <targets...>] [PANEL_KEY <key>]
#                [OUTPUT_DIR <folder>])
#
# Makes the target <Name> and the bundle <OUTPUT_DIR>/<Name>.component (OUTPUT_DIR defaults to
# ORV_COMPONENTS_DIR):
#   Contents/Info.plist             one AudioComponents entry: type 'aufx', manufacturer 'Qvrl',
#                                   the subtype, name "QUORVEL REVUZ: <NAME>", the version and
#                                   factoryFunction <Name>Factory; with PANEL_KEY also the key
#                                   QuorvelPanelKey: the settings key under which the panel
#                                   stores its zoom and drawer state, for hosts
#   Contents/Resources/             the RESOURCES files
#   Contents/Linux-<arch>/<Name>.so the shared object
#   Contents/Resources/<Name>View.bundle/Contents/Linux-<arch>/<Name>View.so
#                                   with VIEW_SOURCES: the panel's view bundle (target
#                                   <Name>-view), which exports only QuorvelBundleLookupClass and
#                                   is loaded only when a host asks for the panel. The unit's
#                                   shared object then links only the libraries it calls
#                                   (--as-needed), so rendering loads no graphics library.
# The shared object is compiled with hidden visibility, keeps the symbols of the static libraries
# it links to itself (--exclude-libs,ALL) and exports exactly <Name>Factory and
# QuorvelBundleLookupClass. Both must therefore be defined in the bundle's own SOURCES (not inside
# a static library), with default visibility. Bundles written to ORV_COMPONENTS_DIR are installed
# to $HOME/Library/Audio/Plug-Ins/Components; bundles with their own OUTPUT_DIR (test bundles)
# are not installed. The target `bundles` builds every bundle of ORV_COMPONENTS_DIR.
function(orv_add_bundle name)
  cmake_parse_arguments(B "" "SUBTYPE;VERSION;OUTPUT_DIR;PANEL_KEY"
    "SOURCES;LIBS;RESOURCES;VIEW_SOURCES;VIEW_LIBS" ${ARGN})
  string(LENGTH "${B_SUBTYPE}" subtypeLength)
  if(NOT subtypeLength EQUAL 4)
    message(FATAL_ERROR "orv_add_bundle(${name}): SUBTYPE must be four characters")
  endif()
  if(NOT B_VERSION MATCHES "^[0-9]+$")
    message(FATAL_ERROR "orv_add_bundle(${name}): VERSION must be a non-negative integer")
  endif()
  if(NOT B_SOURCES)
    message(FATAL_ERROR "orv_add_bundle(${name}): SOURCES missing")
  endif()
  set(outputDir ${ORV_COMPONENTS_DIR})
  if(B_OUTPUT_DIR)
    set(outputDir ${B_OUTPUT_DIR})
  endif()

  set(bundle ${outputDir}/${name}.component)
  set(arch "Linux-${CMAKE_SYSTEM_PROCESSOR}")
  string(TOUPPER "${name}" upperName)

  add_library(${name} MODULE ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} quorvel-platform)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${arch}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  orv_bundle_exports(${name} "${name}Factory;QuorvelBundleLookupClass")
  if(B_VIEW_SOURCES)
    target_link_options(${name} PRIVATE -Wl,--as-needed)
    set(viewBundle ${bundle}/Contents/Resources/${name}View.bundle)
    add_library(${name}-view MODULE ${B_VIEW_SOURCES})
    target_link_libraries(${name}-view PRIVATE ${B_VIEW_LIBS} quorvel-platform)
    target_include_directories(${name}-view PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${name}-view PROPERTIES
      PREFIX ""
      SUFFIX ".so"
      OUTPUT_NAME ${name}View
      LIBRARY_OUTPUT_DIRECTORY ${viewBundle}/Contents/${arch}
      CXX_VISIBILITY_PRESET hidden
      C_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    orv_bundle_exports(${name}-view "QuorvelBundleLookupClass")
    file(CONFIGURE OUTPUT ${viewBundle}/Contents/Info.plist CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>@name@View</string>
	<key>CFBundleName</key>
	<string>@name@View</string>
</dict>
</plist>
]] @ONLY)
    add_dependencies(${name} ${name}-view)
  endif()

  set(ORV_BUNDLE_NAME ${name})
  set(ORV_BUNDLE_DISPLAY_NAME "QUORVEL REVUZ: ${upperName}")
  set(ORV_BUNDLE_SUBTYPE ${B_SUBTYPE})
  set(ORV_BUNDLE_VERSION ${B_VERSION})
  set(ORV_BUNDLE_PANEL_KEY_ENTRY "")
  if(B_PANEL_KEY)
    set(ORV_BUNDLE_PANEL_KEY_ENTRY
      "\n\t<key>QuorvelPanelKey</key>\n\t<string>${B_PANEL_KEY}</string>")
  endif()
  configure_file(${ORV_BUNDLE_TEMPLATE_DIR}/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)

  file(MAKE_DIRECTORY ${bundle}/Contents/Resources)
  foreach(resource IN LISTS B_RESOURCES)
    get_filename_component(resourcePath ${resource} ABSOLUTE)
    get_filename_component(resourceName ${resource} NAME)
    set(copied ${bundle}/Contents/Resources/${resourceName})
    add_custom_command(OUTPUT ${copied}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resourcePath} ${copied}
      DEPENDS ${resourcePath}
      VERBATIM)
    # Listed as a source so the copy is refreshed whenever the resource changes.
    target_sources(${name} PRIVATE ${copied})
  endforeach()

  if(NOT B_OUTPUT_DIR)
    add_dependencies(bundles ${name})
    # HOME is read when installing, not when configuring.
    install(CODE "file(INSTALL \"${bundle}\"
      DESTINATION \"\$ENV{HOME}/Library/Audio/Plug-Ins/Components\" USE_SOURCE_PERMISSIONS)")
  endif()
endfunction()

# The version script of a bundle's shared object: exactly `symbols` exported, the static
# libraries' symbols kept inside, and (outside sanitizer builds) nothing left unresolved.
function(orv_bundle_exports target symbols)
  set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  list(JOIN symbols ";\n    " globals)
  file(WRITE ${exports} "{\n  global:\n    ${globals};\n  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${exports})
  if(NOT ORV_ANY_SANITIZER)
    # The sanitizer runtimes resolve only when the bundle is loaded.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
endfunction()

set(ORV_BUNDLE_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_custom_target(bundles)
