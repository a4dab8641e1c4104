// The archive of passed examinees: which records go (with their time-index
// chain), the archive table read back, task tables by the exact name rule
// from each record's own trade folder, the protocol, the year limit, a table
// held elsewhere, a cancel between two chains, a run stopped after any write
// and the next run after a stopped one, the settling of a stopped run stopped
// in its turn.
#include "grading/pagerecords.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/table.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "tables/changejournal.h"
#include "testsupport/childrun.h"
#include "testsupport/colleague.h"
#include "platform/xbase/xbase_testing.h"
#include "grading/grading_testing.h"
#include "tables/attempts_testing.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "shell/shell_testing.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"
#include "tools/archiv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace qv;
using xbase::Driver;
using xbase::Table;

namespace {

const QChar kMark(127);

// Part 2 as a record passed today holds it (the regulation of July 2008,
// pages weighing 50/20/20/10, every examiner 85 on every row): 255 of 300
// points, 85 %, share 51,00 and credit 30,00, final value 81,00.
void passedToday(Table& t) {
  const int weights[] = {50, 20, 20, 10};
  for (int k = 1; k <= 4; ++k) {
    grading::PointArray points;
    for (int r = 0; r < (k == 1 ? 4 : 1); ++r)
      for (int e = 1; e <= 3; ++e) points.at(3 * r + e) = QStringLiteral("85");
    const grading::Exact w(weights[k - 1]);
    t.putString(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(points, w, grading::Exact(255) * w / grading::Exact(100), "2"));
  }
  t.putString("PP", "30,00");
  t.putString("PP_G", "51,00");
  t.putLogical("VNEU", true);
}

class Archive : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  QString data, exportDir;
  bool busy = false;
  QStringList controls;
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    data = dir.filePath("DATEN/");
    exportDir = dir.filePath("export/");
    QDir().mkpath(data);
    QDir().mkpath(exportDir);
    G().GCDATENPFAD = data;
    G().GCBERUF = QStringLiteral("2");
    G().GCIMEXPORTPFAD = dir.path() + u'/';
    base::setFixedNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
    test::boxes().clear();
    tables::setRetryWait([] {});
    ASSERT_TRUE(Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(data + "PRUEFER", DBSTRUC_PRUEFER(), Driver::Cdx));
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
    struct Row {
      const char *name, *avnr, *jahr, *jahrG, *tindex, *wh, *beruf;
      bool ok;
    } rows[] = {
        {"Anna", "100", "2022SO", "2023WI", "T1", "", "2", true},     // qualifies: winter of the limit year
        {"Bernd", "200", "", "2024SO", "T2", "", "2", true},          // the next summer: stays
        {"Carl", "250", "", "2023SO", "", "", "2", true},             // no time index: stays
        {"Anna", "100", "2022SO", "2022WI", "T1", "21", "2", false},  // her earlier attempt: goes with record 1
        {"Dora", "300", "", "2023SO", "T5", "", "3", true},           // another trade: its own folder
        {"Emil", "400", "", "2023SO", "T6", "", "2", false},          // not passed: stays
    };
    for (const Row& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", r.name);
      t->putString("AVNR", r.avnr);
      t->putString("JAHR", r.jahr);
      t->putString("JAHR_G", r.jahrG);
      t->putString("TINDEX", r.tindex);
      t->putString("WH", r.wh);
      t->putString("BERUF", r.beruf);
      t->putLogical("OK", r.ok);
      if (r.ok) passedToday(*t);
    }
    t->goTo(1);
    t->putString("NOTIZ", QString::fromUtf8("Notiz über Anna\r\nzweite Zeile"));
    table("2022SO", "2_Auto", "22SO2QV1_Montage_Anna" + QString(kMark) + "100.TAB");
    table("2023WI", "2_Auto", "23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB");
    table("2023WI", "2_Auto", "23WI2QV2_Projekt_Anna" + QString(kMark) + "1000.TAB");  // a namesake's: stays
    table("2023SO", "3_ITKo", "23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB");
  }
  void TearDown() override {
    tables::setRetryWait({});
    base::setFixedNow({});
    resetGlobals();
  }
  void table(const char* period, const char* trade, const QString& file) {
    const QString folder = data + period + "/Tabellen/" + trade + "/";
    QDir().mkpath(folder);
    QFile f(folder + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("T;Kopf\r\nW;1;10;20;30\r\n" + file.toUtf8());
  }
  ArchiveRun run(const QString& period, test::StandInShell& shell) {
    return PSHDELFINISH(&shell, period, nullptr, [this](bool on) { controls << (on ? "an" : "aus"); }, busy);
  }
  QStringList names(const QString& path) {
    auto t = Table::open(path, {Driver::Cdx, false, true});
    QStringList n;
    for (t->goTop(); !t->eof(); t->skip()) n << t->getString("NAME").trimmed() + "/" + t->getString("AVNR").trimmed();
    return n;
  }
  static QString read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll());
  }
  static QString latin(const char* utf8) { return QString::fromLatin1(QString::fromUtf8(utf8).toLatin1()); }
  // The names of the records not deleted in table, sorted (none when it cannot be opened).
  static QStringList live(const QString& table) {
    QStringList n;
    auto t = Table::open(table, {Driver::Cdx, false, true});
    if (!t) return n;
    for (quint32 r = 1; r <= t->recCount(); ++r)
      if (t->goTo(r) && !t->deleted()) n << t->getString("NAME").trimmed();
    n.sort();
    return n;
  }
  // The archive run of 2023WI at the given time of 1 March 2026, answered
  // yes and to the export folder, its tables closed after it.
  void runArchive(const QTime& time = QTime(10, 0)) {
    base::setFixedNow(QDateTime(QDate(2026, 3, 1), time));
    test::boxes().clear();
    test::boxes().answer(desktop::Yes);
    test::boxes().answerFile(exportDir);
    test::StandInShell shell;
    run(QStringLiteral("2023WI"), shell);
    DATABASECLOSE();
  }
  // The writes of one whole archive run (made on the fixture, which is then as the run left it).
  qint64 writesOfARun() {
    xbase::detail::setWriteLimitForTests(1 << 30);
    runArchive();
    const qint64 total = xbase::detail::writesForTests();
    xbase::detail::setWriteLimitForTests(-1);
    return total;
  }
  // The folder tree as start holds it, no archive folder in the export folder.
  void putBack(const QMap<QString, QByteArray>& start) {
    tables::testkit::restoreTree(dir.path(), start);
    for (const QString& f : QDir(exportDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) QDir(exportDir + f).removeRecursively();
  }
  // Runs body (the archive run, its settling) in a process of its own whose
  // writes stop after the n-th, and that ends there as a killed program
  // ends: its records name a process that is gone. Answers its exit code.
  static int stoppedInChild(qint64 n, const std::function<void()>& body) {
    return test::inChild([&] {
      xbase::detail::setWriteLimitForTests(n);
      body();
      return 0;
    });
  }
  void expectNoIncompleteFolder(const char* when = "") {
    for (const QString& f : QDir(exportDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      EXPECT_FALSE(f.endsWith("_unvollstaendig")) << when << f.toStdString();
  }
  void expectNoRunMarkInData() {
    for (const QString& f : QDir(data).entryList(QDir::Files | QDir::Hidden))
      EXPECT_FALSE(f.startsWith("AUSLAGERUNG_")) << f.toStdString();
  }
};

TEST_F(Archive, MovesPassedChainsWithTheirTablesAndWritesTheProtocol) {
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  test::StandInShell shell;
  const ArchiveRun r = run(QStringLiteral("2023WI"), shell);
  ASSERT_TRUE(r.ran);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.folder, exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI/");
  EXPECT_EQ(r.records, 3);
  EXPECT_EQ(r.tables1, 1);
  EXPECT_EQ(r.tables2, 2);
  EXPECT_EQ(names(data + "DEVUDAZI"), (QStringList{"Bernd/200", "Carl/250", "Emil/400"}));
  EXPECT_EQ(names(r.folder + "DEVUDAZI"), (QStringList{"Anna/100", "Anna/100", "Dora/300"}));
  {
    auto a = Table::open(r.folder + "DEVUDAZI", {Driver::Cdx, false, true});
    a->goTo(1);
    EXPECT_EQ(a->getString("NOTIZ"), QString::fromUtf8("Notiz über Anna\r\nzweite Zeile"));
    EXPECT_TRUE(a->getLogical("OK"));
    EXPECT_EQ(a->getString("JAHR_G"), "2023WI");
  }
  const QString anna1 = "22SO2QV1_Montage_Anna" + QString(kMark) + "100.TAB";
  const QString anna2 = "23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB";
  const QString dora = "23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB";
  const QString src1 = data + "2022SO/Tabellen/2_Auto/", src2 = data + "2023WI/Tabellen/2_Auto/",
                src3 = data + "2023SO/Tabellen/3_ITKo/";
  EXPECT_FALSE(QFile::exists(src1 + anna1));
  EXPECT_FALSE(QFile::exists(src2 + anna2));
  EXPECT_FALSE(QFile::exists(src3 + dora));
  EXPECT_TRUE(QFile::exists(src2 + "23WI2QV2_Projekt_Anna" + QString(kMark) + "1000.TAB"));
  EXPECT_TRUE(QFile::exists(r.folder + "2022SO/Tabellen/2_Auto/" + anna1));
  EXPECT_TRUE(QFile::exists(r.folder + "2023WI/Tabellen/2_Auto/" + anna2));
  EXPECT_TRUE(QFile::exists(r.folder + "2023SO/Tabellen/3_ITKo/" + dora));

  const QString t1 = QStringLiteral("T1").leftJustified(25), t5 = QStringLiteral("T5").leftJustified(25);
  const QString expected =
      latin("Protokoll zur Auslagerung bestandener Datensätze der Prüflingsdatenbank\r\n01.03.2026 Zeit:10:00:00\r\n"
            "Zielordner: ") + r.folder + "\r\nZiel-Datei:DEVUDAZI.DBF\r\n\r\n" +
      "\r\nV**************V\r\n" +
      latin("\r\nDer Datensatz >1< vom Prüfling Anna mit AVNr. 100(2022SO)(2023WI)  OK TInd > ") + t1 +
      "< wurde kopiert, suche Tabellen\r\n" +
      "Tabelle " + src1 + anna1 + " wurde kopiert und im Stammordner gelöscht\r\n" +
      "Tabelle " + src2 + anna2 + " wurde kopiert und im Stammordner gelöscht\r\n" + "2 Tabellen gefunden.\r\n" +
      latin("Die Wichtungs-Datei 2023WI/G22023WI2A.DBF von heute fehlt: das Bestehen ist nach den gespeicherten "
            "Werten beurteilt.\r\n") +
      latin("\r\nDer Datensatz >4< vom Prüfling Anna mit AVNr. 100(2022SO)(2022WI) WH >12  TInd > ") + t1 +
      "< wurde kopiert, suche Tabellen\r\n" + "keine Tabellen gefunden.\r\n" + "\r\n=**************=\r\n" +
      latin("\r\nDer Datensatz >5< vom Prüfling Dora mit AVNr. 300(      )(2023SO)  OK TInd > ") + t5 +
      "< wurde kopiert, suche Tabellen\r\n" +
      "Tabelle " + src3 + dora + " wurde kopiert und im Stammordner gelöscht\r\n" + "1 Tabellen gefunden.\r\n" +
      latin("Die Wichtungs-Datei 2023SO/G22023SO3A.DBF von heute fehlt: das Bestehen ist nach den gespeicherten "
            "Werten beurteilt.\r\n") +
      latin("\r\nEs wurden 3 Prüflings-Datensätze ausgelagert.\r\nEs wurden 1 zugehörige Teil1-Tabellen ausgelagert.\r\n"
            "Es wurden 2 zugehörige Teil2-Tabellen ausgelagert.\r\n");
  EXPECT_EQ(read(r.protocol), expected);
  EXPECT_TRUE(test::boxes().captions().contains("Alist"));
  EXPECT_FALSE(test::boxes().captions().contains("Problem")) << "the earlier attempt finds its tables already moved";
  for (const auto& b : test::boxes().shown())
    if (b.caption == "Alist") { EXPECT_EQ(b.text, "2\r\nBernd"); }
  EXPECT_EQ(test::boxes().shown().last().caption, "Fertig");
  EXPECT_EQ(shell.reindexCalls.size(), 1);
  EXPECT_EQ(G().GCIMEXPORTPFAD, exportDir);
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "ImExportPath", false), exportDir);
  EXPECT_EQ(controls, (QStringList{"aus", "an"}));
  EXPECT_FALSE(busy);
}

