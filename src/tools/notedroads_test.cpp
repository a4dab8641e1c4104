// The roads that write a noted change (the examinee window's save of a name
// and number change with the task tables, the repeat record and its
// deletion, the mass change) on a file server that refuses rename flags and
// hard links, in a shared data folder the office group writes (2775, and
// sticky 3775): each road saves, a kill after any of its writes leaves the
// data whole after the next start, and a kill while the note's name is held
// by an empty file blocks neither the next start nor the road run again.
#include "checks/repeatrecord.h"
#include "platform/os/datagate.h"
#include "records/records_testing.h"
#include "tables/attempts_testing.h"
#include "tables/changejournal.h"
#include "testsupport/otheruser.h"
#include "tools/masschange.h"

#include <QDirIterator>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using namespace qv::records::testing;

namespace {

// A road as the clerk takes it, its examinees and task tables before, and
// the state after it (worked out by hand).
struct Road {
  const char* name;
  std::function<QList<Rec>()> records;
  QStringList tables;  // task tables below the data folder, each holding its own name
  std::function<void(Shell&)> run;
  QStringList after;
};

const QString kTabs23 = QStringLiteral("2023SO/Tabellen/1_EnGeb/");
const QString kTabs24 = QStringLiteral("2024SO/Tabellen/1_EnGeb/");

QString tab(const QString& folder, const QString& page, const QString& name, const QString& avnr) {
  return folder + page + u'_' + name + kMark + avnr + QStringLiteral(".TAB");
}

// The previous attempt of Kette (open) and a stranger beside it.
QList<Rec> kette(bool withRepeat) {
  auto first = ketteFirst();
  first["PERSNR"] = "A5001_000";
  QList<Rec> out{first};
  if (withRepeat) {
    out[0]["ZU1"] = true;
    out[0]["ZU2"] = true;
    out << ketteRepeat();
  }
  out << person("Solo", "5002", "2023SO", "4");
  return out;
}

// A list as gtest shows it: one entry a line.
std::string lines(const QStringList& list) { return list.join(u'\n').replace(kMark, u'#').toStdString(); }

void pick(SUCH_WND& w, quint32 recno) {
  const auto row = std::find_if(w.list().begin(), w.list().end(), [&](const ExamineeRow& r) { return r.recno == recno; });
  ASSERT_NE(row, w.list().end());
  w.LISTVIEWMOUSEBUTTONDOWN(int(row - w.list().begin()));
}

std::vector<Road> roads() {
  std::vector<Road> out;
  // Adler's name and number change in the examinee window: his task tables
  // of both parts take the new name part, Berg's stay.
  out.push_back({"the examinee window's name and number change",
                 [] { return QList<Rec>{person("Adler", "1001", "2023SO", "5"), person("Berg", "1002", "2023SO", "6")}; },
                 {tab(kTabs23, "23SO1QV1_G1", "Adler", "1001"), tab(kTabs23, "23SO1QV2_G1", "Adler", "1001"),
                  tab(kTabs23, "23SO1QV1_G1", "Berg", "1002")},
                 [](Shell& shell) {
                   SUCH_WND w(&shell);
                   ASSERT_TRUE(w.SETUP(true));
                   pick(w, 1);
                   w.controlAs<QLineEdit>("SLE1")->setText("1009");
                   w.controlAs<QLineEdit>("SLE2")->setText("Adlerin");
                   w.PSHSAVE();
                 },
                 {"Adlerin|1009|2023SO|5|2023SO|5|FF||0", "Berg|1002|2023SO|6|2023SO|6|FF||0",
                  tab(kTabs23, "23SO1QV1_G1", "Adler", "1001") + " -> " + tab(kTabs23, "23SO1QV1_G1", "Adlerin", "1009"),
                  tab(kTabs23, "23SO1QV1_G1", "Berg", "1002"),
                  tab(kTabs23, "23SO1QV2_G1", "Adler", "1001") + " -> " + tab(kTabs23, "23SO1QV2_G1", "Adlerin", "1009")}});
  // A part-2 repeat of Kette in 2024SO: the new attempt appended (part 1
  // closed, linked to record 1, repeat mark 21), the previous one closed.
  out.push_back({"the repeat record", [] { return kette(false); }, {},
                 [](Shell&) {
                   checks::RepeatRequest r;
                   r.previous = 1;
                   r.mode = checks::RepeatMode::Part2;
                   r.newPeriod = "2024SO";
                   r.pnrG = "2";
                   r.pgrpG = "1";
                   r.repeatNumber = "1";
                   r.chainCount = 2;
                   checks::createRepeatRecord(nullptr, r);
                 },
                 {"Kette|5001|2023SO|1|2023SO|1|TT||0", "Solo|5002|2023SO|4|2023SO|4|FF||0",
                  "Kette|5001|2023SO|1|2024SO|2|TF|21|1"}});
  // The repeat record deleted again: the previous attempt open in both
  // parts, the repeat record and its part-2 tables gone, Solo's table stays.
  out.push_back({"the repeat record's deletion", [] { return kette(true); },
                 {tab(kTabs24, "24SO1QV2_G1", "Kette", "5001"), tab(kTabs24, "24SO1QV2_G2", "Kette", "5001"),
                  tab(kTabs24, "24SO1QV2_G1", "Solo", "5002")},
                 [](Shell& shell) {
                   SUCH_WND w(&shell);
                   ASSERT_TRUE(w.SETUP(true));
                   pick(w, 2);
                   w.PSHDEL();
                 },
                 {"Kette|5001|2023SO|1|2023SO|1|FF||0", "Solo|5002|2023SO|4|2023SO|4|FF||0",
                  tab(kTabs24, "24SO1QV2_G1", "Solo", "5002")}});
  // New part-1 exam numbers from 1 (three digits) for 2023SO in the order
  // given; Cramer of 2022WI keeps his.
  out.push_back({"the mass change",
                 [] {
                   return QList<Rec>{person("Adler", "1001", "2023SO", "5"), person("Berg", "1002", "2023SO", "6"),
                                     person("Cramer", "1003", "2022WI", "7")};
                 },
                 {},
                 [](Shell&) {
                   MassChangeInput in;
                   in.period = "2023SO";
                   in.renumber = true;
                   in.start = 1;
                   in.digits = 3;
                   in.count = 2;
                   runMassChanges(nullptr, in, {2, 1, 3});
                   DATABASECLOSE();
                 },
                 {"Adler|1001|2023SO|002|2023SO|5|FF||0", "Berg|1002|2023SO|001|2023SO|6|FF||0",
                  "Cramer|1003|2022WI|7|2022WI|7|FF||0"}});
  return out;
}

class NotedRoads : public Such {
protected:
  void TearDown() override {
    os::detail::setRenameFlagsRefusedForTests(false);
    os::detail::setHardLinksRefusedForTests(false);
    os::detail::setBeforeReservedRenameForTests({});
    xbase::detail::setWriteLimitForTests(-1);
    Such::TearDown();
  }
  // A file server that refuses rename flags and hard links.
  static void serverWithoutFlagsAndLinks() {
    os::detail::setRenameFlagsRefusedForTests(true);
    os::detail::setHardLinksRefusedForTests(true);
  }
  // The road's data in a data folder of the given mode, every folder below it
  // made as the program makes them there (the data folder's mode).
  void prepare(const Road& road, mode_t mode) {
    G().GCBERUF = "1";
    SAVEREG_HKCU("PrSperre", "TRUE");
    make(road.records());
    for (const QString& t : road.tables) test::writeFile(path + t, t.toUtf8());
    ASSERT_TRUE(tables::testkit::buildExamineeTags(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) ASSERT_EQ(::chmod(QFile::encodeName(it.next()).constData(), mode), 0);
    DATABASECLOSE();
  }
  // The live examinees (name, number, part 1 and 2 period and exam number,
  // closed flags, repeat mark, link) in record order, then every task table
  // by its name, with "old -> new" where its content names another name.
  QStringList state() {
    QStringList out;
    auto t = Table::open(path + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    if (!t) return {"<DEVUDAZI cannot be opened>"};
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      if (t->deleted()) continue;
      QStringList f;
      for (const char* n : {"NAME", "AVNR", "JAHR", "PNR", "JAHR_G", "PNR_G"}) f << t->getString(n).trimmed();
      f << QString(t->getLogical("ZU1") ? "T" : "F") + (t->getLogical("ZU2") ? "T" : "F");
      f << t->getString("WH").trimmed() << QString::number(t->getNumber("VRECNO"));
      out << f.join('|');
    }
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString rel = it.next().mid(path.size());
      if (!rel.contains(u'/') || rel.startsWith("tmp/") || rel.startsWith("sich/")) continue;
      const QString content = QString::fromUtf8(test::readFile(path + rel));
      files << (content == rel ? rel : content + " -> " + rel);
    }
    files.sort();
    return out + files;
  }
  // What a road or a stopped run left in the data folder: anything under the
  // note's name, or written beside a name (the note's, a table's).
  QStringList leftovers() {
    QStringList out;
    for (const QString& f : QDir(path).entryList(QDir::Files | QDir::Hidden))
      if (f.contains(".AEN", Qt::CaseInsensitive) || f.contains(".~")) out << f;
    return out;
  }
  // Boxes that say a road failed or left something undone.
  QString failureBoxes() {
    QStringList out;
    for (const auto& b : test::boxes().shown())
      if (b.caption == "Fehler" || b.caption == "Problem") out << b.caption + ": " + QString(b.text).replace("\r\n", " ");
    return out.join(" / ");
  }
  QString boxTexts() {
    QStringList out;
    for (const auto& b : test::boxes().shown()) out << b.caption + ": " + QString(b.text).replace("\r\n", " ");
    return out.join(" / ");
  }
};

// Each road saves in a shared data folder of the group (2775) and in the
// same folder sticky (3775) on a file server without rename flags and hard
// links, and its result is the one worked out by hand.
TEST_F(NotedRoads, EachRoadSavesInASharedDataFolderOnAServerWithoutRenameFlagsAndLinks) {
  const auto pristine = test::snapshotTree(path);
  for (const mode_t mode : {mode_t(02775), mode_t(03775)}) {
    for (const Road& road : roads()) {
      SCOPED_TRACE(std::string(road.name) + (mode == 02775 ? " in 2775" : " in 3775"));
      tables::testkit::restoreTree(path, pristine);
      prepare(road, mode);
      serverWithoutFlagsAndLinks();
      test::boxes().clear();
      road.run(shell);
      DATABASECLOSE();
      os::detail::setRenameFlagsRefusedForTests(false);
      os::detail::setHardLinksRefusedForTests(false);
      EXPECT_EQ(lines(state()), lines(road.after)) << boxTexts().toStdString();
      EXPECT_EQ(failureBoxes(), QString());
      EXPECT_EQ(lines(leftovers()), "");
      EXPECT_EQ(tables::testkit::tagsMisfit(path), QString());
    }
  }
}

// Each road killed for real after each of its writes (its process ends
// there) in a 2775 data folder on such a server, then the next start: every
// examinee and every task table is as before the road or as after it (each
// table with its record), nothing is left under the note's name, and every
// tag fits its table.
TEST_F(NotedRoads, EachRoadKilledAfterAnyWriteIsWholeAfterTheNextStart) {
  const auto pristine = test::snapshotTree(path);
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.name);
    tables::testkit::restoreTree(path, pristine);
    prepare(road, 02775);
    const auto start = test::snapshotTree(path);
    const QStringList before = state();
    serverWithoutFlagsAndLinks();
    xbase::detail::setWriteLimitForTests(1 << 30);
    road.run(shell);
    const qint64 total = xbase::detail::writesForTests();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    if (state() != road.after) {
      ADD_FAILURE() << "the road does not save: " << boxTexts().toStdString() << "\n" << lines(state());
      continue;
    }
    // torn: kills that left the change half applied for the start to finish.
    int olds = 0, news = 0, torn = 0;
    for (qint64 n = 0; n < total; ++n) {
      SCOPED_TRACE("killed after write " + std::to_string(n));
      tables::testkit::restoreTree(path, start);
      ASSERT_EQ(test::inChild([&] {
                  xbase::detail::setWriteLimitForTests(n);
                  road.run(shell);
                  return 0;
                }),
                0);
      if (const QStringList killed = state(); killed != before && killed != road.after) ++torn;
      tables::testkit::startUp(path);
      const QStringList now = state();
      if (now == before) ++olds;
      else if (now == road.after) ++news;
      else ADD_FAILURE() << lines(now);
      EXPECT_EQ(lines(leftovers()), "");
      EXPECT_EQ(tables::testkit::tagsMisfit(path), QString());
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    EXPECT_GT(torn, 0);
  }
}

