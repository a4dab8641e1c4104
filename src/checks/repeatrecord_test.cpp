// The repeat record: each mode compared field by field with the previous
// record, the personnel-number and time-index rules, the note remark, the
// refusals that write nothing, a failed write that leaves no record and the
// previous one untouched, a table held elsewhere, a reader of the dBASE
// format outside our layer, a second repeat for the same attempt refused, and
// the record stopped after each of its writes.
#include "checks/repeatrecord.h"

#include "checks/checks_testing.h"
#include "platform/xbase/xbase_testing.h"
#include "tables/attempts_testing.h"
#include "tables/journal.h"
#include "tables/opendb.h"
#include "testsupport/linkkill.h"

#include <QProcess>

using namespace qv;
using namespace qv::checks;

namespace {

class Repeat : public testkit::ChecksTest {
protected:
  // The previous record (1), with a second record around it.
  void previous(const QMap<QString, QString>& fields = {}) {
    standardWeights();
    QMap<QString, QString> f{{"PERSNR", "C12345_000"}, {"TINDEX", "20240301_101010_000001_00"}, {"P1", "Meier"},
                             {"P1_G", "Schulz"}, {"PGRP", "A1"}, {"PGRP_G", "B2"},
                             {"G5_G", "    " + QString(61, ' ') + " 40  32,00 2"}, {"NOTIZ", "alte Notiz"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) f[it.key()] = it.value();
    add(f);
    add({{"NAME", "Andere, Anna"}});
    closeTable();
  }
  RepeatRequest request(RepeatMode mode) {
    RepeatRequest r;
    r.previous = 1;
    r.mode = mode;
    r.newPeriod = "2024WI";
    r.pnr = "301";
    r.pgrp = "C3";
    r.pnrG = "401";
    r.pgrpG = "D4";
    r.repeatNumber = "1";
    r.chainCount = 2;
    return r;
  }
  QMap<QString, QString> record(quint32 n) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    EXPECT_TRUE(t);
    QMap<QString, QString> out;
    if (!t || !t->goTo(n) || t->eof()) return out;
    for (int i = 0; i < t->fieldCount(); ++i) {
      const QVariant v = t->get(i);
      out[t->fieldDef(i).name] = v.typeId() == QMetaType::Bool ? (v.toBool() ? "T" : "F") : v.toString();
    }
    out["*DELETED"] = t->deleted() ? "T" : "F";
    return out;
  }
  quint32 count() {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    return t ? t->recCount() : 0;
  }
};

TEST_F(Repeat, EachModeDerivesTheRecordFieldByField) {
  struct Case {
    const char* name;
    RepeatMode mode;
    std::array<bool, 4> areas, keep;
    QMap<QString, QString> changed;  // fields that differ from the previous record
  };
  const QString g5tail = QString(61, ' ') + " 40  32,00 2";
  const Case cases[] = {
      {"part 1", RepeatMode::Part1, {}, {},
       {{"JAHR", "2024WI"}, {"PGRP", "C3"}, {"PNR", "301"}, {"P1", ""}, {"G1", ""}, {"G2", ""}, {"G3", ""},
        {"G4", ""}, {"G5", ""}, {"PP", ""}, {"VPJAHR", "2024SO"}, {"ZU1", "F"}, {"ZU2", "T"}, {"WH", "11"}}},
      {"part 2, Kundenauftrag without points", RepeatMode::Part2, {true, false, false, false}, {},
       {{"JAHR_G", "2024WI"}, {"PGRP_G", "D4"}, {"PNR_G", "401"}, {"P1_G", ""}, {"G1_G", ""}, {"PP_G", ""},
        {"G5_G", " 111" + g5tail}, {"VPJAHR", "2024SO"}, {"ZU1", "T"}, {"ZU2", "F"}, {"WH", "21"}}},
      {"both, WiSo with points", RepeatMode::Both, {false, false, false, true}, {false, false, false, true},
       {{"JAHR", "2024WI"}, {"PGRP", "C3"}, {"PNR", "301"}, {"P1", ""}, {"G1", ""}, {"G2", ""}, {"G3", ""},
        {"G4", ""}, {"G5", ""}, {"PP", ""}, {"JAHR_G", "2024WI"}, {"PGRP_G", "D4"}, {"PNR_G", "401"},
        {"P1_G", ""}, {"PP_G", ""}, {"G5_G", "111 " + g5tail}, {"VPJAHR", "2024SO"}, {"ZU1", "F"}, {"ZU2", "F"},
        {"WH", "31"}}},
  };
  // The previous record's part-2 pages are the fixture's (standardPage2):
  // their stored figures are those their examiner points give under 2024SO's
  // table (every examiner 80: 240 of 300, grade 3, weighted 96,00, 48,00,
  // 48,00 and 48,00), so every road counts them as they stand and a kept page
  // is copied as it stands.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    previous();
    const auto before = record(1);
    RepeatRequest r = request(c.mode);
    r.areas = c.areas;
    r.keepPoints = c.keep;
    const RepeatResult res = createRepeatRecord(nullptr, r);
    ASSERT_EQ(res.outcome, RepeatOutcome::Created);
    EXPECT_EQ(res.newRecord, 3u);
    auto expected = before;
    for (auto it = c.changed.begin(); it != c.changed.end(); ++it) expected[it.key()] = it.value();
    expected["PERSNR"] = "C12345_001";
    expected["TINDEX"] = "20240301_101010_000001_01";
    expected["OK"] = "F";
    expected["VRECNO"] = "1";
    const auto got = record(3);
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_EQ(got.value(it.key()).trimmed(), it.value().trimmed()) << it.key().toStdString();
    const auto closed = record(1);
    EXPECT_EQ(closed["ZU1"], "T");
    EXPECT_EQ(closed["ZU2"], "T");
    EXPECT_TRUE(G().GLDATENGEAENDERT);
  }
}