// A change of Dora's record begun under this account at another
// workstation (its private record lies in the home there) stands: nobody's
// word here. The archive leaves her in the working data, her record and her
// table as they were, names her and the change, and moves Anna's chain as
// always (the pack then waits for the change and says why).
TEST_F(Archive, AHeldExamineeStaysAndTheRestIsArchivedAsAlways) {
  const QString elsewhere = dir.path() + "/privat-anderer-arbeitsplatz";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_EQ(test::inChild([&] {
              qputenv("QV_REGISTRY_DIR", QFile::encodeName(elsewhere));
              auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, false, false});
              QByteArray before, after;
              if (!t || !t->goTo(5) || !t->lockRecord(5) ||
                  !t->stageUpdate([](Table& r) { return r.putString("PLZ", "12345"); }, &before, &after))
                return 1;
              tables::ChangeNote note(data, QStringLiteral("DEVUDAZI"), QStringLiteral("Speichern eines Prüflings"));
              note.change(5, before, after);
              tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
              QString why;
              note.write(*t, &why);
              return 2;
            }),
            7);
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  test::StandInShell shell;
  const ArchiveRun r = run(QStringLiteral("2023WI"), shell);
  DATABASECLOSE();
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(live(data + "DEVUDAZI"), (QStringList{"Bernd", "Carl", "Dora", "Emil"}));
  EXPECT_EQ(names(r.folder + "DEVUDAZI"), (QStringList{"Anna/100", "Anna/100"}));
  EXPECT_TRUE(QFile::exists(data + "2023SO/Tabellen/3_ITKo/23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB"));
  EXPECT_FALSE(QFile::exists(data + "2022SO/Tabellen/2_Auto/22SO2QV1_Montage_Anna" + QString(kMark) + "100.TAB"));
  QString boxes;
  for (const auto& b : test::boxes().shown()) boxes += b.text + "\n";
  EXPECT_TRUE(boxes.contains("Der Satz 5 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              boxes.contains("Nicht ausgelagert, da sie zu einer unterbrochenen Änderung gehören, die noch nicht abgeschlossen ist: Dora") &&
              boxes.contains("Die Prüflingsdatenbank konnte nicht gepackt werden:\r\nDie Tabelle DEVUDAZI wird nicht gepackt"))
      << boxes.toStdString();
  EXPECT_TRUE(read(r.protocol).contains(latin("Nicht ausgelagert, da sie zu einer unterbrochenen Änderung gehören")));
}

