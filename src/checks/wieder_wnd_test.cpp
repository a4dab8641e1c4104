// The repeat dialog: the proposed mode by the failed areas and PP100, the
// click and edit rules with the Create rule, the forecast texts, creating a
// record (owner refreshed only when it is the examinee window), and a screenshot.
#include "checks/wieder_wnd.h"

#include "checks/checks_testing.h"
#include "grading/passdecision.h"
#include "records/such_wnd.h"
#include "testsupport/screenshot.h"

#include <QAbstractButton>
#include <QDateEdit>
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
    // Failed in 2024SO, the current period: the following one, 2024WI.
    EXPECT_EQ(w.controlAs<QAbstractButton>("CHK9")->text(), "WINTER [S]");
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
  click(w, "CHK9");  // the proposed winter period changed to summer: the caption follows
  EXPECT_EQ(w.controlAs<QAbstractButton>("CHK9")->text(), "SOMMER [W]");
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
      // Part 2's points are the share its pages give today (48,00), whatever
      // an earlier save stored beside them.
      {"part 1 reached, part 2 reached", {{"PP", "20,00"}},
       "Die Teil1-Prüfung kann nicht wiederholt werden, da mit 20,00 Punkten gleich/größer 50% erreicht.\r\n"
       "Die Teil2-Prüfung kann nicht wiederholt werden, da mit 48,00 Punkten gleich/größer 50% erreicht wurde.\r\n"},
      {"part 2 stored stale and padded to its field", {{"PP", "20,00"}, {"PP_G", "30   "}},
       "Die Teil1-Prüfung kann nicht wiederholt werden, da mit 20,00 Punkten gleich/größer 50% erreicht.\r\n"
       "Die Teil2-Prüfung kann nicht wiederholt werden, da mit 48,00 Punkten gleich/größer 50% erreicht wurde.\r\n"},
      {"part 1 below, nothing failed in part 2", {{"PP", "19,99"}, {"PP_G", "29,00"}},
       "Die Teil1-Prüfung muss wiederholt werden, da mit 19,99 Punkten weniger als 50% erreicht und die Teil2-Prüfung "
       "bestanden ist.\r\n"
       "Die Teil2-Prüfung kann nicht wiederholt werden, da mit 48,00 Punkten gleich/größer 50% erreicht wurde.\r\n"},
      {"grades 5, 6, 5 with a grade 5 in row 1",
       {{"PP", "15,2"}, /* stored padded to the field width */ {"PP_G", "35,00"}, {"G1_G", checks::testkit::page2(40, "30", "5")},
        {"G2_G", checks::testkit::page2(20, "30", "5")}, {"G3_G", checks::testkit::page2(20, "20", "6")},
        {"G4_G", checks::testkit::page2(20, "30", "5")}},
       // The numbers without the padding of their fields, as for the IT trades.
       "Die Teil1-Prüfung kann wiederholt werden, da mit 15,2 Punkten weniger als 50% erreicht.\r\n"
       "Auf die Wiederholung kann verzichtet werden, wenn im Teil2 mehr als  34,80 Punkte erreicht werden.\r\n"
       "Der Kundenauftrag muss wiederholt werden, da mit 30,00 Punkten weniger als 50% erreicht wurde.\r\n"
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

// The IT trades pass part 2 with part A and part B each at least 75 of 150
// weighted points (part 1 never counts): A 80 passes, B 30 + 25 + 17 = 72
// fails; A 70 fails, B 30 + 30 + 30 = 90 passes. Nothing of a part-1 repeat
// below 50 %, of "Teil2 mehr als" or of grades 5 counted.
TEST_F(RepeatDialog, ForecastOfAnITExamineeUsesPartsAAndB) {
  const QString head = QString::fromUtf8("Die Prognose-Methode wird künftig weiter ausgebaut !\r\n\r\n");
  struct Case {
    const char* a;
    const char* b[3];
    const char* expected;
  } cases[] = {
      {"80", {"30", "25", "17"},
       "Der Arbeitsauftrag (Teil A) kann nicht wiederholt werden, da mit 80,00 Punkten mindestens 75 von 150 Punkten "
       "erreicht wurden.\r\n"
       "Die markierten Prüfungsteile von Teil B können/müssen wiederholt werden, da mit 72,00 Punkten im Teil B "
       "weniger als 75 von 150 Punkten erreicht wurden.\r\n"},
      {"70", {"30", "30", "30"},
       "Der Arbeitsauftrag muss wiederholt werden, da mit 70,00 Punkten im Teil A weniger als 75 von 150 Punkten "
       "erreicht wurden.\r\n"
       "Teil B kann nicht wiederholt werden, da mit 90,00 Punkten mindestens 75 von 150 Punkten erreicht wurden.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    freshRecord({{"BERUF", "6"}, {"PP", "10,00"}, {"PP_G", "50,00"}, {"G1_G", checks::testkit::page2(50, c.a, "5")},
                 {"G2_G", checks::testkit::page2(20, c.b[0], "5")}, {"G3_G", checks::testkit::page2(20, c.b[1], "5")},
                 {"G4_G", checks::testkit::page2(10, c.b[2], "5")}});
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1"));
    EXPECT_EQ(w.prognosis(), head + QString::fromUtf8(c.expected));
  }
}

