// The index rebuild with each caller's arguments, its reports and marker, the
// index check at start-up, a table held by a second process, and runs of the
// reorganisation and the rebuild killed at each step.
#include "platform/os/ownwork.h"
#include "testsupport/otheruser.h"
#include "shell/reindex.h"

#include "dialogs/dlgfeedback.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "tables/datpruef.h"
#include "tables/journal.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/rebuildjournal.h"
#include "tables/tabledriver.h"
#include "tables/twostarts_testing.h"
#include "testsupport/testenv.h"
#include "platform/os/datagate.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;
using qv::xbase::Driver;
using qv::xbase::OpenOptions;
using qv::xbase::Table;

namespace {

const QStringList kDevudaziTags{"INNR", "INNRG2", "INNAME", "INAVNR", "INTIND"};

class Rebuild : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString path;
  test::StandInShell shell;
  // The default arguments are those of the interface.
  ShellServices& svc() { return shell; }

  void SetUp() override {
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    G().GCPROGRAMMPFAD = path + "prog/";
    QDir().mkpath(G().GCPROGRAMMPFAD);
    SETDEFAULTDRIVER(xbase::driverName(GetParam()));
    tables::setRetryWait([] {});
  }
  void TearDown() override {
    SETANFORDERUNGSPRUEFUNG({});
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  Driver driver() const { return GetParam(); }
  QString ext() const { return xbase::tagExtension(driver()); }
  QString memoExt() const { return xbase::memoExtension(driver()); }

  // Both tables: n examinees (every third deleted, names with notes), two examiners.
  void makeTables(int n, bool withDeleted = true) {
    ASSERT_TRUE(Table::create(path + "DEVUDAZI", DBSTRUC_DEVUDAZI(), driver()));
    ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), driver()));
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
    for (int i = 1; i <= n; ++i) {
      t->appendBlank();
      t->putString("NAME", QString("Name %1").arg(i, 4, 10, QChar('0')));
      t->putString("AVNR", QString::number(100 + i));
      t->putString("NOTIZ", QString("Notiz von Name %1").arg(i, 4, 10, QChar('0')));
      if (withDeleted && i % 3 == 0) t->deleteRecord();
    }
    t->close();
    auto p = Table::open(path + "PRUEFER", OpenOptions{driver(), true, false});
    for (const char* name : {"Schmidt", "Albers"}) {
      p->appendBlank();
      p->putString("PRNAME", name);
    }
  }
  QStringList tagFiles() const {
    QStringList out = QDir(path).entryList({"*.NTX", "*.CDX"}, QDir::Files, QDir::Name);
    for (QString& f : out) f = f.toUpper();
    return out;
  }
  QByteArray bytes(const QString& tag) const { return test::readFile(path + tag + ext()); }
  QStringList captions() const { return test::boxes().captions(); }
  QStringList texts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
  static QStringList sorted(QStringList l) {
    l.sort();
    return l;
  }
  QStringList allTagFiles() const {
    QStringList out;
    for (const TagSpec& t : INDEXTAGS()) out << t.name + ext();
    return sorted(out);
  }
};

} // namespace

TEST_P(Rebuild, NoAtTheQuestionChangesNothing) {
  makeTables(6);
  test::writeFile(path + "INNR" + ext(), "alt");
  test::writeFile(G().GCPROGRAMMPFAD + "Reindex.dat");
  const QByteArray before = test::readFile(path + "DEVUDAZI.DBF");
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(svc().REINDEX(true, "", "", true));
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_EQ(texts(), QStringList{"Wünschen Sie eine erneute Indizierung ?"});
  EXPECT_TRUE(shell.menu.isEmpty());
  EXPECT_TRUE(shell.pointer.isEmpty());
  EXPECT_EQ(bytes("INNR"), "alt");
  EXPECT_EQ(test::readFile(path + "DEVUDAZI.DBF"), before);
  EXPECT_TRUE(QFile::exists(G().GCPROGRAMMPFAD + "Reindex.dat"));
}

TEST_P(Rebuild, AllTablesPackedAllTagsBuiltForeignIndexFilesGoneAndTheMarkerErased) {
  makeTables(9);
  test::writeFile(path + "FREMD" + ext());
  test::writeFile(G().GCPROGRAMMPFAD + "Reindex.dat");
  test::ReportCloser reports;
  EXPECT_TRUE(svc().REINDEX(false, "", "", true));
  EXPECT_EQ(tagFiles(), allTagFiles());
  EXPECT_EQ(Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true})->recCount(), 6u);
  EXPECT_FALSE(QFile::exists(G().GCPROGRAMMPFAD + "Reindex.dat"));
  EXPECT_EQ(shell.menu, (QStringList{"reduced", "full"}));
  EXPECT_EQ(shell.pointer, (QStringList{"hourglass", "arrow"}));
  EXPECT_EQ(shell.status.last(), "Ende der Indizierung");
  EXPECT_EQ(captions(), QStringList{"Hinweis"});  // the chain check's opening notice only
  EXPECT_TRUE(reports.texts.isEmpty());
  // The tags are those of the packed table.
  auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true});
  ASSERT_TRUE(t->openTag(path + "INNAME"));
  t->setOrder("INNAME");
  ASSERT_TRUE(t->seek("NAME 0007"));
  EXPECT_EQ(t->getString("NOTIZ"), "Notiz von Name 0007");
}

// Folders under every fixed name of the swap's note and of the change note
// (DEVUDAZI.JNL, DEVUDAZI.1.JNL ... DEVUDAZI.7.JNL, the same under .AEN):
// the pack and the tag rebuild still note their swap, under a name of their
// run's own, and run; the folders stay, and no note is left.
TEST_P(Rebuild, FoldersUnderEveryNameOfTheNotesStopNeitherThePackNorTheRebuild) {
  makeTables(9);
  QStringList planted;
  for (const char* ext : {".JNL", ".AEN"}) planted << tables::journalNames(path + "DEVUDAZI" + ext);
  for (const QString& n : planted) ASSERT_TRUE(QDir().mkdir(n));
  test::ReportCloser reports;
  EXPECT_TRUE(svc().REINDEX(false, "", "", true));
  EXPECT_EQ(tagFiles(), allTagFiles());
  EXPECT_EQ(Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true})->recCount(), 6u);
  for (const QString& n : planted) EXPECT_TRUE(QFileInfo(n).isDir()) << n.toStdString();
  QStringList left;
  for (const QString& f : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    for (const char* ext : {".JNL", ".AEN"})
      if (!tables::tokenOfJournalName(path + "DEVUDAZI" + ext, path + f).isEmpty()) left << f;
  EXPECT_EQ(left, QStringList());
}

