/*
 * Lists the examinees of one period and part whose point entry is incomplete or whose results are
 * missing, in a text protocol with CRLF line ends; the examinee table is only read. PSHERGEBNISSE
 * writes the protocol header, opens DEVUDAZI and walks it, and hands each record of the period to
 * recalcFindings. recalcFindings asks RecalcWeights how many weighted sub-areas each page of that
 * record's trade and regulation has, then tests the pages and the result fields. RecalcWeights
 * caches one answer per trade and regulation for the run. Controls are disabled on entry and
 * re-enabled on both return paths.
 */
#include "tools/neuberechnung.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "grading/context.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "shell/shellwindow.h"
#include "tables/opendb.h"

#include <QFileInfo>

namespace qv {

namespace {

// Every protocol literal goes through this UTF-8 conversion because the texts contain ü and ä.
QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");

// A page is complete when the first three point values of every weighted
// sub-area of its group are entered.
bool pageComplete(const QString& record, int areas) {
  const PointArray points = LIESDATEN(record);
  // Slots start at 1 and are capped at kPointSlots. With 3 areas, slots 1 to 9 must be filled;
  // with 1 area, slots 1 to 3. With 0 areas the loop never runs and the page counts as complete.
  for (int slot = 1; slot <= std::min(3 * areas, grading::kPointSlots); ++slot)
    if (points.at(slot).trimmed().isEmpty()) return false;
  return true;
}

} // namespace

RecalcWeights::RecalcWeights(const grading::GradingContext& context, const QString& period, bool part2)
    : context_(context), period_(period), part2_(part2) {}

// The cache key is the trade plus "A" when VNEU is set, so one trade can have two entries. A table
// found missing is cached too, so each key is looked up only once per run.
const RecalcWeights::Areas& RecalcWeights::of(const xbase::Table& t) {
  const QString trade = grading::recordTrade(t, context_.currentTrade);
  const bool withA = t.getLogical(QStringLiteral("VNEU"));
  const QString key = trade + (withA ? QStringLiteral("A") : QString());
  auto it = known_.find(key);
  if (it != known_.end()) return *it;
  const grading::GradingContext context = context_.forRecord(t);
  Areas a;
  // A missing answer, or fewer than 31 rows, marks the table missing. The page loop is then
  // skipped and every count stays 0.
  const grading::GroupAnswer all = grading::weightRows(context, QStringLiteral("1"), true, period_, part2_, trade, withA);
  a.missing = all.missing || all.rows.size() < 31;
  // Part 2 has four pages, part 1 five.
  for (int page = 1; page <= (part2_ ? 4 : 5) && !a.missing; ++page) {
    // Row 7, column 3 of the group's view: its sub-areas with a weight.
    const grading::GroupAnswer view =
        grading::weightRows(context, QString::number(page), false, period_, part2_, trade, withA);
    // With fewer than seven rows, or text that is not a number, the count is 0, which makes that
    // page pass the completeness check.
    a.count[page - 1] = view.rows.size() > 6 ? view.rows[6].value(2).trimmed().toInt() : 0;
  }
  return *known_.insert(key, a);
}

// The checks run in a fixed order and the first that applies decides the text: missing table, then
// incomplete page, then filled sums field (empty result), then missing sums with notes on the
// points.
QString recalcFindings(RecalcWeights& weights, const xbase::Table& t, bool part2) {
  const RecalcWeights::Areas& areas = weights.of(t);
  // Returns before the pages are read, because there is no area count to measure them against.
  if (areas.missing) return S(" - Gruppendefinitionsdatei fehlt für den Zeitraum der Prüfung. ");

  const int pages = part2 ? 4 : 5;
  bool complete = true;
  // The loop stops at the first incomplete page.
  for (int page = 1; page <= pages && complete; ++page) {
    // The page fields are G1 to G5 for part 1, and G1_G to G4_G for part 2.
    const QString record = t.getString(QStringLiteral("G%1%2").arg(page).arg(part2 ? QStringLiteral("_G") : QString()));
    // Only part 2 skips exempt pages; part 1 checks a page with that mark like any other.
    if (part2 && record.startsWith(grading::kExemptMark)) continue;
    complete = pageComplete(record, areas.count[page - 1]);
  }
  const QString digit = part2 ? QStringLiteral("2") : QStringLiteral("1");
  if (!complete)
    return S(" - die Datenerfassung Teil") + digit + S(" ist unvollständig. Keine Berechnung möglich.");
  const QString sums = part2 ? QStringLiteral("GGW_G") : QStringLiteral("GGW");
  // A filled sums field means nothing is reported, even when PP is empty.
  if (!t.getString(sums).trimmed().isEmpty()) return QString();
  // This text ends in ". ", so the appended notes read ". , Punkte …", exactly as the protocol
  // shows.
  QString out = S(" - Datenerfassung komplett, die Teil") + digit + S("-Ergebnisse im Feld ") + sums +
                S(" fehlen. Berechnung möglich. ");
  const QString pp = t.getString(part2 ? QStringLiteral("PP_G") : QStringLiteral("PP")).trimmed();
  if (pp.isEmpty()) out += S(", Punkte Teil") + digit + S(" fehlen.");
  // The tool writes nothing: a missing full-scale result is only reported.
  if (!part2 && !pp.isEmpty() && t.getString(QStringLiteral("PP100")).trimmed().isEmpty())
    out += S(", 100 Punkte-Ergebnis Teil1 fehlt.");
  return out;
}

RecalcRun PSHERGEBNISSE(desktop::Window* owner, const QString& period, bool part2,
                        const std::function<void(bool)>& setControls, bool& busy) {
  RecalcRun out;
  setControls(false);
  const QDateTime now = base::now();
  const QString digit = part2 ? QStringLiteral("2") : QStringLiteral("1");
  // The file name carries the clock time. At 04.05.2026 09:08:07 it is
  // Prot_Neuberechnung_20260504_09_08_07.txt.
  out.protocol = G().GCTEMPPFAD + QStringLiteral("Prot_Neuberechnung_") + now.toString(QStringLiteral("yyyyMMdd_hh_mm_ss")) +
                 QStringLiteral(".txt");
  const QString header =
      S("Die Neuberechnung in dieser Methode ist noch in der Entwicklung, bitte rechnen Sie auf Grundlage des "
        "Protokolls derweil noch einzeln über T1/T2 Dialog !") +
      kCrLf + kCrLf + S("Protokoll zur Neuberechnung") + kCrLf + now.toString(QStringLiteral("dd.MM.yyyy")) +
      S(" Zeit:") + now.toString(QStringLiteral("hh:mm:ss")) + kCrLf + period + S(" Teil ") + digit + kCrLf;
  // If the header cannot be written, ran stays false, the controls come back and no table is
  // opened.
  if (!WRITE_STREAM(owner, header, out.protocol, true, true)) {
    desktop::infoBox(desktop::widgetOf(owner), S("Fehler"), S("Kann Protokolldatei nicht schreiben !"));
    setControls(true);
    return out;
  }
  // From here ran is true even if DEVUDAZI fails to open; the protocol then holds only the
  // summary, with "keine".
  out.ran = true;
  // A cancel left over from an earlier run never cuts this one short.
  G().GLABBRUCH = false;
  QString body;
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    xbase::Table& t = *G().GODEVUDAZI;
    grading::GradingContext context = grading::GradingContext::fromGlobals(owner);
    // Each weighting table is read once for the run; a missing one is
    // reported once and the run goes on.
    context.weights = std::make_shared<grading::CachedWeightSource>();
    RecalcWeights weights(context, period, part2);
    const int jahr = t.fieldIndex(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
    const int name = t.fieldIndex(QStringLiteral("NAME")), avnr = t.fieldIndex(QStringLiteral("AVNR"));
    const QByteArray key = period.toLatin1();
    // busy covers only the walk; it is cleared after a cancel break as well.
    busy = true;
    quint32 walked = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
      // Window events (the cancel button) run every few records; the flag is read at each.
      if (walked++ % 32 == 0) desktop::pumpEvents();
      // Events are pumped before the first record. A cancel queued before the run therefore stops
      // it before any record is checked.
      if (G().GLABBRUCH) {
        out.cancelled = true;
        break;
      }
      if (t.rawFieldView(jahr) != QByteArrayView(key)) continue;
      const QString findings = recalcFindings(weights, t, part2);
      if (findings.isEmpty()) continue;
      ++out.entries;
      // Findings begin with " - ", so a double space follows the closing "<" of the AVNr.
      body += kCrLf + S("Prüfling >") + t.getString(name).trimmed() + S("< mit AVNr. >") + t.getString(avnr).trimmed() +
              S("< ") + findings;
    }
    busy = false;
    DATABASECLOSE();
  }
  // Any positive count is shown as ">5<"; 0 is shown as "keine".
  body += kCrLf + kCrLf + S("Es wurden im Zeitraum ") + period + S(" im Teil") + digit + u' ' +
          (out.entries > 0 ? S(">%1<").arg(out.entries) : S("keine")) +
          S(" Prüflinge mit unberechneten Werten gefunden.");
  // The cancel notice follows the summary line.
  if (out.cancelled)
    body += kCrLf + S("Der Lauf wurde abgebrochen: die folgenden Prüflinge wurden nicht mehr geprüft.");
  WRITE_STREAM(owner, body, out.protocol);
  setControls(true);
  // The protocol is shown only when the path is an existing file and the owner has a shell window.
  if (os::isFilePath(out.protocol))
    if (STANDARDSHELLWINDOW* shell = shellOf(owner)) shell->CALLEXPLORER(owner, out.protocol);
  return out;
}

} // namespace qv
