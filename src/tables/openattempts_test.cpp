// The start-up's closing of an earlier attempt that a complete later attempt
// already follows: only the shapes the repeat record, the copy under a new
// number and the carry-over leave behind are closed; a link to another
// examinee, a deleted follower or a mere coupling leaves the record alone.
#include "tables/openattempts.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using Fields = QMap<QString, QString>;

// The earlier attempt: both parts with results, open.
const Fields kEarlier{{"NAME", "Adler, Anna"}, {"AVNR", "47110"},  {"JAHR", "2023SO"}, {"PNR", "12"},
                     {"GGW", "x"},            {"PP", "30,00"},   {"JAHR_G", "2024SO"}, {"PNR_G", "7"},
                     {"GGW_G", "y"},          {"PP_G", "40,00"}, {"TINDEX", "20230101_101010_000001_00"},
                     {"PERSNR", "A47110_000"}};

// Copies f and overwrites or adds each key of changes, so a case names only the fields in which it
// differs from the record it starts from.
Fields with(Fields f, const Fields& changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it) f[it.key()] = it.value();
  return f;
}

// Each case works on a fresh DEVUDAZI in a temporary folder; folder carries a trailing '/' after
// the folder's path.
class OpenAttempts : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString folder;
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    folder = dir.path() + u'/';
    ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  }
  void TearDown() override { resetGlobals(); }
  // Appends one record filled whole through appendWith: a logical field ('L') is true only for the
  // text "T", and any string that cannot be put fails the append. With deleted, the record is
  // marked deleted inside the fill.
  void add(const Fields& f, bool deleted = false) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->appendWith([&](xbase::Table& r) {
      for (auto it = f.begin(); it != f.end(); ++it) {
        const int i = r.fieldIndex(it.key());
        if (r.fieldDef(i).type == 'L') r.putLogical(i, it.value() == "T");
        else if (!r.putString(i, it.value())) return false;
      }
      return !deleted || r.deleteRecord();
    }));
  }
  // True only when record recno can be reached and both ZU1 and ZU2 are set; it reads the file
  // anew through a second, non-exclusive open.
  bool closed(quint32 recno) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    return t->goTo(recno) && t->getLogical(QStringLiteral("ZU1")) && t->getLogical(QStringLiteral("ZU2"));
  }
};

TEST_F(OpenAttempts, OnlyTheShapesTheRoadsLeaveCloseTheEarlierAttempt) {
  // The repeat: VRECNO 1 names the earlier record, which is always appended first. VPJAHR 2024SO
  // is the earlier record's JAHR_G period. TINDEX keeps the stem 20230101_101010_000001 with the
  // suffix _01. WH and ZU1 are set, and the new second part is left without results.
  const Fields repeat = with(kEarlier, {{"JAHR_G", "2025SO"}, {"PNR_G", "8"}, {"WH", "21"}, {"VPJAHR", "2024SO"},
                                        {"VRECNO", "1"}, {"ZU1", "T"}, {"TINDEX", "20230101_101010_000001_01"},
                                        {"PERSNR", "A47110_001"}, {"GGW_G", ""}, {"PP_G", ""}});
  // A record under another training-contract number holding first-part values of its own; alone it
  // shares no part with the earlier attempt.
  const Fields prepared{{"NAME", "Adler, Anna"}, {"AVNR", "5000"}, {"JAHR", "2024SO"}, {"PNR", "3"}};
  struct Case {
    const char* name;
    Fields later;
    bool laterDeleted;
    bool closes;
  } cases[] = {
      {"the repeat record", repeat, false, true},
      {"the copy under a new number", with(kEarlier, {{"AVNR", "4711A"}, {"VRECNO", "1"}}), false, true},
      {"the prepared record that took both parts",
       with(prepared, {{"VRECNO", "1"}, {"JAHR", "2023SO"}, {"PNR", "12"}, {"GGW", "x"}, {"PP", "30,00"}, {"JAHR_G", "2024SO"},
                       {"PNR_G", "7"}, {"GGW_G", "y"}, {"PP_G", "40,00"}}),
       false, true},
      {"a deleted repeat record", repeat, true, false},
      {"a repeat record of another examinee", with(repeat, {{"NAME", "Berg, Bernd"}}), false, false},
      {"a repeat record of another time index", with(repeat, {{"TINDEX", "20220101_090909_000002_01"}}), false, false},
      {"a prepared record linked without the points", with(prepared, {{"VRECNO", "1"}}), false, false},
      {"a copy that differs beyond its number", with(kEarlier, {{"AVNR", "4711A"}, {"VRECNO", "1"}, {"PP", "31,00"}}), false,
       false},
  };
  // Each case removes and recreates DEVUDAZI, so the earlier attempt is always record 1 and the
  // follower record 2, whatever the previous case left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    QFile::remove(dir.filePath("DEVUDAZI.DBF"));
    QFile::remove(dir.filePath("DEVUDAZI.FPT"));
    SetUp();
    add(kEarlier);
    add(c.later, c.laterDeleted);
    const QVector<quint32> done = tables::finishOpenAttempts(folder);
    // The answer lists only record 1 when it is closed; a case that must leave it alone expects an
    // empty answer.
    EXPECT_EQ(done, c.closes ? QVector<quint32>{1} : QVector<quint32>{});
    EXPECT_EQ(closed(1), c.closes);
    // A second start finds nothing more to do.
    EXPECT_TRUE(tables::finishOpenAttempts(folder).isEmpty());
  }
}

} // namespace
