# The registry backends: plain C++ (no Qt), so the Windows one can be
# cross-compiled and tried under wine. Windows reads the real registry through
# advapi32; elsewhere a read-only view of this machine stands in for it.
set(registry_sources registry.h registry.cpp)
if(WIN32)
  list(APPEND registry_sources windowsregistry.h windowsregistry.cpp)
else()
  list(APPEND registry_sources localregistry.h localregistry.cpp)
endif()
add_library(quorlith_registry STATIC ${registry_sources} hook.h)
quorlith_target(quorlith_registry PLAIN_CXX)
if(WIN32)
  target_link_libraries(quorlith_registry PRIVATE advapi32)
endif()
