/*
 * Imports examinee records from an ODAV text file into the DEVUDAZI table through a modal window.
 * ODAVIMPORT builds the window, SETUP fills the option defaults from ZEITRAUM, and PSHDATEI reads
 * the chosen file into rows_, showing the field and record counts. PSHDATEI enables PSHOK only
 * when the header has odav::Azubi::kFields fields and at least one row was read. PSHOK collects
 * the options from the controls, opens DEVUDAZI, runs odav::odavImport into a time-stamped
 * protocol file, reports the outcome, tells the owner, reindexes and shows the protocol. file_,
 * rows_ and _CDATEI carry the state between these steps, and G().GLABBRUCH is cleared again after
 * each run.
 */
#include "interfaces/odain_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/odavimport.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/os/datagate.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

// The window lives on the stack for the whole modal run; when SETUP refuses, it is ended with
// ENDDIALOG without being shown.
void ODAVIMPORT(Window* owner) {
  ODAIN_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

ODAIN_WND::ODAIN_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("ODAIN_WND"), QStringLiteral("ODAV-IRIS-Schnittstelle"), QSize(323, 234),
                   QStringLiteral("ODAV_In"), CancelForm::RunAware) {
  // Each lambda fixes the height for its kind of control: text 10, value box 30 by 11 and centred,
  // button 16, check box 11, edit 12, and date 40 by 12.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 10, QString::fromUtf8(t), st, {}};
  };
  auto V = [](const char* n, int id, int x, int y) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, 30, 11, QString(), CS::AlignCenter, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, 16, QString::fromUtf8(t), st, {}};
  };
  auto C = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, 11, QString::fromUtf8(t), 0, {}};
  };
  auto E = [](const char* n, int id, int x, int y, int w, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Edit, x, y, w, 12, QString(), st, {}};
  };
  auto D = [](const char* n, int id, int x, int y) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Date, x, y, 40, 12, QString(), 0, {}};
  };
  // PSHVIEW, PSHPROT and PSHOK start disabled; PSHDATEI and PSHOK enable them once a file has been
  // chosen, read or imported.
  buildControls({
      B("PSHDATEI", 100, 6, 8, 60, "Dateiauswahl"),
      T("LBL108", 108, 72, 2, 60, "Dateiname"),
      {QStringLiteral("MLE1"), 123, ControlKind::MultiEdit, 72, 12, 245, 22, QString(), CS::ReadOnly, {}},
      {QStringLiteral("GB107"), 107, ControlKind::Group, 6, 38, 311, 172,
       QStringLiteral("Felder der ODA-Datei auf Felder Prüfling-Datenbank verknüpfen"), CS::Disabled, {}},
      T("LBL109", 109, 12, 52, 90, "gefundene Felder je Satz"), V("TXT102", 115, 104, 51),
      T("LBL110", 110, 12, 66, 90, "gefundene Datensätze"), V("TXT103", 116, 104, 65),
      T("LBL125", 125, 12, 80, 90, "importierte Datensätze"), V("TXT104", 124, 104, 79),
      B("PSHVIEW", 128, 150, 56, 70, "Datei anzeigen", CS::Disabled),
      C("CHK2", 101, 12, 98, 150, "Hausname mit Vorname drehen"),
      C("CHK1", 102, 12, 112, 166, "Prüfnummern automatisch vergeben, ab Nr."),
      E("SLE1", 103, 180, 111, 30, CS::AlignRight),
      E("SLE5", 117, 214, 111, 14, CS::AlignCenter),
      T("LBL118", 118, 232, 112, 30, "stellig"),
      C("CHK5", 126, 12, 126, 200, "gleiche Prüfnummer automatisch vergeben für Teil 2"),
      T("LBL112", 112, 12, 142, 220, "nachfolgende Feldinhalte werden in jeden Satz übernommen"),
      T("LBL111", 111, 12, 156, 44, "Zusatztext"), E("SLE2", 104, 58, 155, 150),
      T("LBL113", 113, 12, 174, 100, "Jahr der Davuzodizavirur 1"), D("DTP3", 119, 112, 172),
      C("CHK3", 121, 156, 173, 60, "SOMMER [W]"),
      T("LBL114", 114, 12, 198, 100, "Jahr der Davuzodizavirur 2"), D("DTP4", 120, 112, 196),
      C("CHK4", 122, 156, 197, 60, "SOMMER [W]"),
      B("PSHPROT", 127, 6, 214, 60, "Protokoll", CS::Disabled),
      B("PSHOK", 105, 200, 212, 56, "Aus&führen", CS::Disabled),
      B("PSHCANCEL", 106, 261, 212, 56, "A&bbrechen"),
  });
  controlAs<QPushButton>(QStringLiteral("PSHDATEI"))->setToolTip(QStringLiteral("ODAV-Datei auswählen"));
  controlAs<QPushButton>(QStringLiteral("PSHVIEW"))->setToolTip(QStringLiteral("Datei-Inhalt mit Textsystem anzeigen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  // The start number takes up to five digits (0 to 99999), and its digit count takes up to two (0
  // to 99).
  auto* start = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  start->setMaxLength(5);
  start->setValidator(new QIntValidator(0, 99999, start));
  auto* digits = controlAs<QLineEdit>(QStringLiteral("SLE5"));
  digits->setMaxLength(2);
  digits->setValidator(new QIntValidator(0, 99, digits));
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(50);
  for (const char* n : {"SLE1", "SLE2", "SLE5"}) markWritable(control(QLatin1String(n)));
  for (const char* n : {"TXT102", "TXT103", "TXT104"}) valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  // Only the year of these dates goes into a period, so only the year is displayed.
  for (const char* n : {"DTP3", "DTP4"}) controlAs<QDateEdit>(QLatin1String(n))->setDisplayFormat(QStringLiteral("yyyy"));
  bindSeason(QStringLiteral("CHK3"));
  bindSeason(QStringLiteral("CHK4"));
  bindAutoNumbers(QStringLiteral("CHK1"), QStringLiteral("SLE1"));
  // The start number, its digit count and the record count in TXT103 are bound together, so
  // PSHDATEI's later counts reach these fields.
  bindStartNumber(QStringLiteral("SLE1"), QStringLiteral("SLE5"), QStringLiteral("TXT103"));
  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  // Shows the last chosen file, file_, not the text in MLE1.
  onClick(QStringLiteral("PSHVIEW"), [this] { PSHVIEW(file_); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

bool ODAIN_WND::SETUP() {
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  setTextOf(QStringLiteral("MLE1"), QString());
  for (const char* n : {"CHK2", "CHK1", "CHK5"}) tick(QLatin1String(n), true);
  setTextOf(QStringLiteral("SLE1"), QStringLiteral("1"));
  setTextOf(QStringLiteral("SLE5"), QStringLiteral("2"));
  // The ZEITRAUM text holds year, season, year and season at offsets 0, 4, 6 and 10. For example,
  // "2024WI2025SO" sets DTP3 to 2024 with CHK3 given true, and DTP4 to 2025 with CHK4 given false.
  const QString z = ZEITRAUM();
  setDateOf(QStringLiteral("DTP3"), QDate(z.left(4).toInt(), 1, 1));
  setSeason(QStringLiteral("CHK3"), z.mid(4, 2) == QLatin1String("WI"));
  setDateOf(QStringLiteral("DTP4"), QDate(z.mid(6, 4).toInt(), 1, 1));
  setSeason(QStringLiteral("CHK4"), z.mid(10, 2) == QLatin1String("WI"));
  // Clears the cancel flag that the file read in PSHDATEI tests.
  G().GLABBRUCH = false;
  return true;
}

void ODAIN_WND::PSHDATEI() {
  // These are reset before the file dialog, so a cancelled or failed choice leaves no import ready
  // and no stale counts.
  for (const char* n : {"PSHOK", "PSHPROT", "PSHVIEW"}) control(QLatin1String(n))->setEnabled(false);
  for (const char* n : {"TXT102", "TXT103", "TXT104"}) setTextOf(QLatin1String(n), QString());
  const desktop::FileRequest req{desktop::FileRequest::Open, QStringLiteral("ODAV-Datei im Import-Pfad auswählen"),
                                 QDir(G().GCIMEXPORTPFAD).filePath(QStringLiteral("AZUBI-*.TXT")),
                                 QStringLiteral("ODAV-Dateien (AZUBI-*.TXT AZUBI-*.txt);;Alle Dateien (*)")};
  const QString chosen = desktop::interaction().file(this, req).trimmed();
  // An empty answer means the dialog was cancelled; file_ and the earlier rows are then kept, but
  // PSHOK stays disabled.
  if (chosen.isEmpty()) return;
  file_ = chosen;
  setTextOf(QStringLiteral("MLE1"), chosen);
  // The folder is kept with a trailing separator and saved as ImExportPath, so the next file
  // dialog opens there.
  G().GCIMEXPORTPFAD = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()) + QDir::separator();
  SAVEREG_HKCU(QStringLiteral("ImExportPath"), G().GCIMEXPORTPFAD);
  control(QStringLiteral("PSHVIEW"))->setEnabled(true);
  // Cleared before reading, so every failure path below leaves no rows to import.
  rows_.clear();

  // Read-only: a registration file that may not be written is read all the same.
  BinHandle check = BIN_OPEN(this, chosen, false);
  if (!check) return;
  BIN_CLOSE(check);
  odav::AzubiRead read;
  // The read stops early when G().GLABBRUCH becomes true.
  if (!odav::readAzubiFile(chosen, &read, [] { return G().GLABBRUCH; })) {
    desktop::errorBox(this, QStringLiteral("Datei-Öffnungs-Fehler !"),
                      os::lastCallRefused() ? chosen + QStringLiteral("\r\n") + os::gateRefusalText() : chosen);
    return;
  }
  // After a memory shortage the rows are not taken over, and PSHOK stays disabled.
  if (read.outOfMemory) {
    desktop::errorBox(this, QStringLiteral("ODAV-Datei"), odav::outOfMemoryText(read));
    return;
  }
  setTextOf(QStringLiteral("TXT102"), QString::number(read.headerFields));
  rows_ = read.rows;
  setTextOf(QStringLiteral("TXT103"), QString::number(rows_.size()));
  // A bad line is only reported; the rows read are still kept.
  if (read.badLine) desktop::infoBox(this, QStringLiteral("ODAV-Datei"), odav::badLineText());
  // With another field count the counts stay visible but PSHOK stays disabled, so such a file
  // cannot be imported.
  if (read.headerFields != odav::Azubi::kFields) return;
  // The start number and its digit count are recomputed from the current start text and the number
  // of rows read.
  const exchange::StartNumber n = exchange::startNumberAfterRead(textOf(QStringLiteral("SLE1")), rows_.size());
  setTextOf(QStringLiteral("SLE1"), n.start);
  setTextOf(QStringLiteral("SLE5"), n.digits);
  control(QStringLiteral("PSHOK"))->setEnabled(!rows_.isEmpty());
}

void ODAIN_WND::PSHOK() {
  // Returns at once while _LTURN is set.
  if (_LTURN) return;
  // Disabled first so a second click cannot start another run; it is not enabled again here.
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  const QDateTime now = base::now();
  // The protocol goes to the temp folder as Prot_ODAV_IMP_ followed by the current date and time
  // as yyyyMMdd_HHmmss and ".TXT".
  _CDATEI = QDir(G().GCTEMPPFAD).filePath(QStringLiteral("Prot_ODAV_IMP_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                          QStringLiteral(".TXT"));
  odav::OdavImportOptions o;
  o.turnNames = ticked(QStringLiteral("CHK2"));
  o.autoNumbers = ticked(QStringLiteral("CHK1"));
  o.samePart2 = ticked(QStringLiteral("CHK5"));
  // An empty or non-numeric field converts to 0.
  o.start = textOf(QStringLiteral("SLE1")).trimmed().toLongLong();
  o.digits = textOf(QStringLiteral("SLE5")).trimmed().toInt();
  o.period1 = PERIOD(QStringLiteral("DTP3"), QStringLiteral("CHK3"));
  o.period2 = PERIOD(QStringLiteral("DTP4"), QStringLiteral("CHK4"));
  o.trade = G().GCBERUF;
  // If DEVUDAZI cannot be opened, only the cancel flag is reset; the rows stay loaded.
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    G().GLABBRUCH = false;
    return;
  }
  odav::OdavImportResult r;
  {
    // The destructor closes the database at the end of this block on every way out. Locals are
    // destroyed in reverse order, so RunScope ends before the database is closed.
    struct Close {
      ~Close() { DATABASECLOSE(); }
    } closeAtEnd;
    // RunScope is handed the file, option and date controls for the run, and its cancelled()
    // answer is the cancel test of the import.
    RunScope run(*this, {QStringLiteral("PSHDATEI"), QStringLiteral("PSHVIEW"), QStringLiteral("PSHPROT"),
                         QStringLiteral("CHK1"), QStringLiteral("CHK2"), QStringLiteral("CHK3"), QStringLiteral("CHK4"),
                         QStringLiteral("CHK5"), QStringLiteral("SLE1"), QStringLiteral("SLE2"), QStringLiteral("SLE5"),
                         QStringLiteral("DTP3"), QStringLiteral("DTP4")});
    r = odav::odavImport(this, *G().GODEVUDAZI, rows_, o, _CDATEI, [&run] { return run.cancelled(); });
    // Set inside the block, while the run's scope is still alive.
    setTextOf(QStringLiteral("TXT104"), QString::number(r.created));
  }
  // This return skips the owner update, the reindex and the protocol button.
  if (!r.protocolMade) {
    // Without its protocol the run wrote nothing.
    desktop::errorBox(this, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !"));
    G().GLABBRUCH = false;
    return;
  }
  // The message names the record after the last one done: with rowsDone 41 it reads "bei Satz 42".
  if (r.outOfMemory)
    desktop::errorBox(this, QStringLiteral("Fehler"),
                      QStringLiteral("Der Import wurde bei Satz %1 abgebrochen: der Arbeitsspeicher reichte nicht aus.\r\n"
                                     "%2 Datensätze wurden geschrieben.")
                          .arg(r.rowsDone + 1)
                          .arg(r.written));
  if (r.protocolComplete) desktop::infoBox(this, QStringLiteral("Hinweis"), QStringLiteral("Protokolldatei wurde geschrieben !"));
  // The owner is told whether or not the protocol was written completely.
  notifyOwnerUpdate();
  // No "FERTIG !" after a failed write: the box names the cause.
  if (!r.protocolComplete)
    desktop::errorBox(this, QStringLiteral("Fehler"),
                      QStringLiteral("Kann Protokolldatei nicht erzeugen !\r\n") + protocolFailure(_CDATEI) +
                          QStringLiteral("\r\n") + QString::number(r.written) + QStringLiteral(" Datensätze eingelesen"));
  else
    desktop::infoBox(nullptr, QStringLiteral("FERTIG !"), QString::number(r.written) + QStringLiteral(" Datensätze eingelesen"));
  // Reindexing only happens when shell services are available for this window.
  if (ShellServices* shell = SHELLSERVICES(this)) shell->REINDEX(false);
  // The protocol is enabled and shown at once, so the user sees the run's record without another
  // click.
  control(QStringLiteral("PSHPROT"))->setEnabled(true);
  PSHPROT();
  G().GLABBRUCH = false;
}

} // namespace qv