// An IT examinee: part 1 is never credited, so a per cent below 50 proposes
// no part-1 repeat (part 2 alone, never "Teil 1 und Teil 2"); part A with
// 72 of 150 points (grade 4 of its maximum) is below 75 and must be
// repeated: its box is ticked and stays ticked.
TEST_F(RepeatDialog, AnItExamineeIsNeverProposedPartOneAndKeepsAFailedPartA) {
  freshRecord({{"BERUF", "6"}, {"PP", "40,00"}, {"PP100", "40,00"}, {"PP_G", "55,00"},
               {"G1_G", checks::testkit::page2(50, "72", "4")}, {"G2_G", checks::testkit::page2(20, "40", "3")},
               {"G3_G", checks::testkit::page2(20, "40", "3")}, {"G4_G", checks::testkit::page2(10, "20", "3")}});
  WIEDER_WND w(&owner);
  ASSERT_TRUE(w.SETUP("1", "12345"));
  EXPECT_TRUE(on(w, "RDB2"));
  EXPECT_FALSE(on(w, "RDB3"));
  EXPECT_FALSE(on(w, "RDB1"));
  EXPECT_TRUE(on(w, "CHK1"));
  EXPECT_TRUE(w.prognosis().contains(QString::fromUtf8("Der Arbeitsauftrag muss wiederholt werden, da mit 72,00 Punkten")))
      << w.prognosis().toStdString();
  click(w, "RDB2");
  EXPECT_TRUE(on(w, "CHK1"));
  EXPECT_FALSE(enabled(w, "CHK1")) << "the part A that must be repeated cannot be unticked";
  EXPECT_TRUE(enabled(w, "CHK2"));
  click(w, "CHK1");
  EXPECT_TRUE(on(w, "CHK1"));
}

// An examinee who failed in the current period (2024SO, today 15 March 2024),
// in an IT trade (part 2) or in trade 1 (part 2, or part 1 below 50 per cent):
// the repeat is proposed for the period after it, 2024WI (winter ticked, year
// 2024), so that following the proposal creates the record without the box
// "Zeitraum ändern". A last attempt of 2023WI is followed by the current 2024SO.
TEST_F(RepeatDialog, ARepeatIsProposedForThePeriodAfterTheLastAttempt) {
  struct Case {
    const char *beruf, *jahr, *jahrG, *pp100;
    bool winter;
    const char* mode;  // the proposed mode, followed; empty: not created
  } cases[] = {{"6", "2024SO", "2024SO", "40,00", true, "RDB2"}, {"7", "2024SO", "2024SO", "40,00", true, ""},
               {"1", "2024SO", "2024SO", "80,00", true, "RDB2"}, {"1", "2024SO", "2024SO", "40,00", true, "RDB3"},
               {"1", "2023WI", "2023WI", "80,00", false, ""},    {"6", "2023SO", "2023WI", "40,00", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.beruf) + " " + c.jahrG + " " + c.pp100);
    freshRecord({{"BERUF", c.beruf}, {"JAHR", c.jahr}, {"JAHR_G", c.jahrG}, {"PP", "40,00"}, {"PP_G", "45,00"},
                 {"PP100", c.pp100}, {"PERSNR", "C12345_000"}, {"TINDEX", "20240301_101010_000001_00"},
                 {"G1_G", checks::testkit::page2(50, "72", "4")}, {"G2_G", checks::testkit::page2(20, "30", "5")},
                 {"G3_G", checks::testkit::page2(20, "40", "3")}, {"G4_G", checks::testkit::page2(10, "20", "3")}});
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1", "900"));
    EXPECT_EQ(on(w, "CHK9"), c.winter);
    EXPECT_EQ(w.controlAs<QAbstractButton>("CHK9")->text(), c.winter ? "WINTER [S]" : "SOMMER [W]");
    EXPECT_EQ(w.controlAs<QDateEdit>("DTP1")->date().year(), 2024);
    if (!*c.mode) continue;
    // Following the proposal: the proposed mode with its failed areas, the next period.
    ASSERT_TRUE(on(w, c.mode));
    click(w, c.mode);  // the clerk confirms the mode: the exam numbers go in
    if (text(w, "SLE1").isEmpty() && !w.controlAs<QLineEdit>("SLE1")->isReadOnly()) type(w, "SLE1", "900");
    ASSERT_TRUE(enabled(w, "PSHOK"));
    click(w, "PSHOK");
    EXPECT_TRUE(w.isEnded());
    EXPECT_FALSE(test::boxes().captions().contains(QString::fromUtf8("Zeitraum ändern")))
        << test::boxes().captions().join("|").toStdString();
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 2u);
    ASSERT_TRUE(t->goTo(2));
    EXPECT_EQ(t->getString(QStringLiteral("JAHR_G")), "2024WI");
    EXPECT_EQ(t->getString(QStringLiteral("VPJAHR")), "2024SO");
    // Part 1 is repeated only where it was proposed.
    EXPECT_EQ(t->getString(QStringLiteral("JAHR")), QLatin1String(c.mode) == QLatin1String("RDB3") ? "2024WI" : "2024SO");
  }
}

