/*
 * Runs the point pages of an entry window. ENTRYPAGE keeps the typed points in _AIN, disabling and
 * blanking fields without counting as a change, and takes each field's value when it loses focus:
 * it checks the value with MAXCONTROL, copies it across the row by entry mode (ERFSPRUNG) and
 * recomputes. pagegrid builds the control tables of the five-row grid. TC1_PAGE1 adds the two
 * situative conversation phases (CHK1/CHK2, point fields 16-21). SETUP (PRESETUP) must run before
 * UPDATE or CLEARGRP: it loads the group's weight rows into _APR, which RECHNENEU computes from
 * and DISPLAYARRAY shows and reports to the owner; SCHREIBSATZ turns the fields back into record
 * text.
 */
#include "entry/entrypage.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "dialogs/slemaske.h"
#include "grading/context.h"
#include "grading/grades.h"
#include "grading/weights.h"
#include "platform/desktop/interaction.h"
#include "entry/entryutil.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"

#include <QCheckBox>
#include <algorithm>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>

namespace qv {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;

namespace {

// Skips the three-letter prefix: "SLE12" gives 12; a name with no number after the prefix gives 0,
// which callers treat as out of range.
int numberAfterPrefix(const QString& name) { return name.mid(3).toInt(); }

} // namespace

// ---------------------------------------------------------------- ENTRYPAGE

ENTRYPAGE::ENTRYPAGE(Window* owner, const QString& name, const QString& caption, int pointFields)
    : Dialog(owner, name, caption, QSize(300, 223)), pointFields_(pointFields) {
  setObjectName(name);
}

// The point field SLE<n>; callers that may pass a number the page lacks check the result for null.
QLineEdit* ENTRYPAGE::field(int n) const { return controlAs<QLineEdit>(QStringLiteral("SLE%1").arg(n)); }
QLabel* ENTRYPAGE::label(const QString& name) const { return controlAs<QLabel>(name); }
QCheckBox* ENTRYPAGE::box(const QString& name) const { return controlAs<QCheckBox>(name); }

// Null when the page's owner is not an EntryPageOwner; every owner call below is skipped then.
EntryPageOwner* ENTRYPAGE::pageOwner() const { return dynamic_cast<EntryPageOwner*>(owner()); }

// The globals' grading values, with the trade swapped for the owning window's trade when it has
// one, so pages grade by the trade their window was opened for.
grading::GradingContext ENTRYPAGE::gradingContext() {
  grading::GradingContext c = grading::GradingContext::fromGlobals(this);
  if (EntryPageOwner* o = pageOwner(); o && !o->entryTrade().isEmpty()) c.currentTrade = o->entryTrade();
  return c;
}

// A missing weighting answer raises the global abort flag GLABBRUCH; the rows are returned either
// way.
grading::TextRows ENTRYPAGE::groupRows(bool lPart2, const QString& cPeriod, bool lWithA) {
  const grading::GroupAnswer answer =
      grading::weightRows(gradingContext(), _CGRUPPE, false, cPeriod, lPart2, QString(), lWithA);
  if (answer.missing) G().GLABBRUCH = true;
  return answer.rows;
}

// Must run after the point fields exist: focus changes then reach EDITFOCUSCHANGE through
// eventFilter, and every text change counts as an edit.
void ENTRYPAGE::wirePointFields() {
  for (int i = 1; i <= pointFields_; ++i) {
    QLineEdit* f = field(i);
    if (!f) continue;
    f->installEventFilter(this);
    connect(f, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  }
}

// Only line edits get the focus call; the event still goes on to Dialog::eventFilter, so nothing
// is swallowed here.
bool ENTRYPAGE::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
    if (auto* f = qobject_cast<QLineEdit*>(watched))
      EDITFOCUSCHANGE(f, event->type() == QEvent::FocusIn);
  return Dialog::eventFilter(watched, event);
}

void ENTRYPAGE::keyPressEvent(QKeyEvent* event) {
  // Enter moves on to the next field, as the pages' keyboard mode does.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    event->accept();
    return;
  }
  Dialog::keyPressEvent(event);
}

