/*
 * Builds and drives the part-2 entry window: a tab of four grading pages beside a result panel
 * that shows points, maximum, weighted per cent, grade and a boundary warning for each page, plus
 * block-2 and overall sums. SETUP picks the period and weighting table and sets the pages up.
 * search loads a record from the DEVUDAZI table into the pages and checks its stored weights,
 * repeat data and pass flag against what the pages compute; it may save and reload once. UPDATE
 * takes each page's sum, per cent and weight, feeds them to a shared Part2Panel and colours the
 * panel, and oralRule then opens or closes the oral supplementary exams of pages 2 to 4. State
 * passes between these steps through members such as _LTURN, _LNEU, _LTEST and _CWH, and through
 * the globals GLGEAENDERT, GLRECHNEN and GLWISOFREI.
 */
#include "entry/erfqv2_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "dialogs/spot_wnd.h"
#include "entry/entryutil.h"
#include "entry/qv1zu_wnd.h"
#include "grading/context.h"
#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/requirements.h"
#include "grading/weightfiles.h"
#include "grading/weights.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/tone.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace qv {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;

namespace {

// Line separator used to join the lines of the message boxes and of the weight comparison list.
const QString kCrLf = QStringLiteral("\r\n");

// The panel: per page row the controls of "Punkte", "max.", "bew.%", "Note", "X".
struct ResultRow {
  // Numbers n of the TXTn labels in one panel row, not control ids; txt() turns them into names. A
  // warn of 0 means the row has no warning cell.
  int points, max, percent, grade, warn;
};
// Rows for pages 1 to 4 in tab order. Page 2, for example, uses TXT15 (points), TXT31 (max.), TXT2
// (bew.%), TXT9 (grade) and TXT21 (warning).
constexpr ResultRow kRows[4] = {{14, 30, 1, 8, 20}, {15, 31, 2, 9, 21}, {16, 32, 3, 10, 22}, {17, 33, 4, 11, 23}};
// Block-2 sum row and overall row: no warning cell, so row() in windowLayout skips the fifth
// control and UPDATE never writes a warning for them.
constexpr ResultRow kBlock2 = {18, 34, 5, 12, 0};
constexpr ResultRow kTotal = {19, 35, 6, 13, 0};
// Caption labels to the left of the four page rows. DISPLAYTEXT writes page n's caption into entry
// n-1.
const char* const kRowLabels[4] = {"TXT102", "TXT104", "TXT105", "TXT106"};

// Builds a label name from its number, e.g. txt(19) gives "TXT19", the overall points cell.
QString txt(int n) { return QStringLiteral("TXT%1").arg(n); }
// Reads a panel or record text as an exact decimal, so comparisons such as ">= 50" avoid
// floating-point rounding.
Exact value(const QString& text) { return Exact::parse(text); }

// Returns the full control table of the window: position, size, kind, initial text and style of
// every control, for buildControls in the constructor.
desktop::ControlTable windowLayout() {
  desktop::ControlTable t;
  // Appends one control. The trailing {} leaves the entry's last field at its default.
  auto add = [&](const QString& name, int id, ControlKind kind, int x, int y, int w, int h, const QString& text = QString(),
                 unsigned style = 0) { t.append({name, id, kind, x, y, w, h, text, style, {}}); };
  // A result cell: an 11-high text centred both ways; extra style bits such as Hidden are added on
  // top.
  auto value = [&](const QString& name, int id, int x, int y, int w, unsigned style = 0) {
    add(name, id, ControlKind::Text, x, y, w, 11, QString(), CS::AlignCenter | CS::VCenter | style);
  };
  // A fixed caption with no name and id -1. Nothing looks it up later.
  auto label = [&](int x, int y, int w, const QString& text) {
    add(QString(), -1, ControlKind::Text, x, y, w, 11, text, CS::VCenter);
  };
  EntryFrame::addSearchControls(t, {100, 101, 110, 104, 111, 106, 113, 117, 116});
  add(QStringLiteral("TC2"), 183, ControlKind::Tab, 4, 50, 310, 248);
  add(QStringLiteral("GRPVO"), -1, ControlKind::Group, 318, 49, 198, 140, QStringLiteral("Prüfung nach Verordnung"));
  add(QStringLiteral("TXT122"), 177, ControlKind::Text, 322, 59, 66, 11, QString(), CS::VCenter);
  label(392, 59, 30, QStringLiteral("Prüfung"));
  value(QStringLiteral("TXT100"), 156, 424, 59, 70);
  label(382, 72, 28, QStringLiteral("Punkte"));
  label(412, 72, 30, QStringLiteral("max."));
  label(444, 72, 26, QStringLiteral("bew.%"));
  label(472, 72, 18, QStringLiteral("Note"));
  label(496, 72, 12, QStringLiteral("X"));
  const char* const captions[4] = {"1-Arbeitsauftr.", "2-Systement.", "2-FuSyAnalys", "2-WiSo"};
  const int labelIds[4] = {158, 160, 161, 162};
  // Page rows start at y 84 and are 12 apart, so rows 0 to 3 sit at 84, 96, 108 and 120.
  const int y0 = 84, dy = 12;
  // Lays out one panel row from left to right: points at x 382, max. at 412, bew.% at 444, grade
  // at 472 and, only when the row has one, the warning at 492. Ids run up from firstId.
  auto row = [&](const ResultRow& r, int y, int firstId) {
    value(txt(r.points), firstId, 382, y, 28);
    value(txt(r.max), firstId + 1, 412, y, 30);
    value(txt(r.percent), firstId + 2, 444, y, 26);
    value(txt(r.grade), firstId + 3, 472, y, 18);
    if (r.warn) value(txt(r.warn), firstId + 4, 492, y, 18);
  };
  for (int k = 0; k < 4; ++k) {
    const int y = y0 + k * dy;
    add(QLatin1String(kRowLabels[k]), labelIds[k], ControlKind::Text, 322, y, 58, 11, QString::fromUtf8(captions[k]),
        CS::VCenter);
    // Row k gets ids from 123 + 5k, e.g. page 1 from 123 to 127 and page 4 from 138 to 142.
    row(kRows[k], y, 123 + 5 * k);
  }
  // The block-2 row sits 2 pixels below the fourth page row: 84 + 48 + 2 = 134. The overall row
  // follows at 146.
  label(322, y0 + 4 * dy + 2, 58, QStringLiteral("Summe B2"));
  row(kBlock2, y0 + 4 * dy + 2, 143);
  label(322, y0 + 5 * dy + 2, 58, QStringLiteral("bew.A1+B2"));
  row(kTotal, y0 + 5 * dy + 2, 149);
  // The credit lines start at 84 + 72 + 6 = 162, under the overall row.
  const int yc = y0 + 6 * dy + 6;
  add(QStringLiteral("TXT109"), 164, ControlKind::Text, 322, yc, 120, 11, QStringLiteral("Anrechnung QV2 max.60%"),
      CS::VCenter);
  value(QStringLiteral("TXT7"), 129, 444, yc, 26);
  // Starts disabled; UPDATE enables it once the panel has totals and disables it again when they
  // vanish.
  add(QStringLiteral("PSHWERT"), 109, ControlKind::Button, 472, yc - 1, 40, 13, QStringLiteral("Ergebnis"), CS::Disabled);
  add(QStringLiteral("TXT116"), 171, ControlKind::Text, 322, yc + 14, 120, 11, QStringLiteral("Anrechnung QV1 max.40%"),
      CS::VCenter);
  value(QStringLiteral("TXT27"), 155, 444, yc + 14, 26);
  value(QStringLiteral("TXT28"), 157, 472, yc + 14, 40);
  label(320, 192, 28, QStringLiteral("Status"));
  value(QStringLiteral("TXT300"), 180, 350, 192, 162);
  // Hidden from the start. TXT301 still gets a value box in the constructor.
  value(QStringLiteral("TXT301"), 181, 320, 205, 192, CS::Hidden);
  label(320, 218, 20, QStringLiteral("Satz"));
  value(QStringLiteral("TXT25"), 146, 342, 218, 40);
  label(388, 218, 16, QStringLiteral("von"));
  value(QStringLiteral("TXT26"), 147, 406, 218, 40);
  add(QStringLiteral("CHK1"), 103, ControlKind::Check, 318, 231, 66, 12, QStringLiteral("immer Rechnen"));
  add(QStringLiteral("PSHRECHNE"), 102, ControlKind::Button, 384, 230, 36, 14, QStringLiteral("Rechne"), CS::Disabled);
  add(QStringLiteral("PSHTEST"), 119, ControlKind::Button, 424, 230, 88, 14, QStringLiteral("Testprüfling zum Spielen"),
      CS::Disabled);
  add(QStringLiteral("PSHERFMODUS"), 184, ControlKind::Button, 320, 246, 70, 13, QStringLiteral("Erfassungsmodus"));
  value(QStringLiteral("TXT50"), 185, 394, 247, 14);
  label(412, 247, 70, QStringLiteral("angelegte Tabellen"));
  value(QStringLiteral("TXT51"), 187, 484, 247, 24);
  add(QStringLiteral("PSHNOTIZ"), 118, ControlKind::Button, 320, 261, 70, 13, QStringLiteral("Info zur Person"), CS::Disabled);
  add(QStringLiteral("TXT500"), 182, ControlKind::Text, 394, 263, 8, 8, QString(), CS::Hidden);
  add(QStringLiteral("TXT119"), 174, ControlKind::Text, 440, 263, 60, 10, QStringLiteral("F1=Hilfe"), CS::VCenter);
  add(QStringLiteral("PSHSAVE"), 105, ControlKind::Button, 320, 276, 46, 22, QStringLiteral("Speichern"), CS::Disabled);
  add(QStringLiteral("PSHCLEAR"), 112, ControlKind::Button, 368, 276, 48, 22, QStringLiteral("Felder leeren"), CS::Disabled);
  add(QStringLiteral("PSHDRUCK"), 108, ControlKind::Button, 418, 276, 46, 22, QStringLiteral("Drucken"), CS::Disabled);
  add(QStringLiteral("PSHCANCEL"), 107, ControlKind::Button, 466, 276, 46, 22, QStringLiteral("Ende"));
  return t;
}

// True when the grade text parses to more than 4, i.e. a failing 5 or 6; the colouring and
// oral-exam rules below are built on it.
bool above4(const QString& grade) { return value(grade) > Exact(4); }

} // namespace