TEST_P(Rebuild, TheExaminerTableAloneBuildsOnlyItsTag) {
  makeTables(6);
  ASSERT_TRUE(svc().REINDEX(false));
  const QByteArray innr = bytes("INNR");
  test::writeFile(path + "FREMD" + ext());
  int requirementChecks = 0;
  SETANFORDERUNGSPRUEFUNG([&](desktop::Window*) { ++requirementChecks; return QString(); });
  QFile::remove(path + "INPRNAME" + ext());
  test::boxes().clear();
  EXPECT_TRUE(svc().REINDEX(false, "PRUEFER"));
  EXPECT_TRUE(QFile::exists(path + "INPRNAME" + ext()));
  EXPECT_TRUE(QFile::exists(path + "FREMD" + ext()));
  EXPECT_EQ(bytes("INNR"), innr);
  EXPECT_EQ(requirementChecks, 0);
  EXPECT_TRUE(captions().isEmpty());
}

TEST_P(Rebuild, OneNamedTagIsBuiltAloneUnlessThePackRemovesRecords) {
  // The archiving's call: the examinee table, INTIND, no chain check.
  for (bool withDeleted : {false, true}) {
    SCOPED_TRACE(withDeleted);
    QDir(path).removeRecursively();
    QDir().mkpath(G().GCPROGRAMMPFAD);
    os::reopenDataRoot();  // a data folder made anew, as a new start finds it
    makeTables(6, withDeleted);
    ASSERT_TRUE(svc().REINDEX(false, "", "", false));
    if (withDeleted) {
      auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
      t->goTo(2);
      t->deleteRecord();
    }
    test::writeFile(path + "FREMD" + ext());
    const QByteArray innr = bytes("INNR");
    int requirementChecks = 0;
    SETANFORDERUNGSPRUEFUNG([&](desktop::Window*) { ++requirementChecks; return QString(); });
    test::boxes().clear();
    EXPECT_TRUE(svc().REINDEX(false, "DEVUDAZI", "INTIND", false));
    EXPECT_TRUE(QFile::exists(path + "FREMD" + ext()));
    EXPECT_EQ(requirementChecks, 1);
    EXPECT_TRUE(captions().isEmpty());  // no chain check
    EXPECT_EQ(tagFiles().size(), 7);
    // With a record removed by the pack, INNR of the old numbering is rebuilt too.
    if (withDeleted) {
      EXPECT_NE(bytes("INNR"), innr);
      auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true});
      EXPECT_EQ(t->recCount(), 3u);  // 101, 104 and 105 stay
      ASSERT_TRUE(t->openTag(path + "INAVNR"));
      t->setOrder("INAVNR");
      ASSERT_TRUE(t->seek("105"));
      EXPECT_EQ(t->recNo(), 3u);
    } else {
      EXPECT_EQ(bytes("INNR"), innr);
    }
  }
}

TEST_P(Rebuild, TheExamineeTableAloneWithoutChainCheckRebuildsItsOwnTagsOnly) {
  // The dBASE import's call: the examinee table, no tag named, no chain check.
  makeTables(6);
  ASSERT_TRUE(svc().REINDEX(false, "", "", false));
  const QByteArray examiners = bytes("INPRNAME");
  QFile::remove(path + "INNRG2" + ext());
  test::writeFile(path + "FREMD" + ext());
  int requirementChecks = 0;
  SETANFORDERUNGSPRUEFUNG([&](desktop::Window*) { ++requirementChecks; return QString(); });
  test::boxes().clear();
  EXPECT_TRUE(svc().REINDEX(false, "DEVUDAZI", "", false));
  EXPECT_EQ(tagFiles(), sorted(allTagFiles() << "FREMD" + ext()));
  EXPECT_EQ(bytes("INPRNAME"), examiners);
  EXPECT_EQ(requirementChecks, 1);
  EXPECT_TRUE(captions().isEmpty());
}

TEST_P(Rebuild, AnEmptyExamineeTableGetsAllFiveTags) {
  makeTables(0);
  test::ReportCloser reports;
  EXPECT_TRUE(svc().REINDEX(false, "DEVUDAZI"));
  QStringList expected;
  for (const QString& t : kDevudaziTags) expected << t + ext();
  EXPECT_EQ(tagFiles(), sorted(expected));
}

TEST_P(Rebuild, BothReportsAreExact) {
  makeTables(3, false);
  {
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
    t->goTo(3);
    t->putString("AVNR", "101");
    t->putString("JAHR_G", "2024SO");
    t->goTo(1);
    t->putString("JAHR_G", "2023SO");
    t->putString("PERSNR", "C101_000");
    t->putString("TINDEX", "20230301_101500_000001_00");
    t->putLogical("ZU1", true);
  }
  SETANFORDERUNGSPRUEFUNG([](desktop::Window*) { return QString("Tab 1: 3 Anforderungen fehlen"); });
  test::ReportCloser reports;
  EXPECT_TRUE(svc().REINDEX(false));
  ASSERT_EQ(reports.texts.size(), 2);
  EXPECT_EQ(reports.texts[0], "** Prüfung der Anforderungen je TAB **\n\nTab 1: 3 Anforderungen fehlen\n** Starten Sie die Plausibilitätsprüfung !! **");
  const QString dashes(25, '-');
  EXPECT_EQ(reports.texts[1],
            "\nPrüfung der Satzfolge bei Wiederholern:\nFeldfolge: Ausbildungsvertragsnummer | Name | Personalnummer | Zeitraum T2 | "
            "Wiederholer-Folge | Zeitraum der vorherigen Prüfung | akt.Datensatz-Nummer | vorherige Datensatznummer\n\n"
            "Folge > 2< ** Name >Name 0003< in Satz >3< ungleich zu Name >Name 0001 in Satz >1< **\n\n" +
                dashes + "\n" + "101\nName 0001\nC101_000\n2023SO\n\n\n1\n0\n20230301_101500_000001_00\n" + dashes +
                "\n101\nName 0003\n\n2024SO\n\n\n3\n1\n20230301_101500_000001_01\n" + dashes + "\n" + QString(30, '*') +
                "\nEs wurden 1 Prüflinge mit verknüpften Datensätzen erkannt.\n\n"
                "Nach dem Neuaufbau der Indizes wurde die Reihenfolge der Datensätze von Prüflingen mit "
                "Wiederholungsprüfungen geprüft. Je Prüfling stehen seine verknüpften Datensätze in der Folge der "
                "Versuche, darüber, was dabei auffiel und was an ihrer Verknüpfung berichtigt wurde oder nicht "
                "berichtigt werden konnte.\n");
}

