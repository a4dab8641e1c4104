// The print engine: recording in tenths of a millimetre, text measures and
// wrapping, tables, layers with page numbers, page selections, error numbers
// and the failure hook, PDF output that never leaves a half file.
#include "testsupport/fulldisk.h"
#include "platform/print/engine.h"
#include "platform/print/render.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::print;

namespace {

// A document with one A4 page and the lists' margins.
struct Doc {
  Handle h = newDocument(QStringLiteral("Test"));
  explicit Doc(bool page = true) {
    if (!page) return;
    EXPECT_EQ(newPage(h), Ok);
    EXPECT_EQ(selectPaperFormat(h, 9, 1), Ok);
    EXPECT_EQ(setMargins(h, 200, 100, 100, 150), Ok);
  }
  ~Doc() { freeDocument(h); }
  const Document& d() const { return *document(h); }
  const QVector<Op>& ops(int page = 0) const { return d().pages[page].ops; }
};

// The text pdftotext reads; a failed or stuck pdftotext fails the test with its output.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  const bool ended = p.waitForFinished(120000);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    ADD_FAILURE() << "pdftotext " << pdf.toStdString() << ": "
                  << (ended ? "exit " + std::to_string(p.exitCode()) : std::string("did not end")) << ", "
                  << p.errorString().toStdString() << ", " << p.readAllStandardError().trimmed().toStdString();
  return out;
}

} // namespace

