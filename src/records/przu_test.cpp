// The additional-data dialog: load, save of the edited fields, the WiSo
// exemption (question on points, refused lift), a refused record lock.
#include "grading/grading_testing.h"
#include "platform/desktop/pickers.h"
#include "platform/xbase/table.h"
#include "records/numberchange_testing.h"
#include "records/przu_wnd.h"
#include "testsupport/helperprocs.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using records::testing::Rec;

namespace {

struct Owner : QWidget, desktop::Window {
  QWidget* widget() override { return this; }
};

class PrzuWindow : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Owner owner;
  void SetUp() override {
    records::testing::makeExamineeTable(dir);
    records::testing::putRecord(0, {{"AVNR", "4711"}, {"NAME", "Adler  "}, {"FIRMA", "Holz GmbH"},
                                    {"FINH", "Meier"}, {"ZULASS", "3"}, {"PERSNR", "AB_C_77"},
                                    {"INNUNG", QString(150, u'9')}, {"G4_G", QStringLiteral("F")}});
    records::testing::putRecord(0, {{"AVNR", "4712"}, {"NAME", "Berg"}, {"G4_G", QStringLiteral(" 12")}});
  }
  void TearDown() override {
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  QString field(quint32 recno, const char* f) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    t->goTo(recno);
    return t->getString(QLatin1String(f));
  }
  static void type(PRZU_WND& w, const char* n, const QString& text) {
    w.controlAs<QLineEdit>(QLatin1String(n))->setText(text);
    w.EDITCHANGE(QLatin1String(n));
  }
  static QString txt(PRZU_WND& w, const char* n) { return w.controlAs<QLabel>(QLatin1String(n))->text(); }
};

TEST_F(PrzuWindow, LoadsAndSavesTheFields) {
  PRZU_WND w(&owner);
  ASSERT_TRUE(w.SETUP(1));
  EXPECT_EQ(w.windowTitle(), "Erweiterte Daten für Adler");
  EXPECT_EQ(txt(w, "TXT102"), "AB_C");
  EXPECT_EQ(txt(w, "TXT103"), "77");
  EXPECT_EQ(txt(w, "TXT106"), "Vorzeitige Zulassung");
  EXPECT_EQ(w.controlAs<QLineEdit>("SLE9")->text().size(), 150);  // the whole guild text
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK1")->isChecked());
  EXPECT_FALSE(w.control("PSHSAVE")->isEnabled());
  EXPECT_FALSE(test::screenshot(&w, "PRZU_WND").isEmpty());

  type(w, "SLE1", "  Schulz ");
  type(w, "SLE7", "9");
  EXPECT_EQ(txt(w, "TXT106"), "");
  EXPECT_TRUE(w.control("PSHSAVE")->isEnabled());
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(field(1, "FINH").trimmed(), "Schulz");
  EXPECT_EQ(field(1, "ZULASS"), "9");
  EXPECT_EQ(field(1, "INNUNG"), QString(150, u'9'));
  EXPECT_TRUE(field(1, "G4_G").startsWith(u'F'));
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().back().text, "geänderte Daten wurden geschrieben !");
  EXPECT_FALSE(w.changed());
}

TEST_F(PrzuWindow, ADateOnlyChangeWritesOnlyThatDate) {
  PRZU_WND w(&owner);
  w.SETUP(1);
  auto* start = w.controlAs<desktop::DatePicker>("DTP1");
  auto* end = w.controlAs<desktop::DatePicker>("DTP2");
  EXPECT_FALSE(start->hasDate()) << "an empty stored date shows no date";
  EXPECT_FALSE(w.control("PSHSAVE")->isEnabled());
  // Another workstation changes a text field meanwhile: a date-only save keeps it.
  records::testing::putRecord(1, {{"FINH", "Lehmann"}});
  end->setPickedDate(QDate(2026, 7, 31));
  EXPECT_TRUE(w.control("PSHSAVE")->isEnabled());
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(field(1, "LZ2DATUM"), "20260731");
  EXPECT_EQ(field(1, "LZ1DATUM").trimmed(), "") << "the untouched empty date stays empty";
  EXPECT_EQ(field(1, "FINH").trimmed(), "Lehmann");
  EXPECT_FALSE(w.controlAs<desktop::DatePicker>("DTP1")->hasDate());
}

