// A change left standing holds what it names on the roads that write task
// tables, replace the examinee table or delete periods: the clerk's save of
// Adler (2019WI to 2020WI, two part-1 task tables) is killed with its note
// standing, the colleague runs the road after his start, each in a process
// of its own under his user id, and the clerk's start finishes the change.
#include "tools/heldroads_testing.h"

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
