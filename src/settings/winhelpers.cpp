#include "settings/winhelpers.h"

#include "platform/base/codepage.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/process.h"
#include "platform/os/system.h"
#include "platform/os/windows.h"
#include "platform/print/engine.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cerrno>
#include <unistd.h>

namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString commandText(const QString& command, const QStringList& arguments, const QStringList& parameters) {
  return QStringLiteral("Der Befehl >") + command + QStringLiteral("< mit dem Argument >") + arguments.join(' ') +
         QStringLiteral("< und Parameter >") + parameters.join(' ') + QStringLiteral("<");
}

// Keeps the shared registration of a program window and its caption in step
// with the widget's title.
class WindowTracker : public QObject {
public:
  explicit WindowTracker(QWidget* w) : QObject(w), widget_(w) {
    registration_ = os::WindowRegistration::create(w->windowTitle());
    w->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == widget_ && e->type() == QEvent::WindowTitleChange && registration_)
      registration_->setCaption(widget_->windowTitle());
    return false;
  }

private:
  QPointer<QWidget> widget_;
  std::unique_ptr<os::WindowRegistration> registration_;
};

// The print engine's preview class operations unless others are installed.
std::function<int()>& previewRegister() {
  static std::function<int()> f = print::registerPreviewClasses;
  return f;
}
std::function<int()>& previewUnregister() {
  static std::function<int()> f = print::unregisterPreviewClasses;
  return f;
}

} // namespace

std::optional<bool> APP_CREATEPROCESS(Window* owner, const QString& command, const QStringList& arguments,
                                      const QStringList& parameters, bool report, bool question) {
  const QString what = commandText(command, arguments, parameters);
  if (question && !FRAGEBOX(owner, QStringLiteral("Sicherheits-Anfrage"),
                            what + QStringLiteral(" soll ausgeführt werden.") + kCrLf + kCrLf +
                                QStringLiteral("Möchten Sie diesen Vorgang jetzt ausführen ?")))
    return std::nullopt;
  const os::ProcessResult r = os::runProcess(command, arguments + parameters);
  if (!r.started) {
    if (report) INFOBOX(owner, QStringLiteral("Fehler"), what + QStringLiteral(" konnte nicht ausgeführt werden."));
    return false;
  }
  if (report) {
    if (r.finished && r.exitCode == 0)
      INFOBOX(owner, QStringLiteral("Hinweis"), what + QStringLiteral(" wurde durchgeführt."));
    else
      INFOBOX(owner, QStringLiteral("Fehler"),
              what + QStringLiteral(" konnte nicht korrekt durchgeführt werden.") + kCrLf +
                  QStringLiteral("Exit-Fehler = ") + QString::number(uint(r.exitCode)));
  }
  return true;
}

bool ORDNERKOPIEREN(Window* owner, const QString& source, const QString& target, bool report) {
  const os::OpResult r = os::copyTree(source, target);
  if (!r.ok && report)
    FEHLERBOX(owner, QStringLiteral("Fehler bei Kopie"),
              QStringLiteral("Der Ordner ") + source + kCrLf + QStringLiteral("konnte nicht vollständig nach ") +
                  target + QStringLiteral(" kopiert werden:") + kCrLf + r.errors.mid(0, 10).join(kCrLf));
  return r.ok;
}

