#pragma once
// Test support of the xHandwerk tests: a private data path with DEVUDAZI and
// its tags, weighting tables written through our table layer, examinee
// records, and an independent XML parser (python3's xml.etree).
#include "grading/grading_testing.h"
#include "grading/pagerecords.h"
#include "interfaces/exchange_testing.h"
#include "platform/base/clock.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::xhw::testkit {

using grading::Exact;

// Rows of a weighting table: group g's first two task rows weigh w[g] and
// 100 - w[g]; groups weigh groupWeight each (part 1: 5 groups, part 2: 4).
inline grading::WeightRecords weightRecords(const QVector<Exact>& firstRow, const QString& groupWeight,
                                            const QVector<Exact>& secondRow = {}) {
  grading::WeightRecords r(32);
  for (int g = 0; g < 5; ++g) {
    const Exact a = firstRow.value(g, Exact(50));
    const Exact b = secondRow.isEmpty() ? Exact(100) - a : secondRow.value(g);
    r[size_t(g * 5)] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe A"), a.str(6, 2).replace(u',', u'.')};
    r[size_t(g * 5 + 1)] = {QStringLiteral("%1.2").arg(g + 1), QStringLiteral("Aufgabe B"), b.str(6, 2).replace(u',', u'.')};
  }
  for (int g = 0; g < 5; ++g)
    r[size_t(27 + g)] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe %1").arg(g + 1), groupWeight};
  return r;
}

class DataPath : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  test::ExchangeOwner owner;  // records what the main window was asked to open

  void SetUp() override {
    resetGlobals();
    test::boxes().clear();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    Globals& g = G();
    g.GCDATENPFAD = dir.path() + u'/';
    g.GCIMEXPORTPFAD = dir.path() + QStringLiteral("/io/");
    g.GCTEMPPFAD = dir.path() + QStringLiteral("/tmp/");
    QDir().mkpath(g.GCIMEXPORTPFAD);
    QDir().mkpath(g.GCTEMPPFAD);
    g.GCBERUF = QStringLiteral("1");
    g.GABERUFE = test::tradeNames();
    g.GLWARNGRDAT = false;
    tables::setRetryWait([] {});
    base::setFixedNow(QDateTime(QDate(2018, 8, 10), QTime(9, 4, 18)));
    const QString path = dir.filePath(QStringLiteral("DEVUDAZI.DBF"));
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    std::vector<xbase::TagDefinition> tags;
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({dir.filePath(tag.name), tag.expression});
    ASSERT_TRUE(t->createTags(tags));
  }
  void TearDown() override {
    DATABASECLOSE();
    tables::setRetryWait({});
    base::setFixedNow(QDateTime());
    resetGlobals();
  }

  // Appends a record with the fields given (texts; "T"/"F" for logicals).
  quint32 addRecord(const QMap<QString, QString>& fields) {
    auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, false});
    EXPECT_TRUE(t);
    if (!t) return 0;
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(dir.filePath(tag.name));
    EXPECT_TRUE(t->lockFile() && t->appendBlank());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const int i = t->fieldIndex(it.key());
      if (t->fieldDef(i).type == 'L') t->putLogical(i, it.value() == u"T");
      else if (t->fieldDef(i).type == 'D') t->putDate(i, QDate::fromString(it.value(), QStringLiteral("dd.MM.yyyy")));
      else if (t->fieldDef(i).type == 'N') t->putNumber(i, it.value().toDouble());
      else t->putString(i, it.value());
    }
    const quint32 n = t->recNo();
    t->unlock();
    return n;
  }

  // Every record's fields by record number.
  std::shared_ptr<xbase::Table> openTable() {
    return xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  }

  void weights(const QString& period, bool part2, const grading::WeightRecords& records, bool withA = false) {
    const QString name = QStringLiteral("%1/G%2%1%3%4.DBF")
                             .arg(period, part2 ? QStringLiteral("2") : QStringLiteral("1"), G().GCBERUF,
                                  withA ? QStringLiteral("A") : QString());
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(name), records));
  }
};

// Whether python3's XML parser reads the file; the parser's complaint otherwise.
inline QString independentParse(const QString& file) {
  const os::ProcessResult r = os::runProcess(
      QStringLiteral("python3"),
      {QStringLiteral("-c"), QStringLiteral("import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])"), file}, {},
      30000);
  if (r.started && r.finished && r.exitCode == 0) return {};
  return QStringLiteral("python3 refused: ") + r.error + QString::number(r.exitCode);
}

} // namespace qv::xhw::testkit