TEST(PrintEngine, PageStringsAreCheckedAndExpanded) {
  struct Case {
    const char* text;
    bool valid;
    QList<int> pages;
  };
  const Case cases[] = {
      {"", true, {}},          {"1-3,5", true, {1, 2, 3, 5}}, {" 2 , 1 ", true, {1, 2}}, {"3-3", true, {3}},
      {"4-2", false, {}},      {"0", false, {}},              {"1,,2", false, {}},       {"a", false, {}},
      {"1-", false, {}},       {"-2", false, {}},             {"1;2", false, {}},        {"2,1-2", true, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(checkPageString(QString::fromLatin1(c.text)) == Ok, c.valid);
    auto parsed = parsePageString(QString::fromLatin1(c.text));
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (c.valid) { EXPECT_EQ(*parsed, c.pages); }
  }
}

TEST(PrintEngine, OperationsAreRecordedInTenthsOfAMillimetre) {
  Doc doc;
  EXPECT_EQ(usableWidth(doc.h), 1800);
  EXPECT_EQ(usableHeight(doc.h), 2970 - 250);
  EXPECT_EQ(selectFont(doc.h, QStringLiteral("ARIAL"), 35, 48, 1), Ok);
  EXPECT_EQ(textFormatted(doc.h, 60, AlignRight, QStringLiteral("SOMMER 2012")), Ok);
  EXPECT_EQ(line(doc.h, 0, 360, kRightEdge, 360), Ok);
  EXPECT_EQ(textArea(doc.h, 800, 150, 945, 190, AlignLeft, QStringLiteral("Firma:")), Ok);
  ASSERT_EQ(doc.ops().size(), 3);
  const Op& text = doc.ops()[0];
  EXPECT_EQ(text.kind, Op::Text);
  EXPECT_EQ(text.y1, 60);
  EXPECT_EQ(text.x2, 1800);
  EXPECT_EQ(text.align, AlignRight);
  EXPECT_TRUE(text.font.bold);
  EXPECT_EQ(text.font.height, 35);
  const Op& rule = doc.ops()[1];
  EXPECT_EQ(rule.kind, Op::Line);
  EXPECT_EQ(rule.x2, 1800);  // -200000 reaches the right edge of the usable width
  const Op& box = doc.ops()[2];
  EXPECT_EQ(QRect(QPoint(box.x1, box.y1), QPoint(box.x2, box.y2)), QRect(QPoint(800, 150), QPoint(945, 190)));
  EXPECT_TRUE(box.wrap);
}

TEST(PrintEngine, TextMeasuresFollowTheFont) {
  Doc doc;
  ASSERT_EQ(selectFont(doc.h, QStringLiteral("ARIAL"), 35, 48, 0), Ok);
  const int w = textWidth(doc.h, QStringLiteral("Davuzodizavirur"));
  EXPECT_GT(w, 150);
  EXPECT_LT(w, 300);
  // Liberation Sans is metric-compatible with Arial: "M" is 0.833 em wide.
  EXPECT_NEAR(textWidth(doc.h, QStringLiteral("MMMMMMMMMM")), 292, 2);
  const int line = textHeight(doc.h, QStringLiteral("x"));
  EXPECT_GE(line, 39);
  EXPECT_LE(line, 41);
  EXPECT_EQ(textHeight(doc.h, QStringLiteral("a\r\nb")), int(std::ceil(2 * lineHeight(doc.d().state.font))));
  const QString text = QStringLiteral("Notiz zum Prüfling mit einer langen Zeile");
  const int n = textPos(doc.h, text, 400);
  ASSERT_GT(n, 0);
  ASSERT_LT(n, text.size());
  EXPECT_LE(textWidth(doc.h, text.left(n)), 400);
  EXPECT_GT(measureWidth(doc.d().state.font, text.left(n + 1)), 400);
  EXPECT_EQ(textPos(doc.h, text, 0), 0);
  EXPECT_EQ(textPos(doc.h, text, 100000), text.size());
  ASSERT_EQ(selectFont(doc.h, QStringLiteral("ARIAL"), 70, 48, 0), Ok);
  EXPECT_NEAR(textWidth(doc.h, QStringLiteral("Davuzodizavirur")), 2 * w, 2);
}

// Widths of plain Western texts are told from each character and pair laid
// out once; they must be what Qt's layout of the whole text gives, in every
// font a list uses, for names with umlauts, digits, punctuation and pairs
// that kern, and texts Qt must lay out itself (line breaks, other scripts).
TEST(PrintEngine, TextWidthsAreQtsLayoutOfTheWholeText) {
  const QStringList texts = {QStringLiteral("Davuzodizavirur"), QStringLiteral("Müller-Lüdenscheidt, Jörg"),
                             QStringLiteral("AVATAR Wolf Yvonne To. Tr. LT"), QStringLiteral("fi fl ffi Æsop Œuvre"),
                             QStringLiteral("1.234,56 € (ä/ö/ü/ß) \"Zitat\" – ok"), QStringLiteral("  zwei  Blanks  "),
                             QStringLiteral("Zeile\nzwei"), QStringLiteral("Ελληνικά und Latein"), QString()};
  for (const QString& name : {QStringLiteral("ARIAL"), QStringLiteral("TIMES NEW ROMAN"), QStringLiteral("COURIER NEW")})
    for (const int height : {20, 35, 48})
      for (const bool bold : {false, true}) {
        FontChoice f;
        f.name = name;
        f.height = height;
        f.bold = bold;
        const QFontMetricsF qt(qtFont(f));
        for (const QString& t : texts)
          EXPECT_NEAR(measureWidth(f, t), qt.horizontalAdvance(t) / kFontScale, 1e-6)
              << name.toStdString() << " " << height << (bold ? " bold: " : ": ") << t.toStdString();
      }
}

TEST(PrintEngine, BoxTextBreaksAtCrLfAndWrapsWords) {
  FontChoice f;
  const QStringList lines =
      wrapText(f, QStringLiteral("Erste Zeile\r\nzwei drei vier fünf sechs sieben acht neun zehn elf"), 400);
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("Erste Zeile"));
  for (const QString& l : lines) EXPECT_LE(measureWidth(f, l), 400) << l.toStdString();
  EXPECT_EQ(lines.mid(1).join(u' '), QStringLiteral("zwei drei vier fünf sechs sieben acht neun zehn elf"));
  // A word wider than the box is broken between characters.
  const QStringList broken = wrapText(f, QString(40, u'W'), 300);
  EXPECT_GT(broken.size(), 1);
  EXPECT_EQ(broken.join(QString()), QString(40, u'W'));
}

