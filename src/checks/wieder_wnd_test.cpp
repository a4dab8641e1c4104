// The repeat dialog: the proposed mode by the failed areas and PP100, the
// click and edit rules with the Create rule, the forecast texts, creating a
// record (owner refreshed only when it is the examinee window), and a screenshot.
#include "checks/wieder_wnd.h"

#include "checks/checks_testing.h"
#include "records/such_wnd.h"
#include "testsupport/screenshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

using namespace qv;

namespace {

struct Owner : QWidget, desktop::Window {
  QWidget* widget() override { return this; }
};

class RepeatDialog : public checks::testkit::ChecksTest {
protected:
  Owner owner;
  bool on(WIEDER_WND& w, const char* n) { return w.controlAs<QAbstractButton>(n)->isChecked(); }
  bool enabled(WIEDER_WND& w, const char* n) { return w.control(n)->isEnabled(); }
  void click(WIEDER_WND& w, const char* n) { w.controlAs<QAbstractButton>(n)->click(); }
  QString text(WIEDER_WND& w, const char* n) {
    if (auto* e = w.controlAs<QLineEdit>(n)) return e->text();
    return w.controlAs<QLabel>(n)->text();
  }
  void type(WIEDER_WND& w, const char* n, const QString& t) { w.controlAs<QLineEdit>(n)->setText(t); }
};

TEST_F(RepeatDialog, ProposedModeFollowsFailedAreasAndPP100) {
  struct Case {
    const char* name;
    QMap<QString, QString> fields;
    const char* mode;
    bool area2;
  } cases[] = {
      {"area failed, PP100 50", {{"PP100", "50,00"}, {"G2_G", checks::testkit::page2(20, "40", "5")}}, "RDB2", true},
      {"area failed, PP100 below 50", {{"PP100", "49,99"}, {"G2_G", checks::testkit::page2(20, "40", "6")}}, "RDB3", true},
      {"no area failed, PP100 below 50", {{"PP100", "40,00"}}, "RDB1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshRecord(c.fields);
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1", "12345"));
    EXPECT_TRUE(on(w, c.mode));
    EXPECT_EQ(on(w, "CHK2"), c.area2);
    EXPECT_FALSE(enabled(w, "CHK2"));  // until the user confirms the mode
    EXPECT_TRUE(enabled(w, "PSHPROGNOSE"));
    EXPECT_EQ(text(w, "TXT101"), "1");
    EXPECT_EQ(text(w, "SLE5"), "1");
    EXPECT_EQ(text(w, "TXT120"), "2");
    EXPECT_EQ(w.controlAs<QAbstractButton>("CHK9")->text(), "SOMMER [W]");  // March: summer period
    EXPECT_TRUE(test::boxes().shown().isEmpty());
  }
}

TEST_F(RepeatDialog, ClickAndEditRules) {
  add({{"G2_G", checks::testkit::page2(20, "40", "5")}});
  finishTable();
  WIEDER_WND w(&owner);
  ASSERT_TRUE(w.SETUP("1"));
  EXPECT_TRUE(on(w, "RDB2"));
  EXPECT_FALSE(enabled(w, "PSHOK"));  // no exam number yet
  click(w, "RDB2");
  EXPECT_TRUE(enabled(w, "CHK12"));
  EXPECT_FALSE(enabled(w, "CHK11"));
  EXPECT_EQ(text(w, "TXT131"), "Teil 2 Werte eintragen");
  type(w, "SLE1", "777");
  EXPECT_TRUE(enabled(w, "PSHOK"));
  EXPECT_EQ(text(w, "TXT131"), "Teil 2 Werte eintragen");  // edits leave the hint
  click(w, "CHK2");                                          // the only area unticked
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_FALSE(enabled(w, "CHK12"));
  EXPECT_TRUE(enabled(w, "PSHPROGNOSE"));
  click(w, "CHK2");
  EXPECT_TRUE(enabled(w, "PSHOK"));
  EXPECT_EQ(text(w, "TXT131"), "Die Wiederholung kann jetzt angelegt werden");
  click(w, "CHK12");
  click(w, "RDB1");
  for (const char* n : {"CHK1", "CHK2", "CHK12"}) EXPECT_FALSE(on(w, n) || enabled(w, n)) << n;
  EXPECT_FALSE(enabled(w, "PSHPROGNOSE"));
  EXPECT_TRUE(w.controlAs<QLineEdit>("SLE1")->isReadOnly());
  EXPECT_TRUE(text(w, "SLE1").isEmpty());
  EXPECT_FALSE(enabled(w, "PSHOK"));
  type(w, "SLE3", "555");
  EXPECT_TRUE(enabled(w, "PSHOK"));
  click(w, "RDB2");  // re-ticks only the failed row
  EXPECT_TRUE(on(w, "CHK2"));
  EXPECT_FALSE(on(w, "CHK1"));
  click(w, "CHK9");
  EXPECT_EQ(w.controlAs<QAbstractButton>("CHK9")->text(), "WINTER [S]");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  type(w, "SLE5", "");
  type(w, "SLE5", "3");
  EXPECT_EQ(test::boxes().captions(), QStringList({"Hinweis", "Hinweis"}));
}

TEST_F(RepeatDialog, ForecastTexts) {
  const QString head = QString::fromUtf8("Die Prognose-Methode wird künftig weiter ausgebaut !\r\n\r\n");
  struct Case {
    const char* name;
    QMap<QString, QString> fields;
    const char* expected;
  } cases[] = {
      {"part 1 reached, part 2 reached", {{"PP", "20,00"}, {"PP_G", "30,00"}},
       "Die Teil1-Prüfung kann nicht wiederholt werden, da mit 20,00 Punkten gleich/größer 50% erreicht.\r\n"
       "Die Teil2-Prüfung kann nicht wiederholt werden, da mit 30,00 Punkten gleich/größer 50% erreicht wurde.\r\n"},
      {"part 1 below, nothing failed in part 2", {{"PP", "19,99"}, {"PP_G", "29,00"}},
       "Die Teil1-Prüfung muss wiederholt werden, da mit 19,99 Punkten weniger als 50% erreicht und die Teil2-Prüfung "
       "bestanden ist.\r\n"},
      {"grades 5, 6, 5 with a grade 5 in row 1",
       {{"PP", "15,2"}, /* stored padded to the field width */ {"PP_G", "35,00"}, {"G1_G", checks::testkit::page2(40, "30", "5")},
        {"G2_G", checks::testkit::page2(20, "30", "5")}, {"G3_G", checks::testkit::page2(20, "20", "6")},
        {"G4_G", checks::testkit::page2(20, "30", "5")}},
       "Die Teil1-Prüfung kann wiederholt werden, da mit 15,2  Punkten weniger als 50% erreicht.\r\n"
       "Auf die Wiederholung kann verzichtet werden, wenn im Teil2 mehr als  34,80 Punkte erreicht werden.\r\n"
       "Der Kundenauftrag muss wiederholt werden, da mit   30,00 Punkten weniger als 50% erreicht wurde.\r\n"
       "Die markierten Teil2-Block2-Prüfungsteile können/müssen wiederholt werden, die Note 5 ist 2 mal, die Note 6 "
       "ist 1 mal vorhanden.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshRecord(c.fields);
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1"));
    EXPECT_EQ(w.prognosis(), head + QString::fromUtf8(c.expected));
  }
}

// Area 1 is the "Kundenauftrag" of the regulation of July 2008 only; under the
// older regulations, and so in the IT trades whatever VNEU holds, it is the
// "Arbeitsauftrag" - in its box and in the forecast.
TEST_F(RepeatDialog, AreaOneIsNamedAfterTheExamineesRegulation) {
  struct Case {
    const char* beruf;
    const char* vneu;
    const char* name;
  } cases[] = {{"1", "T", "Kundenauftrag"}, {"1", "F", "Arbeitsauftrag"}, {"6", "T", "Arbeitsauftrag"},
               {"7", "F", "Arbeitsauftrag"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.beruf) + c.vneu);
    freshRecord({{"BERUF", c.beruf}, {"VNEU", c.vneu}, {"PP", "20,00"}, {"PP_G", "35,00"},
                 {"G1_G", checks::testkit::page2(40, "30", "5")}});
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1"));
    EXPECT_EQ(w.controlAs<QAbstractButton>("CHK1")->text(), QString::fromUtf8(c.name));
    EXPECT_TRUE(w.prognosis().contains(QStringLiteral("Der ") + QString::fromUtf8(c.name) + " muss wiederholt werden"))
        << w.prognosis().toStdString();
  }
}

TEST_F(RepeatDialog, CreateEndsWithResultOne) {
  add({{"PERSNR", "C12345_000"}, {"TINDEX", "20240301_101010_000001_00"}, {"G2_G", checks::testkit::page2(20, "40", "5")}});
  finishTable();
  WIEDER_WND w(&owner);
  ASSERT_TRUE(w.SETUP("1", "900"));
  click(w, "RDB2");
  click(w, "CHK9");  // winter: a new period
  ASSERT_TRUE(enabled(w, "PSHOK"));
  click(w, "PSHOK");
  EXPECT_TRUE(w.isEnded());
  EXPECT_TRUE(test::boxes().captions().contains("Hinweis")) << test::boxes().captions().join("|").toStdString();
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->recCount(), 2u);
  ASSERT_TRUE(t->goTo(2));
  EXPECT_EQ(t->getString(QStringLiteral("PNR_G")).trimmed(), "900");
  EXPECT_EQ(t->getString(QStringLiteral("JAHR_G")), "2024WI");
}

TEST_F(RepeatDialog, Screenshot) {
  add({{"G2_G", checks::testkit::page2(20, "40", "5")}, {"PERSNR", "C12345_001"}});
  finishTable();
  WIEDER_WND w(&owner);
  ASSERT_TRUE(w.SETUP("1", "12345"));
  EXPECT_FALSE(test::screenshot(&w, QStringLiteral("WIEDER_WND")).isEmpty());
}

} // namespace