// Without an examinee with linked records the chain check has nothing to
// show: no report window opens (an import that brought no repeater, or none
// at all, ends without one); the requirement report is not affected.
TEST_P(Rebuild, NoChainReportWithoutLinkedRecords) {
  makeTables(3, false);
  SETANFORDERUNGSPRUEFUNG([](desktop::Window*) { return QString(); });
  test::ReportCloser reports;
  EXPECT_TRUE(svc().REINDEX(false));
  EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join("|").toStdString();
}

TEST_P(Rebuild, WithTheQuestionYesEndsWithTheNotice) {
  makeTables(2);
  test::ReportCloser reports;
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(svc().REINDEX(true));
  EXPECT_EQ(captions().last(), "Hinweis");
  EXPECT_EQ(texts().last(), "bin fix und fertig mit dem Indizieren");
}

TEST_P(Rebuild, ATableHeldByASecondProcessKeepsItsTagsAndTheAnswerIsFalse) {
  makeTables(6);
  test::ReportCloser reports;
  ASSERT_TRUE(svc().REINDEX(false));
  const QByteArray innr = bytes("INNR"), intind = bytes("INTIND");
  test::writeFile(G().GCPROGRAMMPFAD + "Reindex.dat");
  xbase::testkit::HelperProcess other({"hold-open", path + "DEVUDAZI.DBF", driver() == Driver::Ntx ? "NTX" : "CDX", "shared"});
  ASSERT_EQ(other.firstLine(), "ready");
  test::boxes().clear();
  EXPECT_FALSE(svc().REINDEX(false));
  other.finish();
  EXPECT_EQ(bytes("INNR"), innr);
  EXPECT_EQ(bytes("INTIND"), intind);
  EXPECT_TRUE(QFile::exists(path + "INPRNAME" + ext()));
  EXPECT_EQ(captions().last(), "Problem !");
  EXPECT_EQ(texts().last(), "beim Indizieren sind 1 Fehler aufgetreten !");
  EXPECT_TRUE(QFile::exists(G().GCPROGRAMMPFAD + "Reindex.dat"));
  EXPECT_EQ(shell.menu.last(), "full");
}

namespace {
// Files of the table layer's pattern beside the tables (what a stopped write leaves).
QStringList leftovers(const QString& path) {
  static const QRegularExpression pattern("\\.~[0-9a-f]{6}$");
  QStringList out = QDir(path).entryList(QDir::Files);
  out.removeIf([](const QString& f) { return !pattern.match(f).hasMatch(); });
  return out;
}
} // namespace

TEST_P(Rebuild, LeftoversOfStoppedWritesGoOnlyWhenNoOneHoldsTheTableAndOnlyByTheirExactPattern) {
  makeTables(6);
  test::ReportCloser reports;
  ASSERT_TRUE(svc().REINDEX(false));
  const QStringList ours{"DEVUDAZI.DBF.~0a1b2c", "INNR" + ext() + ".~ffffff", "TEMP.DBF.~123456", "PRUEFER.DBF.~abcdef",
                         "devudazi" + memoExt().toLower() + ".~000000"};
  const QStringList foreign{"DEVUDAZI.DBF.~0A1B2C", "DEVUDAZI.DBF.~12345", "DEVUDAZI.DBF.~1234567", "KUNDEN.DBF.~0a1b2c",
                            "DEVUDAZI.DBF.bak", "INNR" + ext() + ".~12345g", "Notizen.txt"};
  // Each left by a killed run that recorded it (the proof a clean-up asks for).
  const auto leftByKilledRun = [&](const QStringList& names) {
    for (const QString& f : names) test::writeFile(path + f, "Rest");
    ASSERT_EQ(test::inChild([&] {
                auto* work = new os::OwnWork;  // never destroyed: the record stays
                for (const QString& f : names)
                  if (!work->add(path + f)) return 1;
                return 0;
              }),
              0);
  };
  leftByKilledRun(ours + foreign);

  // Another program has the examinee table open: its leftovers stay, the examiner table's go.
  {
    xbase::testkit::HelperProcess other({"hold-open", path + "DEVUDAZI.DBF", driver() == Driver::Ntx ? "NTX" : "CDX", "shared"});
    ASSERT_EQ(other.firstLine(), "ready");
    EXPECT_TRUE(INDEX_PRUEF(shell));
    other.finish();
  }
  EXPECT_FALSE(QFile::exists(path + "PRUEFER.DBF.~abcdef"));
  for (const QString& f : {ours[0], ours[1], ours[4]}) EXPECT_TRUE(QFile::exists(path + f)) << f.toStdString();

  // The start-up's check when no one holds the tables: all of the pattern go, nothing else.
  EXPECT_TRUE(INDEX_PRUEF(shell));
  for (const QString& f : ours) EXPECT_FALSE(QFile::exists(path + f)) << f.toStdString();
  for (const QString& f : foreign) EXPECT_TRUE(QFile::exists(path + f)) << f.toStdString();

  // The same before a rebuild.
  leftByKilledRun(ours);
  ASSERT_TRUE(svc().REINDEX(false));
  for (const QString& f : ours) EXPECT_FALSE(QFile::exists(path + f)) << f.toStdString();
  for (const QString& f : foreign) EXPECT_TRUE(QFile::exists(path + f)) << f.toStdString();
  auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->recCount(), 4u);
}