// The archive takes those whom today's verdict passes, not the stored OK.
// Beside the fixture (three archived, by today's verdict as by OK), eight
// records of 2023WI, each with a time index of its own, worked out by hand
// from their pages (weights 50/20/20/10, the regulation of July 2008, no
// weighting table: the stored grades stand):
//  stored OK, failed today: "Sechs" (area 3 at 20 points, 60 of 300, grade
//  6: no 6 in areas 2 to 4), "Auftrag" (area 1 at 40, 120 of 300, grade 5:
//  area 1 at most 4), "Fuenfen" (areas 2 and 3 at 40, grade 5 twice: two
//  sufficient grades in areas 2 to 4);
//  stored OK, no verdict of today: "Nullen" (every point of area 3 is 0, an
//  earlier save's 51,00 and grade 2 in columns 69-76), "Leer" (area 2
//  without points);
//  stored not passed, passed today (255 of 300, final value 81,00): "Ida",
//  "Jan", "Kai".
// Archived: the fixture's three and Ida, Jan, Kai; the eight are named in
// the protocol with both verdicts; the five stay.
TEST_F(Archive, TakesThoseWhomTodaysVerdictPassesAndNamesAStoredOkThatSaysOtherwise) {
  struct Extra {
    const char* name;
    bool ok;
    int page;             // the page changed from a pass, 0: none
    const char* points;   // its points on every row ("": none)
    const char* value;    // its stored weighted points and grade
    char grade;
    int page2 = 0;        // a second page changed the same way
  };
  const Extra extras[] = {
      {"Sechs", true, 3, "20", "12", '6'},    {"Auftrag", true, 1, "40", "60", '5'},
      {"Fuenfen", true, 2, "40", "24", '5', 3}, {"Nullen", true, 3, "0", "51", '2'},
      {"Leer", true, 2, "", "0", ' '},         {"Ida", false, 0, "", "", ' '},
      {"Jan", false, 0, "", "", ' '},          {"Kai", false, 0, "", "", ' '},
  };
  {
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
    int n = 0;
    for (const Extra& x : extras) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", x.name);
      t->putString("AVNR", QString::number(700 + ++n));
      t->putString("JAHR_G", "2023WI");
      t->putString("TINDEX", QStringLiteral("X%1").arg(n));
      t->putString("BERUF", "2");
      passedToday(*t);
      t->putLogical("OK", x.ok);
      for (const int k : {x.page, x.page2}) {
        if (k == 0) continue;
        grading::PointArray points;
        for (int r = 0; r < (k == 1 ? 4 : 1); ++r)
          for (int e = 1; e <= 3; ++e) points.at(3 * r + e) = QString::fromLatin1(x.points);
        const int weights[] = {50, 20, 20, 10};
        t->putString(QStringLiteral("G%1_G").arg(k),
                     grading::buildPage2Record(points, grading::Exact(weights[k - 1]), grading::Exact::parse(x.value),
                                               QString(QChar::fromLatin1(x.grade))));
      }
    }
  }
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  test::StandInShell shell;
  const ArchiveRun r = run(QStringLiteral("2023WI"), shell);
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.records, 6);
  EXPECT_EQ(live(data + "DEVUDAZI.DBF"), (QStringList{"Auftrag", "Bernd", "Carl", "Emil", "Fuenfen", "Leer", "Nullen", "Sechs"}));
  EXPECT_EQ(live(r.folder + "DEVUDAZI.DBF"), (QStringList{"Anna", "Anna", "Dora", "Ida", "Jan", "Kai"}));
  const QString protocol = read(r.protocol);
  const auto named = [](int rec, const char* name, int avnr, const char* text) {
    return latin("Der Datensatz >") + QString::number(rec) + latin("< vom Prüfling ") + QString::fromLatin1(name) +
           latin(" mit AVNr. ") + QString::number(avnr) + latin(" ist gespeichert als ") + latin(text) + "\r\n";
  };
  const QString wanted[] = {
      named(7, "Sechs", 701, "bestanden, heute nicht bestanden: bleibt im Datenbestand."),
      named(8, "Auftrag", 702, "bestanden, heute nicht bestanden: bleibt im Datenbestand."),
      named(9, "Fuenfen", 703, "bestanden, heute nicht bestanden: bleibt im Datenbestand."),
      named(10, "Nullen", 704,
            "bestanden, heute keine Entscheidung über das Bestehen (Teil 2 nicht kpl. erfasst): bleibt im Datenbestand."),
      named(11, "Leer", 705,
            "bestanden, heute keine Entscheidung über das Bestehen (Teil 2 nicht kpl. erfasst): bleibt im Datenbestand."),
      named(12, "Ida", 706, "nicht bestanden, heute bestanden: wird ausgelagert."),
      named(13, "Jan", 707, "nicht bestanden, heute bestanden: wird ausgelagert."),
      named(14, "Kai", 708, "nicht bestanden, heute bestanden: wird ausgelagert."),
  };
  for (const QString& line : wanted) EXPECT_EQ(protocol.count(line), 1) << line.toStdString() << "\n" << protocol.toStdString();
  // The fixture's records agree in both verdicts and are not named.
  EXPECT_FALSE(protocol.contains(latin("ist gespeichert als bestanden, heute bestanden")));
  EXPECT_FALSE(protocol.contains(latin("vom Prüfling Emil mit AVNr. 400 ist gespeichert")));
  EXPECT_TRUE(protocol.contains(latin("Es wurden 6 Prüflings-Datensätze ausgelagert.")));
}

// A record whose weighting table of today is missing is judged by its stored
// figures, and the protocol names that table where the record leaves; a
// record whose table is at hand is not named. 2023WI has its table of the
// 2008 regulation for trade 2 (page 1 four rows of 25, pages 2 to 4 one row,
// 50/20/20/10): Anna's 85 on every row give 255 of 300 everywhere, 81,00,
// passed, as stored. Carl and Dora (2023SO, the same pages) have none:
// passed by their stored figures; Dora leaves (Carl has no time index).
TEST_F(Archive, ARecordWithoutItsTableOfTodayIsJudgedByItsStoredFiguresAndNamed) {
  grading::WeightRecords r(32);
  for (int j = 0; j < 4; ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe"), QStringLiteral("25")};
  for (int g = 1; g < 4; ++g) r[g * 5] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe"), QStringLiteral("100")};
  const QStringList groups = {"50", "20", "20", "10"};
  for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QStringLiteral("Gruppe"), groups[g]};
  ASSERT_TRUE(grading::testkit::writeWeightTable(data + "2023WI/G22023WI2A.DBF", r));
  {
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, false, true});
    std::map<quint32, ArchiveCandidate> seen;
    for (const ArchiveCandidate& c : archiveSelection(*t, QStringLiteral("2023WI"))) seen[c.recNo] = c;
    ASSERT_TRUE(seen.count(1) && seen.count(3) && seen.count(5));
    EXPECT_TRUE(seen[1].passed);
    EXPECT_EQ(seen[1].missingTable, QString());
    EXPECT_TRUE(seen[3].passed);
    EXPECT_EQ(seen[3].missingTable, QDir::toNativeSeparators("2023SO/G22023SO2A.DBF"));
    EXPECT_TRUE(seen[5].passed);
    EXPECT_EQ(seen[5].missingTable, QDir::toNativeSeparators("2023SO/G22023SO3A.DBF"));
  }
  DATABASECLOSE();
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  test::StandInShell shell;
  const ArchiveRun run1 = run(QStringLiteral("2023WI"), shell);
  ASSERT_TRUE(run1.ran);
  const QString protocol = read(run1.protocol);
  const QString missing = latin("Die Wichtungs-Datei ") + QDir::toNativeSeparators("2023SO/G22023SO3A.DBF") +
                          latin(" von heute fehlt: das Bestehen ist nach den gespeicherten Werten beurteilt.\r\n");
  EXPECT_EQ(protocol.count(latin("1 Tabellen gefunden.\r\n") + missing), 1) << protocol.toStdString();
  EXPECT_EQ(protocol.count(latin("Die Wichtungs-Datei")), 1) << protocol.toStdString();
  EXPECT_EQ(live(run1.folder + "DEVUDAZI.DBF"), (QStringList{"Anna", "Anna", "Dora"}));
}

