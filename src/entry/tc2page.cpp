/*
 * Implements the area pages of the part-2 entry window. Each page holds one area: up to five rows
 * of points from three examiners and, on pages 2 to 4, an oral supplementary examination. SETUP
 * and PRESETUP load the area's weighting table for the period. UPDATE then loads the examinee's
 * points from the G<group>_G column, while UPWHOLER shows the carried-over result of a kept area
 * instead. Edits lead to RECHNENEU and DISPLAYARRAY, which pass sums and percentages to the owner.
 * SCHREIBSATZ and LESEGEWSUMMEN build the texts that are saved. Pages share state through the
 * globals GLRECHNEN, GLGEAENDERT, GLWISOFREI and GCWICHTUNGEN, and report through the owner's
 * TABOK slots: 1 to 4 for page completion, 5 to 7 for the oral examination of pages 2 to 4.
 */
#include "entry/tc2page.h"

#include "grading/keptarea.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/slemaske.h"
#include "entry/entryutil.h"
#include "grading/context.h"
#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/pageweights.h"
#include "grading/panel.h"
#include "grading/weights.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>

namespace qv {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;
using namespace pagegrid;

namespace {

// Fields 1 to 15 hold five rows of three examiners, with row r in fields 3r-2 to 3r; fields 16 to
// 18 hold the oral points.
constexpr int kFields = 18;
const QString kCrLf = QStringLiteral("\r\n");

// The oral block: heads, weight, sums, the S+M row and the check box.
const char* const kOralControls[] = {"TXT108", "TXT109", "TXT110", "TXT119", "TXT127", "TXT147", "TXT148",
                                     "TXT171", "TXT181", "TXT201", "TXT501", "TXT502", "TXT503", "TXT504", "TXT505",
                                     "SLE16",  "SLE17",  "SLE18",  "CHK1"};

// Builds the page's layout: the point grid, the oral block, the two info buttons, the exemption
// box, and the weight and result labels.
desktop::ControlTable page2Layout() {
  desktop::ControlTable t;
  auto text = [&](const QString& name, int id, int x, int y, int w, const QString& caption = QString(),
                  unsigned style = CS::AlignCenter | CS::VCenter) { addText(t, name, id, x, y, w, caption, style); };
  addGrid(t,
          {155, 153, {118, 120, 121, 122, 123}, {119, 124, 125, 126, 127}, {128, 129, 130, 131, 132},
           {135, 140, 139, 138, 137}, {146, 145, 144, 143, 142}, 133, {147, 148, 149, 150, 152}},
          QStringLiteral("Arbeitsauftrag"), QStringLiteral("Bew.%"));
  const int* sX = kSumX;
  t.append({QStringLiteral("PSHAUFTEILUNG"), 182, ControlKind::Button, kColName, 106, 60, 12,
            QStringLiteral("Aufteilung"), CS::Hidden | CS::Disabled, {}});
  // The oral supplementary examination M.
  text(QStringLiteral("TXT147"), 164, kColCode, 112, kCaptionWidth, QStringLiteral("mündl. Ergänzungsprüfung M"),
       CS::VCenter);
  const char* const oralHeads[5] = {"TXT108", "TXT109", "TXT110", "TXT119", "TXT127"};
  const QStringList oralCaptions = {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                    QStringLiteral("PSum"), QStringLiteral("/3x%")};
  // The oral heads sit over the sum columns of the grid.
  for (int i = 0; i < 5; ++i) text(QLatin1String(oralHeads[i]), 165 + i, sX[i], 112, 26, oralCaptions[i]);
  t.append({QStringLiteral("CHK1"), 163, ControlKind::Check, kColName, 125, 60, 10, QStringLiteral("geführt"),
            CS::Disabled, {}});
  text(QStringLiteral("TXT171"), 176, kColWeight, 125, 24);
  for (int e = 0; e < 3; ++e) addPoint(t, 16 + e, 158 + e, kColP[e], 125);
  text(QStringLiteral("TXT181"), 161, kColSum, 125, 36);
  text(QStringLiteral("TXT201"), 162, kColPct, 125, 28);
  t.append({QStringLiteral("PSHSINN"), 181, ControlKind::Button, kColSum, 138, 68, 12,
            QStringLiteral("notwendige Punkte"), CS::Hidden, {}});
  text(QStringLiteral("TXT148"), 174, kColCode, 153, kColP[0] - 2 - kColCode,
       QStringLiteral("gewichteter Schnitt je Prüfer S+M"), CS::VCenter);
  const int smIds[5] = {170, 171, 172, 173, 175};
  for (int i = 0; i < 5; ++i) text(QStringLiteral("TXT50%1").arg(i + 1), smIds[i], sX[i], 153, i < 3 ? 24 : 34);
  // Hidden and disabled by the layout; only TC2_PAGE2::SETUP shows it, and only on TC2_PAGE4.
  t.append({QStringLiteral("CHK2"), 180, ControlKind::Check, kColCode, 168, 200, 10,
            QStringLiteral("Prüfling ist gemäß § 18 GPO von WISO befreit"), CS::Hidden | CS::Disabled, {}});
  addLabel(t, kColCode, 184, 90, QStringLiteral("Gewichtung im Teil 2 in %"));
  text(QStringLiteral("TXT150"), 177, kColWeight, 184, 24);
  addLabel(t, kColP[0], 184, 100, QStringLiteral("Gruppenergebnis"));
  text(QStringLiteral("TXT406"), 157, kColPct, 184, 28);
  addLabel(t, kColCode, 200, kColPct - 4 - kColCode, QStringLiteral("% Bewertung der gew. Punktesumme"));
  text(QStringLiteral("TXT407"), 179, kColPct, 200, 28);
  return t;
}

// A missing label reads as zero.
Exact value(const QLabel* l) { return l ? Exact::parse(l->text()) : Exact(); }

} // namespace

TC2_PAGE1::TC2_PAGE1(Window* owner, const QString& name, const QString& caption, const QString& groupCaption)
    : ENTRYPAGE(owner, name, caption, kFields), groupCaption_(groupCaption) {
  buildControls(page2Layout());
  for (int i = 1; i <= kFields; ++i) {
    QLineEdit* f = field(i);
    f->setMaxLength(3);
    // Up to two leading spaces, then up to three digits; with the length limit of 3, entries such
    // as " 85" or "100" pass.
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(" {0,2}[0-9]{0,3}")), f));
    desktop::setBackground(f, G().GOBRUSHGRAU);
  }
  field(1)->setToolTip(QStringLiteral("Doppelklick öffnet Aufgabenerfassung wenn mehr als 1 Aufgabe vorhanden ist"));
  for (QWidget* w : controls()) {
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || !l->objectName().startsWith(u"TXT")) continue;
    const int n = l->objectName().mid(3).toInt();
    // Result rows get the cyan background; row captions, weights and sums get white.
    if ((n >= 401 && n <= 407) || (n >= 501 && n <= 505)) valueBox(l, G().GOBRUSHCYAN);
    else if (n == 1 || (n >= 111 && n <= 115) || (n >= 121 && n <= 125) || (n >= 131 && n <= 136) ||
             (n >= 141 && n <= 145) || (n >= 161 && n <= 165) || n == 150 || n == 171 || n == 181 || n == 201)
      valueBox(l, G().GOBRUSHWEISS);
  }
  controlAs<QPushButton>(QStringLiteral("PSHAUFTEILUNG"))
      ->setToolTip(QStringLiteral("zeigt die Werte gewichtet ohne Fachgespräch"));
  box(QStringLiteral("CHK2"))->setToolTip(QStringLiteral("Rückstellung nur im Prüflings-Dialog (erw.Daten) möglich)"));
  connect(box(QStringLiteral("CHK1")), &QCheckBox::clicked, this, [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  connect(box(QStringLiteral("CHK2")), &QCheckBox::clicked, this, [this] { BUTTONCLICK(QStringLiteral("CHK2")); });
  onClick(QStringLiteral("PSHSINN"), [this] { PSHSINN(); });
  onClick(QStringLiteral("PSHAUFTEILUNG"), [this] { PSHAUFTEILUNG(); });
  wirePointFields();
  _AIN = grading::PointArray();
}

// Null when the owner is not a Part2PageOwner, so every caller checks the pointer first.
Part2PageOwner* TC2_PAGE1::part2Owner() const { return dynamic_cast<Part2PageOwner*>(owner()); }

// TXT1 holds the number of rows in use; non-numeric text reads as 0 and anything above 5 is capped
// at 5.
int TC2_PAGE1::rowsInUse() const { return std::clamp(label(QStringLiteral("TXT1"))->text().toInt(), 0, 5); }

Exact TC2_PAGE1::weight() const { return value(label(QStringLiteral("TXT150"))); }

bool TC2_PAGE1::exempt() const { return box(QStringLiteral("CHK2"))->isChecked(); }

void TC2_PAGE1::showGroupName(int group) {
  // The title is replaced only when the table names the area, but the owner's DISPLAYTEXT receives
  // the name even when it is empty.
  const QString name = hasWeights() ? _APR[7].value(1) : QString();
  if (!name.isEmpty()) setWindowTitle(name);
  if (auto* g = controlAs<QGroupBox>(QStringLiteral("GRP1"))) g->setTitle(windowTitle());
  if (EntryPageOwner* o = pageOwner()) {
    if (QTabWidget* tab = o->TAB(); tab && tab->indexOf(this) >= 0) tab->setTabText(tab->indexOf(this), windowTitle());
    o->DISPLAYTEXT(group, name);
  }
}

// Hides the oral block on this page type. When the period has no table, it returns false and
// leaves the title unchanged.
bool TC2_PAGE1::SETUP(int group, const QString& period, bool collectWeight) {
  for (const char* name : kOralControls)
    if (QWidget* w = control(QLatin1String(name))) w->setVisible(false);
  control(QStringLiteral("PSHAUFTEILUNG"))->setVisible(true);
  if (!PRESETUP(group, period, collectWeight)) return false;
  showGroupName(group);
  return true;
}

// Keeps the oral block visible and takes the group box title from groupCaption_; it returns true
// even when no table was found.
bool TC2_PAGE2::SETUP(int group, const QString& period, bool collectWeight) {
  controlAs<QGroupBox>(QStringLiteral("GRP1"))->setTitle(groupCaption_);
  if (objectName() == u"TC2_PAGE4") box(QStringLiteral("CHK2"))->setVisible(true);
  PRESETUP(group, period, collectWeight);
  showGroupName(group);
  return true;
}

// Must run before UPDATE or UPWHOLER, because both read _CGRUPPE and _APR, which are set here.
bool TC2_PAGE1::PRESETUP(int group, const QString& period, bool collectWeight) {
  _CGRUPPE = QString::number(group);
  // Computation stays off until an examinee load switches it on again.
  G().GLRECHNEN = false;
  _LCHANGE = false;
  _AIN = grading::PointArray();
  _AOUT = grading::ResultArray();
  _ASG = {};
  // Nothing of the table or the examinee shown before stays on the page.
  blankPoints();
  box(QStringLiteral("CHK1"))->setChecked(false);
  box(QStringLiteral("CHK1"))->setEnabled(false);
  control(QStringLiteral("PSHSINN"))->setVisible(false);
  label(QStringLiteral("TXT171"))->clear();
  Part2PageOwner* o = part2Owner();
  // Uses the table variant of the regulation the owner reports; without an owner, the 2008 variant
  // is not requested.
  _APR = groupRows(true, period, o && o->VERORDNUNG());
  if (!hasWeights()) {
    // No weighting table: nothing to enter or compute on this page.
    _APR.clear();
    for (int r = 1; r <= 5; ++r)
      for (const char* prefix : {"TXT11", "TXT12", "TXT13"}) label(QLatin1String(prefix) + QString::number(r))->clear();
    label(QStringLiteral("TXT1"))->clear();
    // The weight chunk is still collected, from whatever TXT150 holds at this point.
    if (collectWeight) G().GCWICHTUNGEN += grading::weightChunk(label(QStringLiteral("TXT150"))->text());
    SETSLE(0, false);
    setLamp(2);
    return false;
  }
  // _APR layout as used here: rows 0 to 4 are the point rows; row 5 column 0 is the oral weight;
  // row 6 column 2 is the row count; row 7 holds the name in column 1 and the weight in column 2.
  _ASG[0] = Exact::parse(_APR[5].value(0));
  _ASG[1] = Exact::parse(_APR[6].value(0));
  const Exact rows = Exact::parse(_APR[6].value(2));
  // A missing weight only raises a warning, and TXT150 keeps its previous text.
  if (_APR[7].value(2).isEmpty()) {
    desktop::interaction().message(this, QStringLiteral("Gravierender Fehler"),
                                   QStringLiteral("Die Wichtung für den Teilbereich ") + _CGRUPPE +
                                       QStringLiteral(" fehlt in der Gruppendatei!\r\nDie Berechnungen sind dann fehlerhaft."),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
  } else {
    label(QStringLiteral("TXT150"))->setText(_APR[7].value(2));
  }
  if (collectWeight) G().GCWICHTUNGEN += grading::weightChunk(label(QStringLiteral("TXT150"))->text());
  showRows(_APR);
  label(QStringLiteral("TXT1"))->setText(NULLTRIM(rows));
  // The lamp stays at 2 until an examinee load shows the page as complete.
  setLamp(2);
  return true;
}

// QList::value returns empty text for missing rows or columns, so a table with fewer rows blanks
// the remaining ones.
void TC2_PAGE1::showRows(const grading::TextRows& view) {
  for (int r = 1; r <= 5; ++r) {
    label(QStringLiteral("TXT11%1").arg(r))->setText(view.value(r - 1).value(0));
    label(QStringLiteral("TXT12%1").arg(r))->setText(view.value(r - 1).value(1));
    label(QStringLiteral("TXT13%1").arg(r))->setText(NULLTRIM(view.value(r - 1).value(2)));
  }
  label(QStringLiteral("TXT1"))->setText(NULLTRIM(Exact::parse(view.value(6).value(2))));
}

void TC2_PAGE1::UPDATE(const xbase::Table& devudazi) {
  QCheckBox* c1 = box(QStringLiteral("CHK1"));
  QCheckBox* c2 = box(QStringLiteral("CHK2"));
  c2->setChecked(false);
  // The column is named after the group: group 3 reads G3_G.
  const QString record = devudazi.getString(QStringLiteral("G") + _CGRUPPE + QStringLiteral("_G"));
  _AIN = LIESDATEN(record);
  control(QStringLiteral("PSHAUFTEILUNG"))->setEnabled(false);
  _LMERK = true;
  G().GLWISOFREI = false;
  c2->setEnabled(true);
  Part2PageOwner* o = part2Owner();
  // An exempt record clears the page. Because CHK2 is checked by then, CLEARGRP sets the weight to
  // "0", turns the lamp to 1 and disables CHK2.
  if (record.startsWith(grading::kExemptMark)) {
    c2->setChecked(true);
    G().GLWISOFREI = true;
    CLEARGRP(false);
    setLamp(1);
  } else if (hasWeights()) {
    // Today's layout again, where a kept page of the examinee before showed its own.
    showRows(_APR);
    const int rows = rowsInUse();
    // Only the fields of the rows in use are filled: 4 rows fill fields 1 to 12.
    for (int i = 1; i <= 3 * rows; ++i) writeField(i, _AIN.at(i));
    _LMERK = grading::rowsFilled(_AIN, rows);
    // Slot group reports whether every point of the rows in use is present.
    if (o) o->TABOK(_LMERK, group());
    if (_LMERK) control(QStringLiteral("PSHAUFTEILUNG"))->setEnabled(true);
    // Page 1 has no oral examination, whatever column 64 holds.
    const bool oral = _AIN.flag1 && group() > 1;
    c1->setChecked(oral);
    if (oral) {
      c1->setEnabled(true);
      for (int i = 16; i <= 18; ++i) {
        writeField(i, _AIN.at(i));
        // The oral part counts as incomplete if any of its three fields is empty.
        if (_AIN.at(i).isEmpty()) _LMERK = false;
      }
    }
    // Oral slots are offset by 3, so pages 2 to 4 report in slots 5 to 7.
    if (group() > 1 && o) o->TABOK(c1->isChecked(), group() + 3);
    setLamp(_LMERK ? 1 : 2);
    entry::letEventsRun();
    // With its defaults, SETCHK1 applies CHK1's state: it sets the oral weight in _APR and clears
    // fields 16 to 18 when no oral examination was held.
    SETCHK1();
    label(QStringLiteral("TXT136"))->setText(NULLTRIM(_APR[5].value(2)));
    SETSLE(rows);
  } else {
    if (o) o->TABOK(false, group());
    setLamp(2);
  }
  G().GLRECHNEN = true;
  // A load shows its results, whether or not a field changed in it.
  G().GLGEAENDERT = true;
  // Forced, so the loaded points are computed even though no field was typed.
  RECHNENEU(true);
  if (EntryPageOwner* p = pageOwner()) p->ENABLERECHNE();
}

void TC2_PAGE1::UPWHOLER(const xbase::Table& devudazi) {
  // A kept area needs no entries, so its slot is complete and its lamp is green before anything is
  // shown.
  if (Part2PageOwner* o = part2Owner()) o->TABOK(true, group());
  setLamp(1);
  const QString record = devudazi.getString(QStringLiteral("G") + _CGRUPPE + QStringLiteral("_G"));
  QCheckBox* c2 = box(QStringLiteral("CHK2"));
  c2->setChecked(false);
  G().GLWISOFREI = false;
  if (record.startsWith(grading::kExemptMark)) {
    c2->setChecked(true);
    G().GLWISOFREI = true;
  }
  // The area keeps the weight and the layout it was graded with: the rows of
  // that table; where no table fits, its rows without weights (said once).
  const grading::GradingContext ctx = gradingContext();
  const QString g5g = devudazi.getString(QStringLiteral("G5_G"));
  const QString ggwG = devudazi.getString(QStringLiteral("GGW_G"));
  const grading::KeptTable table = grading::keptTable(
      ctx, group(), record, devudazi.getString(QStringLiteral("ANFORD")), ggwG,
      devudazi.getString(QStringLiteral("VPJAHR")), devudazi.getString(QStringLiteral("JAHR_G")),
      grading::recordTrade(devudazi, ctx.currentTrade), grading::recordKunden(devudazi, ctx.forRecord(devudazi)));
  // Said once for the examinee, not again when a save reloads it.
  const QString key = devudazi.getString(QStringLiteral("JAHR_G")) + u'|' + devudazi.getString(QStringLiteral("PNR_G")) +
                      u'|' + devudazi.getString(QStringLiteral("NAME")) + u'|' + table.missing.toUpper();
  Part2PageOwner* owner = part2Owner();
  if (!owner || owner->tellKeptOnce(key)) grading::noteKeptTable(ctx, table);
  const grading::TextRows& view = table.view;
  // The weight the area counts with, derived from G5_G, the page record and the kept table's rows.
  const Exact graded = grading::countedWeight(g5g, group(), record, weight(), view);
  if (!record.startsWith(grading::kExemptMark)) {
    showRows(view);
    // A kept page shows no points (its result is carried over), so no row
    // sums either: none of the examinee loaded before, none of another layout.
    for (int i = 1; i <= kFields; ++i) {
      QLineEdit* f = field(i);
      // Blocks signals so that clearing the field does not reach the handlers wired to it.
      const QSignalBlocker quiet(f);
      f->clear();
      enableField(f, false);
    }
    for (int r = 1; r <= 5; ++r) {
      label(QStringLiteral("TXT14%1").arg(r))->clear();
      label(QStringLiteral("TXT16%1").arg(r))->clear();
    }
  }
  const grading::KeptPage kept = grading::keptPage(ctx, group(), record, ggwG, graded, &view);
  if (!kept.weightColumn.isEmpty()) label(QStringLiteral("TXT136"))->setText(kept.weightColumn);
  // The S row of the kept page is shown only on page 1.
  if (group() == 1 && !kept.weightColumn.isEmpty())
    for (int i = 0; i < 5; ++i) label(QStringLiteral("TXT40%1").arg(i + 1))->setText(kept.sRow[static_cast<size_t>(i)]);
  for (int i = 0; i < 5; ++i) label(QStringLiteral("TXT50%1").arg(i + 1))->setText(kept.smRow[static_cast<size_t>(i)]);
  label(QStringLiteral("TXT407"))->setText(kept.weightedSum);
  label(QStringLiteral("TXT406"))->setText(kept.groupResult);
  // An exempt area reports no result; any other area reports its exact result under the kept
  // table.
  if (owner)
    owner->KEPTRESULT(group(), record.startsWith(grading::kExemptMark)
                                   ? std::nullopt
                                   : grading::examinedAreaResult(ctx, view, record));
  // The owner receives the kept sum and percentage and the counted weight, not values computed
  // from points.
  if (EntryPageOwner* p = pageOwner()) p->UPDATE(kept.sum, kept.percent, group(), graded);
}

// Empties the page's points, results and oral state. On an exempt page it sets the weight to 0 and
// the lamp to 1. The fields are re-enabled only when requested and a table exists.
void TC2_PAGE1::CLEARGRP(bool enableFields) {
  _AIN = grading::PointArray();
  _AOUT = grading::ResultArray();
  box(QStringLiteral("CHK1"))->setChecked(false);
  label(QStringLiteral("TXT171"))->clear();
  control(QStringLiteral("PSHSINN"))->setVisible(false);
  control(QStringLiteral("PSHAUFTEILUNG"))->setEnabled(false);
  setLamp(2);
  label(QStringLiteral("TXT405"))->clear();
  for (int i = 1; i <= kFields; ++i) writeField(i, QString());
  QCheckBox* c2 = box(QStringLiteral("CHK2"));
  if (c2->isChecked()) {
    label(QStringLiteral("TXT150"))->setText(QStringLiteral("0"));
    setLamp(1);
  }
  // Once exempt, the exemption is taken back only in the examinee records.
  c2->setEnabled(false);
  SETSLE(rowsInUse(), enableFields && hasWeights());
  RECHNENEU(true);
  G().GLRECHNEN = true;
}

// When enabling, it reaches at most the first 15 fields, so the oral fields are never enabled
// here; rows beyond the count are left to lockRowsBeyond. When disabling, all 18 fields and CHK1
// are disabled.
void TC2_PAGE1::SETSLE(int rows, bool on) {
  if (on) {
    for (int i = 1; i <= 3 * rows && i <= 15; ++i) enableField(field(i), true);
    lockRowsBeyond(rows);
    return;
  }
  for (int i = 1; i <= kFields; ++i) enableField(field(i), false);
  box(QStringLiteral("CHK1"))->setEnabled(false);
}

// With reset, CHK1 is unchecked and disabled, and the given slot is reported as not held.
void TC2_PAGE1::SETCHK1(bool reset, int slot) {
  QCheckBox* c1 = box(QStringLiteral("CHK1"));
  if (reset) {
    c1->setChecked(false);
    c1->setEnabled(false);
    if (Part2PageOwner* o = part2Owner()) o->TABOK(false, slot);
  }
  const bool oral = c1->isChecked() && hasWeights();
  if (oral) {
    label(QStringLiteral("TXT171"))->setText(NULLTRIM(_ASG[0]));
    // The oral weight enters _APR, and so the computation, only while the oral examination is
    // held; otherwise the weight becomes "0" and the oral points are cleared on screen and in
    // _AIN.
    _APR[5][0] = _ASG[0].text(2);
  } else {
    label(QStringLiteral("TXT171"))->clear();
    if (hasWeights()) _APR[5][0] = QStringLiteral("0");
    for (int i = 16; i <= 18; ++i) {
      writeField(i, QString());
      _AIN.at(i).clear();
    }
  }
  _AIN.flag1 = oral;
  EDITSLE1(oral);
  // Focus moves to the first oral field in either case.
  field(16)->setFocus(Qt::OtherFocusReason);
}

void TC2_PAGE1::BUTTONCLICK(const QString& name) {
  Part2PageOwner* o = part2Owner();
  if (name == u"CHK1") {
    // Whether the oral examination was held is stored with the page.
    G().GLGEAENDERT = true;
    _LCHANGE = true;
    SETCHK1();
    if (EntryPageOwner* p = pageOwner()) p->PRUEFCHANGE();
    if (G().GLRECHNEN) RECHNENEU(true);
    return;
  }
  if (name != u"CHK2") return;
  QCheckBox* c2 = box(QStringLiteral("CHK2"));
  G().GLGEAENDERT = true;
  // Answering No undoes the click and the change mark.
  if (c2->isChecked()) {
    if (desktop::interaction().message(this, QStringLiteral("Anfrage"),
                                       QStringLiteral("Sie haben die Checkbox * WISO befreit * angeklickt !\r\n\r\n"
                                                      "Möchten Sie diesen Modus wirklich speichern ?"),
                                       desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes) {
      G().GLGEAENDERT = false;
      c2->setChecked(false);
      return;
    }
    // CLEARGRP disables CHK2 afterwards, so the exemption cannot be taken back on this page.
    CLEARGRP(false);
    EDITSLE1(false);
    box(QStringLiteral("CHK1"))->setChecked(false);
    box(QStringLiteral("CHK1"))->setEnabled(false);
    G().GLWISOFREI = true;
  } else {
    G().GLWISOFREI = false;
    // Reloads group 4's table, the only page that shows CHK2.
    SETUP(4, o ? o->GETZEIT() : QString());
  }
  if (!o) return;
  // The owner recomputes without a beep and saves at once, so the exemption is stored immediately.
  o->PSHRECHNE(false);
  entry::letEventsRun();
  o->PSHSAVE();
}

// Reads the page number from the last character of the object name. The page's own grade is the
// NOTEN character at position page minus 2 (page 2 reads the first), and the others are NOTEN
// without it.
TC2_PAGE1::Target TC2_PAGE1::target() const {
  Part2PageOwner* o = part2Owner();
  const QString grades = o ? o->NOTEN() : QString();
  const int pos = objectName().right(1).toInt() - 1;
  const QString own = grades.mid(pos - 1, 1);
  QString others = grades;
  if (pos >= 1 && pos <= others.size()) others.remove(pos - 1, 1);
  Target t;
  // Only a 6 on this page, with no 5 or 6 elsewhere, sets the target to 270; otherwise the target
  // keeps the value Target starts with.
  if (own == u"6" && !others.contains(u'5') && !others.contains(u'6')) t.t = 270;
  t.pointless = true;
  // The oral examination is pointless unless one of these cases frees it. For example, NOTEN "634"
  // on page 2 gives own "6" and others "34", so the target is 270 and the examination is not
  // pointless.
  if (t.t == 270 && others <= QStringLiteral("44")) t.pointless = false;
  if (t.t == 450 && others.count(u'5') <= 1 && !others.contains(u'6')) t.pointless = false;
  return t;
}

// Offered: CHK1 is enabled and, under rule, checked against the target. Not offered: the box is
// reset only if no oral examination is stored.
void TC2_PAGE1::SETMEP(bool offer, bool rule, int slot) {
  QCheckBox* c1 = box(QStringLiteral("CHK1"));
  QWidget* sinn = control(QStringLiteral("PSHSINN"));
  if (offer) {
    c1->setEnabled(true);
    if (rule) {
      const Target t = target();
      const Exact s = value(label(QStringLiteral("TXT404"))), m = value(label(QStringLiteral("TXT181")));
      // The hint button appears while twice S plus M falls short of the target. For example, a
      // target of 270, S = 100 and M = 0 give 200 < 270, so the button is shown.
      sinn->setVisible(!(Exact(2) * s + m >= Exact(t.t)));
      // A need above 300 points, or a pointless target, disables CHK1.
      if (Exact(t.t) - Exact(2) * s > Exact(300) || t.pointless) c1->setEnabled(false);
    }
  } else if (!_AIN.flag1) {
    c1->setChecked(false);
    c1->setEnabled(false);
    sinn->setVisible(false);
  }
  if (Part2PageOwner* o = part2Owner()) o->TABOK(c1->isChecked(), slot);
}

QString TC2_PAGE1::sinnText() const {
  const Target t = target();
  const Exact s = value(label(QStringLiteral("TXT404"))), m = value(label(QStringLiteral("TXT181")));
  // The oral points still needed: a target of 270 with S = 100 gives 70, that is 23.33 per
  // examiner.
  const Exact need = Exact(t.t) - Exact(2) * s;
  const QString caption = windowTitle().toUpper();
  // A target of 450 is worded as grade 4; any other target as grade 5.
  const QString grade = t.t == 450 ? QStringLiteral("4") : QStringLiteral("5");
  QString text = QStringLiteral("Die benötigte Punktezahl zum Erreichen der Note ") + grade + kCrLf +
                 QStringLiteral("in der mündl. Ergänzungsprüfung von ") + caption + QStringLiteral(" ist ") + need.text(2) +
                 u',' + kCrLf + QStringLiteral("das entspricht einem Prüferschnitt (3 Prüfer) von ") +
                 (need / 3).text(2) + QStringLiteral(" Punkten.") + kCrLf +
                 QStringLiteral("Der aktuell erfasste Prüferschnitt (3 Prüfer) ist ") + (m / 3).text(2) +
                 QStringLiteral(" Punkte.");
  if (need > Exact(300))
    return text + kCrLf + kCrLf + QStringLiteral("Dieser Wert kann in dieser Anforderung nicht erreicht werden !");
  text += kCrLf + kCrLf + QStringLiteral("Hinweis:") + kCrLf;
  if (t.pointless)
    return text + QStringLiteral("Da noch in einer anderen Anforderung des Block2 eine Note über 4 erreicht wurde, macht "
                                 "die mündliche Ergänzungsprüfung in dieser Anforderung keinen Sinn.");
  return text + QStringLiteral("Das Erreichen einer Note ") + grade + QStringLiteral(" in ") + caption +
         QStringLiteral(" muss aber nicht zum Bestehen der Gesamt-Prüfung führen, da Sie nur eine mündl. "
                        "Ergänzungsprüfung durchführen können.") +
         kCrLf + QStringLiteral("Die Berechnung des gesamten Prüfungsergebnisses ist komplex.") + kCrLf +
         QStringLiteral("Das Resultat steht erst nach Eingabe der Punkte und nach erneutem Rechenvorgang zur Verfügung.");
}

void TC2_PAGE1::PSHSINN() {
  desktop::interaction().message(this, QStringLiteral("Hinweis zur notwendigen Punktezahl in ") + windowTitle().toUpper(),
                                 sinnText(), desktop::Style::OkOnly | desktop::Style::IconInformation);
}

// The per-examiner values without the discussion (_AOUT 51 to 53), their sum and the sum divided
// by 3, each 7 wide with 2 decimals.
QString TC2_PAGE1::aufteilungText() const {
  QString text = QStringLiteral("Anforderungen ohne Fachgespräch 70%") + kCrLf +
                 QStringLiteral("Prüfer1 Prüfer2 Prüfer3 PSumme  PSchnitt") + kCrLf;
  Exact sum;
  for (int e = 1; e <= 3; ++e) {
    text += _AOUT[50 + e].str(7, 2) + QStringLiteral("  ");
    sum += _AOUT[50 + e];
  }
  return text + QStringLiteral("   ") + sum.str(7, 2) + QStringLiteral("    ") + (sum / 3).str(7, 2);
}

void TC2_PAGE1::PSHAUFTEILUNG() {
  desktop::interaction().message(this, QStringLiteral("Aufteilung der Wichtung"), aufteilungText(),
                                 desktop::Style::OkOnly | desktop::Style::IconInformation);
}

TC2_PAGE1& TC2_PAGE1::RECHNENEU(bool force) {
  // Runs only after a change has been marked, and only for a pending edit or when forced.
  if (!G().GLGEAENDERT || !(_LCHANGE || force)) return *this;
  // The fields are the truth: a value typed but not yet left counts too.
  for (int i = 1; i <= kFields; ++i) _AIN.at(i) = field(i)->text();
  // Page 1 never has an oral part, whatever CHK1 shows.
  _AIN.flag1 = box(QStringLiteral("CHK1"))->isChecked() && group() > 1;
  _AOUT = hasWeights() ? grading::computePage(gradingContext(), _AIN, _APR, true)
                       : grading::ResultArray();
  // Whether the page is complete follows the points as they are now, typed
  // or loaded: the window's totals and its oral-examination offer read it.
  const bool complete = hasWeights() && grading::rowsFilled(_AIN, rowsInUse());
  // An exempt page leaves its slot as it was set when the exemption was loaded or confirmed.
  if (Part2PageOwner* o = part2Owner(); o && !exempt()) o->TABOK(complete, group());
  bool oralFilled = true;
  if (_AIN.flag1)
    for (int i = 16; i <= 18; ++i) oralFilled = oralFilled && !_AIN.at(i).trimmed().isEmpty();
  // Green when exempt, or when the rows and any held oral points are all present.
  setLamp(exempt() || (complete && oralFilled) ? 1 : 2);
  DISPLAYARRAY();
  _LCHANGE = false;
  return *this;
}

void TC2_PAGE1::DISPLAYARRAY() {
  SETCONTROL(141, 145, 1, QStringLiteral("TXT"));
  SETCONTROL(161, 165, 14, QStringLiteral("TXT"));
  SETCONTROL(401, 405, 22, QStringLiteral("TXT"));
  SETCONTROL(181, 181, 6, QStringLiteral("TXT"));
  // The oral average per examiner: an oral sum of 240 shows 80.
  label(QStringLiteral("TXT201"))->setText(NULLTRIM(grading::R2(_AOUT[6] / 3)));
  // The S+M row gets start 45 while CHK1 is checked, and the S row's start of 22 without it.
  SETCONTROL(501, 505, box(QStringLiteral("CHK1"))->isChecked() ? 45 : 22, QStringLiteral("TXT"));
  const Exact w = weight();
  // The group result is the shown percentage times the weight: 75 % at weight 30 gives 22.5. It is
  // parsed from the label, so the rounded value counts.
  label(QStringLiteral("TXT406"))->setText(NULLTRIM(grading::R2(value(label(QStringLiteral("TXT505"))) / 100 * w)));
  label(QStringLiteral("TXT407"))->setText(NULLTRIM(grading::R2(value(label(QStringLiteral("TXT504"))) / 100 * w)));
  if (EntryPageOwner* o = pageOwner())
    o->UPDATE(label(QStringLiteral("TXT504"))->text(), label(QStringLiteral("TXT505"))->text(), group(), w);
}

// Built from the fields as shown, not from _AIN. Oral points are dropped unless CHK1 is checked,
// and only the rows in use are included.
QString TC2_PAGE1::SCHREIBSATZ() const {
  grading::PointArray p;
  for (int i = 1; i <= kFields; ++i) p.at(i) = field(i)->text();
  p.flag1 = box(QStringLiteral("CHK1"))->isChecked();
  if (!p.flag1)
    for (int i = 16; i <= 18; ++i) p.at(i).clear();
  return grading::buildPage2Head(grading::pointsOfRows(p, rowsInUse()), weight(), exempt());
}

QString TC2_PAGE1::LESEGEWSUMMEN(bool first) const {
  std::array<std::optional<Exact>, 3> v;
  if (first) {
    for (int e = 0; e < 3; ++e)
      if (!_AOUT[51 + e].isZero()) v[static_cast<size_t>(e)] = _AOUT[51 + e];
    std::array<std::optional<Exact>, 3> discussion;
    for (int e = 0; e < 3; ++e) {
      // Fields 13 to 15 are row 5, the discussion row.
      const QString t = field(13 + e)->text();
      if (!t.trimmed().isEmpty()) discussion[static_cast<size_t>(e)] = Exact::parse(t);
    }
    return grading::buildGgwBlock(v) + grading::buildGgwBlock(discussion);
  }
  for (int e = 0; e < 3; ++e) {
    // Without first, the first three values of the S row are taken as shown.
    const QString t = label(QStringLiteral("TXT40%1").arg(e + 1))->text();
    if (!t.isEmpty()) v[static_cast<size_t>(e)] = Exact::parse(t);
  }
  return grading::buildGgwBlock(v);
}

QString TC2_PAGE1::LESEANFORDERUNG() const { return label(QStringLiteral("TXT1"))->text(); }

QString TC2_PAGE1::WICHTUNG() const { return weight().str(grading::kWeightTextWidth, 3); }

QString TC2_PAGE1::GETWICHTUNG(int page) const {
  // Page 4 reports "0.00" while the global WiSo flag is set; that flag is set by whichever page
  // was loaded or clicked last.
  return page == 4 && G().GLWISOFREI ? QStringLiteral("0.00") : WICHTUNG();
}

} // namespace qv