TEST_P(Rebuild, ABuildStoppedWithEscCountsAsAnError) {
  makeTables(3000, false);
  QTimer esc;
  esc.setInterval(0);  // every pass of the event loop, so the first pump after the dialog shows sends it
  QObject::connect(&esc, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && qobject_cast<DLGFEEDBACK*>(w)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        esc.stop();
      }
  });
  esc.start();
  EXPECT_FALSE(svc().REINDEX(false, "PRUEFER"));
  EXPECT_EQ(captions().last(), "Problem !");
}

TEST_P(Rebuild, TheIndexCheckRebuildsMissingTagsButNotAMissingIntind) {
  makeTables(6);
  test::ReportCloser reports;
  ASSERT_TRUE(svc().REINDEX(false));
  QFile::remove(path + "INTIND" + ext());
  shell.reindexCalls.clear();
  test::boxes().clear();
  EXPECT_TRUE(INDEX_PRUEF(shell));
  EXPECT_TRUE(shell.reindexCalls.isEmpty());
  EXPECT_FALSE(QFile::exists(path + "INTIND" + ext()));

  // INNR missing: one rebuild, which also builds the missing chain tag before the chain check.
  QFile::remove(path + "INNR" + ext());
  EXPECT_TRUE(INDEX_PRUEF(shell));
  EXPECT_EQ(shell.reindexCalls, QStringList{"0|DEVUDAZI|INNR|1"});
  EXPECT_TRUE(QFile::exists(path + "INNR" + ext()));
  EXPECT_TRUE(QFile::exists(path + "INTIND" + ext()));
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
}

// A disk that fills up during the rebuild: the run fails, says why, and the
// data path keeps the old table with all its old tags.
TEST_P(Rebuild, AFullDiskLeavesTheOldTableWithItsOldTagsAndNamesTheCause) {
  makeTables(30);
  test::ReportCloser reports;
  ASSERT_TRUE(svc().REINDEX(false, "", "", false));
  {
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
    for (quint32 r : {3u, 7u}) ASSERT_TRUE(t->goTo(r) && t->deleteRecord());
  }
  const auto before = test::snapshotTree(path);
  const qint64 table = before.value("DEVUDAZI.DBF").size();
  for (qint64 room : {qint64(0), table / 3, table + 300}) {
    SCOPED_TRACE(room);
    test::boxes().clear();
    xbase::detail::setGrowthBudgetForTests(room);
    const bool done = svc().REINDEX(false, "DEVUDAZI", "", false);
    xbase::detail::setGrowthBudgetForTests(-1);
    EXPECT_FALSE(done);
    EXPECT_EQ(test::snapshotTree(path), before) << "old table and tags whole, nothing left beside them";
    ASSERT_GE(captions().size(), 2);
    EXPECT_EQ(captions().first(), "Fehler");
    EXPECT_TRUE(texts().first().contains("der Datenträger ist voll")) << texts().first().toStdString();
    EXPECT_EQ(captions().last(), "Problem !");
  }
  // With room again the same run goes through.
  EXPECT_TRUE(svc().REINDEX(false, "DEVUDAZI", "", false));
  EXPECT_EQ(Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true})->recCount(), 18u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Rebuild, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? std::string("NTX") : std::string("CDX"); });

// ---- killed runs -------------------------------------------------------------

namespace {

struct KillCase {
  const char* command;
  const char* step;
  const char* leaves = "";  // the files written beside that the stop leaves ("TAG": tag files)
};

class Killed : public ::testing::TestWithParam<std::tuple<Driver, KillCase>> {
protected:
  QTemporaryDir dir;
  QString path;
  Driver driver() const { return std::get<0>(GetParam()); }
  QString ext() const { return xbase::tagExtension(driver()); }

  // Both tables, 40 examinees (every fourth deleted) with notes and their
  // tags; for the reorganisation in an older structure (without ANFORD), so
  // that it changes the table file. Answers the notes of the undeleted ones.
  QMap<QString, QString> makeExaminees(const KillCase& kill) {
    FieldList old = DBSTRUC_DEVUDAZI();
    if (QString(kill.command) == "reorg") old.removeIf([](const xbase::FieldDef& f) { return f.name == "ANFORD"; });
    QMap<QString, QString> notes;
    EXPECT_TRUE(Table::create(path + "DEVUDAZI", old, driver()));
    EXPECT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), driver()));
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
    for (int i = 1; i <= 40; ++i) {
      const QString name = QString("Name %1").arg(41 - i, 3, 10, QChar('0'));
      t->appendBlank();
      t->putString("NAME", name);
      t->putString("AVNR", QString::number(i));
      t->putString("NOTIZ", "Notiz " + name + QString(i * 7, 'x'));
      if (i % 4 == 0) t->deleteRecord();
      else notes[name] = "Notiz " + name + QString(i * 7, 'x');
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) tags.push_back({path + s.name, s.expression});
    EXPECT_TRUE(t->createTags(tags));
    return notes;
  }
  // The notes of the undeleted examinees by name.
  QMap<QString, QString> notesOf(const QString& folder) {
    auto t = Table::open(folder + "DEVUDAZI", OpenOptions{driver(), true, false});
    EXPECT_TRUE(t);
    QMap<QString, QString> found;
    if (!t) return found;
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      if (!t->deleted()) found[t->getString("NAME").trimmed()] = t->getString("NOTIZ");
    }
    return found;
  }
};

// Every tag file that exists lists exactly the table's records.
void expectTagsMatch(const QString& path, Driver driver) {
  for (const TagSpec& tag : INDEXTAGS()) {
    const QString file = path + tag.name + xbase::tagExtension(driver);
    if (!QFile::exists(file)) continue;
    auto t = Table::open(path + tag.table, OpenOptions{driver, false, true});
    ASSERT_TRUE(t);
    t->setDeletedFilter(false);
    ASSERT_TRUE(t->openTag(file)) << tag.name.toStdString();
    t->setOrder(tag.name);
    QList<quint32> seen;
    for (bool ok = t->goTop(); ok && !t->eof(); ok = t->skip(1)) seen << t->recNo();
    std::sort(seen.begin(), seen.end());
    QList<quint32> all;
    for (quint32 r = 1; r <= t->recCount(); ++r) all << r;
    EXPECT_EQ(seen, all) << tag.name.toStdString();
  }
}

} // namespace

