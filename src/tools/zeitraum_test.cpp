// Deleting old exam periods: the year limit, which records and folders go,
// the folder questions, the new earliest periods, and that a table held
// elsewhere changes nothing.
#include "platform/base/clock.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "tables/attempts_testing.h"
#include "tables/opendb.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "shell/shell_testing.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"
#include "tools/zeitraum.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Driver;
using xbase::Table;

// The limit is 2021SO. Periods compare as text, so "2021WI" lies after "2021SO" because 'W' sorts
// after 'S'. So (2021SO, 2021WI) keeps a recent part 2, while two blank periods never expire.
TEST(PeriodRecordExpired, EverySetPeriodMustBeOld) {
  struct Case {
    const char *jahr, *jahrG;
    bool expired;
  } cases[] = {{"2021SO", "", true},       {"2020WI", "2021SO", true}, {"2021WI", "2022SO", false},
               {"2021SO", "2021WI", false}, {"", "2021SO", true},       {"2024SO", "", false},
               {"", "", false},             {"2019WI", "2025SO", false}};
  for (const Case& c : cases)
    EXPECT_EQ(periodRecordExpired(QString::fromUtf8(c.jahr), QString::fromUtf8(c.jahrG), QStringLiteral("2021SO")),
              c.expired)
        << c.jahr << "|" << c.jahrG;
}

// One old and one recent period: the record stays (its recent part's data
// would go with it) and is counted apart for the closing box.
TEST(PeriodRecordExpired, OneOldAndOneRecentPeriodIsKeptAndCounted) {
  struct Case {
    const char *jahr, *jahrG;
    bool kept;
  } cases[] = {{"2019WI", "2025SO", true}, {"2025SO", "2019WI", true}, {"2021SO", "2021WI", true},
               {"2020WI", "2021SO", false}, {"2021WI", "2022SO", false}, {"2019WI", "", false},
               {"", "2025SO", false},       {"", "", false}};
  // Every kept case is also checked as not expired. So one record can never be counted as kept and
  // deleted at once.
  for (const Case& c : cases) {
    const QString a = QString::fromUtf8(c.jahr), b = QString::fromUtf8(c.jahrG), limit = QStringLiteral("2021SO");
    EXPECT_EQ(periodRecordKeptForRecent(a, b, limit), c.kept) << c.jahr << "|" << c.jahrG;
    if (c.kept) {
      EXPECT_FALSE(periodRecordExpired(a, b, limit)) << c.jahr << "|" << c.jahrG;
    }
  }
}

// The clock is fixed to 1 March 2026, so the refusal limit is 2022 (2026 - 4). Both earliest
// periods start at 2018SO, and every run must change them or leave them visibly alone. The six
// named records cover old, limit, recent, part-1-only, mixed and empty periods.
class Zeitraum : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  bool busy = false;
  QStringList controls;
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    G().GCDATENPFAD = dir.path() + u'/';
    G().GCZEITQV1 = G().GCZEITQV2 = QStringLiteral("2018SO");
    base::setFixedNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    test::boxes().clear();
    ASSERT_TRUE(Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), Driver::Cdx));
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, false});
    const char* rows[][3] = {{"alt", "2020WI", ""},         {"grenze", "2021SO", "2021SO"}, {"neu", "2021WI", "2022SO"},
                             {"nur-t1-neu", "2024SO", ""}, {"gemischt", "2019SO", "2025WI"}, {"leer", "", ""}};
    for (auto& r : rows) {
      t->appendBlank();
      t->putString("NAME", r[0]);
      t->putString("JAHR", r[1]);
      t->putString("JAHR_G", r[2]);
    }
    // "Tabellen" begins with letters, which sort after any year, so it counts as a folder after
    // the limit and is never offered for deletion.
    for (const char* f : {"2022WI", "2019SO", "2021SO", "2020WI", "2021WI", "Tabellen"}) QDir(dir.path()).mkdir(f);
  }
  void TearDown() override {
    base::setFixedNow({});
    resetGlobals();
  }
  // Each setControls call is recorded as "aus" (off) or "an" (on). busy is a fixture member so the
  // tests can see it fall back to false.
  PeriodDeletion run(const QString& limit, test::StandInShell& shell) {
    return PSHDELZEITRAUM(&shell, limit, [this](bool on) { controls << (on ? "an" : "aus"); }, busy);
  }
  QStringList names() {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, false, true});
    QStringList n;
    for (t->goTop(); !t->eof(); t->skip()) n << t->getString("NAME").trimmed();
    return n;
  }
};

// 2022SO reaches the year limit, so the run refuses before asking anything. The controls are never
// toggled and all six records stay.
TEST_F(Zeitraum, RefusesTheLastFourYears) {
  test::StandInShell shell;
  EXPECT_FALSE(run(QStringLiteral("2022SO"), shell).ran);
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Das geht nicht !");
  EXPECT_EQ(test::boxes().shown()[0].text,
            QString::fromUtf8("Die letzten 4 Jahre, einschließlich 2022, können hier nicht eleminiert werden!\r\n"
                              "Wählen Sie einen Zeitraum unter >2022<"));
  EXPECT_TRUE(controls.isEmpty());
  EXPECT_EQ(names().size(), 6);
}

