#include "platform/os/process.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

namespace qv::os {

namespace {

OpenHook& hook() {
  static OpenHook h;
  return h;
}

bool handOver(const QString& absolute, QString* error) {
  bool ok;
  if (hook()) ok = hook()(absolute);
  else ok = QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
  if (!ok && error) *error = QStringLiteral("Für \"%1\" wurde kein Programm zum Öffnen gefunden.").arg(absolute);
  return ok;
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
      "application/x-desktop", "application/x-appimage", "application/x-elf", "application/x-object",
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
bool startsLikeProgram(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(512);
  static const QByteArray magics[] = {
      QByteArray("\x7f" "ELF", 4), QByteArray("MZ"), QByteArray("#!"),
      QByteArray("\xfe\xed\xfa\xce", 4), QByteArray("\xfe\xed\xfa\xcf", 4),
      QByteArray("\xce\xfa\xed\xfe", 4), QByteArray("\xcf\xfa\xed\xfe", 4),
      QByteArray("\xca\xfe\xba\xbe", 4)};
  for (const QByteArray& m : magics)
    if (head.startsWith(m)) return true;
  // A desktop entry may begin with comments and blank lines.
  for (const QByteArray& line : head.split('\n')) {
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith('#')) continue;
    return t.startsWith("[Desktop Entry]");
  }
  return false;
}

} // namespace

ProcessResult runProcess(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         int timeoutMs, const std::function<void()>& idle) {
  ProcessResult r;
  QProcess p;
  p.setProgram(program);
  p.setArguments(arguments);
  if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.setInputChannelMode(QProcess::ForwardedInputChannel);
  p.start();
  if (!p.waitForStarted(-1)) {
    r.error = p.errorString();
    return r;
  }
  r.started = true;
  bool ended;
  if (idle) {
    constexpr int kSlice = 50;
    QElapsedTimer clock;
    clock.start();
    while (!(ended = p.waitForFinished(kSlice)) && p.state() != QProcess::NotRunning &&
           (timeoutMs < 0 || clock.elapsed() < timeoutMs))
      idle();
    ended = ended || p.state() == QProcess::NotRunning;
  } else {
    ended = p.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs) || p.state() == QProcess::NotRunning;
  }
  if (!ended) {
    p.kill();
    p.waitForFinished(-1);
    r.timedOut = true;
    r.error = QStringLiteral("Das Programm wurde nach %1 ms abgebrochen.").arg(timeoutMs);
    return r;
  }
  r.finished = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  if (!r.finished) r.error = p.errorString();
  return r;
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                   QString* error) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(arguments);
  if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
  p.setStandardInputFile(QProcess::nullDevice());
  if (p.startDetached()) return true;
  if (error) *error = p.errorString();
  return false;
}

QString documentRefusal(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists()) return QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(path);
  const QString target = fi.canonicalFilePath();
  struct stat st {};
  if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &st) != 0)
    return QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(path);
  if (!S_ISREG(st.st_mode)) return QStringLiteral("\"%1\" ist keine Datei.").arg(path);
  // Mode bits say nothing here: shares mounted from Windows show every file
  // as executable. What the file is decides.
  if (startsLikeProgram(target))
    return QStringLiteral("Die Datei \"%1\" ist ein Programm oder Skript und wird nicht geöffnet.").arg(path);
  for (const QString& name : {fi.fileName(), QFileInfo(target).fileName()}) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (programEndings().contains(suffix))
      return QStringLiteral("Die Datei \"%1\" ist ein Programm oder Skript und wird nicht geöffnet.").arg(path);
  }
  const QMimeDatabase db;
  for (const QMimeType& mt : {db.mimeTypeForFile(target, QMimeDatabase::MatchDefault),
                              db.mimeTypeForFile(target, QMimeDatabase::MatchContent)}) {
    for (const QString& t : programTypes()) {
      if (mt.inherits(t))
        return QStringLiteral("Die Datei \"%1\" ist ein Programm oder Skript und wird nicht geöffnet.").arg(path);
    }
  }
  return QString();
}

bool openDocument(const QString& path, QString* error) {
  const QString why = documentRefusal(path);
  if (!why.isEmpty()) {
    if (error) *error = why;
    return false;
  }
  return handOver(QFileInfo(path).canonicalFilePath(), error);
}

bool openFolder(const QString& path, QString* error) {
  const QFileInfo fi(path);
  if (!fi.isDir()) {
    if (error) *error = QStringLiteral("Der Ordner \"%1\" wurde nicht gefunden.").arg(path);
    return false;
  }
  return handOver(fi.canonicalFilePath(), error);
}

OpenHook setOpenHook(OpenHook h) {
  OpenHook previous = std::move(hook());
  hook() = std::move(h);
  return previous;
}

bool openAddress(const QString& address, QString* error) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                          scheme == QLatin1String("mailto"))) {
    if (error) *error = QStringLiteral("\"%1\" ist keine gültige Internet- oder E-Mail-Adresse.").arg(address);
    return false;
  }
  const bool ok = hook() ? hook()(url.toString()) : QDesktopServices::openUrl(url);
  if (!ok && error) *error = QStringLiteral("Für \"%1\" wurde kein Programm zum Öffnen gefunden.").arg(address);
  return ok;
}

namespace {
StartHook& startHook() {
  static StartHook h;
  return h;
}
} // namespace

StartResult startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder) {
  StartResult r;
  QString resolved = program;
  if (!program.contains(QLatin1Char('/'))) resolved = QStandardPaths::findExecutable(program);
  const QFileInfo fi(resolved);
  if (resolved.isEmpty() || !fi.exists()) {
    r.errorCode = 2;
    return r;
  }
  if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir()) {
    r.errorCode = 3;
    return r;
  }
  if (!fi.isFile() || !fi.isExecutable()) {
    r.errorCode = 5;
    return r;
  }
  const QString absolute = fi.absoluteFilePath();
  if (startHook()) r.started = startHook()(absolute, arguments, workingFolder);
  else r.started = QProcess::startDetached(absolute, arguments, workingFolder);
  if (!r.started) r.errorCode = 31;
  return r;
}

StartHook setStartHook(StartHook h) {
  StartHook previous = std::move(startHook());
  startHook() = std::move(h);
  return previous;
}

} // namespace qv::os
