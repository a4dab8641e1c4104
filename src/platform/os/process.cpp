#include "platform/os/process.h"

#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/files.h"
#include "platform/os/trust.h"
#include "platform/os/gatedopen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qv::os {

namespace {

OpenHook openHook;
StartHook startHook;

// Says why the act is not done (in error, where the caller asks): answers
// failed.
template <class T = bool>
T failed(QString* error, const QString& why, T failed = T{}) {
  if (error) *error = why;
  return failed;
}

// Endings of files that run something when opened.
const QStringList& programEndings() {
  static const QStringList e = {
      "desktop", "sh", "bash", "csh", "ksh", "zsh", "fish", "py", "pyc", "pl", "rb", "php", "lua", "tcl",
      "jar", "appimage", "run", "bin", "exe", "com", "bat", "cmd", "msi", "scr", "pif", "vbs", "vbe",
      "js", "jse", "wsf", "wsh", "ps1", "lnk", "so", "deb", "rpm", "snap", "flatpakref", "command",
      // Launchers and archives that run the code they carry.
      "jnlp", "pyz", "pyzw", "pyw", "pyo", "war", "ear", "class", "flatpak", "flatpakrepo", "xpi", "apk",
      "msix", "appx", "cpl", "hta", "reg", "application", "gadget", "scf", "url"};
  return e;
}

// MIME types (and their descendants) of programs and scripts.
const QStringList& programTypes() {
  static const QStringList t = {
      "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
      "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
      "application/x-msdownload", "application/x-msi", "application/x-java-archive",
      "application/x-perl", "application/x-python", "text/x-python", "text/x-python3",
      "application/x-ruby", "application/x-php", "application/javascript", "text/javascript",
      "application/x-appimage", "application/x-elf", "application/x-object",
      "application/x-executable-script", "text/x-script", "application/x-trash",
      "application/x-java-jnlp-file", "application/java-archive", "application/x-java",
      "application/vnd.flatpak", "application/vnd.flatpak.ref", "application/vnd.flatpak.repo",
      "application/vnd.appimage", "application/x-iso9660-appimage", "application/vnd.snap",
      "application/x-ms-shortcut", "application/x-mswinurl", "application/x-xpinstall",
      "application/vnd.android.package-archive", "application/x-msdos-program"};
  return t;
}

// Whether the file's first bytes are those of a program (ELF, Windows and
// Mach-O binaries), a script ("#!") or a desktop entry, whatever its name.
bool startsLikeProgram(const QByteArray& head) {
  static const QByteArray magics[] = {
      QByteArray("\x7f" "ELF", 4), QByteArray("MZ"), QByteArray("#!"),
      QByteArray("\xfe\xed\xfa\xce", 4), QByteArray("\xfe\xed\xfa\xcf", 4),
      QByteArray("\xce\xfa\xed\xfe", 4), QByteArray("\xcf\xfa\xed\xfe", 4),
      QByteArray("\xca\xfe\xba\xbe", 4)};
  if (std::ranges::any_of(magics, [&](const QByteArray& m) { return head.startsWith(m); })) return true;
  // A desktop entry may begin with comments and blank lines.
  for (const QByteArray& line : head.left(512).split('\n')) {
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith('#')) continue;
    return t.startsWith("[Desktop Entry]");
  }
  return false;
}

// The program to start: a name without "/" is looked up in PATH; the file
// is then opened by the rule for links and must be a plain executable file on
// a way nobody but the user and root can change (every folder to it, its name
// and its content): the name handed to the kernel afterwards is then the
// program checked, never one swapped in by somebody else, and no program is
// started from the share. A refusal gives why (where given) its reason and
// code (where given) its classic code: 2 not found, 5 not allowed.
QString checkedProgram(const QString& program, QString* why, int* code = nullptr) {
  const QString resolved = program.contains(QLatin1Char('/')) ? program : findProgram(program);
  bool protectedWay = false;
  UniqueFd fd(resolved.isEmpty() ? -1 : detail::openCheckedFile(resolved, protectedWay));
  const auto refuse = [why, code](const QString& text, int classic = 5) {
    if (code) *code = classic;
    return failed(why, text, QString());
  };
  if (!fd.valid()) {
    const int err = resolved.isEmpty() ? ENOENT : errno;
    if (err != ENOENT && err != ENOTDIR)
      return refuse(lastCallRefused() ? gateRefusalText()
                                      : QStringLiteral("Das Programm \"%1\" kann nicht gelesen werden.").arg(program));
    return refuse(QStringLiteral("Das Programm \"%1\" wurde nicht gefunden.").arg(program), 2);
  }
  if ((trust::accessOf(trust::User::self(), fd.get()) & trust::Exec) == 0)
    return refuse(QStringLiteral("Die Datei \"%1\" ist kein ausführbares Programm.").arg(program));
  if (!protectedWay)
    return refuse(QStringLiteral("Das Programm \"%1\" liegt in einem Ordner, den auch andere Benutzer ändern können, "
                                 "oder andere Benutzer können es selbst ändern; es wird nicht gestartet.")
                      .arg(program));
  return QFileInfo(resolved).absoluteFilePath();
}

