// The start-up reads no meaning into the examinee table: a reorganisation's
// pack followed by a start changes no attempt (the links name their own
// attempts across the pack), and the shapes a stopped road once left (a copy
// under a new number beside its open original, a prepared record that took
// the points) are left as they stand when no note names them.
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/reindex.h"
#include "shell/shell_testing.h"
#include "tables/attempts_testing.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using Fields = QMap<QString, QString>;

// Every record as text, field by field, with its deleted mark.
QStringList records(const QString& folder) {
  QStringList out;
  auto t = xbase::Table::open(folder + "DEVUDAZI", {defaultXbaseDriver(), false, true});
  if (!t) return {"<none>"};
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    QString line = t->deleted() ? "*" : " ";
    for (int i = 0; i < t->fieldCount(); ++i) line += u'|' + t->getString(i).trimmed();
    out << line;
  }
  return out;
}

TEST(StartUpAttempts, APackThenAStartChangesNoAttemptAndLinksNameTheirOwn) {
  QTemporaryDir dir;
  resetGlobals();
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  const QString folder = dir.path() + u'/';
  G().GCDATENPFAD = G().GCPROGRAMMPFAD = folder;
  ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  const Fields fischer{{"NAME", "Fischer, Fritz"}, {"AVNR", "4711"}, {"JAHR", "2023SO"}, {"PNR", "12"}, {"GGW", "x"},
                       {"PP", "30,00"},           {"JAHR_G", "2024SO"}, {"PNR_G", "7"}};
  Fields copy = fischer;
  copy["AVNR"] = "4711A";
  copy["VRECNO"] = "3";
  Fields prepared{{"NAME", "Hoffmann, Hanna"}, {"AVNR", "5000"}, {"JAHR", "2023SO"}, {"PNR", "12"}, {"GGW", "x"}, {"PP", "30,00"}};
  Fields hoffmann = prepared;
  hoffmann["AVNR"] = "4999";
  prepared["VRECNO"] = "5";
  // 1 Müller and 2 Schmidt deleted (colleagues' deletions); 3 Fischer open,
  // 4 his copy under a new number linked to him; 5 Hoffmann open, 6 the
  // prepared record that took her points.
  const std::vector<std::pair<Fields, bool>> rows{{{{"NAME", "Müller, Max"}, {"AVNR", "1"}}, true},
                                                  {{{"NAME", "Schmidt, Sara"}, {"AVNR", "2"}}, true},
                                                  {fischer, false},
                                                  {copy, false},
                                                  {hoffmann, false},
                                                  {prepared, false}};
  {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
    for (const auto& [f, deleted] : rows)
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) {
        for (auto it = f.begin(); it != f.end(); ++it)
          if (!r.putString(it.key(), it.value())) return false;
        return !deleted || r.deleteRecord();
      }));
  }
  ASSERT_TRUE(tables::testkit::buildExamineeTags(folder));
  test::StandInShell shell;
  test::ReportCloser reports;
  // The reorganisation packs the table; the links follow their records.
  ASSERT_TRUE(REORG(&shell, "DEVUDAZI")) << (test::boxes().shown().isEmpty() ? std::string() : test::boxes().shown().last().text.toStdString());
  DATABASECLOSE();
  const QStringList packed = records(folder);
  ASSERT_EQ(packed.size(), 4);
  {
    auto t = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    t->goTo(2);
    EXPECT_EQ(t->getString("NAME").trimmed(), "Fischer, Fritz");
    EXPECT_EQ(qint64(t->getNumber("VRECNO")), 1);  // Fischer, now record 1
    t->goTo(4);
    EXPECT_EQ(qint64(t->getNumber("VRECNO")), 3);  // Hoffmann, now record 3
    for (quint32 r : {1u, 3u}) {
      t->goTo(r);
      EXPECT_FALSE(t->getLogical("ZU1") || t->getLogical("ZU2")) << r;
    }
  }
  // The start: nothing changes, no record is closed.
  EXPECT_TRUE(INDEX_PRUEF(shell));
  DATABASECLOSE();
  EXPECT_EQ(records(folder), packed);
  resetGlobals();
}

} // namespace