TEST_F(Repeat, PersonnelNumbers) {
  struct Case {
    const char* previous;
    const char* handed;
    const char* next;
    bool ok, replaced;
  } cases[] = {
      {"C12345_000", "", "C12345_001", true, false}, {"D98765_004", "", "D98765_005", true, false},
      {"A1_009", "", "A1_010", true, false},          {"X77", "", "X77_001", true, false},
      {"", "", "", true, false},                      {"F5_999", "", "F5_999", false, false},
      {"4711_1234", "1234", "4711_1234", true, false}, {"4711_1234", "5678", "4711_5678", true, true},
      {"4711", "5678", "4711", true, false},
  };
  for (const auto& c : cases) {
    bool ok = false, replaced = false;
    EXPECT_EQ(nextPersonnelNumber(c.previous, c.handed, &ok, &replaced), c.next) << c.previous;
    EXPECT_EQ(ok, c.ok) << c.previous;
    EXPECT_EQ(replaced, c.replaced) << c.previous;
  }
}

TEST_F(Repeat, TimeIndexNoteRemarkAndTheSpliceBox) {
  struct Case {
    int chain;
    const char* tail;
    const char* note;
    const char* expectedNote;
  } cases[] = {
      {2, "_01", "alte Notiz", "alte Notiz\r\ngleiche Wiederholerfolge >1< aufgrund besonderer Sachlage"},
      {3, "_02", "", "gleiche Wiederholerfolge >1< aufgrund besonderer Sachlage"},
      {0, "_00", "  ", "gleiche Wiederholerfolge >1< aufgrund besonderer Sachlage"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    previous({{"NOTIZ", c.note}, {"PERSNR", "4711_1234"}});
    RepeatRequest r = request(RepeatMode::Part2);
    r.areas = {true, true, true, true};
    r.chainCount = c.chain;
    r.previousRepeatDigit = "1";
    r.handedOverExamNumber = "5678";
    ASSERT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::Created);
    const auto got = record(3);
    EXPECT_TRUE(got["TINDEX"].trimmed().endsWith(c.tail));
    EXPECT_EQ(got["NOTIZ"], c.expectedNote);
    EXPECT_EQ(got["PERSNR"].trimmed(), "4711_5678");
    EXPECT_EQ(record(1)["NOTIZ"], c.note);  // the previous note is its own block
    const QStringList captions = test::boxes().captions();
    EXPECT_TRUE(captions.contains("Prüfungsnummer"));
    EXPECT_TRUE(captions.contains("Hinweis"));
  }
}

