# The source files of a target as absolute paths, each a dependency of the
# configure step, which reads them: generator expressions are left out.
function(quorlith_read_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(paths)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    list(APPEND paths ${source})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# The defaults every target of the project takes.
#
#   quorlith_target(<target> [PLAIN_CXX])
#
# - the project root as include directory, so includes read "engine/pattern.h";
# - warnings (-Wall -Wextra), as errors when QUORLITH_WERROR is on;
# - PLAIN_CXX: the target is plain C++ and must stay so: no moc, -Wpedantic,
#   and the configure step stops if one of its sources includes a Qt header;
# - its sources' includes are checked by quorlith_check_dependencies().
function(quorlith_target target)
  cmake_parse_arguments(arg "PLAIN_CXX" "" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUORLITH_TARGETS ${target})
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
  quorlith_read_sources(${target} sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
    if(qt_includes)
      message(FATAL_ERROR "${target} must stay free of Qt, but ${source} includes: ${qt_includes}")
    endif()
  endforeach()
endfunction()

# Dependencies run one way. A folder is the first part of a path below the
# project root (desktop/x11/x11.h is in desktop/); a target's folder is where
# it is defined, and quorlith_identity's generated header is in quorlith/.
#
#   quorlith_check_dependencies()   once every target is defined
#
# The configure step stops when a source of a target includes "folder/..."
# of a folder none of the targets it links (directly or through their public
# links) is in, its own aside, or when the folders' links go round in a
# circle: a folder would then build on one that builds on it.
function(quorlith_check_dependencies)
  get_property(targets GLOBAL PROPERTY QUORLITH_TARGETS)
  set(folder_of_quorlith_identity quorlith)
  set(folders)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
    string(REGEX REPLACE "/.*" "" folder "${relative}")
    if(folder STREQUAL "")
      set(folder root) # main.cpp's
    endif()
    set(folder_of_${target} "${folder}")
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)

  set(edges) # "from>to" for each folder that one links, also through others
  foreach(target IN LISTS targets)
    # The folders this target may include from: its own and those of what it
    # links, following each linked target's public links.
    set(allowed "${folder_of_${target}}")
    get_target_property(queue ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    list(APPEND queue ${interface})
    list(FILTER queue EXCLUDE REGEX "NOTFOUND$")
    set(seen)
    while(queue)
      list(POP_FRONT queue lib)
      # Generator expressions ($<LINK_ONLY:...> of a private link) grant no
      # headers; targets outside the project (Qt, xcb) are not checked.
      if(lib MATCHES "^\\$<" OR NOT DEFINED folder_of_${lib} OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      list(APPEND allowed "${folder_of_${lib}}")
      if(NOT folder_of_${lib} STREQUAL folder_of_${target})
        list(APPEND edges "${folder_of_${target}}>${folder_of_${lib}}")
      endif()
      if(TARGET ${lib})
        get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
        if(more)
          list(APPEND queue ${more})
        endif()
      endif()
    endwhile()

    quorlith_read_sources(${target} sources)
    foreach(source IN LISTS sources)
      if(NOT EXISTS ${source})
        continue() # made by the build (moc, resources)
      endif()
      # Relative includes ("../x.h", beside the source) are the folder's own.
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/.][^\"/]*/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" folder "${line}")
        if(NOT folder IN_LIST allowed)
          message(FATAL_ERROR "${target}: ${source} includes from ${folder}/, which ${target} does not link:"
                              " ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()

  # No circle: take away, again and again, the folders that link no folder
  # still left, then those that no folder left links; what remains links
  # round in a circle.
  list(REMOVE_DUPLICATES edges)
  set(left ${folders})
  foreach(side 0 1)
    math(EXPR other "1 - ${side}")
    set(progress ON)
    while(progress)
      set(progress OFF)
      foreach(folder IN LISTS left)
        set(linked OFF)
        foreach(edge IN LISTS edges)
          string(REPLACE ">" ";" ends "${edge}")
          list(GET ends ${side} this)
          list(GET ends ${other} that)
          if(this STREQUAL folder AND that IN_LIST left)
            set(linked ON)
            break()
          endif()
        endforeach()
        if(NOT linked)
          list(REMOVE_ITEM left "${folder}")
          set(progress ON)
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(left)
    set(circle)
    foreach(edge IN LISTS edges)
      string(REPLACE ">" ";" ends "${edge}")
      list(GET ends 0 from)
      list(GET ends 1 to)
      if(from IN_LIST left AND to IN_LIST left)
        list(APPEND circle "${from} links ${to}")
      endif()
    endforeach()
    list(JOIN circle ", " circle)
    message(FATAL_ERROR "The links of these folders go round in a circle: ${circle}")
  endif()
endfunction()