// Sets p up to start the checked program with the arguments in the folder;
// false with *why set (where given) when the program may not be started.
bool prepared(QProcess& p, const QString& program, const QStringList& arguments, const QString& folder, QString* why) {
  const QString checked = checkedProgram(program, why);
  if (checked.isEmpty()) return false;
  p.setProgram(checked);
  p.setArguments(arguments);
  if (!folder.isEmpty()) p.setWorkingDirectory(folder);
  return true;
}

// Why a file, folder or address the desktop's opener did not show is not
// shown: for a file its name and the folder it lies in, so that the user can
// open it from there with a program of his choice.
QString notShownText(const QUrl& url, const QString& shown, NotShown why) {
  const bool failed = why == NotShown::ProgramFailed;
  if (!url.isLocalFile())
    return (failed ? QStringLiteral("Das Programm, das \"%1\" öffnen sollte, wurde mit einem Fehler beendet.")
                   : QStringLiteral("Für \"%1\" wurde kein Programm zum Öffnen gefunden."))
        .arg(shown);
  const QString place = url.toLocalFile();
  const QFileInfo info(place);
  if (info.isDir())
    return (failed ? QStringLiteral("Der Dateimanager, der den Ordner \"%1\" öffnen sollte, wurde mit einem Fehler "
                                    "beendet.")
                   : QStringLiteral("Der Ordner \"%1\" konnte auf diesem Rechner in keinem Dateimanager geöffnet werden."))
        .arg(QDir::toNativeSeparators(place));
  return ((failed ? QStringLiteral("Das Programm, das die Datei %1 öffnen sollte, wurde mit einem Fehler beendet.")
                  : QStringLiteral("Die Datei %1 konnte auf diesem Rechner mit keinem Programm geöffnet werden.")) +
          QStringLiteral("\r\nSie liegt im Ordner\r\n%2"))
      .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

int openerGraceMs = 3000;

// What the opener answered: nullopt when a program shows the thing.
using Answer = std::optional<NotShown>;

// Starts the opener with what on its command line, in a session of its own
// (it and the program it starts outlive this program and a terminal's
// signals to it) with nothing on its standard input, and judges its answer:
// its exit status when it ends within the grace (xdg-open answers 3, "no
// method available", where it finds no program, 4 where the program it
// started failed), else a program it started is taken to show the thing. Such
// an opener is left to the user: a thread of its own collects its end, which
// nobody reads. Meanwhile the windows are drawn, but nothing the user does is
// taken before the answer.
Answer askOpener(const QString& what) {
  const QByteArray opener = QFile::encodeName(checkedProgram(QStringLiteral("xdg-open"), nullptr));
  if (opener.isEmpty()) return NotShown::NoProgram;
  const QByteArray argument = QFile::encodeName(what);
  char* argv[] = {const_cast<char*>(opener.constData()), const_cast<char*>(argument.constData()), nullptr};
  UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  if (nothing.valid()) ::posix_spawn_file_actions_adddup2(&actions, nothing.get(), STDIN_FILENO);
  sigset_t none, reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&reset, sig);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &reset);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawnError = ::posix_spawn(&pid, opener.constData(), &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (spawnError != 0) return NotShown::NoProgram;
  const QDeadlineTimer grace(openerGraceMs);
  int status = 0;
  pid_t ended;
  while ((ended = TEMP_FAILURE_RETRY(::waitpid(pid, &status, WNOHANG))) == 0 && !grace.hasExpired()) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ::usleep(10 * 1000);
  }
  if (ended != pid) {
    // Still at work after the grace (or not to be waited for): the user's.
    std::thread([pid] { TEMP_FAILURE_RETRY(::waitpid(pid, nullptr, 0)); }).detach();
    return std::nullopt;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? NotShown::NoProgram : NotShown::ProgramFailed;
}

// Hands url to the desktop (in tests to the hook: a place as its path) and
// judges the first answer of the opener in use: xdg-open's (askOpener), or
// in a sandbox the desktop portal's, which Qt reads.
bool handOver(const QUrl& url, const QString& shown, QString* error, NotShown* why) {
  const QString what = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
  Answer answer;
  if (openHook) {
    if (!openHook(what)) answer = NotShown::NoProgram;
  } else if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP")) {
    if (!QDesktopServices::openUrl(url)) answer = NotShown::NoProgram;
  } else {
    answer = askOpener(what);
  }
  if (!answer) return true;
  if (why) *why = *answer;
  return failed(error, notShownText(url, shown, *answer));
}

} // namespace

QString findProgram(const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return QString();
  return QStandardPaths::findExecutable(name);
}