TEST(PrintEngine, ErrorNumbersHaveGermanTexts) {
  for (int e = 1; e <= 13; ++e) EXPECT_FALSE(errorMessage(e).isEmpty()) << e;
  EXPECT_TRUE(errorMessage(0).isEmpty());
  EXPECT_EQ(errorMessage(ErrNoPrinter), QStringLiteral("Es ist kein Drucker verfügbar."));
}

TEST(PrintEngine, RefusalsAnswerTheirErrorNumbers) {
  Doc blank(false);
  EXPECT_EQ(line(blank.h, 0, 0, 10, 10), ErrNoPage);
  EXPECT_EQ(textFormatted(blank.h, 0, 1, QStringLiteral("x")), ErrNoPage);
  EXPECT_EQ(table(blank.h, 0, 0, 2, 2), 0u);
  EXPECT_EQ(line(987654, 0, 0, 1, 1), ErrNoDocument);
  Doc doc;
  EXPECT_EQ(bitmap(doc.h, 0, 0, 1), ErrNotSupported);
  EXPECT_EQ(bitmapBlt(doc.h, 0, 0, 1, 1, 1), ErrNotSupported);
  EXPECT_EQ(selectBitmapBrush(doc.h, 1), ErrNotSupported);
  EXPECT_EQ(selectPatternBrush(doc.h, 1), ErrNotSupported);
  EXPECT_EQ(textFormatted(doc.h, 0, 4, QStringLiteral("x")), ErrBadValue);
  EXPECT_EQ(selectPaperFormat(doc.h, 4711, 1), ErrUnknownPaper);
  EXPECT_EQ(selectColor(doc.h, 16), ErrBadValue);
  Handle t = table(doc.h, 0, 0, 2, 3);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(setCell(doc.h, t, 3, 1, 0, QStringLiteral("x"), 1), ErrCellOutside);
  EXPECT_EQ(setCellHeight(doc.h, t, 4, 50), ErrCellOutside);
  EXPECT_EQ(tableBorder(doc.h, t, 1, 1, 2, 4, 0, 0, 2, 3), ErrCellOutside);
  EXPECT_EQ(setCell(doc.h, t + 1, 1, 1, 0, QStringLiteral("x"), 1), ErrNoTable);
  EXPECT_EQ(diBitmapBlt(doc.h, 0, 0, 100, 100, QStringLiteral("/nicht/da/logo.bmp")), Ok);
  EXPECT_EQ(doc.ops().size(), 1);  // the table only: a missing bitmap draws nothing
}

TEST(PrintEngine, TheFailureHookFailsTheChosenOperation) {
  Doc doc;
  setFailureHook([](const char* op) { return QByteArray(op) == "line" ? 42 : 0; });
  EXPECT_EQ(line(doc.h, 0, 0, 1, 1), 42);
  EXPECT_EQ(rect(doc.h, 0, 0, 1, 1), Ok);
  setFailureHook([](const char* op) { return QByteArray(op) == "textWidth" ? 3 : 0; });
  EXPECT_EQ(textWidth(doc.h, QStringLiteral("abc")), 0);
  setFailureHook({});
  EXPECT_GT(textWidth(doc.h, QStringLiteral("abc")), 0);
}

TEST(PrintEngine, TablesKeepTheirGeometryAndStyle) {
  Doc doc;
  Handle t = table(doc.h, 150, 450, 3, 4);
  ASSERT_EQ(t, 1u);
  for (int c = 1; c <= 3; ++c) ASSERT_EQ(setCellWidth(doc.h, t, c, 130), Ok);
  for (int r = 1; r <= 4; ++r) ASSERT_EQ(setCellHeight(doc.h, t, r, 50), Ok);
  EXPECT_EQ(tableRight(doc.h, t), 150 + 390);
  EXPECT_EQ(tableBottom(doc.h, t), 450 + 200);
  ASSERT_EQ(selectColor(doc.h, 11), Ok);
  ASSERT_EQ(selectColorBrush(doc.h), Ok);
  ASSERT_EQ(selectColor(doc.h, 7), Ok);
  ASSERT_EQ(tableBorder(doc.h, t, 1, 1, 3, 1, 5, 5, 2, 17), Ok);
  ASSERT_EQ(setCell(doc.h, t, 2, 1, 0, QStringLiteral("P1"), 3), Ok);
  const Table& tab = doc.d().tables[0];
  ASSERT_EQ(tab.borders.size(), 1);
  EXPECT_EQ(tab.borders[0].brush, paletteColor(11));
  EXPECT_EQ(tab.cells[0].text, QStringLiteral("P1"));
  ASSERT_EQ(setCell(doc.h, t, 2, 1, 0, QStringLiteral("P2"), 3), Ok);  // set again: the last text stands
  ASSERT_EQ(tab.cells.size(), 1);
  EXPECT_EQ(tab.cells[0].text, QStringLiteral("P2"));
  EXPECT_EQ(tab.columnX(2), 280);
  EXPECT_EQ(doc.d().state.color, paletteColor(7));
}

