#include "shell/appstart.h"

#include "platform/base/clock.h"
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/desktop/termination.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/os/windows.h"
#include "settings/dates.h"
#include "settings/geometry.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "settings/winhelpers.h"
#include "shell/helpwindow.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/reindex.h"
#include "shell/shellmenu.h"
#include "shell/shellwindow.h"
#include "shell/start_wnd.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>
#include <QTranslator>


namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void waitPumped(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    desktop::pumpEvents();
    QThread::msleep(10);
  }
}

bool loadLanguageModule(const QString& folder) {
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
    delete translator;
    return false;
  }
  qApp->installTranslator(translator);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // German collation: "Ä" sorts with "A", before "B".
  QCollator collator(QLocale(QLocale::German, QLocale::Germany));
  return collator.compare(QStringLiteral("Äpfel"), QStringLiteral("Birnen")) < 0;
}

QString stampDisplay(const QString& stamp) {
  // "yyyymmdd hh:mm:ss" as "dd.mm.yyyy hh:mm:ss".
  return DTOC(STOD(stamp.left(8))) + u' ' + stamp.right(8);
}

} // namespace

StartHooks& startHooks() {
  static StartHooks hooks;
  return hooks;
}

void HOLEBERUFE(desktop::Window*) {
  Globals& g = G();
  g.GABERUFE = {QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
                QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Systemelektronik"),
                QStringLiteral("Maschinen- und Antriebstechnik"), QStringLiteral("Geräte+Systemtechnik"),
                QStringLiteral("Bürosystemtechnik")};
  g.GABERUFKURZ = {QStringLiteral("EnGeb"),  QStringLiteral("Auto"),    QStringLiteral("ITKo"),
                   QStringLiteral("System"), QStringLiteral("Masch"),   QStringLiteral("ITGeSys"),
                   QStringLiteral("ITBuero")};
}

bool PRUEFTASK(desktop::Window* owner, const QString& captionPart, const QString& secondPart,
               int minFreePercent) {
  RESSOURCENINFO(owner, minFreePercent);
  const QStringList search = {captionPart,
                              secondPart.isEmpty() ? QString::fromLatin1(kPrintProgramCaptionPart) : secondPart};
  const QVector<WindowListEntry> windows = GETALLTOPWINDOWSCAPTIONS();
  const int cut = captionPart.lastIndexOf(QLatin1String(" *"));
  const QString starting = cut >= 0 ? captionPart.left(cut) : captionPart;
  bool found = false;
  for (const QString& text : search) {
    for (const WindowListEntry& w : windows) {
      if (w.caption.isEmpty() || w.handle.isEmpty() || !w.caption.contains(text, Qt::CaseSensitive)) continue;
      QApplication::beep();
      INFOBOX(owner, QStringLiteral("Hinweis"),
              QStringLiteral("Das Programm: ") + kCrLf + w.caption + kCrLf +
                  QStringLiteral("aus der QV-Programm-Familie ist bereits in einer Instanz geöffnet!") + kCrLf +
                  QStringLiteral("Das aktuell gestartete Programm >") + starting +
                  QStringLiteral("< kann nicht ausgeführt werden.") + kCrLf + kCrLf +
                  QStringLiteral("Bitte schließen Sie erst die andere Anwendung."));
      found = true;
    }
  }
  return found;
}

APPSTART::APPSTART(StartOptions options) : options_(std::move(options)) {}

APPSTART::~APPSTART() {
  if (shell_ && !cleaned_) {
    G().GLBEENDEN = true;
    shell_->close();
  }
  shell_.reset();
  registration_.reset();
}

bool APPSTART::end(int step) {
  endedAt_ = step;
  if (shell_) {
    G().GLBEENDEN = true;
    shell_->close();
    shell_.reset();
  }
  registration_.reset();
  DATABASECLOSE();
  return false;
}