// Each road killed while an empty file holds the note's name before its
// content (the no-replace rename's reservation on such a server, killed
// between it and the rename over it; or the note made under its own name,
// killed before its first byte), in the sticky and in the 2775 folder: the
// next start opens the table, and the road run again saves.
TEST_F(NotedRoads, AKillWhileTheNotesNameIsHeldEmptyBlocksNeitherTheStartNorTheRoad) {
  const auto pristine = test::snapshotTree(path);
  const QString note = tables::changeNotePath(path, "DEVUDAZI");
  for (const mode_t mode : {mode_t(03775), mode_t(02775)}) {
    for (const Road& road : roads()) {
      SCOPED_TRACE(std::string(road.name) + (mode == 02775 ? " in 2775" : " in 3775"));
      bool placeholder = false;
      QStringList before;
      for (qint64 n = 0; n < 200 && !placeholder; ++n) {
        tables::testkit::restoreTree(path, pristine);
        prepare(road, mode);
        before = state();
        serverWithoutFlagsAndLinks();
        const int code = test::inChild([&] {
          os::detail::setBeforeReservedRenameForTests([&] {
            if (QFileInfo::exists(note)) ::_exit(7);
          });
          xbase::detail::setWriteLimitForTests(n);
          road.run(shell);
          return 0;
        });
        ASSERT_TRUE(code == 0 || code == 7) << code;
        placeholder = QFileInfo::exists(note) && QFileInfo(note).size() == 0;
      }
      ASSERT_TRUE(placeholder) << "no kill left the note's name held by an empty file";
      tables::testkit::startUp(path);
      test::boxes().clear();
      EXPECT_TRUE(OPENDB("DEVUDAZI")) << boxTexts().toStdString();
      DATABASECLOSE();
      EXPECT_EQ(lines(state()), lines(before));
      test::boxes().clear();
      road.run(shell);
      DATABASECLOSE();
      EXPECT_EQ(lines(state()), lines(road.after)) << boxTexts().toStdString();
      EXPECT_EQ(failureBoxes(), QString());
      EXPECT_EQ(lines(leftovers()), "");
    }
  }
}

} // namespace

