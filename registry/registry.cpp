/*
 * Defines the hook through which callers reach the machine's registry.
 */
#include "registry/registry.h"

namespace registry {

hook::Hook<Registry &()> current(Registry::machine);

} // namespace registry
