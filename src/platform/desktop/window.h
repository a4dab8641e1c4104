#pragma once
// Window base of the programs: every window knows its owner; the owner chain
// leads to the main window, whose services other windows reach through it.
#include <QString>

class QWidget;

namespace qv::desktop {

class Window {
public:
  explicit Window(Window* owner = nullptr) : owner_(owner) {}
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Window* owner() const { return owner_; }
  void setOwner(Window* owner) { owner_ = owner; }
  // The Qt widget that shows this window.
  virtual QWidget* widget() = 0;
  // The window's resource name (for example "INFOMLE_WND"); also the key of its stored geometry.
  virtual QString resourceName() const { return QString(); }

private:
  Window* owner_;
};

// Marker of the main window; the shell module's main window derives from it.
class ShellWindow {
public:
  virtual ~ShellWindow() = default;
};

// Follows the owner chain from window to the main window; null when the chain
// ends without one (every window of the program is owned by the main window,
// so that only happens in tests and before the main window exists).
ShellWindow* findShell(Window* window);

// Widget of a window, or null.
inline QWidget* widgetOf(Window* w) { return w ? w->widget() : nullptr; }

} // namespace qv::desktop