TEST_P(Killed, TheTableStaysCompleteWithEveryRecordAndNoteAndNoStaleTag) {
  const KillCase kill = std::get<1>(GetParam());
  path = dir.path() + "/";
  G().GCDATENPFAD = path;
  SETDEFAULTDRIVER(xbase::driverName(driver()));
  const QMap<QString, QString> notes = makeExaminees(kill);
  QProcess helper;
  helper.start(QStringLiteral(QV_SHELL_HELPER), {kill.command, path, xbase::driverName(driver()), kill.step});
  ASSERT_TRUE(helper.waitForFinished(60000));
  const QString out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
  EXPECT_EQ(out, QString("killed at %1").arg(kill.step));
  EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

  EXPECT_EQ(notesOf(path), notes);
  expectTagsMatch(path, driver());
}

static std::string killName(const ::testing::TestParamInfo<std::tuple<Driver, KillCase>>& info) {
  const KillCase k = std::get<1>(info.param);
  return std::string(std::get<0>(info.param) == Driver::Ntx ? "NTX_" : "CDX_") + k.command + "_" + k.step;
}

// After a stop while a file stood beside its final name, the next start-up,
// rebuild or reorganisation removes it, and every record is still there.
class KilledBeside : public Killed {};

TEST_P(KilledBeside, TheNextStartUpRebuildAndReorganisationRemoveTheLeftovers) {
  const KillCase kill = std::get<1>(GetParam());
  const QStringList expected = QString(kill.leaves).split(u' ', Qt::SkipEmptyParts);
  ASSERT_FALSE(expected.isEmpty());
  for (const char* next : {"startup", "reindex", "reorg"}) {
    SCOPED_TRACE(next);
    QTemporaryDir here;
    path = here.path() + "/";
    resetGlobals();
    G().GCDATENPFAD = path;
    G().GCPROGRAMMPFAD = path;
    SETDEFAULTDRIVER(xbase::driverName(driver()));
    const QMap<QString, QString> notes = makeExaminees(kill);
    QProcess helper;
    helper.start(QStringLiteral(QV_SHELL_HELPER), {kill.command, path, xbase::driverName(driver()), kill.step});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
    const QStringList left = leftovers(path);
    for (const QString& prefix : expected) {
      const QString p = prefix == u"TAG" ? QString("IN") : prefix;
      EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const QString& f) { return f.startsWith(p); }))
          << prefix.toStdString() << " in " << left.join(' ').toStdString();
    }

    test::StandInShell shell;
    test::ReportCloser reports;
    if (QString(next) == "startup") {
      EXPECT_TRUE(INDEX_PRUEF(shell));
    } else if (QString(next) == "reindex") {
      EXPECT_TRUE(qv::REINDEX(shell, false));
    } else {
      EXPECT_TRUE(REORG(&shell, "DEVUDAZI"));
      DATABASECLOSE();
    }
    EXPECT_EQ(leftovers(path), QStringList());
    EXPECT_EQ(notesOf(path), notes);
    if (QString(next) != "startup") expectTagsMatch(path, driver());
    DATABASECLOSE();
  }
  resetGlobals();
}

INSTANTIATE_TEST_SUITE_P(Steps, Killed,
                         ::testing::Combine(::testing::Values(Driver::Ntx, Driver::Cdx),
                                            ::testing::Values(KillCase{"reorg", "writing"}, KillCase{"reorg", "written"},
                                                              KillCase{"reorg", "verified"}, KillCase{"reorg", "tagsErased"},
                                                              KillCase{"reorg", "renamed"}, KillCase{"reorg", "tagsBuilt"},
                                                              KillCase{"reindex", "building"}, KillCase{"reindex", "packed"})),
                         killName);
// The steps at which a file stands beside its final name.
INSTANTIATE_TEST_SUITE_P(Steps, KilledBeside,
                         ::testing::Combine(::testing::Values(Driver::Ntx, Driver::Cdx),
                                            ::testing::Values(KillCase{"reorg", "writing", "DEVUDAZI.DBF"},
                                                              KillCase{"reindex", "building", "DEVUDAZI.DBF"},
                                                              KillCase{"reindex", "packed", "TAG"})),
                         killName);

// ---- a rebuild stopped at each of its steps, then the start-up -----------------

namespace {

struct Examinee {
  QString name, avnr, jahr, pnr, jahrG, pnrG, tindex;
  bool deleted = false;
};

// 40 examinees, each with its own key in every tag; every fourth deleted.
QVector<Examinee> stepExaminees() {
  QVector<Examinee> out;
  for (int i = 1; i <= 40; ++i) {
    Examinee e;
    e.name = QString("Name %1").arg(41 - i, 3, 10, QChar('0'));
    e.avnr = QString("A%1").arg(i, 4, 10, QChar('0'));
    e.jahr = i % 2 ? "2024SO" : "2024WI";
    e.pnr = QString("%1").arg(100 + i, 5, 10, QChar('0'));
    e.jahrG = "2025SO";
    e.pnrG = QString("%1").arg(500 + i, 5, 10, QChar('0'));
    e.tindex = QString("T%1").arg(i, 21, 10, QChar('0'));
    e.deleted = i % 4 == 0;
    out << e;
  }
  return out;
}

class KilledRebuild : public ::testing::TestWithParam<std::tuple<Driver, const char*>> {
protected:
  QTemporaryDir dir;
  QString path;
  Driver driver() const { return std::get<0>(GetParam()); }
  QString ext() const { return xbase::tagExtension(driver()); }