TEST(PrintEngine, LayersRepeatOnEveryPageUnlessHidden) {
  Doc doc(false);
  ASSERT_EQ(footerMode(doc.h), Ok);
  ASSERT_EQ(textFormatted(doc.h, 2680, AlignRight, QStringLiteral("Seite %s von %g")), Ok);
  ASSERT_EQ(pageMode(doc.h), Ok);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(newPage(doc.h), Ok);
    ASSERT_EQ(textFormatted(doc.h, 0, AlignLeft, QStringLiteral("Inhalt %1").arg(i + 1)), Ok);
  }
  ASSERT_EQ(hideFooter(doc.h), Ok);
  EXPECT_EQ(countPages(doc.h), 3);
  EXPECT_EQ(doc.d().footer.size(), 1);
  EXPECT_EQ(doc.d().footer[0].x2, kRightEdge);  // resolved per page at output

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("seiten.pdf"));
  ASSERT_EQ(printToFile(doc.h, pdf, QString(), 1, nullptr), Ok);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 2 von 3")));
  EXPECT_FALSE(text.contains(QStringLiteral("Seite 3 von 3")));  // hidden on the last page
  EXPECT_TRUE(text.contains(QStringLiteral("Inhalt 3")));
}

TEST(PrintEngine, PrintToFileNeverLeavesAHalfFile) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("liste.pdf"));
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("alte Liste");
  old.close();
  {
    Doc empty(false);
    EXPECT_EQ(printToFile(empty.h, target, QString(), 1, nullptr), ErrEmptyDocument);
  }
  Doc doc;
  ASSERT_EQ(textFormatted(doc.h, 0, 1, QStringLiteral("x")), Ok);
  EXPECT_EQ(printToFile(doc.h, target, QStringLiteral("7"), 1, nullptr), ErrPageString);
  EXPECT_EQ(printToFile(doc.h, dir.filePath(QStringLiteral("fehlt/liste.pdf")), QString(), 1, nullptr),
            ErrFileNotWritable);
  // A cancel during the output keeps the old file.
  setProgressHook([](int, int) { return false; });
  EXPECT_EQ(printToFile(doc.h, target, QString(), 1, nullptr), ErrCancelled);
  setProgressHook({});
  QFile again(target);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), QByteArray("alte Liste"));
  again.close();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("liste.pdf")});
  EXPECT_EQ(printToFile(doc.h, target, QString(), 1, nullptr), Ok);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_TRUE(again.readAll().startsWith("%PDF"));
}

// A disk that fills up while the PDF is written: the older list of that name
// stays as it was, nothing is left beside it, and the cause is named.
TEST(PrintEngine, AFullDiskKeepsTheOldListAndNamesTheCause) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("liste.pdf"));
  qv::test::writeFile(target, "alte Liste");
  Doc doc;
  ASSERT_EQ(textFormatted(doc.h, 0, 1, QStringLiteral("x")), Ok);
  {
    qv::test::FullDiskAfter full(500);
    EXPECT_EQ(printToFile(doc.h, target, QString(), 1, nullptr), ErrFileNotWritable);
  }
  EXPECT_EQ(lastFileFailure(),
            QStringLiteral("Die Datei ") + target + QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll)."));
  EXPECT_EQ(qv::test::readFile(target), QByteArray("alte Liste"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("liste.pdf")});
  EXPECT_EQ(printToFile(doc.h, target, QString(), 1, nullptr), Ok);
  EXPECT_TRUE(lastFileFailure().isEmpty());
}