ProcessResult runProcess(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         int timeoutMs, const std::function<void()>& idle) {
  ProcessResult r;
  QProcess p;
  if (!prepared(p, program, arguments, workingFolder, &r.error)) return r;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.setInputChannelMode(QProcess::ForwardedInputChannel);
  p.start();
  if (!p.waitForStarted(-1)) return {.error = p.errorString()};
  r.started = true;
  // With idle, waited for in slices of 50 ms with idle between them; else in
  // one wait up to the limit.
  const QDeadlineTimer limit = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
  bool ended;
  while (!(ended = p.waitForFinished(idle ? 50 : int(limit.remainingTime())) || p.state() == QProcess::NotRunning) &&
         idle && !limit.hasExpired())
    idle();
  if (!ended) {
    p.kill();
    p.waitForFinished(-1);
    return {.started = true, .error = QStringLiteral("Das Programm wurde nach %1 ms abgebrochen.").arg(timeoutMs), .timedOut = true};
  }
  r.finished = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  if (!r.finished) r.error = p.errorString();
  return r;
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                   QString* error) {
  QProcess p;
  if (!prepared(p, program, arguments, workingFolder, error)) return false;
  p.setStandardInputFile(QProcess::nullDevice());
  return p.startDetached() || failed(error, p.errorString());
}

QString documentRefusal(const QString& path, QString* real) {
  UniqueFd fd(openFile(path, O_RDONLY));
  const int code = fd.valid() ? 0 : lastErrorCode();
  if (code == linkRefusedCode) return gateRefusalText();
  if (code == 2 || code == 3) return QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(path);
  if (code == notAFileCode) return QStringLiteral("\"%1\" ist keine Datei.").arg(path);
  const QString target = fd.valid() ? realPathOfFd(fd.get()) : QString();
  QByteArray head(4096, '\0');
  const ssize_t n = target.isEmpty() ? -1 : ::read(fd.get(), head.data(), size_t(head.size()));
  if (n < 0) return QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(path);
  head.truncate(int(n));
  if (real) *real = target;
  // Mode bits say nothing here: shares mounted from Windows show every file
  // as executable. What the file is decides.
  const QString program = QStringLiteral("Die Datei \"%1\" ist ein Programm oder Skript und wird nicht geöffnet.").arg(path);
  if (startsLikeProgram(head)) return program;
  for (const QString& name : {path, target})
    if (programEndings().contains(QFileInfo(name).suffix().toLower())) return program;
  const QMimeDatabase db;
  const QMimeType byNameAndData = db.mimeTypeForFileNameAndData(QFileInfo(target).fileName(), head);
  for (const QMimeType& mt : {byNameAndData, db.mimeTypeForData(head)})
    if (std::ranges::any_of(programTypes(), [&](const QString& t) { return mt.inherits(t); })) return program;
  return QString();
}

bool openDocument(const QString& path, QString* error, NotShown* why) {
  QString real;
  const QString refusal = documentRefusal(path, &real);
  if (why) *why = NotShown::Refused;
  if (!refusal.isEmpty()) return failed(error, refusal);
  // The place the check opened, not the name looked up again.
  return handOver(QUrl::fromLocalFile(real), real, error, why);
}

bool openFolder(const QString& path, QString* error, NotShown* why) {
  // Reached by the rule for links; handed on as the place opened.
  UniqueFd fd(Folder::open(path).release());
  const QString real = realPathOfFd(fd.get());
  if (why) *why = NotShown::Refused;
  if (!fd.valid() || real.isEmpty())
    return failed(error, lastCallRefused() ? gateRefusalText() : QStringLiteral("Der Ordner \"%1\" wurde nicht gefunden.").arg(path));
  return handOver(QUrl::fromLocalFile(real), real, error, why);
}

OpenHook setOpenHook(OpenHook h) { return std::exchange(openHook, std::move(h)); }

int setOpenerGrace(int ms) { return std::exchange(openerGraceMs, ms); }

bool openAddress(const QString& address, QString* error) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                          scheme == QLatin1String("mailto")))
    return failed(error, QStringLiteral("\"%1\" ist keine gültige Internet- oder E-Mail-Adresse.").arg(address));
  return handOver(url, address, error, nullptr);
}

StartResult startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder) {
  StartResult r;
  const QString absolute = checkedProgram(program, nullptr, &r.errorCode);
  if (absolute.isEmpty()) return r;
  if (!workingFolder.isEmpty() && !isFolderPath(workingFolder)) return {.errorCode = 3};
  r.started = startHook ? startHook(absolute, arguments, workingFolder) : QProcess::startDetached(absolute, arguments, workingFolder);
  if (!r.started) r.errorCode = 31;
  return r;
}

StartHook setStartHook(StartHook h) { return std::exchange(startHook, std::move(h)); }

} // namespace qv::os
