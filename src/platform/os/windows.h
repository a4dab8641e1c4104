#pragma once
// The open program windows of the user, shared by both programs of the
// family: each program registers its main window with its caption, and each
// can list the windows registered by any running program of the same user.
// A registration lives in a per-user folder as a locked file; a program that
// ends, however it ends, releases the lock, and the listing removes such
// stale entries.
#include "platform/os/folder.h"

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

private:
  WindowRegistration() = default;
  QString handle_;
  int fd_ = -1;
  Folder dir_;  // the list's folder as it was opened and checked
};

// The registered windows of all running programs of this user, oldest first.
QVector<WindowInfo> openWindows();

// The per-user lock over the list: while a program holds it, no other program
// of the user lists or registers, so that "check, then register" at start-up
// is one step. Taken again inside the same program it is simply held on
// (listing and registering take it themselves). Null when the list's folder
// cannot be used (see windowRegistryProblem).
class WindowListLock {
public:
  static std::unique_ptr<WindowListLock> take();
  ~WindowListLock();
  WindowListLock(const WindowListLock&) = delete;
  WindowListLock& operator=(const WindowListLock&) = delete;

private:
  WindowListLock() = default;
};

// The registry folder, private to the user: the user's runtime folder's
// "qv-fenster", else "QV/Fenster" in the user's cache folder;
// QV_WINDOW_REGISTRY_DIR moves it. Empty when it cannot be used.
QString windowRegistryFolder();
// Why the list of windows cannot be used (a German text for the start-up to
// report: the folder belongs to somebody else, or cannot be made); empty when
// it can.
QString windowRegistryProblem();

} // namespace qv::os
