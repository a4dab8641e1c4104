// The print engine on a list of 500 pages (about 50 text lines, rules and a
// small table with shaded heading cells per page, the footer "Seite %s von
// %g"), composed through AUSGABE and DOC_TABELLE. Each case reports its ratio
// to a reference measured in the same run:
//   WritePdf/500        vs_direct   replay to PDF / the same drawing straight onto a QPdfWriter (target <= 1.5)
//   WritePdf/500        vs_50pages  time per page at 500 pages / at 50 pages                    (target <= 1.2)
//   RenderPreviewPage/500 vs_page1  rendering page 500 for the preview / page 1                 (target <= 1.5)
//   Compose/500         per_page    composing, for information
#include "platform/print/engine.h"
#include "platform/print/render.h"
#include "printing/ausgabe.h"
#include "printing/doc_tabelle.h"

#include <QFontMetricsF>
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
namespace p = qv::print;

// Both the composed list and the direct reference draw this many body lines per page, so the two
// paths draw the same amount.
constexpr int kLines = 45;

QString lineText(int page, int line) {
  return QStringLiteral("%1 Müller-Lüdenscheidt, Prüfling %2 · Elektroniker für Energie- und Gebäudetechnik")
      .arg(page * 100 + line)
      .arg(line);
}

// One list page as the lists compose it.
void composePage(const std::shared_ptr<qv::AUSGABE>& doc, int page) {
  // Each page repeats its own paper, margin and font setup after the new page, as a list composes
  // every page on its own.
  doc->SEITE_NEUE_SEITE();
  doc->SEITE_WAEHLE_PAPIERFORMAT(9, 1);
  doc->SEITE_SETZE_RAENDER(200, 100, 100, 150);
  doc->WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 55, 48, 1);
  doc->TXT_GERICHTET(0, 1, QStringLiteral("Davuzodizavirur Teil 2"));
  doc->TXT_GERICHTET(0, 2, QStringLiteral("SOMMER 2025"));
  doc->WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 35, 48, 0);
  doc->GDI_LINE(0, 80, -200000, 80);
  // The table mirrored by drawDirect: 4 columns of 300 and 3 rows of 50 at y 100, so 1200 by 150
  // with 5 vertical and 4 horizontal rules.
  qv::DOC_TABELLE tab(doc, 0, 100, 4, 3);
  tab.TAB_ZEILENHOEHE(50);
  tab.TAB_SPALTENBREITE(300);
  tab.TAB_RAHMEN(1, 1, 4, 3, 0, 0, 2, 3);
  // The first frame covers all 4 by 3 cells; the second, drawn after a brush is chosen, covers row
  // 1 only and matches the grey heading fill in drawDirect.
  tab.WAEHLE_FARBE(11);
  tab.WAEHLE_FARB_PINSEL();
  tab.WAEHLE_FARBE(7);
  tab.TAB_RAHMEN(1, 1, 4, 1, 5, 5, 2, 17);
  tab.WAEHLE_FARBE(6);
  tab.WAEHLE_FARB_PINSEL();
  tab.WAEHLE_FARBE(7);
  static const char* heads[] = {"Note", "Anzahl", "Prozent", "Summe"};
  for (int c = 1; c <= 4; ++c) {
    // Row 1 holds the headings and rows 2 and 3 numbers; on page 10, column 2 gets "12" and
    // "14,5".
    tab.TAB_SETZE_ZELLE(c, 1, 5, QString::fromLatin1(heads[c - 1]), 1);
    tab.TAB_SETZE_ZELLE(c, 2, 0, QString::number(page + c), 3);
    tab.TAB_SETZE_ZELLE(c, 3, 0, QStringLiteral("%1,5").arg(c * 7), 3);
  }
  // Body lines start at 280 and step by 50, so the last of 45 sits at 2480, above the footer at
  // 2680.
  int y = 280;
  for (int l = 0; l < kLines; ++l, y += 50) {
    doc->TXT_GERICHTET(y, 1, lineText(page, l));
    doc->TXT_GERICHTET(y, 2, QStringLiteral("%1,25").arg(l + page % 50));
    // A rule follows every fifth line (l = 4, 9, …, 44), nine per page, each 45 below its line.
    if (l % 5 == 4) doc->GDI_LINE(0, y + 45, -200000, y + 45);
  }
}

