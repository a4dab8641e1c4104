#pragma once
// Reads a written PDF back with poppler (pdftotext -bbox) and checks what a
// reader of the paper sees: every word on the A4 sheet and inside its
// margins, no two words on top of each other, and the page counter
// "Seite n von N" on every page in order where the list has a footer.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace qv::test {

// One word as pdftotext places it, in points from the sheet's top left corner.
struct PdfWord {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  QString text;
};

struct PdfPage {
  double width = 0, height = 0;  // points
  QVector<PdfWord> words;
};

// LibreOffice as an independent reader of a Word document: converts docx to a
// PDF in outDir with a profile of its own under outDir (parallel runs must not
// share one) and answers the PDF's path. A fresh profile is set up by a start
// of its own first, because soffice can otherwise end its first start with
// "Error: source file could not be loaded", exit 0 and no PDF; a conversion
// that still ends like that is tried once more. Empty, with every attempt and
// soffice's output in error, when no PDF came out.
QString convertToPdf(const QString& docx, const QString& outDir, QString* error);
// The same for any of soffice's output filters ("docx:MS Word 2007 XML",
// "dotx:MS Word 2007 XML Template"): the file converted into outDir/<extension>.
QString convertWithLibreOffice(const QString& file, const QString& outDir, const QString& filter, QString* error);

// A Writer document as a flat ODT (.fodt): A4, the body, header and footer
// given as ODF text markup (<text:p>, <text:h>, <table:table>, <draw:frame>,
// <text:bookmark .../>, ...; the prefixes office, style, text, table, draw,
// fo and svg are declared). An empty header or footer: none.
QByteArray writerDocument(const QString& body, const QString& header = {}, const QString& footer = {});

// The Writer document written to outDir/<name>.fodt and saved by LibreOffice
// as .docx and .dotx, as a user saves a template in Writer: answers the two
// files, empty with the reason in error.
QStringList writerTemplates(const QString& name, const QByteArray& fodt, const QString& outDir, QString* error);

// The pages and words of a PDF; no value (and the reason in error) when
// pdftotext is missing or fails.
std::optional<QVector<PdfPage>> readPdfWords(const QString& pdf, QString* error = nullptr);

// What a list promises about its pages. Margins in tenths of a millimetre.
struct PdfLayout {
  int left = 200, top = 100, right = 100, bottom = 150;
  bool footer = false;  // "Seite n von N" on every page
};

// The problems found, each naming the list, the page (1-based) and the
// word; empty when the PDF holds everything the layout promises. A PDF that
// cannot be read is one problem.
QStringList checkPdfLayout(const QString& list, const QString& pdf, const PdfLayout& layout);

// The text of one page's words in reading order of pdftotext, joined by blanks.
QString pageText(const PdfPage& page);

} // namespace qv::test
