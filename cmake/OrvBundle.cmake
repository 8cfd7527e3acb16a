# Audio Unit component bundles.
#
# orv_add_bundle(<Name> SUBTYPE <four chars> VERSION <integer>
#                SOURCES <files...> [LIBS <targets...>] [RESOURCES <files...>]
#                [OUTPUT_DIR <folder>])
#
# Makes the target <Name> and the bundle <OUTPUT_DIR>/<Name>.component (OUTPUT_DIR defaults to
# ORV_COMPONENTS_DIR):
#   Contents/Info.plist             one AudioComponents entry: type 'aufx', manufacturer 'Qvrl',
#                                   the subtype, name "QUORVEL REVUZ: <NAME>", the version and
#                                   factoryFunction <Name>Factory
#   Contents/Resources/             the RESOURCES files
#   Contents/Linux-<arch>/<Name>.so the shared object
# The shared object is compiled with hidden visibility, keeps the symbols of the static libraries
# it links to itself (--exclude-libs,ALL) and exports exactly <Name>Factory and
# QuorvelBundleLookupClass. Both must therefore be defined in the bundle's own SOURCES (not inside
# a static library), with default visibility. Bundles written to ORV_COMPONENTS_DIR are installed
# to $HOME/Library/Audio/Plug-Ins/Components; bundles with their own OUTPUT_DIR (test bundles)
# are not installed. The target `bundles` builds every bundle of ORV_COMPONENTS_DIR.
function(orv_add_bundle name)
  cmake_parse_arguments(B "" "SUBTYPE;VERSION;OUTPUT_DIR" "SOURCES;LIBS;RESOURCES" ${ARGN})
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

  set(exports ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  file(WRITE ${exports}
    "{\n  global:\n    ${name}Factory;\n    QuorvelBundleLookupClass;\n  local:\n    *;\n};\n")
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${exports})
  if(NOT ORV_SANITIZE)
    # The sanitizer runtimes resolve only when the bundle is loaded.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})

  set(ORV_BUNDLE_NAME ${name})
  set(ORV_BUNDLE_DISPLAY_NAME "QUORVEL REVUZ: ${upperName}")
  set(ORV_BUNDLE_SUBTYPE ${B_SUBTYPE})
  set(ORV_BUNDLE_VERSION ${B_VERSION})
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

set(ORV_BUNDLE_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_custom_target(bundles)
