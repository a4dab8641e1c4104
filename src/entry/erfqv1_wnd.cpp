/*
 * Runs the entry window for part 1 of the examination. windowLayout describes every control, and
 * the constructor builds and colours them and adds the five area pages in the same order as the
 * result rows. SETUP must run first: it picks the period, checks its weighting file, creates the
 * result panel and sets up the pages. PSHSUCH then finds and loads an examinee into the pages.
 * Each page reports its sums through UPDATE, which fills its row and the totals from panel_. save
 * recomputes every page and writes pages, sums, credit and pass flag into the DEVUDAZI record. The
 * methods share the _LTURN flag and the globals GLGEAENDERT and GLRECHNEN.
 */
#include "entry/erfqv1_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "dialogs/slemaske.h"
#include "dialogs/spot_wnd.h"
#include "entry/entryutil.h"
#include "grading/context.h"
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/weightfiles.h"
#include "platform/base/clock.h"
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


// The result block: per page row the controls of "Punkte", "max.", "%", "Note", "X".
struct ResultRow {
  // Numeric suffixes of the TXT labels of one result row; for page 1 these are TXT14, TXT30, TXT1,
  // TXT8 and TXT20.
  int points, max, percent, grade, warn;
};
// Entry k-1 belongs to page k. The total row has no warning label, so its warn suffix 0 is never
// used by UPDATE or windowLayout.
constexpr ResultRow kRows[5] = {{14, 30, 1, 8, 20}, {15, 31, 2, 9, 21}, {16, 32, 3, 10, 22}, {17, 33, 4, 11, 23},
                                {18, 34, 5, 12, 24}};
constexpr ResultRow kTotal = {19, 35, 6, 13, 0};
// Caption labels of the five rows. DISPLAYTEXT overwrites them, and the constructor leaves them
// without a value box.
const char* const kRowLabels[5] = {"TXT102", "TXT104", "TXT105", "TXT106", "TXT107"};

// For example, txt(14) gives "TXT14".
QString txt(int n) { return QStringLiteral("TXT%1").arg(n); }