// The footer is set once in footer mode before switching to page mode; drawDirect draws it on
// every page with the page number and page count filled in.
std::shared_ptr<qv::AUSGABE> composeList(int pages) {
  auto doc = std::make_shared<qv::AUSGABE>(QStringLiteral("Prüflinge"));
  doc->DOC_FUSSZEILEN_MODUS();
  doc->WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 35, 48, 0);
  doc->TXT_GERICHTET(2680, 2, QStringLiteral("Seite %s von %g"));
  doc->DOC_SEITEN_MODUS();
  for (int page = 1; page <= pages; ++page) composePage(doc, page);
  return doc;
}

// The reference: the same drawing straight onto a QPdfWriter, each operation
// one plain QPainter call in the same units and fonts.
void drawDirect(QPdfWriter& writer, int pages) {
  // No margins, so the painter origin is the page corner and the translate below supplies the 200
  // by 100 offset given to SEITE_SETZE_RAENDER.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  painter.setRenderHint(QPainter::Antialiasing);
  // 254 units per inch makes a unit a tenth of a millimetre; at the 600 dpi set in direct() this
  // is about 2.36 device pixels per unit.
  const double scale = writer.logicalDpiX() / 254.0;
  p::FontChoice title{QStringLiteral("ARIAL"), 55, 48, true}, text{QStringLiteral("ARIAL"), 35, 48, false};
  const QFont titleFont = p::qtFont(title), textFont = p::qtFont(text);
  const QFontMetricsF titleMetrics(titleFont), textMetrics(textFont);
  // Text is drawn inside a 1/k scale, so every text position is multiplied by k to land at the
  // same unit coordinate.
  const double k = p::kFontScale;
  auto drawLine = [&](const QFont& f, const QFontMetricsF& m, double y, int align, const QString& s) {
    painter.setFont(f);
    // Right alignment puts the text end at 1800 units, the width of the rules.
    double x = align == 2 ? 18000.0 / 10 * k - m.horizontalAdvance(s) : 0;
    painter.drawText(QPointF(x, y * k + m.ascent()), s);
  };
  for (int page = 1; page <= pages; ++page) {
    // The first page exists once the painter begins, so newPage is called only between pages.
    if (page > 1) writer.newPage();
    // scale and translate accumulate, so each page starts again from the identity.
    painter.resetTransform();
    painter.scale(scale, scale);
    painter.translate(200, 100);
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(0, 80), QPointF(1800, 80));
    painter.fillRect(QRectF(0, 100, 1200, 50), QColor(217, 217, 217));
    for (int c = 0; c <= 4; ++c) painter.drawLine(QPointF(c * 300, 100), QPointF(c * 300, 250));
    for (int r = 0; r <= 3; ++r) painter.drawLine(QPointF(0, 100 + r * 50), QPointF(1200, 100 + r * 50));
    // save and restore confine the 1/k text scale; the rules after restore are drawn in plain
    // units.
    painter.save();
    painter.scale(1 / k, 1 / k);
    drawLine(titleFont, titleMetrics, 0, 1, QStringLiteral("Davuzodizavirur Teil 2"));
    drawLine(titleFont, titleMetrics, 0, 2, QStringLiteral("SOMMER 2025"));
    static const char* heads[] = {"Note", "Anzahl", "Prozent", "Summe"};
    painter.setFont(textFont);
    for (int c = 1; c <= 4; ++c) {
      painter.drawText(QPointF(((c - 1) * 300 + 5) * k, 105 * k + textMetrics.ascent()), QString::fromLatin1(heads[c - 1]));
      painter.drawText(QPointF(((c - 1) * 300 + 140) * k, 155 * k + textMetrics.ascent()), QString::number(page + c));
      painter.drawText(QPointF(((c - 1) * 300 + 130) * k, 205 * k + textMetrics.ascent()),
                       QStringLiteral("%1,5").arg(c * 7));
    }
    int y = 280;
    for (int l = 0; l < kLines; ++l, y += 50) {
      drawLine(textFont, textMetrics, y, 1, lineText(page, l));
      drawLine(textFont, textMetrics, y, 2, QStringLiteral("%1,25").arg(l + page % 50));
    }
    drawLine(textFont, textMetrics, 2680, 2, QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
    painter.restore();
    y = 280;
    for (int l = 0; l < kLines; ++l, y += 50)
      if (l % 5 == 4) painter.drawLine(QPointF(0, y + 45), QPointF(1800, y + 45));
  }
}

