// The print document and the print table: the composed test document, its
// output to a PDF file and to a printer, the print dialog's choice, the error
// reporting of documents and tables, and the waiting cursor.
#include "testsupport/fulldisk.h"
#include "platform/print/engine.h"
#include "platform/print/render.h"
#include "printing/ausgabe.h"
#include "printing/doc_tabelle.h"
#include "printing/printing_testing.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using desktop::PrintRequest;
namespace p = qv::print;

namespace {

// A document that records its hooks and may veto a print.
class Recording : public AUSGABE {
public:
  using AUSGABE::AUSGABE;
  // Records its own name and returns allow; a false return is the veto, and the case table below
  // expects a vetoed print to write no file, to make DOC_VERARBEITEN return true, and to be
  // followed by neither ONDRUCKOK nor ONDRUCKCANCEL.
  bool ONDRUCKEN(const QString&, int) override {
    hooks << QStringLiteral("ONDRUCKEN");
    return allow;
  }
  bool ONDRUCKOK() override {
    hooks << QStringLiteral("ONDRUCKOK");
    return true;
  }
  bool ONDRUCKCANCEL() override {
    hooks << QStringLiteral("ONDRUCKCANCEL");
    return true;
  }
  // Hook names in call order; a file print that goes out leaves {ONDRUCKEN, ONDRUCKOK}, and an
  // engine cancel leaves {ONDRUCKEN, ONDRUCKCANCEL}.
  QStringList hooks;
  // The answer ONDRUCKEN gives; the veto row sets it to false after composing and before the
  // dialog.
  bool allow = true;
};

// Builds the answer the stubbed print dialog hands back: output mode, target file, page string and
// copy count, with no pages and one copy as the defaults.
PrintRequest choice(int mode, const QString& file = QString(), const QString& pages = QString(), int copies = 1) {
  PrintRequest r;
  r.mode = mode;
  r.fileName = file;
  r.pages = pages;
  r.copies = copies;
  return r;
}

// Members are constructed in declaration order, so shell must stay above owner, which takes
// &shell; moving it down would hand owner a pointer to an unconstructed shell.
class PrintDocument : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::PrintStandInShell shell;
  test::OwnedWindow owner{&shell};
  QString logo;

  // The logo bitmap must exist in the temporary folder before any test composes a document,
  // because composeTestDocument draws it from this path.
  void SetUp() override {
    logo = dir.filePath(QStringLiteral("jxco100.bmp"));
    test::writeLogo(logo);
    p::registerPreviewClasses();
  }
  // The failure hook, printer factory and progress hook are global to the engine, so they are
  // cleared here; otherwise a hook set by one test would make the next test's engine calls fail.
  // Preview sub-windows left in the shell's MDI area are deleted for the same reason.
  void TearDown() override {
    p::setFailureHook({});
    p::setPrinterFactory({});
    p::setProgressHook({});
    for (QMdiSubWindow* w : shell.area->subWindowList()) delete w;
  }
  // Made with make_shared, as the print document requires, so that previews and tables can share
  // it.
  std::shared_ptr<Recording> composed() {
    auto doc = std::make_shared<Recording>(QStringLiteral("QVLauf"));
    test::composeTestDocument(*doc, logo);
    return doc;
  }
  // The boxes shown, but the one that ends a list written as PDF.
  QStringList errorTexts() const {
    // Every message box except the one captioned "Drucken in Datei", which ends a successful PDF
    // output and is not an error.
    QStringList out;
    for (const auto& s : test::boxes().shown())
      if (s.kind == desktop::Shown::Message && s.caption != QStringLiteral("Drucken in Datei")) out << s.text;
    return out;
  }
  // The texts of the boxes that end a list written as PDF.
  QStringList writtenTexts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown())
      if (s.kind == desktop::Shown::Message && s.caption == QStringLiteral("Drucken in Datei")) out << s.text;
    return out;
  }
  // A path in this test's temporary folder, so written files vanish with the fixture.
  QString pdf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

