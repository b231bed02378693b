# Built-in string tables: a deliverable's English texts live in one table file (format:
# core/StringTable.h) that the build compiles in as a C string.
#
# qx_string_table(TARGET SOURCE SYMBOL)
#   Generates a .cpp defining `extern const char SYMBOL[]` with the text of SOURCE and adds it
#   to TARGET. The generation fails when an id is given twice.
#
# Script mode (cmake -DSOURCE=... -DOUTPUT=... -DSYMBOL=... -P QxStringTable.cmake) does the
# generation itself.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  file(READ "${SOURCE}" text)
  file(STRINGS "${SOURCE}" lines REGEX "^[0-9]+=")
  set(ids "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[0-9]+" id "${line}")
    if(id IN_LIST ids)
      message(FATAL_ERROR "${SOURCE}: string id ${id} is given twice")
    endif()
    list(APPEND ids ${id})
  endforeach()
  string(FIND "${text}" ")qxstrings\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${SOURCE}: the text must not hold )qxstrings\"")
  endif()
  file(WRITE "${OUTPUT}.tmp"
       "// Generated at build time from ${SOURCE}; edit that file instead.\n"
       "extern const char ${SYMBOL}[];\n"
       "const char ${SYMBOL}[] = R\"qxstrings(${text})qxstrings\";\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(QX_STRING_TABLE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(qx_string_table target source symbol)
  get_filename_component(name "${source}" NAME_WE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}Strings.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${QX_STRING_TABLE_SCRIPT}
    DEPENDS "${source}" "${QX_STRING_TABLE_SCRIPT}"
    COMMENT "Generating the string table ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
