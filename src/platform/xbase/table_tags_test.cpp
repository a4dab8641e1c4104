// Tags on tables: build with a progress step, seek, walk in key order, and
// tags kept current by writes through any table object.
#include "platform/xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

class TableTags : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString dbf, tag;
  void SetUp() override {
    dbf = dir.filePath("PERS.DBF");
    tag = dir.filePath("INNAME");
    ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 12, 0}, {"JAHR", 'C', 6, 0}, {"PNR", 'C', 5, 0}, {"NOTIZ", 'M', 10, 0}}, GetParam()));
    auto t = open(true);
    const char* rows[][3] = {{"Meier", "2023SO", "7"}, {"adam", "2023WI", "12"}, {"Zorn", "2023SO", "3"},
                             {"berg", "2024SO", "1"},  {"Meier", "2024SO", "2"}};
    for (auto& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", r[0]);
      t->putString("JAHR", r[1]);
      t->putString("PNR", r[2]);
    }
  }
  std::shared_ptr<Table> open(bool exclusive) {
    QString err;
    auto t = Table::open(dbf, OpenOptions{GetParam(), exclusive, false}, &err);
    EXPECT_TRUE(t) << err.toStdString();
    return t;
  }
  static QList<quint32> order(Table& t) {
    QList<quint32> out;
    for (t.goTop(); !t.eof(); t.skip()) out << t.recNo();
    return out;
  }
  static QList<quint32> backwards(Table& t) {
    QList<quint32> out;
    for (t.goBottom(); !t.bof(); t.skip(-1)) {
      out << t.recNo();
      if (out.size() > 100) break;
    }
    return out;
  }
};

TEST_P(TableTags, BuildCallsTheStepPerRecordAndCanBeCancelled) {
  auto t = open(true);
  QList<qint64> steps;
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)", [&](qint64 done, qint64 total) {
    steps << done;
    EXPECT_EQ(total, 5);
    return true;
  })) << t->lastError().toStdString();
  EXPECT_EQ(steps, QList<qint64>({1, 2, 3, 4, 5}));
  EXPECT_TRUE(QFileInfo::exists(tag + tagExtension(GetParam())));
  EXPECT_EQ(t->order(), "INNAME");

  const QString other = dir.filePath("INNR");
  EXPECT_FALSE(t->createTag(other, "JAHR+PNR", [](qint64 done, qint64) { return done < 3; }));
  EXPECT_TRUE(t->lastError().contains("abgebrochen"));
  EXPECT_FALSE(QFileInfo::exists(other + tagExtension(GetParam())));
  EXPECT_FALSE(t->createTag(other, "JAHR+FEHLT"));
}