// The composed document has two pages, each with six operations in this order: title, period,
// logo, centred heading, rule and a reference to the table. Title (left) and period (right) both
// sit at y 0, so the title's width must be below 1800 minus the period's width for the two not to
// touch. The logo spans 1700,70 to 1800,192, the rule runs from 0 to 1800 at y 360, and the table
// covers 0,450 to 900,650. Its first border has no brush and borders 1 to 3 use palette colour 11.
TEST_F(PrintDocument, TheComposedDocumentCarriesItsCoordinates) {
  auto doc = composed();
  ASSERT_FALSE(doc->hasError()) << errorTexts().join(u'\n').toStdString();
  EXPECT_EQ(doc->DOC_ANZAHL_SEITEN(), 2);
  const p::Document& d = *p::document(doc->DOCUMENT_HANDLE());
  for (const p::Page& page : d.pages) {
    EXPECT_EQ(page.paper, 9);
    EXPECT_EQ(page.orientation, 1);
    EXPECT_EQ(page.margins, (p::Margins{200, 100, 100, 150}));
    ASSERT_EQ(page.ops.size(), 6);
    const p::Op& title = page.ops[0];
    const p::Op& period = page.ops[1];
    EXPECT_EQ(title.y1, 0);
    EXPECT_EQ(period.y1, 0);
    EXPECT_EQ(title.align, p::AlignLeft);
    EXPECT_EQ(period.align, p::AlignRight);
    // Title and period share the line without overlapping.
    EXPECT_LT(p::measureWidth(title.font, title.text), 1800 - p::measureWidth(period.font, period.text));
    const p::Op& logoOp = page.ops[2];
    EXPECT_EQ(logoOp.kind, p::Op::Bitmap);
    EXPECT_EQ(QRect(QPoint(logoOp.x1, logoOp.y1), QPoint(logoOp.x2, logoOp.y2)),
              QRect(QPoint(1700, 70), QPoint(1800, 192)));
    EXPECT_EQ(page.ops[3].align, p::AlignCenter);
    EXPECT_EQ(page.ops[3].x1, 650);
    const p::Op& rule = page.ops[4];
    EXPECT_EQ(rule.kind, p::Op::Line);
    EXPECT_EQ(QLine(rule.x1, rule.y1, rule.x2, rule.y2), QLine(0, 360, 1800, 360));
    ASSERT_EQ(page.ops[5].kind, p::Op::TableRef);
    const p::Table& tab = d.tables[page.ops[5].table];
    EXPECT_EQ(QRect(QPoint(tab.x, tab.y), QPoint(tab.right(), tab.bottom())), QRect(QPoint(0, 450), QPoint(900, 650)));
    ASSERT_EQ(tab.borders.size(), 4);
    EXPECT_FALSE(tab.borders[0].brush.isValid());
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(tab.borders[c].brush, p::paletteColor(11));
  }
  ASSERT_EQ(d.footer.size(), 1);
  EXPECT_EQ(d.footer[0].text, QStringLiteral("Seite %s von %g"));
}

// The dialog is opened with options 1022; the recorded request shows it came up with the preview
// preselected, although the answer picks a file. A file choice lies inside the modes 1 to 3 that
// DOC_DRUCKEN_TRUE accepts. The PDF must hold both page numbers, a cell text and a table text, be
// A4 with exactly two pages, and the run must end with the box naming the file and its folder in
// native separators.
TEST_F(PrintDocument, PrintToFileWritesAnA4PdfWithItsPageNumbers) {
  auto doc = composed();
  test::boxes().answerPrint(choice(PrintRequest::File, pdf("liste.pdf")));
  ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
  ASSERT_EQ(test::boxes().printRequests().size(), 1);
  EXPECT_EQ(test::boxes().printRequests()[0].mode, PrintRequest::Preview);  // the lists preselect the preview
  EXPECT_TRUE(doc->DOC_DRUCKEN_TRUE());
  EXPECT_TRUE(doc->DOC_VERARBEITEN());
  const QString text = test::pdfText(pdf("liste.pdf"));
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 2"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 2 von 2")));
  EXPECT_TRUE(text.contains(QStringLiteral("Davuzodizavirur Teil 1")));
  EXPECT_TRUE(text.contains(QStringLiteral("0 - 29,99")));
  const QString info = test::pdfInfo(pdf("liste.pdf"));
  EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
  EXPECT_EQ(doc->hooks, (QStringList{QStringLiteral("ONDRUCKEN"), QStringLiteral("ONDRUCKOK")}));
  EXPECT_TRUE(errorTexts().isEmpty());
  // The run ends with a box that names the file and its folder.
  EXPECT_EQ(writtenTexts(), QStringList{QStringLiteral("Die Liste wurde als PDF-Datei geschrieben.\r\n\r\n"
                                                       "Die Datei liste.pdf liegt im Ordner\r\n") +
                                        QDir::toNativeSeparators(QFileInfo(dir.path()).absoluteFilePath())});
}