// Focus outside the page is left to the base class.
bool ENTRYPAGE::focusNextPrevChild(bool next) {
  QWidget* from = focusWidget();
  if (!from || !isAncestorOf(from)) return Dialog::focusNextPrevChild(next);
  // The control the chain gives next: what Tab would reach.
  auto takesTab = [](QWidget* w) {
    return w->isEnabled() && w->isVisibleTo(w->window()) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
  };
  QWidget* to = from;
  // The walk stops on the first control Tab would take, or back at the start when no other control
  // takes the focus.
  do to = next ? to->nextInFocusChain() : to->previousInFocusChain();
  while (to != from && !takesTab(to));
  // Moves that stay inside the page, or find nowhere to go, keep the default behaviour.
  if (to == from || isAncestorOf(to)) return Dialog::focusNextPrevChild(next);
  // The chain leaves the page: round to its first (last) open point field.
  QLineEdit* round = nullptr;
  for (int i = 1; i <= pointFields_; ++i) {
    // Backwards the search starts at the last field: with 21 fields, i = 1 looks at SLE21.
    QLineEdit* f = field(next ? i : pointFields_ + 1 - i);
    if (f && f->isEnabled() && !f->isReadOnly() && f->isVisibleTo(this)) {
      round = f;
      break;
    }
  }
  if (!round) return Dialog::focusNextPrevChild(next);
  round->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Cancel on a page ends the owning frame through its PSHCANCEL; an owner that is no
// desktop::Dialog ignores it.
void ENTRYPAGE::PSHCANCEL() {
  if (auto* frame = dynamic_cast<desktop::Dialog*>(owner())) frame->PSHCANCEL();
}

// Read-only state, background colour (yellow on, grey off) and enabled state always change
// together.
void ENTRYPAGE::enableField(QLineEdit* f, bool on) {
  if (!f) return;
  f->setReadOnly(!on);
  desktop::setBackground(f, on ? G().GOBRUSHGELB : G().GOBRUSHGRAU);
  f->setEnabled(on);
}

// Image 1 shows the green icon, any other value the red one. lamp_ is kept even when the page is
// not in its owner's tab widget.
void ENTRYPAGE::setLamp(int image) {
  lamp_ = image;
  EntryPageOwner* o = pageOwner();
  QTabWidget* tab = o ? o->TAB() : nullptr;
  if (!tab) return;
  const int index = tab->indexOf(this);
  if (index >= 0) tab->setTabIcon(index, image == 1 ? QIcon(GRUEN8()) : QIcon(ROT8()));
}

void ENTRYPAGE::writeField(int n, const QString& text) {
  if (QLineEdit* f = field(n)) f->setText(text);
}

void ENTRYPAGE::blankPoints() {
  for (int i = 1; i <= pointFields_; ++i) {
    QLineEdit* f = field(i);
    if (!f) continue;
    // Blocked so that blanking a page does not run EDITCHANGE and mark the record as changed.
    const QSignalBlocker quiet(f);
    f->clear();
    enableField(f, false);
  }
}

// Clears and disables every grid field past the rows in use, with their slots in _AIN: rows 3
// starts at field 10. The clamp keeps rows within 0..kSubAreaRows, so 0 locks the whole grid.
void ENTRYPAGE::lockRowsBeyond(int rows) {
  for (int i = 3 * std::clamp(rows, 0, grading::kSubAreaRows) + 1; i <= 3 * grading::kSubAreaRows; ++i) {
    QLineEdit* f = field(i);
    if (!f) continue;
    {
      const QSignalBlocker quiet(f);
      f->clear();
    }
    if (i <= grading::kPointSlots) _AIN.at(i).clear();
    enableField(f, false);
  }
}

// Marks both the program-wide and the page's change flags, then lets the owner react to the
// change.
void ENTRYPAGE::EDITCHANGE() {
  G().GLGEAENDERT = true;
  _LCHANGE = true;
  if (EntryPageOwner* o = pageOwner()) o->PRUEFCHANGE();
}

void ENTRYPAGE::EDITFOCUSCHANGE(QLineEdit* f, bool gotFocus) {
  if (!f) return;
  if (gotFocus) {
    // Remembered so SETTABFOCUS can return to this field later.
    _CCONTROL = f->objectName();
    return;
  }
  // The box of MAXCONTROL takes the focus; that is no second leaving.
  if (checking_) return;
  // Only point fields SLE1..SLEkPointSlots are taken into _AIN; other names end here.
  const int n = numberAfterPrefix(f->objectName());
  if (n < 1 || n > grading::kPointSlots) return;
  const QString old = _AIN.at(n);
  _AIN.at(n) = f->text();
  // GCSLEWERT is set to the value just left before MAXCONTROL checks it.
  G().GCSLEWERT = _AIN.at(n);
  checking_ = true;
  const bool tooHigh = MAXCONTROL(_AIN.at(n));
  checking_ = false;
  // A refused value is dropped from the field and _AIN, and the focus goes back so the clerk types
  // it again.
  if (tooHigh) {
    f->clear();
    _AIN.at(n).clear();
    f->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The row is filled only for a new, non-empty value, so leaving an unchanged field leaves its
  // neighbours alone.
  if (!f->text().isEmpty() && old != _AIN.at(n)) ERFSPRUNG(n);
  // Computing waits for GLRECHNEN, which stays off between PRESETUP and a load or clear.
  if (G().GLRECHNEN && _LCHANGE) RECHNENEU(true);
}

// Fields 16-18 are the points of conversation phase 1.
void ENTRYPAGE::EDITSLE1(bool enable) {
  for (int i = 16; i <= 18; ++i) enableField(field(i), enable);
}

void ENTRYPAGE::SETFOC() {
  if (QLineEdit* f = field(1)) f->setFocus(Qt::OtherFocusReason);
}

// Writes three neighbouring controls from controlName on: "SLE4" with {a,b,c} fills SLE4, SLE5 and
// SLE6. Missing values write empty text, and any slot in range is copied into _AIN.
void ENTRYPAGE::SLEUPDATE(const QString& controlName, const QStringList& values) {
  const QString prefix = controlName.left(3);
  const int k = numberAfterPrefix(controlName);
  for (int i = k; i <= k + 2; ++i) {
    auto* f = controlAs<QLineEdit>(prefix + QString::number(i));
    if (!f) continue;
    f->setText(values.value(i - k));
    if (i >= 1 && i <= grading::kPointSlots) _AIN.at(i) = f->text();
  }
  entry::letEventsRun();
}

ENTRYPAGE& ENTRYPAGE::SETCONTROL(int first, int last, int slot, const QString& prefix) {
  const QString p = prefix.toUpper();
  // The prefix is compared without case, but the control names are built with the prefix as given.
  if (p != u"TXT" && p != u"SLE") return *this;
  for (int i = first; i <= last; ++i) {
    // Slot and control advance together: SETCONTROL(141, 145, 1, "TXT") writes _AOUT[1] to TXT141
    // through _AOUT[5] to TXT145. Controls that are neither label nor line edit are skipped.
    const QString text = NULLTRIM(_AOUT[slot + i - first], 2);
    QWidget* w = control(prefix + QString::number(i));
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  }
  return *this;
}

// Copies the first point of a row into the next two fields. Mode 3 copies nothing and mode "2"
// copies only the second; other modes fill the whole row.
ENTRYPAGE& ENTRYPAGE::ERFSPRUNG(int nField) {
  const QString mode = G().GCERFASSMODUS;
  if (mode.trimmed().toInt() == 3) return *this;
  // Fields 1, 4, 7, 10 and 13 begin the five grid rows; the phase fields are never copied.
  if (nField != 1 && nField != 4 && nField != 7 && nField != 10 && nField != 13) return *this;
  const QString value = _AIN.at(nField);
  if (QLineEdit* second = field(nField + 1)) {
    second->setText(value);
    _AIN.at(nField + 1) = value;
  }
  QLineEdit* third = field(nField + 2);
  if (!third) return *this;
  // The mode text must be exactly "2" here, while mode 3 is recognized after trimming.
  if (mode == u"2") {
    third->setFocus(Qt::OtherFocusReason);
    return *this;
  }
  third->setText(value);
  _AIN.at(nField + 2) = value;
  const int rows = label(QStringLiteral("TXT1")) ? label(QStringLiteral("TXT1"))->text().toInt() : 0;
  // With TXT1 at 3, leaving field 4 (6 < 9) moves on to field 7, while leaving field 7 (9 is not
  // below 9) stays on field 9, the last row's end.
  if (rows * 3 > nField + 2) {
    if (QLineEdit* next = field(nField + 3)) next->setFocus(Qt::OtherFocusReason);
  } else {
    third->setFocus(Qt::OtherFocusReason);
  }
  return *this;
}

ENTRYPAGE& ENTRYPAGE::SETTABFOCUS() {
  // Nothing happens before any field has had the focus.
  if (_CCONTROL.isEmpty()) return *this;
  if (QWidget* w = control(_CCONTROL)) w->setFocus(Qt::OtherFocusReason);
  return *this;
}

// ---------------------------------------------------------------- TC1_PAGE1

namespace pagegrid {

void addText(desktop::ControlTable& t, const QString& name, int id, int x, int y, int w, const QString& caption,
             unsigned style) {
  // All texts are 10 units high.
  t.append({name, id, ControlKind::Text, x, y, w, 10, caption, style, {}});
}

void addLabel(desktop::ControlTable& t, int x, int y, int w, const QString& caption) {
  // Headings have no name and id -1, so the name look-ups never find them.
  t.append({QString(), -1, ControlKind::Text, x, y, w, 10, caption, CS::VCenter, {}});
}

void addPoint(desktop::ControlTable& t, int n, int id, int x, int y) {
  // A point field is an SLEMASKE, 24 by 11 units, that starts disabled.
  t.append({QStringLiteral("SLE%1").arg(n), id, ControlKind::Custom, x, y, 24, 11, QString(), CS::Disabled,
            [](QWidget* parent) { return new SLEMASKE(parent); }});
}

// The group box, TXT1 (the number of rows in use), the column heads and five rows. Row r (from 0)
// gets code TXT11, name TXT12, weight TXT13, sum TXT14 and percent TXT16 with r+1 appended, plus
// point fields 3r+1..3r+3 with ids 100+3r..102+3r: the third row holds SLE7-SLE9 as ids 106-108.
void addGrid(desktop::ControlTable& t, const GridIds& ids, const QString& groupCaption, const QString& weightHead) {
  t.append({QStringLiteral("GRP1"), ids.group, ControlKind::Group, 6, 6, 291, 215, groupCaption, 0, {}});
  addText(t, QStringLiteral("TXT1"), ids.txt1, kColCode, 18, 16);
  addLabel(t, kColName, 18, 60, QStringLiteral("Teilbereiche"));
  const QStringList heads = {weightHead, QStringLiteral("P1"), QStringLiteral("P2"),
                             QStringLiteral("P3"), QStringLiteral("PSum"), QStringLiteral("/3x%")};
  const int headX[6] = {kColWeight, kColP[0], kColP[1], kColP[2], kColSum, kColPct};
  for (int i = 0; i < 6; ++i) addLabel(t, headX[i], 18, 26, heads[i]);
  for (int r = 0; r < 5; ++r) {
    const int y = kRowY[r];
    addText(t, QStringLiteral("TXT11%1").arg(r + 1), ids.code[r], kColCode, y, 18);
    addText(t, QStringLiteral("TXT12%1").arg(r + 1), ids.name[r], kColName, y, 78, QString(), CS::VCenter);
    addText(t, QStringLiteral("TXT13%1").arg(r + 1), ids.weight[r], kColWeight, y, 24);
    for (int e = 0; e < 3; ++e) addPoint(t, 3 * r + e + 1, 100 + 3 * r + e, kColP[e], y);
    addText(t, QStringLiteral("TXT14%1").arg(r + 1), ids.sum[r], kColSum, y, 36);
    addText(t, QStringLiteral("TXT16%1").arg(r + 1), ids.pct[r], kColPct, y, 28);
  }
  addLabel(t, kColCode, kRowS, kCaptionWidth, QStringLiteral("gewicht.Schnitt je Prüfer S"));
  addText(t, QStringLiteral("TXT136"), ids.sWeight, kColWeight, kRowS, 24);
  // The S line: three examiner averages 24 units wide, then two 34-unit columns, TXT401-TXT405.
  for (int i = 0; i < 5; ++i) addText(t, QStringLiteral("TXT40%1").arg(i + 1), ids.s[i], kSumX[i], kRowS, i < 3 ? 24 : 34);
}

} // namespace pagegrid

namespace {

using namespace pagegrid;

// The grid plus the rows below it: phase 1 (CHK1, SLE16-18) and phase 2 (CHK2, SLE19-21) with
// their weight, sum and percent texts, the M averages, the S+M sums TXT301-306, the corrected sums
// TXT309-313, the page weight TXT100 and the percents TXT501-505.
desktop::ControlTable page1Layout() {
  desktop::ControlTable t;
  auto text = [&](const QString& name, int id, int x, int y, int w, const QString& caption = QString(),
                  unsigned style = CS::AlignCenter | CS::VCenter) { addText(t, name, id, x, y, w, caption, style); };
  auto plain = [&](int x, int y, int w, const QString& caption) { addLabel(t, x, y, w, caption); };
  auto point = [&](int n, int id, int x, int y) { addPoint(t, n, id, x, y); };
  addGrid(t,
          {99, 123, {127, 129, 130, 131, 132}, {128, 133, 134, 135, 136}, {137, 138, 139, 140, 141},
           {144, 149, 148, 147, 146}, {171, 170, 169, 168, 167}, 142, {189, 190, 191, 192, 194}},
          QStringLiteral("Planung"), QStringLiteral("Bew%"));
  const QStringList heads = {QStringLiteral("Bew%"), QStringLiteral("P1"), QStringLiteral("P2"),
                             QStringLiteral("P3"), QStringLiteral("PSum"), QStringLiteral("/3x%")};
  const int headX[6] = {kColWeight, kColP[0], kColP[1], kColP[2], kColSum, kColPct};
  const int* sX = kSumX;
  plain(kColCode, 110, kCaptionWidth, QStringLiteral("situative Gesprächsphasen"));
  for (int i = 0; i < 6; ++i) plain(headX[i], 110, 26, heads[i]);
  t.append({QStringLiteral("CHK1"), 115, ControlKind::Check, kColName, 123, 60, 10, QStringLiteral("geführt"),
            CS::Disabled, {}});
  text(QStringLiteral("TXT171"), 153, kColWeight, 123, 24);
  for (int e = 0; e < 3; ++e) point(16 + e, 116 + e, kColP[e], 123);
  text(QStringLiteral("TXT181"), 155, kColSum, 123, 36);
  text(QStringLiteral("TXT201"), 172, kColPct, 123, 28);
  t.append({QStringLiteral("CHK2"), 119, ControlKind::Check, kColName, 135, 60, 10, QStringLiteral("geführt"),
            CS::Disabled, {}});
  text(QStringLiteral("TXT172"), 158, kColWeight, 135, 24);
  for (int e = 0; e < 3; ++e) point(19 + e, 120 + e, kColP[e], 135);
  text(QStringLiteral("TXT182"), 157, kColSum, 135, 36);
  text(QStringLiteral("TXT202"), 174, kColPct, 135, 28);
  plain(kColCode, 147, kCaptionWidth, QStringLiteral("gewicht.Schnitt je Prüfer M"));
  text(QStringLiteral("TXT173"), 163, kColWeight, 147, 24);
  text(QStringLiteral("TXT174"), 162, kColP[0], 147, 24);
  text(QStringLiteral("TXT175"), 161, kColP[1], 147, 24);
  text(QStringLiteral("TXT176"), 160, kColP[2], 147, 24);
  text(QStringLiteral("TXT183"), 159, kColSum, 147, 36);
  text(QStringLiteral("TXT203"), 175, kColPct, 147, 28);
  plain(kColCode, 166, kCaptionWidth, QStringLiteral("gewicht.Summe aus S+M"));
  const int smIds[6] = {180, 179, 178, 177, 176, 182};
  const int smX[6] = {kColWeight, kColP[0], kColP[1], kColP[2], kColSum, kColPct};
  for (int i = 0; i < 6; ++i) text(QStringLiteral("TXT30%1").arg(i + 1), smIds[i], smX[i], 166, i < 4 ? 24 : 34);
  t.append({QStringLiteral("TXT129"), 183, ControlKind::Text, kColName, 185, 104, 18,
            QStringLiteral("Summe bereinigt"), CS::VCenter | CS::WordWrap, {}});
  const int cIds[5] = {184, 185, 186, 187, 188};
  for (int i = 0; i < 5; ++i) text(QStringLiteral("TXT%1").arg(309 + i), cIds[i], sX[i], 190, i < 3 ? 24 : 34);
  text(QStringLiteral("TXT100"), 203, kColCode, 203, 18);
  plain(kColName, 203, 90, QStringLiteral("% gewichteter Schnitt S+M"));
  const int pIds[5] = {195, 196, 197, 198, 200};
  for (int i = 0; i < 5; ++i) text(QStringLiteral("TXT50%1").arg(i + 1), pIds[i], sX[i], 203, i < 3 ? 24 : 34);
  return t;
}

} // namespace

// Both look-ups and loops below assume all 21 point fields exist after buildControls.
TC1_PAGE1::TC1_PAGE1(Window* owner, const QString& name, const QString& caption)
    : ENTRYPAGE(owner, name, caption, 21) {
  buildControls(page1Layout());
  for (int i = 1; i <= 21; ++i) {
    QLineEdit* f = field(i);
    f->setMaxLength(3);
    // Any validator or input mask already on the field is removed; the digit validator is set
    // further down.
    f->setValidator(nullptr);
    f->setInputMask(QString());
    desktop::setBackground(f, G().GOBRUSHGRAU);
  }
  field(1)->setToolTip(QStringLiteral("Doppelklick öffnet Aufgabenerfassung wenn mehr als 1 Aufgabe vorhanden ist"));
  // Named labels except TXT129 become value boxes: the corrected sums green, the S averages and
  // percents cyan, the others white only when their id lies in 123..182 or they are TXT100. All
  // other labels keep their look.
  for (QWidget* w : controls()) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || l->objectName().isEmpty() || l->objectName() == u"TXT129") continue;
    const int id = l->property("controlId").toInt();
    const int n = l->objectName().mid(3).toInt();
    QColor c = G().GOBRUSHWEISS;
    if (n >= 309 && n <= 313) c = G().GOBRUSHGRUEN;
    else if ((n >= 401 && n <= 405) || (n >= 501 && n <= 505)) c = G().GOBRUSHCYAN;
    else if (!((id >= 123 && id <= 182) || n == 100)) continue;
    valueBox(l, c);
  }
  // Only digits go into a point field (stored points come right-aligned).
  for (int i = 1; i <= 21; ++i)
    field(i)->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(" {0,2}[0-9]{0,3}")), field(i)));
  connect(box(QStringLiteral("CHK1")), &QCheckBox::clicked, this, [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  connect(box(QStringLiteral("CHK2")), &QCheckBox::clicked, this, [this] { BUTTONCLICK(QStringLiteral("CHK2")); });
  wirePointFields();
  // The page starts with an empty point array.
  _AIN = grading::PointArray();
}

int TC1_PAGE1::rowsInUse() const {
  const QLabel* l = label(QStringLiteral("TXT1"));
  // The rows in use as TXT1 shows them; empty or missing gives 0.
  return l ? l->text().toInt() : 0;
}

Exact TC1_PAGE1::weight() const { return Exact::parse(label(QStringLiteral("TXT100"))->text()); }

// Always answers true, also when the group has no weighting rows.
bool TC1_PAGE1::SETUP(int group, const QString& period) {
  PRESETUP(group, period);
  const QString name = hasWeights() ? _APR[7].value(1) : QString();
  // The group name of this period, an empty one too: a name of the period shown before never stays.
  setWindowTitle(name);
  if (auto* g = controlAs<QGroupBox>(QStringLiteral("GRP1"))) g->setTitle(name);
  // The owner gets an empty name when the group has no weights.
  if (EntryPageOwner* o = pageOwner()) o->DISPLAYTEXT(group, hasWeights() ? name : QString());
  return true;
}

bool TC1_PAGE5::SETUP(int group, const QString& period) {
  TC1_PAGE1::SETUP(group, period);
  // The tab control carries the group name as its own caption; the tabs keep theirs.
  if (EntryPageOwner* o = pageOwner())
    if (QTabWidget* tab = o->TAB()) tab->setWindowTitle(windowTitle());
  return true;
}

void TC1_PAGE1::PRESETUP(int group, const QString& period) {
  _CGRUPPE = QString::number(group);
  // Computing stays off until UPDATE or CLEARGRP turns it on again.
  G().GLRECHNEN = false;
  _LCHANGE = false;
  _AIN = grading::PointArray();
  _AOUT = grading::ResultArray();
  _ASG = {};
  blankPoints();
  box(QStringLiteral("CHK1"))->setChecked(false);
  box(QStringLiteral("CHK2"))->setChecked(false);
  // Part 1 rows, asked for in the "A" variant. Rows 0-4 are the sub-areas (code, name, weight);
  // row 5 holds phase 1's weight and the value TXT136 shows; row 6 phase 2's weight and the number
  // of rows in use; row 7 the group name and the page weight.
  _APR = groupRows(false, period, true);
  if (!hasWeights()) {
    // No weighting file: empty rows, nothing to enter, a red lamp.
    _APR.clear();
    for (int r = 1; r <= 5; ++r) {
      label(QStringLiteral("TXT11%1").arg(r))->clear();
      label(QStringLiteral("TXT12%1").arg(r))->clear();
      label(QStringLiteral("TXT13%1").arg(r))->clear();
    }
    label(QStringLiteral("TXT1"))->clear();
    label(QStringLiteral("TXT100"))->clear();
    SETSLE(0, false);
    setLamp(2);
    return;
  }
  // The phase weights are kept apart in _ASG because applyPhase overwrites them in _APR with 0
  // while a phase is off and restores them from here.
  _ASG[0] = Exact::parse(_APR[5].value(0));
  _ASG[1] = Exact::parse(_APR[6].value(0));
  const Exact n = Exact::parse(_APR[6].value(2));
  // Without a page weight only the message is shown; TXT100 is left unwritten and the rows are
  // filled anyway.
  if (_APR[7].value(2).isEmpty()) {
    desktop::interaction().message(this, QStringLiteral("Gravierender Fehler"),
                                   QStringLiteral("Die Wichtung für den Teilbereich ") + _CGRUPPE +
                                       QStringLiteral(" fehlt in der Gruppendatei!\r\nDie Berechnungen sind dann fehlerhaft."),
                                   desktop::Style::OkOnly | desktop::Style::IconHand);
  } else {
    label(QStringLiteral("TXT100"))->setText(_APR[7].value(2));
  }
  for (int r = 1; r <= 5; ++r) {
    label(QStringLiteral("TXT11%1").arg(r))->setText(_APR[r - 1].value(0));
    label(QStringLiteral("TXT12%1").arg(r))->setText(_APR[r - 1].value(1));
    label(QStringLiteral("TXT13%1").arg(r))->setText(NULLTRIM(_APR[r - 1].value(2)));
  }
  label(QStringLiteral("TXT1"))->setText(NULLTRIM(n));
  setLamp(2);
}

void TC1_PAGE1::UPDATE(const xbase::Table& devudazi) {
  if (!hasWeights()) {
    // Without weights nothing can be entered or computed.
    setLamp(2);
    return;
  }
  // Points come from the record's field G plus the group number, G3 for group 3.
  _AIN = LIESDATEN(devudazi.getString(QStringLiteral("G") + _CGRUPPE));
  // _LMERK stays true only while every shown slot is filled; it picks the lamp's colour.
  _LMERK = true;
  const int rows = rowsInUse();
  for (int i = 1; i <= 3 * rows; ++i) {
    writeField(i, _AIN.at(i));
    if (_AIN.at(i).isEmpty()) _LMERK = false;
  }
  // A record with phase 2 alone: SETCHK2 refuses the box and says why, but
  // the page keeps the loaded phase and counts it with its weight, as every
  // other road grades the record (grading::part1PointsLoaded).
  const bool it = itTrade();
  // Trades of the IT kind never load a conversation phase.
  const bool phase1 = _AIN.flag1 && !it;
  const bool phase2 = _AIN.flag2 && !it;
  QCheckBox* c1 = box(QStringLiteral("CHK1"));
  QCheckBox* c2 = box(QStringLiteral("CHK2"));
  c1->setChecked(phase1);
  if (phase1)
    for (int i = 16; i <= 18; ++i) {
      writeField(i, _AIN.at(i));
      if (_AIN.at(i).isEmpty()) _LMERK = false;
    }
  c2->setChecked(phase2);
  if (phase2)
    for (int i = 19; i <= 21; ++i) {
      writeField(i, _AIN.at(i));
      if (_AIN.at(i).isEmpty()) _LMERK = false;
    }
  setLamp(_LMERK ? 1 : 2);
  entry::letEventsRun();
  // These apply the box states to weights and fields; SETCHK2 returns before applyPhase when it
  // refuses, so the next line puts phase 2's weight back into the rows.
  SETCHK1();
  SETCHK2();
  if (phase2 && !c2->isChecked()) _APR[6][0] = _ASG[1].text(2);
  label(QStringLiteral("TXT136"))->setText(NULLTRIM(_APR[5].value(2)));
  SETSLE(rows);
  // Computing is switched on only after the fields are filled, and the forced pass computes the
  // loaded record at once.
  G().GLRECHNEN = true;
  RECHNENEU(true);
  if (EntryPageOwner* o = pageOwner()) o->ENABLERECHNE();
}

// Empties the page for a new entry; with enable and weights the rows in use are open for typing.
void TC1_PAGE1::CLEARGRP(bool enable) {
  _AIN = grading::PointArray();
  _AOUT = grading::ResultArray();
  box(QStringLiteral("CHK1"))->setChecked(false);
  box(QStringLiteral("CHK2"))->setChecked(false);
  // With both boxes unchecked, SETCHK1 and SETCHK2 set the phase weights to 0 and close fields
  // 16-21.
  if (hasWeights()) {
    SETCHK1();
    SETCHK2();
  } else {
    EDITSLE1(false);
    EDITSLE2(false);
  }
  setLamp(2);
  label(QStringLiteral("TXT405"))->clear();
  label(QStringLiteral("TXT505"))->clear();
  for (int i = 1; i <= 21; ++i) writeField(i, QString());
  SETSLE(hasWeights() ? rowsInUse() : 0, enable && hasWeights());
  RECHNENEU(true);
  G().GLRECHNEN = true;
}

// Enabling opens the first 3*rows grid fields (at most 15) and locks the rest; the phase fields
// follow their boxes instead. The boxes open only outside IT trades. Disabling closes all 21
// fields and both boxes.
void TC1_PAGE1::SETSLE(int rows, bool enable) {
  if (enable) {
    for (int i = 1; i <= 3 * rows && i <= 15; ++i) enableField(field(i), true);
    lockRowsBeyond(rows);
    if (!itTrade()) {
      box(QStringLiteral("CHK1"))->setEnabled(true);
      box(QStringLiteral("CHK2"))->setEnabled(true);
    }
    return;
  }
  for (int i = 1; i <= 21; ++i) enableField(field(i), false);
  box(QStringLiteral("CHK1"))->setEnabled(false);
  box(QStringLiteral("CHK2"))->setEnabled(false);
}

void TC1_PAGE1::EDITSLE2(bool enable) {
  for (int i = 19; i <= 21; ++i) enableField(field(i), enable);
}

// Phase 1 is fields 16-18, TXT171, _APR[5][0] and flag1; phase 2 is fields 19-21, TXT172,
// _APR[6][0] and flag2.
void TC1_PAGE1::applyPhase(int phase) {
  const int first = phase == 1 ? 16 : 19;
  const bool on = box(QStringLiteral("CHK%1").arg(phase))->isChecked();
  QLabel* weightText = label(phase == 1 ? QStringLiteral("TXT171") : QStringLiteral("TXT172"));
  QString& aprWeight = _APR[phase == 1 ? 5 : 6][0];
  bool& flag = phase == 1 ? _AIN.flag1 : _AIN.flag2;
  if (on) {
    // A phase held takes its weight back from _ASG.
    weightText->setText(NULLTRIM(_ASG[phase - 1]));
    aprWeight = _ASG[phase - 1].text(2);
  } else {
    // A phase not held counts with weight 0 and no points.
    weightText->clear();
    aprWeight = QStringLiteral("0");
    for (int i = first; i < first + 3; ++i) {
      writeField(i, QString());
      _AIN.at(i).clear();
    }
  }
  flag = on;
  for (int i = first; i < first + 3; ++i) enableField(field(i), on);
}

void TC1_PAGE1::SETCHK1() {
  if (!hasWeights()) return;
  applyPhase(1);
  field(16)->setFocus(Qt::OtherFocusReason);
}

void TC1_PAGE1::SETCHK2() {
  if (!hasWeights()) return;
  QCheckBox* c2 = box(QStringLiteral("CHK2"));
  // Phase 2 needs phase 1: the box is unchecked again and nothing else changes, so flag2 and
  // fields 19-21 keep their state.
  if (c2->isChecked() && !box(QStringLiteral("CHK1"))->isChecked()) {
    desktop::interaction().message(nullptr, QStringLiteral("Fehler in Anforderung"),
                                   QStringLiteral("TAB-") + windowTitle() +
                                       QStringLiteral("\r\nVor Anwahl der 2.Checkbox muss immer erst die 1.situative "
                                                      "Gesprächsphase ausgefüllt sein!"),
                                   desktop::Style::OkOnly | desktop::Style::IconExclamation);
    c2->setChecked(false);
    return;
  }
  applyPhase(2);
  field(19)->setFocus(Qt::OtherFocusReason);
}

void TC1_PAGE1::BUTTONCLICK(const QString& name) {
  if (name == u"CHK1") SETCHK1();
  else if (name == u"CHK2") SETCHK2();
  else return;
  // Before a load or clear GLRECHNEN is off and a click only changes the box.
  if (G().GLRECHNEN) RECHNENEU(true);
}

TC1_PAGE1& TC1_PAGE1::RECHNENEU(bool force) {
  // Even force does nothing while the global change flag is off.
  if (!G().GLGEAENDERT || !(_LCHANGE || force)) return *this;
  // The fields are the truth: a value typed but not yet left counts too.
  for (int i = 1; i <= 21; ++i) _AIN.at(i) = field(i)->text();
  _AOUT = hasWeights() ? grading::computePage(gradingContext(), _AIN, _APR)
                       : grading::ResultArray();
  // The lamp follows the points as they are now, typed or loaded, as on the
  // part-2 pages: green once every row in use and every phase held is filled.
  bool complete = hasWeights();
  for (int i = 1; i <= 21 && complete; ++i) {
    // A slot counts when it lies in a row in use or in a phase held: with two rows and only phase
    // 1, slots 1-6 and 16-18 must all be filled for green.
    const bool counted = i <= 3 * rowsInUse() || (i >= 16 && (i <= 18 ? _AIN.flag1 : _AIN.flag2));
    if (counted && _AIN.at(i).isEmpty()) complete = false;
  }
  setLamp(complete ? 1 : 2);
  DISPLAYARRAY();
  _LCHANGE = false;
  return *this;
}

void TC1_PAGE1::DISPLAYARRAY() {
  SETCONTROL(141, 145, 1, QStringLiteral("TXT"));
  SETCONTROL(161, 165, 14, QStringLiteral("TXT"));
  SETCONTROL(401, 405, 22, QStringLiteral("TXT"));
  SETCONTROL(181, 182, 6, QStringLiteral("TXT"));
  SETCONTROL(201, 202, 27, QStringLiteral("TXT"));
  SETCONTROL(173, 173, 50, QStringLiteral("TXT"));
  SETCONTROL(174, 176, 30, QStringLiteral("TXT"));
  SETCONTROL(183, 183, 20, QStringLiteral("TXT"));
  SETCONTROL(203, 203, 29, QStringLiteral("TXT"));
  SETCONTROL(302, 305, 55, QStringLiteral("TXT"));
  SETCONTROL(306, 306, 39, QStringLiteral("TXT"));
  SETCONTROL(309, 312, 45, QStringLiteral("TXT"));
  SETCONTROL(313, 313, 44, QStringLiteral("TXT"));
  SETCONTROL(501, 505, 59, QStringLiteral("TXT"));
  const Exact conversation =
      Exact::parse(label(QStringLiteral("TXT171"))->text()) + Exact::parse(label(QStringLiteral("TXT172"))->text());
  // The caption shows the sum of both phase weights as they stand in TXT171 and TXT172, an empty
  // one counting as nothing.
  label(QStringLiteral("TXT129"))->setText(QStringLiteral("gewicht.Summe A+B bereinigt / 1,") + NULLTRIM(conversation));
  const Exact subSum = hasWeights() ? Exact::parse(_APR[5].value(2)) : Exact();
  // The S+M sum adds the value of _APR[5] column 2 only when _AOUT[50] is above zero; otherwise
  // zero is shown.
  label(QStringLiteral("TXT301"))->setText(_AOUT[50] > Exact() ? NULLTRIM(_AOUT[50] + subSum, 2) : NULLTRIM(Exact(), 2));
  if (EntryPageOwner* o = pageOwner()) o->UPDATE(NULLTRIM(_AOUT[48]), NULLTRIM(_AOUT[49]), group(), weight());
}

// Built from the fields as they show now, not from _AIN, with the phase flags the page counted.
QString TC1_PAGE1::SCHREIBSATZ() const {
  grading::PointArray p;
  for (int i = 1; i <= 21; ++i) p.at(i) = field(i)->text();
  // The phases the page counts (a loaded phase 2 without phase 1 counts with
  // its box refused), so that the record holds what its result was made of.
  p.flag1 = _AIN.flag1;
  p.flag2 = _AIN.flag2;
  // A phase not held keeps no points: its slots stay blank.
  if (!p.flag1)
    for (int i = 16; i <= 18; ++i) p.at(i).clear();
  if (!p.flag2)
    for (int i = 19; i <= 21; ++i) p.at(i).clear();
  // Only the points of the rows in use go into the record, with the page weight from TXT100.
  return grading::buildPage1Head(grading::pointsOfRows(p, rowsInUse()), weight());
}

QString TC1_PAGE1::LESEGEWSUMMEN() const {
  std::array<std::optional<Exact>, 3> v;
  for (int e = 0; e < 3; ++e) {
    const QString t = label(QStringLiteral("TXT%1").arg(309 + e))->text();
    // An empty corrected sum stays without a value instead of counting as zero.
    if (!t.isEmpty()) v[static_cast<size_t>(e)] = Exact::parse(t);
  }
  return grading::buildGgwBlock(v);
}

// The number of rows in use, as the text TXT1 shows.
QString TC1_PAGE1::LESEANFORDERUNG() const { return label(QStringLiteral("TXT1"))->text(); }

} // namespace qv
