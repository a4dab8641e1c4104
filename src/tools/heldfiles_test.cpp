// A change left standing holds the task tables it names on the roads that
// write them without a change note of their own: the clerk's save of Adler
// (2019WI to 2020WI) is killed once her G1 stands in 2020WI and her G2 still
// waits in 2019WI; the colleague, after his start and each road in a process
// of its own under his user id, saves one of her tables in the task-table
// editor, copies tables onto her number, moves and renames her tables as a
// save's fallback does and removes them. Each road leaves her tables as
// they stand and a box names the change; the same road on Berg's tables
// works. The clerk's start then finishes the change whole.
#include "records/avnrwechsel.h"
#include "records/tasktables.h"
#include "settings/messages.h"
#include "tools/heldroads_testing.h"
#include "weights/tasktable.h"

namespace {

// One examinee as the roads name him: his name, his number, the part of his
// task tables' names, and the folder (period) where his table G1 stands.
struct Examinee {
  QString name, avnr, part, home;
  QString tableName(const QString& period, const char* page, const QString& avnr = QString()) const {
    return period.mid(2) + "1QV1_" + page + '_' + (avnr.isEmpty() ? part : part.chopped(this->avnr.size()) + avnr) + ".TAB";
  }
};

class HeldFiles : public HeldRoads {
protected:
  // What stands in either period's task table folder of whom: "period/name=content", sorted.
  QStringList tablesOf(const Examinee& e) const {
    QStringList out;
    for (const char* f : {kOld, kNew})
      for (const QString& n : QDir(data + f).entryList(QDir::Files | QDir::Hidden))
        if (n.contains(e.part.chopped(e.avnr.size())))
          out << QString::fromLatin1(f).section(u'/', 0, 0) + u'/' + n + u'=' + QString::fromLatin1(test::readFile(data + f + n));
    out.sort();
    return out;
  }
  // Berg's table G1 in 2019WI alone, and a table G3 of each under the number 9999 there.
  void resetBerg(const Examinee& berg, const Examinee& adler) {
    for (const char* f : {kOld, kNew})
      for (const QString& n : QDir(data + f).entryList(QDir::Files | QDir::Hidden))
        if (n.contains(berg.part.chopped(berg.avnr.size())) || n.contains(QChar(127) + QStringLiteral("9999"))) {
          ASSERT_TRUE(QFile::remove(data + f + n));
        }
    const QStringList files{data + kOld + berg.tableName("2019WI", "G1"), data + kOld + berg.tableName("2019WI", "G3", "9999"),
                            data + kOld + adler.tableName("2019WI", "G3", "9999")};
    for (const QString& p : files) {
      test::writeFile(p, p.contains("G1") ? "G1" : "quelle");
      ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kClerk, kOffice), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0664), 0);
    }
  }
};

// The save's fallback of e's part-1 tables: from 2019WI to 2020WI, or his
// number changed to 4321 (his tables renamed in his home folder).
records::TableChange changeOf(const Examinee& e, bool move) {
  records::TableChange c;
  c.oldName = c.newName = e.name;
  c.oldAvnr = e.avnr;
  c.newAvnr = move ? e.avnr : QStringLiteral("4321");
  c.oldPeriod1 = move ? QStringLiteral("2019WI") : e.home;
  c.newPeriod1 = move ? QStringLiteral("2020WI") : e.home;
  c.period1Changed = move;
  return c;
}

} // namespace

TEST_F(HeldFiles, NoRoadWithoutANoteWritesCopiesOverMovesOrRemovesTheTaskTablesOfAHeldExaminee) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2, QString(), true));
  ASSERT_EQ(startOf(kColleague), 10);
  const Examinee adler{"Adler, Anna", "1234", stem, "2020WI"};
  const Examinee berg{"Berg, Bert", "5678", QStringLiteral("BergBert") + QChar(127) + "5678", "2019WI"};
  // Worked out by hand: her G1 moved, her G2 waiting; what she has under the number 9999 beside.
  const QStringList hers{"2019WI/" + adler.tableName("2019WI", "G2") + "=G2", "2019WI/" + adler.tableName("2019WI", "G3", "9999") + "=quelle",
                         "2020WI/" + adler.tableName("2020WI", "G1") + "=G1"};
  const auto bergs = [&](QStringList l) {
    l << "2019WI/" + berg.tableName("2019WI", "G3", "9999") + "=quelle";
    l.sort();
    return l;
  };
  const struct {
    const char* name;
    std::function<void(const Examinee&)> road;
    QStringList bergAfter;  // Berg's tables after the road, worked out by hand
  } roads[] = {
      {"the task-table editor's save of the table G1",
       [&](const Examinee& e) { weights::writeFileBeside(nullptr, data + (e.home == "2019WI" ? kOld : kNew) + e.tableName(e.home, "G1"), "neu"); },
       bergs({"2019WI/" + berg.tableName("2019WI", "G1") + "=neu"})},
      {"the copy of the tables of number 9999 onto his number (TABELLENCOPY); its callers name why a copy failed",
       [&](const Examinee& e) {
         if (records::TABELLENCOPY(e.name, "9999", e.avnr, "2019WI", "2020WI") == 0)
           FEHLERBOX(nullptr, "Fehler", records::copyInto(data + kOld + e.tableName("2019WI", "G3", "9999"), data + kOld, e.tableName("2019WI", "G3")));
       },
       bergs({"2019WI/" + berg.tableName("2019WI", "G1") + "=G1", "2019WI/" + berg.tableName("2019WI", "G3") + "=quelle"})},
      {"the fallback's move from 2019WI to 2020WI",
       [&](const Examinee& e) {
         test::boxes().answer(desktop::Yes);  // "JA = Verschieben der Tabellen"
         records::moveTaskTables(nullptr, changeOf(e, true), "1");
       },
       bergs({"2020WI/" + berg.tableName("2020WI", "G1") + "=G1"})},
      {"the fallback's rename to the number 4321", [&](const Examinee& e) { records::renameTaskTables(nullptr, changeOf(e, false)); },
       bergs({"2019WI/" + berg.tableName("2019WI", "G1", "4321") + "=G1"})},
      {"the removal of his tables",
       [&](const Examinee& e) {
         records::TaskTableIndex index;
         records::removeTaskTables(nullptr, index, e.name, e.avnr, "2019WI", "2020WI");
       },
       bergs({})},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(resetBerg(berg, adler));
    for (const Examinee* e : {&adler, &berg}) {
      SCOPED_TRACE(e->name.toStdString());
      QString boxes;
      as(kColleague, [&] {
        G().GCBERUF = QStringLiteral("1");
        r.road(*e);
        return 0;
      }, &boxes);
      const bool held = e == &adler;
      EXPECT_EQ(boxes.contains("gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"), held) << boxes.toStdString();
      if (held) EXPECT_EQ(line(tablesOf(adler)), line(hers));
      else EXPECT_EQ(line(tablesOf(berg)), line(r.bergAfter));
    }
  }
  // The clerk's start finishes the change whole: her G2 follows her G1.
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(line(tablesOf(adler)), line(QStringList{"2019WI/" + adler.tableName("2019WI", "G3", "9999") + "=quelle",
                                                    "2020WI/" + adler.tableName("2020WI", "G1") + "=G1",
                                                    "2020WI/" + adler.tableName("2020WI", "G2") + "=G2"}));
}