// The printer factory sends the printer's output to a PDF, so the printed pages can be read back.
// With pages "2" and two copies, "Seite 2 von 2" must appear exactly twice and page 1 not at all;
// the factory also records the printer name taken from the dialog's answer.
TEST_F(PrintDocument, PrintingGoesToThePrinterWithCopiesAndPages) {
  const QString out = pdf("drucker.pdf");
  QString asked;
  p::setPrinterFactory([&](const QString& name) {
    asked = name;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(out);
    return printer;
  });
  auto doc = composed();
  PrintRequest r = choice(PrintRequest::Printer, QString(), QStringLiteral("2"), 2);
  r.printer = QStringLiteral("Buero");
  test::boxes().answerPrint(r);
  ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
  EXPECT_EQ(doc->count(), 2);
  EXPECT_EQ(doc->selection(), QStringLiteral("2"));
  EXPECT_TRUE(doc->DOC_VERARBEITEN());
  EXPECT_EQ(asked, QStringLiteral("Buero"));
  const QString text = test::pdfText(out);
  EXPECT_EQ(text.count(QStringLiteral("Seite 2 von 2")), 2);
  EXPECT_FALSE(text.contains(QStringLiteral("Seite 1 von 2")));
}

// Runs only where no printer is installed. Error 2 appears as "Fehler:Nr.:0000000002", the number
// padded with zeros to ten digits, and it leaves the document in its error state.
TEST_F(PrintDocument, WithoutAPrinterPrintingReportsOneErrorAndFails) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has a printer";
  auto doc = composed();
  test::boxes().answerPrint(choice(PrintRequest::Printer));
  ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
  EXPECT_FALSE(doc->DOC_VERARBEITEN());
  EXPECT_EQ(errorTexts(), QStringList{QStringLiteral("Es ist kein Drucker verfügbar. Fehler:Nr.:0000000002")});
  EXPECT_TRUE(doc->hasError());
}

