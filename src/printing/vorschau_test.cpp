// The print previews, offscreen with scripted answers: the notices to the
// main window's children, the layout of the engine windows, printing from the
// toolbar, the document's lifetime, and the modal preview.
#include "platform/print/engine.h"
#include "platform/print/preview.h"
#include "printing/printing_testing.h"
#include "printing/vorschau.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using desktop::PrintRequest;
namespace p = qv::print;

namespace {

PrintRequest choice(int mode, const QString& file = QString()) {
  PrintRequest r;
  r.mode = mode;
  r.fileName = file;
  return r;
}

class Previews : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::PrintStandInShell shell;
  test::OwnedWindow listDialog{&shell};
  QString logo;

  void SetUp() override {
    // composeTestDocument draws this logo file into the document it builds.
    logo = dir.filePath(QStringLiteral("jxco100.bmp"));
    test::writeLogo(logo);
    // Registered anew for each test because one test unregisters the classes.
    p::registerPreviewClasses();
    shell.show();
  }
  void TearDown() override {
    p::setPrinterFactory({});
    // Deletes the previews a test left open, so the next test starts with an empty area.
    for (QMdiSubWindow* w : shell.area->subWindowList()) delete w;
    p::registerPreviewClasses();
  }
  // A list print that ends in the preview, as the lists run it; the
  // document is let go when it returns.
  MDIDRUCKVORSCHAU* listPrintToPreview(std::weak_ptr<AUSGABE>* keep = nullptr) {
    // The only shared owner here is local; once this returns, the preview's reference alone keeps
    // the document alive.
    auto doc = std::make_shared<AUSGABE>(QStringLiteral("QVLauf"));
    // Queued answer for the next print dialog; with the preview chosen, DOC_VERARBEITEN opens an
    // MDIDRUCKVORSCHAU.
    test::boxes().answerPrint(choice(PrintRequest::Preview));
    EXPECT_TRUE(doc->DOC_DRUCKER_DIALOG(&listDialog, 1022, 0));
    test::composeTestDocument(*doc, logo);
    EXPECT_TRUE(doc->DOC_VERARBEITEN());
    if (keep) *keep = doc;
    auto list = shell.area->subWindowList();
    // The newest preview is the last subwindow; null if none opened.
    return list.isEmpty() ? nullptr : qobject_cast<MDIDRUCKVORSCHAU*>(list.last());
  }
  static void flushDeletes() {
    // processEvents does not run deferred deletions on its own, so they are dispatched explicitly
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
};

} // namespace

TEST_F(Previews, OpeningMinimisesTheChildrenAndOnlyTheToolbarCloseRestoresThem) {
  MDIDRUCKVORSCHAU* preview = listPrintToPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->windowTitle(), QStringLiteral("Druckvorschau: QVLauf"));
  EXPECT_EQ(preview->owner(), &shell);  // not the list's window, which may end first
  EXPECT_EQ(shell.entryNotices, QStringList{QStringLiteral("ICONIZECHILD")});
  EXPECT_EQ(shell.examineeNotices, QStringList{QStringLiteral("ICONIZECHILD")});
  // Closed through the frame: no notice.
  preview->close();
  flushDeletes();
  EXPECT_TRUE(shell.area->subWindowList().isEmpty());
  EXPECT_EQ(shell.entryNotices, QStringList{QStringLiteral("ICONIZECHILD")});
  // Closed through the toolbar: the windows are restored.
  preview = listPrintToPreview();
  ASSERT_NE(preview, nullptr);
  preview->toolbar()->action(QStringLiteral("close"))->trigger();
  flushDeletes();
  EXPECT_TRUE(shell.area->subWindowList().isEmpty());
  // Two openings and one close through the toolbar, in that order.
  EXPECT_EQ(shell.entryNotices, (QStringList{QStringLiteral("ICONIZECHILD"), QStringLiteral("ICONIZECHILD"),
                                             QStringLiteral("RESIZECHILD")}));
}

TEST_F(Previews, TheDocumentOutlivesThePrintFunctionUntilThePreviewCloses) {
  std::weak_ptr<AUSGABE> doc;
  MDIDRUCKVORSCHAU* preview = listPrintToPreview(&doc);
  ASSERT_NE(preview, nullptr);
  // The weak pointer observes the document without keeping it alive, so expired() shows when the
  // preview lets it go.
  ASSERT_FALSE(doc.expired());
  const p::Handle handle = doc.lock()->DOCUMENT_HANDLE();
  EXPECT_NE(p::document(handle), nullptr);
  // The composed test document has two pages.
  EXPECT_EQ(preview->pageView()->pageCount(), 2);
  // Several previews at once, each with its own document.
  MDIDRUCKVORSCHAU* second = listPrintToPreview();
  EXPECT_EQ(shell.area->subWindowList().size(), 2);
  second->close();
  flushDeletes();
  // Closing the second preview frees only its own document; the first one's stays alive.
  EXPECT_FALSE(doc.expired());
  preview->close();
  flushDeletes();
  EXPECT_TRUE(doc.expired());
  // Once the last owner is gone, the engine no longer knows the handle.
  EXPECT_EQ(p::document(handle), nullptr);
}