// Sets up the window in a fixed order: controls from windowLayout, frame style, value boxes,
// fonts, button pictures and tooltips, click handlers, then the four tab pages, and only then
// wireFrame and POSTINIT.
ERFQV2_WND::ERFQV2_WND(Window* owner)
    : EntryFrame(owner, QStringLiteral("ERFQV2_WND"), QStringLiteral("Davuzodizavirur Teil 2 - Erfassungsfenster"),
                 QSize(520, 301)) {
  buildControls(windowLayout());
  styleFrame();
  // Draws a value box around the numbered TXT labels that show data: TXT1 to TXT35, 50, 51, 100,
  // 300 and 301. TXT7 and TXT27, the QV2 and QV1 credit cells, get cyan; the rest get white.
  // TXT122 and the row captions TXT102 to TXT106 stay plain.
  for (QWidget* w : controls()) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || !l->objectName().startsWith(u"TXT")) continue;
    // The number after "TXT", e.g. "TXT27" gives 27. Non-numeric rests give 0, which no range
    // matches.
    const int n = l->objectName().mid(3).toInt();
    if ((n >= 1 && n <= 35) || n == 50 || n == 51 || n == 100 || n == 300 || n == 301)
      valueBox(l, n == 7 || n == 27 ? G().GOBRUSHCYAN : G().GOBRUSHWEISS);
  }
  QFont bold(QStringLiteral("Arial"), 8);
  bold.setBold(true);
  text(QStringLiteral("TXT122"))->setFont(bold);
  // Looks up a push button by object name. The named buttons, including the search buttons added
  // by addSearchControls, must exist, because the result is dereferenced at once.
  auto button = [this](const char* name) { return controlAs<QPushButton>(QLatin1String(name)); };
  setButtonPicture(button("PSHCANCEL"), RAUS(), QStringLiteral("Erfassung beenden - Fenster schließen"));
  setButtonPicture(button("PSHSUCH"), SUCHE(), QStringLiteral("suche in der Prüflings-Datenbank"));
  setButtonPicture(button("PSHDRUCK"), DRUCKEN(), QStringLiteral("Liste drucken"));
  setButtonPicture(button("PSHSAVE"), SAFE(), QStringLiteral("Daten speichern"));
  button("PSHWERT")->setToolTip(QStringLiteral("zeigt den Bestehens-Status an"));
  button("PSHJAHR")->setToolTip(QStringLiteral("setzt die Wichtungen auf den aktuell gewählten Zeitraum"));
  button("PSHCLEAR")->setToolTip(QStringLiteral(
      "sperrt alle Eingabefelder und  löscht die Einträge im Feld Name und Prüf-Nr. der Suchmethode"));
  button("PSHSET")->setToolTip(QStringLiteral("wählt vordefinierte Prüfergruppen aus - ?= Liste"));
  button("PSHNOTIZ")->setToolTip(QStringLiteral("Ruft das Informationsfeld zum Prüfling auf"));
  button("PSHTEST")->setToolTip(QStringLiteral("erstellt einen Test-Prüfling mit den aktuellen Daten"));
  button("PSHERFMODUS")->setToolTip(QStringLiteral("schaltet den Prüferpunkte Erfassungs-Modus um"));
  onClick(QStringLiteral("PSHRECHNE"), [this] { PSHRECHNE(true); });
  onClick(QStringLiteral("PSHWERT"), [this] { PSHWERT(); });
  onClick(QStringLiteral("PSHTEST"), [this] { PSHTEST(); });

  // Pages are added in tab order, so tab index i holds page i+1. TABSELECT and tcPage rely on this
  // mapping.
  addPage(new TC2_PAGE1(this), QStringLiteral("Kundenauftrag"));
  addPage(new TC2_PAGE2(this), QStringLiteral("Systementwurf"));
  addPage(new TC2_PAGE3(this), QStringLiteral("Fu-/Sys-Analyse"));
  addPage(new TC2_PAGE4(this), QStringLiteral("WiSo"));
  TAB()->setCurrentIndex(0);
  wireFrame();
  POSTINIT(this, QStringLiteral("ErfassungQV2"));
}

ERFQV2_WND::~ERFQV2_WND() = default;

// ---------------------------------------------------------------- set-up and period

