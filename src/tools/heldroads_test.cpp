// A change left standing holds what it names on the roads that write task
// tables, replace the examinee table or delete periods: the clerk's save of
// Adler (2019WI to 2020WI, two part-1 task tables) is killed with its note
// standing, the colleague runs the road after his start, each in a process
// of its own under his user id, and the clerk's start finishes the change.
#include "interfaces/dbfimport.h"
#include "interfaces/points/pointsimport.h"
#include "records/such_wnd.h"
#include "shell/shell_testing.h"
#include "tables/twostarts_testing.h"
#include "tools/zeitraum.h"

#include <QDirIterator>

using namespace qv;
using tables::testing::kClerk;
using tables::testing::kColleague;
using tables::testing::kOffice;
using tables::testing::line;

namespace {

// The main window's services, its file manager opening nothing.
struct Shell : test::StandInShell, ExplorerHost {
  int CALLEXPLORER(Window*, const QString&) override { return 0; }
};

class HeldRoads : public tables::testing::TwoStarts {
protected:
  void SetUp() override {
    TwoStarts::SetUp();
    // Her task tables named as the program names them: "_" + name part + ".TAB".
    stem = QStringLiteral("AdlerAnna") + QChar(127) + QStringLiteral("1234");
  }
  // fresh() with Adler's training-contract number and exam number, the
  // office's modes kept.
  void prepare(bool neighbours = false) {
    ASSERT_NO_FATAL_FAILURE(fresh(neighbours));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t && t->goTo(neighbours ? 2 : 1));
      ASSERT_TRUE(t->putString("AVNR", "1234") && t->putString("PNR", "11"));
      ASSERT_TRUE(!neighbours || (t->goTo(3) && t->putString("AVNR", "5678")));
    }
    ASSERT_TRUE(tables::testkit::buildExamineeTags(data));
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QByteArray p = QFile::encodeName(it.next());
      ASSERT_EQ(::chown(p.constData(), kClerk, kOffice), 0);
      ASSERT_EQ(::chmod(p.constData(), it.fileInfo().isDir() ? 02775 : 0664), 0);
    }
  }
  // What stands in the period folders: "period/name=content".
  QString table(const char* period, const char* page, const char* content) const {
    return QString::fromLatin1(period) + u'/' + QString::fromLatin1(period).mid(2) + "1QV1_" + page + '_' + stem + ".TAB=" + content;
  }
  // The colleague's file: made here, his alone.
  void his(const QString& path) const {
    for (QString p = path; p.startsWith(dir.path() + "/aus") || p.startsWith(dir.path() + "/quelle"); p = QFileInfo(p).path())
      ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kColleague, kOffice), 0);
  }
  // The swap-out of the points' workstation: Adler in 2020WI with her points
  // and both part-1 task tables.
  QString swapOut() {
    const QString swap = dir.path() + "/aus/AUS.DBF", tabs = dir.path() + "/aus/2020WI_AUS/Tabellen/1_EnGeb/";
    EXPECT_TRUE(QDir().mkpath(tabs));
    EXPECT_TRUE(xbase::Table::create(swap, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(swap, {xbase::Driver::Cdx, true, false});
      EXPECT_TRUE(t && t->appendWith([](xbase::Table& r) {
        return r.putString("AVNR", "1234") && r.putString("NAME", "Adler, Anna") && r.putString("JAHR", "2020WI") &&
               r.putString("PNR", "11") && r.putString("PP100", "82,50") && r.putString("PP", "33,00");
      }));
    }
    for (const char* page : {"G1", "G2"}) test::writeFile(tabs + "20WI1QV1_" + page + '_' + stem + ".TAB", QByteArray("neu ") + page);
    QDirIterator it(dir.path() + "/aus", QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) his(it.next());
    return swap;
  }
  static int pointsImport(const QString& swap) {
    G().GCBERUF = QStringLiteral("1");
    return points::runPointsImport(nullptr, {swap, QStringLiteral("Punkte-Import aus Teil1 erkannt"), {1}}).ran ? 0 : 1;
  }
  // The colleague's dBASE import with "bestehende Datenbank löschen" of one
  // examinee: 0 imported, 1 not.
  QString source() {
    const QString src = dir.path() + "/quelle/NEU.DBF";
    EXPECT_TRUE(QDir().mkpath(dir.path() + "/quelle"));
    EXPECT_TRUE(xbase::Table::create(src, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(src, {xbase::Driver::Cdx, true, false});
      EXPECT_TRUE(t && t->appendWith([](xbase::Table& r) { return r.putString("NAME", "Neu, Nina") && r.putString("JAHR", "2020WI"); }));
    }
    for (const QString& f : QDir(dir.path() + "/quelle").entryList(QDir::Files)) his(dir.path() + "/quelle/" + f);
    return src;
  }
  static int dbaseImportWithDelete(const QString& src) {
    G().GCPROGRAMMPFAD = G().GCTEMPPFAD;
    Shell shell;
    interfaces::DbfImportRequest req;
    req.source = src;
    req.allRows = req.recreate = true;
    req.unmarkedAs = base::CodePage::Oem850;
    test::boxes().answer(desktop::No);  // no task tables
    return interfaces::DBFIMPORTRUN(&shell, req).imported ? 0 : 1;
  }
  // The user's start from its index check (every journal settled first) to
  // the rebuild his settings or marker ask for: the rebuilds of the examinee
  // table it ran.
  int starts(uid_t user) {
    return as(user, [] {
      G().GCPROGRAMMPFAD = G().GCTEMPPFAD;
      SETDELETED(true);  // as the main window sets it
      test::StandInShell shell;
      test::ReportCloser reports;
      INDEX_PRUEF(shell);
      rebuildWhereMarked(shell);
      DATABASECLOSE();
      return int(shell.reindexCalls.filter(QStringLiteral("DEVUDAZI")).size());
    });
  }
};

} // namespace