desktop::ControlTable windowLayout() {
  desktop::ControlTable t;
  auto add = [&](const QString& name, int id, ControlKind kind, int x, int y, int w, int h, const QString& text = QString(),
                 unsigned style = 0, std::function<QWidget*(QWidget*)> make = {}) {
    t.append({name, id, kind, x, y, w, h, text, style, std::move(make)});
  };
  // value makes a centred, empty label 11 high for computed results; label below makes an unnamed
  // caption with id -1, which no code can look up by name.
  auto value = [&](const QString& name, int id, int x, int y, int w, unsigned style = 0) {
    add(name, id, ControlKind::Text, x, y, w, 11, QString(), CS::AlignCenter | CS::VCenter | style);
  };
  auto label = [&](int x, int y, int w, const QString& text, int h = 11) {
    add(QString(), -1, ControlKind::Text, x, y, w, h, text, CS::VCenter);
  };
  EntryFrame::addSearchControls(t, {101, 102, 164, 165, 166, 105, 157, 168, 169});
  add(QStringLiteral("TC1"), 110, ControlKind::Tab, 4, 50, 310, 248);
  // Row k sits at y0 + (k-1) * dy, so page 3 is at 62 + 26 = 88.
  const int y0 = 62, dy = 13;
  label(390, 52, 28, QStringLiteral("Punkte"), 10);
  label(420, 52, 26, QStringLiteral("max."), 10);
  label(450, 52, 22, QStringLiteral("%"), 10);
  label(474, 52, 20, QStringLiteral("Note"), 10);
  label(498, 52, 14, QStringLiteral("X"), 10);
  const char* const captions[5] = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
  const int labelIds[5] = {139, 140, 141, 142, 143};
  // Per page k (0-based), the ids are counted up from fixed bases: caption 139+k, points 124+k,
  // max 173+k, percent 111+k, grade 118+k, warning 130+k.
  for (int k = 0; k < 5; ++k) {
    const int y = y0 + k * dy;
    add(QLatin1String(kRowLabels[k]), labelIds[k], ControlKind::Text, 320, y, 68, 11, QString::fromUtf8(captions[k]), CS::VCenter);
    value(txt(kRows[k].points), 124 + k, 390, y, 28);
    value(txt(kRows[k].max), 173 + k, 420, y, 26);
    value(txt(kRows[k].percent), 111 + k, 448, y, 24);
    value(txt(kRows[k].grade), 118 + k, 474, y, 20);
    value(txt(kRows[k].warn), 130 + k, 496, y, 16);
  }
  // The last row is at 62 + 4 * 13 = 114 and ends near 125; the total row sits at 129, and the
  // credit line at 144.
  const int yt = y0 + 5 * dy + 2;
  label(320, yt, 68, QStringLiteral("Schnitt"));
  value(txt(kTotal.points), 129, 390, yt, 28);
  value(txt(kTotal.max), 178, 420, yt, 26);
  value(txt(kTotal.percent), 116, 448, yt, 24);
  value(txt(kTotal.grade), 123, 474, yt, 20);
  add(QStringLiteral("TXT109"), 145, ControlKind::Text, 320, yt + 15, 126, 11, QStringLiteral("Anrechnung zur QV max.40%"),
      CS::VCenter);
  value(QStringLiteral("TXT7"), 117, 448, yt + 15, 24);
  label(320, 162, 28, QStringLiteral("Status"));
  value(QStringLiteral("TXT300"), 155, 350, 162, 162);
  value(QStringLiteral("TXT301"), 167, 320, 176, 192, CS::Hidden);
  label(320, 190, 20, QStringLiteral("Satz"));
  value(QStringLiteral("TXT25"), 135, 342, 190, 40);
  label(388, 190, 16, QStringLiteral("von"));
  value(QStringLiteral("TXT26"), 136, 406, 190, 40);
  label(320, 204, 32, QStringLiteral("Prüfung"));
  value(QStringLiteral("TXT100"), 137, 354, 204, 70);
  add(QStringLiteral("CHK1"), 103, ControlKind::Check, 320, 220, 70, 12, QStringLiteral("immer Rechnen"));
  // Recalculate, save, clear, print and person info start disabled; PSHSUCH and PSHCLEAR switch
  // them as an examinee is loaded or cleared.
  add(QStringLiteral("PSHRECHNE"), 104, ControlKind::Button, 394, 219, 40, 14, QStringLiteral("Rechne"), CS::Disabled);
  add(QStringLiteral("PSHERFMODUS"), 180, ControlKind::Button, 320, 236, 70, 14, QStringLiteral("Erfassungsmodus"));
  value(QStringLiteral("TXT50"), 179, 394, 238, 14);
  label(412, 238, 70, QStringLiteral("angelegteTabellen"));
  value(QStringLiteral("TXT51"), 182, 484, 238, 24);
  add(QStringLiteral("PSHNOTIZ"), 170, ControlKind::Button, 320, 253, 70, 14, QStringLiteral("Info zur Person"), CS::Disabled);
  add(QStringLiteral("TXT500"), 171, ControlKind::Text, 394, 256, 8, 8, QString(), CS::Hidden);
  add(QStringLiteral("TXT119"), 161, ControlKind::Text, 440, 256, 60, 10, QStringLiteral("F1=Hilfe"), CS::VCenter);
  add(QStringLiteral("PSHSAVE"), 107, ControlKind::Button, 320, 272, 46, 26, QStringLiteral("Speichern"), CS::Disabled);
  add(QStringLiteral("PSHCLEAR"), 160, ControlKind::Button, 368, 272, 48, 26, QStringLiteral("Felder leeren"), CS::Disabled);
  add(QStringLiteral("PSHDRUCK"), 106, ControlKind::Button, 418, 272, 46, 26, QStringLiteral("Drucken"), CS::Disabled);
  add(QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 466, 272, 46, 26, QStringLiteral("Ende"));
  return t;
}

} // namespace