bool ERFQV2_WND::SETUP(const QString& cPeriodArg) {
  // _LTURN stays true for the whole set-up. The EndTurn guard clears it on every return path,
  // including the two early failures.
  _LTURN = true;
  struct EndTurn {
    bool& turn;
    ~EndTurn() { turn = false; }
  } endTurn{_LTURN};
  registerWithShell();
  _NRECNOSUCH = 0;
  // No examinee is loaded: page 4 reads its real weight.
  G().GLWISOFREI = false;
  // trade_ holds a 1-based trade number, e.g. "1" selects the first entry of GABERUFE. An index
  // out of range gives an empty name through QList::value.
  const QString trade = G().GABERUFE.value(trade_.toInt() - 1);
  setWindowTitle(QStringLiteral("Davuzodizavirur") + (itTrade() ? QString() : QStringLiteral("-Teil2")) +
                 QStringLiteral("-Erfassungsfenster Fachrichtung: ") + trade);
  _LTEST = false;
  _LCLEAR = true;
  // The QV1/QV2 credit cells, the final value and their captions are shown only for non-IT trades.
  // The IT trades store the overall per cent instead (see save).
  for (const char* n : {"TXT7", "TXT27", "TXT28", "TXT116", "TXT109"}) control(QLatin1String(n))->setVisible(!itTrade());
  const QString cPeriod = openingPeriod(cPeriodArg, G().GCZEITQV2, QStringLiteral("2"));
  _ATABOK = {};
  // The pages are set up with the table the period's examinees need.
  _LNEU = !itTrade() && periodWithA(cPeriod);
  showTradeRegulation();
  // periodChecked_ lets one SETUP skip the weight-file check when it is already set. It is cleared
  // here, so the next SETUP checks again.
  const bool checked = periodChecked_;
  periodChecked_ = false;
  // A missing or rejected weighting table aborts the set-up; the window leaves the shell again and
  // the caller gets false.
  if (!checked && !grading::checkWeightFile(gradingContext(), cPeriod, true, QString(), _LNEU)) {
    unregisterFromShell();
    return false;
  }
  showRecordCount();
  // Starts with "immer Rechnen" ticked and GLRECHNEN on, the pairing that PSHRECHNE keeps:
  // GLRECHNEN stays on only while CHK1 is checked.
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(true);
  G().GLRECHNEN = true;
  LADEPRUEFER();
  showPeriodCaption(cPeriod);
  configurePanel();
  // The cached weights are cleared before the pages read them anew for this period.
  G().GCWICHTUNGEN.clear();
  // Only page 1's set-up can abort; the results of pages 2 to 4 are not checked.
  if (!tcPage(1)->SETUP(1, cPeriod, true)) {
    unregisterFromShell();
    return false;
  }
  for (int k = 2; k <= 4; ++k) tcPage(k)->SETUP(k, cPeriod, true);
  SETCB(false);
  _NRECNO = 0;
  G().GLGEAENDERT = false;
  // _LNEU served only to pick the table for the set-up above. From here on, search sets it per
  // examinee.
  _LNEU = false;
  UPDATEERFMODUS();
  edit(QStringLiteral("SLE2"))->setFocus(Qt::OtherFocusReason);
  return true;
}

void ERFQV2_WND::UPDATEZEIT(const QString& period) {
  // Keeps _LTURN true while the period changes and restores the caller's value afterwards, so a
  // call from inside SETUP or search does not clear the flag they hold.
  const bool turn = _LTURN;
  _LTURN = true;
  showPickedPeriod(period);
  // The table of the loaded examinee's regulation (the search has checked it).
  if (grading::checkWeightFile(gradingContext(), period, true, QString(), _LNEU) && tcPage(1)->SETUP(1, period))
    for (int k = 2; k <= 4; ++k) tcPage(k)->SETUP(k, period);
  _LTURN = turn;
}

// Decides whether the period's examinees of this trade are graded with the 2008 table ("with A").
// IT trades never are.
bool ERFQV2_WND::periodWithA(const QString& period) {
  if (itTrade()) return false;
  QVector<grading::ExamineeRegulation> examinees;
  auto read = [&](xbase::Table& t) {
    // Keeps the current record position and returns to it after the scan, unless the table was
    // positioned on no record (0).
    const quint32 here = t.recNo();
    for (t.goTop(); !t.eof(); t.skip()) {
      // Deleted records and records of other periods are skipped; a record counts only when its
      // trade, resolved by recordTrade, equals this window's trade.
      if (t.deleted() || t.getString(QStringLiteral("JAHR_G")) != period) continue;
      const QString trade = grading::recordTrade(t, trade_);
      if (trade != trade_) continue;
      examinees.append({trade, t.getLogical(QStringLiteral("VNEU"))});
    }
    if (here > 0) t.goTo(here);
  };
  // Uses the table if it is already open. Otherwise it is opened here, and the CloseDevudazi guard
  // closes it again when the branch ends.
  if (G().GODEVUDAZI && G().GODEVUDAZI->isOpen()) {
    read(*G().GODEVUDAZI);
  } else if (OPENDB(QStringLiteral("DEVUDAZI"), true, false, false)) {
    records::CloseDevudazi closer;
    read(*G().GODEVUDAZI);
  }
  // The examinees found decide the table when runTable gives a clear answer; only None, e.g. an
  // empty list, falls through to the weight files.
  switch (grading::runTable(true, examinees)) {
    case grading::RunTable::Regulation2008: return true;
    case grading::RunTable::Plain: return false;
    case grading::RunTable::None: break;
  }
  // No examinee yet: the variant the period holds, the 2008 one first (its
  // box names the 2008 table when the period holds neither).
  grading::GradingContext quiet = gradingContext();
  // Looks up the weight rows with a quiet source, so a missing table does not produce a message
  // here.
  quiet.weights = grading::quietWeightSource(nullptr);
  auto present = [&](bool withA) {
    return !grading::weightRows(quiet, QStringLiteral("1"), true, period, true, trade_, withA).missing;
  };
  // 2008 table present gives true; only the plain table present gives false; neither present gives
  // true.
  return present(true) || !present(false);
}

// A test examinee is never saved, so ending asks about unsaved changes only outside test mode.
void ERFQV2_WND::PSHCANCEL() { endUnlessChanged(!_LTEST); }

void ERFQV2_WND::PSHCLEAR(bool lKeep) {
  _LOK = false;
  // Outside test mode the user is asked about unsaved changes first; a refusal, or a save that
  // fails, keeps everything as it is.
  if (!_LTEST && !leaveAfterQuestion([this] { return save(false); })) return;
  enable(QStringLiteral("PSHSUCH"), true);
  enable(QStringLiteral("PSHCLEAR"), false);
  enable(QStringLiteral("PSHSAVE"), false);
  G().GLWISOFREI = false;
  // Reach 1 makes configurePanel divide by nothing until search computes an exempt examinee's
  // reach again.
  reach_ = Exact(1);
  // Drops the repeat data of the previous examinee, so UPDATE carries no kept grade into the next
  // one.
  keptRecords_ = {};
  keptResults_ = {};
  clearExaminee(lKeep, [&] { CLEARALL(false, lKeep); });
  // Nothing is loaded: no recalculation, no test examinee, no result, nothing
  // to print, and the regulation label of the trade, as on opening.
  _LTEST = false;
  _CWH.clear();
  _ATABOK = {};
  for (const char* n : {"PSHRECHNE", "PSHTEST", "PSHWERT", "PSHDRUCK"}) enable(QLatin1String(n), false);
  showTradeRegulation();
}

void ERFQV2_WND::showTradeRegulation() {
  // Non-IT trades show the 2008 regulation, IT trades the 1999 one. search sets this label again
  // per examinee from _LNEU.
  setCaption(QStringLiteral("TXT122"), !itTrade() ? QStringLiteral("25.Juli 2008")
                                       : itTrade()         ? QStringLiteral("12.Juli 1999")
                                                               : QStringLiteral("03.Juli 2003"));
}

// Resets the panel and the pages. lPages is passed to each page's CLEARGRP and to SETCB. lKeep
// keeps the name and examinee number in SLE1 and SLE2.
void ERFQV2_WND::CLEARALL(bool lPages, bool lKeep) {
  // The panel is reconfigured before the pages clear, since clearing a page can report back
  // through UPDATE.
  configurePanel();
  for (int k = 1; k <= 4; ++k) tcPage(k)->CLEARGRP(lPages);
  if (!lKeep) {
    edit(QStringLiteral("SLE1"))->clear();
    edit(QStringLiteral("SLE2"))->clear();
  }
  edit(QStringLiteral("SLE3"))->clear();
  // Covers all page rows: per cent 1 to 4, grades 8 to 11 with block-2 and overall grades 12 and
  // 13, points 14 to 19, maxima 30 to 35.
  CLEARCONTROL(1, 4, QStringLiteral("TXT"));
  CLEARCONTROL(8, 13, QStringLiteral("TXT"));
  CLEARCONTROL(14, 19, QStringLiteral("TXT"));
  CLEARCONTROL(30, 35, QStringLiteral("TXT"));
  // The credit cells go back to cyan, not white as CLEARCONTROL would make them.
  for (const char* n : {"TXT7", "TXT27"}) {
    setCaption(QLatin1String(n), QString());
    valueBox(text(QLatin1String(n)), G().GOBRUSHCYAN);
  }
  // Record number and table count are emptied without recolouring.
  for (const char* n : {"TXT25", "TXT51"}) setCaption(QLatin1String(n), QString());
  // The rest of the panel as a freshly opened window shows it: the block sums,
  // the boundary warnings and the final value empty and white.
  CLEARCONTROL(5, 6, QStringLiteral("TXT"));
  CLEARCONTROL(20, 23, QStringLiteral("TXT"));
  CLEARCONTROL(28, 28, QStringLiteral("TXT"));
  SETCB(lPages);
}

