#pragma once
// A desktop of the test's own making, without a desktop environment, as a
// window manager alone (openbox, say) gives it: the desktop's opener xdg-open
// works in its generic mode (no XDG_CURRENT_DESKTOP, no session of a desktop
// environment, a display set), and the configuration and application folders
// it reads (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS)
// point into a temporary folder, empty at first, so that no program of the
// machine is found; neither are the machine's mailcap entries nor its web
// browsers, which the opener tries last. The test adds the programs and
// associations it needs. The open hook is taken off, so that a document goes
// the real road; what it held and the environment come back at the end.
#include "platform/os/process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>

namespace qv::test {

class DesktopPrograms {
public:
  DesktopPrograms() : hook_(os::setOpenHook({})) {
    for (size_t i = 0; i < kNames.size(); ++i) {
      saved_[i] = qgetenv(kNames[i]);
      had_[i] = qEnvironmentVariableIsSet(kNames[i]);
      qunsetenv(kNames[i]);
    }
    for (size_t i = 0; i < kFolders; ++i) {
      const QString folder = dir_.path() + u'/' + QString::fromLatin1(kNames[i]);
      QDir().mkpath(folder);
      qputenv(kNames[i], QFile::encodeName(folder));
    }
    write(dir_.path() + QStringLiteral("/mailcap"), QByteArray());
    qputenv("MAILCAPS", QFile::encodeName(dir_.path() + QStringLiteral("/mailcap")));
    qputenv("BROWSER", "qv-kein-browser");
    qputenv("DISPLAY", ":99");
    // The types of files stay the machine's (the file-type database lies
    // beside the applications).
    for (const QString& mime : {QStringLiteral("/usr/share/mime"), QStringLiteral("/usr/local/share/mime")})
      if (QFileInfo(mime).isDir()) {
        QFile::link(mime, dir_.path() + QStringLiteral("/XDG_DATA_DIRS/mime"));
        break;
      }
  }
  ~DesktopPrograms() {
    for (size_t i = 0; i < kNames.size(); ++i)
      had_[i] ? void(qputenv(kNames[i], saved_[i])) : void(qunsetenv(kNames[i]));
    os::setOpenHook(hook_);
  }
  DesktopPrograms(const DesktopPrograms&) = delete;
  DesktopPrograms& operator=(const DesktopPrograms&) = delete;

  // An application in the system's applications folder: its desktop entry
  // with the types it names (";"-separated as written there) and "Hidden".
  void program(const QString& id, const QString& mimeTypes, bool hidden = false) {
    write(applications() + u'/' + id,
          "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=/bin/true %f\n" +
              (mimeTypes.isEmpty() ? QByteArray() : "MimeType=" + mimeTypes.toUtf8() + "\n") +
              (hidden ? QByteArray("Hidden=true\n") : QByteArray()));
  }
  // One line of the user's mimeapps.list under group ("Default
  // Applications", "Added Associations", "Removed Associations").
  void association(const QString& group, const QString& type, const QString& ids) {
    lines_ += "[" + group.toUtf8() + "]\n" + type.toUtf8() + "=" + ids.toUtf8() + "\n";
    write(dir_.path() + QStringLiteral("/XDG_CONFIG_HOME/mimeapps.list"), lines_);
  }
  QString applications() const { return dir_.path() + QStringLiteral("/XDG_DATA_DIRS/applications"); }
  // The desktop of a user whose spreadsheet and editor name no types: the
  // default for text/csv names a program that is not there, the alias
  // text/x-csv goes to the spreadsheet, text/plain to the editor, each
  // associated in the user's list alone.
  void csvByAliasOnly() {
    program(QStringLiteral("editor.desktop"), QString());
    program(QStringLiteral("calc.desktop"), QString());
    association(QStringLiteral("Default Applications"), QStringLiteral("text/csv"), QStringLiteral("fehlt.desktop;"));
    association(QStringLiteral("Default Applications"), QStringLiteral("text/x-csv"), QStringLiteral("calc.desktop;"));
    association(QStringLiteral("Added Associations"), QStringLiteral("text/plain"), QStringLiteral("editor.desktop;"));
  }

private:
  static void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  }
  // The folders first (set to folders of the test's), then what the test
  // sets or takes away.
  static constexpr size_t kFolders = 4;
  static constexpr std::array<const char*, 15> kNames = {
      "XDG_CONFIG_HOME",    "XDG_CONFIG_DIRS",          "XDG_DATA_HOME",           "XDG_DATA_DIRS",
      "MAILCAPS",           "BROWSER",                  "DISPLAY",                 "XDG_CURRENT_DESKTOP",
      "DESKTOP_SESSION",    "KDE_FULL_SESSION",         "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
      "LXQT_SESSION_CONFIG", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"};
  QTemporaryDir dir_;
  os::OpenHook hook_;
  std::array<QByteArray, kNames.size()> saved_;
  std::array<bool, kNames.size()> had_{};
  QByteArray lines_;
};

} // namespace qv::test
