# qx_exports(TARGET LIST)
#   Gives the shared library TARGET exactly the dynamic exports named in LIST, a committed file with
#   one name a line ("#" begins a comment): a version script with the names under "global:" and
#   "local: *;" for everything else, which also hides what the default visibility cannot (the
#   GNU-unique objects of libstdc++ that -fno-gnu-unique only makes weak, and that would keep the
#   library from ever unloading). Tests compare the built library with the list
#   (testing/support/Exports.h); the list's path is the target's QX_EXPORTS_LIST property.
function(qx_exports target list)
  get_filename_component(list "${list}" ABSOLUTE)
  file(STRINGS "${list}" lines)
  set(script "{\n  global:\n")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" name "${line}")
    string(STRIP "${name}" name)
    if(name)
      string(APPEND script "    ${name};\n")
    endif()
  endforeach()
  string(APPEND script "  local: *;\n};\n")
  set(map "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  file(CONFIGURE OUTPUT "${map}" CONTENT "${script}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
  set_property(TARGET ${target} PROPERTY QX_EXPORTS_LIST "${list}")
endfunction()