TEST(PrintEngine, ReplayDrawsTheShadedCellsAndBlackText) {
  Doc doc;
  Handle t = table(doc.h, 0, 0, 1, 2);
  ASSERT_EQ(setCellWidth(doc.h, t, 1, 600), Ok);
  ASSERT_EQ(setCellHeight(doc.h, t, 1, 100), Ok);
  ASSERT_EQ(tableBorder(doc.h, t, 1, 1, 1, 2, 0, 0, 2, 3), Ok);
  ASSERT_EQ(setCell(doc.h, t, 1, 1, 5, QStringLiteral("Teilbereiche"), 1), Ok);
  ASSERT_EQ(selectColor(doc.h, 11), Ok);
  ASSERT_EQ(selectColorBrush(doc.h), Ok);
  ASSERT_EQ(selectColor(doc.h, 7), Ok);
  ASSERT_EQ(tableBorder(doc.h, t, 1, 1, 1, 1, 5, 5, 2, 17), Ok);
  ASSERT_EQ(selectColor(doc.h, 6), Ok);
  ASSERT_EQ(selectColorBrush(doc.h), Ok);
  ASSERT_EQ(selectColor(doc.h, 7), Ok);
  // One pixel per tenth of a millimetre.
  QImage img(2100, 600, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    renderPage(doc.d(), 0, p);
  }
  // Inside the heading cell, away from the text: the light grey fill, drawn
  // after the text was set and still below it.
  EXPECT_EQ(img.pixelColor(200 + 550, 100 + 90), paletteColor(11));
  // The second row is not filled (the yellow brush chosen afterwards fills nothing).
  EXPECT_EQ(img.pixelColor(200 + 300, 100 + 120), QColor(Qt::white));
  int dark = 0;
  for (int x = 205; x < 500; ++x)
    for (int y = 110; y < 190; ++y)
      if (qGray(img.pixel(x, y)) < 80) ++dark;
  EXPECT_GT(dark, 100);  // the heading text is black on the shading
  EXPECT_LT(qGray(img.pixel(200, 150)), 80);  // the frame's left line
}

namespace {
// Ink columns and rows of a rendered page area (one pixel per tenth of a millimetre).
QRect ink(const QImage& img, const QRect& area) {
  QRect r;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(img.pixel(x, y)) < 128) r |= QRect(x, y, 1, 1);
  return r;
}
} // namespace

TEST(PrintEngine, ReplayAlignsTextAndClipsBoxes) {
  Doc doc;
  ASSERT_EQ(selectFont(doc.h, QStringLiteral("ARIAL"), 35, 48, 0), Ok);
  ASSERT_EQ(textFormatted(doc.h, 0, AlignLeft, QStringLiteral("Links")), Ok);
  ASSERT_EQ(textFormatted(doc.h, 100, AlignRight, QStringLiteral("Rechts")), Ok);
  ASSERT_EQ(textFormatted(doc.h, 200, AlignCenter, QStringLiteral("Mitte")), Ok);
  // Four lines of text in a box two lines high: the rest is clipped.
  ASSERT_EQ(textArea(doc.h, 0, 300, 600, 380, AlignLeft, QStringLiteral("eins\r\nzwei\r\ndrei\r\nvier")), Ok);
  QImage img(2100, 700, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    renderPage(doc.d(), 0, p);
  }
  const int left = 200, top = 100;  // the margins
  const QRect l = ink(img, QRect(0, top, 2100, 50));
  const QRect r = ink(img, QRect(0, top + 100, 2100, 50));
  const QRect c = ink(img, QRect(0, top + 200, 2100, 50));
  EXPECT_NEAR(l.left(), left, 6);
  EXPECT_NEAR(r.right(), left + 1800, 6);
  EXPECT_NEAR((c.left() + c.right()) / 2.0, left + 900, 6);
  EXPECT_GE(l.top(), top);  // the text hangs below its y
  const QRect box = ink(img, QRect(0, top + 290, 2100, 200));
  EXPECT_GE(box.top(), top + 300);
  EXPECT_LE(box.bottom(), top + 380);
  EXPECT_GT(box.bottom(), top + 340);  // the second line is there
}

