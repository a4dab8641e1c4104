/*
 * Runs the main window. The constructor builds the painted MDI area, a status bar whose text
 * clears itself after a minute, a clock that ticks every second, and the menu whose actions call
 * runCommand with the chosen handler name. Other windows register in a child list that holds a
 * guarded pointer to each widget, so GETCHILD and SENDTOCHILDREN skip closed ones. runCommand
 * checks the command, shows the data-folder box for data-path commands, then calls its own member
 * or a registered opener. Closing goes through QUERYCLOSE, which stores session values, asks the
 * end questions and clears the update check's temp files.
 */
#include "shell/shellwindow.h"

#include "platform/base/clock.h"
#include "platform/desktop/help.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/dates.h"
#include "settings/geometry.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/registry.h"
#include "shell/childwindows.h"
#include "shell/commands.h"
#include "shell/dbfneu.h"
#include "shell/reindex.h"
#include "shell/mdibackground.h"
#include "shell/shellexec.h"
#include "shell/shellmenu.h"
#include "shell/shellpictures.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QSet>
#include <QStatusBar>
#include <QTimer>

#include <sys/stat.h>

namespace qv {

namespace {
// Line break for box texts and the background title, which both join their lines with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// Returns empty when the data path is empty, the table is not found or its file facts cannot be
// read. Otherwise it formats the stored modification second as local time.
QString examineeTableStamp() {
  const QString path = os::findPath(G().GCDATENPFAD, QStringLiteral("Devudazi.DBF"));
  if (G().GCDATENPFAD.isEmpty() || path.isEmpty()) return QString();
  os::trust::Facts st;
  if (!os::factsOfPath(path, st, true)) return QString();
  const QDateTime t = QDateTime::fromSecsSinceEpoch(st.mtimeSec);
  return t.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
}

// The leading empty entry makes the joined text start with CR LF, so the title begins one line
// down; the test checks that prefix.
QString shellTitleText() {
  return QStringList{QString(), QStringLiteral("Veduzedirurevuv Adiv 1+2"), QStringLiteral("Bewertungsprogramm"),
                     QStringLiteral("für"), QStringLiteral("Elektroniker (TAVO-NRW)"),
                     QStringLiteral("VO1999 bis VO2008")}
      .join(kCrLf);
}

// dynamic_cast gives null both when no shell is found and when the shell found is some other kind
// of window.
STANDARDSHELLWINDOW* shellOf(desktop::Window* window) {
  return dynamic_cast<STANDARDSHELLWINDOW*>(desktop::findShell(window));
}

STANDARDSHELLWINDOW::STANDARDSHELLWINDOW(desktop::Window* owner) : QMainWindow(nullptr), desktop::Window(owner) {
  setObjectName(QStringLiteral("STANDARDSHELLWINDOW"));
  area_ = new GradientMdiArea(this);
  setCentralWidget(area_);
  setMinimumSize(820, 500);
  // Must follow the creation of area_, because SHELLWITHGRADIENT writes through that pointer.
  SHELLWITHGRADIENT(shellTitleText());
  // Records marked deleted are hidden from here on.
  SETDELETED(true);
  statusText_ = new QLabel(this);
  clock_ = new QLabel(this);
  clock_->setObjectName(QStringLiteral("Uhr"));
  clock_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar()->addWidget(statusText_, 1);
  statusBar()->addPermanentWidget(clock_);
  // A status text reports what just happened: it goes at the next command or
  // after a minute, so a closing text such as "Ende der Indizierung" does not
  // stay for the rest of the session.
  statusClear_ = new QTimer(this);
  statusClear_->setSingleShot(true);
  statusClear_->setInterval(60 * 1000);
  connect(statusClear_, &QTimer::timeout, this, [this] { statusText_->clear(); });
  auto* tick = new QTimer(this);
  const auto showTime = [this] { clock_->setText(base::now().toString(QStringLiteral("hh:mm:ss"))); };
  connect(tick, &QTimer::timeout, this, showTime);
  tick->start(1000);
  // Called once by hand so the clock is not blank during the first second, before the timer fires.
  showTime();
  // Built after the status bar exists. Each chosen action reaches runCommand with no owner and no
  // arguments.
  menu_ = std::make_unique<EMPTYSHELLMENU>(this, [this](const QString& handler) { runCommand(handler); });
  setWindowIcon(programIcon());
  setWindowTitle(G().GCTITEL + QStringLiteral(" Version ") + G().GCVERSION);
  printer_ = std::make_unique<QPrinter>();
  desktop::enableHelp(this, QStringLiteral("QV1.chm"), QStringLiteral("Inhalt"));
}

STANDARDSHELLWINDOW::~STANDARDSHELLWINDOW() {
  // Child windows close while the main window is whole: their closing steps
  // use its services (a browser's index rebuild, the child list).
  if (area_) area_->closeAllSubWindows();
  // The menu's actions belong to the window; the menu object goes first.
  menu_.reset();
}

// Child windows --------------------------------------------------------------------

STANDARDSHELLWINDOW* STANDARDSHELLWINDOW::REGISTERCHILD(desktop::Window* child) {
  // A null child or one already listed leaves the list unchanged. Returning this lets calls chain,
  // as in the child-list test.
  if (!child) return this;
  for (const Child& c : children_)
    if (c.window == child) return this;
  // The QPointer turns null when the widget is destroyed, which is how a child that never
  // unregistered is recognised later.
  children_.append({child, QPointer<QWidget>(child->widget())});
  return this;
}

// Removes only the first matching entry; a window that is not listed is a no-op.
STANDARDSHELLWINDOW* STANDARDSHELLWINDOW::UNREGISTERCHILD(desktop::Window* child) {
  for (int i = 0; i < children_.size(); ++i)
    if (children_[i].window == child) {
      children_.removeAt(i);
      break;
    }
  return this;
}

bool STANDARDSHELLWINDOW::GETCHILD(const QString& name) const {
  for (const Child& c : children_)
    if (c.widget && c.window->resourceName().toUpper() == name.toUpper()) return true;
  return false;
}

void STANDARDSHELLWINDOW::SENDTOCHILDREN(const QString& method) {
  // A copy: a child may register or unregister while it is called.
  const QVector<Child> list = children_;
  for (const Child& c : list) {
    // A child whose widget is gone is passed over (it closed without unregistering).
    if (!c.widget) continue;
    // Only windows that implement the matching interface are called; any other method name does
    // nothing.
    if (method == QLatin1String("ICONIZECHILD")) {
      if (auto* w = dynamic_cast<IconizeChild*>(c.window)) w->ICONIZECHILD();
    } else if (method == QLatin1String("RESIZECHILD")) {
      if (auto* w = dynamic_cast<ResizeChild*>(c.window)) w->RESIZECHILD();
    }
  }
}

int STANDARDSHELLWINDOW::childCount() const { return int(children_.size()); }

QPrinter* STANDARDSHELLWINDOW::PRINTER() { return printer_.get(); }
QMdiArea* STANDARDSHELLWINDOW::mdiArea() { return area_; }

STANDARDSHELLWINDOW* STANDARDSHELLWINDOW::SHELLWITHGRADIENT(const QString& text) {
  area_->setGradientText(text);
  return this;
}

void STANDARDSHELLWINDOW::SETSTATUSTEXT(const QString& text) {
  statusText_->setText(text);
  // Restarting the single-shot timer gives each new text its own full minute.
  statusClear_->start();
  // repaint paints at once, so the text appears even while a long operation keeps the event loop
  // from running.
  statusBar()->repaint();
}

QString STANDARDSHELLWINDOW::statusText() const { return statusText_->text(); }

// Calls nest through a counter. For true, true, false the wait cursor stays; the second false
// restores it. A false at zero is ignored, so unmatched calls cannot go negative.
void STANDARDSHELLWINDOW::SETBUSYPOINTER(bool busy) {
  if (busy) {
    if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busy_ > 0 && --busy_ == 0) {
    QApplication::restoreOverrideCursor();
  }
}

void STANDARDSHELLWINDOW::HAUPTMENUE(bool enable) { qv::HAUPTMENUE(this, enable); }

bool STANDARDSHELLWINDOW::REINDEX(bool ask, const QString& table, const QString& tag, bool chains) {
  return qv::REINDEX(*this, ask, table, tag, chains);
}
bool STANDARDSHELLWINDOW::INDEX_PRUEF() { return qv::INDEX_PRUEF(*this); }
void STANDARDSHELLWINDOW::DBFNEU() { qv::DBFNEU(*this); }
void STANDARDSHELLWINDOW::TABELLENLOESCH() { qv::TABELLENLOESCH(*this); }

// Program end ------------------------------------------------------------------------

std::optional<STANDARDSHELLWINDOW::PendingStart> STANDARDSHELLWINDOW::takePendingStart() {
  // Handing out and clearing in one step means a pending start is taken only once.
  auto p = pendingStart_;
  pendingStart_.reset();
  return p;
}

bool STANDARDSHELLWINDOW::QUERYCLOSE() {
  Globals& g = G();
  const QDateTime now = base::now();
  // LastSession is stored on every call, even when the user then answers No to ending.
  RegList values = {{QStringLiteral("LastSession"), DTOC(now.date()) + u' ' + now.toString(QStringLiteral("hh:mm"))}};
  // A window that was never shown has no place worth storing, and an end
  // before the start-up finished leaves the table's stamp as it was.
  if (everShown_) {
    // Width and height come from geometry(), while the origin comes from pos().
    const QRect frame = geometry();
    values << RegEntry{QStringLiteral("OriginX"), QString::number(pos().x())}
           << RegEntry{QStringLiteral("OriginY"), QString::number(pos().y())}
           << RegEntry{QStringLiteral("Breite"), QString::number(frame.width())}
           << RegEntry{QStringLiteral("Hoehe"), QString::number(frame.height())}
           << RegEntry{QStringLiteral("UserDate"), examineeTableStamp()};
  }
  // Stored before the GLBEENDEN check, so a forced end writes the values too.
  SAVEREGISTRY(this, QStringLiteral("HKCU"), QString(), values, false);
  // A forced end asks nothing and returns before the temp cleanup, so the update-check files stay.
  if (g.GLBEENDEN) return true;

  if (g.GLDATENGEAENDERT) {
    // The backup question appears only while a SICHERN window is registered. A Yes runs it before
    // the end question.
    if (hasCommandWindow(QStringLiteral("SICHERN")) &&
        FRAGEBOX(this, QStringLiteral("Programm-Ende"),
                 QStringLiteral("Haben Sie bereits eine zusätzliche Daten-Sicherung") + kCrLf +
                     QStringLiteral("der von Ihnen geänderten Datenbanken erstellt ?") + kCrLf + kCrLf +
                     QStringLiteral("Möchten Sie diese Datensicherung jetzt ausführen ?")))
      SICHERN();
    // The takeover question appears only when the user data path differs from the installation
    // path.
    if (g.GCDATENPFAD != g.GCINSTALLPFAD &&
        FRAGEBOX(this, QStringLiteral("Programm-Ende"),
                 QStringLiteral("Der Nutzer-Datenpfad ist nicht der Standard-Daten-Installationspfad.") + kCrLf +
                     QStringLiteral("Zur Sicherheit sollten die aktuellen Prüflings- und Prüfer-Daten auch in den "
                                    "Standard-Daten-Installationspfad auf Ihrem Rechner übernommen werden.") +
                     kCrLf + kCrLf + QStringLiteral("Möchten Sie diese Datenübernahme (ohne Tabellen) jetzt ausführen ?")))
      takeOverData();
  }
  // Asked on every end that is not forced. Its answer is returned only after the cleanup below, so
  // the files go even when the user says No.
  const bool end = FRAGEBOX(this, QStringLiteral("Programm-Ende"),
                            QStringLiteral("Möchten Sie die Anwendung wirklich beenden ?"));
  // The update check's two files in the temp folder; only plain names inside it.
  if (!g.GCTEMPPFAD.isEmpty()) {
    // Read without a box: the value belongs to the update check, and a box
    // at every end about it would tell the user nothing to act on.
    const QString version =
        GETREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("DateiVersion"), false);
    // The first name is whatever the registry holds for DateiVersion, which is empty when the
    // value is missing; the second is fixed.
    for (const QString& name : {version, QStringLiteral("Response.txt")}) {
      const QString plain = name.trimmed();
      // Empty, dot and separator-bearing names are skipped, so a stored "../fremd.txt" cannot
      // reach a file outside the temp folder.
      if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String("..") ||
          plain.contains(QLatin1Char('/')) || plain.contains(QLatin1Char('\\')))
        continue;
      // The name is appended directly, so GCTEMPPFAD needs its trailing separator.
      os::removeFile(g.GCTEMPPFAD + plain);
    }
  }
  return end;
}

