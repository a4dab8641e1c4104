// The part-2 page weights of a period, trade and regulation.
#include "grading/pageweights.h"

#include "grading/grading_testing.h"

using namespace qv;
using namespace qv::grading;

namespace {

class PageWeights : public testkit::DataPathTest {
protected:
  // Writes 32 weight records in which records 27-30 (from 0) are the group headers GR1-GR4, each
  // with its weight in the third cell.
  void table(const QString& name, const QStringList& weights) {
    WeightRecords r(32);
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe %1").arg(g + 1), weights[g]};
    ASSERT_TRUE(testkit::writeWeightTable(dir.filePath("2024SO/" + name + ".DBF"), r));
  }
};

TEST_F(PageWeights, TextsNumbersChunksAndColumnsOfTheRegulationsTable) {
  // The table whose name ends in "A" is the one read when kunden is set; the other is read when it
  // is not.
  table("G22024SO3A", {"50", "12.5", "27.5", "10"});
  table("G22024SO3", {"40", "20", "20", "20"});
  GradingContext ctx = GradingContext::fromGlobals();
  ctx.wisoFree = true;  // an exemption never changes what a page weighs in its table
  const Part2PageWeights a = part2PageWeights(ctx, "2024SO", "3", true);
  ASSERT_FALSE(a.missing);
  EXPECT_EQ(a.text[1], "12,5");
  EXPECT_EQ(a.text[3], "10");
  EXPECT_EQ(a.chunks(), "50    12,5  27,5  10    ");
  // Page 2's 12,5 is rounded to " 13" in columns 66-68 and kept as "12,500" in columns 77-82.
  EXPECT_EQ(a.column66(2), " 13");
  EXPECT_EQ(a.column77(2), "12,500");
  EXPECT_EQ(a.column77(4), "10,000");
  EXPECT_EQ(part2PageWeights(ctx, "2024SO", "3", false).chunks(), "40    20    20    20    ");
  // No table is written for period 2023SO, so the answer is missing.
  EXPECT_TRUE(part2PageWeights(ctx, "2023SO", "3", false).missing);
  EXPECT_EQ(weightChunk(" 1234567 "), "123456");
}

} // namespace