// The edge cases of processing and error reporting, one row each.
TEST_F(PrintDocument, ProcessingAndErrorReporting) {
  // One row of the table: before runs after composing and before the dialog, a missing answer
  // makes the dialog cancel, and the remaining fields are the expected result, whether the file
  // exists, the number of error boxes and the hooks called.
  struct Case {
    const char* name;
    std::function<void(Recording&)> before;  // after composing, before the dialog
    std::optional<PrintRequest> answer;      // none: the dialog is cancelled
    bool processTwice;
    bool result;
    bool fileWritten;
    int boxes;
    QStringList hooks;
  };
  const QString file = pdf("edge.pdf");
  const QStringList okHooks{QStringLiteral("ONDRUCKEN"), QStringLiteral("ONDRUCKOK")};
  // The failure hook makes the named engine operation return the given number. With 11 from
  // printToFile the engine cancel is silent, returns true and calls ONDRUCKCANCEL. With 3 it is an
  // error: one box, false and ONDRUCKEN only. In the last row a failing line (8) puts the document
  // into its error state before the dialog, and processing then writes nothing and calls no hook.
  const std::vector<Case> cases = {
      {"a cancelled dialog outputs nothing", {}, std::nullopt, false, false, false, 0, {}},
      {"a second processing outputs nothing", {}, choice(PrintRequest::File, file), true, false, false, 0, {}},
      {"a cancel in the engine is silent and counts as done",
       [](Recording&) { p::setFailureHook([](const char* op) { return QByteArray(op) == "printToFile" ? 11 : 0; }); },
       choice(PrintRequest::File, file), false, true, false, 0,
       {QStringLiteral("ONDRUCKEN"), QStringLiteral("ONDRUCKCANCEL")}},
      {"a vetoed print prints nothing and calls neither hook", [](Recording& d) { d.allow = false; },
       choice(PrintRequest::File, file), false, true, false, 0, {QStringLiteral("ONDRUCKEN")}},
      {"a failing engine is no success",
       [](Recording&) { p::setFailureHook([](const char* op) { return QByteArray(op) == "printToFile" ? 3 : 0; }); },
       choice(PrintRequest::File, file), false, false, false, 1, {QStringLiteral("ONDRUCKEN")}},
      {"a document in its error state prints nothing and says so",
       [](Recording& d) {
         p::setFailureHook([](const char* op) { return QByteArray(op) == "line" ? 8 : 0; });
         d.GDI_LINE(0, 0, 10, 10);
         p::setFailureHook({});
       },
       choice(PrintRequest::File, file), false, false, false, 1, {}},
  };
  // Boxes are cleared and the file removed for each row, so the box counts and the file check
  // refer only to that row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::boxes().clear();
    QFile::remove(file);
    auto doc = composed();
    if (c.before) c.before(*doc);
    if (c.answer) test::boxes().answerPrint(*c.answer);
    // The dialog returns true exactly when an answer was queued.
    EXPECT_EQ(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0), c.answer.has_value());
    bool result = doc->DOC_VERARBEITEN();
    // The first run must succeed and write the file; the file is removed and the hooks are
    // cleared, so only the second run's result, file and hooks are checked. A second run outputs
    // nothing and returns false.
    if (c.processTwice) {
      EXPECT_TRUE(result);
      EXPECT_TRUE(QFile::remove(file));
      doc->hooks.clear();
      result = doc->DOC_VERARBEITEN();
    }
    // Cleared before the checks and before the next row calls composed(), whose engine calls would
    // otherwise fail too.
    p::setFailureHook({});
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(QFile::exists(file), c.fileWritten);
    EXPECT_EQ(errorTexts().size(), c.boxes) << errorTexts().join(u'\n').toStdString();
    // A file is named only where one was written (the second processing's
    // first one included).
    EXPECT_EQ(writtenTexts().size(), c.fileWritten || c.processTwice ? 1 : 0);
    EXPECT_EQ(doc->hooks, c.hooks);
    // No row, whether it succeeds, is vetoed, cancelled or fails, may leave the waiting cursor
    // set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// A list written to a PDF on a full disk: no file, no success, and the box