  void SetUp() override {
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    G().GCPROGRAMMPFAD = path;
    SETDEFAULTDRIVER(xbase::driverName(driver()));
  }
  void TearDown() override {
    DATABASECLOSE();
    resetGlobals();
  }
  void makeTables(const QVector<Examinee>& all) {
    ASSERT_TRUE(Table::create(path + "DEVUDAZI", DBSTRUC_DEVUDAZI(), driver()));
    ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), driver()));
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
    for (const Examinee& e : all) {
      t->appendBlank();
      t->putString("NAME", e.name);
      t->putString("AVNR", e.avnr);
      t->putString("JAHR", e.jahr);
      t->putString("PNR", e.pnr);
      t->putString("JAHR_G", e.jahrG);
      t->putString("PNR_G", e.pnrG);
      t->putString("TINDEX", e.tindex);
      if (e.deleted) t->deleteRecord();
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) tags.push_back({path + s.name, s.expression});
    ASSERT_TRUE(t->createTags(tags));
    t->close();
    auto p = Table::open(path + "PRUEFER", OpenOptions{driver(), true, false});
    p->appendBlank();
    p->putString("PRNAME", "Schmidt");
    ASSERT_TRUE(p->createTag(path + "INPRNAME", "UPPER(PRNAME)"));
  }
  // Every examinee not deleted is found under its key in each of the five
  // tags (the keys written out here from the fields: JAHR C6 + PNR C5, ...).
  void expectEveryExamineeFound(const QVector<Examinee>& all) {
    for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) {
      SCOPED_TRACE(tag.name.toStdString());
      auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true});
      ASSERT_TRUE(t);
      ASSERT_TRUE(t->openTag(path + tag.name + ext()));
      ASSERT_TRUE(t->setOrder(tag.name));
      for (const Examinee& e : all) {
        if (e.deleted) continue;
        const QString key = tag.name == "INNR"     ? e.jahr + e.pnr
                            : tag.name == "INNRG2" ? e.jahrG + e.pnrG
                            : tag.name == "INNAME" ? e.name.toUpper()
                            : tag.name == "INAVNR" ? e.avnr
                                                   : e.tindex;
        EXPECT_TRUE(t->seek(key) && t->found()) << key.toStdString();
        if (t->found()) {
          EXPECT_EQ(t->getString("NAME").trimmed(), e.name) << key.toStdString();
        }
      }
    }
  }
};

} // namespace

TEST_P(KilledRebuild, TheStartUpLeavesTheTableWithTheTagsBuiltFromItAndFindsEveryExaminee) {
  const QString step = QString::fromLatin1(std::get<1>(GetParam()));
  const QVector<Examinee> all = stepExaminees();
  makeTables(all);
  QProcess helper;
  helper.start(QStringLiteral(QV_SHELL_HELPER), {"reindex", path, xbase::driverName(driver()), step});
  ASSERT_TRUE(helper.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), "killed at " + step);
  ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);

  test::StandInShell shell;
  test::ReportCloser reports;
  EXPECT_TRUE(INDEX_PRUEF(shell));
  DATABASECLOSE();
  EXPECT_EQ(leftovers(path), QStringList());
  EXPECT_FALSE(QFile::exists(path + "DEVUDAZI.JNL"));
  // Either the old table (40 records) or the packed one (30), with all five tags.
  auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true});
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->recCount() == 40u || t->recCount() == 30u) << t->recCount();
  t->close();
  for (const TagSpec& tag : INDEXTAGS()) EXPECT_TRUE(QFile::exists(path + tag.name + ext())) << tag.name.toStdString();
  expectTagsMatch(path, driver());
  expectEveryExamineeFound(all);
  EXPECT_EQ(test::boxes().captions(), QStringList());
}

static std::string killedRebuildName(const ::testing::TestParamInfo<std::tuple<Driver, const char*>>& info) {
  std::string step = std::get<1>(info.param);
  for (char& c : step)
    if (c == ' ') c = '_';
  return std::string(std::get<0>(info.param) == Driver::Ntx ? "NTX_" : "CDX_") + step;
}

// Every step a rebuild with a pack passes, in order.
INSTANTIATE_TEST_SUITE_P(Steps, KilledRebuild,
                         ::testing::Combine(::testing::Values(Driver::Ntx, Driver::Cdx),
                                            ::testing::Values("building", "noted", "packed", "put INNR", "put INNRG2",
                                                              "put INNAME", "put INAVNR", "put INTIND", "swapped")),
                         killedRebuildName);

// The case of a colleague's change after a rebuild stopped once the packed
// table stood: record 30 gets another name and exam number while the note
// of the swap still names the tags built before the change. 200 examinees
// (150 left after the pack), so that record 30 lies between the records a
// spot check would look at.
class StoppedSwap : public KilledRebuild {
protected:
  QVector<Examinee> all;
  void SetUp() override {
    KilledRebuild::SetUp();
    for (int i = 1; i <= 200; ++i) {
      Examinee e;
      e.name = QString("Name %1").arg(201 - i, 3, 10, QChar('0'));
      e.avnr = QString("A%1").arg(i, 4, 10, QChar('0'));
      e.jahr = "2024SO";
      e.pnr = QString("%1").arg(1000 + i, 5, 10, QChar('0'));
      e.jahrG = "2025SO";
      e.pnrG = QString("%1").arg(5000 + i, 5, 10, QChar('0'));
      // Time indexes of the form the program writes (the chain check that
      // the start-up's rebuild runs keeps them).
      e.tindex = QString("20240101_120000_%1_00").arg(i, 6, 10, QChar('0'));
      e.deleted = i % 4 == 0;
      all << e;
    }
    makeTables(all);
    QProcess helper;
    helper.start(QStringLiteral(QV_SHELL_HELPER), {"reindex", path, xbase::driverName(driver()), "packed"});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(path + "DEVUDAZI.JNL"));
  }
  // The 30th examinee left after the pack is record 30 of the packed table.
  Examinee& thirtieth() {
    int live = 0;
    for (Examinee& e : all)
      if (!e.deleted && ++live == 30) return e;
    return all.first();
  }
  void changeThirtieth(Table& t) {
    ASSERT_TRUE(t.goTo(30));
    ASSERT_EQ(t.getString("NAME").trimmed(), thirtieth().name);
    ASSERT_TRUE(t.lockRecord());
    ASSERT_TRUE(t.putString("NAME", "Zeller"));
    ASSERT_TRUE(t.putString("PNR", "99999"));
    t.unlock();
    thirtieth().name = "Zeller";
    thirtieth().pnr = "99999";
  }
};

