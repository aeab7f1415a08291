#include "registry/registry.h"

namespace ui {

Hook<Registry &()> registry(Registry::machine);

} // namespace ui