TEST_F(Repeat, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    QMap<QString, QString> previous;
    quint32 recno;
    RepeatOutcome outcome;
    const char* caption;
  } cases[] = {
      {"same period", {{"JAHR_G", "2024WI"}}, 1, RepeatOutcome::SamePeriod, "Zeitraum ändern"},
      {"no previous record", {}, 9, RepeatOutcome::Refused, "Fehler"},
      {"no time index", {{"TINDEX", ""}}, 1, RepeatOutcome::Refused, "Fehler"},
      {"counter exhausted", {{"PERSNR", "C1_999"}}, 1, RepeatOutcome::Refused, "Fehler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    previous(c.previous);
    const auto before = record(1);
    RepeatRequest r = request(RepeatMode::Part2);
    r.areas = {true, false, false, false};
    r.previous = c.recno;
    EXPECT_EQ(createRepeatRecord(nullptr, r).outcome, c.outcome);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(record(1), before);
    EXPECT_TRUE(test::boxes().captions().contains(c.caption));
    EXPECT_FALSE(G().GLDATENGEAENDERT);
  }
}

// The previous note's block says it runs past the end of the memo file: the
// repeat record is refused with a box that names the note, nothing written.
TEST_F(Repeat, ANoteThatCannotBeReadWholeIsNamedAndNothingWritten) {
  previous({{"NAME", "Notiz, Nora"}, {"NOTIZ", "alte Notiz der Nora"}});
  const QString fpt = xbase::findFileNoCase(dir.filePath("DEVUDAZI.FPT"));
  QByteArray memo = test::readFile(fpt);
  const qsizetype at = memo.indexOf("alte Notiz der Nora");
  ASSERT_GE(at, 8);
  // The length in the block's header (big-endian, the 4 bytes before the text).
  memo[at - 4] = char(0x00);
  memo[at - 3] = char(0x7F);
  memo[at - 2] = char(0xFF);
  memo[at - 1] = char(0xFF);
  test::writeFile(fpt, memo);
  const auto before = record(1);
  RepeatRequest r = request(RepeatMode::Part2);
  r.areas = {true, false, false, false};
  EXPECT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::Refused);
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(record(1), before);
  EXPECT_EQ(test::readFile(fpt), memo);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  const QString text = test::boxes().shown().last().text;
  EXPECT_TRUE(text.contains("Die Notiz des Prüflings Notiz, Nora (Satz 1)")) << text.toStdString();
  EXPECT_TRUE(text.contains("nicht vollständig")) << text.toStdString();
  EXPECT_FALSE(G().GLDATENGEAENDERT);
}

TEST_F(Repeat, AFailedWriteLeavesNoRecordAndThePreviousUntouched) {
  previous();
  const auto before = record(1);
  checks::testing::failWriteNumber(60);
  RepeatRequest r = request(RepeatMode::Both);
  r.areas = {true, true, false, false};
  const RepeatResult res = createRepeatRecord(nullptr, r);
  checks::testing::failWriteNumber(0);
  EXPECT_EQ(res.outcome, RepeatOutcome::WriteFailed);
  // The new record is built whole before it is appended: nothing of it stays.
  EXPECT_EQ(count(), 2u);
  EXPECT_TRUE(record(3).isEmpty());
  EXPECT_EQ(record(1), before);
  EXPECT_FALSE(G().GLDATENGEAENDERT);
}

