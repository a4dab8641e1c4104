/*
 * Builds and runs the ODAV export dialog. The constructor lays out the period, season, part, group
 * and exam-day controls and wires their changes to reload the selection (HOLEDATEN) and recompute
 * the exam day. SETUP seeds the controls from the current period string. PSHOK gathers the
 * controls into OdavExportOptions and hands them to odav::odavExport while DEVUDAZI is open.
 * keyOptions keeps the contract-key checkbox, the split checkbox and the two one-digit length
 * edits consistent with each other. After a run the dialog reports the written count, shows the
 * protocol and offers to open the result file.
 */
#include "interfaces/out_odav_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/odavexport.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

// The window lives on the stack, so a modal SHOW returns only once it is closed; when SETUP
// returns false the dialog is ended without being shown.
void ODAVOUT(Window* owner) {
  OUT_ODAV_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

OUT_ODAV_WND::OUT_ODAV_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("OUT_ODAV_WND"), QStringLiteral("ODAV-IRIS-Export-Schnittstelle"),
                   QSize(270, 176), QStringLiteral("ODAV_Out"), CancelForm::AbortAndClose) {
  // T, C and E build text labels, checkboxes and centred edits with heights 10, 11 and 12; st
  // carries extra style flags such as alignment.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 10, QString::fromUtf8(t), st, {}};
  };
  auto C = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, 11, QString::fromUtf8(t), 0, {}};
  };
  auto E = [](const char* n, int id, int x, int y, int w) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Edit, x, y, w, 12, QString(), CS::AlignCenter, {}};
  };
  buildControls({
      {QStringLiteral("GB110"), 110, ControlKind::Group, 6, 4, 258, 82, QStringLiteral("Programm-Datenbank"), 0, {}},
      T("LBL104", 104, 12, 18, 40, "Zeitraum"),
      {QStringLiteral("DTP1"), 102, ControlKind::Date, 54, 16, 40, 12, QString(), 0, {}},
      C("CHK3", 103, 100, 17, 70, "SOMMER [W]"),
      C("CHK4", 105, 12, 34, 130, "Davuzodizavirur Teil 1  [2]"),
      T("LBL120", 120, 150, 35, 74, "Liste nur mit Gruppe"), E("SLE3", 119, 226, 34, 20),
      T("LBL107", 107, 12, 52, 90, "gefundene Prüflinge"), T("TXT102", 108, 104, 51, 30, "", CS::AlignCenter),
      T("LBL106", 106, 12, 68, 90, "geschriebene Datensätze"), T("TXT103", 109, 104, 67, 30, "", CS::AlignCenter),
      T("LBL113", 113, 150, 52, 70, "Tag der Prüfung"),
      {QStringLiteral("DTP2"), 112, ControlKind::Date, 150, 64, 70, 12, QString(), 0, {}},
      C("CHK2", 114, 12, 94, 200, "markiert=AVnr. / Betriebsnr.-Geb-Datum-PK"),
      C("CHK5", 118, 24, 110, 114, "A-Vertragsnummer zerlegen in"),
      E("SLE1", 115, 140, 109, 12), T("LBL117", 117, 154, 110, 8, "-", CS::AlignCenter), E("SLE2", 116, 164, 109, 12),
      {QStringLiteral("PSHPROT"), 111, ControlKind::Button, 6, 150, 60, 18, QStringLiteral("Protokoll"), CS::Disabled, {}},
      {QStringLiteral("PSHOK"), 101, ControlKind::Button, 100, 150, 100, 18, QStringLiteral("ODAV-Export-Datei erzeugen"),
       CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 206, 150, 58, 18, QStringLiteral("Beenden"), 0, {}},
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Abbrechen - Fenster schließen"));
  // DTP1 shows only the year; PERIOD combines that year with the season box to form the period.
  controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDisplayFormat(QStringLiteral("yyyy"));
  auto* day = controlAs<QDateEdit>(QStringLiteral("DTP2"));
  day->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  day->setCalendarPopup(true);
  // Each length edit takes a single digit from 0 to 9, which PSHOK passes on as length1 and
  // length2.
  for (const char* n : {"SLE1", "SLE2"}) {
    auto* e = controlAs<QLineEdit>(QLatin1String(n));
    e->setMaxLength(1);
    e->setValidator(new QIntValidator(0, 9, e));
  }
  // The group takes at most two characters and is turned to capitals as it is typed.
  auto* group = controlAs<QLineEdit>(QStringLiteral("SLE3"));
  group->setMaxLength(2);
  markWritable(group);
  for (const char* n : {"TXT102", "TXT103"}) valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);

  setSelectionControls({QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("CHK4"), QStringLiteral("SLE3"),
                        QStringLiteral("TXT102"), QStringLiteral("PSHOK")});
  bindSeason(QStringLiteral("CHK3"), [this] {
    HOLEDATEN();
    EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("DTP2"));
  });
  bindPart(QStringLiteral("CHK4"), [this] { HOLEDATEN(); });
  // During a run the inputs are disabled; their changes never reach the selection.
  connect(controlAs<QDateEdit>(QStringLiteral("DTP1")), &QDateEdit::dateChanged, this, [this] {
    if (running()) return;
    HOLEDATEN();
    EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("DTP2"));
  });
  connect(group, &QLineEdit::textEdited, this, [this, group] {
    if (running()) return;
    // setText would move the cursor to the end, so the position is saved and restored. textEdited
    // fires only on user edits, so the setText does not re-enter this handler.
    const int at = group->cursorPosition();
    group->setText(group->text().toUpper());
    group->setCursorPosition(at);
    HOLEDATEN();
  });
  onClick(QStringLiteral("CHK2"), [this] { keyOptions(); });
  onClick(QStringLiteral("CHK5"), [this] { keyOptions(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

// A split is only meaningful with the AV key. Unticking CHK2 also clears and disables CHK5. The
// length edits become editable only when both boxes are ticked; for example, CHK2 on and CHK5 off
// leaves them disabled and read-only.
void OUT_ODAV_WND::keyOptions() {
  const bool av = ticked(QStringLiteral("CHK2"));
  if (!av) tick(QStringLiteral("CHK5"), false);
  control(QStringLiteral("CHK5"))->setEnabled(av);
  const bool split = av && ticked(QStringLiteral("CHK5"));
  for (const char* n : {"SLE1", "SLE2"}) {
    auto* e = controlAs<QLineEdit>(QLatin1String(n));
    e->setEnabled(split);
    e->setReadOnly(!split);
    if (split) markWritable(e);
    else markReadOnly(e);
  }
}

bool OUT_ODAV_WND::SETUP() {
  const QString z = ZEITRAUM();
  // The default lengths are set before keyOptions runs, so they are already present if the split
  // is enabled later.
  setTextOf(QStringLiteral("SLE1"), QStringLiteral("4"));
  setTextOf(QStringLiteral("SLE2"), QStringLiteral("2"));
  keyOptions();
  // ZEITRAUM holds the year in its first four characters and the season at positions 4–5. For
  // example, "2024WI" ticks the season box and sets DTP1 to 1 January 2024.
  setSeason(QStringLiteral("CHK3"), z.mid(4, 2) == QLatin1String("WI"));
  // While the blocker lives, until SETUP returns, DTP1's dateChanged handler stays silent, so the
  // selection is loaded exactly once, explicitly, below.
  const QSignalBlocker quiet(control(QStringLiteral("DTP1")));
  setDateOf(QStringLiteral("DTP1"), QDate(z.left(4).toInt(), 1, 1));
  // The exam day follows the day rule from the start.
  EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("DTP2"));
  // The global abort flag is cleared before the first load so that an earlier abort does not stop
  // it.
  G().GLABBRUCH = false;
  HOLEDATEN();
  return true;
}

void OUT_ODAV_WND::PSHOK() {
  // A second click during a run is ignored.
  if (running()) return;
  QWidget* box = this;
  // The same timestamp names both the protocol and the result file, so a run's two files belong
  // together.
  const QDateTime started = base::now();
  odav::OdavExportOptions o;
  o.part = ticked(QStringLiteral("CHK4")) ? 2 : 1;
  o.period = PERIOD(QStringLiteral("DTP1"), QStringLiteral("CHK3"));
  o.group = textOf(QStringLiteral("SLE3")).trimmed();
  o.examDay = dateOf(QStringLiteral("DTP2"));
  o.avKey = ticked(QStringLiteral("CHK2"));
  // The split follows keyOptions: it only counts when the AV key is ticked.
  o.split = o.avKey && ticked(QStringLiteral("CHK5"));
  o.length1 = textOf(QStringLiteral("SLE1"));
  o.length2 = textOf(QStringLiteral("SLE2"));
  o.trade = G().GCBERUF;

  // The scope governs these controls for the run. onlyEnabled and keepEnabled below decide which
  // of them stay usable afterwards.
  RunScope run(*this, {QStringLiteral("PSHOK"), QStringLiteral("PSHCANCEL"), QStringLiteral("PSHPROT"),
                       QStringLiteral("CHK2"), QStringLiteral("CHK3"), QStringLiteral("CHK4"), QStringLiteral("CHK5"),
                       QStringLiteral("SLE1"), QStringLiteral("SLE2"), QStringLiteral("SLE3"), QStringLiteral("DTP1"),
                       QStringLiteral("DTP2")});
  // For example, a start at 14:07:09 on 5 March 2024 gives Prot_ODAV_EXP_20240305_140709.TXT.
  const QString protocolName = QStringLiteral("Prot_ODAV_EXP_") + started.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                               QStringLiteral(".TXT");
  if (!PFADPRUEF(this, G().GCIMEXPORTPFAD)) {
    desktop::infoBox(box, QStringLiteral("Pfadwechsel"),
                     QStringLiteral("Der Import-Export-Pfad ist nicht erreichbar. Es wird zur Ausgabe der Datei auf den "
                                    "Temporär-Pfad gewechselt."));
    // The global path itself is switched, so later runs in the session also write to the temporary
    // path.
    G().GCIMEXPORTPFAD = G().GCTEMPPFAD;
  }
  const QString fileName = odav::resultFileName(o, started);
  const QString file = QDir(G().GCIMEXPORTPFAD).filePath(fileName);
  // The run writes the protocol as it goes (a run over many examinees would
  // otherwise hold hundreds of megabytes of it).
  const QString protocol = QDir(G().GCTEMPPFAD).filePath(protocolName);
  // The protocol always goes to the temporary path, wherever the result file goes.
  o.protocolFile = protocol;
  odav::OdavExportResult r;
  {
    // The destructor of Close calls DATABASECLOSE when the block is left by any route. If the open
    // failed, the export receives a null table.
    const bool opened = OPENDB(QStringLiteral("DEVUDAZI"));
    struct Close {
      ~Close() { DATABASECLOSE(); }
    } closeAtEnd;
    // The cancel callback polls the run scope, so the export can stop between records.
    r = odav::odavExport(this, opened ? G().GODEVUDAZI.get() : nullptr, _ALIST, o, file, started,
                         [&run] { return run.cancelled(); });
  }
  if (!r.fileMade) {
    run.onlyEnabled(QStringLiteral("PSHCANCEL"));  // nothing to go on with: only "Beenden" stays usable
    return;
  }
  // The path is kept for cancelled runs that made a file too. After a failure, resultFile_ keeps
  // the previous run's path.
  if (!r.failed) resultFile_ = file;
  setTextOf(QStringLiteral("TXT103"), QString::number(r.written));
  if (!r.protocolWritten) {
    const QString why = protocolFailure(protocol);
    desktop::infoBox(box, QStringLiteral("Fehler"),
                     QStringLiteral("Kann Protokolldatei nicht erzeugen !") + (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why));
  }
  // The protocol is shown whenever it exists on disk, even when its writing reported an error.
  if (os::pathExists(protocol)) {
    _CDATEI = protocol;
    PSHPROT();
  }
  if (r.failed) {
    // No "Fertig" after a failed write: the box names the cause, and the
    // result file was not left behind.
    desktop::infoBox(box, QStringLiteral("Fehler"),
                     QStringLiteral("Der Ausgabe-Vorgang wurde wegen eines Fehlers abgebrochen: ") + r.error +
                         QStringLiteral("\r\nDie ODAV-Export-Datei wurde nicht erstellt."));
  } else if (r.cancelled) {
    desktop::infoBox(box, QStringLiteral("Abbruch"), QStringLiteral("Ausgabe-Vorgang abgebrochen"));
  } else {
    const QString crlf = QStringLiteral("\r\n");
    // The question is asked only after a run that neither failed nor was cancelled; a yes opens
    // the result file.
    const bool open = desktop::askYesNo(
        box, QStringLiteral("Fertig"),
        QStringLiteral("Ausgabe-Vorgang beendet") + crlf + QStringLiteral("Sie finden die ODAV-Export-Datei ") + crlf +
            fileName + crlf + QStringLiteral(" im Verzeichnis") + crlf + G().GCIMEXPORTPFAD + crlf + crlf +
            QStringLiteral("Möchten Sie die Datei mit Ihrem Text-System öffnen ?"));
    if (open) PSHVIEW(file);
  }
  // The protocol button stays usable once a protocol exists.
  if (!_CDATEI.isEmpty()) {
    run.keepEnabled(QStringLiteral("PSHPROT"));
  }
}

} // namespace qv