namespace {

// Removes folder strictly inside within: from within down every folder is
// handed out by the one before it (no link), so a folder swapped for a link
// on the way is refused instead of leading outside.
os::OpResult removeWithin(const QString& folder, const QString& within) {
  os::OpResult r;
  auto refuse = [&](const QString& why, int code) {
    r.fail(folder + why, code);
    os::setLastErrorCode(code);
    return r;
  };
  const QFileInfo abs(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
  const QString name = abs.fileName();
  if (folder.trimmed().isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return refuse(QStringLiteral(": kein zulässiger Ordner"), 87);
  const QString bound = QDir::cleanPath(QFileInfo(within).absoluteFilePath());
  const QString parent = abs.absolutePath();
  const QString notAllowed = QStringLiteral(": liegt nicht im erlaubten Ordner ") + within;
  if (within.isEmpty() || !os::pathWithin(parent, bound))
    return refuse(notAllowed, 5);
  const os::Folder holder = os::Folder::open(bound).below(parent.mid(bound.size()));
  if (!holder.valid()) {
    if (errno == ENOENT) return refuse(QStringLiteral(": Pfad nicht gefunden"), 3);
    return refuse(notAllowed, errno == ELOOP ? os::platformCodeBase + ELOOP : 5);
  }
  return os::removeTree(holder, QFile::encodeName(name));
}

} // namespace

bool ORDNERENTFERNEN(Window* owner, const QString& folder, const QString& within, bool report) {
  const os::OpResult r = removeWithin(folder, within);
  if (!r.ok && report)
    FEHLERBOX(owner, QStringLiteral("Fehler beim Löschen"),
              QStringLiteral("Der Ordner ") + folder + kCrLf +
                  QStringLiteral("konnte nicht vollständig entfernt werden:") + kCrLf +
                  r.errors.mid(0, 10).join(kCrLf));
  return r.ok;
}

QVector<WindowListEntry> GETALLTOPWINDOWSCAPTIONS() {
  QVector<WindowListEntry> out;
  for (const os::WindowInfo& w : os::openWindows()) out.push_back({w.handle, w.caption});
  return out;
}

QStringList GETALLTOPLEVELWINDOWS() {
  QStringList out;
  for (const os::WindowInfo& w : os::openWindows()) out << w.handle;
  return out;
}

QStringList GETALLTHREADWINDOWS() {
  QStringList out;
  for (const os::WindowInfo& w : os::openWindows())
    if (w.pid == ::getpid()) out << w.handle;
  return out;
}

QString GETWINDOWCAPTION(const QString& handle) {
  for (const os::WindowInfo& w : os::openWindows())
    if (w.handle == handle) return w.caption.left(1023).trimmed();
  return QString();
}

void REGISTERPROGRAMWINDOW(QWidget* window) {
  if (window) new WindowTracker(window);
}

bool DATEI_OFFEN(Window* owner, const QString& fileName, const QString& kind) {
  RESSOURCENINFO(owner);
  const QVector<WindowListEntry> list = GETALLTOPWINDOWSCAPTIONS();
  bool result = false;
  for (const WindowListEntry& w : list) {
    if (w.caption.isEmpty() || w.handle.isEmpty() || !w.caption.contains(fileName)) continue;
    QApplication::beep();
    INFOBOX(owner,
            QStringLiteral("Hinweis auf eine bereits geöffnete Datei (") + QString::number(list.size()) +
                QStringLiteral(")"),
            QStringLiteral("Eine Datei mit dem Namen: ") + kCrLf + w.caption + kCrLf +
                QStringLiteral("ist bereits in einer Instanz geöffnet!") + kCrLf +
                QStringLiteral("Die aktuell auszugebende ") + (kind.isEmpty() ? QString() : kind + QLatin1Char('-')) +
                QStringLiteral("Datei >") + fileName + QStringLiteral("< kann nicht ausgeführt werden.") + kCrLf +
                kCrLf + QStringLiteral("Bitte schließen Sie erst die bereits geöffnete Datei."));
    result = true;
  }
  return result;
}

int RESSOURCENINFO(Window* owner, int minFreePercent) {
  const os::MemoryStatus m = os::memoryStatus();
  // Figures that cannot be read give no warning.
  const int percent = m.totalBytes > 0 ? m.freePercent() : 100;
  if (G().GLRESSOURCENHINWEIS && percent < minFreePercent) {
    const bool again = FRAGEBOX(
        owner, QStringLiteral("Hinweis"),
        QStringLiteral("Die Systemresourcen Ihres Windows-Betriebssystems sind niedriger als ") +
            QString::number(minFreePercent) + QStringLiteral("%, aktuell ") +
            QString::number(percent) + QStringLiteral("%") + kCrLf +
            QStringLiteral("Die Überprüfung auf bereits geöffnete Programme oder Dateien kann möglicherweise nicht "
                           "korrekt ausgeführt werden.") +
            kCrLf + QStringLiteral("Das kann zu einem Abbruch dieses Programmes führen.") + kCrLf + kCrLf +
            QStringLiteral("Soll diese Information während dieser Programm-Session weiter angezeigt werden ?"));
    if (!again) G().GLRESSOURCENHINWEIS = false;
  }
  return percent;
}

QString GETUSER() {
  const QString name = os::userName();
  return name.isEmpty() ? QString(32, QLatin1Char(' ')) : name;
}

QString OSVERSION(bool show) {
  QString text = os::osDescription().trimmed();
  if (base::lowerText(text).contains(QLatin1String("unknown"))) {
    QString name;
    if (text.contains(QLatin1String("6.0"))) name = QStringLiteral("VISTA oder Server 2008");
    else if (text.contains(QLatin1String("6.1"))) name = QStringLiteral("Windows 7");
    else if (text.contains(QLatin1String("6.2"))) name = QStringLiteral("Windows 8 oder Server 2012");
    else name = QStringLiteral("unbekannter Name des Betriebssystems");
    const int paren = text.indexOf(QLatin1Char('('));
    if (paren >= 0) text = name + QLatin1Char(' ') + text.mid(qMax(paren - 1, 0));
  }
  if (show) INFOBOX(nullptr, QString(), text);
  return text;
}

void setPreviewClassOperations(std::function<int()> registerClass, std::function<int()> unregisterClass) {
  // Empty operations fall back to the print engine's own.
  previewRegister() = registerClass ? std::move(registerClass) : std::function<int()>(print::registerPreviewClasses);
  previewUnregister() =
      unregisterClass ? std::move(unregisterClass) : std::function<int()>(print::unregisterPreviewClasses);
}

bool VORSCHAUANMELDEN() { return !previewRegister() || previewRegister()() == 0; }
bool VORSCHAUABMELDEN() { return !previewUnregister() || previewUnregister()() == 0; }

} // namespace qv
