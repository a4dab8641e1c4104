#include "printprogram/druckstart.h"
#include "shell/helpwindow.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/os/process.h"
#include "printprogram/varianten.h"
#include "dialogs/warte_wnd.h"
#include <optional>

#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/desktop/termination.h"
#include "platform/os/windows.h"
#include "platform/xbase/table.h"
#include "printprogram/dokschutz.h"
#include "printprogram/druckprogramm_wnd.h"
#include "printprogram/vorlagen.h"
#include "settings/dates.h"
#include "settings/geometry.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QThread>

namespace qv::druck {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

bool isTrue(const RegEntry& e) { return e.text.trimmed().toUpper() == QLatin1String("TRUE"); }

// The earliest period folder of the data path, or the current period.
QString earliestPeriod() {
  QStringList periods;
  for (const os::Entry& e : os::listFolder(G().GCDATENPFAD)) {
    if (!e.isDir) continue;
    const QString& d = e.name;
    if (d.size() == 6 && d.left(4).toInt() > 0 && (d.mid(4) == QLatin1String("SO") || d.mid(4) == QLatin1String("WI")))
      periods << d;
  }
  std::sort(periods.begin(), periods.end(), [](const QString& a, const QString& b) {
    return a.left(4) != b.left(4) ? a.left(4) < b.left(4) : a.mid(4) == QLatin1String("SO") && b.mid(4) != a.mid(4);
  });
  return periods.isEmpty() ? ZEITRAUM().left(6) : periods.first();
}
} // namespace

void REGDATENAUSLESEN(desktop::Window* owner, const QString& groupIn) {
  Globals& g = G();
  const QString group = groupIn.trimmed().isEmpty() ? QStringLiteral("Start") : groupIn.trimmed();
  const bool start = group.compare(QLatin1String("Start"), Qt::CaseInsensitive) == 0 ||
                     group.compare(QLatin1String("Alle"), Qt::CaseInsensitive) == 0;
  const bool path = start || group.compare(QLatin1String("Pfad"), Qt::CaseInsensitive) == 0;
  if (start) {
    RegList l = GETREGISTRY(owner, QString(),
                            {regRequest("InstallMode", 10), regRequest("InstallPath", 255), regRequest("UserPath", 255),
                             regRequest("Setup", 20), regRequest("Office_DOCX", 20), regRequest("Visual", 10),
                             regRequest("WndMove", 10)});
    RegList back;
    g.GLADMIN = l[0].text.trimmed().toUpper() == QLatin1String("ADMIN");
    g.GCINSTALLPFAD = regMissing(l[1]) ? QString() : l[1].text.trimmed();
    if (regMissing(l[2])) {
      g.GCDATENPFAD = g.GCINSTALLPFAD;
      back.append({QStringLiteral("UserPath"), g.GCDATENPFAD});
    } else {
      g.GCDATENPFAD = l[2].text.trimmed();
    }
    g.GLOFFICEDOCX = regMissing(l[4]) || isTrue(l[4]);
    g.GLVISUAL = regMissing(l[5]) || isTrue(l[5]);
    if (regMissing(l[6])) {
      g.GLWNDMOVE = true;
      back.append({QStringLiteral("WndMove"), QStringLiteral("TRUE")});
    } else {
      g.GLWNDMOVE = isTrue(l[6]);
    }
    if (!back.isEmpty()) SAVEREGISTRY(owner, QStringLiteral("HKCU"), QString(), back);
  }
  if (path) {
    RegList l = GETREGISTRY(owner, QString(),
                            {regRequest("Beruf", 10), regRequest("TabellenProg", 255), regRequest("TempPath", 255),
                             regRequest("ZeitQV1", 10), regRequest("ZeitQV2", 10), regRequest("PruefOrt", 100),
                             regRequest("TextProg", 255)});
    RegList back;
    auto take = [&](int i, const QString& name, const QString& fallback, bool write) {
      if (!regMissing(l[i])) return l[i].text.trimmed();
      if (write) back.append({name, fallback});
      return fallback;
    };
    g.GCBERUF = take(0, QStringLiteral("Beruf"), QStringLiteral("1"), true);
    g.GCTABELLENPROG = take(1, QStringLiteral("TabellenProg"), QString(), false);
    // The stored temp folder passes the main program's check (the user's own,
    // nobody else can write on the way there); otherwise the user's private
    // temp folder takes its place and is stored.
    g.GCTEMPPFAD = TEMPPATHREG(owner);
    // A missing earliest period takes the main program's default.
    const QString first = earliestPeriod();
    g.GCZEITQV1 = take(3, QStringLiteral("ZeitQV1"), first, true);
    g.GCZEITQV2 = take(4, QStringLiteral("ZeitQV2"), first, true);
    g.GCPRUEFORT = take(5, QStringLiteral("PruefOrt"), QString(), false);
    g.GCTEXTPROG = take(6, QStringLiteral("TextProg"), QString(), false);
    if (!back.isEmpty()) SAVEREGISTRY(owner, QStringLiteral("HKCU"), QString(), back);
  }
  desktop::pumpEvents();
}