ERFQV1_WND::ERFQV1_WND(Window* owner)
    : EntryFrame(owner, QStringLiteral("ERFQV1_WND"), QStringLiteral("Davuzodizavirur Teil 1 - Erfassungsfenster"),
                 QSize(520, 302)) {
  buildControls(windowLayout());
  styleFrame();
  // Every TXT label that shows a value gets a white box. Captions are skipped: the unnamed ones
  // fail the prefix test, and TXT109, TXT119, the row captions and TXT500 are excluded by name.
  for (QWidget* w : controls()) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || !l->objectName().startsWith(u"TXT") || l->objectName() == u"TXT109" || l->objectName() == u"TXT119" ||
        QStringList{QStringLiteral("TXT102"), QStringLiteral("TXT104"), QStringLiteral("TXT105"), QStringLiteral("TXT106"),
                    QStringLiteral("TXT107"), QStringLiteral("TXT500")}
            .contains(l->objectName()))
      continue;
    valueBox(l, G().GOBRUSHWEISS);
  }
  // Runs after the loop so that the total percent, grade, points and max turn green instead of
  // keeping the white set there.
  for (int n : {6, 13, 19, 35}) valueBox(text(txt(n)), G().GOBRUSHGRUEN);
  valueBox(text(QStringLiteral("TXT7")), G().GOBRUSHCYAN);
  auto button = [this](const char* name) { return controlAs<QPushButton>(QLatin1String(name)); };
  setButtonPicture(button("PSHCANCEL"), RAUS(), QStringLiteral("Erfassung beenden - Fenster schließen"));
  setButtonPicture(button("PSHSUCH"), SUCHE(), QStringLiteral("suche in der Prüflingsdatenbank"));
  setButtonPicture(button("PSHDRUCK"), DRUCKEN(), QStringLiteral("Liste drucken"));
  setButtonPicture(button("PSHSAVE"), SAFE(), QStringLiteral("Daten speichern"));
  button("PSHCLEAR")->setToolTip(QStringLiteral(
      "sperrt alle Eingabefelder und löscht die Einträge von Name und Prüfnr. der Suchmethode"));
  button("PSHJAHR")->setToolTip(QStringLiteral("setzt alle Wichtungen des  aktuell gewählten Zeitraums"));
  button("PSHSET")->setToolTip(QStringLiteral("wählt vordefinierte Prüfergruppen aus- ?=Liste"));
  button("PSHERFMODUS")->setToolTip(QStringLiteral("schaltet den Prüferpunkte-Erfassungsmodus um"));
  onClick(QStringLiteral("PSHRECHNE"), [this] { PSHRECHNE(); });

  // Tab index i holds page i+1, which matches kRows and kRowLabels; TABSELECT and DISPLAYTEXT
  // depend on this order.
  addPage(new TC1_PAGE1(this), QStringLiteral("Planung"));
  addPage(new TC1_PAGE2(this), QStringLiteral("Montage"));
  addPage(new TC1_PAGE3(this), QStringLiteral("Sicherheit"));
  addPage(new TC1_PAGE4(this), QStringLiteral("Fehlersuche"));
  addPage(new TC1_PAGE5(this), QStringLiteral("Übergabe"));
  TAB()->setCurrentIndex(0);
  wireFrame();
  POSTINIT(this, QStringLiteral("ErfassungQV1"));
}

ERFQV1_WND::~ERFQV1_WND() = default;

bool ERFQV1_WND::SETUP(const QString& cPeriodArg) {
  // _LTURN stays true while SETUP works and is reset on both the failing and the succeeding
  // return.
  _LTURN = true;
  registerWithShell();
  _NRECNOSUCH = 0;
  // trade_ is a 1-based code. For example, "6" reads element 5; an empty or non-numeric code gives
  // index -1, and value() then returns an empty name.
  const QString trade = G().GABERUFE.value(trade_.toInt() - 1);
  setWindowTitle((itTrade() ? QStringLiteral("Zwischenprüfung") : QStringLiteral("Davuzodizavirur-Teil1")) +
                 QStringLiteral("-Erfassungsfenster Fachrichtung: ") + trade);
  // For IT trades the credit and its caption are hidden; save then stores the total percent as PP
  // instead of TXT7.
  if (itTrade()) {
    text(QStringLiteral("TXT7"))->setVisible(false);
    text(QStringLiteral("TXT109"))->setVisible(false);
  }
  const QString cPeriod = openingPeriod(cPeriodArg, G().GCZEITQV1, QStringLiteral("1"));
  // The flag is read and cleared, so a check already made before SETUP skips the weight-file check
  // here only once.
  const bool checked = periodChecked_;
  periodChecked_ = false;
  if (!checked && !grading::checkWeightFile(gradingContext(), cPeriod, false, QString(), false)) {
    unregisterFromShell();
    _LTURN = false;
    return false;
  }
  showRecordCount();
  // Each opening starts with "immer Rechnen" ticked and the matching global set.
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(true);
  G().GLRECHNEN = true;
  LADEPRUEFER();
  showPeriodCaption(cPeriod);
  // A new panel per SETUP, so results of an earlier period or examinee never reach the totals; it
  // exists before the pages are set up, so any UPDATE they send lands here.
  panel_ = std::make_unique<grading::Part1Panel>(gradingContext());
  for (int k = 1; k <= 5; ++k) tcPage(k)->SETUP(k, cPeriod);
  SETCB(false);
  _NRECNO = 0;
  // Cleared after the pages are filled, so that the setup itself does not count as an unsaved
  // change.
  G().GLGEAENDERT = false;
  _LCLEAR = true;
  UPDATEERFMODUS();
  edit(QStringLiteral("SLE2"))->setFocus(Qt::OtherFocusReason);
  _LTURN = false;
  return true;
}