// A program that knows nothing of the note changes the record with the tag
// files as they stand; the start-up puts the noted tags in place, finds that
// they do not fit record 30 and builds them anew: every examinee is found by
// every tag.
TEST_P(StoppedSwap, AColleaguesChangeMeanwhileIsFoundByEveryTagAfterTheStart) {
  {
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, false});
    ASSERT_TRUE(t);
    for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) t->openTag(path + tag.name + ext());
    changeThirtieth(*t);
  }
  test::StandInShell shell;
  test::ReportCloser reports;
  EXPECT_TRUE(INDEX_PRUEF(shell));
  DATABASECLOSE();
  EXPECT_FALSE(QFile::exists(path + "DEVUDAZI.JNL"));
  expectTagsMatch(path, driver());
  expectEveryExamineeFound(all);
}

// OPENDB meets the note: while another program has the table open it
// refuses with a box (nothing is used, the note stays); once the table can
// be had alone it finishes the swap and fits the tags first, so the change
// made through it is found by every tag without any start-up.
TEST_P(StoppedSwap, OpeningTheTableWhileASwapIsNotedSettlesItFirstOrRefuses) {
  {
    xbase::testkit::HelperProcess other({"hold-open", path + "DEVUDAZI.DBF", driver() == Driver::Ntx ? "NTX" : "CDX", "shared"});
    ASSERT_EQ(other.firstLine(), "ready");
    EXPECT_FALSE(OPENDB("DEVUDAZI"));
    EXPECT_FALSE(G().GODEVUDAZI);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
    EXPECT_TRUE(test::boxes().shown().first().text.contains("kann zur Zeit nicht benutzt werden")) << test::boxes().shown().first().text.toStdString();
    EXPECT_TRUE(QFile::exists(path + "DEVUDAZI.JNL"));
    other.finish();
  }
  test::boxes().clear();
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  EXPECT_FALSE(QFile::exists(path + "DEVUDAZI.JNL"));
  EXPECT_FALSE(G().GODEVUDAZI->isExclusive());
  EXPECT_EQ(G().GODEVUDAZI->tagNames().size(), INDEXTAGS("DEVUDAZI").size());
  changeThirtieth(*G().GODEVUDAZI);
  DATABASECLOSE();
  EXPECT_EQ(test::boxes().captions(), QStringList());
  expectTagsMatch(path, driver());
  expectEveryExamineeFound(all);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StoppedSwap,
                         ::testing::Combine(::testing::Values(Driver::Ntx, Driver::Cdx), ::testing::Values("packed")),
                         killedRebuildName);

// A note of a swap that this program did not write is not followed: a box
// names it once, no file it names is moved, removed or followed, and it
// blocks nothing (the table opens, its tags are checked).
TEST_P(Rebuild, APlantedOrDamagedSwapNoteIsRefusedWithABoxAndNothingItNamesIsTouched) {
  const QString tag = "INNR" + ext();
  const QString beside = tag + ".~abcdef";
  struct Case {
    const char* what;
    QString content;
    bool linkedBeside = false;  // the file beside is a link to a file outside
    bool noteIsLink = false;
  };
  const auto note = [](const QString& table, const QString& from, const QString& to) {
    tables::JournalContent j;
    j.table = table;
    j.what = "Austausch";
    j.moves = {{"DEVUDAZI.DBF.~123456", "DEVUDAZI.DBF", tables::NotedMove::Kind::Replace}, {from, to, tables::NotedMove::Kind::Replace}};
    return QString::fromUtf8(tables::serializeJournal(j));
  };
  const QVector<Case> cases{
      {"garbage", "irgendwas\n"},
      {"an earlier form", "QV-INDEXTAUSCH 1\nTABELLE DEVUDAZI\nDEVUDAZI.DBF.~123456\tDEVUDAZI.DBF\n"},
      {"outside the folder", note("DEVUDAZI", "../" + beside, "../" + tag)},
      {"another table", note("PRUEFER", beside, tag)},
      {"planted by nobody's run", note("DEVUDAZI", beside, tag)},
      {"the beside file a link", note("DEVUDAZI", beside, tag), true},
      {"the note a link", note("DEVUDAZI", beside, tag), false, true},
  };
  QTemporaryDir outside;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir here;
    path = here.path() + "/";
    G().GCDATENPFAD = path;
    makeTables(6, false);
    test::ReportCloser reports;
    ASSERT_TRUE(svc().REINDEX(false));
    test::boxes().clear();
    const QByteArray tagBytes = bytes("INNR");
    const QString foreign = outside.path() + "/fremd.dat";
    test::writeFile(foreign, "fremd");
    if (c.linkedBeside) {
      ASSERT_TRUE(QFile::link(foreign, path + beside));
    }
    const QString notePath = path + "DEVUDAZI.JNL";
    if (c.noteIsLink) {
      test::writeFile(outside.path() + "/note", c.content.toUtf8());
      ASSERT_TRUE(QFile::link(outside.path() + "/note", notePath));
    } else {
      test::writeFile(notePath, c.content.toUtf8());
    }

    EXPECT_TRUE(INDEX_PRUEF(shell));
    DATABASECLOSE();
    ASSERT_EQ(captions(), QStringList{"Fehler"});
    EXPECT_TRUE(texts().value(0).contains(notePath) && texts().value(0).contains("im Datenpfad wird nicht befolgt"))
        << texts().value(0).toStdString();
    // Never said to be removed, and left as it stands.
    EXPECT_TRUE(QFileInfo::exists(notePath) || QFileInfo(notePath).isSymLink());
    EXPECT_EQ(bytes("INNR"), tagBytes);
    EXPECT_EQ(test::readFile(foreign), "fremd");
    if (c.noteIsLink) {
      EXPECT_TRUE(QFile::exists(outside.path() + "/note"));
    }
    EXPECT_TRUE(QFile::exists(path + "DEVUDAZI.DBF"));
    expectTagsMatch(path, driver());
    QFile::remove(path + beside);
  }
}

