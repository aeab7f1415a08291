# The defaults every target of the project takes.
#
#   quorlith_target(<target> [PLAIN_CXX])
#
# - the project root as include directory, so includes read "engine/pattern.h";
# - warnings (-Wall -Wextra), as errors when QUORLITH_WERROR is on;
# - PLAIN_CXX: the target is plain C++ and must stay so: no moc, -Wpedantic,
#   and the configure step stops if one of its sources includes a Qt header.
function(quorlith_target target)
  cmake_parse_arguments(arg "PLAIN_CXX" "" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    # Headers only: nothing is compiled here, so only the include directory
    # and, for PLAIN_CXX, the check of the headers apply.
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
  else()
    if(type STREQUAL "EXECUTABLE")
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    else()
      target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QUORLITH_WERROR}>:-Werror>)
  endif()
  if(NOT arg_PLAIN_CXX)
    return()
  endif()
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_compile_options(${target} PRIVATE -Wpedantic)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    file(STRINGS ${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
    if(qt_includes)
      message(FATAL_ERROR "${target} must stay free of Qt, but ${source} includes: ${qt_includes}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endforeach()
endfunction()
