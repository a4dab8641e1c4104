#pragma once
// The open program windows of the user, shared by both programs of the
// family: each program registers its main window with its caption, and each
// can list the windows registered by any running program of the same user.
// A registration lives in a per-user folder as a locked file; a program that
// ends, however it ends, releases the lock, and the listing removes such
// stale entries.
#include <QString>
#include <QVector>
#include <memory>

namespace qv::os {

struct WindowInfo {
  QString handle;   // unique name of the registration
  QString caption;  // caption as registered, trimmed
  qint64 pid = 0;   // process that registered it
};

class WindowRegistration {
public:
  ~WindowRegistration();
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;

  // Registers a window; null when the registry folder cannot be used.
  static std::unique_ptr<WindowRegistration> create(const QString& caption);
  // Replaces the caption others see; false when it cannot be stored.
  bool setCaption(const QString& caption);
  QString handle() const { return handle_; }
  QString caption() const { return caption_; }

private:
  WindowRegistration() = default;
  QString folder_, handle_, caption_;
  int fd_ = -1;
};

// The registered windows of all running programs of this user, oldest first.
QVector<WindowInfo> openWindows();

// The registry folder: private to the user. QV_WINDOW_REGISTRY_DIR moves it.
QString windowRegistryFolder();

} // namespace qv::os
