// What a record written into a shared table with its tags costs besides its
// writes: the table, its tags and their folders are held from the opening,
// so no record opens or walks to a name again; each tag operation looks once
// at the tag's name in its held folder (whether someone renamed a rebuilt
// file over it).
#include "platform/xbase/table.h"

#include "testsupport/lookupcount.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

class TableLookups : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString dbf;
  // Five tags, as the examinee table has.
  const std::vector<TagDefinition> tags() const {
    return {{dir.filePath("INAVNR"), "AVNR"},
            {dir.filePath("INNAME"), "Upper(NAME)"},
            {dir.filePath("INNR"), "JAHR+PNR"},
            {dir.filePath("INNRG2"), "JAHR+AVNR"},
            {dir.filePath("INTIND"), "TINDEX"}};
  }
  void SetUp() override {
    dbf = dir.filePath("PERS.DBF");
    ASSERT_TRUE(Table::create(dbf,
                              {{"AVNR", 'C', 30, 0}, {"NAME", 'C', 40, 0}, {"JAHR", 'C', 6, 0}, {"PNR", 'C', 5, 0},
                               {"TINDEX", 'C', 25, 0}},
                              GetParam()));
    QString err;
    auto t = Table::open(dbf, OpenOptions{GetParam(), true, false}, &err);
    ASSERT_TRUE(t) << err.toStdString();
    ASSERT_TRUE(t->createTags(tags())) << t->lastError().toStdString();
  }
  // Opens and looks of n rows taken as the CSV run takes them into the
  // table open for shared use: sought by number, appended under the file lock.
  qv::test::LookupCount rows(Table& t, int first, int n) {
    qv::test::LookupCount count;
    for (int i = first; i < first + n; ++i) {
      const QString avnr = QString::number(100000 + i);
      t.setOrder("INAVNR");
      t.seek(avnr.leftJustified(30));
      EXPECT_FALSE(t.found());
      EXPECT_TRUE(t.lockFile());
      EXPECT_TRUE(t.appendWith([&](Table& r) {
        return r.putString("AVNR", avnr) && r.putString("NAME", QStringLiteral("Name %1").arg(i)) &&
               r.putString("JAHR", "2026SO") && r.putString("PNR", QString::number(i % 1000)) &&
               r.putString("TINDEX", QStringLiteral("20261215_120000_%1_00").arg(i, 6, 10, QChar('0')));
      })) << t.lastError().toStdString();
      t.unlock();
    }
    return count;
  }
};

TEST_P(TableLookups, ARecordWrittenWithItsTagsOpensNoNameAndLooksOncePerTagOperation) {
  QString err;
  auto t = Table::open(dbf, OpenOptions{GetParam(), false, false}, &err);
  ASSERT_TRUE(t) << err.toStdString();
  for (const auto& tag : tags()) ASSERT_TRUE(t->openTag(tag.tagPath)) << t->lastError().toStdString();
  const auto few = rows(*t, 0, 50);
  const auto many = rows(*t, 50, 250);
  // What grows with the rows is what a row costs: 200 rows more.
  const long opens = many.opens() - few.opens(), looks = many.looks() - few.looks();
  EXPECT_EQ(opens, 0) << "no name opened per row (" << few.opens() << " for 50 rows, " << many.opens() << " for 250)";
  // A row: one seek in one tag, one insert into each of the five.
  EXPECT_LE(looks, 200 * 6) << few.looks() << " looks for 50 rows, " << many.looks() << " for 250";
  EXPECT_EQ(t->recCount(), 300u);
  // Every tag holds every row.
  for (const auto& tag : tags()) {
    ASSERT_TRUE(t->setOrder(QDir(tag.tagPath).dirName()));
    quint32 n = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++n;
    EXPECT_EQ(n, 300u) << tag.tagPath.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableLookups, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? std::string("Ntx") : std::string("Cdx"); });

} // namespace