// A note far beyond 64 KB (100,000 characters with umlauts and CR LF) goes
// into the archive whole, byte for byte, before its record leaves the table.
TEST_F(Archive, ALongNoteGoesIntoTheArchiveWhole) {
  QString note;
  for (int i = 0; i < 2000; ++i)
    note += QStringLiteral("Zeile %1: Prüfung für Anna Weiß").arg(i, 4, 10, QChar(u'0')).leftJustified(48, u'.') +
            QStringLiteral("\r\n");
  ASSERT_EQ(note.size(), 100000);
  {
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->goTo(1));
    ASSERT_TRUE(t->putString("NOTIZ", note));
  }
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  test::StandInShell shell;
  const ArchiveRun r = run(QStringLiteral("2023WI"), shell);
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.records, 3);
  EXPECT_EQ(names(data + "DEVUDAZI"), (QStringList{"Bernd/200", "Carl/250", "Emil/400"}));
  auto a = Table::open(r.folder + "DEVUDAZI", {Driver::Cdx, false, true});
  ASSERT_TRUE(a && a->goTo(1));
  EXPECT_EQ(a->getString("NAME").trimmed(), "Anna");
  EXPECT_EQ(a->getString("NOTIZ"), note);
  const QByteArray bytes = base::encode(note, a->codePage());
  EXPECT_EQ(a->memoStoredLength(a->fieldIndex("NOTIZ")), std::optional<qint64>(bytes.size()));
  EXPECT_TRUE(test::readFile(a->memoPath()).contains(bytes));
}

// A note the archive cannot read whole (its memo file ends inside it) is not
// archived cut: the record stays in the table with its memo file as it was,
// and the box names it.
TEST_F(Archive, ARecordWhoseNoteCannotBeReadWholeStays) {
  QString fpt;
  {
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    fpt = t->memoPath();
  }
  const QByteArray whole = test::readFile(fpt);
  // The note is the memo file's last one: its last bytes (and the padding of its block) are gone.
  test::writeFile(fpt, whole.left(whole.size() - 40));
  const QByteArray damaged = test::readFile(fpt);
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  test::StandInShell shell;
  const ArchiveRun r = run(QStringLiteral("2023WI"), shell);
  ASSERT_TRUE(r.ran);
  EXPECT_TRUE(names(data + "DEVUDAZI").contains("Anna/100"));
  EXPECT_FALSE(names(r.folder + "DEVUDAZI").isEmpty());
  bool named = false;
  for (const auto& b : test::boxes().shown())
    named |= b.caption == "Problem" && b.text.contains(QString::fromUtf8("Der Datensatz 1 vom Prüfling Anna")) &&
             b.text.contains(QString::fromUtf8("kann nicht vollständig aus der Memo-Datei gelesen werden"));
  EXPECT_TRUE(named) << test::boxes().captions().join(u',').toStdString();
  EXPECT_EQ(test::readFile(fpt).left(damaged.size()), damaged) << "the memo file is not written over";
}

