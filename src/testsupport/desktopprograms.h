#pragma once
// A desktop of the test's own making, without a desktop environment, as a
// window manager alone (openbox, say) gives it: the desktop's opener xdg-open
// works in its generic mode (no XDG_CURRENT_DESKTOP, no session of a desktop
// environment, a display set), and the configuration and application folders
// it reads (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS)
// point into a temporary folder, empty at first, so that no program of the
// machine is found; neither are the machine's mailcap entries nor its web
// browsers, which the opener tries last. PATH is a folder of the test's own
// that holds xdg-open, xdg-mime and the plain tools they use, taken from the
// machine, and a file-type tool that types a file by its ending alone: none
// of the helpers the machine may have besides (mimeopen and run-mailcap,
// which open a file by a type it is a kind of; dbus-send and xprop, which
// look for a session) takes part, whatever is installed. The test adds the
// programs and associations it needs, or an opener of its own in xdg-open's
// place. The open hook is taken off, so that a document goes the real road;
// the opener's answer is waited for as long as it takes (an opener that is
// to stay open gets a short grace from the test). What the hook, the grace
// and the environment held comes back at the end, and a program that was to
// stay open and still runs is ended.
#include "platform/os/process.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace qv::test {

class DesktopPrograms {
public:
  DesktopPrograms() : hook_(os::setOpenHook({})), grace_(os::setOpenerGrace(kPatientMs)) {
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
    QDir().mkpath(bin());
    const QStringList machinePath = QString::fromLocal8Bit(saved_[kPath]).split(u':', Qt::SkipEmptyParts);
    for (const char* tool : kTools) {
      const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool), machinePath);
      if (!found.isEmpty()) QFile::link(found, bin() + u'/' + QString::fromLatin1(tool));
    }
    script(bin() + QStringLiteral("/mimetype"),
           "[ \"$1\" = --version ] && exit 0\n"
           "for last; do :; done\n"
           "[ -d \"$last\" ] && { echo inode/directory; exit 0; }\n"
           "case \"$last\" in\n"
           "  *.[cC][sS][vV]) echo text/csv ;;\n"
           "  *.[tT][xX][tT]) echo text/plain ;;\n"
           "  *.[pP][dD][fF]) echo application/pdf ;;\n"
           "  *) echo application/octet-stream ;;\n"
           "esac\n");
    qputenv("PATH", QFile::encodeName(bin()));
  }
  ~DesktopPrograms() {
    for (const QString& name : std::as_const(staying_)) end(name);
    for (size_t i = 0; i < kNames.size(); ++i)
      had_[i] ? void(qputenv(kNames[i], saved_[i])) : void(qunsetenv(kNames[i]));
    os::setOpenHook(hook_);
    os::setOpenerGrace(grace_);
  }
  DesktopPrograms(const DesktopPrograms&) = delete;
  DesktopPrograms& operator=(const DesktopPrograms&) = delete;

  // An application in the system's applications folder: its desktop entry
  // with the types it names (";"-separated as written there), "Hidden", and
  // the program it runs (a program that is done at once by default).
  void program(const QString& id, const QString& mimeTypes, bool hidden = false,
               const QString& exec = QStringLiteral("/bin/true")) {
    write(applications() + u'/' + id,
          "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=" + QFile::encodeName(exec) +
              " %f\n" + (mimeTypes.isEmpty() ? QByteArray() : "MimeType=" + mimeTypes.toUtf8() + "\n") +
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

  // An opener of the test's own in xdg-open's place: a shell script with
  // these lines; what it is handed is its "$1".
  void opener(const QByteArray& lines) { script(bin() + QStringLiteral("/xdg-open"), lines); }
  // How long the opener's answer is waited for from now on.
  void grace(int ms) { os::setOpenerGrace(ms); }

  // A program (a script) that stays open until the test ends it, as an
  // editor does until the user closes it: its path, to be run by an entry
  // or an opener; it notes its process under its name.
  QString staying(const QString& name) {
    const QString path = dir_.path() + QStringLiteral("/programme/") + name;
    script(path, "echo $$ >> '" + QFile::encodeName(pidFile(name)) + "'\nexec sleep 600\n");
    if (!staying_.contains(name)) staying_ << name;
    return path;
  }
  // The process of the staying program of that name once it runs (the
  // last one started under the name, waited for within a generous bound); 0
  // when it never started.
  qint64 started(const QString& name) const {
    const QDeadlineTimer bound(kPatientMs);
    for (;;) {
      const QList<qint64> pids = processes(name);
      if (!pids.isEmpty()) return pids.last();
      if (bound.hasExpired()) return 0;
      QThread::msleep(20);
    }
  }
  // Whether the process is there (running, or ended and not yet collected).
  static bool there(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }
  // Ends every staying program of that name, as the user closes it, and
  // answers whether their processes are gone afterwards, waited for within a
  // generous bound: collected by whoever started them (this program, for an
  // opener of the test's own that became the staying program), or ended
  // under another parent, whose business their collection is.
  bool end(const QString& name) {
    const QList<qint64> pids = processes(name);
    QFile::remove(pidFile(name));
    bool gone = true;
    for (const qint64 pid : pids) {
      const QDeadlineTimer bound(kPatientMs);
      for (bool told = false;; QThread::msleep(20)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid)), cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) break;  // gone
        // "pid (name) state parent ...": the state and the parent follow the name's ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 1).trimmed().split(' ');
        if (after.size() < 2) break;
        if (after[0] == "Z" && after[1].toLongLong() != ::getpid()) break;
        // Its command line is empty while it ends, or while it turns into sleep.
        const QByteArray command = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        const bool ours =
            command.startsWith("sleep") || command.contains(QFile::encodeName(QStringLiteral("/programme/") + name));
        if (!command.isEmpty() && !ours) break;  // its number is another's now: ours is gone
        if (ours && !told) told = ::kill(pid_t(pid), SIGTERM) == 0;
        if (bound.hasExpired()) {
          gone = false;
          break;
        }
      }
    }
    return gone;
  }

