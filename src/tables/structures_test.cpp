#include "tables/structures.h"

#include "platform/xbase/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace qv;

TEST(Structures, ExamineeTableHas62FieldsInOrder) {
  const FieldList d = DBSTRUC_DEVUDAZI();
  ASSERT_EQ(d.size(), 62);
  struct Probe {
    int no;
    const char* name;
    char type;
    int length;
  } probes[] = {{1, "PERSNR", 'C', 50}, {8, "GEBDATUM", 'D', 8},  {14, "NOTIZ", 'M', 10}, {36, "GGW", 'C', 105},
                {45, "G1_G", 'C', 82},  {53, "VNEU", 'L', 1},     {60, "VRECNO", 'N', 6}, {61, "TINDEX", 'C', 25},
                {62, "ANFORD", 'C', 9}};
  for (const auto& p : probes) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(d[p.no - 1].name, p.name);
    EXPECT_EQ(d[p.no - 1].type, p.type);
    EXPECT_EQ(d[p.no - 1].length, p.length);
  }
  std::set<QString> names;
  int memo = 0;
  for (const auto& f : d) {
    names.insert(f.name);
    EXPECT_EQ(f.decimals, 0);
    EXPECT_LE(f.name.size(), 10);
    memo += f.type == 'M';
  }
  EXPECT_EQ(names.size(), 62u);
  EXPECT_EQ(memo, 1);
  EXPECT_EQ(DBSTRUC_INI().size(), 25);
}

TEST(Structures, EachCallGivesANewListAndTheSmallTables) {
  FieldList a = DBSTRUC_PRUEFER();
  a[0].name = "X";
  EXPECT_EQ(DBSTRUC_PRUEFER()[0].name, "PRNAME");
  EXPECT_EQ(DBSTRUC_PRUEFER().size(), 3);
  const FieldList g = DBSTRUC_G1_G2();
  ASSERT_EQ(g.size(), 3);
  EXPECT_EQ(g[0].name + g[1].name + g[2].name, "UGBGGG");
  EXPECT_EQ(g[1].length, 25);
}

TEST(Structures, TheModelsCreateRealTablesWithTheirTags) {
  QTemporaryDir dir;
  for (auto driver : {qv::xbase::Driver::Ntx, qv::xbase::Driver::Cdx}) {
    QString err;
    const QString base = dir.filePath(driver == qv::xbase::Driver::Ntx ? "ntx" : "cdx");
    QDir().mkpath(base);
    ASSERT_TRUE(qv::xbase::Table::create(base + "/DEVUDAZI", DBSTRUC_DEVUDAZI(), driver, &err)) << err.toStdString();
    ASSERT_TRUE(qv::xbase::Table::create(base + "/PRUEFER", DBSTRUC_PRUEFER(), driver, &err)) << err.toStdString();
    for (const TagSpec& tag : INDEXTAGS()) {
      auto t = qv::xbase::Table::open(base + "/" + tag.table, {driver, true, false}, &err);
      ASSERT_TRUE(t) << err.toStdString();
      EXPECT_TRUE(t->createTag(base + "/" + tag.name, tag.expression)) << t->lastError().toStdString();
    }
  }
  EXPECT_EQ(INDEXTAGS("DEVUDAZI").size(), 5);
  EXPECT_EQ(INDEXTAGS("PRUEFER").size(), 1);
}