// The clerk's save is killed once Adler's record step is taken and her G1
// stands in 2020WI (G2 still in 2019WI); the colleague's start leaves the
// move to the clerk. His points import from a swap-out of 2020WI (her
// points and both tables) refuses her record and copies neither table: the
// moved G1 is not overwritten, no G2 is made under the name the pending move
// takes; a box names the change. The clerk's start then finishes it whole,
// and the next import takes her tables over as always.
TEST_F(HeldRoads, ThePointsImportLeavesTheTaskTablesOfAHeldExamineeToHisChange) {
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(1, QString(), true));
  // Worked out by hand: the record moved on, G1 in 2020WI, G2 still in 2019WI.
  const QStringList torn{"Adler, Anna|2020WI", table("2019WI", "G2", "G2"), table("2020WI", "G1", "G1")};
  EXPECT_EQ(startOf(kColleague), 10);
  EXPECT_EQ(line(state()), line(torn));
  const QString swap = swapOut();
  QString boxes;
  EXPECT_EQ(as(kColleague, [&] { return pointsImport(swap); }, &boxes), 0);
  EXPECT_EQ(line(state()), line(torn));
  EXPECT_TRUE(boxes.contains("unterbrochenen Änderung »Speichern eines Prüflings«")) << boxes.toStdString();
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2020WI", table("2020WI", "G1", "G1"), table("2020WI", "G2", "G2")}));
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(as(kColleague, [&] { return pointsImport(swap); }, &boxes), 0);
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2020WI", table("2020WI", "G1", "neu G1"), table("2020WI", "G2", "neu G2")}));
}