// Wall time of one call on the steady clock.
template <class F>
double seconds(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Documents composed once per run; the references are measured in the same
// iterations as the cases, back to back, so that the load of the machine
// weighs on both alike.
struct Shared {
  // Output files are overwritten under the same names in every call.
  QTemporaryDir dir;
  std::map<int, std::shared_ptr<qv::AUSGABE>> docs;

  // Composes a page count at most once; later calls return the cached document.
  const std::shared_ptr<qv::AUSGABE>& doc(int pages) {
    auto& d = docs[pages];
    if (!d) d = composeList(pages);
    return d;
  }
  QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  double write(int pages) {
    const auto& d = doc(pages);
    const QString out = file("liste.pdf");
    return seconds([&] { p::printToFile(d->DOCUMENT_HANDLE(), out, QString(), 1, nullptr); });
  }
  double direct(int pages) {
    const QString out = file("direkt.pdf");
    return seconds([&] {
      QPdfWriter writer(out);
      writer.setResolution(600);
      drawDirect(writer, pages);
    });
  }
};

Shared& shared() {
  static Shared s;
  return s;
}

void Compose(benchmark::State& state) {
  const int pages = int(state.range(0));
  // The returned document is destroyed inside the loop, so its teardown is timed along with
  // composing.
  for (auto _ : state) benchmark::DoNotOptimize(composeList(pages));
  state.SetItemsProcessed(state.iterations() * pages);
}

void WritePdf(benchmark::State& state) {
  const int pages = int(state.range(0));
  Shared& s = shared();
  // Composing both documents beforehand keeps composition out of the first timed iteration.
  s.doc(pages);
  s.doc(50);
  double replay = 0, direct = 0, small = 0;
  for (auto _ : state) {
    // Only the replay is reported as iteration time; the direct drawing and the 50-page write run
    // after it in the same iteration as references.
    const double t = s.write(pages);
    state.SetIterationTime(t);
    replay += t;
    direct += s.direct(pages);
    // At 50 pages the per-page ratio would compare the case with itself, so it is left out.
    if (pages != 50) small += s.write(50);
  }
  state.counters["vs_direct"] = replay / direct;
  // If 500 pages take 10 s and 50 pages 1 s, this gives (10 / 500) / (1 / 50) = 1.0.
  if (pages != 50) state.counters["vs_50pages"] = (replay / pages) / (small / 50);
  state.SetItemsProcessed(state.iterations() * pages);
}

void RenderPreviewPage(benchmark::State& state) {
  const int page = int(state.range(0));
  Shared& s = shared();
  // The argument picks a page of the 500-page document, not a page count.
  const p::Document& d = *p::document(s.doc(500)->DOCUMENT_HANDLE());
  // An A4 page at 100 % on a 96 dpi screen.
  QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
  auto render = [&](int index) {
    return seconds([&] {
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      // Maps units to 96 dpi pixels: the 2100 units of an A4 width become about 794 pixels, the
      // image width.
      painter.scale(96 / 254.0, 96 / 254.0);
      p::renderPage(d, index, painter);
    });
  };
  // Warm-up renders stay outside the timed loop.
  for (int i = 0; i < 5; ++i) render(0);  // fonts and glyph caches warm, as in the preview
  double first = 0, total = 0;
  for (auto _ : state) {
    const double t = render(page - 1);
    state.SetIterationTime(t);
    total += t;
    first += render(0);
  }
  // With Arg(1) this compares page 1 with itself.
  state.counters["vs_page1"] = total / first;
}

BENCHMARK(Compose)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WritePdf)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
// Without Iterations the library chooses the iteration count from the reported manual times.
BENCHMARK(RenderPreviewPage)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
  // Runs without a display unless the caller chose a platform; QApplication provides the fonts the
  // painting needs.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
