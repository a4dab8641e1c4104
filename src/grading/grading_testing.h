#pragma once
// Test support of the grading tests: readable failures for texts, a private
// data path with an empty examinee table, and weighting tables written
// through our table layer.
#include "grading/weights.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join("|").toStdString() << '}'; }
QT_END_NAMESPACE

namespace qv::grading::testkit {

// A weighting table at path (folders made), one record per entry {UG, BG, GG}.
inline bool writeWeightTable(const QString& path, const WeightRecords& records) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  if (!xbase::Table::create(path, DBSTRUC_G1_G2(), xbase::Driver::Cdx)) return false;
  auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
  if (!t) return false;
  for (const auto& r : records)
    if (!t->appendBlank() || !t->putString("UG", r[0]) || !t->putString("BG", r[1]) || !t->putString("GG", r[2]))
      return false;
  return true;
}

// The globals reset, boxes cleared, DBFCDX, the data path in a private
// folder with an empty DEVUDAZI; lock retries do not wait.
class DataPathTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  void SetUp() override {
    resetGlobals();
    test::boxes().clear();
    SETDEFAULTDRIVER("DBFCDX");
    G().GCDATENPFAD = dir.path() + "/";
    tables::setRetryWait([] {});
    ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  }
  void TearDown() override {
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
};

} // namespace qv::grading::testkit
