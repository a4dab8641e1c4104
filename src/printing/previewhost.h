#pragma once
// What the print previews need of the main window: the MDI area a preview
// opens in, and the notice to the registered child windows ("ICONIZECHILD"
// when a preview opens, "RESIZECHILD" when it is closed through its toolbar).
// The main window implements it beside desktop::ShellWindow; a preview finds
// it through the owner chain (GETSHELL) and a dynamic_cast.
#include "platform/desktop/window.h"

#include <QString>

class QMdiArea;

namespace qv::printing {

class PreviewHost {
public:
  virtual ~PreviewHost() = default;
  // The MDI area that holds the child windows; null when there is none.
  virtual QMdiArea* mdiArea() = 0;
  // For each registered child window that offers the named operation, calls it
  // without arguments; windows without it are skipped.
  virtual void SENDTOCHILDREN(const QString& operation) = 0;
};

// The preview host reached from a window through its owner chain (the window
// itself counts), or null.
inline PreviewHost* previewHost(desktop::Window* window) {
  for (int guard = 0; window && guard < 1000; ++guard, window = window->owner())
    if (auto* host = dynamic_cast<PreviewHost*>(window)) return host;
  return nullptr;
}

} // namespace qv::printing