void APPSTART::START() {
  Globals& g = G();
  // 1, 2: program identity and the run's table options.
  g.GCTITEL = QStringLiteral("Veduzedirurevuv Adiv 1+2");
  // A box shown without a caption carries the program's title.
  desktop::setProgramCaption(g.GCTITEL);
  g.GCVERSION = QStringLiteral("23/11/20");
  g.GCCRYPTKEY.clear();  // the start password is stored as a hash: no key
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  SETDELETED(false);
  // 3: program folder.
  QString folder = options_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.programFolder;
  g.GCPROGRAMMPFAD = BACKSLASH2PFAD(folder);
  // 4, 5
  g.GLBEENDEN = true;
  g.GLRESSOURCENHINWEIS = true;
  g.GLWARNGRDAT = true;
  if (options_.wait) options_.wait();
  else waitPumped(500);
  // 6, 7: settings.
  g.GCAPPKEY = QStringLiteral("Daduzadiredadure");
  REGDATENAUSLESEN(nullptr, QStringLiteral("Start"));
  // 8
  if (g.GCDATENPFAD.trimmed().isEmpty()) {
    INFOBOX(nullptr, QStringLiteral("Benutzer-Datenpfad"),
            QStringLiteral("Fehlender Eintrag oder Problem bei Zugriff auf den Datenpfad in der Registry.") + kCrLf +
                QStringLiteral("Möglicherweise haben Sie nicht genügend Rechte um dieses Programm auszuführen.") +
                kCrLf +
                QStringLiteral("Versuch: Installieren Sie das Programm in einem anderen Programmpfad, z.B. ..\\Apps.") +
                kCrLf + QStringLiteral("Andernfalls kontaktieren Sie bitte den Administrator. Abbruch des Programmes."));
    endedAt_ = 8;
    return;
  }
  // 9: visual styles.
  if (!g.GLVISUAL)
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(classic);
  // 10: the main window, hidden.
  shell_ = std::make_unique<STANDARDSHELLWINDOW>(nullptr);
  STANDARDSHELLWINDOW* shell = shell_.get();
  installHelp();
  // 11: start password.
  if (g.GLPWSTART) {
    int result = PASSW_WND::Refused;
    const CodeVerifier code = startPasswordVerifier();
    // A stored password that cannot be read keeps the program shut; the box
    // says how the administrator resets it.
    if (damagedStartPasswordBox(shell, code)) {
      end(11);
      return;
    }
    {
      PASSW_WND lock(shell, code);
      if (lock.SETUP(true)) result = lock.SHOW(desktop::Dialog::Modal);
      else lock.ENDDIALOG(PASSW_WND::Refused);
    }
    if (result == PASSW_WND::Refused) {
      end(11);
      return;
    }
  }
  // 12: single instance; the check and this program's entry in the window
  // list under one lock.
  {
    // A window list that cannot be used would let every start through.
    const QString problem = os::windowRegistryProblem();
    if (!problem.isEmpty()) {
      FEHLERBOX(shell, QStringLiteral("Fehler"), problem);
      end(12);
      return;
    }
    auto lock = os::WindowListLock::take();
    const QString searched = g.GCTITEL + QStringLiteral(" * Version");
    if (PRUEFTASK(shell, searched)) {
      end(12);
      return;
    }
    registration_ = os::WindowRegistration::create(searched + u' ' + g.GCVERSION);
  }
  // 13: language module.
  if (!loadLanguageModule(options_.translationsFolder)) {
    FEHLERBOX(shell, QStringLiteral("Fehler"), QStringLiteral("Nationalitäts-Modul GERMAN.DLL konnte nicht geladen werden !"));
    end(13);
    return;
  }
  // 14: paths. A data path that is a link the program does not follow is
  // named as such first, before any box that would take it for missing; so
  // is a current period folder that is such a link.
  if (refusedDataPathBox(shell, g.GCDATENPFAD) || refusedPeriodFolderBox(shell, g.GCDATENPFAD, ZEITRAUM().left(6))) {
    end(14);
    return;
  }
  g.GCDBFPFAD = g.GCDATENPFAD;
  g.GCSTRUKTURPFAD = g.GCDATENPFAD + QStringLiteral("Struktur/");
  g.GCTEMPPFAD = TEMPPATHREG(shell);
  // What a killed run left there (a protocol stopped before it took its name).
  removeStoppedProtocols(g.GCTEMPPFAD);
  // 15: update check (the maintenance part decides whether it is due).
  if (startHooks().updateCheck && startHooks().updateCheck(*shell)) {
    end(15);
    return;
  }
  if (startHooks().dataPathRecovery) startHooks().dataPathRecovery(*shell);
  // The data folder is opened and held for the run from here on.
  os::reopenDataRoot();
  // 16: period folders of a separate data path.
  if (!g.GCDATENPFAD.isEmpty() && g.GCDATENPFAD != g.GCINSTALLPFAD &&
      !ZEITORDNERCOPY(shell, g.GCDATENPFAD, g.GCINSTALLPFAD)) {
    end(16);
    return;
  }
  // 17: data path check.
  if (!PRUEFDATENPFAD(shell, g.GCDATENPFAD, QStringLiteral("DEVUDAZI.DBF"))) {
    shell->KPLSICHIMPORTNOT();
    end(17);
    return;
  }
  // A data folder whose name others can replace is named once.
  if (const QString exposed = os::dataRootExposure(); !exposed.isEmpty())
    desktop::warnBox(shell, QStringLiteral("Datenpfad"), exposed);
  // 18: stale-table warning.
  if (!g.GCUSERDATE.trimmed().isEmpty()) {
    const QString stamp = examineeTableStamp();
    if (!stamp.isEmpty() && stamp != g.GCUSERDATE) {
      QApplication::beep();
      desktop::warnBox(shell, QStringLiteral("Warnung und Hinweis"),
                       QStringLiteral("Die im aktuell gewählten Pfad") + kCrLf + g.GCDATENPFAD + kCrLf +
                           QStringLiteral("vorhandene Prüflingsdatenbank wurde zuletzt am ") + stampDisplay(stamp) +
                           QStringLiteral(" bearbeitet.") + kCrLf +
                           QStringLiteral("Gespeichert wurde auf diesem Rechner aber ein letztes Änderungsdatum vom ") +
                           stampDisplay(g.GCUSERDATE) + kCrLf + kCrLf +
                           QStringLiteral("Prüfen Sie, ob eine passendere Datenbank vorliegt."));
    }
  }
  // 19
  const QDateTime now = base::now();
  SAVEREG_HKCU(QStringLiteral("LastSession"), DTOC(now.date()) + u' ' + now.toString(QStringLiteral("hh:mm")));
  // 20 to 22: table driver, tables, indexes.
  TREIBERWAHL();
  if (!DAT_PRUEF(shell)) {
    end(21);
    return;
  }
  if (!shell->INDEX_PRUEF()) {
    end(22);
    return;
  }
  if (startHooks().stoppedRuns) startHooks().stoppedRuns(*shell);
  // 23 to 27
  HOLEBERUFE(shell);
  if (!PRUEFZEITSTRUC(shell)) {
    end(24);
    return;
  }
  if (!GUELTIGEVERSION(shell)) {
    end(26);
    return;
  }
  RECHTE(shell);
  // 28, 29
  g.GLBEENDEN = false;
  const QString caption = g.GCTITEL + QStringLiteral(" * Version ") + g.GCVERSION +
                          QStringLiteral(" * aktueller Daten-Pfad = ") + g.GCDATENPFAD;
  shell->setWindowTitle(caption);
  if (registration_) registration_->setCaption(caption);
  // 30: geometry and showing.
  RegList place = GETREGISTRY(shell, QString(),
                              {regRequest(QStringLiteral("OriginX"), 25), regRequest(QStringLiteral("OriginY"), 25),
                               regRequest(QStringLiteral("Breite"), 25), regRequest(QStringLiteral("Hoehe"), 25)});
  const auto number = [](const RegEntry& e) {
    bool ok = false;
    const int n = e.text.trimmed().toInt(&ok);
    return ok ? n : 0;
  };
  const int x = number(place[0]), y = number(place[1]), w = number(place[2]), h = number(place[3]);
  if (w > 0 && h > 0) shell->resize(w, h);
  const QPoint corrected = FENSTERPOS(x, y, shell->width(), shell->height());
  if (corrected.x() != 0 && corrected.y() != 0) shell->move(corrected);
  if (corrected.x() <= 0)
    if (QScreen* s = shell->screen()) shell->move(s->availableGeometry().center() - shell->rect().center());
  shell->show();
  shell->raise();
  // From here on a logout or shutdown (SIGTERM) ends the program as its own
  // end does, so that the window's place and the table's stamp are saved.
  termination_ = std::make_unique<desktop::TerminationWatch>([this] { endOnTermination(); });
  // 31: brushes (the grey of this moment's dialog face).
  g.GOBRUSHGRAU = QApplication::palette().color(QPalette::Window);
  // 32
  VORSCHAUANMELDEN();
  // 33: trade code check.
  const long long trade = base::parseInteger(g.GCBERUF);
  if (trade < 1 || trade > 7)
    INFOBOX(shell, QStringLiteral("Fehler"),
            QStringLiteral("Der Eintrag für den Fachbereich in der Registry ist fehlerhaft !") + kCrLf +
                QStringLiteral("Wählen Sie im Menü: OPTIONEN-System/Pfade, wählen Sie einen Fachbereich, Speichern Sie."));
  // 34: rebuild marker.
  rebuildWhereMarked(*shell);
  // 35: start information.
  if (g.GLSTARTINFO) {
    START_WND info(shell);
    if (info.SETUP()) info.SHOW(desktop::Dialog::Modal);
  }
  if (!options_.runEventLoop) return;
  // 36: the working time of the program.
  if (shell_ && shell_->isVisible()) {
    QEventLoop loop;
    QObject::connect(shell_.get(), &STANDARDSHELLWINDOW::closed, &loop, &QEventLoop::quit);
    loop.exec();
  }
  cleanUp();
}

void APPSTART::endOnTermination() {
  Globals& g = G();
  // Nobody is there to answer a question: the end asks none, and a running
  // walk stops at its next record.
  g.GLBEENDEN = true;
  g.GLABBRUCH = true;
  desktop::endModalWindows();
  if (shell_) shell_->close();
}

bool APPSTART::finish() {
  if (!shell_ || cleaned_) return true;
  if (!shell_->close()) return false;
  cleanUp();
  return true;
}

void APPSTART::cleanUp() {
  if (cleaned_) return;
  cleaned_ = true;
  // 37
  VORSCHAUABMELDEN();
  DATABASECLOSE();
  auto pending = shell_ ? shell_->takePendingStart() : std::nullopt;
  shell_.reset();
  // The program has left the window list before anything it starts looks.
  registration_.reset();
  termination_.reset();
  if (pending) {
    const os::StartResult r = os::startProgram(pending->program, pending->arguments, pending->workingFolder);
    if (!r.started && !pending->failCaption.isEmpty()) INFOBOX(nullptr, pending->failCaption, pending->failText);
  }
}

} // namespace qv
