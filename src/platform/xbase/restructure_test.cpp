// A table file written in another structure beside the table, sharing its memo file.
#include "platform/xbase/table.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

class Restructure : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  std::shared_ptr<Table> table;

  void SetUp() override {
    const QVector<FieldDef> fields{{"NAME", 'C', 10, 0}, {"OLD", 'C', 4, 0}, {"PUNKTE", 'N', 5, 1}, {"NOTIZ", 'M', 10, 0}};
    ASSERT_TRUE(Table::create(dir.filePath("T"), fields, GetParam()));
    table = Table::open(dir.filePath("T"), {GetParam(), true, false});
    ASSERT_TRUE(table);
    const char* names[] = {"Anna", "Bernd", "Clara", "Dora"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(table->appendBlank());
      table->putString("NAME", names[i]);
      table->putString("OLD", "x");
      table->putNumber("PUNKTE", 10.5 * i);
      table->putString("NOTIZ", QStringLiteral("Notiz %1 äöü").arg(i));
    }
    table->goTo(2);
    table->deleteRecord();
  }
};

} // namespace

TEST_P(Restructure, WritesTheRecordsInTheGivenOrderWithoutDeletedOnesAndKeepsTheMemoBlocks) {
  const QVector<FieldDef> next{{"NEU", 'C', 3, 0}, {"NOTIZ", 'M', 10, 0}, {"NAME", 'C', 12, 0}, {"PUNKTE", 'N', 6, 2}};
  ASSERT_TRUE(table->writeRestructured(dir.filePath("TEMP.DBF"), next, {4, 3, 2, 1})) << table->lastError().toStdString();
  auto out = Table::openWithMemo(dir.filePath("TEMP.DBF"), OpenOptions{GetParam(), false, true}, table->memoPath());
  ASSERT_TRUE(out);
  ASSERT_EQ(out->recCount(), 3u);
  ASSERT_EQ(out->fieldCount(), 4);
  const QStringList names{"Dora", "Clara", "Anna"};
  const int source[] = {3, 2, 0};
  for (quint32 r = 1; r <= 3; ++r) {
    out->goTo(r);
    EXPECT_EQ(out->getString("NAME").trimmed(), names[r - 1]);
    EXPECT_EQ(out->getString("NEU"), "   ");
    EXPECT_DOUBLE_EQ(out->getNumber("PUNKTE"), 10.5 * source[r - 1]);
    EXPECT_EQ(out->getString("NOTIZ"), QStringLiteral("Notiz %1 äöü").arg(source[r - 1]));
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("TEMP.DBT")) || QFile::exists(dir.filePath("TEMP.FPT")));
}

TEST_P(Restructure, AValueThatDoesNotFitNamesRecordAndFieldAndWritesNothing) {
  const struct {
    QVector<FieldDef> fields;
    quint32 record;
    const char* field;
  } cases[] = {
      {{{"NAME", 'C', 4, 0}}, 3, "NAME"},
      {{{"PUNKTE", 'N', 3, 1}}, 3, "PUNKTE"},
  };
  // Record 2 (Bernd) is deleted and left out: the first value too wide is in record 3 (Clara, 21.0).
  quint32 expectRecord[] = {3, 3};
  for (size_t c = 0; c < std::size(cases); ++c) {
    quint32 rec = 0;
    QString field;
    EXPECT_FALSE(table->writeRestructured(dir.filePath("TEMP.DBF"), cases[c].fields, {1, 2, 3, 4}, {}, &rec, &field));
    EXPECT_EQ(rec, expectRecord[c]);
    EXPECT_EQ(field, cases[c].field);
    EXPECT_FALSE(QFile::exists(dir.filePath("TEMP.DBF")));
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Restructure, ::testing::Values(Driver::Ntx, Driver::Cdx));
