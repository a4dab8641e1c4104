// Chain identifiers: the number proposal and the rewrite of a chain.
#include "records/chainids.h"
#include "records/numberchange_testing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::records;
using records::testing::putRecord;

namespace {

// Records 17, 40 and 41 share AVNR 4711 and form the chain; record 40 alone carries a TINDEX.
class ChainIds : public ::testing::Test {
protected:
  QTemporaryDir dir;
  void SetUp() override {
    records::testing::makeExamineeTable(dir);
    for (quint32 i = 1; i <= 41; ++i)
      putRecord(0, {{"AVNR", i == 17 || i >= 40 ? "4711" : "9"}, {"NAME", "Adler"}, {"PERSNR", "A4711_000"}});
    // Record 17 is listed first but has no TINDEX. The stem is therefore the first 22 characters
    // of this value, "20230101_101010_000017", and the old "_07" counter is dropped.
    putRecord(40, {{"TINDEX", "20230101_101010_000017_07"}});
  }
  void TearDown() override { records::testing::endExamineeTest(); }
  QString field(quint32 r, const char* f) { return records::testing::storedField(dir, r, f); }
};

// proposedNumber cases: "F4811_002" fails the AVNR match (characters 1 to 4 are "4811"), but it
// has "_" fourth from the end, so it drops the letter and the counter. "F12" is shorter than four
// characters, so it stays whole.
TEST_F(ChainIds, Proposals) {
  struct Case { const char* persnr; const char* avnr; bool asAvnr; const char* proposal; } cases[] = {
      {"F4711_000", "4711", false, "4711"}, {"C4711_003", "4711", false, "4711"}, {"D4711_000", "4711", false, "4711"},
      {"O4711_000", "4711", false, "4711"}, {"X4711_000", "4711", false, "4711"},
      {"F4811_002", "4711", false, "4811"},  // another number with counter
      {"A4711_000", "4711", false, "A4711_000"},  // "A" numbers stay whole
      {"A4711_000", "4711", true, "4711"},
      {"F12", "4711", false, "F12"},
  };
  for (const auto& c : cases) EXPECT_EQ(proposedNumber(c.persnr, c.avnr, c.asAvnr), c.proposal) << c.persnr;
}

TEST_F(ChainIds, RewritesTheChainInListOrder) {
  // The counter j gives "_000" to "_002" and "_00" to "_02". VRECNO is 0 for the first record and
  // the previous listed record number after that.
  EXPECT_EQ(rewriteChain(nullptr, {17, 40, 41}, "4711", false), ChainRewrite::Written);
  const char* persnr[] = {"F4711_000", "F4711_001", "F4711_002"};
  const char* tindex[] = {"20230101_101010_000017_00", "20230101_101010_000017_01", "20230101_101010_000017_02"};
  const char* vrecno[] = {"0", "17", "40"};
  const quint32 recs[] = {17, 40, 41};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(field(recs[i], "PERSNR"), persnr[i]);
    EXPECT_EQ(field(recs[i], "TINDEX"), tindex[i]);
    EXPECT_EQ(field(recs[i], "VRECNO"), vrecno[i]);
  }
  // Keeping the personnel numbers.
  putRecord(17, {{"PERSNR", "A4711_000"}});
  // With keepPersnr, PERSNR is never written. Record 41 keeps "F4711_002" from the first rewrite,
  // and record 17 keeps the "A4711_000" it was reset to.
  EXPECT_EQ(rewriteChain(nullptr, {17, 40, 41}, "4711", true), ChainRewrite::Written);
  EXPECT_EQ(field(17, "PERSNR"), "A4711_000");
  EXPECT_EQ(field(41, "PERSNR"), "F4711_002");
}

TEST_F(ChainIds, ARefusedLockWritesNothing) {
  tables::setRetryWait([] {});
  {
    auto other = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    ASSERT_TRUE(other->lockRecord(41));
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    EXPECT_EQ(rewriteChain(nullptr, {17, 40, 41}, "4711", false), ChainRewrite::LockRefused);
  }
  // Every lock is taken before any write, so one refused lock leaves all records unchanged.
  EXPECT_EQ(field(17, "PERSNR"), "A4711_000");
  EXPECT_EQ(field(40, "TINDEX"), "20230101_101010_000017_07");
  // 46 characters plus "F", "_" and three digits make 51, over the 50 limit. 45 characters make
  // exactly 50 and pass.
  EXPECT_EQ(rewriteChain(nullptr, {17}, QString(46, u'9'), false), ChainRewrite::TooLong);
  EXPECT_EQ(field(17, "PERSNR"), "A4711_000");
  EXPECT_EQ(rewriteChain(nullptr, {17}, QString(45, u'9'), false), ChainRewrite::Written);
}

} // namespace