void ERFQV1_WND::UPDATEZEIT(const QString& period) {
  // The previous _LTURN is restored rather than cleared, so a call made during SETUP or PSHSUCH
  // leaves their flag set.
  const bool turn = _LTURN;
  _LTURN = true;
  showPickedPeriod(period);
  if (grading::checkWeightFile(gradingContext(), period, false, QString(), false))
    for (int k = 1; k <= 5; ++k) tcPage(k)->SETUP(k, period);
  _LTURN = turn;
}

void ERFQV1_WND::PSHCANCEL() { endUnlessChanged(true); }

void ERFQV1_WND::PSHCLEAR(bool lKeep) {
  // A false answer from the question or from the save leaves everything as it was; the save here
  // does not reload.
  if (!leaveAfterQuestion([this] { return save(false); })) return;
  enable(QStringLiteral("PSHCLEAR"), false);
  enable(QStringLiteral("PSHSAVE"), false);
  clearExaminee(lKeep, [&] { CLEARALL(false, lKeep); });
  // Nothing is loaded: nothing to recalculate and nothing to print, as on opening.
  enable(QStringLiteral("PSHRECHNE"), false);
  enable(QStringLiteral("PSHDRUCK"), false);
}

void ERFQV1_WND::CLEARALL(bool lEnable, bool lKeep) {
  for (int k = 1; k <= 5; ++k) tcPage(k)->CLEARGRP(lEnable);
  // With lKeep the name and number of the search stay, so the same examinee can be searched again.
  if (!lKeep) {
    edit(QStringLiteral("SLE1"))->clear();
    edit(QStringLiteral("SLE2"))->clear();
  }
  edit(QStringLiteral("SLE3"))->clear();
  // TXT1 to TXT13 cover the percent column, the credit TXT7 and the grade column.
  for (int n = 1; n <= 13; ++n) setCaption(txt(n), QString());
  setCaption(QStringLiteral("TXT51"), QString());
  setCaption(QStringLiteral("TXT25"), QString());
  SETCB(lEnable);
}

void ERFQV1_WND::TABSELECT(int index) {
  desktop::tone(100, 1);
  // The tab index is 0-based and the page numbers are 1-based.
  if (ENTRYPAGE* p = page(index + 1)) p->SETFOC();
}

void ERFQV1_WND::DISPLAYTEXT(int pageNo, const QString& value) {
  // Other page numbers are ignored; for example, page 2 writes its caption into TXT104.
  if (pageNo >= 1 && pageNo <= 5) setCaption(QLatin1String(kRowLabels[pageNo - 1]), value);
}