private:
  QString bin() const { return dir_.path() + QStringLiteral("/bin"); }
  QString pidFile(const QString& name) const { return dir_.path() + u'/' + name + QStringLiteral(".pid"); }
  QList<qint64> processes(const QString& name) const {
    QFile f(pidFile(name));
    QList<qint64> out;
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray& line : f.readAll().split('\n'))
        if (line.trimmed().toLongLong() > 0) out << line.trimmed().toLongLong();
    return out;
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  }
  // A shell script the user may run; a link of the same name goes first.
  static void script(const QString& path, const QByteArray& lines) {
    QFile::remove(path);
    write(path, "#!/bin/sh\n" + lines);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  static constexpr int kPatientMs = 120 * 1000;
  // The tools the opener and its type lookup use, none of which opens
  // anything itself.
  static constexpr const char* kTools[] = {
      "xdg-open", "xdg-mime", "sed",  "grep",  "egrep",    "fgrep", "cut",  "head",  "tail", "tr",     "awk",
      "which",    "readlink", "realpath", "basename", "dirname", "cat", "uname", "ls",   "sort", "uniq", "wc",
      "expr",     "env",      "printf", "test",  "true",     "false", "id",   "mktemp", "rm",  "sleep"};
  // The folders first (set to folders of the test's), then what the test
  // sets or takes away.
  static constexpr size_t kFolders = 4;
  static constexpr size_t kPath = 15;
  static constexpr std::array<const char*, 16> kNames = {
      "XDG_CONFIG_HOME",    "XDG_CONFIG_DIRS",          "XDG_DATA_HOME",           "XDG_DATA_DIRS",
      "MAILCAPS",           "BROWSER",                  "DISPLAY",                 "XDG_CURRENT_DESKTOP",
      "DESKTOP_SESSION",    "KDE_FULL_SESSION",         "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
      "LXQT_SESSION_CONFIG", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",         "PATH"};
  QTemporaryDir dir_;
  os::OpenHook hook_;
  int grace_;
  std::array<QByteArray, kNames.size()> saved_;
  std::array<bool, kNames.size()> had_{};
  QByteArray lines_;
  QStringList staying_;
};

} // namespace qv::test
