#include "tables/shellservices.h"

namespace qv {

ShellServices* SHELLSERVICES(desktop::Window* window) {
  for (int guard = 0; window && guard < 1000; ++guard) {
    if (auto* services = dynamic_cast<ShellServices*>(window)) return services;
    window = window->owner();
  }
  return nullptr;
}

} // namespace qv
