#pragma once
// Test support of the ESCAPE interface: ESCAPE folders (PH tables with FPT
// memo files) written through our own table layer, and a data path with
// examinee records.
#include "grading/grading_testing.h"
#include "interfaces/exchange_testing.h"
#include "platform/base/clock.h"

#include <QVariantMap>

namespace qv::escape::testkit {

using Row = QVariantMap;

inline QVector<xbase::FieldDef> phFields(const QString& table) {
  using F = xbase::FieldDef;
  const F memo{"BEMERKUNG", 'M', 10, 0};
  if (table == "PHLLROLL")
    return {{"PERSNUMMER", 'N', 8, 0}, {"BAV_NR", 'N', 10, 0}, {"BAV_INTERN", 'N', 3, 0}, {"A0_R_VON", 'D', 8, 0},
            {"A0_R_BIS", 'D', 8, 0},   {"BETRIEBSNR", 'N', 8, 0}, {"VBNR", 'C', 4, 0}, memo};
  if (table == "PHADRESS")
    return {{"PERSNUMMER", 'N', 8, 0}, {"ANREDE", 'C', 20, 0}, {"NAME1", 'C', 30, 0}, {"VNAME", 'C', 30, 0},
            {"STRASSE", 'C', 30, 0},   {"POSTFACH", 'C', 10, 0}, {"PLZ_STR", 'C', 5, 0}, {"PLZ_PF", 'C', 5, 0},
            {"ORT", 'C', 30, 0},       {"GEBURTSTAG", 'D', 8, 0}, memo};
  if (table == "PHBETRIE")
    return {{"BETRIEBSNR", 'N', 8, 0}, {"VBNR", 'C', 4, 0}, {"NAME1", 'C', 30, 0}, {"NAME2", 'C', 30, 0},
            {"STRASSE", 'C', 30, 0},   {"PLZ_STR", 'C', 5, 0}, {"ORT", 'C', 30, 0},  {"INHABER", 'C', 30, 0}, memo};
  if (table == "PHPRTEIL")
    return {{"PERSNUMMER", 'N', 8, 0}, {"P_NUMMER", 'N', 3, 0},  {"LFD_NUMMER", 'N', 6, 0}, {"WIEDERHOLE", 'N', 1, 0},
            {"GRUPPE2", 'N', 3, 0},    {"GRUPPE1", 'N', 3, 0},   {"JAHR", 'C', 4, 0},       {"PERIODE", 'C', 10, 0},
            {"PR_KREIS", 'C', 20, 0},  {"PRUEF_ART", 'C', 30, 0}, {"FACHRICHT", 'C', 40, 0}, {"T1_PUNKTE", 'N', 6, 2},
            {"T1_ERGEB", 'N', 6, 2},   memo};
  if (table == "PHPRNIED")
    return {{"BAV_NR", 'N', 10, 0}, {"BAV_INTERN", 'N', 3, 0}, {"PERSNUMMER", 'N', 8, 0}, {"NUM1", 'N', 2, 0},
            {"NUM2", 'N', 2, 0},    {"NUM3", 'N', 2, 0},       {"NUM4", 'N', 2, 0},       {"NUM5", 'N', 2, 0},
            {"P1", 'N', 7, 2},      {"P2", 'N', 7, 2},         {"P3", 'N', 7, 2},         {"ERFASST", 'L', 1, 0},
            {"FAKTOR", 'N', 5, 2},  {"MX_GEWICHT", 'N', 7, 2}, {"MXPLUS_GEW", 'N', 7, 2},
            {QString::fromUtf8("MÜNDL_J_N"), 'C', 1, 0}, {QString::fromUtf8("MÜND_WEGEN"), 'C', 20, 0}, memo};
  return {{"PERSNUMMER", 'N', 8, 0}, memo};  // PHPRBETE
}

// Writes folder/<table>.DBF with its FPT; rows whose "_DELETED" is true are marked deleted.
inline void writePh(const QString& folder, const QString& table, const QVector<Row>& rows,
                    const QVector<xbase::FieldDef>& fields = {}) {
  QDir().mkpath(folder);
  const QString path = folder + "/" + table + ".DBF";
  ASSERT_TRUE(xbase::Table::create(path, fields.isEmpty() ? phFields(table) : fields, xbase::Driver::Cdx, nullptr,
                                   base::CodePage::Ansi1252));
  auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  for (const Row& row : rows) {
    ASSERT_TRUE(t->appendBlank());
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (it.key() == "_DELETED") continue;
      ASSERT_TRUE(t->put(it.key(), it.value())) << it.key().toStdString();
    }
    t->putString("BEMERKUNG", "Notiz " + QString::number(t->recNo()));
    if (row.value("_DELETED").toBool()) t->deleteRecord();
  }
}

// Appends examinee records to DEVUDAZI of the data path (its tags kept current).
inline void addExaminees(const QString& dataPath, const QVector<Row>& rows) {
  for (const Row& row : rows) ASSERT_NE(test::addExaminee(dataPath, row), 0u);
}

// A private data path with DEVUDAZI and its tags, the temp folder beside it,
// an ESCAPE folder "esc/" (not yet written), trade 1 and a fixed clock.
class EscapeTest : public grading::testkit::DataPathTest {
protected:
  QString folder;
  explicit EscapeTest(QDateTime now) : now_(std::move(now)) {}
  void SetUp() override {
    DataPathTest::SetUp();
    G().GCBERUF = "1";
    G().GCTEMPPFAD = dir.path() + "/tmp/";
    QDir().mkpath(G().GCTEMPPFAD);
    folder = dir.path() + "/esc/";
    base::setFixedNow(now_);
    test::makeDevudazi(dir.path());
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    DataPathTest::TearDown();
  }

private:
  QDateTime now_;
};

} // namespace qv::escape::testkit
