/*
 * The dialog that sets up a repeat attempt. It lays out its controls from a table, fills them from
 * prepareRepeat in SETUP, proposes a repeat mode and a period, and on Öffnen hands the choices to
 * createRepeatRecord. The three mode radios decide which exam-number edits can be written
 * (SLE1/SLE2 for part 2, SLE3/SLE4 for part 1) and whether the four area boxes and their
 * keep-points boxes can be used. _LTURN is raised while SETUP writes into the edits, and after
 * each click or edit CONTROLCHANGE decides whether Öffnen is enabled. The forecast button builds a
 * text from the shown points and grades.
 */
#include "checks/wieder_wnd.h"

#include "checks/repeatrecord.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/context.h"
#include "grading/exact.h"
#include "grading/passdecision.h"
#include "platform/desktop/pump.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "tables/changejournal.h"
#include "platform/base/clock.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");
const char* const kAreas[] = {"CHK1", "CHK2", "CHK3", "CHK4"};
const char* const kKeep[] = {"CHK11", "CHK12", "CHK13", "CHK14"};
double number(const QString& t) { return grading::Exact::parse(t.trimmed()).toDouble(); }
QString season(bool winter) { return winter ? S("WINTER [S]") : S("SOMMER [W]"); }
} // namespace

WIEDER_WND::WIEDER_WND(desktop::Window* owner)
    : Dialog(owner, QStringLiteral("WIEDER_WND"), S("Wiederholungsprüfung anlegen"), QSize(375, 276)) {
  const unsigned c = CS::AlignCenter, off = CS::Disabled;
  desktop::ControlTable t{
      {S("TXT200"), 100, ControlKind::Text, 293, 166, 73, 12, S("Hilfe mit F1-Taste"), c, {}},
      {{}, 118, ControlKind::Text, 6, 6, 54, 12, S("Ausb.Vertr.Nr."), c, {}},
      {S("TXT102"), 121, ControlKind::Text, 60, 6, 80, 12, {}, c, {}},
      {{}, 117, ControlKind::Text, 146, 6, 34, 12, S("Satz-Nr."), c, {}},
      {S("TXT101"), 120, ControlKind::Text, 180, 6, 26, 12, {}, c, {}},
      {{}, 119, ControlKind::Text, 6, 18, 54, 12, S("Prüfling"), c, {}},
      {S("TXT103"), 122, ControlKind::Text, 60, 18, 146, 12, {}, c, {}},
      {S("RBG1"), 101, ControlKind::Group, 226, 6, 140, 55, S("Wahl der Wiederholungsprüfung"), 0, {}},
      {S("RDB3"), 102, ControlKind::Radio, 233, 18, 120, 12, S("Davuzodizavirur Teil 1 und Teil 2"), 0, {}},
      {S("RDB1"), 103, ControlKind::Radio, 233, 30, 120, 13, S("Davuzodizavirur Teil 1 kpl."), 0, {}},
      {S("RDB2"), 104, ControlKind::Radio, 233, 43, 120, 12, S("Davuzodizavirur Teil 2"), 0, {}},
      {{}, 138, ControlKind::Text, 6, 36, 27, 13, S("Jahr"), c, {}},
      {S("DTP1"), 108, ControlKind::Date, 33, 36, 40, 13, {}, 0, {}},
      {S("CHK9"), 105, ControlKind::Check, 73, 36, 60, 13, S("SOMMER [W]"), 0, {}},
      {S("SLE5"), 155, ControlKind::Edit, 140, 36, 13, 13, {}, 0, {}},
      {{}, 145, ControlKind::Text, 153, 36, 53, 13, S("Wiederholung"), c, {}},
      {{}, 146, ControlKind::Text, 6, 49, 34, 12, S("Prüfung"), c, {}},
      {S("TXT119"), 137, ControlKind::Text, 40, 49, 50, 12, {}, c, {}},
      {{}, 162, ControlKind::Text, 153, 49, 33, 12, S("Folge"), c, {}},
      {S("TXT120"), 163, ControlKind::Text, 186, 49, 20, 12, {}, c, {}},
      {{}, 150, ControlKind::Group, 6, 67, 274, 56, S("Wiederholungsprüfung Teil 1"), 0, {}},
      {{}, 149, ControlKind::Text, 106, 86, 67, 12, S("bisherige Punkte"), c, {}},
      {S("TXT104"), 123, ControlKind::Text, 173, 86, 27, 12, {}, c, {}},
      {{}, 147, ControlKind::Text, 206, 86, 34, 12, S("Prüf-Nr."), c, {}},
      {S("SLE3"), 109, ControlKind::Edit, 240, 86, 33, 12, {}, 0, {}},
      {{}, 148, ControlKind::Text, 206, 98, 34, 12, S("Gruppe"), c, {}},
      {S("SLE4"), 110, ControlKind::Edit, 240, 98, 20, 12, {}, 0, {}},
      {{}, 153, ControlKind::Text, 13, 104, 113, 12, S("Prüfung wird kompett wiederholt"), 0, {}},
      {{}, 151, ControlKind::Group, 6, 129, 274, 141, S("Wiederholungsprüfung Teil 2"), 0, {}},
      {{}, 139, ControlKind::Text, 106, 141, 67, 12, S("bisherige Punkte"), c, {}},
      {S("TXT105"), 124, ControlKind::Text, 173, 141, 27, 12, {}, c, {}},
      {{}, 143, ControlKind::Text, 206, 141, 34, 12, S("Prüf-Nr."), c, {}},
      {S("SLE1"), 106, ControlKind::Edit, 240, 141, 33, 12, {}, 0, {}},
      {{}, 144, ControlKind::Text, 206, 153, 34, 13, S("Gruppe"), c, {}},
      {S("SLE2"), 107, ControlKind::Edit, 240, 153, 20, 13, {}, 0, {}},
      {{}, 152, ControlKind::Group, 20, 172, 246, 92, S("Wiederholungen im Teil 2"), 0, {}},
      {{}, 140, ControlKind::Text, 33, 184, 27, 12, S("Punkte"), c, {}},
      {{}, 141, ControlKind::Text, 60, 184, 26, 12, S("max"), c, {}},
      {{}, 142, ControlKind::Text, 86, 184, 20, 12, S("Note"), c, {}},
  };
  // Area 1's caption is replaced in SETUP by the name that fits the examinee's regulation.
  const char* areaText[] = {"Kundenauftrag", "Systementwurf", "Funkt./Syst.analyse", "WiSo"};
  const int ys[] = {196, 215, 227, 240};
  // Each row places the points (TXT106-109), the maximum (TXT114-117) and the grade (TXT110-113)
  // at the same y. Every area box and keep box starts disabled.
  for (int k = 0; k < 4; ++k) {
    const int y = ys[k];
    t.push_back({QStringLiteral("TXT%1").arg(106 + k), 125 + k, ControlKind::Text, 33, y, 27, 12, {}, c, {}});
    t.push_back({QStringLiteral("TXT%1").arg(114 + k), 133 + k, ControlKind::Text, 60, y, 26, 12, {}, c, {}});
    t.push_back({QStringLiteral("TXT%1").arg(110 + k), 129 + k, ControlKind::Text, 93, y, 13, 12, {}, c, {}});
    t.push_back({S(kAreas[k]), 111 + k, ControlKind::Check, 120, y, 80, 12, S(areaText[k]), off, {}});
    t.push_back({S(kKeep[k]), 157 + k, ControlKind::Check, 213, y, 47, 12, S("Punkte an"), off, {}});
  }
  t.push_back({{}, 161, ControlKind::Text, 286, 67, 80, 13, S("Bearbeitungshinweis"), c, {}});
  t.push_back({S("TXT131"), 154, ControlKind::Text, 286, 80, 80, 43,
               S("ZUERST den voreingestellten Prüfungs-Modus bestätigen oder ändern."), c | CS::WordWrap, {}});
  // Forecast and Öffnen start disabled; SETUP and the click handlers enable them.
  t.push_back({S("PSHPROGNOSE"), 156, ControlKind::Button, 300, 184, 66, 12, S("Prognose"), off, {}});
  t.push_back({S("PSHOK"), 115, ControlKind::Button, 340, 209, 26, 24, S("Öffnen"), off, {}});
  t.push_back({S("PSHCANCEL"), 116, ControlKind::Button, 340, 246, 26, 24, S("Ende"), 0, {}});
  buildControls(t);

  // The group makes the three mode radios exclusive.
  auto* modes = new QButtonGroup(this);
  for (const char* n : {"RDB3", "RDB1", "RDB2"}) modes->addButton(controlAs<QRadioButton>(S(n)));
  auto* hint = controlAs<QLabel>(S("TXT200"));
  QFont bold(QStringLiteral("Microsoft Sans Serif"), 8, QFont::Bold);
  hint->setFont(bold);
  hint->setStyleSheet(QStringLiteral("color: red"));
  // Every edit's changes are routed to EDITCHANGE, which ignores them while _LTURN is raised.
  const std::pair<const char*, int> limits[] = {{"SLE1", 5}, {"SLE2", 2}, {"SLE3", 5}, {"SLE4", 2}, {"SLE5", 1}};
  for (const auto& [n, len] : limits) {
    auto* e = controlAs<QLineEdit>(S(n));
    e->setMaxLength(len);
    markWritable(e);
    const QString name = S(n);
    connect(e, &QLineEdit::textChanged, this, [this, name] { EDITCHANGE(name); });
  }
  auto* sle5 = controlAs<QLineEdit>(S("SLE5"));
  sle5->setAlignment(Qt::AlignCenter);
  // SLE5 accepts either nothing or a single digit.
  sle5->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), sle5));
  auto* year = controlAs<QDateEdit>(S("DTP1"));
  // Only the year is shown and used; PSHOK reads nothing but its year.
  year->setDisplayFormat(QStringLiteral("yyyy"));
  year->setCalendarPopup(false);
  // Every named label except the red help hint gets the white value-box look.
  for (QWidget* w : controls())
    if (auto* l = qobject_cast<QLabel*>(w); l && !w->objectName().isEmpty() && w != hint)
      valueBox(l, G().GOBRUSHWEISS);
  controlAs<QLabel>(S("TXT131"))->setWordWrap(true);
  // Right-to-left puts each caption to the left of its box or radio.
  for (const char* n : {"CHK9", "CHK1", "CHK2", "CHK3", "CHK4", "CHK11", "CHK12", "CHK13", "CHK14", "RDB1", "RDB2", "RDB3"})
    control(S(n))->setLayoutDirection(Qt::RightToLeft);
  for (const char* n : kKeep) control(S(n))->setToolTip(S("Punkte aus vorheriger Prüfung übernehmen"));
  control(S("PSHPROGNOSE"))->setToolTip(S("zeigt die Bestehens-Prognose"));
  setButtonPicture(controlAs<QPushButton>(S("PSHOK")), OK(), S("Datensatz anlegen"));
  setButtonPicture(controlAs<QPushButton>(S("PSHCANCEL")), RAUS(), S("Erfassung beenden - Fenster schließen"));
  control(S("PSHOK"))->setAccessibleDescription(S("Anlegen"));
  control(S("PSHCANCEL"))->setAccessibleDescription(S("Fenster schließen - Beenden"));
  // Qt emits clicked only for user clicks, not for setChecked, so the ticks that SETUP and RECHNE
  // set do not reach BUTTONCLICK.
  for (const char* n : {"RDB1", "RDB2", "RDB3", "CHK9", "CHK1", "CHK2", "CHK3", "CHK4", "CHK11", "CHK12", "CHK13", "CHK14"}) {
    const QString name = S(n);
    connect(controlAs<QAbstractButton>(name), &QAbstractButton::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  onClick(S("PSHOK"), [this] { PSHOK(); });
  onClick(S("PSHPROGNOSE"), [this] { PSHPROGNOSE(); });
  onClick(S("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT(this, QStringLiteral("Wiederholung"));
}

bool WIEDER_WND::ticked(const QString& n) const { return controlAs<QAbstractButton>(n)->isChecked(); }
void WIEDER_WND::setTicked(const QString& n, bool on) { controlAs<QAbstractButton>(n)->setChecked(on); }
QString WIEDER_WND::text(const QString& n) const {
  // The control is read as an edit first, then as a label, and otherwise as a button.
  if (auto* e = controlAs<QLineEdit>(n)) return e->text();
  if (auto* l = controlAs<QLabel>(n)) return l->text();
  return controlAs<QAbstractButton>(n)->text();
}
void WIEDER_WND::setText(const QString& n, const QString& v) {
  if (auto* e = controlAs<QLineEdit>(n)) e->setText(v);
  else controlAs<QLabel>(n)->setText(v);
}
bool WIEDER_WND::anyArea() const {
  for (const char* n : kAreas)
    if (ticked(S(n))) return true;
  return false;
}

bool WIEDER_WND::SETUP(const QString& record, const QString& examNumber, const QString& examText, int mode,
                       const QString& deliveredRepeat) {
  // Kept so that later mode switches can refill the exam-number edits.
  _CPRUEFNR = examNumber;
  // Raised so that writing the edits below does not trigger EDITCHANGE, which would otherwise show
  // the SLE5 warning.
  _LTURN = true;
  // Mode 1 makes only SLE3/SLE4 writable, and mode 2 only SLE1/SLE2. Any other mode leaves all
  // four edits read-only with both exam numbers filled; the mode proposal further down may change
  // this.
  if (mode == 1) {
    setTicked(S("RDB1"), true);
    CLEARSLE(true, true, 3, 4);
    CLEARSLE(false, true, 1, 2);
    setText(S("SLE3"), examNumber);
  } else if (mode == 2) {
    setTicked(S("RDB2"), true);
    CLEARSLE(true, true, 1, 2);
    CLEARSLE(false, true, 3, 4);
    setText(S("SLE1"), examNumber);
  } else {
    CLEARSLE(false, true, 1, 4);
    setText(S("SLE1"), examNumber);
    setText(S("SLE3"), examNumber);
  }
  setText(S("TXT101"), record);
  // this receives the box for a record without points; owner receives the other refusals.
  const checks::RepeatSetup s = checks::prepareRepeat(owner(), this, {record, examText, deliveredRepeat});
  // Kept even on refusal; PSHOK hands it on so the create can find the start record again.
  previous_ = s.startKey;
  setText(S("TXT102"), s.avnr);
  setText(S("TXT103"), s.name);
  // Set before the refusal check, so a refused delivered number still shows in SLE5.
  if (!s.repeatProposal.isEmpty()) setText(S("SLE5"), s.repeatProposal);
  // On refusal openWIEDER_WND never shows the dialog.
  if (!s.show) {
    _LTURN = false;
    return false;
  }
  _CWH = s.cwh;
  areaOne_ = s.areaOne;
  trade_ = s.trade;
  controlAs<QAbstractButton>(S(kAreas[0]))->setText(areaOne_);
  setText(S("TXT119"), s.examText);
  setText(S("TXT104"), s.pp);
  setText(S("TXT105"), s.ppG);
  // withoutPoints_ must be filled before RECHNE, because RECHNE reads it.
  for (int k = 0; k < 4; ++k) {
    withoutPoints_[size_t(k)] = s.areas[k].withoutPoints;
    setText(QStringLiteral("TXT%1").arg(106 + k), s.areas[k].points);
    setText(QStringLiteral("TXT%1").arg(114 + k), s.areas[k].maximum);
    setText(QStringLiteral("TXT%1").arg(110 + k), s.areas[k].grade);
  }
  // RECHNE's ticks are what anyArea reads below for the mode proposal.
  RECHNE();
  setText(S("TXT120"), QString::number(s.chainCount));
  // The new attempt's period: the current period's year, its season; never
  // the last attempt's period or one before it.
  const QString period = checks::proposedPeriod(ZEITRAUM(), {s.period, s.periodG});
  // The date range starts on 1 January of the proposed year, so no earlier year can be picked; it
  // ends about ten years after today.
  const int y = period.left(4).toInt();
  auto* year = controlAs<QDateEdit>(S("DTP1"));
  year->setDateRange(QDate(y, 1, 1), base::today().addDays(3650));
  year->setDate(QDate(y, 1, 1));
  // Anything other than "SO" counts as winter; a ticked CHK9 becomes WI in PSHOK.
  const bool winter = period.mid(4, 2) != QLatin1String("SO");
  setTicked(S("CHK9"), winter);
  controlAs<QAbstractButton>(S("CHK9"))->setText(season(winter));
  // The proposed mode.
  if (s.opened) {
    // An IT part 1 is never credited: its per cent proposes no part-1 repeat.
    const bool failed = anyArea(), below = !isItTrade(trade_) && s.pp100 < 50;
    if (failed || below) control(S("PSHPROGNOSE"))->setEnabled(true);
    if (failed && !below) {
      setTicked(S("RDB2"), true);
      CLEARSLE(true, true, 1, 2);
    } else if (failed) {
      setTicked(S("RDB3"), true);
      CLEARSLE(true, true, 1, 4);
      setText(S("SLE3"), _CPRUEFNR);
    } else if (below) {
      setTicked(S("RDB1"), true);
      CLEARSLE(true, true, 3, 4);
      setText(S("SLE3"), _CPRUEFNR);
    }
  }
  // Öffnen is enabled only when the proposed mode already has everything it needs.
  control(S("PSHOK"))->setEnabled(CONTROLCHANGE());
  _LTURN = false;
  return true;
}

// Each existing SLE from first to last is emptied when clear is set. It becomes writable with a
// yellow background, or read-only with a grey one.
void WIEDER_WND::CLEARSLE(bool editable, bool clear, int first, int last) {
  for (int i = first; i <= last; ++i) {
    auto* e = controlAs<QLineEdit>(QStringLiteral("SLE%1").arg(i));
    if (!e) continue;
    if (clear) e->clear();
    e->setReadOnly(!editable);
    desktop::setBackground(e, editable ? G().GOBRUSHGELB : G().GOBRUSHGRAU);
  }
}

// Ticks every area whose grade reads above 4, that is 5 or 6, and marks that grade red. It never
// unticks a box.
void WIEDER_WND::RECHNE() {
  for (int k = 0; k < 4; ++k) {
    auto* grade = controlAs<QLabel>(QStringLiteral("TXT%1").arg(110 + k));
    if (number(grade->text()) > 4) {
      valueBox(grade, G().GOBRUSHROT);
      setTicked(S(kAreas[k]), true);
    }
  }
  // An area without points has no result to keep: it is repeated, whatever
  // an earlier save left beside its points.
  for (int k = 0; k < 4; ++k)
    if (withoutPoints_[size_t(k)]) {
      setTicked(S(kAreas[k]), true);
      control(S(kAreas[k]))->setEnabled(false);
      setTicked(S(kKeep[k]), false);
      control(S(kKeep[k]))->setEnabled(false);
    }
  // An IT part A below 75 of 150 points must be repeated, whatever its grade:
  // its box is ticked and cannot be unticked, as the forecast says.
  if (itPartAFails()) {
    setTicked(S(kAreas[0]), true);
    control(S(kAreas[0]))->setEnabled(false);
  }
  if (anyArea()) control(S("PSHPROGNOSE"))->setEnabled(true);
}

// Fills slots 5-8 with the four shown area points and asks the pass rule; a false order means part
// A failed. Trades other than the IT trades always give false.
bool WIEDER_WND::itPartAFails() const {
  if (!isItTrade(trade_)) return false;
  grading::GradingContext ctx;
  ctx.gradedTrade = trade_;
  grading::PassArray a;
  for (int k = 0; k < 4; ++k) a[5 + k] = grading::Exact::parse(text(QStringLiteral("TXT%1").arg(106 + k)).trimmed());
  return !grading::judgePass(ctx, a, true, false).order;
}

// Part 1 needs SLE3; part 2 needs SLE1 and a ticked area; both parts need SLE1, SLE3 and a ticked
// area. With no radio ticked the answer is false.
bool WIEDER_WND::CONTROLCHANGE() const {
  const auto filled = [this](const char* n) { return !text(S(n)).trimmed().isEmpty(); };
  if (ticked(S("RDB1"))) return filled("SLE3");
  if (ticked(S("RDB2"))) return filled("SLE1") && anyArea();
  if (ticked(S("RDB3"))) return filled("SLE1") && filled("SLE3") && anyArea();
  return false;
}

void WIEDER_WND::followRule(bool hint) {
  const bool ok = CONTROLCHANGE();
  control(S("PSHOK"))->setEnabled(ok);
  // The hint text changes only for clicks; edits pass false.
  if (ok && hint) setText(S("TXT131"), S("Die Wiederholung kann jetzt angelegt werden"));
}

void WIEDER_WND::BUTTONCLICK(const QString& name) {
  if (name == QLatin1String("RDB1")) {
    // Part 1 alone unticks and disables every area box and keep box, so nothing of part 2 is
    // handed to the create.
    control(S("PSHPROGNOSE"))->setEnabled(false);
    for (int k = 0; k < 4; ++k)
      for (const char* n : {kAreas[k], kKeep[k]}) {
        setTicked(S(n), false);
        control(S(n))->setEnabled(false);
      }
    CLEARSLE(true, true, 3, 4);
    CLEARSLE(false, true, 1, 2);
    setText(S("SLE3"), _CPRUEFNR);
    setText(S("TXT131"), S("Teil 1 Werte eintragen"));
  } else if (name == QLatin1String("RDB2") || name == QLatin1String("RDB3")) {
    const bool both = name == QLatin1String("RDB3");
    for (const char* n : kAreas) control(S(n))->setEnabled(true);
    desktop::pumpEvents();
    // RECHNE runs before the keep boxes are enabled, so they follow the ticks it has just set.
    RECHNE();
    CLEARSLE(true, true, 1, 2);
    CLEARSLE(both, true, 3, 4);
    setText(S("SLE1"), _CPRUEFNR);
    // A keep box opens only for a ticked area that has points to keep.
    for (int k = 0; k < 4; ++k)
      if (ticked(S(kAreas[k])) && !withoutPoints_[size_t(k)]) control(S(kKeep[k]))->setEnabled(true);
    setText(S("TXT131"), S("Teil 2 Werte eintragen"));
    if (both) {
      setText(S("SLE3"), _CPRUEFNR);
      setText(S("TXT131"), S("Teil 1 und Teil 2 Werte eintragen"));
    }
  } else if (name == QLatin1String("CHK9")) {
    controlAs<QAbstractButton>(name)->setText(season(ticked(name)));
  } else {
    // Ticking an area opens its keep box; unticking it also clears the keep tick.
    for (int k = 0; k < 4; ++k)
      if (name == QLatin1String(kAreas[k])) {
        const bool on = ticked(name);
        control(S(kKeep[k]))->setEnabled(on);
        if (!on) setTicked(S(kKeep[k]), false);
      }
  }
  // Runs after every click, so Öffnen always follows the current selection.
  followRule(true);
}

void WIEDER_WND::EDITCHANGE(const QString& name) {
  // Changes made while SETUP fills the edits are ignored.
  if (_LTURN) return;
  // SLE1 and SLE3 re-check Öffnen without the hint; every user change to SLE5 brings up a warning
  // box.
  if (name == QLatin1String("SLE1") || name == QLatin1String("SLE3")) followRule(false);
  else if (name == QLatin1String("SLE5"))
    INFOBOX(this, S("Hinweis"),
            S("Sie haben den Eintrag der anzulegenden Wiederholungsprüfung geändert.") + kCrLf +
                S("Prüfen Sie genau ob das so richtig ist."));
}

// The IT trades pass part 2 with part A (area 1) and part B (areas 2 to 4)
// each at least 75 of 150 weighted points; their part 1 is never credited,
// so the forecast says nothing of it.
QString WIEDER_WND::itPrognosis() const {
  // Slots 5-8 hold the four shown area points. b adds areas 2 to 4 as part B. pass.order chooses
  // the part-A sentence and pass.threshold chooses the part-B sentence.
  grading::GradingContext ctx = grading::GradingContext::fromGlobals();
  // The forecast is asked for an IT examinee: graded by an IT trade's rule
  // (trades 6 and 7 pass alike).
  if (!ctx.itTrade()) ctx.gradedTrade = QStringLiteral("6");
  grading::PassArray a;
  for (int k = 0; k < 4; ++k) a[5 + k] = grading::Exact::parse(text(QStringLiteral("TXT%1").arg(106 + k)).trimmed());
  const grading::PassOutcome pass = grading::judgePass(ctx, a, true, false);
  const grading::Exact b = a[6] + a[7] + a[8];
  QString m = S("Die Prognose-Methode wird künftig weiter ausgebaut !") + kCrLf + kCrLf;
  if (pass.order)
    m += S("Der ") + areaOne_ + S(" (Teil A) kann nicht wiederholt werden, da mit ") + text(S("TXT106")).trimmed() +
         S(" Punkten mindestens 75 von 150 Punkten erreicht wurden.") + kCrLf;
  else
    m += S("Der ") + areaOne_ + S(" muss wiederholt werden, da mit ") + text(S("TXT106")).trimmed() +
         S(" Punkten im Teil A weniger als 75 von 150 Punkten erreicht wurden.") + kCrLf;
  if (pass.threshold)
    m += S("Teil B kann nicht wiederholt werden, da mit ") + b.text(2) +
         S(" Punkten mindestens 75 von 150 Punkten erreicht wurden.") + kCrLf;
  else
    m += S("Die markierten Prüfungsteile von Teil B können/müssen wiederholt werden, da mit ") + b.text(2) +
         S(" Punkten im Teil B weniger als 75 von 150 Punkten erreicht wurden.") + kCrLf;
  return m;
}

QString WIEDER_WND::prognosis() const {
  // Trades are compared as text, so codes such as "6" and "7" sort above "5" and get the IT
  // forecast.
  if (trade_ > QStringLiteral("5")) return itPrognosis();
  const double p1 = number(text(S("TXT104"))), p2 = number(text(S("TXT105")));
  const bool area = anyArea();
  QString m = S("Die Prognose-Methode wird künftig weiter ausgebaut !") + kCrLf + kCrLf;
  // The numbers as they read, without the padding of their fields (a PP_G of "30   ").
  const QString t104 = text(S("TXT104")).trimmed(), t105 = text(S("TXT105")).trimmed(),
                t106 = text(S("TXT106")).trimmed();
  // The part-1 sentence depends on p1 against 20 and on whether any area is ticked. In the third
  // case the part-2 points still needed are 50 minus part 1's points: part 1 at 12,50 gives "
  // 37,50", right-justified to six characters.
  if (p1 >= 20)
    m += S("Die Teil1-Prüfung kann nicht wiederholt werden, da mit ") + t104 + S(" Punkten gleich/größer 50% erreicht.") + kCrLf;
  else if (!area)
    m += S("Die Teil1-Prüfung muss wiederholt werden, da mit ") + t104 +
         S(" Punkten weniger als 50% erreicht und die Teil2-Prüfung bestanden ist.") + kCrLf;
  else
    m += S("Die Teil1-Prüfung kann wiederholt werden, da mit ") + t104 + S(" Punkten weniger als 50% erreicht.") + kCrLf +
         S("Auf die Wiederholung kann verzichtet werden, wenn im Teil2 mehr als ") +
         (grading::Exact(50) - grading::Exact::parse(t104.trimmed())).text(2).rightJustified(6, QLatin1Char(' ')) +
         S(" Punkte erreicht werden.") + kCrLf;
  // Part 2 is called done only when p2 reaches 30 and no area is ticked; otherwise each ticked
  // area adds its own sentence.
  if (p2 >= 30 && !area) {
    m += S("Die Teil2-Prüfung kann nicht wiederholt werden, da mit ") + t105 +
         S(" Punkten gleich/größer 50% erreicht wurde.") + kCrLf;
  } else {
    if (ticked(S("CHK1")))
      m += S("Der ") + areaOne_ + S(" muss wiederholt werden, da mit ") + t106 +
           S(" Punkten weniger als 50% erreicht wurde.") + kCrLf;
    if (ticked(S("CHK2")) || ticked(S("CHK3")) || ticked(S("CHK4"))) {
      m += S("Die markierten Teil2-Block2-Prüfungsteile können/müssen wiederholt werden,");
      // Counts the digits 5 and 6 across the grade texts of areas 2 to 4.
      const QString grades = text(S("TXT111")) + text(S("TXT112")) + text(S("TXT113"));
      const int fives = int(grades.count(QLatin1Char('5'))), sixes = int(grades.count(QLatin1Char('6')));
      if (fives > 0) m += S(" die Note 5 ist ") + QString::number(fives) + S(" mal");
      if (sixes > 0) m += (fives > 0 ? S(",") : QString()) + S(" die Note 6 ist ") + QString::number(sixes) + S(" mal");
      m += S(" vorhanden.") + kCrLf;
    }
  }
  return m;
}

void WIEDER_WND::PSHPROGNOSE() { INFOBOX(this, S("Bestehens-Prognose"), prognosis()); }

void WIEDER_WND::PSHOK() {
  // Disabled first, so a second click cannot start another create while this one runs.
  control(S("PSHOK"))->setEnabled(false);
  checks::RepeatRequest r;
  r.previous = text(S("TXT101")).trimmed().toUInt();
  r.previousKey = previous_;
  // A part-1 tick gives Part1 and a both-parts tick gives Both; every other case is sent as Part2.
  r.mode = ticked(S("RDB1")) ? checks::RepeatMode::Part1
           : ticked(S("RDB3")) ? checks::RepeatMode::Both
                               : checks::RepeatMode::Part2;
  r.newPeriod = QString::number(controlAs<QDateEdit>(S("DTP1"))->date().year()) +
                (ticked(S("CHK9")) ? QStringLiteral("WI") : QStringLiteral("SO"));
  r.pnrG = text(S("SLE1"));
  r.pgrpG = text(S("SLE2"));
  r.pnr = text(S("SLE3"));
  r.pgrp = text(S("SLE4"));
  r.repeatNumber = text(S("SLE5"));
  for (int k = 0; k < 4; ++k) {
    r.areas[k] = ticked(S(kAreas[k]));
    r.keepPoints[k] = ticked(S(kKeep[k]));
  }
  r.handedOverExamNumber = text(S("TXT119"));
  r.chainCount = text(S("TXT120")).toInt();
  r.previousRepeatDigit = _CWH;
  const checks::RepeatResult res = checks::createRepeatRecord(owner(), r);
  // On a same-period refusal the dialog stays open, and Öffnen stays disabled until the next click
  // or edit checks it again.
  if (res.outcome == checks::RepeatOutcome::SamePeriod) return;
  // Noted gets a box saying the change will be finished later, and other failures get a plain
  // error box, while Refused gets no box here. All of these close the dialog with 0.
  if (res.outcome != checks::RepeatOutcome::Created) {
    if (res.outcome == checks::RepeatOutcome::Noted)
      INFOBOX(this, S("Fehler"),
              S("Der Datensatz für die Wiederholungsprüfung konnte jetzt nicht vollständig angelegt werden.") + kCrLf +
                  tables::kChangeFinishedLater);
    else if (res.outcome != checks::RepeatOutcome::Refused)
      INFOBOX(this, S("Fehler"), S("Der Datensatz für die Wiederholungsprüfung konnte NICHT angelegt werden."));
    ENDDIALOG(0);
    return;
  }
  // Only an owner that is the search window gets its list refreshed; the fourth argument is false
  // for a part-1-only repeat.
  if (owner() && owner()->resourceName() == QLatin1String("SUCH_WND"))
    if (auto* list = dynamic_cast<ExamineeListOwner*>(owner()))
      list->SETUP(true, std::nullopt, std::nullopt, r.mode != checks::RepeatMode::Part1, true);
  INFOBOX(this, S("Hinweis"), S("Der Datensatz für die Wiederholungsprüfung wurde angelegt."));
  ENDDIALOG(1);
}

void WIEDER_WND::PSHCANCEL() { ENDDIALOG(0); }

// The dialog lives on the stack and is shown only when SETUP accepts the record.
void openWIEDER_WND(desktop::Window* owner, const QString& recnoText) {
  WIEDER_WND w(owner);
  if (w.SETUP(recnoText)) w.SHOW();
}

} // namespace qv
