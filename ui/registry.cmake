# The registry layer: plain C++ (no Qt), so its Windows backend can be
# cross-compiled and tried under wine. Windows reads the real registry through
# advapi32; elsewhere a read-only view of this machine stands in for it.
set(registry_sources registry.h registry.cpp)
if(WIN32)
  list(APPEND registry_sources windowsregistry.h windowsregistry.cpp)
else()
  list(APPEND registry_sources localregistry.h localregistry.cpp)
endif()
add_library(quorlith_registry STATIC ${registry_sources})
target_include_directories(quorlith_registry PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
set_target_properties(quorlith_registry PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_compile_options(quorlith_registry PRIVATE -Wall -Wextra -Wpedantic)
if(WIN32)
  target_link_libraries(quorlith_registry PRIVATE advapi32)
endif()

# Stop the configure step if a Qt header ever creeps into the registry layer.
foreach(source registry.h registry.cpp windowsregistry.h windowsregistry.cpp localregistry.h localregistry.cpp)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
  if(qt_includes)
    message(FATAL_ERROR "The registry layer must stay free of Qt, but ${source} includes: ${qt_includes}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
endforeach()

# The system-information launcher: the registry lookups, the file test, the
# process launch and the message box when the tool cannot be found.
add_library(quorlith_launcher STATIC launcher.h launcher.cpp)
target_include_directories(quorlith_launcher PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(quorlith_launcher PUBLIC quorlith_registry quorlith_ui)
target_compile_options(quorlith_launcher PRIVATE -Wall -Wextra)