// "Ende", clicked at the button, closes the dialog with result 0 and makes no
// record; the window is not held open by the rules of the other controls.
TEST_F(RepeatDialog, EndClosesWithoutARecord) {
  add({{"PERSNR", "C12345_000"}, {"TINDEX", "20240301_101010_000001_00"}, {"G2_G", checks::testkit::page2(20, "40", "5")}});
  finishTable();
  for (bool ready : {false, true}) {
    SCOPED_TRACE(ready);
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1", "900"));
    if (ready) {
      click(w, "RDB2");
      ASSERT_TRUE(enabled(w, "PSHOK"));
    }
    ASSERT_TRUE(enabled(w, "PSHCANCEL"));
    click(w, "PSHCANCEL");
    EXPECT_TRUE(w.isEnded());
  }
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->recCount(), 1u);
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
  click(w, "RDB2");  // the proposed period: winter, after the attempt's 2024SO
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

// Meyer's first attempt (closed) and second attempt, the dialog opened on the
// second. A colleague then deletes the second (with or without a pack), or
// packs away another examinee's record before them. Create takes the record
// the dialog was opened on, found again by its periods and exam numbers, or
// names it gone; it never takes the other attempt.
TEST_F(RepeatDialog, CreateFindsTheAttemptItWasOpenedOnOrNamesItGone) {
  struct Case {
    const char* name;
    bool otherFirst;     // another examinee's record before Meyer's
    bool deleteSecond;   // the colleague deletes the attempt the dialog shows
    bool deleteOther;    // ... or the other examinee's record
    bool pack;
    bool created;
  } cases[] = {
      {"second attempt deleted", false, true, false, false, false},
      {"second attempt deleted and packed", false, true, false, true, false},
      {"another record packed away before both", true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.otherFirst) add({{"NAME", "Anders, Anna"}, {"AVNR", "7000"}, {"PERSNR", "C7000_000"}});
    const quint32 first = add({{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"JAHR", "2016SO"}, {"PNR", "11"},
                               {"JAHR_G", "2016SO"}, {"PNR_G", "211"}, {"PP", "26,42"}, {"ZU1", "T"}, {"ZU2", "T"},
                               {"PERSNR", "C5000_000"}, {"TINDEX", "20160301_101010_000001_00"}});
    const quint32 second = add({{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"JAHR", "2017WI"}, {"PNR", "12"},
                                {"JAHR_G", "2017WI"}, {"PNR_G", "212"}, {"PP", "24,06"}, {"WH", "31"},
                                {"VRECNO", QString::number(first)}, {"PERSNR", "C5000_001"},
                                {"TINDEX", "20160301_101010_000001_01"}, {"G2_G", checks::testkit::page2(20, "40", "5")}});
    finishTable();
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP(QString::number(second), "900"));
    click(w, "RDB2");
    click(w, "CHK9");  // winter: a new period
    ASSERT_TRUE(enabled(w, "PSHOK"));

    {  // the colleague, with the tags open so that they follow
      auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, c.pack, false});
      ASSERT_TRUE(t);
      for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) ASSERT_TRUE(t->openTag(dir.filePath(s.name)));
      ASSERT_TRUE(t->goTo(c.deleteSecond ? second : 1));
      ASSERT_TRUE(t->lockRecord());
      ASSERT_TRUE(t->deleteRecord());
      t->unlock();
      if (c.pack) {
        ASSERT_TRUE(t->pack());
      }
    }
    test::boxes().clear();
    click(w, "PSHOK");
    EXPECT_TRUE(w.isEnded());
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    // Records before Create: 2 of Meyer (+1 other); the pack removed one.
    const quint32 before = (c.otherFirst ? 3u : 2u) - (c.pack ? 1u : 0u);
    if (!c.created) {
      ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
      EXPECT_TRUE(test::boxes().shown()[0].text.contains("nicht eindeutig wiedergefunden")) << test::boxes().shown()[0].text.toStdString();
      EXPECT_EQ(t->recCount(), before);
      for (quint32 r = 1; r <= t->recCount(); ++r) {  // the first attempt stays as it was
        t->goTo(r);
        if (t->getString("PNR").trimmed() == "11") {
          EXPECT_FALSE(t->deleted());
        }
      }
      continue;
    }
    ASSERT_EQ(t->recCount(), before + 1);
    ASSERT_TRUE(t->goTo(before + 1));
    // Derived from the second attempt, now record 2 (the other record packed away).
    EXPECT_EQ(t->getString("JAHR"), "2017WI");
    EXPECT_EQ(t->getString("PNR").trimmed(), "12");
    EXPECT_EQ(t->getString("PP").trimmed(), "24,06");
    EXPECT_EQ(t->getNumber("VRECNO"), 2.0);
    EXPECT_EQ(t->getString("JAHR_G"), "2024WI");
  }
}