TEST_P(TableTags, WalksAndSeeksInKeyOrder) {
  auto t = open(true);
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  EXPECT_EQ(order(*t), QList<quint32>({2, 4, 1, 5, 3}));
  EXPECT_EQ(backwards(*t), QList<quint32>({3, 5, 1, 4, 2}));

  struct Case {
    const char* key;
    bool soft, found;
    quint32 recno;  // 0: eof
  } cases[] = {
      {"MEIER", false, true, 1},  {"MEI", false, true, 1},     {"MEIER       ", false, true, 1},
      {"MEIERX", false, false, 0}, {"MEIERX", true, false, 3}, {"AAA", true, false, 2},
      {"ZZZ", true, false, 0},     {"meier", false, false, 0}, {"B", false, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(t->seek(c.key, c.soft), c.found);
    EXPECT_EQ(t->found(), c.found);
    if (c.recno == 0) EXPECT_TRUE(t->eof());
    else EXPECT_EQ(t->recNo(), c.recno);
  }
  // After a seek the walk goes on in key order.
  t->seek("MEIER");
  t->skip();
  EXPECT_EQ(t->recNo(), 5u);
  t->skip();
  EXPECT_EQ(t->recNo(), 3u);
  t->skip();
  EXPECT_TRUE(t->eof());

  ASSERT_TRUE(t->setOrder(""));
  EXPECT_EQ(order(*t), QList<quint32>({1, 2, 3, 4, 5}));
  EXPECT_FALSE(t->setOrder("GIBTESNICHT"));
}

TEST_P(TableTags, DeletedRecordsAreSkippedInKeyOrderWhenHidden) {
  auto t = open(true);
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  t->goTo(1);
  ASSERT_TRUE(t->deleteRecord());
  t->setDeletedFilter(true);
  EXPECT_EQ(order(*t), QList<quint32>({2, 4, 5, 3}));
  EXPECT_TRUE(t->seek("MEIER"));
  EXPECT_EQ(t->recNo(), 5u);
}

TEST_P(TableTags, WritesOfAnyTableObjectKeepEveryOpenTagCurrent) {
  {
    auto t = open(true);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
    ASSERT_TRUE(t->createTag(dir.filePath("INNR"), "JAHR+PNR"));
  }
  auto a = open(false);
  auto b = open(false);
  for (auto* t : {a.get(), b.get()}) {
    ASSERT_TRUE(t->openTag(tag)) << t->lastError().toStdString();
    ASSERT_TRUE(t->openTag(dir.filePath("INNR")));
    ASSERT_TRUE(t->setOrder("INNAME"));
  }
  EXPECT_EQ(a->tagNames(), QStringList({"INNAME", "INNR"}));
  // a changes a name and appends; b sees both through its own tag objects.
  a->goTo(3);
  ASSERT_TRUE(a->lockRecord());
  ASSERT_TRUE(a->putString("NAME", "Albers"));
  ASSERT_TRUE(a->putString("PNR", "9"));
  a->unlock();
  ASSERT_TRUE(a->appendBlank());
  ASSERT_TRUE(a->lockRecord());
  ASSERT_TRUE(a->putString("NAME", "Yilmaz"));
  a->unlock();
  EXPECT_TRUE(b->seek("ALBERS"));
  EXPECT_EQ(b->recNo(), 3u);
  EXPECT_FALSE(b->seek("ZORN"));
  EXPECT_TRUE(b->seek("YILMAZ"));
  EXPECT_EQ(b->recNo(), 6u);
  EXPECT_EQ(order(*b), QList<quint32>({2, 3, 4, 1, 5, 6}));
  ASSERT_TRUE(b->setOrder("INNR"));
  EXPECT_TRUE(b->seek("2023SO9"));
  EXPECT_EQ(b->recNo(), 3u);
  // A table object opened later reads the same tag file.
  auto c = open(false);
  ASSERT_TRUE(c->openTag(tag));
  EXPECT_EQ(order(*c), QList<quint32>({2, 3, 4, 1, 5, 6}));
}

TEST_P(TableTags, PackAndZapRebuildTheOpenTags) {
  auto t = open(true);
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  t->goTo(2);
  t->deleteRecord();
  ASSERT_TRUE(t->pack());
  EXPECT_EQ(order(*t), QList<quint32>({3, 1, 4, 2}));  // berg, Meier, Meier, Zorn
  EXPECT_TRUE(t->seek("ZORN"));
  EXPECT_EQ(t->recNo(), 2u);
  ASSERT_TRUE(t->zap());
  t->goTop();
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->seek("ZORN"));
}

TEST_P(TableTags, ADamagedTagFileIsRefusedWithAReason) {
  {
    auto t = open(true);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  }
  QFile f(tag + tagExtension(GetParam()));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QByteArray bytes = f.readAll();
  f.resize(0);
  f.write(bytes.left(100));
  f.close();
  auto t = open(false);
  EXPECT_FALSE(t->openTag(tag));
  EXPECT_FALSE(t->lastError().isEmpty());
  EXPECT_EQ(t->order(), QString());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableTags, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

} // namespace

namespace {

TEST(TableTagsNumeric, NumericKeysSeekExactly) {
  QTemporaryDir dir;
  const QString dbf = dir.filePath("NUM.DBF");
  ASSERT_TRUE(Table::create(dbf, {{"VRECNO", 'N', 6, 0}}, Driver::Cdx));
  auto t = Table::open(dbf, OpenOptions{Driver::Cdx, true, false});
  for (int v : {30, 5, 12, 5}) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->putNumber("VRECNO", v));
  }
  ASSERT_TRUE(t->createTag(dir.filePath("INV"), "VRECNO")) << t->lastError().toStdString();
  EXPECT_TRUE(t->seek("     5"));
  EXPECT_EQ(t->recNo(), 2u);
  t->goTo(2);
  ASSERT_TRUE(t->deleteRecord());
  t->setDeletedFilter(true);
  EXPECT_TRUE(t->seek("     5")) << "the next visible record with the same key";
  EXPECT_EQ(t->recNo(), 4u);
  EXPECT_FALSE(t->seek("     7"));
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->seek("     7", true));
  EXPECT_EQ(t->recNo(), 3u);
}

} // namespace
