# Built-in resources: a module (a program or a shared library) lists its bitmaps, icons, cursors
# and other files in one call; the build compiles them in as the module's resource table
# (platform/resources/ResourceTable.h), which its AfxGetInstanceHandle names.
#
# qx_resources(TARGET target  ID TYPE FILE  [ID TYPE FILE ...])
#   TYPE: BITMAP (a .bmp), ICON (an .ico), CURSOR (a .cur), a number, or a type name such as
#   IMAGE (a PNG). One call per module; the generation fails when a type and id are given twice.
#
# Script mode (cmake -DMANIFEST=... -DOUTPUT=... -P QxResources.cmake) does the generation: the
# manifest holds one "id;type;file" line per resource.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  file(STRINGS "${MANIFEST}" lines)
  set(seen "")
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 id)
    list(GET fields 1 type)
    list(GET fields 2 path)
    if(NOT id MATCHES "^[0-9]+$" OR id GREATER 65535)
      message(FATAL_ERROR "resource ${type} ${id}: the id must be a number from 0 to 65535")
    endif()
    if("${type}:${id}" IN_LIST seen)
      message(FATAL_ERROR "resource ${type} ${id} is given twice")
    endif()
    list(APPEND seen "${type}:${id}")
    if(type STREQUAL "BITMAP")
      set(type_fields "2, nullptr")
    elseif(type STREQUAL "ICON")
      set(type_fields "14, nullptr")
    elseif(type STREQUAL "CURSOR")
      set(type_fields "12, nullptr")
    elseif(type MATCHES "^[0-9]+$")
      set(type_fields "${type}, nullptr")
    elseif(type MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      set(type_fields "0, \"${type}\"")
    else()
      message(FATAL_ERROR "resource ${type} ${id}: the type must be a number or a name")
    endif()
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    if(size EQUAL 0)
      set(bytes "0")
    endif()
    string(APPEND arrays "const unsigned char kData${index}[] = {${bytes}};\n")
    string(APPEND entries "    {${type_fields}, ${id}, kData${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE "${OUTPUT}.tmp"
       "// Generated at build time from ${MANIFEST}; edit the qx_resources call instead.\n"
       "#include \"platform/resources/ResourceTable.h\"\n\n"
       "namespace {\n${arrays}const SResourceEntry kEntries[] = {\n${entries}};\n"
       "const SResourceTable kTable{kEntries, ${index}};\n} // namespace\n\n"
       "extern \"C\" __attribute__((visibility(\"hidden\"))) const SResourceTable *QxModuleResourceTable() { return &kTable; }\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(QX_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(qx_resources)
  cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
  set(items ${ARG_UNPARSED_ARGUMENTS})
  list(LENGTH items count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "qx_resources(${ARG_TARGET}): give ID TYPE FILE for each resource")
  endif()
  set(manifest "")
  set(files "")
  math(EXPR last "${count} - 1")
  foreach(at RANGE 0 ${last} 3)
    math(EXPR type_at "${at} + 1")
    math(EXPR file_at "${at} + 2")
    list(GET items ${at} id)
    list(GET items ${type_at} type)
    list(GET items ${file_at} path)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    string(APPEND manifest "${id}|${type}|${path}\n")
    list(APPEND files "${path}")
  endforeach()
  set(manifest_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.resources")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}Resources.cpp")
  file(CONFIGURE OUTPUT "${manifest_file}" CONTENT "${manifest}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DOUTPUT=${output} -P ${QX_RESOURCES_SCRIPT}
    DEPENDS "${manifest_file}" ${files} "${QX_RESOURCES_SCRIPT}"
    COMMENT "Generating the resource table of ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${output}")
  # Generated names at file scope (kData0, kTable, ...) stay out of the unity units.
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
