# Run by ctest: every effect unit's shared object in COMPONENTS needs no drawing library, so that
# rendering (quorvel process, a host that shows no panel) loads none; the panel lives in the view
# bundle inside the component. The rack's unit is left out: it hosts the effects' panels.
#   cmake -DCOMPONENTS=<folder> -DREADELF=<readelf> -P UnitsNeedNoDrawing.cmake
file(GLOB units ${COMPONENTS}/*.component/Contents/Linux-x86_64/*.so)
set(checked 0)
foreach(unit IN LISTS units)
  get_filename_component(stem ${unit} NAME_WE)
  if(stem STREQUAL "QuorvelRack")
    continue()
  endif()
  execute_process(COMMAND ${READELF} -d ${unit} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} cannot read ${unit}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[(libquorvel-platform|libcairo|libpango|libX11)[^]]*\\]"
    drawing "${dynamic}")
  if(drawing)
    message(SEND_ERROR "${stem}'s unit needs a drawing library: ${drawing}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no effect unit in ${COMPONENTS}")
endif()
message(STATUS "${checked} effect units need no drawing library")
