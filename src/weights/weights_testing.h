#pragma once
// Test support of the weighting editor and the task tables: a data path in a
// private folder, the trade tables, a fixed clock, and weighting tables
// written through our table layer.
#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace qv::test {

inline void fillTrades() {
  G().GABERUFE = {QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
                  QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Systemelektronik"),
                  QStringLiteral("Maschinen- und Antriebstechnik"), QStringLiteral("Geräte+Systemtechnik"),
                  QStringLiteral("Bürosystemtechnik")};
  G().GABERUFKURZ = {QStringLiteral("EnGeb"), QStringLiteral("Auto"),    QStringLiteral("ITKo"),
                     QStringLiteral("System"), QStringLiteral("Masch"), QStringLiteral("ITGeSys"),
                     QStringLiteral("ITBuero")};
}

class DataPathTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  RegistrySandbox registry;
  QString data;

  void SetUp() override {
    resetGlobals();
    boxes().clear();
    fillTrades();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    data = dir.path() + u'/';
    G().GCDATENPFAD = data;
    G().GCTEMPPFAD = data;
    G().GLWARNGRDAT = false;
    tables::setRetryWait([] {});
    base::setFixedNow(QDateTime(QDate(2024, 3, 12), QTime(14, 15, 2)));
  }
  void TearDown() override {
    DATABASECLOSE();
    tables::setRetryWait({});
    base::setFixedNow(QDateTime());
    boxes().clear();
    resetGlobals();
  }

  // A weighting table of the given records {UG, BG, GG} at the path below the data path.
  void weightTable(const QString& relative, const QVector<std::array<QString, 3>>& records) {
    const QString path = data + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_G1_G2(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const auto& r : records) {
      ASSERT_TRUE(t->appendBlank());
      t->putString(QStringLiteral("UG"), r[0]);
      t->putString(QStringLiteral("BG"), r[1]);
      t->putString(QStringLiteral("GG"), r[2]);
    }
  }
  // The records of a table as stored, trimmed.
  QVector<std::array<QString, 3>> records(const QString& relative) {
    QVector<std::array<QString, 3>> out;
    auto t = xbase::Table::open(data + relative, {xbase::Driver::Cdx, false, true});
    if (!t) return out;
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      out.push_back({t->getString("UG").trimmed(), t->getString("BG").trimmed(), t->getString("GG").trimmed()});
    }
    return out;
  }
  QStringList captions() const { return boxes().captions(); }
};

} // namespace qv::test