bool DAT_PRUEF(desktop::Window* owner) {
  const QString path = G().GCDATENPFAD;
  if (!PFADPRUEF(owner, path)) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Der Daten-Pfad ") + path + QStringLiteral(" konnte nicht gefunden werden !"));
    return false;
  }
  QStringList missing;
  for (const QString& name : {QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER"), QStringLiteral("VORLAGEN")}) {
    if (os::pathExists(xbase::findFileNoCase(path + name + QStringLiteral(".DBF")))) continue;
    if (name == QLatin1String("VORLAGEN")) {
      // The program's own table: made empty here, and the start goes on with it.
      if (!VORLAGEN_ANLEGEN(path)) {
        FEHLERBOX(owner, QStringLiteral("Fehler"), path + name + kCrLf + QStringLiteral("konnte nicht erzeugt werden"));
        return false;
      }
      continue;
    }
    missing << path + name + QStringLiteral(".DBF");
  }
  // The main program's tables are not made here: the start ends, saying why.
  if (!missing.isEmpty())
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Im Daten-Pfad fehlt die Datenbank") + kCrLf + missing.join(kCrLf) + kCrLf +
                  QStringLiteral("Starten Sie zuerst das QV-Erfassungsprogramm mit diesem Daten-Pfad."));
  return missing.isEmpty();
}

