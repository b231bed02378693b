# Helpers that keep each folder's CMakeLists.txt to one line or two.
#
# qx_library(NAME [SHARED] [DEPS target...])
#   A static library "qx_NAME" from every .cpp below the calling folder, except in sub-folders
#   with a CMakeLists.txt of their own (an INTERFACE library while the folder has none). Include
#   paths are relative to the repository root: #include "core/Logger.h". SHARED makes a shared
#   library that exports every symbol: platform/ is loaded once per process and shared by the
#   program and every library it loads.
#
# qx_test(NAME [DEPS target...] [LABELS label...])
#   A GoogleTest executable "NAME" from every .cpp in the calling folder, its tests
#   registered with CTest one by one. Tests labelled "threaded" also run under TSan.
#   Run one suite with: ctest --test-dir build/address -R '^SuiteName\.' 
#   With QX_UNITY_TESTS the suite's sources are compiled a few at a time, as one unit each: its
#   files share heavy fixtures, so a clean build parses them once a batch instead of once a file.
#   Names at file scope of one suite's files must then differ.
#
# With QX_UNITY_BUILD the libraries and programs of the source folders are compiled the same way,
# up to eight files a unit. One unit shares the names at file scope (an anonymous namespace's
# names, statics, constants), the using-directives and the macros of all its files, so:
# qx_own_units(FILE...)
#   Compiles the named sources of the calling folder's targets one by one, outside the units: a
#   file whose names at file scope are also a sibling's (kClass, PageTemplate(), ...), that has a
#   using-directive at file scope, or that defines a macro its includes must see.
#   scripts/unity-clashes lists the files of each target that clash with a sibling.

include(GoogleTest)

function(qx_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A sub-folder with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(own_list IN LISTS own_lists)
    get_filename_component(own_dir "${own_list}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
  endforeach()
  if(sources AND ARG_SHARED)
    add_library(qx_${name} SHARED ${sources})
    set_target_properties(qx_${name} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
    target_include_directories(qx_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(qx_${name} PUBLIC ${ARG_DEPS})
  elseif(sources)
    add_library(qx_${name} STATIC ${sources})
    target_include_directories(qx_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(qx_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(qx_${name} INTERFACE)
    target_include_directories(qx_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(qx_${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QX_LIBRARIES qx_${name})
endfunction()

function(qx_own_units)
  set(files)
  foreach(file IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND files "${file}")
  endforeach()
  set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The seconds CTest gives one test before it ends it: 120, scaled like the tests' own bounds
# (testing/support/Deadline.h): 2x under AddressSanitizer, 3x under ThreadSanitizer, times a whole
# QX_TEST_TIME_SCALE in the environment of the configure step.
function(qx_test_timeout out)
  set(factor 1)
  if(QX_SANITIZE STREQUAL "address")
    set(factor 2)
  elseif(QX_SANITIZE STREQUAL "thread")
    set(factor 3)
  endif()
  if("$ENV{QX_TEST_TIME_SCALE}" MATCHES "^[1-9][0-9]*$")
    math(EXPR factor "${factor} * $ENV{QX_TEST_TIME_SCALE}")
  endif()
  math(EXPR seconds "120 * ${factor}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(qx_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${QX_UNITY_TESTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if("threaded" IN_LIST ARG_LABELS)
    file(APPEND "${PROJECT_BINARY_DIR}/threaded-test-targets.txt" "${name}\n")
  endif()
  # gtest_discover_tests writes each property value unquoted, so a value must be one word:
  # a suite carries at most one label.
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "qx_test(${name}): at most one label")
  endif()
  set(label_property)
  if(ARG_LABELS)
    set(label_property LABELS ${ARG_LABELS})
  endif()
  qx_test_timeout(timeout)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${label_property} TIMEOUT ${timeout}
               ENVIRONMENT "QX_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt, in name order.
function(qx_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
