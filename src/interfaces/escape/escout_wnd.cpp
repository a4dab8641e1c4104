/*
 * Drives the "ESCAPE-Ausgabe" window through a fixed sequence. SETUP checks the trade and the
 * stored parameters, then loads the folder and the period. HOLEDATEN selects the candidates for
 * the chosen year, season and part into _ALIST. ZEIGPZPR makes the result copies in the folder and
 * shows their head data. VERGLEICH reads those shown values back, compares them and decides
 * whether OK is enabled. PSHOK runs runEscapeExport with the inputs locked and then opens the
 * protocol. The state these steps share is params_, _ALIST and the texts of TXT101–TXT107.
 */
#include "interfaces/escape/escout_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/escape/escapeexport.h"
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace escape;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
} // namespace

void ESCAPEOUT(Window* owner) {
  // When SETUP refuses, the window is ended without ever being shown.
  ESCOUT_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

ESCOUT_WND::ESCOUT_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("ESCOUT_WND"), S("ESCAPE-Ausgabe"), QSize(330, 196), QStringLiteral("ESCAPE_Out"),
                   CancelForm::AbortAndClose) {
  // Shorthand builders for the control table. T makes a plain label, V an empty vertically centred
  // value box 11 units high, C a checkbox, and B a button 24 units high.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t = "", unsigned st = 0, int h = 10) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, h, S(t), st, {}};
  };
  auto V = [](const char* n, int id, int x, int y, int w) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 11, QString(), CS::VCenter, {}};
  };
  auto C = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, 11, S(t), 0, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, 24, S(t), st, {}};
  };
  buildControls({
      {QStringLiteral("GB115"), 115, ControlKind::Group, 6, 4, 150, 110, S("Programm-Datenbank"), 0, {}},
      T("LBL105", 105, 12, 17, 36, "Zeitraum"),
      {QStringLiteral("DTP1"), 103, ControlKind::Date, 50, 15, 40, 12, QString(), 0, {}},
      C("CHK3", 104, 94, 16, 60, "SOMMER [W]"),
      C("CHK4", 106, 12, 32, 140, "Davuzodizavirur Teil 1  [2]"),
      T("LBL112", 112, 12, 50, 90, "gefundene Prüflinge"), V("TXT102", 113, 104, 49, 40),
      T("LBL111", 111, 12, 64, 90, "geschriebene Datensätze"), V("TXT103", 114, 104, 63, 40),
      C("CHK5", 127, 12, 82, 100, "Jahr ignorieren"),
      {QStringLiteral("GB116"), 116, ControlKind::Group, 162, 4, 162, 110, S("ESCAPE-Datenbank"), 0, {}},
      T("LBL108", 108, 168, 14, 110, "Pfad zu den ESCAPE-Dateien"),
      {QStringLiteral("MLE1"), 117, ControlKind::MultiEdit, 168, 24, 110, 22, QString(), CS::ReadOnly, {}},
      B("PSHPFAD", 107, 282, 22, 36, "Pfadauswahl"),
      T("LBL109", 109, 168, 50, 110, "in den Export-Dateien von ESCAPE vorhandene Prüflinge", CS::WordWrap, 18),
      V("TXT101", 110, 282, 52, 36),
      T("LBL123", 123, 168, 72, 30, "Kreis"), V("TXT104", 124, 200, 71, 118),
      T("LBL119", 119, 168, 85, 30, "Prüfung"), V("TXT105", 120, 200, 84, 118),
      T("LBL118", 118, 168, 98, 30, "Zeitraum"), V("TXT106", 121, 200, 97, 40), V("TXT107", 122, 244, 97, 74),
      T("TXT1", 101, 6, 120, 318, "", CS::WordWrap, 40),
      B("PSHPARA", 126, 6, 166, 50, "Parameter"),
      B("PSHPROT", 125, 60, 166, 50, "Protokoll", CS::Disabled),
      wrapButton(QStringLiteral("PSHOK"), 102, 190, 166, 86, 24, S("OK > ESCAPE-Dateien erzeugen"), CS::Disabled),
      B("PSHCANCEL", 100, 280, 166, 44, "Beenden"),
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHPFAD")), DATEI(), S("ESCAPE-Datei-Pfad auswählen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), S("Abbrechen - Fenster schließen"));
  controlAs<QPushButton>(QStringLiteral("PSHPARA"))
      ->setToolTip(S("Einstellungen zur Speicherung der Ergebnisse in der ESCAPE-Datenbank"));
  controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDisplayFormat(QStringLiteral("yyyy"));
  markReadOnly(controlAs<QPlainTextEdit>(QStringLiteral("MLE1")));
  // The seven boxes the code fills get a white background; TXT107 can later turn red in VERGLEICH.
  for (const char* n : {"TXT101", "TXT102", "TXT103", "TXT104", "TXT105", "TXT106", "TXT107"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  // A change of season or part changes the selection, so both go through HOLEDATEN, which ends in
  // a fresh comparison.
  bindSeason(QStringLiteral("CHK3"), [this] { HOLEDATEN(); });
  bindPart(QStringLiteral("CHK4"), [this] { HOLEDATEN(); });
  // Ignoring the year changes no selection, only the comparison.
  onClick(QStringLiteral("CHK5"), [this] { VERGLEICH(); });
  connect(controlAs<QDateEdit>(QStringLiteral("DTP1")), &QDateEdit::dateChanged, this, [this] {
    // Skipped while _LTURN is set, the same flag that PSHOK checks before it starts a run.
    if (!_LTURN) HOLEDATEN();
  });
  onClick(QStringLiteral("PSHPFAD"), [this] { PSHPFAD(); });
  onClick(QStringLiteral("PSHPARA"), [this] { PSHPARA(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

bool ESCOUT_WND::SETUP() {
  // The IT trades are refused first: parameters asked for (and entered) for
  // a window that then does not open would serve nothing.
  if (base::parseInteger(G().GCBERUF) > 5) {
    desktop::infoBox(widget(), S("Schnittstelle"),
                     S("Für den Fachbereich IT müssen die Daten manuell übergeben werden.\r\nDie Übergabeparameter sind "
                       "noch nicht abgesprochen."));
    return false;
  }
  // Missing parameters do not stop the window. The parameter dialog opens at once, and its save
  // calls HOLEESCPARA again.
  if (!HOLEESCPARA()) {
    desktop::infoBox(widget(), S("ESCAPE-Parameter"), S("Bitte erfassen Sie zuerst die Parameter für ESCAPE !"));
    PSHPARA();
  }
  setTextOf(QStringLiteral("MLE1"), G().GCIMEXPORTPFAD);
  const QString period = ZEITRAUM();
  {
    // The blocker keeps this date change from firing HOLEDATEN before the season is set. The
    // single selection then happens in the explicit call below.
    const QSignalBlocker quiet(control(QStringLiteral("DTP1")));
    // The period's first four characters give the year and the next two the season. For example,
    // "2024WI" gives 1 January 2024 and a ticked CHK3.
    setDateOf(QStringLiteral("DTP1"), QDate(int(base::parseInteger(period.left(4))), 1, 1));
  }
  setSeason(QStringLiteral("CHK3"), period.mid(4, 2) == u"WI");
  G().GLABBRUCH = false;
  HOLEDATEN();
  setTextOf(QStringLiteral("TXT1"),
            S("Wählen Sie den ESCAPE-Datenpfad mit den Import-Dateien zur rechts einzustellenden Prüfung."));
  // This runs last so that its VERGLEICH sees both the selection count and the folder's head data.
  ZEIGPZPR();
  return true;
}

bool ESCOUT_WND::HOLEESCPARA() {
  // The parameters are re-read from the registry on every call, including the callback after the
  // parameter dialog saves.
  params_ = readEscapeParams(this);
  if (params_.valid()) return true;
  desktop::infoBox(widget(), S("Fehlerhafte ESC-Parameter"), paramCountText(params_));
  return false;
}

void ESCOUT_WND::PSHPARA() {
  ESCPARA_WND dialog(this);
  // The dialog is filled from the current lists, which may be empty after a failed check.
  if (dialog.SETUP(params_.part1, params_.part2)) dialog.SHOW(desktop::Dialog::Modal);
  else dialog.ENDDIALOG();
}

void ESCOUT_WND::HOLEDATEN() {
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    // The guard closes the database when the block ends. If OPENDB fails, _ALIST and TXT102 keep
    // their previous values, but VERGLEICH still runs.
    struct Close {
      ~Close() { DATABASECLOSE(); }
    } closeAtEnd;
    _ALIST = exchange::periodSelection(*G().GODEVUDAZI, PERIOD(QStringLiteral("DTP1"), QStringLiteral("CHK3")),
                                       ticked(QStringLiteral("CHK4")), G().GCBERUF, QString());
    setTextOf(QStringLiteral("TXT102"), QString::number(_ALIST.size()));
  }
  VERGLEICH();
}

void ESCOUT_WND::VERGLEICH() {
  // Every input is taken from the window's shown texts and ticks. The comparison therefore depends
  // on HOLEDATEN and ZEIGPZPR having filled the boxes; after a failed folder read those boxes are
  // empty.
  Comparison c;
  c.art = textOf(QStringLiteral("TXT105"));
  c.escapeCount = textOf(QStringLiteral("TXT101"));
  c.foundCount = textOf(QStringLiteral("TXT102"));
  c.jahr = textOf(QStringLiteral("TXT106"));
  c.periode = textOf(QStringLiteral("TXT107"));
  c.part2 = ticked(QStringLiteral("CHK4"));
  c.winter = ticked(QStringLiteral("CHK3"));
  c.ignoreYear = ticked(QStringLiteral("CHK5"));
  c.pickerYear = dateOf(QStringLiteral("DTP1")).year();
  c.params = params_;
  const ComparisonResult r = escape::VERGLEICH(this, c);
  // When the period was bypassed, the shown period is replaced and marked red. Only a later
  // successful ZEIGPZPR turns it white again.
  if (r.periodBypassed) {
    setTextOf(QStringLiteral("TXT107"), r.periodShown);
    desktop::setBackground(control(QStringLiteral("TXT107")), G().GOBRUSHROT, QPalette::Window);
  }
  setTextOf(QStringLiteral("TXT1"), r.message);
  // VERGLEICH alone decides whether OK can be pressed.
  control(QStringLiteral("PSHOK"))->setEnabled(r.enable);
}

bool ESCOUT_WND::ZEIGPZPR() {
  const QString folder = folderPath(textOf(QStringLiteral("MLE1")));
  // Both counts are cleared first, so a failed folder read leaves them blank rather than stale.
  setTextOf(QStringLiteral("TXT101"), QString());
  setTextOf(QStringLiteral("TXT103"), QString());
  if (!makeResultCopies(this, folder)) {
    control(QStringLiteral("PSHOK"))->setEnabled(false);
    return false;
  }
  const std::optional<EscapeHead> head = readResultHead(this, folder);
  // If no head can be read, the method returns before any re-comparison, and the boxes keep their
  // previous head values.
  if (!head) return false;
  setTextOf(QStringLiteral("TXT101"), QString::number(head->count));
  setTextOf(QStringLiteral("TXT104"), head->kreis);
  setTextOf(QStringLiteral("TXT105"), head->art);
  setTextOf(QStringLiteral("TXT106"), head->jahr);
  setTextOf(QStringLiteral("TXT107"), head->periode);
  desktop::setBackground(control(QStringLiteral("TXT107")), G().GOBRUSHWEISS, QPalette::Window);
  VERGLEICH();
  return true;
}

void ESCOUT_WND::PSHPFAD() {
  // The dialog starts from the shown folder and falls back to the program path. Its answer
  // replaces the folder, which is then read again.
  setTextOf(QStringLiteral("MLE1"), FOLDER(textOf(QStringLiteral("MLE1")).trimmed(),
                                           S("Export-Pfad für die ESCAPE-Dateien auswählen"), G().GCPROGRAMMPFAD));
  ZEIGPZPR();
}

void ESCOUT_WND::PSHOK() {
  // A second press while a run is active is ignored.
  if (_LTURN) return;
  EscapeExportResult r;
  {
    // During the run Escape only asks it to stop; every input waits.
    RunScope run(*this, {QStringLiteral("PSHOK"), QStringLiteral("PSHCANCEL"), QStringLiteral("PSHPROT"),
                         QStringLiteral("PSHPFAD"), QStringLiteral("PSHPARA"), QStringLiteral("DTP1"), QStringLiteral("CHK3"),
                         QStringLiteral("CHK4"), QStringLiteral("CHK5")});
    setTextOf(QStringLiteral("TXT103"), QStringLiteral("0"));
    EscapeExportOptions o;
    o.folder = folderPath(textOf(QStringLiteral("MLE1")));
    o.kreis = textOf(QStringLiteral("TXT104"));
    o.art = textOf(QStringLiteral("TXT105"));
    o.jahr = textOf(QStringLiteral("TXT106"));
    o.periode = textOf(QStringLiteral("TXT107"));
    o.period = PERIOD(QStringLiteral("DTP1"), QStringLiteral("CHK3"));
    o.part2 = ticked(QStringLiteral("CHK4"));
    o.selection = _ALIST;
    o.params = params_;
    EscapeExportHooks hooks;
    // run is captured by reference; this is valid because runEscapeExport returns before the scope
    // holding run closes.
    hooks.cancelled = [&run] { return run.cancelled(); };
    // Each progress report replaces the written-record count shown in TXT103, which starts at "0"
    // above.
    hooks.written = [this](int n) { setTextOf(QStringLiteral("TXT103"), QString::number(n)); };
    r = runEscapeExport(this, o, hooks);
  }
  if (isEnded()) return;  // closed by a second Escape during the run
  // OK waits for the next comparison; a run that never started keeps the protocol button as it was.
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  // Without a protocol or a finished run, Beenden is enabled explicitly and the protocol is not
  // opened.
  if (r.protocol.isEmpty() || !r.finished) {
    control(QStringLiteral("PSHCANCEL"))->setEnabled(true);
    return;
  }
  // _CDATEI holds the protocol file that PSHPROT shows.
  _CDATEI = r.protocol;
  control(QStringLiteral("PSHPROT"))->setEnabled(true);
  PSHPROT();
}

} // namespace qv
