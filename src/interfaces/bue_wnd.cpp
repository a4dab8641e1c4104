/*
 * Runs the dialog that exports examinee results to an xHandwerk file. The user picks a period by
 * year and season, the exam part, an optional group, the exam day and place, and the export
 * folder. SETUP seeds these choices from the current period and the globals, then loads the data.
 * Edits to year, season, part or group reload through HOLEDATEN, and year and season changes also
 * recompute the exam day. PSHOK gathers the choices into export options and disables the inputs
 * while xhw::exportRun writes. Afterwards it re-enables buttons according to the run's result.
 */
#include "interfaces/bue_wnd.h"

#include "dialogs/controls.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/periods.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace Style = desktop::ControlStyle;

// Shows the window modally when SETUP succeeds, otherwise ends it unshown; SETUP as shown always
// returns true.
void BUEOUT(Window* owner) {
  BUE_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

BUE_WND::BUE_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("BUE_WND"), QStringLiteral("xHandwerk-Export-Schnittstelle"), QSize(318, 214),
                   QStringLiteral("xHW_Out"), CancelForm::RunAware) {
  // T builds a plain caption 10 units high. V builds a bordered, vertically centred box 11 high,
  // which the code later fills with counts and paths.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 10, QString::fromUtf8(t), 0, {}};
  };
  auto V = [](const char* n, int id, int x, int y, int w) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 11, QString(), Style::Border | Style::VCenter, {}};
  };
  buildControls({
      {QStringLiteral("GRP1"), 101, ControlKind::Group, 6, 4, 306, 110, QStringLiteral("Prüflinge auswählen"), 0, {}},
      T("TXT112", 112, 14, 20, 60, "Zeitraum"),
      {QStringLiteral("DTP1"), 104, ControlKind::Date, 80, 18, 44, 13, QString(), 0, {}},
      {QStringLiteral("CHK1"), 105, ControlKind::Check, 132, 19, 80, 12, QStringLiteral("SOMMER [W]"), 0, {}},
      {QStringLiteral("CHK2"), 106, ControlKind::Check, 14, 36, 140, 12, QStringLiteral("Davuzodizavirur Teil 1  [2]"), 0, {}},
      T("TXT117", 117, 14, 54, 70, "Liste nur mit Gruppe"),
      {QStringLiteral("SLE1"), 103, ControlKind::Edit, 90, 52, 20, 12, QString(), 0, {}},
      T("TXT114", 114, 160, 54, 70, "gefundene Prüflinge"),
      V("TXT102", 118, 240, 52, 40),
      T("TXT115", 115, 14, 72, 70, "Tag der Prüfung"),
      {QStringLiteral("DTP2"), 102, ControlKind::Date, 90, 70, 60, 13, QString(), 0, {}},
      T("TXT116", 116, 14, 90, 70, "Ort der Prüfung"),
      {QStringLiteral("SLE2"), 107, ControlKind::Edit, 90, 88, 150, 12, QString(), 0, {}},
      T("TXT122", 122, 14, 122, 70, "aktl. gewählter Beruf"),
      V("TXT105", 121, 90, 120, 150),
      {QStringLiteral("PSHPFAD"), 100, ControlKind::Button, 14, 138, 60, 14, QStringLiteral("Auswahl"), 0, {}},
      V("TXT104", 120, 80, 139, 226),
      T("TXT113", 113, 14, 160, 90, "geschriebene Datensätze"),
      V("TXT103", 119, 110, 158, 40),
      {QStringLiteral("CHK3"), 123, ControlKind::Check, 160, 159, 110, 12, QStringLiteral("Ergebnis-Export anzeigen"), 0, {}},
      wrapButton(QStringLiteral("PSHOK"), 109, 6, 184, 76, 24, QStringLiteral("BUE-Export-Datei erzeugen"), Style::Disabled),
      {QStringLiteral("PSHPROT"), 108, ControlKind::Button, 88, 184, 60, 24, QStringLiteral("Protokoll"), Style::Disabled, {}},
      wrapButton(QStringLiteral("PSHEXPLORER"), 110, 154, 184, 84, 24, QStringLiteral("Export-Pfad (Explorer)")),
      {QStringLiteral("PSHCANCEL"), 111, ControlKind::Button, 244, 184, 68, 24, QStringLiteral("Beenden"), 0, {}},
  });
  // DTP1 shows only a year, so its day and month carry no meaning; the dateChanged handler below
  // acts on year changes only.
  controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDisplayFormat(QStringLiteral("yyyy"));
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setMaxLength(2);
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(50);
  control(QStringLiteral("PSHPFAD"))->setToolTip(QStringLiteral("Export-Dateipfad auswählen"));
  control(QStringLiteral("SLE2"))->setToolTip(QStringLiteral("die ersten 5 Zeichen werden als Praefix für den Dateinamen benutzt"));
  control(QStringLiteral("PSHPROT"))->setToolTip(QStringLiteral("letztes Protokoll des aktl. gewählten Zeitraums anzeigen"));
  control(QStringLiteral("PSHEXPLORER"))
      ->setToolTip(QStringLiteral("Hier können Sie direkt mit dem Windows-Explorer zum Setup-Datenpfad"));
  control(QStringLiteral("CHK3"))
      ->setToolTip(QStringLiteral("Die Datei Ergebnis-Export nach der Generierung mit einem Textsystem zur Kontrolle anzeigen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Abbrechen - Fenster schließen"));
  for (const char* n : {"TXT102", "TXT103", "TXT104", "TXT105"}) valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  for (const char* n : {"SLE1", "SLE2"}) markWritable(control(QLatin1String(n)));
  // A season toggle reloads and also recomputes the exam day, while a part toggle only reloads
  // (see periodChanged).
  bindSeason(QStringLiteral("CHK1"), [this] { periodChanged(true); });
  bindPart(QStringLiteral("CHK2"), [this] { periodChanged(false); });
  setSelectionControls({QStringLiteral("DTP1"), QStringLiteral("CHK1"), QStringLiteral("CHK2"), QStringLiteral("SLE1"),
                        QStringLiteral("TXT102"), QStringLiteral("PSHOK")});
  connect(controlAs<QDateEdit>(QStringLiteral("DTP1")), &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // shownYear_ skips changes within the same year. It also skips the date that SETUP sets,
    // because SETUP stores the year first; without this the data would load twice.
    if (d.year() == shownYear_) return;
    shownYear_ = d.year();
    HOLEDATEN();
    EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK1"), QStringLiteral("DTP2"));
  });
  connect(controlAs<QLineEdit>(QStringLiteral("SLE1")), &QLineEdit::textEdited, this, [this] { HOLEDATEN(); });
  connect(controlAs<QLineEdit>(QStringLiteral("SLE2")), &QLineEdit::textEdited, this, [this](const QString& t) {
    // Typing a place enables the export once TXT102 shows a positive found count. Clearing the
    // place does not disable the button here.
    if (!t.isEmpty() && textOf(QStringLiteral("TXT102")).toInt() > 0) control(QStringLiteral("PSHOK"))->setEnabled(true);
  });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHPFAD"), [this] { PSHPFAD(); });
  onClick(QStringLiteral("PSHEXPLORER"), [this] { PSHEXPLORER(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

bool BUE_WND::SETUP() {
  const QString current = ZEITRAUM();
  // The period code holds the year in its first four characters and the season in the next two.
  // For example, "2024WI" gives DTP1 = 1 Jan 2024 with CHK1 ticked, and any other season text
  // leaves CHK1 unticked.
  shownYear_ = current.left(4).toInt();
  setDateOf(QStringLiteral("DTP1"), QDate(shownYear_, 1, 1));
  setSeason(QStringLiteral("CHK1"), current.mid(4, 2) == u"WI");
  // The exam day follows the day rule from the start, as in the ODAV export.
  EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK1"), QStringLiteral("DTP2"));
  setTextOf(QStringLiteral("TXT104"), G().GCIMEXPORTPFAD);
  G().GLABBRUCH = false;
  HOLEDATEN();
  // GCBERUF is a 1-based trade number, so "3" shows the entry at index 2 of GABERUFE.
  const int trade = G().GCBERUF.toInt();
  setTextOf(QStringLiteral("TXT105"), G().GABERUFE.value(trade - 1));
  return true;
}

// Called with season true for CHK1 and false for CHK2. After reloading, the group table is rebuilt
// from _ALIST for the ticked part and then refilled for the current period.
void BUE_WND::periodChanged(bool season) {
  HOLEDATEN();
  if (season) EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK1"), QStringLiteral("DTP2"));
  groups_.FOREXAMINEES(_ALIST, ticked(QStringLiteral("CHK2")));
  WECHSLEGRUPPE(period(), ticked(QStringLiteral("CHK2")));
}

bool BUE_WND::WECHSLEGRUPPE(const QString& p, bool part2) { return groups_.WECHSLEGRUPPE(p, part2); }

// Called with false before a run and true after it. Switching on restores only the check boxes,
// edits and the cancel button; PSHOK sets its own and the protocol button's state from the run
// result.
void BUE_WND::SETCONTROLS(bool on) {
  CLEARCONTROL(this, controls(), 1, 2, QStringLiteral("CHK"), on, on, false);
  CLEARCONTROL(this, controls(), 1, 2, QStringLiteral("SLE"), on, on, false);
  control(QStringLiteral("PSHCANCEL"))->setEnabled(on);
  if (!on) {
    control(QStringLiteral("PSHOK"))->setEnabled(false);
    control(QStringLiteral("PSHPROT"))->setEnabled(false);
  }
}

void BUE_WND::PSHPFAD() {
  // The folder chooser starts at the shown path, trimmed, and its answer replaces the shown path.
  setTextOf(QStringLiteral("TXT104"), FOLDER(textOf(QStringLiteral("TXT104")).trimmed(),
                                             QStringLiteral("Export-Pfad für die X-Handwerk-Dateien auswählen"),
                                             G().GCIMEXPORTPFAD));
}

void BUE_WND::PSHEXPLORER() {
  const QString folder = textOf(QStringLiteral("TXT104")).trimmed();
  // With no export path shown, the program folder is opened instead.
  callExplorer(this, folder.isEmpty() ? G().GCPROGRAMMPFAD : folder);
}

void BUE_WND::PSHOK() {
  SETCONTROLS(false);
  xhw::ExportOptions o;
  // The options are fixed here; o.place is read again after the run to choose the focus and the
  // export button's state.
  o.period = period();
  o.part2 = ticked(QStringLiteral("CHK2"));
  o.group = textOf(QStringLiteral("SLE1"));
  o.place = textOf(QStringLiteral("SLE2"));
  o.examDate = dateOf(QStringLiteral("DTP2"));
  o.showResult = ticked(QStringLiteral("CHK3"));
  // The written count restarts at 0 and the callback raises it as records are written.
  setTextOf(QStringLiteral("TXT103"), QStringLiteral("0"));
  {
    // The inner block ends the RunScope before the result is examined.
    RunScope run(*this, {});
    last_ = xhw::exportRun(this, o, _ALIST, groups_,
                           [this](int written) { setTextOf(QStringLiteral("TXT103"), QString::number(written)); });
  }
  // If the window was ended during the run, none of its controls are touched afterwards.
  if (isEnded()) return;
  // A run whose message could not be written handed nothing over.
  if (last_.writeFailed) setTextOf(QStringLiteral("TXT103"), QStringLiteral("0"));
  // An empty protocol name keeps the earlier _CDATEI, so the protocol button can still open the
  // last protocol.
  if (!last_.protocolFile.isEmpty()) _CDATEI = last_.protocolFile;
  SETCONTROLS(true);
  if (o.place.isEmpty()) control(QStringLiteral("SLE2"))->setFocus();
  // For example, a run that produced or kept a protocol name enables the protocol button, while a
  // run that never started leaves it off.
  control(QStringLiteral("PSHPROT"))->setEnabled(last_.ran && !_CDATEI.isEmpty());
  // The button stays off until the selection is rebuilt or the place is edited.
  control(QStringLiteral("PSHOK"))->setEnabled(!last_.ran && !o.place.isEmpty() && !_ALIST.isEmpty());
  // After every run that did not end the window, the path box is refreshed from the global export
  // path.
  setTextOf(QStringLiteral("TXT104"), G().GCIMEXPORTPFAD);
}

} // namespace qv