// names the full disk.
TEST_F(PrintDocument, AListThatFillsTheDiskNamesTheCauseAndLeavesNoFile) {
  // FullDiskAfter is kept to the inner block, so only DOC_VERARBEITEN runs on the full disk. The
  // expected box joins the engine text with the file's own cause and error 3; no partial file is
  // left behind, and only ONDRUCKEN runs.
  const QString file = pdf("voll.pdf");
  QFile::remove(file);
  auto doc = composed();
  test::boxes().answerPrint(choice(PrintRequest::File, file));
  ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
  {
    test::FullDiskAfter full(1000);
    EXPECT_FALSE(doc->DOC_VERARBEITEN());
  }
  EXPECT_EQ(errorTexts(), QStringList{QStringLiteral("Die Druckdatei kann nicht geschrieben werden. Die Datei ") + file +
                                      QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll). Fehler:Nr.:0000000003")});
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(doc->hooks, QStringList{QStringLiteral("ONDRUCKEN")});
}

// A failure of 7 from textFormatted is returned, shows one box and sets the error state. After
// that the hook counts every operation except newPage that reaches the engine: each call listed
// returns 0 without reaching it, DOC_DRUCKEN included. SEITE_NEUE_SEITE is not gated, so the page
// count grows from 2 to 3, but no second box appears. A document that has no error returns 0, -1
// and -11 unchanged and stays without an error, because only positive numbers count.
TEST_F(PrintDocument, TheFirstErrorIsShownOnceAndStopsTheEngineCalls) {
  auto doc = composed();
  p::setFailureHook([](const char* op) { return QByteArray(op) == "textFormatted" ? 7 : 0; });
  EXPECT_EQ(doc->TXT_GERICHTET(0, 1, QStringLiteral("x")), 7);
  EXPECT_EQ(errorTexts(), QStringList{QStringLiteral("Die Seitenangabe ist ungültig. Fehler:Nr.:0000000007")});
  EXPECT_TRUE(doc->hasError());
  int reached = 0;
  p::setFailureHook([&](const char* op) {
    if (QByteArray(op) != "newPage") ++reached;
    return 0;
  });
  EXPECT_EQ(doc->TXT_GERICHTET(0, 1, QStringLiteral("x")), 0);
  EXPECT_EQ(doc->GDI_LINE(0, 0, 1, 1), 0);
  EXPECT_EQ(doc->WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 35, 48, 0), 0);
  EXPECT_EQ(doc->TXT_BREITE(QStringLiteral("Breite")), 0);
  EXPECT_EQ(doc->TXT_HOEHE(QStringLiteral("Hoehe")), 0);
  EXPECT_EQ(doc->TXT_STRING_POS(QStringLiteral("Text"), 500), 0);
  EXPECT_EQ(doc->SEITE_X_AUSDEHNUNG(), 0);
  EXPECT_EQ(doc->SEITE_Y_AUSDEHNUNG(), 0);
  EXPECT_EQ(doc->DOC_DRUCKEN(QString(), 1, &shell), 0);
  EXPECT_EQ(reached, 0);
  // The page is still started (ungated); its error is no longer shown.
  EXPECT_EQ(doc->SEITE_NEUE_SEITE(), 0);
  EXPECT_EQ(doc->DOC_ANZAHL_SEITEN(), 3);
  EXPECT_EQ(errorTexts().size(), 1);

  auto clean = std::make_shared<AUSGABE>(QStringLiteral("Rein"));
  for (int n : {0, -1, -11}) EXPECT_EQ(clean->DRUCKFEHLERAUSWERTUNG(n), n);
  EXPECT_FALSE(clean->hasError());
  EXPECT_EQ(errorTexts().size(), 1);
}

// There are three paths. The cursor appears after a confirmed dialog and goes with processing. If
// the document is destroyed unprocessed, the cursor goes with it. A dialog with no answer queued
// is cancelled: it takes the new owner but keeps mode 2 from the earlier file choice, sets no
// cursor, and processing afterwards returns false.
TEST_F(PrintDocument, TheWaitingCursorEndsWithProcessingOrWithTheDocument) {
  {
    auto doc = composed();
    test::boxes().answerPrint(choice(PrintRequest::File, pdf("c.pdf")));
    ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    doc->DOC_VERARBEITEN();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  {
    // A list that leaves without processing leaves no busy cursor behind.
    auto doc = composed();
    test::boxes().answerPrint(choice(PrintRequest::File, pdf("c.pdf")));
    ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A cancelled dialog shows no waiting cursor and keeps the earlier choice.
  auto doc = composed();
  test::boxes().answerPrint(choice(PrintRequest::File, pdf("c.pdf")));
  ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&shell, 1022, 0));
  doc->DOC_VERARBEITEN();
  EXPECT_FALSE(doc->DOC_DRUCKER_DIALOG(&owner, 1022, 0));
  EXPECT_EQ(doc->ownerWindow(), &owner);
  EXPECT_EQ(doc->outputMode(), 2);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(doc->DOC_VERARBEITEN());
}