namespace {
// Boxes with the window each was shown over.
class OwnerRecorder : public desktop::ScriptedInteraction {
public:
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override {
    owners << owner;
    return ScriptedInteraction::message(owner, caption, text, style);
  }
  QVector<QWidget*> owners;
};
} // namespace

// The refusal of a record without points is the dialog's own box and ends
// with "(Prüflings-Dialog)"; the refusal of a record without AV number is
// its opener's box.
TEST_F(RepeatDialog, TheRefusalBoxesBelongToTheirWindowsAndSayWhereToGo) {
  struct Case {
    const char* name;
    QMap<QString, QString> fields;
    bool dialogsBox;
    const char* ending;
  } cases[] = {
      {"no points", {{"GGW_G", ""}, {"XHW_G", ""}}, true, "Legen Sie dann den Wiederholer erneut an. (Prüflings-Dialog)"},
      {"no AV number", {{"AVNR", ""}}, false, "Damit ist das Anlegen einer Wiederholungsprüfung nicht möglich."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshRecord(c.fields);
    auto recorder = std::make_unique<OwnerRecorder>();
    OwnerRecorder* boxes = recorder.get();
    auto previous = desktop::setInteraction(std::move(recorder));
    {
      WIEDER_WND w(&owner);
      EXPECT_FALSE(w.SETUP("1"));
      ASSERT_EQ(boxes->captions(), QStringList{"Fehler im Setup des Wiederholer-Dialog"});
      EXPECT_TRUE(boxes->shown()[0].text.endsWith(c.ending)) << boxes->shown()[0].text.toStdString();
      EXPECT_EQ(boxes->owners[0], c.dialogsBox ? static_cast<QWidget*>(&w) : static_cast<QWidget*>(&owner));
    }
    desktop::setInteraction(std::move(previous));
  }
}

TEST_F(RepeatDialog, Screenshot) {
  add({{"G2_G", checks::testkit::page2(20, "40", "5")}, {"PERSNR", "C12345_001"}});
  finishTable();
  WIEDER_WND w(&owner);
  ASSERT_TRUE(w.SETUP("1", "12345"));
  EXPECT_FALSE(test::screenshot(&w, QStringLiteral("WIEDER_WND")).isEmpty());
}

} // namespace