// Empties the labels named prefix plus each number from "from" to "to", inclusive, and boxes them
// white. Only the "TXT" prefix, in any case, has an effect; numbers with no label are skipped.
void ERFQV2_WND::CLEARCONTROL(int from, int to, const QString& prefix) {
  const QString p = prefix.toUpper();
  for (int n = from; n <= to; ++n) {
    QLabel* l = text(p + QString::number(n));
    if (!l || p != u"TXT") continue;
    l->clear();
    valueBox(l, G().GOBRUSHWEISS);
  }
}

void ERFQV2_WND::TABSELECT(int index) {
  // Confirms the tab change with a short tone, then gives focus to the page. index is 0-based,
  // pages are 1-based.
  desktop::tone(100, 1);
  if (ENTRYPAGE* p = page(index + 1)) p->SETFOC();
}

void ERFQV2_WND::DISPLAYTEXT(int pageNo, const QString& value) {
  // Page numbers outside 1 to 4 are ignored.
  if (pageNo >= 1 && pageNo <= 4) setCaption(QLatin1String(kRowLabels[pageNo - 1]), value);
}

// ---------------------------------------------------------------- panel

void ERFQV2_WND::configurePanel() {
  // The exempt reach divides only while the context reports a WiSo exemption; otherwise the
  // divisor is 1.
  const grading::GradingContext ctx = gradingContext();
  const Exact reach = ctx.wisoFree ? reach_ : Exact(1);
  // The panel is created on first use and reconfigured afterwards. Either way it reads the QV1
  // credit as TXT27 shows it at that moment.
  if (!panel_) panel_ = std::make_unique<grading::Part2Panel>(ctx, _LNEU, text(QStringLiteral("TXT27"))->text(), reach);
  else panel_->configure(ctx, _LNEU, text(QStringLiteral("TXT27"))->text(), reach);
}

void ERFQV2_WND::TABOK(bool value, int slot) {
  // Records which area tables are complete. Only slots 1 to 7 are stored: oralRule reads slot 1
  // for page 1, slots 2 to 4 for pages 2 to 4 and slots 5 to 7 for their oral exams.
  if (slot >= 1 && slot <= 7) _ATABOK[static_cast<size_t>(slot)] = value;
}

QString ERFQV2_WND::NOTEN() const {
  // The grade texts of pages 2, 3 and 4 (TXT9, TXT10, TXT11) joined together; oralRule counts the
  // 5s and 6s in it.
  return text(QStringLiteral("TXT9"))->text() + text(QStringLiteral("TXT10"))->text() + text(QStringLiteral("TXT11"))->text();
}

// Takes one page's new sum, per cent and weight, recomputes the panel and repaints the page row,
// the block-2 and overall rows, the credits and the pass colouring.
void ERFQV2_WND::UPDATE(const QString& sum, const QString& percent, int pageNo, const Exact& weight) {
  if (pageNo < 1 || pageNo > 4) return;
  configurePanel();
  // _LCLEAR records that results are on show, so a later search clears them before it loads
  // another examinee.
  _LCLEAR = true;
  const QString& kept = keptRecords_[static_cast<size_t>(pageNo - 1)];
  // An area kept from a previous attempt carries its old grade, computed by keptAreaGrade from the
  // stored record, today's sum and weight. Other pages carry an empty text.
  panel_->carry(pageNo, grading::repeatKept(_CWH, pageNo) && !kept.isEmpty()
                            ? grading::keptAreaGrade(kept, sum, weight, [&] {
                                return keptResults_[static_cast<size_t>(pageNo - 1)];
                              }).grade
                            : QString());
  panel_->update(sum, percent, pageNo, weight);
  const grading::PanelRow& row = panel_->page(pageNo);
  const ResultRow& r = kRows[pageNo - 1];
  setCaption(txt(r.points), row.points);
  setCaption(txt(r.max), row.max);
  setCaption(txt(r.percent), row.percent);
  setCaption(txt(r.grade), row.grade);
  // Page 1's "bew.%" of an IT trade is its share of the final value once there is one.
  setCaption(txt(kRows[0].percent), panel_->page(1).percent);
  // A non-empty warning text turns the cell red; an empty one leaves it white.
  QLabel* warn = text(txt(r.warn));
  warn->setText(row.warn);
  valueBox(warn, row.warn.isEmpty() ? G().GOBRUSHWEISS : G().GOBRUSHROT);

  // Page 1: points and grade red above grade 4.
  const QString grade1 = panel_->page(1).grade;
  const bool points1 = !panel_->page(1).points.isEmpty();
  // Page 1 points turn red only when there are points and the grade is above 4. An empty grade
  // does not count as above 4, so the cell then turns green.
  valueBox(text(txt(kRows[0].points)),
           above4(grade1) ? (points1 ? G().GOBRUSHROT : G().GOBRUSHWEISS) : G().GOBRUSHGRUEN);
  valueBox(text(txt(kRows[0].grade)),
           above4(grade1) ? G().GOBRUSHROT : (grade1.isEmpty() ? G().GOBRUSHWEISS : G().GOBRUSHGRUEN));
  // Block 2: one 5 is balanced by the others; two 5 or a 6 fail.
  QString pattern;
  bool allFilled = true;
  // Builds one character per page 2 to 4: the first digit of a failing grade, otherwise '0'. Cells
  // that pass, or are empty, are coloured at once.
  for (int k = 2; k <= 4; ++k) {
    const QString g = panel_->page(k).grade;
    QLabel* cell = text(txt(kRows[k - 1].grade));
    allFilled = allFilled && !g.isEmpty();
    if (above4(g)) {
      pattern += g.left(1);
    } else {
      pattern += u'0';
      valueBox(cell, g.isEmpty() ? G().GOBRUSHWEISS : G().GOBRUSHGRUEN);
    }
  }
  // E.g. grades 5, 3, 5 give "505": two 5s fail, and the second loop turns pages 2 and 4 red.
  // Grades 5, 2, 3 give "500" and do not fail.
  const bool failing = pattern.count(u'5') >= 2 || pattern.contains(u'6');
  for (int k = 2; k <= 4; ++k) {
    QLabel* cell = text(txt(kRows[k - 1].grade));
    // With no failure, every block-2 grade turns green only when all three are filled. Until then
    // a single 5 keeps its earlier colour.
    if (failing && pattern[k - 2] != u'0') valueBox(cell, G().GOBRUSHROT);
    else if (!failing && allFilled) valueBox(cell, G().GOBRUSHGRUEN);
  }

  if (!panel_->totals()) {
    // Without totals the block-2 and overall cells are emptied, except the overall maximum TXT35,
    // together with the QV2 credit TXT7.
    for (int n : {5, 6, 7, 12, 13, 18, 19, 34}) setCaption(txt(n), QString());
    valueBox(text(txt(kBlock2.points)), G().GOBRUSHWEISS);
    enable(QStringLiteral("PSHWERT"), false);
    return;
  }
  const grading::PanelRow& b2 = panel_->block2();
  setCaption(txt(kBlock2.points), b2.points);
  setCaption(txt(kBlock2.max), b2.max);
  setCaption(txt(kBlock2.percent), b2.percent);
  setCaption(txt(kBlock2.grade), b2.grade);
  valueBox(text(txt(kBlock2.points)), above4(b2.grade) ? G().GOBRUSHROT : G().GOBRUSHGRUEN);
  const grading::PanelRow& total = panel_->total();
  setCaption(txt(kTotal.points), total.points);
  setCaption(txt(kTotal.max), total.max);
  setCaption(txt(kTotal.percent), total.percent);
  setCaption(txt(kTotal.grade), total.grade);
  valueBox(text(txt(kTotal.points)),
           total.filled() ? (above4(total.grade) ? G().GOBRUSHROT : G().GOBRUSHGRUEN) : G().GOBRUSHWEISS);

  // The oral rules run once totals exist and before the final value is written, since they read
  // TXT19 and TXT35 just set above.
  oralRule();

  if (!itTrade()) {
    setCaption(QStringLiteral("TXT7"), panel_->part2Share());
    valueBox(text(QStringLiteral("TXT7")), above4(total.grade) ? G().GOBRUSHROT : G().GOBRUSHCYAN);
    setCaption(QStringLiteral("TXT28"), panel_->finalValue());
  }
  // The pass state kept in _LOK is compared with the stored OK flag in search. TXT28 turns green
  // only at 50 or more together with a pass; otherwise it is red.
  _LOK = panel_->passed();
  valueBox(text(QStringLiteral("TXT28")),
           value(text(QStringLiteral("TXT28"))->text()) >= Exact(50) && _LOK ? G().GOBRUSHGRUEN : G().GOBRUSHROT);
  enable(QStringLiteral("PSHWERT"), true);
}

