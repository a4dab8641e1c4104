// What the repeat dialog prepares: the refusals with their captions, the last
// record of a chain whatever record it starts from, the proposals, the area
// rows from the page records or from XHW_G, and the chain count.
#include "checks/repeatsetup.h"

#include "checks/checks_testing.h"

using namespace qv;
using namespace qv::checks;

namespace {

class RepeatPrep : public testkit::ChecksTest {};

TEST_F(RepeatPrep, Refusals) {
  struct Case {
    const char* name;
    QMap<QString, QString> fields;
    const char* delivered;
    const char* caption;
  } cases[] = {
      {"no points delivered", {{"GGW_G", ""}, {"XHW_G", ""}}, "", "Fehler im Setup des Wiederholer-Dialog"},
      {"no AV number", {{"AVNR", ""}}, "", "Fehler im Setup des Wiederholer-Dialog"},
      {"delivered number out of order", {}, "3", "Prüfung Reihenfolge Wiederholer"},
      {"both points zero", {{"PP", "0"}, {"PP_G", ""}}, "", "Hinweis zu Prüfling Muster, Max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    add(c.fields);
    finishTable();
    const RepeatSetup s = prepareRepeat(nullptr, nullptr, {"1", "", c.delivered});
    EXPECT_FALSE(s.show);
    EXPECT_TRUE(test::boxes().captions().contains(c.caption)) << test::boxes().captions().join("|").toStdString();
    EXPECT_FALSE(G().GODEVUDAZI && G().GODEVUDAZI->isOpen());
  }
  // The last repeat incomplete: two records, the last without part-2 points.
  TearDown();
  SetUp();
  add({{"AVNR", "5000"}, {"PERSNR", "C1_000"}});
  add({{"AVNR", "5000"}, {"WH", "21"}, {"PP_G", ""}, {"PERSNR", "C1_001"}});
  finishTable();
  EXPECT_FALSE(prepareRepeat(nullptr, nullptr, {"1", "", ""}).show);
  EXPECT_TRUE(test::boxes().captions().contains("Hinweis zu Prüfling Muster, Max"));
}

TEST_F(RepeatPrep, TheChainsLastRecordAndTheProposals) {
  add({{"AVNR", "5000"}, {"PERSNR", "C12345_000"}, {"TINDEX", "20240301_101010_000001_00"}});
  add({{"AVNR", "5000"}, {"WH", "22"}, {"PERSNR", "C12345_002"}, {"VRECNO", "3"},
       {"TINDEX", "20240301_101010_000001_02"}, {"G2_G", testkit::page2(20, "40", "5")}});
  add({{"AVNR", "5000"}, {"WH", "21"}, {"PERSNR", "C12345_001"}, {"VRECNO", "1"},
       {"TINDEX", "20240301_101010_000001_01"}});
  add({{"AVNR", "6000"}});
  finishTable();
  const RepeatSetup s = prepareRepeat(nullptr, nullptr, {"1", "", "3"});
  ASSERT_TRUE(s.show);
  EXPECT_EQ(s.current, 2u);
  EXPECT_EQ(s.cwh, "2");
  EXPECT_EQ(s.repeatProposal, "3");
  EXPECT_EQ(s.examText, "000");  // from the record it started from
  EXPECT_EQ(s.areas[1].points, "  40,00");
  EXPECT_EQ(s.areas[1].maximum, "60");
  EXPECT_EQ(s.areas[1].grade, "5");
  EXPECT_EQ(s.areas[0].maximum, "120");
  EXPECT_GE(s.chainCount, 4);
}

TEST_F(RepeatPrep, ASingleRecordAndXhwRows) {
  QString xhw(105, ' ');
  xhw.replace(0, 7, "  80,00");
  xhw.replace(20, 7, "  50,00");
  xhw.replace(41, 7, "  45,50");
  xhw.replace(62, 7, "  70,00");
  xhw.replace(83, 7, "  95,00");
  add({{"XHW_G", xhw}, {"PERSNR", "C12345_001"}});
  finishTable();
  const RepeatSetup s = prepareRepeat(nullptr, nullptr, {"1", "", ""});
  ASSERT_TRUE(s.show);
  EXPECT_TRUE(s.cwh.isEmpty());
  EXPECT_EQ(s.repeatProposal, "1");
  EXPECT_EQ(s.examText, "001");
  EXPECT_EQ(s.areas[0].points, "71,00");
  EXPECT_EQ(s.areas[1].points, "45,50");
  EXPECT_EQ(s.areas[1].grade, "5");
  for (const AreaRow& a : s.areas) EXPECT_EQ(a.maximum, "100");
  EXPECT_EQ(s.areas[3].grade, "1");
  EXPECT_EQ(s.chainCount, 2);
}

} // namespace

namespace {

// The "max" column shows what the part-2 window showed: 300 points times the
// weight to three decimals (41,667 % is 125, not 3 x 42 = 126).
TEST_F(RepeatPrep, TheMaximaOfTheAreasFollowTheirWeightsToThreeDecimals) {
  QMap<QString, QString> f = {{"AVNR", "5000"}, {"PERSNR", "C12345_001"}};
  // Columns 66-68 as the page writes them (the whole per cent rounded), 77-82 the weight.
  const char* const whole[4] = {" 42", " 21", " 21", " 17"};
  const char* const weights[4] = {"41,667", "20,833", "20,833", "16,667"};
  for (int k = 0; k < 4; ++k)
    f[QStringLiteral("G%1_G").arg(k + 1)] =
        testkit::page2(0, "60").left(65) + QLatin1String(whole[k]) + "  60,004" + QLatin1String(weights[k]);
  add(f);
  finishTable();
  const RepeatSetup s = prepareRepeat(nullptr, nullptr, {"1", "", ""});
  ASSERT_TRUE(s.show);
  const QStringList maxima = {s.areas[0].maximum, s.areas[1].maximum, s.areas[2].maximum, s.areas[3].maximum};
  EXPECT_EQ(maxima, (QStringList{"125", "62,5", "62,5", "50"}));
}

// The period proposed for the new attempt, worked out by hand from the
// period codes, the same in every trade: the period after the last attempt's
// latest period (of part 1 or part 2) where the current one is not later (SO
// is followed by WI of the same year, WI by SO of the next), else the current
// period.
TEST(RepeatPeriod, ARepeatFollowsTheLastAttemptsLatestPeriod) {
  struct Case {
    const char *current, *last1, *last2;
    const char* want;
  } cases[] = {
      {"2024SO2025WI", "2024SO", "2024SO", "2024WI"},  // failed in this period: the next one
      {"2024SO2025WI", "", "2024SO", "2024WI"},
      {"2024WI2026SO", "2024WI", "2024WI", "2025SO"},  // winter: summer of the next year
      {"2024SO2025WI", "2023WI", "2024WI", "2025SO"},  // a later last period: the one after it
      {"2024SO2025WI", "2024WI", "2023WI", "2025SO"},  // part 1 the later one
      {"2024SO2025WI", "2023SO", "2023WI", "2024SO"},  // earlier last periods: the current one
      {"2024SO2025WI", "2023so", "2023so", "2024SO"},
      {"2024SO2025WI", "2024so", "", "2024WI"},        // the season read without regard to case
      {"2024SO2025WI", "", "", "2024SO"},              // no period: the current one
      {"2024SO2025WI", "24SO", "x", "2024SO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(proposedPeriod(QLatin1String(c.current), {QLatin1String(c.last1), QLatin1String(c.last2)}),
              QLatin1String(c.want))
        << c.current << " " << c.last1 << " " << c.last2;
}

} // namespace