namespace {

using grading::Exact;
using grading::PointArray;

// An area without points is never proposed to be kept, whatever an earlier
// save left beside it: area 3 blank (no points, no weighted points), every
// point of it 0, and every point 0 beside the 41,87 and grade 4 an earlier
// save left. Areas 1, 2 and 4 hold their stored values (no weighting table):
// 96,00, 48,00 and 48,00 weighted points with grade 3 each, PP 32,00 and
// PP100 80,00, PP_G 48,00 stored. Area 3 has no result of today, so the
// record has no verdict of today: the dialog shows no points and no grade for
// area 3 and no part-2 points (never 41,87, 4 or 48,00), ticks area 3 for the
// repeat and lets it neither be unticked nor its points be taken over; part 2
// is proposed (PP100 80 >= 50). The repeater created carries areas 1, 2 and 4 ("1") and repeats
// area 3 (" ", its page emptied): it has no verdict until area 3's points
// are entered.
TEST_F(RepeatDialog, AnAreaWithoutPointsIsNeverProposedToBeKept) {
  PointArray zeros;
  for (int i = 1; i <= 15; ++i) zeros.at(i) = QStringLiteral("0");
  const struct {
    const char* name;
    QString page3;
  } cases[] = {
      {"blank", grading::buildPage2Record(PointArray{}, Exact(20), Exact(0), QStringLiteral(" "))},
      {"all 0", grading::buildPage2Record(zeros, Exact(20), Exact(0), QStringLiteral(" "))},
      {"all 0 beside a stale pair", grading::buildPage2Record(zeros, Exact(20), Exact::parse("41,87"), QStringLiteral("4"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshRecord({{"PERSNR", "C12345_000"}, {"TINDEX", "20240301_101010_000001_00"}, {"G3_G", c.page3}});
    WIEDER_WND w(&owner);
    ASSERT_TRUE(w.SETUP("1", "900"));
    EXPECT_EQ(text(w, "TXT108"), "");
    EXPECT_EQ(text(w, "TXT112"), "");
    EXPECT_EQ(text(w, "TXT105"), "");
    EXPECT_EQ(text(w, "TXT106").trimmed(), "96,00");
    EXPECT_EQ(text(w, "TXT110"), "3");
    EXPECT_TRUE(on(w, "RDB2"));
    EXPECT_TRUE(on(w, "CHK3"));
    EXPECT_FALSE(on(w, "CHK1") || on(w, "CHK2") || on(w, "CHK4"));
    click(w, "RDB2");  // the proposed mode confirmed
    EXPECT_TRUE(on(w, "CHK3"));
    EXPECT_FALSE(enabled(w, "CHK3")) << "an area without points cannot be kept";
    EXPECT_FALSE(on(w, "CHK13") || enabled(w, "CHK13")) << "nothing of it is taken over";
    click(w, "CHK3");
    EXPECT_TRUE(on(w, "CHK3"));
    ASSERT_TRUE(enabled(w, "PSHOK"));
    click(w, "PSHOK");
    EXPECT_TRUE(w.isEnded());
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    ASSERT_EQ(t->recCount(), 2u);
    ASSERT_TRUE(t->goTo(1));
    const QString page1 = t->getString(QStringLiteral("G1_G"));
    ASSERT_TRUE(t->goTo(2));
    EXPECT_EQ(t->getString(QStringLiteral("G5_G")).left(4), "11 1");
    EXPECT_TRUE(t->getString(QStringLiteral("G3_G")).trimmed().isEmpty());
    EXPECT_EQ(t->getString(QStringLiteral("G1_G")), page1);
    grading::GradingContext ctx = grading::GradingContext::fromGlobals();
    EXPECT_EQ(grading::storedVerdict(ctx.forRecord(*t), *t).missing, grading::NoVerdict::Incomplete);
    // Area 3's points entered and saved (every examiner 50: 150 of 300 at
    // weight 20, 30,00 weighted points, grade 4) with the share its pages give
    // (96 + 48 + 30 + 48 = 222 of 300 = 74 %, 74 x 0,6 = 44,40): a verdict.
    PointArray entered;
    for (int i = 1; i <= 3; ++i) entered.at(i) = QStringLiteral("50");
    ASSERT_TRUE(t->putString("G3_G", grading::buildPage2Record(entered, Exact(20), Exact(30), QStringLiteral("4"))));
    ASSERT_TRUE(t->putString("PP_G", "44,40"));
    EXPECT_TRUE(grading::storedVerdict(ctx.forRecord(*t), *t).today());
  }
}

} // namespace