// A text that must be read whole: in its font when it fits, else smaller down
// to 2 mm on one line, else at 2 mm on as many lines as the box holds, and
// smaller still only when those cannot hold it; every word is set, each line
// within the width and the block within the box.
TEST(PrintEngine, ATextIsLaidOutWholeWithinItsBox) {
  struct Case {
    const char* text;
    double share;  // the box's width as a share of the text's width in the font
    double height;
    int lowest, highest;  // the font height chosen
    int lines;
  } cases[] = {
      {"Kurz, Anna", 1.5, 40, 35, 35, 1},
      {"Schwarzenberger-Oberhollenzer, Maximilia", 0.9, 40, 20, 34, 1},
      {"Prof. Dr.-Ing. Hans-Joachim Müller-Lüdenscheidt", 0.7, 40, 20, 34, 1},
      {"Funktions- und Systemanalyse", 0.6, 100, 20, 34, 1},  // a group name in a table cell
      {"SCHWARZENBERGER-OBERHOLLENZER, MAXIMILIA", 0.5, 50, 20, 20, 2},
      {"SCHWARZENBERGER-OBERHOLLENZER, MAXIMILIA", 0.4, 40, 12, 19, 2},
      {"Elektro Schmitz GmbH\r\nNiederlassung Bonn", 2.0, 40, 20, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FontChoice f;
    f.height = 35;
    const QString text = QString::fromUtf8(c.text);
    const double width = c.share * measureWidth(f, text);
    const BoxLayout b = layoutInBox(f, text, width, c.height);
    EXPECT_GE(b.font.height, c.lowest);
    EXPECT_LE(b.font.height, c.highest);
    EXPECT_EQ(b.lines.size(), c.lines);
    EXPECT_EQ(b.lines.join(u' '), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    for (const QString& l : b.lines) EXPECT_LE(measureWidth(b.font, l), width) << l.toStdString();
    EXPECT_GE(b.top, 0);
    const double glyphs = ascent(b.font) + (lineHeight(b.font) - ascent(b.font)) * 0.8;
    EXPECT_LE(b.top + double(b.lines.size() - 1) * b.pitch + glyphs, c.height + 0.5);
    EXPECT_EQ(b.wrapped, c.lines > 1);
    EXPECT_FALSE(b.cut);
  }
}

// Below 1.2 mm nothing is set: a text its box cannot hold there fills the
// box's lines at 1.2 mm and ends in a visible "…" (a 50-character set name in
// a 9.5 mm column of a row 4.5 mm high holds three lines of 1.2 mm).
TEST(PrintEngine, ATextTooLongForItsBoxIsCutVisiblyAtTheLeastFont) {
  FontChoice f;
  f.height = 35;
  const QString text = QStringLiteral("PRÜFERGRUPPE ELEKTROTECHNIK NORDWEST SONDERPRÜFUNG");
  ASSERT_EQ(text.size(), 50);
  const BoxLayout b = layoutInBox(f, text, 95, 45);
  EXPECT_EQ(b.font.height, 12);
  EXPECT_TRUE(b.cut);
  ASSERT_EQ(b.lines.size(), 3);
  EXPECT_TRUE(b.lines.last().endsWith(QStringLiteral("…")));
  for (const QString& l : b.lines) EXPECT_LE(measureWidth(b.font, l), 95) << l.toStdString();
  // What is shown is the text's beginning, in order.
  QString shown = b.lines.join(QString());
  shown.chop(1);
  EXPECT_TRUE(QString(text).remove(u' ').startsWith(shown.remove(u' '))) << shown.toStdString();
  // A box that holds the text at the least font is not cut.
  const BoxLayout roomy = layoutInBox(f, text, 95, 120);
  EXPECT_FALSE(roomy.cut);
  EXPECT_GE(roomy.font.height, 12);
  EXPECT_EQ(roomy.lines.join(QString()).remove(u' '), QString(text).remove(u' '));
}