// On a full disk the note is written but the new record cannot be appended:
// the road says the change stays noted (not that nothing was made), and the
// next opening of the table makes the record from the note.
TEST_F(Repeat, AFullDiskLeavesTheChangeNotedForTheNextOpening) {
  previous();
  RepeatRequest r = request(RepeatMode::Both);
  r.areas = {true, true, false, false};
  // The disk fills up at a growing point: first the note cannot be written
  // (nothing made), then the note is whole and the record cannot follow.
  RepeatResult res;
  for (qint64 budget = 0; budget < (1 << 20); budget += 512) {
    xbase::detail::setGrowthBudgetForTests(budget);
    res = createRepeatRecord(nullptr, r);
    xbase::detail::setGrowthBudgetForTests(-1);
    DATABASECLOSE();
    if (res.outcome != RepeatOutcome::WriteFailed) break;
    ASSERT_EQ(count(), 2u);
    ASSERT_FALSE(tables::changeNoted(dir.path() + u'/', "DEVUDAZI"));
  }
  EXPECT_EQ(res.outcome, RepeatOutcome::Noted);
  EXPECT_TRUE(tables::changeNoted(dir.path() + u'/', "DEVUDAZI"));
  EXPECT_EQ(count(), 2u);
  tables::testkit::startUp(dir.path() + u'/');
  EXPECT_EQ(count(), 3u);
  EXPECT_FALSE(tables::changeNoted(dir.path() + u'/', "DEVUDAZI"));
}

TEST_F(Repeat, ATableHeldElsewhereWritesNothing) {
  previous();
  auto held = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(held);
  RepeatRequest r = request(RepeatMode::Part1);
  EXPECT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::NotOpened);
  held->close();
  EXPECT_EQ(count(), 2u);
}

TEST_F(Repeat, AnOutsideReaderSeesTheNewRecordAndItsMemo) {
  previous();
  RepeatRequest r = request(RepeatMode::Part2);
  r.areas = {true, false, false, false};
  r.previousRepeatDigit = "1";
  ASSERT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::Created);
  QProcess p;
  p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                      "import sys, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1], encoding='cp850', char_decode_errors='replace')\n"
                      "r = list(t)[2]\n"
                      "print(r['WH'], r['VRECNO'], r['NOTIZ'].replace('\\r\\n', '|'))\n",
                      dir.filePath("DEVUDAZI.DBF")});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            "21 1 alte Notiz|gleiche Wiederholerfolge >1< aufgrund besonderer Sachlage")
      << p.readAllStandardError().toStdString();
}

TEST_F(Repeat, ASecondRepeatOfTheSameAttemptIsRefusedWithABox) {
  // A colleague's dialog made the repeat record first, or the attempt was
  // closed in both parts since the dialog read it: the clerk's Create writes
  // nothing and says why.
  struct Case {
    const char* name;
    bool colleagueMadeIt;
    QMap<QString, QString> previousFields;
    const char* says;
  } cases[] = {
      {"a colleague made the repeat record", true, {}, "bereits ein Datensatz für die Wiederholungsprüfung angelegt (Satz 3)"},
      {"the attempt closed meanwhile", false, {{"ZU1", "T"}, {"ZU2", "T"}}, "ist inzwischen in beiden Teilen abgeschlossen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    previous(c.previousFields);
    RepeatRequest r = request(RepeatMode::Part2);
    r.areas = {true, false, false, false};
    if (c.colleagueMadeIt) {
      ASSERT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::Created);
    }
    const quint32 records = count();
    const auto first = record(1);
    test::boxes().clear();
    G().GLDATENGEAENDERT = false;
    EXPECT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::Refused);
    EXPECT_EQ(count(), records);
    EXPECT_EQ(record(1), first);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Wiederholung"});
    const QString text = test::boxes().shown().value(0).text;
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_FALSE(G().GLDATENGEAENDERT);
  }
}