// A tag that no longer fits its table (here: a name changed while no tag was
// open, the record count the same) is rebuilt at start-up, with the other
// tags of its table.
TEST_P(Rebuild, TheStartUpRebuildsTheTagsOfATableWhoseTagDoesNotFitIt) {
  makeTables(9, false);
  test::ReportCloser reports;
  ASSERT_TRUE(svc().REINDEX(false));
  {
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), true, false});
    ASSERT_TRUE(t->goTo(1));
    ASSERT_TRUE(t->putString("NAME", "Zander"));
  }
  EXPECT_TRUE(INDEX_PRUEF(shell));
  DATABASECLOSE();
  auto t = Table::open(path + "DEVUDAZI", OpenOptions{driver(), false, true});
  ASSERT_TRUE(t->openTag(path + "INNAME" + ext()));
  t->setOrder("INNAME");
  ASSERT_TRUE(t->seek("ZANDER") && t->found());
  EXPECT_EQ(t->recNo(), 1u);
  t->close();
  expectTagsMatch(path, driver());
}

// ---- the start's rebuild while a change is left standing --------------------

namespace {

using tables::testing::kClerk;
using tables::testing::kColleague;
using tables::testing::kOffice;
using tables::testing::kTablesAfter;
using tables::testing::line;

// The two users' data folder (with the examiner table and its tag besides),
// each user with a program folder of his workstation.
class StartWhileAChangeStands : public tables::testing::TwoStarts {
protected:
  QString program(uid_t u) const { return dir.path() + "/programm-" + QString::number(u) + u'/'; }
  void fresh() {
    ASSERT_NO_FATAL_FAILURE(TwoStarts::fresh(true));
    ASSERT_TRUE(Table::create(data + "PRUEFER", DBSTRUC_PRUEFER(), Driver::Cdx));
    {
      auto t = Table::open(data + "PRUEFER", OpenOptions{Driver::Cdx, true, false});
      std::vector<xbase::TagDefinition> tags;
      for (const TagSpec& s : INDEXTAGS("PRUEFER")) tags.push_back({data + s.name, s.expression});
      ASSERT_TRUE(t && t->createTags(tags));
    }
    for (const QString& f : QDir(data).entryList({"PRUEFER.*"}, QDir::Files)) {
      ASSERT_EQ(::chown(QFile::encodeName(data + f).constData(), kClerk, kOffice), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(data + f).constData(), 0664), 0);
    }
    for (const uid_t u : {kClerk, kColleague}) {
      QDir(program(u)).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(program(u)));
      ASSERT_EQ(::chown(QFile::encodeName(program(u)).constData(), u, kOffice), 0);
    }
  }
  // The start of user from its index check on (which settles every journal
  // first) to the rebuild its workstation's marker asks for: 0, and its boxes.
  int starts(uid_t user, QString* boxes = nullptr) {
    return as(
        user,
        [&] {
          G().GCPROGRAMMPFAD = program(user);
          SETDELETED(true);  // as the main window sets it
          test::StandInShell shell;
          test::ReportCloser reports;
          const bool checked = INDEX_PRUEF(shell);
          rebuildWhereMarked(shell);
          DATABASECLOSE();
          return checked ? 0 : 1;
        },
        boxes);
  }
  // The record number the name tag finds under key (0: none).
  quint32 byName(const char* key) const {
    auto t = Table::open(data + "DEVUDAZI", OpenOptions{Driver::Cdx, false, true});
    if (!t || !t->openTag(data + "INNAME.CDX")) return 0;
    t->setOrder("INNAME");
    return t->seek(key) && t->found() ? t->recNo() : 0;
  }
};

} // namespace

// The clerk's save of Adler (record 2: the deleted Zander before her, Berg
// after her) is killed with its note standing. The colleague's start asks
// for a rebuild that packs (a tag file missing, or the marker in his program
// folder): the pack waits and says why, the tags are built on the table as
// it stands (no number changed: Berg found at 3), and the clerk's start
// then finishes his change on Adler alone, Berg as he was. The colleague's
// next start runs the pack that waited (his marker still asks for the
// rebuild, or his settings remember the pack) and packs: Adler 1, Berg 2.
TEST_F(StartWhileAChangeStands, TheStartsRebuildWaitsWithItsPackAndRunsItAtTheNextStart) {
  struct Case {
    const char* name;
    bool marker;  // else the tag INNAME missing
  } cases[] = {{"a tag missing", false}, {"the rebuild marker", true}};
  // Worked out by hand: the colleague's start took the record step, the moves wait for the clerk.
  const QStringList standing = QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI"} + tables::testing::kTablesBefore;
  const QStringList finished = QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI"} + kTablesAfter;
  const QStringList packed = QStringList{"Adler, Anna|2020WI", "Berg, Bert|2019WI"} + kTablesAfter;
  const QString marker = program(kColleague) + "Reindex.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(fresh());
    ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
    if (c.marker) test::writeFile(marker, "");
    else ASSERT_TRUE(QFile::remove(data + "INNAME.CDX"));
    QString boxes;
    EXPECT_EQ(starts(kColleague, &boxes), 0);
    EXPECT_TRUE(boxes.contains("Die Tabelle DEVUDAZI wird nicht gepackt, sortiert oder neu durchnummeriert, solange die "
                               "unterbrochene Änderung »Speichern eines Prüflings«") &&
                !boxes.contains("Fehler aufgetreten"))
        << boxes.toStdString();
    EXPECT_EQ(line(state(true)), line(standing));
    EXPECT_EQ(deletedRecords(), "1");
    EXPECT_EQ(tables::staleTags(data, "DEVUDAZI"), QStringList());
    EXPECT_EQ(byName("BERG, BERT"), 3u);
    EXPECT_EQ(QFile::exists(marker), c.marker);

    EXPECT_EQ(starts(kClerk), 0);
    EXPECT_EQ(line(state(true)), line(finished));
    EXPECT_EQ(deletedRecords(), "1");
    EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));

    EXPECT_EQ(starts(kColleague, &boxes), 0);
    EXPECT_FALSE(boxes.contains("wird nicht gepackt")) << boxes.toStdString();
    EXPECT_EQ(line(state(true)), line(packed));
    EXPECT_EQ(deletedRecords(), "");
    EXPECT_EQ(byName("BERG, BERT"), 2u);
    EXPECT_EQ(tables::staleTags(data, "DEVUDAZI"), QStringList());
    EXPECT_FALSE(QFile::exists(marker));
  }
}
