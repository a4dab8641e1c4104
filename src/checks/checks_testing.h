#pragma once
// Test support of the checks: a private data path with an examinee table and
// weighting tables, and examinee records with complete result fields, all
// written through our own table layer.
#include "grading/grading_testing.h"
#include "grading/pagerecords.h"
#include "platform/base/clock.h"

#include <QMap>

namespace qv::checks::testkit {

using grading::Exact;
using grading::PointArray;

// Every point slot of the first five rows filled with the value.
inline PointArray fullPoints(const QString& value = QStringLiteral("80")) {
  PointArray p;
  for (int i = 1; i <= 15; ++i) p.at(i) = value;
  p.flag1 = true;
  return p;
}

inline QString page1(const QString& value = QStringLiteral("80")) {
  return grading::buildPage1Record(fullPoints(value), Exact(20), Exact::parse(value), QStringLiteral("2"));
}
inline QString page2(int weight, const QString& value = QStringLiteral("80"), const QString& grade = QStringLiteral("2")) {
  return grading::buildPage2Record(fullPoints(value), Exact(weight), Exact::parse(value), grade);
}

class ChecksTest : public grading::testkit::DataPathTest {
protected:
  std::shared_ptr<xbase::Table> table;

  void SetUp() override {
    DataPathTest::SetUp();
    G().GCBERUF = "1";
    G().GCTEMPPFAD = dir.path() + "/tmp/";
    QDir().mkpath(G().GCTEMPPFAD);
    base::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(14, 25, 1)));
  }
  void TearDown() override {
    if (table) table->close();
    table.reset();
    base::setFixedNow(QDateTime());
    DataPathTest::TearDown();
  }
  // Group g has rows[g-1] weighted rows of "20"; group weights from groupWeights.
  void weights(const QString& relative, const QList<int>& rows, const QStringList& groupWeights) {
    grading::WeightRecords r(32);
    for (int i = 1; i <= 25; ++i)
      if ((i - 1) / 5 < rows.size() && (i - 1) % 5 < rows[(i - 1) / 5]) r[i - 1][2] = "20";
    for (int i = 0; i < groupWeights.size(); ++i) r[27 + i][2] = groupWeights[i];
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(relative + ".DBF"), r));
  }
  void standardWeights(const QString& period = QStringLiteral("2024SO")) {
    weights(period + "/G1" + period + "1", {3, 3, 4, 2, 1}, {"20", "20", "20", "20", "20"});
    weights(period + "/G2" + period + "1A", {4, 1, 2, 3}, {"40", "20", "20", "20", "0"});
  }
  // A complete record of 2024SO in both parts, passed; fields override by name
  // (logical fields take "T"/"F"). PP_G is the share its pages give (320 of
  // 300 x 0,6 = 64).
  quint32 add(const QMap<QString, QString>& fields) {
    if (!table) table = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    EXPECT_TRUE(table->appendBlank());
    const quint32 rec = table->recNo();
    EXPECT_TRUE(table->lockRecord());
    QMap<QString, QString> f{{"NAME", "Muster, Max"}, {"AVNR", QString::number(1000 + rec)}, {"BERUF", "1"},
                             {"JAHR", "2024SO"}, {"JAHR_G", "2024SO"}, {"PNR", QString::number(100 + rec)},
                             {"PNR_G", QString::number(200 + rec)}, {"VNEU", "T"}, {"TINDEX", "T" + QString::number(rec)},
                             {"GGW", "x"}, {"PP", "32,00"}, {"PP100", "80,00"}, {"GGW_G", "x"}, {"PP_G", "64,00"},
                             {"OK", "T"}};
    for (int k = 1; k <= 5; ++k) f["G" + QString::number(k)] = page1();
    const int w[] = {40, 20, 20, 20};
    for (int k = 1; k <= 4; ++k) f["G" + QString::number(k) + "_G"] = page2(w[k - 1]);
    for (auto it = fields.begin(); it != fields.end(); ++it) f[it.key()] = it.value();
    for (auto it = f.begin(); it != f.end(); ++it) {
      const int idx = table->fieldIndex(it.key());
      EXPECT_GE(idx, 0) << it.key().toStdString();
      const char type = table->fieldDef(idx).type;
      if (type == 'L') table->putLogical(idx, it.value() == "T");
      else if (type == 'N') table->putNumber(idx, it.value().toDouble());
      else table->putString(idx, it.value());
    }
    table->unlock();
    return rec;
  }
  void closeTable() {
    if (table) table->close();
    table.reset();
  }
  // A fresh data path holding one record (for table-driven cases).
  void freshRecord(const QMap<QString, QString>& fields) {
    TearDown();
    SetUp();
    add(fields);
    finishTable();
  }
  // The table's tags built, as the data path of a running system has them.
  void finishTable() {
    closeTable();
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) tags.push_back({dir.filePath(s.name), s.expression});
    ASSERT_TRUE(t->createTags(tags));
  }
};

} // namespace qv::checks::testkit