void ERFQV1_WND::UPDATE(const QString& sum, const QString& percent, int pageNo, const Exact& weight) {
  // An out-of-range page returns before the panel is touched or created.
  if (pageNo < 1 || pageNo > 5) return;
  if (!panel_) panel_ = std::make_unique<grading::Part1Panel>(gradingContext());
  // Marks the result block as filled, which lets a later typed search clear it first (see
  // PSHSUCH).
  _LCLEAR = true;
  panel_->update(sum, percent, pageNo, weight);
  const grading::PanelRow& row = panel_->page(pageNo);
  const ResultRow& r = kRows[pageNo - 1];
  setCaption(txt(r.points), row.points);
  setCaption(txt(r.max), row.max);
  setCaption(txt(r.percent), row.percent);
  setCaption(txt(r.grade), row.grade);
  QLabel* warn = text(txt(r.warn));
  warn->setText(row.warn);
  // The warning cell turns red when the panel gives a warning text for the page, and white again
  // when that text is empty.
  valueBox(warn, row.warn.isEmpty() ? G().GOBRUSHWEISS : G().GOBRUSHROT);
  // The totals and the credit are rewritten after every page update, so they always reflect the
  // latest row.
  const grading::PanelRow& total = panel_->total();
  setCaption(txt(kTotal.points), total.points);
  setCaption(txt(kTotal.max), total.max);
  setCaption(txt(kTotal.percent), total.percent);
  setCaption(txt(kTotal.grade), total.grade);
  setCaption(QStringLiteral("TXT7"), panel_->credit());
}

void ERFQV1_WND::PSHRECHNE() {
  // GLRECHNEN is forced on so the pages recompute, then turned off again unless "immer Rechnen" is
  // ticked.
  G().GLRECHNEN = true;
  G().GLGEAENDERT = true;
  for (int k = 1; k <= 5; ++k) tcPage(k)->RECHNENEU(true);
  desktop::tone(1000, 50);
  G().GLGEAENDERT = false;
  if (!controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked()) G().GLRECHNEN = false;
}

void ERFQV1_WND::PSHSUCH(std::uint32_t recNo) {
  _LTURN = true;
  // The guard clears _LTURN on every return below, including the early ones.
  struct EndTurn {
    bool& turn;
    ~EndTurn() { turn = false; }
  } endTurn{_LTURN};

  // Yes runs a save, and a failed save stops the search. No drops the unsaved-change flag, so the
  // new examinee replaces the entries.
  if (G().GLGEAENDERT) {
    if (desktop::interaction().message(this, QStringLiteral("Anfrage"), saveQuestion(),
                                       desktop::Style::YesNo | desktop::Style::IconQuestion) == desktop::Yes) {
      // Entries that could not be stored are not loaded away.
      if (!save(false)) return;
    } else {
      G().GLGEAENDERT = false;
    }
  }
  // Only a typed search (recNo 0), with name and number both filled and results shown, clears the
  // window first; a search by record number keeps it.
  if (_LCLEAR && !edit(QStringLiteral("SLE1"))->text().isEmpty() && !edit(QStringLiteral("SLE2"))->text().isEmpty() &&
      recNo == 0)
    PSHCLEAR(false);
  const QString period = periodText();
  enable(QStringLiteral("PSHDRUCK"), false);
  if (!grading::checkWeightFile(gradingContext(), period, false, QString(), false)) return;
  // For example, "2024SO" gives "SOMMER 2024"; any other ending counts as WINTER. The pages are
  // set up again only when the shown period caption differs.
  const QString caption = (period.endsWith(u"SO") ? QStringLiteral("SOMMER") : QStringLiteral("WINTER")) + u' ' + period.left(4);
  if (ZEITRAUM() != caption) {
    showPeriodCaption(period);
    for (int k = 1; k <= 5; ++k) tcPage(k)->SETUP(k, period);
  }
  _NRECNOSUCH = recNo;
  // With no record number the examinee is picked first, and a failed pick ends the search.
  if (recNo == 0 && !pickExaminee(period)) return;

  bool differs = false;
  // If the table cannot be opened this block is skipped, but the lines after it still run.
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    t.openTag(G().GCDATENPFAD + QStringLiteral("INNR"));
    t.openTag(G().GCDATENPFAD + QStringLiteral("INNAME"));
    // Still no record: search the INNR tag by year and number; 0 means not found, and nothing is
    // loaded.
    if (_NRECNOSUCH == 0) {
      _NRECNOSUCH = findExaminee(t, SearchPart{false, QStringLiteral("INNR"), QStringLiteral("JAHR"),
                                               QStringLiteral("PNR"), QStringLiteral("ZU1")},
                                 period);
      if (_NRECNOSUCH == 0) return;
    }
    if (!placeRecord(t)) return;
    // The record number and loaded_ are taken, and the examinee shown, before the trade check, so
    // an examinee of another trade is displayed but its pages stay empty.
    _NRECNO = t.recNo();
    loaded_.remember(t);
    showExaminee(t, QStringLiteral("PNR"), QString());
    // An examinee of another trade is refused before anything else is said of it.
    if (refuseOtherTrade(t.getString(QStringLiteral("BERUF")).trimmed())) return;
    ANDEREVO(this);
    entry::letEventsRun();
    for (int k = 1; k <= 5; ++k) tcPage(k)->UPDATE(t);

    const QString jahr = t.getString(QStringLiteral("JAHR"));
    setCaption(QStringLiteral("TXT51"), QString::number(countTaskTables(QStringLiteral("1"), jahr)));

    // The shown final value (TXT6 for IT trades, otherwise the credit TXT7, as save chooses for
    // PP) is compared with the stored PP. For example, shown 36 against stored "30,00" warns and
    // enables the save so the new value can be stored.
    const QString shown = text(itTrade() ? QStringLiteral("TXT6") : QStringLiteral("TXT7"))->text();
    const Exact shownValue = Exact::parse(shown);
    const QString stored = t.getString(QStringLiteral("PP"));
    if (shownValue > Exact() && shownValue != Exact::parse(stored)) {
      desktop::interaction().message(
          this, QStringLiteral("Wichtiger Hinweis"),
          QStringLiteral("Der aktuell errechnete Punkte-Endwert ") + shown +
              QStringLiteral("\r\nstimmt nicht mit dem bereits gespeicherten Wert ") + stored +
              QStringLiteral(" überein !\r\nVergleichen Sie Ihre vorhandenen Dokumentationen zu diesem Prüfling.\r\n"
                             "Speichern Sie ggf. den aktuellen Wert !"),
          desktop::Style::OkOnly | desktop::Style::IconExclamation);
      differs = true;
    }
    setCaption(QStringLiteral("TXT300"), QStringLiteral("Daten: Erfassen/Drucken"));
    enable(QStringLiteral("PSHDRUCK"), true);
    // MACHROT gets the combined length of the trimmed note and file fields, which is 0 when both
    // are empty.
    MACHROT(int(t.getString(QStringLiteral("NOTIZ")).trimmed().size() + t.getString(QStringLiteral("DATEI")).trimmed().size()));
    enable(QStringLiteral("PSHNOTIZ"), true);
  }
  SETCB(true);
  // After a load the save is enabled only when the computed value differs from the stored one.
  enable(QStringLiteral("PSHSAVE"), differs);
  enable(QStringLiteral("PSHCLEAR"), true);
  if (ENTRYPAGE* p = page(1)) p->SETFOC();
  // Cleared after the pages are filled, so loading is not an unsaved change; the entries are
  // remembered afterwards.
  G().GLGEAENDERT = false;
  rememberEntries();
}