TEST_F(Repeat, StoppedAfterAnyWriteTheNextStartFindsTheOldOrTheNewAttemptsWhole) {
  previous();
  const QString folder = G().GCDATENPFAD;
  ASSERT_TRUE(tables::testkit::buildExamineeTags(folder));
  const auto start = test::snapshotTree(folder);
  const auto old1 = record(1), old2 = record(2);
  RepeatRequest r = request(RepeatMode::Part2);
  r.areas = {true, false, true, false};
  r.keepPoints = {false, false, true, false};
  r.previousRepeatDigit = "1";  // the note gets its remark: a memo written too
  // The whole run: its writes counted, its result kept.
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_EQ(createRepeatRecord(nullptr, r).outcome, RepeatOutcome::Created);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const auto new1 = record(1), new3 = record(3);
  ASSERT_EQ(new1["ZU1"], "T");
  ASSERT_EQ(new3["VRECNO"], "1");
  ASSERT_GT(total, 3);
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    createRepeatRecord(nullptr, r);
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(folder);
    EXPECT_EQ(record(2), old2);
    if (count() == 2u) {
      ++olds;
      EXPECT_EQ(record(1), old1);
    } else {
      ++news;
      EXPECT_EQ(count(), 3u);
      EXPECT_EQ(record(1), new1);
      EXPECT_EQ(record(3), new3);
    }
    EXPECT_EQ(tables::testkit::tagsMisfit(folder), QString());
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// Folders under every fixed name of the change note (DEVUDAZI.AEN,
// DEVUDAZI.1.AEN ... DEVUDAZI.7.AEN): the repeat record notes its change
// under a name of its run's own and is made; the folders stay, no note is left.
TEST_F(Repeat, FoldersUnderEveryNameOfTheNoteStopNoRepeat) {
  previous();
  const QString folder = G().GCDATENPFAD;
  const QStringList planted = tables::journalNames(folder + "DEVUDAZI.AEN");
  for (const QString& n : planted) ASSERT_TRUE(QDir().mkdir(n));
  EXPECT_EQ(createRepeatRecord(nullptr, request(RepeatMode::Part2)).outcome, RepeatOutcome::Created);
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(record(3)["VRECNO"], "1");
  for (const QString& n : planted) EXPECT_TRUE(QFileInfo(n).isDir()) << n.toStdString();
  QStringList left;
  for (const QString& f : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    if (!tables::tokenOfJournalName(folder + "DEVUDAZI.AEN", folder + f).isEmpty()) left << f;
  EXPECT_EQ(left, QStringList());
}

// On a file server that refuses rename flags but keeps hard links, the
// repeat record killed right after the link of its note's name (before the
// note's name beside it went): the next start takes the note as the clerk's
// own and finishes the new attempt, every file under one name.
TEST_F(Repeat, KilledBetweenTheLinkAndTheUnlinkOfItsNotesNameTheNextStartFinishesIt) {
  previous();
  const QString folder = G().GCDATENPFAD;
  ASSERT_TRUE(tables::testkit::buildExamineeTags(folder));
  const auto start = test::snapshotTree(folder);
  RepeatRequest r = request(RepeatMode::Part2);
  r.areas = {true, false, true, false};
  r.keepPoints = {false, false, true, false};
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed after link " + std::to_string(k));
    tables::testkit::restoreTree(folder, start);
    const int code = test::killedAfterLink(k, [&] { createRepeatRecord(nullptr, r); });
    if (code == 1) break;
    ASSERT_EQ(code, 7);
    ++kills;
    tables::testkit::startUp(folder);
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(record(1)["ZU1"], "T");
    EXPECT_EQ(record(3)["VRECNO"], "1");
    EXPECT_EQ(tables::testkit::tagsMisfit(folder), QString());
    EXPECT_EQ(test::manyNamed(folder).join(" ; ").toStdString(), "");
  }
  EXPECT_GE(kills, 1);
}

} // namespace
