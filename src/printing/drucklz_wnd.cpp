/*
 * Builds and runs the run-sheet print dialog. The constructor lays out the trade combo, the date
 * pickers and the option boxes and wires their clicks, and SETUP then fills them from the globals.
 * PSHDRUCK reads the chosen trade, period and options and checks the weighting file. It then makes
 * a document through makeDocument and, after the printer dialog, has draw lay out one block of
 * grids per area from the weighting rows. The chosen trade is only written into local
 * GradingContext copies, so GCBERUF in the globals is never changed here. SETUP has to run before
 * the dialog is shown, as LAUFZETTEL does.
 */
#include "printing/drucklz_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/grades.h"
#include "grading/weightfiles.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "printing/listpage.h"
#include "settings/globals.h"
#include "settings/periods.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <exception>

namespace qv::lists {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

DRUCKLZ_WND::DRUCKLZ_WND(Window* owner)
    : Dialog(owner, QStringLiteral("DruckLZ_wnd"), QStringLiteral("Druck Laufzettel"), QSize(280, 130)) {
  // CHK3 and CHK4 start with their unchecked captions; the click handlers below switch them to
  // match the boxes.
  buildControls({
      {QStringLiteral("TXT110"), 110, ControlKind::Text, 6, 6, 110, 12, QStringLiteral("Elektroniker der Fachgruppe"), CS::VCenter, {}},
      {QStringLiteral("CB1"), 109, ControlKind::Combo, 6, 20, 200, 14, QString(), 0, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 6, 42, 50, 12, QStringLiteral("Druckdatum"), CS::VCenter, {}},
      {QStringLiteral("DTP2"), 106, ControlKind::Date, 60, 42, 53, 12, QString(), 0, {}},
      {QStringLiteral("TXT104"), 104, ControlKind::Text, 6, 60, 50, 12, QStringLiteral("Zeitraum"), CS::VCenter, {}},
      {QStringLiteral("DTP1"), 102, ControlKind::Date, 60, 60, 33, 12, QString(), 0, {}},
      {QStringLiteral("CHK3"), 103, ControlKind::Check, 100, 60, 70, 12, seasonCaption(false), 0, {}},
      {QStringLiteral("CHK4"), 105, ControlKind::Check, 6, 76, 133, 12, partCaption(false), 0, {}},
      {QStringLiteral("CHK5"), 108, ControlKind::Check, 6, 90, 133, 12, QStringLiteral("nach Verordnung vom 25.Juli 2008"), 0, {}},
      {QStringLiteral("CHK6"), 111, ControlKind::Check, 6, 104, 133, 12, QStringLiteral("Fenster nach Druck schließen"), 0, {}},
      wrapButton(QStringLiteral("PSHDRUCK"), 101, 215, 100, 27, 24, QStringLiteral("Drucken")),
      wrapButton(QStringLiteral("PSHCANCEL"), 100, 247, 100, 27, 24, QStringLiteral("A&bbrechen")),
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), qv::DRUCKEN(), QStringLiteral("Drucken der Liste"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Abbrechen - Fenster schliessen"));
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  // One handler serves both boxes and rewrites both captions from their current states, so a click
  // on either keeps both captions in step.
  auto captions = [this] {
    controlAs<QCheckBox>(QStringLiteral("CHK3"))->setText(seasonCaption(checked("CHK3")));
    controlAs<QCheckBox>(QStringLiteral("CHK4"))->setText(partCaption(checked("CHK4")));
  };
  onClick(QStringLiteral("CHK3"), captions);
  onClick(QStringLiteral("CHK4"), captions);
  // CHK6 writes straight into the global flag that PSHDRUCK reads after printing to decide whether
  // the dialog closes.
  onClick(QStringLiteral("CHK6"), [this] { G().GLFENSTERZU = checked("CHK6"); });
  POSTINIT(this, QStringLiteral("Laufzettel"));
}

// A control that is not found counts as unchecked rather than failing.
bool DRUCKLZ_WND::checked(const char* name) const {
  auto* b = controlAs<QAbstractButton>(QString::fromLatin1(name));
  return b && b->isChecked();
}

// The combo index starts at 0 and the trade code at 1: index 0 gives "1", index 6 gives "7".
QString DRUCKLZ_WND::chosenTrade() const {
  return QString::number(controlAs<QComboBox>(QStringLiteral("CB1"))->currentIndex() + 1);
}

// The picker's year plus the winter box, e.g. 2024 with CHK3 checked gives "2024WI".
QString DRUCKLZ_WND::period() const {
  return periodCode(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date(), checked("CHK3"));
}

bool DRUCKLZ_WND::SETUP() {
  const Globals& g = G();
  _CBERUF = g.GCBERUF;
  auto* trades = controlAs<QComboBox>(QStringLiteral("CB1"));
  trades->clear();
  trades->addItems(g.GABERUFE);
  // GCBERUF starts at 1. An empty or non-numeric value gives toInt 0, and std::max then selects
  // the first entry instead of index -1.
  trades->setCurrentIndex(std::max(0, g.GCBERUF.toInt() - 1));
  controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(true);
  // The period text is read as four year digits and a two-letter season: "2012WI" picks 2012 and
  // checks winter, and any other season leaves it unchecked.
  const QString now = ZEITRAUM();
  setupYearPicker(controlAs<QDateEdit>(QStringLiteral("DTP1")), now.left(4).toInt(), true);
  controlAs<QCheckBox>(QStringLiteral("CHK3"))->setChecked(now.mid(4, 2) == QLatin1String("WI"));
  // The caption is refreshed here to match the state just set.
  controlAs<QCheckBox>(QStringLiteral("CHK3"))->setText(seasonCaption(checked("CHK3")));
  controlAs<QDateEdit>(QStringLiteral("DTP2"))->setDate(base::today());
  controlAs<QCheckBox>(QStringLiteral("CHK6"))->setChecked(g.GLFENSTERZU);
  return true;
}

void DRUCKLZ_WND::PSHCANCEL() {
  // Cancel forces the global close flag to true before ending the dialog with code 2.
  G().GLFENSTERZU = true;
  ENDDIALOG(2);
}

void DRUCKLZ_WND::PSHDRUCK() {
  const bool part2 = checked("CHK4");
  const bool lneu = checked("CHK5");
  const QString p = period();
  // The weighting tables of the chosen trade, read as if it were the program's.
  grading::GradingContext context = grading::GradingContext::fromGlobals(this);
  context.currentTrade = chosenTrade();
  // The table the sheet is drawn from: the 2008 variant only where it is chosen.
  if (!grading::checkWeightFile(context, p, part2, context.currentTrade, lneu)) return;
  // Resets the font and page-extent globals; draw relies on GNSEITEBREITE and GNSEITEHOEHE for its
  // layout.
  setPageValues();
  auto doc = lists::makeDocument(QStringLiteral("QVLauf"));
  // Kept so lastDocument can hand the document out afterwards.
  last_ = doc;
  // Drawing happens only when the printer dialog is accepted and printing is on; DOC_VERARBEITEN
  // below runs in either case.
  if (doc->DOC_DRUCKER_DIALOG(shellOf(this), 1022, 0) && doc->DOC_DRUCKEN_TRUE()) {
    doc->DOC_SEITEN_MODUS();
    try {
      draw(*doc, doc, p, part2, lneu);
    } catch (const std::exception&) {
      // The drawing broke off; what there is still goes out.
    }
  }
  doc->DOC_VERARBEITEN();
  // Closes with code 1 only when the flag is set; otherwise the dialog stays open for another
  // print.
  if (G().GLFENSTERZU) ENDDIALOG(1);
}

void DRUCKLZ_WND::draw(AUSGABE& doc, const std::shared_ptr<AUSGABE>& shared, const QString& p, bool part2, bool lneu) {
  const Globals& g = G();
  grading::GradingContext context = grading::GradingContext::fromGlobals(this);
  context.currentTrade = chosenTrade();
  context.weights = std::make_shared<grading::CachedWeightSource>();
  newPage(doc);
  lists::font(doc, g.GNSCHRIFT1, true);
  logo(doc);
  const QString season = seasonLine(p);
  // The season line is placed at the right, but not left of 1000. The title ends 20 units before
  // it, so the two texts do not overlap.
  const int seasonAt = rightStart(doc, season, 1000);
  fittedLine(doc, 0, 1, partTitle(part2, g.GLITBERUF()), 0, seasonAt - 20);
  fittedLine(doc, 0, 2, season, seasonAt);
  // When GLITBERUF() holds in part 1, the fixed field name replaces the trade's own name.
  fittedLine(doc, 75, 1, QStringLiteral("Fachrichtung ") +
                             (g.GLITBERUF() && !part2 ? QStringLiteral("Informationstechnik") : tradeName(context.currentTrade)),
             0, g.GNSEITEBREITE - 120);
  int y = 250;
  lists::font(doc, g.GNSCHRIFT2, true);
  const int h = lineHeight(g.GNSCHRIFTAKT);
  fittedText(doc, 0, 250, 780, 250 + h, 1, QStringLiteral("Name:"));
  fittedText(doc, 800, 250, 1000, 250 + h, 1, QStringLiteral("Prüf-Nr.:"));
  y += h + 10;
  doc.GDI_LINE(0, y, -200000, y);
  y += 10 + h;
  fittedText(doc, 0, y, 580, y + h, 1, QStringLiteral("Prüfer 1:"));
  fittedText(doc, 600, y, 800, y + h, 1, QStringLiteral("Prüfer 2:"));
  fittedText(doc, 1200, y, 1400, y + h, 1, QStringLiteral("Prüfer 3:"));
  lists::font(doc, g.GNSCHRIFTAKT, false);
  y += h + 10;
  doc.GDI_LINE(0, y, -200000, y);
  y = 500;
  // Part 2 has four areas and part 1 has five. Each area is one weightRows query and one block of
  // grids.
  const int areas = part2 ? 4 : 5;
  for (int a = 1; a <= areas; ++a) {
    const grading::GroupAnswer view =
        grading::weightRows(context, QString::number(a), false, p, part2, context.currentTrade, lneu);
    // With fewer than eight rows, rows[6] and rows[7] would be out of reach, so such an area ends
    // the sheet just like a missing one.
    if (view.missing || view.rows.size() < 8) {
      G().GLABBRUCH = false;  // the message was shown; the sheet stops here
      break;
    }
    const grading::TextRows& rows = view.rows;
    // Row 7, column 3 gives the count of sub-areas. It is clamped to 0..5, so at most five text
    // rows are filled.
    const int t = std::clamp(static_cast<int>(grading::Exact::parse(rows[6].value(2)).whole()), 0, 5);
    int r = t + 1;
    // Row count of the block: the heading plus t in area 1; later areas add rows, e.g. t = 3 in
    // area 2 of part 1 for a trade without GLITBERUF gives r = 7.
    if (a > 1) r = part2 ? t + 3 : (g.GLITBERUF() ? t + 1 : t + 4);
    // The rating heading row follows the t sub-area rows: t = 3 gives s = 5, after the heading row
    // 1 and rows 2 to 4. The value 0 means no such row (area 1, or GLITBERUF in part 1).
    const int s = a >= 2 && (!g.GLITBERUF() || part2) ? t + 2 : 0;
    const QString rating = part2 ? QStringLiteral("mündl.Ergänzungsprüfung") : QStringLiteral("situative Gespräche");
    // A table that would run past the page limit starts on a new page.
    if (y + std::max(r * 50, 100) > g.GNSEITEHOEHE && y > 0) {
      newPage(doc);
      y = 0;
    }
    lists::font(doc, 40, true);
    // Row 1 is always shaded as the heading, and the rating row joins it when present.
    QVector<int> shaded{1};
    if (s) shaded << s;
    grid(shared, 0, y, 1, r, 150, 50, {1}, {GridCell{1, 1, 5, QStringLiteral("Nr."), 1}});
    QVector<GridCell> names{GridCell{1, 1, 5, QStringLiteral("Teilbereiche"), 1}};
    if (s) names << GridCell{1, s, 5, rating, 1};
    grid(shared, 150, y, 1, r, 600, 50, shaded, names);
    QVector<GridCell> heads;
    const char* captions[] = {"%", "P1", "P2", "P3"};
    // Every shaded row gets the four column heads, so the rating row repeats them.
    for (int row : shaded)
      for (int c = 1; c <= 4; ++c) heads << GridCell{c, row, 0, QString::fromLatin1(captions[c - 1]), 3};
    grid(shared, 750, y, 4, r, 130, 50, shaded, heads);
    // The area's name and weighting from row 8 go into a box to the right of the grids.
    framedBox(shared, 1450, y, 350, 100,
              rows[7].value(1) + kCrLf + QStringLiteral("Wichtung ") + rows[7].value(2) + u'%');
    lists::font(doc, g.GNSCHRIFT2, false);
    // The first t rows are sub-area texts, each one 50-unit row lower; the P columns stay empty.
    for (int k = 1; k <= t; ++k) {
      const int top = y + 50 * k, bottom = y + 50 * (k + 1);
      fittedText(doc, 5, top, 150, bottom, 1, rows[k - 1].value(0));
      fittedText(doc, 155, top, 745, bottom, 1, rows[k - 1].value(1));
      fittedText(doc, 750, top, 870, bottom, 3, NULLTRIM(rows[k - 1].value(2)));
    }
    // The next area starts 100 units below this block.
    y += r * 50 + 100;
  }
}

void LAUFZETTEL(Window* shell) {
  DRUCKLZ_WND w(shell);
  // The dialog is shown only after SETUP has filled its controls.
  if (w.SETUP()) w.SHOW();
}

} // namespace qv::lists