void ERFQV1_WND::PSHSAVE() { save(true); }

QStringList ERFQV1_WND::comparedFields() const {
  // What the save writes, and the trade (BERUF), which chose the weighting
  // table the window's values are computed with. Pass flag, requirement
  // counts and the rest of G5_G are taken from the record as the save finds
  // it, not from the window.
  return {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),    QStringLiteral("G1"),
          QStringLiteral("G2"), QStringLiteral("G3"), QStringLiteral("G4"),    QStringLiteral("G5"),
          QStringLiteral("GGW"), QStringLiteral("PP100"), QStringLiteral("PP"), QStringLiteral("BERUF")};
}

bool ERFQV1_WND::save(bool reload) {
  // A record of another trade gets nothing computed with this trade's weights.
  if (saveBlocked()) return false;
  // A true result from PRUEFCBEX stops the save before anything is recomputed or written.
  if (PRUEFCBEX()) return false;
  enable(QStringLiteral("PSHSAVE"), false);
  // Every page recomputes first, so that the stored points, results, sums
  // and credit agree whatever "immer Rechnen" says.
  {
    // The flag is forced on so that RECHNENEU recomputes, then its earlier value is restored.
    const bool changed = G().GLGEAENDERT;
    G().GLGEAENDERT = true;
    for (int k = 1; k <= 5; ++k) tcPage(k)->RECHNENEU(true);
    G().GLGEAENDERT = changed;
  }
  return saveRecord(reload, [&](xbase::Table& t) {
    // A record whose ZU1 is set is closed and never written; the unsaved-change flag is dropped.
    if (t.getLogical(QStringLiteral("ZU1"))) {
      t.unlock();
      t.close();
      desktop::interaction().message(this, QStringLiteral("Prüfungsabschluss"),
                                     QStringLiteral("Die Prüfung ist abgeschlossen !\r\nGeänderte Daten können nicht mehr "
                                                    "gespeichert werden !"),
                                     desktop::Style::OkOnly | desktop::Style::IconExclamation);
      G().GLGEAENDERT = false;
      return SaveStep::Closed;
    }
    // Every field goes into the record in memory; the record reaches the
    // file in one write, with its tags.
    bool ok = true;
    const bool written = t.updateWith([&](xbase::Table& t) {
      // A failed put makes ok false, but the later puts still run, because the call stands left of
      // &&.
      auto put = [&](const QString& field, const QString& value) { ok = t.putString(field, value) && ok; };
      for (int k = 1; k <= 3; ++k) put(QStringLiteral("P%1").arg(k), examiner(k));
      QString ggw;
      for (int k = 1; k <= 5; ++k) {
        TC1_PAGE1* p = tcPage(k);
        const ResultRow& r = kRows[k - 1];
        // Each G field is the page's own string plus a tail built from the shown points and grade
        // of its row.
        put(QStringLiteral("G%1").arg(k),
            p->SCHREIBSATZ() + grading::buildPageTail(Exact::parse(text(txt(r.points))->text()), text(txt(r.grade))->text()));
        // GGW is the five pages' weighted sums joined in page order.
        ggw += p->LESEGEWSUMMEN();
        // ANFORD is read again for each page, so a position filled for an earlier page is kept;
        // only a blank position k takes the first character of the page's count.
        QString anford = t.getString(QStringLiteral("ANFORD"));
        const QString count = p->LESEANFORDERUNG();
        if (grading::anfordAt(anford, k) == u' ' && !count.isEmpty()) {
          anford = grading::anfordSet(anford, k, count.at(0));
          put(QStringLiteral("ANFORD"), anford);
        }
      }
      put(QStringLiteral("GGW"), ggw);
      // PP100 always holds the total percent. PP holds the credit, or for IT trades, where TXT7 is
      // hidden, the total percent.
      const QString pp100 = text(txt(kTotal.percent))->text();
      const QString pp = text(itTrade() ? txt(kTotal.percent) : QStringLiteral("TXT7"))->text();
      put(QStringLiteral("PP100"), pp100);
      put(QStringLiteral("PP"), pp);
      // BERUF is filled with the window's trade only when it is empty, and never overwritten.
      if (t.getString(QStringLiteral("BERUF")).trimmed().isEmpty()) put(QStringLiteral("BERUF"), trade_);
      put(QStringLiteral("G5_G"), grading::buildCreditSaved(t.getString(QStringLiteral("G5_G")), Exact::parse(pp),
                                                            text(txt(kTotal.grade))->text()));
      // OK is written only when the first character of WH reads as a number above 0. Without a
      // positive sum of PP and PP_G it is stored as false.
      if (t.getString(QStringLiteral("WH")).left(1).toInt() > 0) {
        bool pass = false;
        if (Exact::parse(pp) + Exact::parse(t.getString(QStringLiteral("PP_G"))) > Exact()) {
          // The credit just stored counts as the part-2 window counts it
          // (divided by 0,9 while exempt from WiSo), so that both windows store
          // the same OK: the verdict of today, none without today's totals.
          const grading::GradingContext ctx = gradingContext().forRecord(t);
          pass = grading::storedVerdict(ctx, t).passed;
        }
        ok = t.putLogical(QStringLiteral("OK"), pass) && ok;
      }
      return ok;
    });
    // A failed write reports the table's error and leaves the entries unsaved.
    if (!written) {
      desktop::interaction().message(this, QStringLiteral("Fehler"),
                                     QStringLiteral("Die Daten konnten nicht vollständig gespeichert werden !\r\n") +
                                         t.lastError(),
                                     desktop::Style::OkOnly | desktop::Style::IconHand);
      notSaved(QString());
      return SaveStep::NotStored;
    }
    return SaveStep::Stored;
  });
}

ERFQV1_WND* QV1ERFASSEN(Window* mainWindow) { return openEntryWindow<ERFQV1_WND>(mainWindow); }

} // namespace qv