TEST_F(Previews, TheEngineWindowsFollowTheClientArea) {
  MDIDRUCKVORSCHAU* preview = listPrintToPreview();
  ASSERT_NE(preview, nullptr);
  preview->client()->resize(100, 100);
  // Worked through the layout: a 100x100 client leaves 75x45 for the view after the 25-pixel and
  // 55-pixel margins.
  EXPECT_EQ(preview->pageView()->geometry(), QRect(25, 55, 75, 45));
  EXPECT_EQ(preview->verticalRuler()->geometry(), QRect(0, 54, 25, 46));
  EXPECT_EQ(preview->horizontalRuler()->geometry(), QRect(24, 30, 76, 25));
  EXPECT_EQ(preview->toolbar()->geometry(), QRect(0, 0, 100, 30));
  struct Case {
    QSize screen, dialog;
  };
  // Each side less its integer fifth: 1280-256=1024, 1024-204=820; 1920-384=1536, 1080-216=864.
  for (const Case& c : {Case{{1280, 1024}, {1024, 820}}, Case{{1920, 1080}, {1536, 864}}, Case{{1366, 768}, {1093, 615}}})
    EXPECT_EQ(previewDialogSize(c.screen), c.dialog);
}

TEST_F(Previews, ViewCommandsNavigateAndOnlyThePageInViewIsDrawn) {
  MDIDRUCKVORSCHAU* preview = listPrintToPreview();
  ASSERT_NE(preview, nullptr);
  p::PreviewPage* view = preview->pageView();
  EXPECT_EQ(view->page(), 1);
  EXPECT_TRUE(preview->LETZTESEITE());
  EXPECT_EQ(view->page(), 2);
  EXPECT_TRUE(preview->NAECHSTESEITE());
  // NAECHSTESEITE on the last page stays there rather than wrapping round.
  EXPECT_EQ(view->page(), 2);
  EXPECT_TRUE(preview->VORHERIGESEITE());
  EXPECT_EQ(view->page(), 1);
  EXPECT_TRUE(preview->ZEIGESEITE(2));
  EXPECT_EQ(view->page(), 2);
  EXPECT_TRUE(preview->ERSTESEITE());
  EXPECT_EQ(view->page(), 1);
  EXPECT_TRUE(preview->SETZEZOOMFAKTOR(50));
  EXPECT_EQ(view->zoom(), 50);
  EXPECT_TRUE(preview->SEITEEINPASSEN());
  EXPECT_TRUE(preview->BREITEEINPASSEN());
  // The keyboard: pages with PgDn/PgUp, Ctrl+End/Ctrl+Home, the print dialog with Ctrl+P.
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(view->page(), 2);
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view->page(), 1);
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->page(), 2);
  QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
  // No answer is queued for Ctrl+P, so the preview's dialog counts as cancelled.
  EXPECT_EQ(test::boxes().printRequests().size(), 2);  // the list's dialog and the preview's (cancelled)
  const int before = view->pagesRendered();
  view->viewport()->grab();
  // Grabbing the viewport paints exactly one more page, the one in view.
  EXPECT_EQ(view->pagesRendered(), before + 1);
}

TEST_F(Previews, PrintingFromTheToolbarKeepsThePreviewOpen) {
  MDIDRUCKVORSCHAU* preview = listPrintToPreview();
  ASSERT_NE(preview, nullptr);
  const QString file = dir.filePath(QStringLiteral("aus-vorschau.pdf"));
  test::boxes().answerPrint(choice(PrintRequest::File, file));
  preview->toolbar()->action(QStringLiteral("print"))->trigger();
  ASSERT_EQ(test::boxes().printRequests().size(), 2);
  const PrintRequest& asked = test::boxes().printRequests()[1];
  EXPECT_EQ(asked.mode, PrintRequest::Printer);  // the preview preselects the printer
  // The preview's print dialog does not offer the preview again.
  EXPECT_FALSE(asked.previewOffered);
  EXPECT_TRUE(test::pdfText(file).contains(QStringLiteral("Seite 2 von 2")));
  // Printing to the file left the preview open.
  EXPECT_EQ(shell.area->subWindowList().size(), 1);
  // Choosing the preview there does nothing; a cancelled dialog neither.
  test::boxes().answerPrint(choice(PrintRequest::Preview));
  // Preview chosen: confirmed, so true, yet nothing is printed.
  EXPECT_TRUE(preview->DRUCKEN());
  // No answer is queued, so the dialog is cancelled and DRUCKEN returns false.
  EXPECT_FALSE(preview->DRUCKEN());
  EXPECT_EQ(shell.area->subWindowList().size(), 1);
  EXPECT_TRUE(test::boxes().shown().size() == 4);
  // No close through the toolbar happened, so only the opening notice arrived.
  EXPECT_EQ(shell.entryNotices, QStringList{QStringLiteral("ICONIZECHILD")});
  test::screenshot(preview, QStringLiteral("MDIDRUCKVORSCHAU"));
}

