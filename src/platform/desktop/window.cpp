#include "platform/desktop/window.h"

namespace qv::desktop {

ShellWindow* findShell(Window* window) {
  for (int guard = 0; window && guard < 1000; ++guard) {
    if (auto* shell = dynamic_cast<ShellWindow*>(window)) return shell;
    window = window->owner();
  }
  return nullptr;
}

} // namespace qv::desktop
