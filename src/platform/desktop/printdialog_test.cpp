// The program's print dialog: preselection, the page check with a German
// message for bad input, the file browsed through the service, the choice
// handed back, and cancelling.
#include "platform/desktop/interaction.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv::desktop;

namespace {

QDialog* openDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

QPushButton* button(QDialog* dlg, const QString& text) {
  for (auto* b : dlg->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QRadioButton* radio(QDialog* dlg, const QString& text) {
  for (auto* b : dlg->findChildren<QRadioButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

PrintRequest request() {
  PrintRequest r;
  r.printers = {QStringLiteral("Buero"), QStringLiteral("Flur")};
  r.printer = QStringLiteral("Flur");
  r.checkPages = [](const QString& p) { return p.isEmpty() || p == QLatin1String("1-2"); };
  return r;
}

} // namespace

TEST(PrintDialog, ChecksThePagesAndHandsBackTheChoice) {
  QtInteraction dialogs;
  PrintRequest r = request();
  r.mode = PrintRequest::File;
  qv::test::boxes().answerFile(QStringLiteral("/tmp/liste.pdf"));
  bool ran = false;
  QTimer::singleShot(0, [&] {
    QDialog* dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    ran = true;
    EXPECT_TRUE(radio(dlg, QStringLiteral("&Datei (PDF)"))->isChecked());
    qv::test::screenshot(dlg, QStringLiteral("Druckdialog"));
    auto edits = dlg->findChildren<QLineEdit*>();
    QLineEdit* pages = nullptr;
    for (auto* e : edits)
      if (e->placeholderText().startsWith(QStringLiteral("alle"))) pages = e;
    ASSERT_NE(pages, nullptr);
    button(dlg, QStringLiteral("..."))->click();  // browse through the service
    pages->setText(QStringLiteral("3-1"));
    button(dlg, QStringLiteral("OK"))->click();
    EXPECT_TRUE(dlg->isVisible());  // refused with a message
    pages->setText(QStringLiteral("1-2"));
    button(dlg, QStringLiteral("OK"))->click();
  });
  EXPECT_TRUE(dialogs.print(nullptr, r));
  EXPECT_TRUE(ran);
  EXPECT_EQ(r.mode, PrintRequest::File);
  EXPECT_EQ(r.pages, QStringLiteral("1-2"));
  EXPECT_EQ(r.fileName, QStringLiteral("/tmp/liste.pdf"));
  const auto& shown = qv::test::boxes().shown();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].kind, Shown::File);
  EXPECT_EQ(shown[1].text, QStringLiteral("Die Seitenangabe ist ungültig. Beispiel: 1-3,5"));
}

TEST(PrintDialog, FromAPreviewThePreviewChoiceIsOffButThePrinterIsPreselected) {
  QtInteraction dialogs;
  PrintRequest r = request();
  r.mode = PrintRequest::Printer;
  r.previewOffered = false;
  r.copies = 1;
  QTimer::singleShot(0, [&] {
    QDialog* dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(radio(dlg, QStringLiteral("&Vorschau"))->isEnabled());
    EXPECT_TRUE(radio(dlg, QStringLiteral("&Drucker"))->isChecked());
    dlg->findChild<QSpinBox*>()->setValue(3);
    button(dlg, QStringLiteral("OK"))->click();
  });
  EXPECT_TRUE(dialogs.print(nullptr, r));
  EXPECT_EQ(r.mode, PrintRequest::Printer);
  EXPECT_EQ(r.printer, QStringLiteral("Flur"));
  EXPECT_EQ(r.copies, 3);

  QTimer::singleShot(0, [&] { button(openDialog(), QStringLiteral("Abbrechen"))->click(); });
  EXPECT_FALSE(dialogs.print(nullptr, r));
}