// Opens or closes the oral supplementary exams of pages 2 to 4 through SETMEP, with slots 5 to 7
// as their numbers.
void ERFQV2_WND::oralRule() {
  const QString g = NOTEN();
  const int c5 = int(g.count(u'5')), c6 = int(g.count(u'6'));
  const grading::PanelRow& p1 = panel_->page(1);
  // Example: 14 of 30 points is below 15 and fails this test; 15 passes.
  const bool halfOfPage1 = value(p1.points) >= value(p1.max) / 2;
  // Under the 2008 rule, once an oral exam is recorded, each page keeps exactly its recorded
  // state. If page 1 is incomplete or below half, the recorded exams are cleared by SETCHK1 and
  // the user is told.
  if (_LNEU && (_ATABOK[5] || _ATABOK[6] || _ATABOK[7])) {
    for (int k = 2; k <= 4; ++k) tcPage(k)->SETMEP(_ATABOK[static_cast<size_t>(k + 3)], _LNEU, k + 3);
    if (_ATABOK[1] && halfOfPage1) return;
    for (int k = 2; k <= 4; ++k) tcPage(k)->SETCHK1(true, k + 3);
    desktop::interaction().message(this, QString(),
                                   QStringLiteral("der Kundenauftrag hat unter 50% seiner erreichbaren Punkte.\r\n"
                                                  "Die bereits durchgeführten mündl.Ergänzungsprüfungen wurden gelöscht."),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    return;
  }
  std::array<bool, 5> open{};
  // Oral exams can open only when pages 2 and 3 are complete and page 4 is too, or is exempt.
  // Otherwise all three close.
  if (_ATABOK[2] && _ATABOK[3] && (_ATABOK[4] || G().GLWISOFREI)) {
    if (_LNEU) {
      // 2008 rule: a rescue exam is possible with at least two 5s or a 6, or when the overall
      // points are below half the overall maximum. Three 5s, two 5s with a 6, or two 6s rule it
      // out, as does an incomplete or below-half page 1. E.g. 5, 5, 3 opens pages 2 and 3; 6, 6, 2
      // opens none.
      bool rescue = c5 >= 2 || c6 >= 1;
      if (value(text(QStringLiteral("TXT19"))->text()) < value(text(QStringLiteral("TXT35"))->text()) / 2) rescue = true;
      if (c5 == 3 || (c5 == 2 && c6 >= 1) || c6 >= 2) rescue = false;
      if (!_ATABOK[1] || !halfOfPage1) rescue = false;
      for (int k = 2; k <= 4; ++k) open[static_cast<size_t>(k)] = rescue && above4(panel_->page(k).grade);
    } else {
      // Older rule: all three oral exams open together once block 2 reaches 37.5 points.
      const bool all = value(panel_->block2().points) >= Exact::fraction(375, 10);
      for (int k = 2; k <= 4; ++k) open[static_cast<size_t>(k)] = all;
    }
  }
  for (int k = 2; k <= 4; ++k) tcPage(k)->SETMEP(open[static_cast<size_t>(k)], _LNEU, k + 3);
}

void ERFQV2_WND::PSHRECHNE(bool beep) {
  // Both flags are forced on while the pages recompute. Pages kept from a repeat are not
  // recomputed.
  G().GLRECHNEN = true;
  G().GLGEAENDERT = true;
  for (int k = 1; k <= 4; ++k)
    if (!grading::repeatKept(_CWH, k)) tcPage(k)->RECHNENEU(true);
  if (beep) desktop::tone(1000, 50);
  G().GLGEAENDERT = false;
  // GLRECHNEN stays on only while "immer Rechnen" is ticked.
  if (!controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked()) G().GLRECHNEN = false;
}

void ERFQV2_WND::PSHWERT() {
  if (!panel_) return;
  // Shows the pass decision from the panel's pass array. save calls the same function with true as
  // the third argument and stores its result.
  grading::judgePass(gradingContext(), panel_->passArray(), false, _LNEU);
}

void ERFQV2_WND::PSHTEST() {
  // The button stays disabled whatever the answer; search enables it again for an examinee with a
  // stored result.
  enable(QStringLiteral("PSHTEST"), false);
  if (desktop::interaction().message(
          this, QStringLiteral("Hinweis"),
          QStringLiteral("Diese Methode erstellt einen Test-Prüfling mit den Daten des aktuellen Prüflings.\r\n"
                         "Der Test-Prüfling ist nicht in der Datenbank vorhanden, seine Werte können nicht gespeichert "
                         "werden.\r\n\r\nSoll der Test-Prüfling jetzt erstellt werden ?"),
          desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes)
    return;
  // Unsaved changes block the test: the user is sent to save, and the change flag is cleared, so a
  // second click proceeds without saving.
  if (G().GLGEAENDERT) {
    enable(QStringLiteral("PSHSAVE"), true);
    desktop::interaction().message(this, QStringLiteral("Hinweis"), QStringLiteral("Es wurden Daten geändert. Bitte speichern."),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    G().GLGEAENDERT = false;
    return;
  }
  _LTEST = true;
  enable(QStringLiteral("PSHSAVE"), false);
  const bool turn = _LTURN;
  // _LTURN is held true while the search fields are written, as during SETUP and search, and then
  // restored.
  _LTURN = true;
  edit(QStringLiteral("SLE1"))->setText(QStringLiteral("TESTPRÜFLING"));
  edit(QStringLiteral("SLE2"))->setText(QStringLiteral("99999"));
  _LTURN = turn;
  // In test mode searching, notes and printing are off; save refuses through saveBlocked and
  // cancelling skips the unsaved-data question.
  for (const char* n : {"PSHSUCH", "PSHNOTIZ", "PSHDRUCK"}) enable(QLatin1String(n), false);
  text(QStringLiteral("TXT500"))->setVisible(false);
  // The exemption saves at once: it is no choice for the test examinee.
  tcPage(4)->box(QStringLiteral("CHK2"))->setEnabled(false);
}

// ---------------------------------------------------------------- search

void ERFQV2_WND::PSHSUCH(std::uint32_t recNo) { search(recNo, true); }

// Loads an examinee, either the one at recNo or, with recNo 0, the one chosen from the search
// fields. It returns false only when the examinee's weighting table is missing. recheck allows the
// offer to save again when the stored pass flag disagrees.
bool ERFQV2_WND::search(std::uint32_t recNo, bool recheck) {
  _LTURN = true;
  struct EndTurn {
    bool& turn;
    ~EndTurn() { turn = false; }
  } endTurn{_LTURN};
  enable(QStringLiteral("PSHTEST"), false);
  const bool wasTest = _LTEST;
  _LTEST = false;
  _LOK = false;
  // Unsaved entries are saved on Yes and dropped on No. A failed save stops the load so the
  // entries stay on screen.
  if (G().GLGEAENDERT) {
    if (wasTest) {
      // The test examinee's entries are never stored.
      G().GLGEAENDERT = false;
    } else if (desktop::interaction().message(this, QStringLiteral("Anfrage"), saveQuestion(),
                                              desktop::Style::YesNo | desktop::Style::IconQuestion) == desktop::Yes) {
      // Entries that could not be stored are not loaded away.
      if (!save(false)) return true;
    }
  }
  // With results on show and both search fields filled, the window is cleared first. If the clear
  // left changes unsaved, the load stops.
  if (_LCLEAR && recNo == 0 && !edit(QStringLiteral("SLE1"))->text().isEmpty() &&
      !edit(QStringLiteral("SLE2"))->text().isEmpty()) {
    PSHCLEAR(false);
    if (G().GLGEAENDERT) return true;
  }
  QString period = periodText();
  enable(QStringLiteral("PSHDRUCK"), false);
  _NRECNOSUCH = recNo;
  // With no record number given, the user must pick an examinee for the period; the period may
  // change while picking, so it is read again.
  if (recNo == 0 && !pickExaminee(period)) return true;
  period = periodText();
  showPeriodCaption(period);

  bool weightsDiffer = false;
  bool saveAgain = false;
  // The table is opened for this load and closed by the CloseDevudazi guard when the block ends,
  // including on every early return.
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    t.openTag(G().GCDATENPFAD + QStringLiteral("INNRG2"));
    t.openTag(G().GCDATENPFAD + QStringLiteral("INNAME"));
    // A search from the fields looks the examinee up by the INNRG2 tag; no match ends the load.
    if (_NRECNOSUCH == 0) {
      _NRECNOSUCH = findExaminee(t, SearchPart{true, QStringLiteral("INNRG2"), QStringLiteral("JAHR_G"),
                                               QStringLiteral("PNR_G"), QStringLiteral("ZU2")},
                                 period);
      if (_NRECNOSUCH == 0) return true;
    }
    if (!placeRecord(t)) return true;
    _NRECNO = t.recNo();
    // Keeps the loaded record's key and contents for comparedFields-based checks. It is taken
    // again at the end, after the load's own writes.
    loaded_.remember(t);
    // What refuses the examinee comes first, before anything is checked, asked
    // or written for it: another trade (name, number and examiners are shown,
    // the pages are not loaded), then a missing weighting table of its
    // regulation (an IT examinee's VNEU counts for nothing: examined under 1999).
    const QString beruf = t.getString(QStringLiteral("BERUF")).trimmed();
    // A record of another trade still shows its name, number and examiners before the refusal
    // below.
    if (otherTrade(beruf)) showExaminee(t, QStringLiteral("PNR_G"), QStringLiteral("_G"));
    if (refuseOtherTrade(beruf)) return true;
    const bool itRecord = isItTrade(grading::recordTrade(t, QStringLiteral("0")));
    // The table the record's own regulation needs is checked, not the window's current one.
    if (!grading::checkWeightFile(gradingContext(), period, true, QString(),
                     grading::gradedBy2008Table(true, grading::recordTrade(t, trade_),
                                                t.getLogical(QStringLiteral("VNEU"))))) {
      edit(QStringLiteral("SLE2"))->clear();
      enable(QStringLiteral("PSHJAHR"), false);
      // The pages still show what was there before: none of it goes into this record.
      refuseLoad();
      return false;
    }
    PRUEFANFORDERUNGEN(this, _NRECNO);
    // The check repairs through its own opening of the table: read the record again.
    t.goTo(_NRECNO);
    ANDEREVO(this);
    bool vneu = t.getLogical(QStringLiteral("VNEU"));
    // IT examinees are always graded under 1999. A set VNEU is cleared in the record under a lock,
    // and the message appears only when that write succeeded; _LNEU is false either way.
    if (itRecord && vneu) {
      vneu = false;
      bool written = false;
      if (LOCK(this, &t, QStringLiteral("R"))) {
        t.goTo(_NRECNO);
        written = t.putLogical(QStringLiteral("VNEU"), false);
        t.unlock();
      }
      if (written)
        desktop::interaction().message(this, QStringLiteral("PrüfOrdnung"),
                                       QStringLiteral("Der Prüfling war auf VO2008 gesetzt!\r\nInformationstechniker "
                                                      "werden nach VO1999 geprüft.\r\nDer Eintrag wurde geändert."),
                                       desktop::Style::OkOnly | desktop::Style::IconInformation);
    }
    _LNEU = vneu;
    // The exemption of the examinee found decides page 4's weight of the set-up below.
    G().GLWISOFREI = t.getString(QStringLiteral("G4_G")).startsWith(grading::kExemptMark);
    UPDATEZEIT(period);
    setCaption(QStringLiteral("TXT122"), itTrade() ? QStringLiteral("12.Juli 1999")
                                         : _LNEU        ? QStringLiteral("25.Juli 2008")
                                                        : QStringLiteral("03.Juli 2003"));
    t.goTo(_NRECNO);
    // The credit as every road counts it: divided by what an exempt examinee can reach.
    // (reach_ is that divisor, also for a clerk who ticks the exemption later.)
    {
      grading::GradingContext exempt = gradingContext();
      exempt.wisoFree = true;
      reach_ = grading::exemptReach(exempt, _LNEU, t.getString(QStringLiteral("JAHR_G")));
    }
    // The QV1 credit is divided by the exempt reach only for an exempt examinee.
    const Exact d = G().GLWISOFREI ? reach_ : Exact(1);
    showExaminee(t, QStringLiteral("PNR_G"), QStringLiteral("_G"));
    setCaption(QStringLiteral("TXT27"),
               NULLTRIM(Exact::parse(grading::part2Credit(t.getString(QStringLiteral("PP")), d)), 0, false, 3));
    setCaption(QStringLiteral("TXT28"), QString());
    // The stored pass flag is read before letEventsRun, since pending events may move the record;
    // the record is found again right after.
    const bool storedOk = t.getLogical(QStringLiteral("OK"));
    entry::letEventsRun();
    t.goTo(_NRECNO);
    // The repeat flags are the first kRepeatFlags characters of G5_G, padded with blanks so that
    // each area has a position.
    _CWH = t.getString(QStringLiteral("G5_G")).left(grading::kRepeatFlags).leftJustified(grading::kRepeatFlags, u' ');
    _ATABOK = {};
    keptResults_ = {};
    // For each area kept from a previous attempt, its stored G1_G to G4_G text is held so that
    // UPDATE can carry its old grade.
    for (int k = 1; k <= 4; ++k)
      keptRecords_[static_cast<size_t>(k - 1)] =
          grading::repeatKept(_CWH, k) ? t.getString(QStringLiteral("G%1_G").arg(k)) : QString();
    configurePanel();
    for (int k = 1; k <= 4; ++k) {
      // Kept areas are loaded with UPWHOLER, all others with UPDATE. The panel is configured
      // before, since the pages report back while loading.
      if (grading::repeatKept(_CWH, k)) tcPage(k)->UPWHOLER(t);
      else tcPage(k)->UPDATE(t);
    }
    const QString jahrG = t.getString(QStringLiteral("JAHR_G"));
    setCaption(QStringLiteral("TXT51"), QString::number(countTaskTables(QStringLiteral("2"), jahrG)));
    const QString ggwG = t.getString(QStringLiteral("GGW_G"));
    // A repeat record of the current period without weighted data from the previous exam triggers
    // a notice.
    if (!_CWH.trimmed().isEmpty() && ggwG.trimmed().isEmpty() && jahrG == qv::ZEITRAUM().left(6))
      desktop::interaction().message(
          this, QStringLiteral("Hinweis"),
          QStringLiteral("Der Wiederholer-Datensatz dieses Prüflings enthält keine\r\ngewichteten Daten der vorherigen "
                         "Prüfung !\r\nUm diese Daten zu erhalten, müssen Sie diesen Wiederholersatz\r\n(im Dialog "
                         "Prüfling-Datenbank) löschen, den vorherigen\r\nPrüfungssatz (im Dialog T2) neu berechnen und "
                         "speichern.\r\nDanach muss der Wiederholer erneut angelegt werden."),
          desktop::Style::OkOnly | desktop::Style::IconInformation);
    // For a first attempt with stored GGW_G, the GGW text is rebuilt from the pages' sums. A
    // difference to the stored text, padded to kGgwWidth, is reported.
    if (_CWH.trimmed().isEmpty() && !ggwG.trimmed().isEmpty()) {
      QString shown(grading::kGgwWidth, u' ');
      shown = grading::replaceGgwBlock(shown, grading::ggwBlockColumn(1, true), tcPage(1)->LESEGEWSUMMEN(true));
      for (int k = 2; k <= 4; ++k)
        shown = grading::replaceGgwBlock(shown, grading::ggwBlockColumn(k, true), tcPage(k)->LESEGEWSUMMEN(false));
      if (shown != ggwG.leftJustified(grading::kGgwWidth, u' '))
        desktop::interaction().message(
            this, QStringLiteral("Hinweis"),
            QStringLiteral("Die gespeicherten Daten für den Druck und Export über die Schnittstellen\r\nstimmen nicht mit "
                           "den angezeigten Daten der TABs überein.\r\nBitte überschreiben Sie ein Feld und speichern "
                           "erneut."),
            desktop::Style::OkOnly | desktop::Style::IconInformation);
    }
    setCaption(QStringLiteral("TXT300"), QStringLiteral("Daten: Erfassen/Drucken"));
    enable(QStringLiteral("PSHDRUCK"), true);
    // A non-IT examinee without a QV1 credit is checked for QV1 data: none in the first 63
    // characters of G1 to G5 offers to enter the credit by hand; otherwise the user is told to
    // save QV1 again.
    if (!itTrade() && t.getString(QStringLiteral("PP")).trimmed().isEmpty()) {
      bool noPoints = true;
      for (int k = 1; k <= 5; ++k)
        noPoints = noPoints && t.getString(QStringLiteral("G%1").arg(k)).left(63).trimmed().isEmpty();
      if (noPoints) {
        if (desktop::interaction().message(
                this, QStringLiteral("Wichtiger Hinweis"),
                QStringLiteral("Für den Prüfling wurden bisher keine Daten zur QV1 erfasst !\r\nMöchten Sie das 40% "
                               "Ergebnis der QV1 manuell eintragen, ohne die Einzeldaten zu erfassen ?"),
                desktop::Style::YesNo | desktop::Style::IconQuestion) == desktop::Yes) {
          QV1ZU_WND credit(this);
          credit.SHOW(desktop::Dialog::Modal);
          t.goTo(_NRECNO);
          // The credit is read back from the record after the modal dialog. A non-empty PP
          // recomputes, so the final value counts it.
          setCaption(QStringLiteral("TXT27"),
                     Exact::parse(grading::part2Credit(t.getString(QStringLiteral("PP")), d)).str(6, 3));
          // The final value counts the credit just entered.
          if (!t.getString(QStringLiteral("PP")).trimmed().isEmpty()) PSHRECHNE(false);
        }
      } else {
        desktop::interaction().message(
            this, QStringLiteral("Wichtiger Hinweis"),
            QStringLiteral("Der Prüfling hat keinen 40% Wert für die QV1 !\r\nes sind aber bereits Daten erfasst.\r\n"
                           "Der Prüfling muss noch einmal in der QV1 aufgerufen\r\nund erneut gespeichert werden."),
            desktop::Style::OkOnly | desktop::Style::IconInformation);
      }
    }
    // An exempt examinee is recomputed at once, so the pages use the exempt weights.
    if (G().GLWISOFREI) PSHRECHNE(false);
    // MACHROT receives the combined trimmed length of NOTIZ and DATEI, which is 0 when the
    // examinee has neither.
    MACHROT(int(t.getString(QStringLiteral("NOTIZ")).trimmed().size() + t.getString(QStringLiteral("DATEI")).trimmed().size()));
    enable(QStringLiteral("PSHNOTIZ"), true);
    const QString ppG = t.getString(QStringLiteral("PP_G"));
    // Only an examinee with a stored result above zero can serve as a test examinee.
    if (value(ppG) > Exact()) enable(QStringLiteral("PSHTEST"), true);
    if (!ppG.trimmed().isEmpty()) {
      QString lines;
      Exact sumShown, sumStored;
      bool equal = true;
      // Compares the weight each page shows with the one stored at kWeightTextCol in its G%1_G
      // field. Each compared page adds a "shown<>stored" line; the sums go to 2 decimals.
      for (int k = 1; k <= 4; ++k) {
        const QString shown = tcPage(k)->GETWICHTUNG(k);
        const QString stored = t.getString(QStringLiteral("G%1_G").arg(k)).mid(grading::kWeightTextCol - 1,
                                                                               grading::kWeightTextWidth);
        // A kept area keeps the weight it was graded with: it counts with that
        // weight on both sides and is no line of the box (a save never touches it).
        if (!grading::measuredToday(_CWH, k)) {
          sumShown += value(stored);
          sumStored += value(stored);
          continue;
        }
        equal = equal && value(shown) == value(stored);
        sumShown += value(shown);
        sumStored += value(stored);
        lines += shown + QStringLiteral("<>") + stored + kCrLf;
      }
      if (!equal) {
        const QString stored4 = t.getString(QStringLiteral("G4_G")).mid(grading::kWeightTextCol - 1, grading::kWeightTextWidth);
        // The message blames the WiSo exemption when either page 4 weight is zero, and the
        // regulation otherwise.
        const bool wiso = value(stored4).isZero() || value(tcPage(4)->GETWICHTUNG(4)).isZero();
        desktop::interaction().message(
            this, QStringLiteral("Achtung !"),
            QStringLiteral("Die Werte der Wichtungen stimmen nicht.\r\n") + lines + sumShown.text(2) +
                QStringLiteral("<>") + sumStored.text(2) + kCrLf + QStringLiteral("Vermutlich wurde die ") +
                (wiso ? QStringLiteral("WiSo Befreiung") : QStringLiteral("Verordnung")) +
                QStringLiteral(" für diesen Prüfling umgeschaltet.") + kCrLf +
                QStringLiteral("Bitte speichern Sie die Daten erneut."),
            desktop::Style::OkOnly | desktop::Style::IconInformation);
        // A weight difference marks the load as changed after rememberEntries below, so the save
        // button is enabled.
        weightsDiffer = true;
      }
      // When the stored OK flag and the computed pass disagree, ERGEBNISOKIMPORT gets the first
      // try; only if it fails is the user offered a recompute and save.
      if (!t.getString(QStringLiteral("PP")).trimmed().isEmpty() && storedOk != _LOK && recheck) {
        if (!ERGEBNISOKIMPORT(this, _NRECNO) &&
            desktop::interaction().message(
                this, QStringLiteral("Fehler"),
                QStringLiteral("Das DB-Feld OK enthält die Information: ") +
                    (storedOk ? QStringLiteral("Bestanden.") : QStringLiteral("nicht bestanden.")) + kCrLf +
                    QStringLiteral("Das Programm berechnet und speichert die Daten erneut bei Klick auf 'JA'."),
                desktop::Style::YesNo | desktop::Style::IconQuestion) == desktop::Yes)
          saveAgain = true;
      }
    }
    // The load's own writes (regulation, credit, pass flag) are part of what was loaded.
    if (t.isOpen() && t.goTo(_NRECNO) && loaded_.holds(t)) loaded_.remember(t);
  }
  // After the table is closed: the pages are unlocked, saving waits for a change, and the changed
  // flag is cleared before the entries are remembered.
  SETCB(true);
  enable(QStringLiteral("PSHSAVE"), false);
  enable(QStringLiteral("PSHCLEAR"), true);
  if (ENTRYPAGE* p = page(1)) p->SETFOC();
  G().GLGEAENDERT = false;
  rememberEntries();
  if (weightsDiffer) {
    G().GLGEAENDERT = true;
    enable(QStringLiteral("PSHSAVE"), true);
  }
  if (saveAgain) {
    // With the table closed: recalculate, save, and show what was stored.
    _LTURN = false;
    PSHRECHNE(true);
    G().GLGEAENDERT = true;
    if (save(false)) {
      pendingKey_ = loaded_;
      // Reloads the saved record with recheck off, so this branch runs at most once. pendingKey_
      // holds the loaded key only during that reload.
      search(loaded_.recNo(), false);
      pendingKey_.forget();
    }
  }
  return true;
}

// ---------------------------------------------------------------- save

void ERFQV2_WND::PSHSAVE() { save(true); }

QStringList ERFQV2_WND::comparedFields() const {
  // What the save writes from the window, and what its results are computed
  // from: the part-1 credit, the regulation, the repeat flags in G5_G and the
  // trade (BERUF), which chose the weighting table. Pass flag and
  // requirement counts follow the record as found.
  return {QStringLiteral("P1_G"), QStringLiteral("P2_G"), QStringLiteral("P3_G"), QStringLiteral("G1_G"),
          QStringLiteral("G2_G"), QStringLiteral("G3_G"), QStringLiteral("G4_G"), QStringLiteral("GGW_G"),
          QStringLiteral("PP_G"), QStringLiteral("PP"),   QStringLiteral("VNEU"), QStringLiteral("G5_G"),
          QStringLiteral("BERUF")};
}

// Saves the loaded examinee and returns whether the record was stored. Test mode and a failed
// PRUEFCBEX stop it before anything is recomputed or written.
bool ERFQV2_WND::save(bool reload) {
  // The test examinee is never stored, whatever asks for it.
  if (saveBlocked()) return false;
  if (PRUEFCBEX()) return false;
  enable(QStringLiteral("PSHSAVE"), false);
  // Every examined page recomputes first, so that the stored points, results
  // and sums agree whatever "immer Rechnen" says.
  {
    // The recompute runs with the change flag forced on and then restores the caller's value, so a
    // recompute alone does not mark the window changed.
    const bool changed = G().GLGEAENDERT;
    G().GLGEAENDERT = true;
    for (int k = 1; k <= 4; ++k)
      if (!grading::repeatKept(_CWH, k)) tcPage(k)->RECHNENEU(true);
    G().GLGEAENDERT = changed;
  }
  return saveRecord(reload, [&](xbase::Table& t) {
    // A record closed by ZU2 is released and closed here. The entries are marked unchanged, since
    // they can no longer be stored.
    if (t.getLogical(QStringLiteral("ZU2"))) {
      t.unlock();
      t.close();
      G().GLGEAENDERT = false;
      desktop::interaction().message(this, QStringLiteral("Hinweis"),
                                     QStringLiteral("Die Prüfung ist abgeschlossen !\r\nEs wurde ein Wiederholer-Datensatz "
                                                    "angelegt oder manuell abgeschlossen.\r\nGeänderte Daten können nicht "
                                                    "mehr gespeichert werden !"),
                                     desktop::Style::OkOnly | desktop::Style::IconInformation);
      return SaveStep::Closed;
    }
    // Every field goes into the record in memory; the record reaches the
    // file in one write, with its tags.
    bool ok = true;
    const bool written = t.updateWith([&](xbase::Table& t) {
      // The write is done before ok is read, so every field is put even after an earlier failure,
      // and ok ends false if any put failed.
      auto put = [&](const QString& field, const QString& value) { ok = t.putString(field, value) && ok; };
      for (int k = 1; k <= 3; ++k) put(QStringLiteral("P%1_G").arg(k), examiner(k));
      // The repeat flags are taken from the record as it is now, not from the load, so an area
      // kept meanwhile is not overwritten.
      _CWH = t.getString(QStringLiteral("G5_G")).left(grading::kRepeatFlags).leftJustified(grading::kRepeatFlags, u' ');
      QString ggw = t.getString(QStringLiteral("GGW_G")).leftJustified(grading::kGgwWidth, u' ');
      for (int k = 1; k <= 4; ++k) {
        if (grading::repeatKept(_CWH, k)) continue;
        TC2_PAGE1* p = tcPage(k);
        const ResultRow& r = kRows[k - 1];
        // Each measured page stores its record text, then the tail built from the panel's points
        // and grade, then its weight text.
        put(QStringLiteral("G%1_G").arg(k), p->SCHREIBSATZ() +
                                                grading::buildPageTail(value(text(txt(r.points))->text()),
                                                                       text(txt(r.grade))->text()) +
                                                p->WICHTUNG());
        ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(k, true), p->LESEGEWSUMMEN(k == 1));
        const QString anford = t.getString(QStringLiteral("ANFORD"));
        const QString count = p->LESEANFORDERUNG();
        // The requirement count goes to ANFORD position 5 + k, e.g. 7 for page 2, only while that
        // position is blank. Only the first character of the count is used.
        if (grading::anfordAt(anford, 5 + k) == u' ' && !count.isEmpty())
          put(QStringLiteral("ANFORD"), grading::anfordSet(anford, 5 + k, count.at(0)));
      }
      put(QStringLiteral("GGW_G"), ggw);
      // The IT trades store their final result, the part-2 per cent TXT6. Exempt
      // from WiSo it is the per cent of what can be reached, not (A + B) / 3 as
      // under the older rule, which counted the exempt area as zero points; the
      // pass decision below and every other road take the same per cent.
      put(QStringLiteral("PP_G"), itTrade() ? text(txt(kTotal.percent))->text() : panel_->storedShare());
      // No "bestanden" without today's totals (an area of block 2 whose
      // points are blank or add up to 0 shows none).
      bool pass = false;
      // The pass is judged and stored only with totals and a positive final value, or for IT
      // trades an overall per cent of at least 50. Otherwise OK is written false.
      if (panel_->totals() && (value(text(QStringLiteral("TXT28"))->text()) > Exact() ||
                               (itTrade() && value(text(txt(kTotal.percent))->text()) >= Exact(50))))
        pass = grading::judgePass(gradingContext(), panel_->passArray(), true, _LNEU).passed;
      ok = t.putLogical(QStringLiteral("OK"), pass) && ok;
      // The trade is written only into a record that has none yet.
      if (t.getString(QStringLiteral("BERUF")).trimmed().isEmpty()) put(QStringLiteral("BERUF"), trade_);
      return ok;
    });
    // A failed update is reported with the table's last error, and the entries stay unsaved.
    if (!written) {
      notSaved(t.lastError());
      return SaveStep::NotStored;
    }
    return SaveStep::Stored;
  });
}

// Opens the part-2 entry window for the main window.
ERFQV2_WND* QV2ERFASSEN(Window* mainWindow) { return openEntryWindow<ERFQV2_WND>(mainWindow); }

} // namespace qv
