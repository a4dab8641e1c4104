// Certificates from a Word template through the document layer: a blank base,
// then per examinee a page break at the bookmark "TAB", the template inserted,
// "TAB" set anew and its 45 bookmarks filled; at the end the whole story set
// to Arial, the editing restriction added and the package written. The
// template holds a table, a text box (drawing and VML copy) and an image.
// Each case reports its ratio to references measured in the same run:
//   Certificates/500  vs_zip    the whole run / zipping the finished document's parts with libzip (target <= 10)
//   Certificates/500  vs_50     the run of 500 / the run of 50                                    (target <= 15)
#include "benchmain.h"
#include "platform/word/document.h"
#include "platform/word/package.h"

#include "benchutil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qv::word::Document;
using qv::word::Package;

// Checked by the assertion after the template is built: 25 paragraph bookmarks, 19 table cells (20
// cells without the header cell) and 1 text box give 45.
constexpr int kBookmarks = 45;

// The template and the fill loop in certificates both take their names from here, so the two
// always agree: MARKE0 to MARKE44.
QString bookmarkName(int i) { return QStringLiteral("MARKE%1").arg(i); }

// The template is assembled in memory as a package of content types, relationships, document XML
// and one PNG, then zipped; the zip error is not looked at.
QByteArray templateBytes() {
  // The start and end marks share the id i, so each bookmark's id and name both come from the same
  // counter.
  auto bm = [](int i, const QString& content) {
    return QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"%2\"/>%3<w:bookmarkEnd w:id=\"%1\"/>")
        .arg(i)
        .arg(bookmarkName(i), content);
  };
  // xml:space="preserve" keeps the trailing blank of labels such as "Feld 3: ".
  auto run = [](const QString& t) { return QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(t); };
  QString body;
  // One counter runs through all three parts. In the paragraph loop, every i divisible by 3 (0, 3,
  // …, 24: nine bookmarks) gets its "alt" split into the runs "a" and "lt".
  int i = 0;
  // 25 bookmarks in paragraphs, some over split runs.
  for (; i < 25; ++i)
    body += QStringLiteral("<w:p>") + run(QStringLiteral("Feld %1: ").arg(i)) +
            bm(i, i % 3 ? run(QStringLiteral("alt")) : run(QStringLiteral("a")) + run(QStringLiteral("lt"))) +
            QStringLiteral("</w:p>");
  // A table of 5 x 4 cells with 19 bookmarks.
  body += QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>");
  // Four grid columns of 2000 twips, matching the cell widths set below.
  for (int c = 0; c < 4; ++c) body += QStringLiteral("<w:gridCol w:w=\"2000\"/>");
  body += QStringLiteral("</w:tblGrid>");
  // Cell (0,0) holds plain text; the other 19 take bookmarks, and post-increment gives them ids 25
  // to 43.
  for (int r = 0; r < 5; ++r) {
    body += QStringLiteral("<w:tr>");
    for (int c = 0; c < 4; ++c) {
      const QString content = (r == 0 && c == 0) ? run(QStringLiteral("Bereich")) : bm(i++, run(QStringLiteral("0")));
      body += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>") + content +
              QStringLiteral("</w:p></w:tc>");
    }
    body += QStringLiteral("</w:tr>");
  }
  body += QStringLiteral("</w:tbl>");
  // A text box with the last bookmark, and an image.
  const QString box = QStringLiteral("<w:txbxContent><w:p>") + bm(i, run(QStringLiteral("k"))) + QStringLiteral("</w:p></w:txbxContent>");
  // The text box content appears twice, once in the drawing choice and once in the VML fallback,
  // so bookmark 44 is written twice with the same id.
  body += QStringLiteral(
              "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:inline><wp:extent cx=\"1800000\" "
              "cy=\"540000\"/><wp:docPr id=\"1\" name=\"Textfeld\"/><a:graphic><a:graphicData "
              "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:spPr/><wps:txbx>") +
          box +
          QStringLiteral("</wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:inline></w:drawing></mc:Choice>"
                         "<mc:Fallback><w:pict><v:shape><v:textbox>") +
          box + QStringLiteral("</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>");
  // The counter is raised only once for both copies, taking it from 44 to 45.
  ++i;
  // rId5 resolves through word/_rels/document.xml.rels to media/image1.png.
  body += QStringLiteral(
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"360000\" cy=\"360000\"/><wp:docPr id=\"2\" name=\"Bild\"/>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:blipFill>"
      "<a:blip r:embed=\"rId5\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
  // Only checked in builds where Q_ASSERT is active.
  Q_ASSERT(i == kBookmarks);

  // Every prefix used in the body is declared on the root element.
  const QString document = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:v=\"urn:schemas-microsoft-com:vml\">"
      "<w:body>") + body + QStringLiteral("<w:sectPr/></w:body></w:document>");
  // A 64 × 64 solid image, encoded to PNG bytes through a QBuffer.
  QImage img(64, 64, QImage::Format_RGB32);
  img.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");

  Package pkg;
  // The override marks document.xml as a template main part, so the package is a .dotx.
  pkg.set("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>");
  pkg.set("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>");
  pkg.set("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
          "Target=\"media/image1.png\"/></Relationships>");
  pkg.set("word/document.xml", document.toUtf8());
  pkg.set("word/media/image1.png", png);
  QString err;
  return pkg.zip(&err);
}