// Whatever road writes a change note: one that makes, overwrites or moves a
// task table of the held examinee (one the standing change names, or
// another of hers) is refused before anything is written, and names the
// change; a note over another examinee's tables is written as always.
TEST_F(HeldRoads, NoChangeNoteMakesOrMovesATaskTableOfAHeldExaminee) {
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(1, QString(), true));
  EXPECT_EQ(startOf(kColleague), 10);
  const QString was = QString::fromLatin1(kOld), now = QString::fromLatin1(kNew);
  const struct {
    const char* name;
    QString from, to;
    bool held;
  } cases[] = {
      {"a copy over her moved table", now + "kopie.~qv1", now + "20WI1QV1_G1_" + stem + ".TAB", true},
      {"a copy under the name her pending move takes", now + "kopie.~qv1", now + "20WI1QV1_G2_" + stem + ".TAB", true},
      {"a copy of another table of hers", now + "kopie.~qv1", now + "20WI1QV1_G3_" + stem + ".TAB", true},
      {"a move of her table still in 2019WI", was + "19WI1QV1_G2_" + stem + ".TAB", was + "19WI1QV1_G9_" + stem + ".TAB", true},
      {"a copy of Berg's table", now + "kopie.~qv1", now + "20WI1QV1_G1_BergBert" + QChar(127) + "5678.TAB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString boxes;
    EXPECT_EQ(as(kColleague,
                 [&] {
                   auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
                   tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Probe"));
                   note.replace(c.from, c.to);
                   QString why;
                   const bool written = t && note.write(*t, &why);
                   if (written) note.discard();
                   return written == !c.held && (!c.held || why.contains("»Speichern eines Prüflings«")) ? 0 : 1;
                 },
                 &boxes),
              0);
    EXPECT_EQ(boxes.contains("gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"), c.held) << boxes.toStdString();
  }
}

// The clerk's save of Adler (record 2, between the deleted Zander and Berg)
// is killed with its note standing; the colleague's start takes its record
// step. His dBASE import with "bestehende Datenbank löschen" would put a new
// table with new numbers in place: it waits, says why, and leaves the table
// as it was; once the clerk's start has finished the change, it runs.
TEST_F(HeldRoads, TheDbaseImportThatRecreatesTheTableWaitsForAChangeWithRecordSteps) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
  ASSERT_EQ(startOf(kColleague), 10);
  // Worked out by hand: Adler moved on by the colleague's start, her tables left for the clerk.
  const QStringList standing{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI", table("2019WI", "G1", "G1"),
                             table("2019WI", "G2", "G2")};
  EXPECT_EQ(line(state(true)), line(standing));
  const QString src = source();
  QString boxes;
  EXPECT_EQ(as(kColleague, [&] { return dbaseImportWithDelete(src); }, &boxes), 1);
  EXPECT_TRUE(boxes.contains("wird nicht gepackt, sortiert oder neu durchnummeriert, solange die unterbrochene Änderung "
                             "»Speichern eines Prüflings«"))
      << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(standing));
  EXPECT_EQ(deletedRecords(), "1");
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(as(kColleague, [&] { return dbaseImportWithDelete(src); }), 0);
  EXPECT_EQ(state(true).first(), "Neu, Nina|2020WI");
}

// The clerk's save is killed once Adler's record step is taken and her G1
// stands in 2020WI; her G2 still waits in 2019WI. The colleague deletes the
// periods up to 2019WI: Berg goes, but the folder 2019WI stays (the change
// moves a table out of it) and the pack waits, each with a box that says
// why. The clerk's start moves her G2; the colleague's next start runs the
// pack that waited (Zander and Berg gone, Adler record 1), and the start
// after it has nothing left to run.
TEST_F(HeldRoads, ThePeriodDeletionKeepsAHeldExamineesFolderAndItsPackRunsAtALaterStart) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2, QString(), true));
  ASSERT_EQ(startOf(kColleague), 10);
  QString boxes;
  EXPECT_EQ(as(kColleague,
               [] {
                 Shell shell;
                 bool busy = false;
                 return PSHDELZEITRAUM(&shell, QStringLiteral("2019WI"), [](bool) {}, busy).ran ? 0 : 1;
               },
               &boxes),
            0);
  EXPECT_TRUE(boxes.contains("»2019WI/« gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              boxes.contains("Die Prüflingsdatenbank konnte nicht gepackt werden:\r\nDie Tabelle DEVUDAZI wird nicht gepackt"))
      << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI", table("2019WI", "G2", "G2"),
                                                table("2020WI", "G1", "G1")}));
  EXPECT_EQ(deletedRecords(), "1,3");
  EXPECT_EQ(starts(kClerk), 0);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(deletedRecords(), "1,3");
  EXPECT_EQ(starts(kColleague), 1);
  EXPECT_EQ(deletedRecords(), "");
  EXPECT_EQ(line(state(true)), line(QStringList{"Adler, Anna|2020WI", table("2020WI", "G1", "G1"), table("2020WI", "G2", "G2")}));
  EXPECT_EQ(starts(kColleague), 0);
}