TEST_F(PrzuWindow, ExemptionRules) {
  struct Case {
    quint32 recno;
    bool check;
    QList<int> answers;
    QString g4Start;  // what G4_G begins with afterwards
  } cases[] = {
      {1, false, {}, "F"},                  // lifting without page weights: refused, nothing written
      {2, true, {desktop::No}, " 12"},      // points on the page, No: no exemption
      {2, true, {desktop::Yes}, "F"},       // Yes: exempt, the page is blanked
  };
  for (const Case& c : cases) {
    PRZU_WND w(&owner);
    w.SETUP(c.recno);
    test::boxes().clear();
    for (int a : c.answers) test::boxes().answer(a);
    w.controlAs<QCheckBox>("CHK1")->setChecked(c.check);
    w.BUTTONCLICK("CHK1");
    w.PSHSAVE();
    EXPECT_TRUE(field(c.recno, "G4_G").startsWith(c.g4Start)) << c.recno << c.check;
    if (c.g4Start == "F" && c.check) { EXPECT_EQ(field(c.recno, "G4_G").trimmed(), "F"); }
  }
}

// Lifting the exemption gives all four pages the weights of the record's own
// part-2 period and trade (66-68 and 77-82) and blanks the mark; nothing else
// changes. Setting it again writes "F" and blanks only on the WiSo page.
TEST_F(PrzuWindow, LiftingTheExemptionWritesTheRecordsOwnWeights) {
  G().GLWARNGRDAT = false;
  grading::WeightRecords w(32, {QString(), QString(), QString()});
  for (int g = 0; g < 4; ++g) w[5 * g] = {"U", "Bereich", "100"};
  const char* weights[] = {"30", "25", "12,5", "20"};
  for (int g = 1; g <= 4; ++g) w[26 + g] = {QString(), QStringLiteral("Bereich %1").arg(g), weights[g - 1]};
  ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G22024SO2.DBF"), w));
  const QString page1 = QString(" 10 20").leftJustified(65) + "999" + "  55,00" + "2" + "99,999";
  records::testing::putRecord(0, {{"AVNR", "4713"}, {"NAME", "Cramer"}, {"JAHR_G", "2024SO"}, {"BERUF", "2"},
                                  {"G1_G", page1}, {"G4_G", "F"}});
  PRZU_WND lift(&owner);
  lift.SETUP(3);
  EXPECT_FALSE(G().GLDATENGEAENDERT);
  ASSERT_TRUE(lift.controlAs<QCheckBox>("CHK1")->isChecked());
  lift.controlAs<QCheckBox>("CHK1")->setChecked(false);
  lift.BUTTONCLICK("CHK1");
  test::boxes().clear();
  lift.PSHSAVE();
  EXPECT_EQ(test::boxes().shown().back().text, "geänderte Daten wurden geschrieben !");
  EXPECT_TRUE(G().GLDATENGEAENDERT);
  const QString g1 = field(3, "G1_G");
  EXPECT_EQ(g1.left(65), page1.left(65)) << "the points stay";
  EXPECT_EQ(g1.mid(65, 3), " 30");
  EXPECT_EQ(g1.mid(68, 8), "  55,002") << "value and grade stay";
  EXPECT_EQ(g1.mid(76, 6), grading::Exact::parse("30").str(6, 3));
  EXPECT_EQ(field(3, "G3_G").mid(65, 3), grading::Exact::parse("12,5").str(3, 0));
  EXPECT_EQ(field(3, "G3_G").mid(76, 6), grading::Exact::parse("12,5").str(6, 3));
  const QString g4 = field(3, "G4_G");
  EXPECT_EQ(g4.left(65).trimmed(), "") << "the mark is gone";
  EXPECT_EQ(g4.mid(65, 3), " 20");
  EXPECT_FALSE(lift.controlAs<QCheckBox>("CHK1")->isChecked());

  // Set again: only G4_G changes.
  lift.controlAs<QCheckBox>("CHK1")->setChecked(true);
  lift.BUTTONCLICK("CHK1");
  lift.PSHSAVE();
  EXPECT_EQ(field(3, "G4_G").trimmed(), "F");
  EXPECT_EQ(field(3, "G1_G"), g1);
}