// If the engine refuses a table (6 from "table"), the table is bad, its operations return 0 and no
// box appears. A 0 by 0 table is not bad and its width and height loops do nothing. The six-column
// table's widths all read 120 at index handle minus 1. Column 3 of a two-column table gives
// ErrCellOutside, shown as number 5; after that the first table answers 0 silently, while the
// second still reports its own error. The document stays free of errors, and the edges of a bad
// table are still read from the engine: 400 and 900.
TEST_F(PrintDocument, TablesReportTheirOwnErrorsAndPassStyleToTheDocument) {
  auto doc = composed();
  // A refused table is silent and does nothing.
  p::setFailureHook([](const char* op) { return QByteArray(op) == "table" ? 6 : 0; });
  DOC_TABELLE refused(doc, 0, 0, 6, 2);
  p::setFailureHook({});
  EXPECT_TRUE(refused.IS_BAD());
  EXPECT_EQ(refused.TAB_RAHMEN(1, 1, 6, 2, 0, 0, 2, 3), 0);
  EXPECT_EQ(refused.TAB_SPALTENBREITE(100), 0);
  EXPECT_EQ(refused.TAB_SETZE_ZELLE(1, 1, 0, QStringLiteral("x"), 1), 0);
  EXPECT_TRUE(errorTexts().isEmpty());

  DOC_TABELLE none(doc, 0, 0, 0, 0);
  EXPECT_FALSE(none.IS_BAD());
  EXPECT_EQ(none.TAB_SPALTENBREITE(100), 0);
  EXPECT_EQ(none.TAB_ZEILENHOEHE(40), 0);
  DOC_TABELLE six(doc, 100, 700, 6, 2);
  EXPECT_EQ(six.TAB_SPALTENBREITE(120), 0);
  const p::Document& d = *p::document(doc->DOCUMENT_HANDLE());
  EXPECT_EQ(d.tables[int(six.tableHandle()) - 1].widths, QVector<int>(6, 120));

  // Two tables each report their own first error; the document draws on.
  DOC_TABELLE first(doc, 0, 800, 2, 2), second(doc, 0, 900, 2, 2);
  EXPECT_EQ(first.TAB_SETZE_ZELLE(3, 1, 0, QStringLiteral("x"), 1), p::ErrCellOutside);
  EXPECT_EQ(first.TAB_SETZE_ZEILENHOEHE(9, 50), 0);
  EXPECT_EQ(first.TAB_ZEILENHOEHE(50), 0);
  EXPECT_EQ(second.TAB_SETZE_ZEILENHOEHE(5, 50), p::ErrCellOutside);
  EXPECT_TRUE(first.IS_BAD());
  EXPECT_TRUE(second.IS_BAD());
  EXPECT_EQ(errorTexts(), QStringList(2, QStringLiteral("Die Zelle liegt außerhalb der Tabelle. Fehler:Nr.:0000000005")));
  EXPECT_FALSE(doc->hasError());
  EXPECT_EQ(doc->GDI_LINE(0, 1000, -200000, 1000), 0);
  EXPECT_EQ(first.TAB_RECHTER_RAND(), 400);  // still asks the engine
  EXPECT_EQ(first.TAB_UNTERER_RAND(), 900);

  // A colour chosen through a table stays in force on the document.
  {
    // The table is destroyed at the end of this block, yet the colour, brush and bold font of
    // height 40 chosen through it remain in the document's state.
    DOC_TABELLE tab(doc, 0, 1100, 1, 1);
    EXPECT_EQ(tab.WAEHLE_FARBE(11), 0);
    EXPECT_EQ(tab.WAEHLE_FARB_PINSEL(), 0);
    EXPECT_EQ(tab.WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 40, 48, 1), 0);
    EXPECT_EQ(tab.DOKUMENT(), doc);
  }
  EXPECT_EQ(d.state.color, p::paletteColor(11));
  EXPECT_EQ(d.state.brush, p::paletteColor(11));
  EXPECT_EQ(d.state.font.height, 40);
  EXPECT_TRUE(d.state.font.bold);
}