// The template file lives in a temporary folder that exists as long as this object.
struct Setup {
  QTemporaryDir dir;
  QString vorlage;
  Setup() {
    vorlage = dir.filePath(QStringLiteral("Zeugnis.dotx"));
    QFile f(vorlage);
    // If the open fails, nothing is written.
    if (f.open(QIODevice::WriteOnly)) f.write(templateBytes());
  }
};

// The function-local static is built on the first call; that call comes from inside certificates,
// so it falls in the first timed run.
Setup& setup() {
  static Setup s;
  return s;
}

// The whole run for n examinees; answers the document's bytes.
QByteArray certificates(int n) {
  // Each run starts from its own blank base, so runs do not share document state.
  auto doc = Document::blank();
  doc->setFontName(QStringLiteral("Arial"));
  doc->setFontSize(10);
  doc->setTopMargin(28.34645);
  doc->setSingleSpacing();
  for (int e = 0; e < n; ++e) {
    // From the second examinee on, the cursor goes to "TAB" and a form-feed character is typed as
    // the page break, so the first certificate starts on page one with no break.
    if (e > 0) {
      doc->goToBookmark(QStringLiteral("TAB"));
      doc->typeText(QString(QChar(12)));
    }
    doc->insertFile(setup().vorlage);
    // "TAB" is set anew after each insertion, so the next examinee's page break goes there.
    doc->setBookmark(QStringLiteral("TAB"));
    for (int b = 0; b < kBookmarks; ++b) {
      // Bookmarks that are absent are skipped. Each one found gets "Wert e-b"; for example,
      // examinee 2, bookmark 7 gets "Wert 2-7".
      if (!doc->hasBookmark(bookmarkName(b))) continue;
      doc->goToBookmark(bookmarkName(b));
      doc->typeText(QStringLiteral("Wert %1-%2").arg(e).arg(b));
    }
  }
  doc->selectAll();
  doc->setFontName(QStringLiteral("Arial"));
  doc->protect(QStringLiteral("Rk2#pW9=tQ8~zL4+bN6x"));
  doc->homeKey();
  return doc->toBytes();
}

using qv::bench::medianSeconds;

void Certificates(benchmark::State& state) {
  const int n = int(state.range(0));
  QByteArray bytes;
  std::vector<double> zipRatio, fiftyRatio;
  for (auto _ : state) {
    auto t0 = Clock::now();
    bytes = certificates(n);
    // Only certificates(n) is in the manual time. The loading and reference timings below it are
    // not.
    const double run = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(run);
    // The references beside each run: zipping the finished parts, and the run of 50.
    Package parts;
    QString err;
    // The finished bytes are read back into parts to serve as the zip reference; if they cannot be
    // read, the case is skipped.
    if (!parts.load(bytes, QStringLiteral("bench.docx"), &err)) return state.SkipWithError("document not readable");
    // For example, a run of 2.0 s against a 0.25 s median zip gives a ratio of 8.
    zipRatio.push_back(run / medianSeconds(3, [&] { benchmark::DoNotOptimize(parts.zip(&err)); }));
    // The reference of 50 is timed only in the case of 500; for example, 6 s / 0.5 s gives 12.
    if (n == 500) fiftyRatio.push_back(run / medianSeconds(1, [] { certificates(50); }));
  }
  // Each counter is the median of the iterations' ratios.
  state.counters["vs_zip"] = qv::bench::median(zipRatio);
  if (n == 500) state.counters["vs_50"] = qv::bench::median(fiftyRatio);
  // The size comes from the last iteration's document.
  state.counters["docx_kB"] = double(bytes.size()) / 1024.0;
  // For example, 500 examinees × 3 iterations counts 1500 items.
  state.SetItemsProcessed(int64_t(n) * state.iterations());
}

// Manual time makes SetIterationTime the only time reported for each of the 3 iterations.
BENCHMARK(Certificates)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) { return qv::bench::runWithApplication(argc, argv); }