bool DB_PRUEF_VORLAGEN(desktop::Window* owner) {
  const QString file = xbase::findFileNoCase(G().GCDATENPFAD + QStringLiteral("VORLAGEN.DBF"));
  const QString shown = G().GCDATENPFAD + QStringLiteral("VORLAGEN.DBF");
  if (!os::pathExists(file)) {
    INFOBOX(owner, QStringLiteral("Datenbank-Überprüfung"),
            QStringLiteral("Die Datei ") + shown + QStringLiteral(" konnte nicht gefunden werden !") + kCrLf +
                QStringLiteral("Das Programm wird beendet."));
    return false;
  }
  const xbase::Driver driver = defaultXbaseDriver();
  auto old = xbase::Table::open(file, {driver, true, false});
  if (!old) {
    INFOBOX(owner, QStringLiteral("Datenbank-Reorganisation"),
            QStringLiteral("Die Datei ") + shown +
                QStringLiteral(" wird an einem anderen Arbeitsplatz benutzt und kann jetzt nicht reorganisiert werden.") +
                kCrLf + QStringLiteral("Das Programm wird beendet."));
    return false;
  }
  const int iDatei = old->fieldIndex(QStringLiteral("DATEI"));
  if (iDatei >= 0 && old->fields().at(iDatei).length == 30) return true;
  INFOBOX(owner, QStringLiteral("Datenbank-Reorganisation"),
          QStringLiteral("Zur Erweiterung der Funktionalität sind der Datenbank") + kCrLf + shown + kCrLf +
              QStringLiteral("seit dem letzten Setup/Update neue Felder hinzugefügt worden !") + kCrLf +
              QStringLiteral("Es wird jetzt eine Reorganisation der genannten Datenbank durchgeführt."));
  // The new table is built beside the old one, checked, then renamed over it;
  // on any failure the old table stays as it is.
  std::optional<WarteGuard> wait(std::in_place, owner, QStringLiteral("Datei-Reorganisation"), WARTE_WND::Druck);
  // The working folder is made new by this run, for the user alone, marked
  // and recorded in the user's private record: a leftover of an ended run of
  // the user's that the record proves goes first; anything else under the
  // name (a link, a folder of another user, a folder of the clerk's renamed
  // to it) is left alone and refused.
  const QString folder = QFileInfo(file).absolutePath();
  const QString beside = folder + QStringLiteral("/.vorlagen-reorg");
  const QByteArray besideName = QFile::encodeName(QFileInfo(beside).fileName());
  const os::Folder holder = os::Folder::open(folder);
  os::removeOwnLeftover(holder, besideName);
  os::OwnWork own;
  os::UniqueFd made(os::makeOwnFolder(holder, besideName, 0700, own.token()).release());
  const bool planted = !made.valid();
  bool ok = !planted && VORLAGEN_ANLEGEN(beside + u'/');
  std::shared_ptr<xbase::Table> neu;
  if (ok) neu = xbase::Table::open(beside + QStringLiteral("/VORLAGEN.DBF"), {driver, true, false});
  ok = ok && neu;
  int copied = 0, expected = 0;
  if (ok) {
    old->setDeletedFilter(false);
    for (old->goTop(); ok && !old->eof(); old->skip()) {
      if (old->deleted()) continue;
      ++expected;
      ok = neu->appendBlank();
      // Values are copied as stored: leading blanks belong to the value (a caption
      // set in, a position " 2" that sorts before "10").
      for (const auto& f : neu->fields())
        if (ok && old->fieldIndex(f.name) >= 0) ok = neu->putString(f.name, old->getString(f.name));
      if (ok) ++copied;
    }
    ok = ok && copied == expected && neu->recCount() == quint32(expected);
    neu.reset();
  }
  if (ok) ok = os::renameReplacing(beside + QStringLiteral("/VORLAGEN.DBF"), file);
  old.reset();
  made.reset();
  // Only while mark and record prove it is still the folder this run made.
  if (!planted && os::removeOwnLeftover(holder, besideName, own.token()) == os::Leftover::Failed) own.keep();
  wait.reset();
  if (!ok) {
    INFOBOX(owner, QStringLiteral("Datenbank-Reorganisation in DB-Pruef"),
            QStringLiteral("Die Datei ") + shown + QStringLiteral(" konnte nicht reorganisiert werden !") +
                (planted ? kCrLf + QStringLiteral("Der Arbeitsordner ") + beside +
                               QStringLiteral(" ist schon vorhanden (eine Verknüpfung oder ein Ordner, den nicht Sie "
                                              "angelegt haben); er wird nicht benutzt.")
                         : QString()));
    return false;
  }
  INFOBOX(owner, QStringLiteral("Hinweis"),
          QStringLiteral("Datei-Reorganisation") + kCrLf + shown + kCrLf + QStringLiteral("beendet."));
  return false;
}

DRUCKSTART::DRUCKSTART(DruckStartOptionen options) : options_(std::move(options)) {}
DRUCKSTART::~DRUCKSTART() {
  termination_.reset();
  dialog_.reset();
  registration_.reset();
}

void DRUCKSTART::end(int step) {
  endedAt_ = step;
  if (dialog_) dialog_->ENDDIALOG(0);
  dialog_.reset();
  registration_.reset();
}