void STANDARDSHELLWINDOW::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open. closed is emitted only after the event was accepted.
  if (!QUERYCLOSE()) {
    event->ignore();
    return;
  }
  event->accept();
  QMainWindow::closeEvent(event);
  emit closed();
}

void STANDARDSHELLWINDOW::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Skips moves made while hidden, so positioning before the first show is not passed to
  // FENSTERPOSNEW.
  if (isVisible()) FENSTERPOSNEW(this, false);
}

void STANDARDSHELLWINDOW::showEvent(QShowEvent* event) {
  everShown_ = true;
  QMainWindow::showEvent(event);
}

// Commands ------------------------------------------------------------------------------

bool STANDARDSHELLWINDOW::commandAvailable(const QString& handler) const {
  if (!commandByHandler(handler)) return false;
  // A known handler that needs a window is available only once that window is registered.
  return !needsRegisteredWindow(handler) || hasCommandWindow(handler);
}

bool STANDARDSHELLWINDOW::openRegistered(const QString& handler, desktop::Window* owner, const QVariantList& args) {
  if (!hasCommandWindow(handler)) return false;
  // Returns true once a window is registered; the owner falls back to the main window.
  if (CommandOpener open = commandWindow(handler)) open(*this, owner ? owner : this, args);
  return true;
}