TEST_F(Previews, WithoutThePreviewClassesTheFrameStaysEmpty) {
  p::unregisterPreviewClasses();
  MDIDRUCKVORSCHAU* preview = listPrintToPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pageView(), nullptr);
  EXPECT_EQ(preview->toolbar(), nullptr);
  preview->client()->resize(300, 200);
  EXPECT_EQ(preview->MOVEWINDOW(), preview);
  // Even with no view, the commands still report true.
  EXPECT_TRUE(preview->ERSTESEITE());
}

TEST_F(Previews, TheModalPreviewPrintsAtOnceAndEndsThroughItsToolbar) {
  const QString out = dir.filePath(QStringLiteral("modal.pdf"));
  // Every printer the engine asks for writes its PDF to out, so the toolbar's direct print can be
  // checked.
  p::setPrinterFactory([&](const QString&) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(out);
    return printer;
  });
  auto doc = std::make_shared<AUSGABE>(QStringLiteral("Stapel"));
  test::boxes().answerPrint(choice(PrintRequest::Preview));
  ASSERT_TRUE(doc->DOC_DRUCKER_DIALOG(&listDialog, 1022, 0));
  test::composeTestDocument(*doc, logo);
  bool seen = false;
  // Runs inside the modal loop of DOC_VERARBEITEN_DIALOG; a failed ASSERT leaves only the lambda,
  // so seen stays false and the check after the loop fails.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<DLG_PREVIEW*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    seen = true;
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Vorschau-Dialog"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(dlg->size(), previewDialogSize(screen));
    EXPECT_EQ(dlg->pageView()->geometry(), QRect(25, 55, dlg->width() - 25, dlg->height() - 55));
    test::screenshot(dlg, QStringLiteral("DLG_PREVIEW"));
    dlg->toolbar()->action(QStringLiteral("print"))->trigger();
    // The close action ends the dialog with ENDDIALOG(0), which lets DOC_VERARBEITEN_DIALOG
    // return.
    dlg->toolbar()->action(QStringLiteral("close"))->trigger();
  });
  EXPECT_TRUE(doc->DOC_VERARBEITEN_DIALOG());
  EXPECT_TRUE(seen);
  EXPECT_EQ(test::boxes().printRequests().size(), 1);  // no print dialog from the modal preview
  EXPECT_TRUE(test::pdfText(out).contains(QStringLiteral("Seite 1 von 2")));
  EXPECT_TRUE(shell.entryNotices.isEmpty());  // the modal preview sends no notices
}

TEST_F(Previews, WithoutAMainWindowThePreviewIsAWindowOfItsOwn) {
  auto doc = std::make_shared<AUSGABE>(QStringLiteral("Allein"));
  test::composeTestDocument(*doc, logo);
  // With no owner there is no preview host, so the preview joins no MDI area and receives no
  // notices.
  QPointer<MDIDRUCKVORSCHAU> preview = doc->DOC_VORSCHAU(nullptr);
  ASSERT_FALSE(preview.isNull());
  EXPECT_TRUE(preview->isWindow());
  // Its own window: it carries the program icon itself.
  EXPECT_FALSE(preview->windowIcon().isNull());
  EXPECT_EQ(preview->pageView()->pageCount(), 2);
  EXPECT_TRUE(shell.area->subWindowList().isEmpty());
  std::weak_ptr<AUSGABE> held = doc;
  doc.reset();
  // Only the open preview still holds the document here.
  EXPECT_FALSE(held.expired());
  preview->toolbar()->action(QStringLiteral("close"))->trigger();  // no host: no notices, no crash
  flushDeletes();
  EXPECT_TRUE(preview.isNull());
  // Deleting the preview released the last owner of the document.
  EXPECT_TRUE(held.expired());
  EXPECT_TRUE(shell.entryNotices.isEmpty());
}