TEST_F(Archive, RecentYearsAndHeldTablesChangeNothing) {
  test::StandInShell shell;
  const ArchiveRun recent = run(QStringLiteral("2024SO"), shell);
  EXPECT_TRUE(recent.tooRecent);
  EXPECT_EQ(test::boxes().shown().last().text,
            QString::fromUtf8("Die letzten 2 Jahre können hier nicht ausgelagert werden!Wählen Sie einen Zeitraum unter >2024"));
  EXPECT_TRUE(controls.isEmpty());

  xbase::testkit::HelperProcess holder({"hold-open", data + "DEVUDAZI.DBF", "CDX", "shared"});
  ASSERT_EQ(holder.firstLine(), "ready");
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  const ArchiveRun held = run(QStringLiteral("2023WI"), shell);
  holder.finish();
  EXPECT_FALSE(held.ran);
  EXPECT_TRUE(test::boxes().captions().contains("Problem"));
  EXPECT_TRUE(QDir(exportDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << "no archive folder";
  EXPECT_EQ(names(data + "DEVUDAZI").size(), 6);
  EXPECT_TRUE(QFile::exists(data + "2022SO/Tabellen/2_Auto/22SO2QV1_Montage_Anna" + QString(kMark) + "100.TAB"));
  EXPECT_EQ(controls, (QStringList{"aus", "an"}));
}

// A file under the name of the run's mark in the data folder (the run's date
// and time) stops the run before anything moves: the box names that file,
// not the archive folder, which is free; the file stays as it was, no archive
// folder is made and every examinee stays in the working data.
TEST_F(Archive, AFileUnderTheRunMarksNameIsNamedAndNothingMoves) {
  const QString planted = data + "AUSLAGERUNG_20260301_100000.LAUF";
  test::writeFile(planted, "fremd");
  const QStringList before = live(data + "DEVUDAZI.DBF");
  runArchive();
  ASSERT_TRUE(test::boxes().captions().contains("Problem")) << test::boxes().captions().join("|").toStdString();
  QString box;
  for (const auto& b : test::boxes().shown())
    if (b.caption == "Problem") box = b.text;
  EXPECT_TRUE(box.startsWith(QString::fromUtf8("Die Laufmarke der Auslagerung\r\n") + planted + "\r\n"))
      << box.toStdString();
  EXPECT_TRUE(box.contains(QString::fromUtf8("unter diesem Namen steht im Datenpfad bereits eine Datei")))
      << box.toStdString();
  EXPECT_FALSE(box.contains("Zielpfad")) << box.toStdString();
  EXPECT_EQ(test::readFile(planted), "fremd");
  EXPECT_TRUE(QDir(exportDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << "no archive folder";
  EXPECT_EQ(live(data + "DEVUDAZI.DBF"), before);
  EXPECT_EQ(before.size(), 6);
}

// The run's mark is made but its token cannot be written (the disk is full):
// the box names the full disk, the failure that stopped the run, not what
// the clean-up after it met; nothing moves and no mark stays.
TEST_F(Archive, AMarkThatCannotBeWrittenNamesTheFullDisk) {
  const QStringList before = live(data + "DEVUDAZI.DBF");
  struct FullTables {
    FullTables() { xbase::detail::setGrowthBudgetForTests(0); }
    ~FullTables() { xbase::detail::setGrowthBudgetForTests(-1); }
  } full;
  runArchive();
  QString box;
  for (const auto& b : test::boxes().shown())
    if (b.caption == "Problem") box = b.text;
  EXPECT_TRUE(box.startsWith(QString::fromUtf8("Die Laufmarke der Auslagerung\r\n") + data + "AUSLAGERUNG_20260301_100000.LAUF\r\n"))
      << box.toStdString();
  EXPECT_TRUE(box.contains(QString::fromUtf8("kann nicht angelegt werden: Der Datenträger ist voll"))) << box.toStdString();
  EXPECT_FALSE(box.contains("erfolgreich")) << box.toStdString();
  EXPECT_FALSE(QFile::exists(data + "AUSLAGERUNG_20260301_100000.LAUF"));
  EXPECT_TRUE(QDir(exportDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << "no archive folder";
  EXPECT_EQ(live(data + "DEVUDAZI.DBF"), before);
}

TEST_F(Archive, CancelBetweenChainsLeavesEachArchivedRecordComplete) {
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(exportDir);
  G().GLABBRUCH = true;  // left over from an earlier cancel: does not stop this run
  // The cancel button is pressed as soon as the first chain is in the
  // archive (built under its incomplete name until the run ends).
  const QString moved = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI_unvollstaendig/2023WI/Tabellen/2_Auto/"
                                    "23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB";
  QTimer press;
  press.setInterval(0);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (busy && QFile::exists(moved)) G().GLABBRUCH = true;
  });
  press.start();
  test::StandInShell shell;
  const ArchiveRun r = run(QStringLiteral("2023WI"), shell);
  press.stop();
  ASSERT_TRUE(r.ran);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(names(r.folder + "DEVUDAZI"), (QStringList{"Anna/100", "Anna/100"}));
  EXPECT_EQ(names(data + "DEVUDAZI"), (QStringList{"Bernd/200", "Carl/250", "Dora/300", "Emil/400"}));
  EXPECT_TRUE(QFile::exists(r.folder + "2023WI/Tabellen/2_Auto/23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB"));
  EXPECT_TRUE(QFile::exists(data + "2023SO/Tabellen/3_ITKo/23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB"));
  const QString protocol = read(r.protocol);
  EXPECT_TRUE(protocol.contains("=**************="));
  EXPECT_FALSE(protocol.contains("Dora"));
  EXPECT_TRUE(protocol.contains(latin("Es wurden 2 Prüflings-Datensätze ausgelagert.")));
  G().GLABBRUCH = false;
}

TEST_F(Archive, StoppedAfterAnyWriteEveryExamineeIsInOnePlaceWithItsTables) {
  // Stopped after any write of the run, then the next start: every examinee
  // archived is in the working data with his tables, or in a complete
  // archive (its final name) with his tables and gone from the working data;
  // never in both, never split from his tables.
  const QString anna = data + "2023WI/Tabellen/2_Auto/23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB";
  const QString dora = data + "2023SO/Tabellen/3_ITKo/23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB";
  const QString finalName = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI/";
  const auto start = test::snapshotTree(dir.path());
  const qint64 total = writesOfARun();
  ASSERT_EQ(live(data + "DEVUDAZI"), (QStringList{"Bernd", "Carl", "Emil"}));
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    putBack(start);
    xbase::detail::setWriteLimitForTests(n);
    runArchive();
    xbase::detail::setWriteLimitForTests(-1);
    tables::testkit::startUp(data);
    // A stop between the note and the archive folder's rename leaves the
    // complete archive under its working name (named in the protocol line).
    const QString workingName = finalName.chopped(1) + "_unvollstaendig/";
    const bool incomplete = QFile::exists(workingName + "DEVUDAZI.DBF") && !QFile::exists(finalName + "DEVUDAZI.DBF");
    const QString archiveFolder = incomplete && !live(data + "DEVUDAZI").contains("Dora") ? workingName : finalName;
    const QStringList working = live(data + "DEVUDAZI"), archived = live(archiveFolder + "DEVUDAZI");
    const bool inWorking = working.contains("Anna") && working.contains("Dora");
    const bool inArchive = archived.count("Anna") == 2 && archived.contains("Dora");
    if (inWorking) {
      ++olds;
      EXPECT_FALSE(archived.contains("Anna") || archived.contains("Dora")) << "in both";
      EXPECT_TRUE(QFile::exists(anna) && QFile::exists(dora));
    } else if (inArchive) {
      ++news;
      EXPECT_FALSE(working.contains("Anna") || working.contains("Dora")) << "in both";
      EXPECT_FALSE(QFile::exists(anna) || QFile::exists(dora));
      EXPECT_TRUE(QFile::exists(archiveFolder + "2023WI/Tabellen/2_Auto/23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB"));
    } else {
      ADD_FAILURE() << "working: " << working.join(' ').toStdString() << " archive: " << archived.join(' ').toStdString();
    }
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// Stopped after any write of a run, then the next start, then the archive run
// again an hour later: every examinee stands in one place only, the working
// data or one archive folder, with his task tables; no incomplete folder is
// left (a run stopped before its note leaves copies of examinees still in the
// working data: they go; one stopped after it leaves the only copy: it takes
// its final name), and the box says which. By hand from the fixture: Anna
// (two records, her two tables) and Dora (one record, her table) are
// archived, Bernd, Carl and Emil stay, the namesake's table stays.
TEST_F(Archive, RunAgainAfterAStoppedRunEveryExamineeIsInOnePlaceOnly) {
  const QString annaTable = "23WI2QV2_Projekt_Anna" + QString(kMark) + "100.TAB";
  const QString annaFirst = "22SO2QV1_Montage_Anna" + QString(kMark) + "100.TAB";
  const QString doraTable = "23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB";
  const QString namesake = "23WI2QV2_Projekt_Anna" + QString(kMark) + "1000.TAB";
  const QString firstName = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI/";
  const QString secondName = exportDir + "20260301_110000_QVAuslagerung_Abschluss_bis_2023WI/";
  // The places of a task table: the data folder or an archive folder (by its name).
  const auto placesOf = [&](const QString& relative) {
    QStringList at;
    if (QFile::exists(data + relative)) at << "data";
    for (const QString& f : QDir(exportDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (QFile::exists(exportDir + f + "/" + relative)) at << f;
    return at;
  };
  const auto start = test::snapshotTree(dir.path());
  const qint64 total = writesOfARun();
  ASSERT_EQ(live(data + "DEVUDAZI"), (QStringList{"Bernd", "Carl", "Emil"}));
  int inFirst = 0, inSecond = 0, renamedLater = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n) + " of " + std::to_string(total));
    putBack(start);
    ASSERT_EQ(stoppedInChild(n, [&] { runArchive(); }), 0);
    const bool leftIncomplete = QDir(firstName.chopped(1) + "_unvollstaendig").exists();
    tables::testkit::startUp(data);
    bool settledTold = false;
    const auto tells = [&](const QString& text) {
      return text.contains("abgebrochene Auslagerung") && text.contains(firstName.chopped(1) + "_unvollstaendig");
    };
    if (n % 2 == 1) {
      // Every other time the start settles it (its step after the journals),
      // before the run: no incomplete folder, Dora in one place.
      test::boxes().clear();
      for (const QString& text : settleStoppedArchives(nullptr)) settledTold |= tells(text);
      expectNoIncompleteFolder("after the start: ");
      const bool working = live(data + "DEVUDAZI").contains("Dora"), archived = live(firstName + "DEVUDAZI").contains("Dora");
      EXPECT_NE(working, archived) << "after the start";
    }
    runArchive(QTime(11, 0));
    for (const auto& b : test::boxes().shown()) settledTold |= b.caption == "Hinweis" && tells(b.text);
    EXPECT_EQ(settledTold, leftIncomplete) << "the incomplete folder is named in a box";

    // Where each examinee's records stand: the working data ("data") or an
    // archive folder. No incomplete folder is left.
    QMap<QString, QStringList> places;
    for (const QString& name : live(data + "DEVUDAZI")) places[name] << "data";
    expectNoIncompleteFolder();
    for (const QString& f : QDir(exportDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QString& name : live(exportDir + f + "/DEVUDAZI")) places[name] << f;
    // Bernd (a later period) and Emil (not passed) stay; Anna's two records
    // and Dora's stand together in one archive folder; Carl, who has a time
    // index only once a run's chain check gave him one, stands in one place.
    EXPECT_EQ(places.value("Bernd"), QStringList{"data"});
    EXPECT_EQ(places.value("Emil"), QStringList{"data"});
    EXPECT_EQ(places.value("Carl").size(), 1) << places.value("Carl").join(' ').toStdString();
    ASSERT_EQ(places.value("Dora").size(), 1) << places.value("Dora").join(' ').toStdString();
    const QString holder = places.value("Dora").first();
    EXPECT_NE(holder, "data");
    EXPECT_EQ(places.value("Anna"), (QStringList{holder, holder}));
    EXPECT_EQ(places.size(), 5);
    if (leftIncomplete && exportDir + holder + "/" == firstName) ++renamedLater;
    if (exportDir + holder + "/" == firstName) ++inFirst;
    else if (exportDir + holder + "/" == secondName) ++inSecond;
    else ADD_FAILURE() << holder.toStdString();
    // Each task table once, beside its examinee; the namesake's in the working data.
    EXPECT_EQ(placesOf("2022SO/Tabellen/2_Auto/" + annaFirst), QStringList{holder});
    EXPECT_EQ(placesOf("2023WI/Tabellen/2_Auto/" + annaTable), QStringList{holder});
    EXPECT_EQ(placesOf("2023SO/Tabellen/3_ITKo/" + doraTable), QStringList{holder});
    EXPECT_EQ(placesOf("2023WI/Tabellen/2_Auto/" + namesake), QStringList{"data"});
    // Nothing of the runs is left in the data folder, nor a mark in the archive.
    expectNoRunMarkInData();
    EXPECT_FALSE(QFile::exists(exportDir + holder + "/.qv-marke"));
  }
  // Both outcomes were met: stopped before the note, the second run
  // archives them; stopped after it, the first folder holds them.
  EXPECT_GT(inFirst, 0);
  EXPECT_GT(inSecond, 0);
  EXPECT_GT(renamedLater, 0) << "a stop between the note and the folder's rename";
}

// The settling stopped in its turn (a double stop: the run, then the
// settling at each of its writes) is finished by the next start: every
// stopped run that left an incomplete folder ends with no incomplete folder,
// Anna's and Dora's records together either in the working data or in the
// first run's folder (by hand from the fixture), no mark left behind.
TEST_F(Archive, ASettlingStoppedInTurnIsFinishedByTheNextStart) {
  const QString firstName = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI/";
  const auto start = test::snapshotTree(dir.path());
  const qint64 total = writesOfARun();
  int removed = 0, renamed = 0;
  for (qint64 n = 0; n < total; ++n) {
    for (const qint64 k : {qint64(0), qint64(1)}) {
      SCOPED_TRACE("run stopped after write " + std::to_string(n) + ", settling after write " + std::to_string(k));
      putBack(start);
      ASSERT_EQ(stoppedInChild(n, [&] { runArchive(); }), 0);
      if (!QDir(firstName.chopped(1) + "_unvollstaendig").exists()) break;
      tables::testkit::startUp(data);
      ASSERT_EQ(stoppedInChild(k, [] { settleStoppedArchives(nullptr); }), 0);
      xbase::detail::setWriteLimitForTests(-1);
      settleStoppedArchives(nullptr);  // the next start
      expectNoIncompleteFolder();
      const QStringList working = live(data + "DEVUDAZI"), archived = live(firstName + "DEVUDAZI");
      if (archived.isEmpty()) {
        ++removed;
        EXPECT_EQ(working, (QStringList{"Anna", "Anna", "Bernd", "Carl", "Dora", "Emil"}));
      } else {
        ++renamed;
        EXPECT_EQ(archived, (QStringList{"Anna", "Anna", "Dora"}));
        EXPECT_FALSE(working.contains("Anna") || working.contains("Dora")) << working.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(firstName + ".qv-marke"));
      }
      expectNoRunMarkInData();
    }
  }
  EXPECT_GT(removed, 0);
  EXPECT_GT(renamed, 0);
}

// Killed while its archive folder is made (the folder standing under its
// announced name, its identity recorded, its mark written): the next start
// removes the incomplete folder, says so in a box and leaves every examinee
// in the working data; meanwhile no name in the data folder or the export
// folder carries a token of the user's records (the token is the private
// proof: it stands in the run's mark and record only).
TEST_F(Archive, KilledWhileItsFolderIsMadeTheNextStartSettlesItAndNoNameCarriesTheToken) {
  const QString incomplete = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI_unvollstaendig";
  const auto start = test::snapshotTree(dir.path());
  const QStringList examinees{"Anna", "Anna", "Bernd", "Carl", "Dora", "Emil"};
  for (const char* step : {"made", "recorded", "marked"}) {
    SCOPED_TRACE(step);
    putBack(start);
    ASSERT_EQ(test::inChild([&] {
                os::detail::setOwnFolderStepForTests([&](const char* at) {
                  if (qstrcmp(at, step) == 0) ::_exit(3);
                });
                runArchive();
                return 0;
              }),
              3);
    ASSERT_TRUE(QDir(incomplete).exists());
    QStringList shared = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    shared += QDir(exportDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const auto entries = os::ownWorkEntries();
    ASSERT_FALSE(entries.empty());
    for (const os::OwnWorkEntry& e : entries)
      for (const QString& name : shared) EXPECT_FALSE(name.contains(QString::fromLatin1(e.token))) << name.toStdString();

    tables::testkit::startUp(data);
    const QStringList told = settleStoppedArchives(nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("abgebrochene Auslagerung") && told[0].contains(incomplete)) << told[0].toStdString();
    expectNoIncompleteFolder();
    expectNoRunMarkInData();
    EXPECT_EQ(live(data + "DEVUDAZI"), examinees);
    EXPECT_TRUE(settleStoppedArchives(nullptr).isEmpty()) << "said once";
  }
}

// Every name the archive run makes is known to the user's record before it
// exists: killed right after each of its creates (its run mark, its archive
// folder, the files written beside their names, its note), the next start
// (the journals, the clean-up of working names, the stopped run settled)
// leaves every examinee in one place, no run mark, no incomplete folder and
// nothing under a working name in the data folder.
TEST_F(Archive, KilledRightAfterEachCreateTheNextStartLeavesNothing) {
  const QString finalName = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI/";
  const auto start = test::snapshotTree(dir.path());
  const std::vector<qint64> counted = test::numbersFromChild([&] {
    qint64 made = 0;
    os::detail::setAfterWorkingNameMadeForTests([&](const char*) { ++made; });
    runArchive();
    return std::vector<qint64>{made};
  });
  ASSERT_EQ(counted.size(), 1u);
  ASSERT_GT(counted[0], 1);
  for (qint64 k = 0; k < counted[0]; ++k) {
    SCOPED_TRACE("killed after create " + std::to_string(k));
    putBack(start);
    ASSERT_EQ(test::inChild([&] {
                qint64 made = 0;
                os::detail::setAfterWorkingNameMadeForTests([&](const char*) {
                  if (made++ == k) ::_exit(7);
                });
                runArchive();
                return 0;
              }),
              7);
    tables::testkit::startUp(data);
    settleStoppedArchives(nullptr);
    expectNoIncompleteFolder();
    expectNoRunMarkInData();
    const QStringList working = live(data + "DEVUDAZI"), archived = live(finalName + "DEVUDAZI");
    EXPECT_TRUE((working.contains("Anna") && !archived.contains("Anna")) ||
                (!working.contains("Anna") && archived.count("Anna") == 2))
        << "working: " << working.join(' ').toStdString() << " archive: " << archived.join(' ').toStdString();
    for (const QString& f : QDir(data).entryList(QDir::Files | QDir::Hidden))
      EXPECT_FALSE(f.contains(".~") || f.endsWith(".AEN") || f.endsWith(".JNL")) << f.toStdString();
  }
}

// More examinees than one batch of announced copies (70 with a task table
// each, beside the fixture's): the copies of a batch are announced in one
// write of the run's record, not one each. Killed right before each
// announcement and right after the first and the last copy made in each
// batch, the next start leaves every examinee in one place with his table
// (the working data, or the archive under its final name), no incomplete
// folder and nothing under a working name anywhere.
TEST_F(Archive, KilledWithinABatchOfCopiesEachExamineeIsInOnePlaceWithHisTable) {
  const int extra = 70;
  const auto person = [](int i) { return QStringLiteral("P%1").arg(i, 3, 10, QChar(u'0')); };
  const auto tableOf = [&](int i) { return "23WI2QV2_Stueck_" + person(i) + QString(kMark) + QString::number(5000 + i) + ".TAB"; };
  {
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
    for (int i = 1; i <= extra; ++i) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", person(i));
      t->putString("AVNR", QString::number(5000 + i));
      t->putString("JAHR_G", "2023WI");
      t->putString("TINDEX", "T" + person(i));
      t->putString("BERUF", "2");
      t->putLogical("OK", true);
      passedToday(*t);
      table("2023WI", "2_Auto", tableOf(i));
    }
  }
  const QString finalName = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI/";
  const QString tables = "2023WI/Tabellen/2_Auto/";
  const auto start = test::snapshotTree(dir.path());
  // The run's events in order: 1 an announcement about to be written, 2 a working copy made.
  const std::vector<qint64> events = test::numbersFromChild([&] {
    std::vector<qint64> seen;
    os::detail::setOwnFolderStepForTests([&](const char* step) {
      if (qstrcmp(step, "announcing") == 0) seen.push_back(1);
    });
    os::detail::setAfterWorkingNameMadeForTests([&](const char* what) {
      if (qstrcmp(what, "copy") == 0) seen.push_back(2);
    });
    runArchive();
    return seen;
  });
  const qint64 copies = std::count(events.begin(), events.end(), 2);
  ASSERT_EQ(copies, extra + 3);  // Anna's two tables, Dora's and one each
  // Far fewer announcements than copies: a batch's copies go in one write.
  EXPECT_LT(std::count(events.begin(), events.end(), 1), 20);
  // Kill points: each announcement, and the first and last copy after each.
  std::vector<size_t> kills;
  for (size_t e = 0; e < events.size(); ++e) {
    const bool copy = events[e] == 2;
    const bool firstCopy = copy && (e == 0 || events[e - 1] != 2), lastCopy = copy && (e + 1 == events.size() || events[e + 1] != 2);
    if (!copy || firstCopy || lastCopy) kills.push_back(e);
  }
  ASSERT_GE(std::count_if(kills.begin(), kills.end(), [&](size_t e) { return events[e] == 2; }), 4);
  for (size_t e : kills) {
    SCOPED_TRACE("killed at event " + std::to_string(e) + (events[e] == 2 ? " (a copy made)" : " (an announcement)"));
    putBack(start);
    ASSERT_EQ(test::inChild([&] {
                size_t at = 0;
                const auto step = [&] {
                  if (at++ == e) ::_exit(7);
                };
                os::detail::setOwnFolderStepForTests([&](const char* s) {
                  if (qstrcmp(s, "announcing") == 0) step();
                });
                os::detail::setAfterWorkingNameMadeForTests([&](const char* what) {
                  if (qstrcmp(what, "copy") == 0) step();
                });
                runArchive();
                return 0;
              }),
              7);
    tables::testkit::startUp(data);
    settleStoppedArchives(nullptr);
    expectNoIncompleteFolder();
    expectNoRunMarkInData();
    const QStringList working = live(data + "DEVUDAZI"), archived = live(finalName + "DEVUDAZI");
    for (int i = 1; i <= extra; ++i) {
      const bool here = working.contains(person(i)) && QFile::exists(data + tables + tableOf(i));
      const bool there = archived.contains(person(i)) && QFile::exists(finalName + tables + tableOf(i));
      EXPECT_NE(here, there) << person(i).toStdString() << (here ? " in both" : " in neither, or split from his table");
      EXPECT_FALSE(working.contains(person(i)) && archived.contains(person(i))) << person(i).toStdString();
      EXPECT_FALSE(QFile::exists(data + tables + tableOf(i)) && QFile::exists(finalName + tables + tableOf(i)))
          << person(i).toStdString();
    }
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
      const QString f = it.next();
      EXPECT_FALSE(QFileInfo(f).fileName().contains(".~")) << f.toStdString();
    }
  }
}

// Junk a colleague leaves under the name of the working data's note (his
// unreadable 0600 file, a folder, a file of another form) is named once and
// passed by: the next start settles a run stopped while its folder was made.
// A note still to be taken (this user's, held by his program at work) keeps
// the run as it stands until the note is taken.
TEST_F(Archive, JunkUnderTheNotesNameKeepsNoStoppedRunFromBeingSettled) {
  const QString incomplete = exportDir + "20260301_100000_QVAuslagerung_Abschluss_bis_2023WI_unvollstaendig";
  const QString note = tables::changeNotePath(data, "DEVUDAZI");
  const auto start = test::snapshotTree(dir.path());
  for (const int k : {0, 1, 2, 3}) {
    const bool held = k == 3;
    SCOPED_TRACE(held ? "a note held by a program at work" : test::junkText(test::Junk(k)));
    if (!held && !test::canPlayOtherUser()) continue;
    if (QFileInfo::exists(note)) test::setAside(note);  // each case's note another file: named once each
    putBack(start);
    ASSERT_EQ(test::inChild([&] {
                os::detail::setOwnFolderStepForTests([](const char* at) {
                  if (qstrcmp(at, "marked") == 0) ::_exit(3);
                });
                runArchive();
                return 0;
              }),
              3);
    ASSERT_TRUE(QDir(incomplete).exists());
    os::UniqueFd holder;
    if (held) {
      auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
      ASSERT_NO_FATAL_FAILURE(tables::testkit::holdChangeNoteAtWork(*t, data, holder));
    } else {
      ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
      ASSERT_EQ(::chown(QFile::encodeName(data).constData(), 0, test::kOfficeGid), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 03775), 0);
      ASSERT_TRUE(test::plantJunkAsColleague(note, test::Junk(k)));
    }
    tables::testkit::startUp(data);
    if (held) {
      EXPECT_TRUE(settleStoppedArchives(nullptr).isEmpty());
      EXPECT_TRUE(QDir(incomplete).exists());
      holder.reset();
      tables::testkit::startUp(data);
      EXPECT_FALSE(QFileInfo::exists(note));
    }
    const QStringList told = settleStoppedArchives(nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("abgebrochene Auslagerung") && told[0].contains(incomplete)) << told[0].toStdString();
    expectNoIncompleteFolder();
    expectNoRunMarkInData();
    EXPECT_EQ(QFileInfo::exists(note), !held);
  }
}

// The export folder lies on the share, where a colleague may rename folders.
// Right before an act of the archive he exchanges the names of two folders:
//  - before the run's mark is made in the data folder (after the export
//    folder was looked at): the export folder and his folder beside it; the
//    whole archive is made in the export folder looked at (now under his
//    folder's name) and takes its final name there;
//  - before the archive folder's protocol is opened in it, before its
//    archive table is made there, before the first task table is copied
//    into it: the archive folder and his folder in the export folder; the
//    archive is completed in the folder made (now under his folder's name),
//    and its final name is refused, since the name now stands for his folder;
//  - before the archive folder takes its final name: the archive folder and
//    his folder in the export folder; the rename refuses his folder (it is
//    not the archive folder made) and says so;
//  - the same when a run stopped right before that rename is settled by the
//    next start (its examinees have left the working data by its note).
// Each time his folder keeps every file, byte for byte, and nothing is added;
// the archive table in the folder made holds the archived examinees.
TEST_F(Archive, AColleagueExchangingFoldersOnTheWayMovesNoActOfTheRun) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and the colleague";
  const char* const incomplete = "Export/20260301_100000_QVAuslagerung_Abschluss_bis_2023WI_unvollstaendig";
  const QStringList all{"Anna", "Anna", "Bernd", "Carl", "Dora", "Emil"}, stayed{"Bernd", "Carl", "Emil"};
  const QString made = QString::fromLatin1(incomplete);
  struct Case {
    const char* act;           // the act before which the names are exchanged
    QString after;             // ... once this stands (below the share), if given
    bool settled;              // in the settling of a run stopped right before its final name
    const char *folder, *his;  // the two folders, below the share
    const char* madeIn;        // where the run's folder stands afterwards, below the share
    bool marked;               // whether it is still marked as the run's incomplete folder
    const char* told;          // what the box says
    QStringList working;       // the examinees left in the working data
  };
  const std::vector<Case> cases = {
      {"open", QString(), false, "Export", "Fremd", "Fremd/20260301_100000_QVAuslagerung_Abschluss_bis_2023WI", false,
       "Es wurden 3 Prüflings-Datensätze ausgelagert.", stayed},
      {"open", made + "/.qv-marke", false, incomplete, "Export/Fremd", "Export/Fremd", true, " konnte nicht in ", all},
      {"open", made + "/Prot_QVAuslagern_Bestanden.txt", false, incomplete, "Export/Fremd", "Export/Fremd", true,
       " konnte nicht in ", all},
      {"make", made + "/DEVUDAZI.DBF", false, incomplete, "Export/Fremd", "Export/Fremd", true, " konnte nicht in ", all},
      {"rename", QString(), false, incomplete, "Export/Fremd", "Export/Fremd", true, " konnte nicht in ", all},
      {"rename", QString(), true, incomplete, "Export/Fremd", "Export/Fremd", true, "umbenannt werden.", stayed},
  };
  const auto start = test::snapshotTree(dir.path());
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const auto give = [](const QString& path, uid_t uid, mode_t mode) {
    return ::chown(QFile::encodeName(path).constData(), uid, test::kOfficeGid) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.act) + (c.settled ? ", settled" : "") + " after " + c.after.toStdString());
    putBack(start);
    const QString share = dir.filePath(QStringLiteral("ablage-%1").arg(i)), store = share + "-store";
    const QString his = share + '/' + c.his;
    ASSERT_TRUE(QDir().mkpath(share + "/Export") && QDir().mkpath(his + "/Unterordner") && QDir().mkpath(store));
    test::writeFile(his + "/Liesmich.Txt", "seine Notiz");
    test::writeFile(his + "/Unterordner/Liste.Txt", "seine Liste");
    // The data folder, the export folder and the store are the clerk's; the
    // share and the export folder are the office's to rename in.
    for (QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
    {
      const QString path = it.next();  // before fileInfo(), which then describes it
      ASSERT_TRUE(give(path, test::kClerkUid, it.fileInfo().isDir() ? 02775 : 0664));
    }
    ASSERT_TRUE(give(data, test::kClerkUid, 02775) && give(store, test::kClerkUid, 0700));
    ASSERT_TRUE(give(share, 0, 02775) && give(share + "/Export", test::kClerkUid, 02775));
    // His folders are the office's to write in too: an act by a name that
    // now leads into them would land there.
    for (const QString& p : {his, his + "/Unterordner"}) ASSERT_TRUE(give(p, test::kColleagueUid, 02775));
    for (const QString& p : {his + "/Liesmich.Txt", his + "/Unterordner/Liste.Txt"})
      ASSERT_TRUE(give(p, test::kColleagueUid, 0644));
    const auto hisBefore = test::snapshotTree(his);
    const QByteArray a = QFile::encodeName(share + '/' + c.folder), b = QFile::encodeName(his),
                     aside = QFile::encodeName(QFileInfo(his).path() + "/zwischen");
    const int rc = test::asClerkBesideColleague(test::kClerkUid, test::kOfficeGid, [&] {
      qputenv("QV_REGISTRY_DIR", QFile::encodeName(store));
      G().GCDATENPFAD = data;
      os::reopenDataRoot();
      base::setFixedNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
      const auto archive = [&] {
        test::boxes().clear();
        test::boxes().answer(desktop::Yes);
        test::boxes().answerFile(share + "/Export/");
        test::StandInShell shell;
        test::ReportCloser reports;  // the chains of the examinees who stayed are checked again
        run(QStringLiteral("2023WI"), shell);
      };
      if (c.settled) {
        // Stopped right before its final name (the second rename: its note
        // takes its own name by the first); the next start applies its note.
        const int stopped = test::inChild([&] {
          int renames = 0;
          os::detail::setBeforeFolderActForTests([&](const char* act) {
            if (qstrcmp(act, "rename") == 0 && ++renames == 2) ::_exit(7);
          });
          archive();
          return 0;
        });
        if (stopped != 7) return 4;
        tables::testkit::startUp(data);
        test::boxes().clear();
      }
      bool exchanged = false;
      os::detail::setBeforeFolderActForTests([&](const char* act) {
        if (exchanged || qstrcmp(act, c.act) != 0 || (!c.after.isEmpty() && !QFile::exists(share + '/' + c.after))) return;
        exchanged = test::colleagueMeanwhile(test::kColleagueUid, test::kOfficeGid, [&] {
          return ::rename(a.constData(), aside.constData()) == 0 && ::rename(b.constData(), a.constData()) == 0 &&
                 ::rename(aside.constData(), b.constData()) == 0;
        });
      });
      if (c.settled) settleStoppedArchives(nullptr);
      else archive();
      os::detail::setBeforeFolderActForTests({});
      if (!exchanged) return 2;
      for (const auto& box : test::boxes().shown())
        if (box.text.contains(QString::fromUtf8(c.told))) return 0;
      return 3;
    });
    EXPECT_EQ(rc, 0);
    // His folder stands under the other name now, as it was.
    EXPECT_EQ(test::snapshotTree(share + '/' + c.folder), hisBefore);
    // The run's folder is the one it made, in the export folder it looked
    // at, and holds the archive.
    const QString madeIn = share + '/' + c.madeIn;
    EXPECT_EQ(QFile::exists(madeIn + "/.qv-marke"), c.marked) << madeIn.toStdString();
    EXPECT_EQ(QFileInfo(madeIn).ownerId(), test::kClerkUid);
    EXPECT_EQ(live(madeIn + "/DEVUDAZI"), (QStringList{"Anna", "Anna", "Dora"}));
    // The protocol of a run that went to its end (a stopped one ends with its head).
    EXPECT_EQ(read(madeIn + "/Prot_QVAuslagern_Bestanden.txt").contains(latin("Es wurden 3 Prüflings-Datensätze ausgelagert.")),
              !c.settled);
    EXPECT_TRUE(QFile::exists(madeIn + "/2023SO/Tabellen/3_ITKo/23SO3QV2_Netz_Dora" + QString(kMark) + "300.TAB"));
    EXPECT_EQ(live(data + "DEVUDAZI"), c.working);
  }
}

} // namespace