bool STANDARDSHELLWINDOW::runCommand(const QString& handler, desktop::Window* owner, const QVariantList& args) {
  if (!commandAvailable(handler)) return false;
  SETSTATUSTEXT(QString());
  // A window on the data path after the data folder was replaced: the
  // restart text once, before any box of the window itself ("fehlt", "Fehler").
  static const QSet<QString> onDataPath = {
      QStringLiteral("QV1ERFASSEN"), QStringLiteral("QV2ERFASSEN"),  QStringLiteral("PRUEFLINGDB"),
      QStringLiteral("AVNRWECHSEL"), QStringLiteral("PRUEFERDB"),    QStringLiteral("KONFIG"),
      QStringLiteral("DRUCKTABELLE"), QStringLiteral("PLAUSIBILITAET"), QStringLiteral("DRUCKEN"),
      QStringLiteral("LAUFZETTEL"),  QStringLiteral("STATISTIK"),    QStringLiteral("PLISTE"),
      QStringLiteral("DBFIMPORT"),   QStringLiteral("CSVIMPORT"),    QStringLiteral("CSVEXPORT"),
      QStringLiteral("ESCAPEIMPORT"), QStringLiteral("ODAVIMPORT"),  QStringLiteral("ESCAPEOUT"),
      QStringLiteral("ODAVOUT"),     QStringLiteral("BUEIMPORT"),    QStringLiteral("BUEOUT"),
      QStringLiteral("PUNKTEIMPORT"), QStringLiteral("DB_TOOLS"),    QStringLiteral("REINDEX"),
      QStringLiteral("REORG"),       QStringLiteral("DBFNEU"),
  };
  // When dataFolderReplacedBox returns true, the handler is skipped but the command still counts
  // as handled.
  if (onDataPath.contains(handler) && dataFolderReplacedBox(owner ? owner : this)) return true;
  if (handler == QLatin1String("FILEEXIT")) FILEEXIT();
  else if (handler == QLatin1String("FILEPRINTERSETUP")) FILEPRINTERSETUP();
  else if (handler == QLatin1String("HELPABOUTDIALOG")) HELPABOUTDIALOG();
  else if (handler == QLatin1String("HILFEMENUE")) HILFEMENUE();
  else if (handler == QLatin1String("HILFEINDEX")) HILFEINDEX();
  else if (handler == QLatin1String("STARTHILFE")) STARTHILFE();
  else if (handler == QLatin1String("INTERNETURL")) INTERNETURL();
  else if (handler == QLatin1String("DELETETEMP")) DELETETEMP(owner);
  else if (handler == QLatin1String("REINDEX")) REINDEX();
  else if (handler == QLatin1String("DBFNEU")) DBFNEU();
  else if (handler == QLatin1String("REORG")) REORG();
  else if (handler == QLatin1String("DATENPFADSCHNELL")) DATENPFADSCHNELL();
  else if (handler == QLatin1String("KONFIG")) KONFIG();
  else if (handler == QLatin1String("DATAWINDOW")) DATAWINDOW();
  else if (handler == QLatin1String("RECHERCHE")) RECHERCHE();
  else if (handler == QLatin1String("DRUCKNIEDERZEUG")) DRUCKNIEDERZEUG();
  else if (handler == QLatin1String("KPLSICHIMPORT")) KPLSICHIMPORT(args.value(0).toBool());
  else return openRegistered(handler, owner, args);
  return true;
}

} // namespace qv