namespace {

// The examinee window's save whose note stands but whose steps could not all
// be taken now (a write that fails, not a kill): the change is saved as a
// note, the clerk is told that it will be finished, never that nothing was
// saved, and the next start finishes it.
TEST_F(NotedRoads, AWindowSaveWhoseNoteStandsSaysItWillBeFinished) {
  const Road road = roads().front();
  prepare(road, 0755);
  const auto start = test::snapshotTree(path);
  xbase::detail::setWriteLimitForTests(1 << 30);
  road.run(shell);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  ASSERT_EQ(lines(state()), lines(road.after));
  int noted = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("failing from write " + std::to_string(n));
    tables::testkit::restoreTree(path, start);
    test::boxes().clear();
    xbase::detail::setWriteLimitForTests(n);
    road.run(shell);
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    if (!tables::changeNoted(path, "DEVUDAZI")) continue;
    ++noted;
    const QString said = boxTexts();
    EXPECT_TRUE(said.contains("wird beim nächsten Öffnen der Prüflingsdatei abgeschlossen")) << said.toStdString();
    EXPECT_FALSE(said.contains("nicht gespeichert")) << said.toStdString();
    tables::testkit::startUp(path);
    EXPECT_EQ(lines(state()), lines(road.after));
  }
  EXPECT_GT(noted, 0);
}

} // namespace