void DRUCKSTART::START() {
  Globals& g = G();
  // 1: identity; the document password comes from the machine-wide setting.
  g.GCVERSION = QStringLiteral("23/11/20");
  g.GCTITEL = QStringLiteral("QV-Druckausgabe");
  // A box shown without a caption carries the program's title.
  desktop::setProgramCaption(g.GCTITEL);
  // F1 in the print program's windows shows its help pages, as in the main program.
  installHelp();
  g.GCDOKSCHUTZ = DOKSCHUTZ();
  g.GCAPPKEY = QStringLiteral("Daduzadiredadure");
  // 2, 3: table options and the program folder (the executable's, never the working folder).
  SETDELETED(false);
  const QString folder =
      options_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.programFolder;
  g.GCPROGRAMMPFAD = QDir(folder).absolutePath() + u'/';
  g.GLRESWARNUNG = true;
  // 4, 5
  if (options_.wait) options_.wait();
  else QThread::msleep(500);
  dialog_ = std::make_unique<DRUCK_WND>(nullptr);
  DRUCK_WND* dlg = dialog_.get();
  // 6
  REGDATENAUSLESEN(dlg, QStringLiteral("Start"));
  // 8: the check and the registration of this program's window under one lock.
  {
    auto lock = os::WindowListLock::take();
    const QString own = QString::fromLatin1(kPrintProgramCaptionPart);
    if (PRUEFTASK(dlg, own, QStringLiteral("Veduzedirurevuv Adiv 1+2 * Version"), kRessourcenWarnProzent)) return end(8);
    registration_ = os::WindowRegistration::create(own + u' ' + g.GCVERSION);
  }
  // 9
  if (g.GCDATENPFAD.trimmed().isEmpty()) {
    FEHLERBOX(dlg, QStringLiteral("Fehler"), QStringLiteral("Serverpfad konnte nicht gefunden werden !"));
    return end(9);
  }
  if (!g.GCDATENPFAD.endsWith(u'/')) g.GCDATENPFAD += u'/';
  // A data path that is a link the program does not follow is named as such
  // first, with what the administrator must change, as the main program does.
  if (refusedDataPathBox(dlg, g.GCDATENPFAD)) return end(9);
  // The data folder is opened and held for the run from here on.
  os::reopenDataRoot();
  // 10
  g.GABERUFE = {QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
                QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Systemelektronik"),
                QStringLiteral("Maschinen- und Antriebstechnik"), QStringLiteral("Geräte- und Systemtechnik"),
                QStringLiteral("Bürosystemtechnik")};
  // 12, 13
  if (!GUELTIGEVERSION(dlg, QStringLiteral("Diese QV-DRUCK Programm-Version "))) return end(12);
  // 14, 15
  if (!DAT_PRUEF(dlg)) return end(14);
  if (!DB_PRUEF_VORLAGEN(dlg)) return end(15);
  // A data folder whose name others can replace is named once, as the main
  // program names it.
  if (const QString exposed = os::dataRootExposure(); !exposed.isEmpty())
    desktop::warnBox(dlg, QStringLiteral("Datenpfad"), exposed);
  // 16
  SETDEFAULTDRIVER(os::pathExists(g.GCDATENPFAD + QStringLiteral("DEVUDAZI.DBT")) ? QStringLiteral("DBFNTX")
                                                                                       : QStringLiteral("DBFCDX"));
  // 17
  const QDateTime now = base::now();
  SAVEREG_EINZELWERT(dlg, QStringLiteral("HKCU"), QString(), QStringLiteral("LastSession"),
                     DTOC(now.date()) + u' ' + now.toString(QStringLiteral("hh:mm")));
  // 19
  if (!dlg->SETUP()) return end(19);
  if (registration_) registration_->setCaption(dlg->windowTitle());
  RegList place = GETREGISTRY(dlg, QString(), {regRequest("OriginX", 25), regRequest("OriginY", 25)});
  const int x = place[0].text.trimmed().toInt(), y = place[1].text.trimmed().toInt();
  const QPoint corrected = FENSTERPOS(x, y, dlg->width(), dlg->height());
  if (corrected.x() != 0 && corrected.y() != 0) dlg->move(corrected);
  if (corrected.x() <= 0)
    if (QScreen* s = dlg->screen()) dlg->move(s->availableGeometry().center() - dlg->rect().center());
  if (!options_.showDialog) return;
  dlg->raise();
  termination_ = std::make_unique<desktop::TerminationWatch>([this] { endOnTermination(); });
  dlg->SHOW(desktop::Dialog::Modal);
  termination_.reset();
  // The main program the clerk asked for on closing starts once this program
  // has left the window list, so that its check for an open program of the
  // family does not meet the print program's closed window.
  if (dlg->hauptprogrammStarten()) {
    registration_.reset();
    const os::StartResult r =
        os::startProgram(g.GCPROGRAMMPFAD + QStringLiteral("QV_Devudazi"), {}, g.GCPROGRAMMPFAD);
    if (!r.started)
      INFOBOX(nullptr, QStringLiteral("QV-Erfassungsprogramm"),
              QStringLiteral("Das QV-Erfassungsprogramm konnte nicht gestartet werden!"));
  }
}

void DRUCKSTART::endOnTermination() {
  if (!dialog_) return;
  G().GLABBRUCH = true;
  desktop::endModalWindows(dialog_.get());
  // The files of this session stay where they are: deleting them is the
  // clerk's choice, asked only on an end the clerk makes.
  dialog_->ENDDIALOG(2);
}

} // namespace qv::druck
