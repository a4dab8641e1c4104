// The CSV import window end to end: file chosen through the dialog service,
// automatic and double-click links, the run into the examinee table and the
// protocol it leaves.
#include "interfaces/csvin_wnd.h"

#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Owner : QWidget, desktop::Window {
  QWidget* widget() override { return this; }
};

TEST(CsvInWindow, ReadsLinksAndImportsAFile) {
  test::RegistrySandbox registry;
  QTemporaryDir dir;
  base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
  tables::setRetryWait([] {});
  test::boxes().clear();
  G().GCDATENPFAD = dir.path() + QLatin1Char('/');
  G().GCTEMPPFAD = dir.path() + QLatin1Char('/');
  G().GCBERUF = QStringLiteral("3");
  ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI.DBF"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  const QString csv = dir.filePath("import/Liste_T1.csv");
  test::writeFile(csv, "AVNR;NAME;VORNAME;STRASSE;PLZ;ORT\r\n"
                       "4711;Adler;Anna;Weg 1;50667;K\xf6ln\r\n"
                       "4712;Berg;Bert;Gasse 2;53111;Bonn\r\n");

  Owner owner;
  CSVIN_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());

  // A cancelled file dialog changes nothing; a wrong extension is refused.
  w.PSHDATEI();
  test::boxes().answerFile(dir.filePath("liste.txt"));
  w.PSHDATEI();
  ASSERT_EQ(test::boxes().shown().size(), 3);  // two file dialogs and the refusal
  EXPECT_EQ(test::boxes().shown()[2].text, QStringLiteral("Falsche Datei ") + dir.filePath("liste.txt").toUpper());
  EXPECT_TRUE(w.links().columns().isEmpty());

  test::boxes().clear();
  test::boxes().answerFile(csv);
  w.PSHDATEI();
  EXPECT_EQ(w.links().columns().size(), 6);
  EXPECT_EQ(w.links().rows().size(), 2);
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT103"))->text(), QStringLiteral("2"));
  EXPECT_EQ(G().GCIMEXPORTPFAD, QFileInfo(csv).absolutePath() + QLatin1Char('/'));
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().last().caption, QStringLiteral("Hinweis"));  // five equally named columns
  EXPECT_TRUE(w.control(QStringLiteral("PSHFELDER"))->isEnabled());

  w.PSHFELDER();
  EXPECT_EQ(w.links().count(), 5);
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  // A double-click on a linked column unlinks it, with the field selected it links again.
  auto* list2 = w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  w.VERBINDEN(5);
  EXPECT_EQ(w.links().count(), 4);
  list2->setCurrentItem(list2->topLevelItem(6));  // 07 ORT
  w.VERBINDEN(5);
  EXPECT_EQ(w.links().columns()[5].fieldName, QStringLiteral("ORT"));
  EXPECT_EQ(w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->topLevelItem(5)->text(3), QStringLiteral("ORT"));
  test::screenshot(&w, QStringLiteral("csvin_wnd"));

  test::boxes().clear();
  w.PSHOK();
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());  // the controls are back after the run
  EXPECT_FALSE(G().GODEVUDAZI);                                   // the table is closed again
  ASSERT_FALSE(w.protocol().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(w.protocol()));
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 2u);
  t->goTo(2);
  EXPECT_EQ(t->get("AVNR").toString().trimmed(), QStringLiteral("4712"));
  EXPECT_EQ(t->get("ORT").toString().trimmed(), QStringLiteral("Bonn"));
  t->close();

  base::setFixedNow(QDateTime());
  tables::setRetryWait({});
  resetGlobals();
}

} // namespace