TEST_F(Zeitraum, DeletesOldRecordsAndFoldersUntilNo) {
  // Start, notice, folders 2020WI (yes) and 2021SO (no). 2019SO is not asked
  // for: "gemischt" (2019SO, 2025WI) is kept and still needs its tables.
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::No);
  test::StandInShell shell;
  test::ReportCloser closer;
  const PeriodDeletion r = run(QStringLiteral("2021SO"), shell);
  EXPECT_TRUE(r.ran);
  // Only "alt" (2020WI) and "grenze" (2021SO, 2021SO) have every set period at or before 2021SO.
  // Of the folders, only 2020WI is removed before the "No" answer.
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(r.folders, 1);
  // "gemischt" (2019SO, 2025WI) stays for its recent part 2 and is counted.
  EXPECT_EQ(r.keptRecent, 1);
  EXPECT_EQ(names(), (QStringList{"neu", "nur-t1-neu", "gemischt", "leer"}));
  EXPECT_FALSE(QDir(dir.filePath("2020WI")).exists());
  for (const char* f : {"2019SO", "2021SO", "2021WI", "2022WI", "Tabellen"}) EXPECT_TRUE(QDir(dir.filePath(f)).exists()) << f;
  EXPECT_EQ(r.keptFolders, QStringList{"2019SO"});
  for (const auto& shown : test::boxes().shown()) EXPECT_FALSE(shown.text.contains(">2019SO< wird jetzt")) << shown.text.toStdString();
  // One reindex, because records were removed. A run that removes none asks for no reindex.
  EXPECT_EQ(shell.reindexCalls.size(), 1);
  // The first staying folder of the listing becomes the earliest period of both parts.
  EXPECT_TRUE(G().GCZEITQV1 == "2021WI" || G().GCZEITQV1 == "2022WI");
  EXPECT_EQ(G().GCZEITQV2, G().GCZEITQV1);
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "ZeitQV1", false), G().GCZEITQV1);
  // The window is switched off once after the year check and back on once at the very end.
  EXPECT_EQ(controls, (QStringList{"aus", "an"}));
  EXPECT_FALSE(busy);
  EXPECT_TRUE(test::boxes().shown().back().text.startsWith(
      QString::fromUtf8("Vorgang beendet.\r\nEs wurden >1< Zeitraumordner\r\nund >2< Prüflinge aus den Daten entfernt.")));
  EXPECT_TRUE(test::boxes().shown().back().text.contains(
      QString::fromUtf8(">1< Prüflinge mit einem Zeitraum bis >2021SO< und einem späteren Zeitraum wurden behalten.")))
      << test::boxes().shown().back().text.toStdString();
  EXPECT_TRUE(test::boxes().shown().back().text.contains(
      QString::fromUtf8("Die Zeitraumordner >2019SO< wurden nicht gelöscht: behaltene Prüflinge werden noch mit ihren "
                        "Gruppendateien berechnet.")));
}

TEST_F(Zeitraum, StoppedAfterAnyWriteTheOldPeriodsRecordsGoAllOrNone) {
  // The records of the old periods are marked deleted as one noted change:
  // stopped after any write, the next start finds all of them or none.
  const QString folder = dir.path() + u'/';
  // The live list walks record numbers and skips deleted marks. So it also sees a run stopped
  // between marking and packing.
  const auto live = [&] {
    QStringList n;
    auto t = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, false, true});
    for (quint32 r = 1; r <= t->recCount(); ++r)
      if (t->goTo(r) && !t->deleted()) n << t->getString("NAME").trimmed();
    return n;
  };
  const auto runOnce = [&] {
    test::boxes().clear();
    for (int i = 0; i < 4; ++i) test::boxes().answer(desktop::Yes);
    test::boxes().answer(desktop::No);
    test::StandInShell shell;
    test::ReportCloser closer;
    run(QStringLiteral("2021SO"), shell);
    DATABASECLOSE();
  };
  const auto start = test::snapshotTree(folder);
  const QStringList before = live();
  // A limit far above any real count lets the first run finish while counting its writes. That
  // total bounds the stop points tried below.
  xbase::detail::setWriteLimitForTests(1 << 30);
  runOnce();
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  const QStringList after = live();
  ASSERT_EQ(after, (QStringList{"neu", "nur-t1-neu", "gemischt", "leer"}));
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    // Each pass restores the untouched folder tree, stops the run after n writes, and then calls
    // startUp, which plays the next program start that finds any standing note. The result must
    // equal either the old list or the full result.
    xbase::detail::setWriteLimitForTests(n);
    runOnce();
    xbase::detail::setWriteLimitForTests(-1);
    tables::testkit::startUp(folder);
    const QStringList now = live();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << now.join(' ').toStdString();
  }
  // Both outcomes must occur, so the stop points really fall before and after the change takes
  // effect.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(Zeitraum, TableHeldElsewhereChangesNothing) {
  // A second open handle keeps OPENDB from holding the table. After the first "Yes", the run ends
  // with ran false: no record or folder goes, the earliest period stays 2018SO, no reindex is
  // asked, and the controls still go off and on.
  auto held = Table::open(dir.filePath("DEVUDAZI"), {Driver::Cdx, true, true});
  ASSERT_TRUE(held);
  test::boxes().answer(desktop::Yes);
  test::StandInShell shell;
  EXPECT_FALSE(run(QStringLiteral("2021SO"), shell).ran);
  held.reset();
  EXPECT_EQ(names().size(), 6);
  EXPECT_TRUE(QDir(dir.filePath("2019SO")).exists());
  EXPECT_EQ(G().GCZEITQV1, "2018SO");
  EXPECT_TRUE(shell.reindexCalls.isEmpty());
  EXPECT_EQ(controls, (QStringList{"aus", "an"}));
}
