#pragma once
// Test support of the checks: a private data path with an examinee table and
// weighting tables, and examinee records with complete result fields, all
// written through our own table layer.
#include "grading/grading_testing.h"
#include "grading/pagerecords.h"
#include "platform/base/clock.h"

#include <QMap>
#include <iterator>

namespace qv::checks::testkit {

using grading::Exact;
using grading::PointArray;

// The standard weighting tables (ChecksTest::standardWeights): the sub-area
// rows of each group, the part-2 group weights. The rows of a group weigh 100
// together, as those of a real table do (100 / n each, the last row the
// rest: 33 + 33 + 34).
inline constexpr int kRows1[5] = {3, 3, 4, 2, 1};
inline constexpr int kRows2[4] = {4, 1, 2, 3};
inline constexpr int kWeights2[4] = {40, 20, 20, 20};

// Examiner points: the value from each of the three examiners on each of the
// first `rows` rows, no point beyond them (as the entry windows save a page of
// a table of that many rows), no conversation phase or oral examination held.
inline PointArray rowPoints(int rows, const QString& value = QStringLiteral("80")) {
  PointArray p;
  for (int i = 1; i <= 3 * rows; ++i) p.at(i) = value;
  return p;
}

// Every point slot of the first five rows filled with the value, the first
// flag ticked (a page of a table of five rows).
inline PointArray fullPoints(const QString& value = QStringLiteral("80")) {
  PointArray p;
  for (int i = 1; i <= 15; ++i) p.at(i) = value;
  p.flag1 = true;
  return p;
}

// A page with its examiner points and the figures its save stores beside
// them: the weight, the weighted points (result x weight / 100) and the grade
// of the result.
inline QString page1Of(const PointArray& points, const QString& value, const QString& grade) {
  return grading::buildPage1Record(points, Exact(20), Exact::parse(value), grade);
}
inline QString page2Of(const PointArray& points, int weight, const QString& value, const QString& grade) {
  return grading::buildPage2Record(points, Exact(weight), Exact::parse(value), grade);
}

// The pages of the standard record (ChecksTest::add): 80 points from every
// examiner on every row of the page's table. A page's result is the sum over
// its rows of the three examiners' points times the row's weight / 100; the
// rows weigh 100 together, so 80 everywhere gives 3 x 80 = 240 of 300 on every
// page, grade 3 (201 <= 240 < 243).
// Part 1, weight 20 each: 240 x 20 / 100 = 48,00 of 60 a page, five pages
// 240 of 300 = 80 %: PP100 80,00, PP 40 % of it, 32,00.
// Part 2, weights 40, 20, 20, 20: 96,00 + 48,00 + 48,00 + 48,00 = 240 of
// 120 + 60 + 60 + 60 = 300 = 80,00 %, the share 80,00 x 0,6 = 48,000 (PP_G
// 48,00), with PP the final value 80,00: passed.
inline QString standardPage1(int k) {
  return page1Of(rowPoints(kRows1[k - 1]), QStringLiteral("48"), QStringLiteral("3"));
}
inline QString standardPage2(int k) {
  return page2Of(rowPoints(kRows2[k - 1]), kWeights2[k - 1], k == 1 ? QStringLiteral("96") : QStringLiteral("48"),
                 QStringLiteral("3"));
}

// A part-2 page with the value both in every point slot of five rows (the
// first flag ticked) and as its stored weighted points: stored figures that
// need not follow from its points, for tests that read a page by what it
// stores.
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
  // Group g has rows[g-1] weighted rows weighing 100 together (100 / n each,
  // the last row the rest); group weights from groupWeights.
  void weights(const QString& relative, const QList<int>& rows, const QStringList& groupWeights) {
    grading::WeightRecords r(32);
    for (int g = 0; g < rows.size() && g < 5; ++g)
      for (int j = 0; j < rows[g]; ++j)
        r[5 * g + j][2] = QString::number(j + 1 < rows[g] ? 100 / rows[g] : 100 - (rows[g] - 1) * (100 / rows[g]));
    for (int i = 0; i < groupWeights.size(); ++i) r[27 + i][2] = groupWeights[i];
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(relative + ".DBF"), r));
  }
  void standardWeights(const QString& period = QStringLiteral("2024SO")) {
    const QList<int> rows1(std::begin(kRows1), std::end(kRows1)), rows2(std::begin(kRows2), std::end(kRows2));
    weights(period + "/G1" + period + "1", rows1, {"20", "20", "20", "20", "20"});
    QStringList groups2;
    for (int w : kWeights2) groups2 << QString::number(w);
    weights(period + "/G2" + period + "1A", rows2, groups2 << "0");
  }
  // A complete record of 2024SO in both parts, passed, its stored figures
  // those its points give (standardPage1, standardPage2); fields override by
  // name (logical fields take "T"/"F").
  quint32 add(const QMap<QString, QString>& fields) {
    if (!table) table = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    EXPECT_TRUE(table->appendBlank());
    const quint32 rec = table->recNo();
    EXPECT_TRUE(table->lockRecord());
    QMap<QString, QString> f{{"NAME", "Muster, Max"}, {"AVNR", QString::number(1000 + rec)}, {"BERUF", "1"},
                             {"JAHR", "2024SO"}, {"JAHR_G", "2024SO"}, {"PNR", QString::number(100 + rec)},
                             {"PNR_G", QString::number(200 + rec)}, {"VNEU", "T"}, {"TINDEX", "T" + QString::number(rec)},
                             {"GGW", "x"}, {"PP", "32,00"}, {"PP100", "80,00"}, {"GGW_G", "x"}, {"PP_G", "48,00"},
                             {"OK", "T"}};
    for (int k = 1; k <= 5; ++k) f["G" + QString::number(k)] = standardPage1(k);
    for (int k = 1; k <= 4; ++k) f["G" + QString::number(k) + "_G"] = standardPage2(k);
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