// Pages kept from an earlier attempt stand byte for byte: lifting the
// exemption leaves a kept page's weights alone, a kept WiSo exemption cannot
// be changed here, and a save of other fields rewrites no exempt page.
TEST_F(PrzuWindow, KeptPagesAndStoredExemptionsStandByteForByte) {
  G().GLWARNGRDAT = false;
  grading::WeightRecords w(32, {QString(), QString(), QString()});
  for (int g = 0; g < 4; ++g) w[5 * g] = {"U", "Bereich", "100"};
  const char* weights[] = {"30", "25", "12,5", "20"};
  for (int g = 1; g <= 4; ++g) w[26 + g] = {QString(), QStringLiteral("Bereich %1").arg(g), weights[g - 1]};
  ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G22024SO2.DBF"), w));
  // Systementwurf kept from the earlier period (graded with 20, 42,75 points).
  const QString kept2 = QString(" 70 70 70 72 72 72").leftJustified(63) + "F  20  42,75320,000";
  const QString exempt4 = QString("F").leftJustified(68) + "   0,00x 0,000";
  records::testing::putRecord(0, {{"AVNR", "4713"}, {"NAME", "Cramer"}, {"JAHR_G", "2024SO"}, {"BERUF", "2"},
                                  {"WH", "21"}, {"G5_G", " 1  "}, {"G2_G", kept2}, {"G4_G", exempt4}});
  records::testing::putRecord(0, {{"AVNR", "4714"}, {"NAME", "Dorn"}, {"JAHR_G", "2024SO"}, {"BERUF", "2"},
                                  {"WH", "21"}, {"G5_G", "   1"}, {"G2_G", kept2}, {"G4_G", exempt4}});
  // 3: the exemption lifted; the kept page 2 keeps its weight 20.
  {
    PRZU_WND lift(&owner);
    lift.SETUP(3);
    ASSERT_TRUE(lift.controlAs<QCheckBox>("CHK1")->isEnabled());
    lift.controlAs<QCheckBox>("CHK1")->setChecked(false);
    lift.BUTTONCLICK("CHK1");
    lift.PSHSAVE();
    EXPECT_EQ(field(3, "G2_G"), kept2);
    EXPECT_EQ(field(3, "G4_G").mid(65, 3), " 20") << "the page examined now takes today's weight";
    EXPECT_EQ(field(3, "G1_G").mid(65, 3), " 30");
  }
  // 4: the WiSo area itself is kept: its exemption cannot be changed here,
  // and saving another field leaves every page as it was.
  {
    PRZU_WND other(&owner);
    other.SETUP(4);
    EXPECT_FALSE(other.controlAs<QCheckBox>("CHK1")->isEnabled());
    EXPECT_TRUE(other.controlAs<QCheckBox>("CHK1")->isChecked());
    type(other, "SLE1", "Schulz");
    other.PSHSAVE();
    EXPECT_EQ(field(4, "FINH").trimmed(), "Schulz");
    EXPECT_EQ(field(4, "G2_G"), kept2);
    EXPECT_EQ(field(4, "G4_G"), exempt4);
  }
  // 1: an exempt page not kept also stays as stored when other fields are saved.
  records::testing::putRecord(1, {{"G4_G", exempt4}});
  PRZU_WND plain(&owner);
  plain.SETUP(1);
  type(plain, "SLE1", "Lange");
  plain.PSHSAVE();
  EXPECT_EQ(field(1, "G4_G"), exempt4);
}

TEST_F(PrzuWindow, RefusedLockKeepsTheEdits) {
  test::HelperGroup holder(QStringLiteral(QV_XBASE_HELPER), {{"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", "1"}});
  ASSERT_TRUE(holder.ready());
  PRZU_WND w(&owner);
  w.SETUP(1);
  type(w, "SLE2", "Hauptstr. 1");
  test::boxes().clear();
  test::boxes().answer(desktop::No);  // no further tries
  w.PSHSAVE();
  EXPECT_EQ(field(1, "FSTRASSE").trimmed(), "");
  EXPECT_FALSE(G().GLDATENGEAENDERT);
  EXPECT_TRUE(w.changed());
  EXPECT_TRUE(w.control("PSHSAVE")->isEnabled());
  EXPECT_EQ(w.controlAs<QLineEdit>("SLE2")->text(), "Hauptstr. 1");
}

TEST_F(PrzuWindow, CancelWithChangesReloads) {
  PRZU_WND w(&owner);
  w.SETUP(1);
  type(w, "SLE6", "Herr");
  test::boxes().clear();
  w.PSHCANCEL();
  EXPECT_FALSE(w.isEnded());
  EXPECT_EQ(w.controlAs<QLineEdit>("SLE6")->text(), "");
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
}

TEST(Zulassung, Texts) {
  EXPECT_EQ(ODAV_ZULASSUNG("1"), "Externer Prüfling");
  EXPECT_EQ(ODAV_ZULASSUNG("5"), "nach verlängerter Ausbildung");
  EXPECT_EQ(ODAV_ZULASSUNG(""), "");
  EXPECT_EQ(ODAV_ZULASSUNG("6"), "");
}

} // namespace
