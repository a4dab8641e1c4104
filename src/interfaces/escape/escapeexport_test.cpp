/*
 * Exercises the ESCAPE export against real dBASE files in a temporary folder. The written PZPRNIED
 * is read back with python's dbfread, an independent reader, rather than with the table code that
 * wrote it. The EscapeExport fixture writes the 2024SO weight tables in SetUp. Each test writes
 * the PH tables with phFolder, makes the copies with makeResultCopies and then runs
 * runEscapeExport with options. Boxes are not shown: test::boxes() records each one and answers
 * questions from a queue. Full-disk and second-user tests drive the failure paths, and the last
 * tests check examineeNumbers, VERGLEICH and the stored parameters on their own.
 */
#include "interfaces/escape/escapeexport.h"

#include "grading/pagerecords.h"
#include "interfaces/escape/escape_testing.h"
#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/folder.h"
#include "testsupport/otheruser.h"
#include "testsupport/fulldisk.h"
#include "settings/registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace qv;
using namespace qv::escape;
using namespace qv::escape::testkit;
using grading::Exact;
using grading::PointArray;

namespace {

// Decodes a literal as UTF-8, for texts with umlauts.
QString S(const char* s) { return QString::fromUtf8(s); }

// Rows 1-5 with 50, 60, 70 for examiners 1-3; row 6 (conversation or oral) with 40, 41, 42.
PointArray points(bool flag) {
  PointArray p;
  // Row r, examiner e sits in slot 3(r-1)+e, so row 2, examiner 3 is slot 6. Row 6 fills slots
  // 16–18.
  for (int r = 1; r <= 5; ++r)
    for (int e = 1; e <= 3; ++e) p.at(3 * (r - 1) + e) = QString::number(40 + 10 * e);
  for (int e = 1; e <= 3; ++e) p.at(15 + e) = QString::number(39 + e);
  // The flag argument is stored as flag1 only.
  p.flag1 = flag;
  return p;
}

Row nied(int bav, int intern, int pers, QList<int> levels, const Row& more = {}) {
  // Builds a PZPRNIED row with its three block numbers; levels fill NUM1 onward. more is inserted
  // last so it can override a number, as {{"BAV_NR", 9}} moves a row out of the block.
  Row r{{"BAV_NR", bav}, {"BAV_INTERN", intern}, {"PERSNUMMER", pers}};
  for (int i = 0; i < levels.size(); ++i) r.insert(QStringLiteral("NUM%1").arg(i + 1), levels[i]);
  for (auto it = more.begin(); it != more.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// PZPRNIED as python's dbfread reads it: item key -> row values.
QMap<QString, QJsonObject> readBack(const QString& path) {
  QProcess p;
  // The system python3 is used when present, otherwise whichever python3 is on the path; dbfread
  // must be importable.
  p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
          {"-c",
           "import sys, json, dbfread\n"
           "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
           "print(json.dumps([dict(r) for r in t.records]))",
           path});
  // Waits up to 60 seconds; a failure shows python's error output.
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QMap<QString, QJsonObject> rows;
  int n = 0;
  for (const auto& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
    const QJsonObject o = v.toObject();
    QString key;
    // The key is built as itemKey builds it, prefixed by PERSNUMMER and followed by a running row
    // number. This keeps two rows with the same item, such as 100:114:4 and 100:114:5, apart.
    for (const char* f : {"NUM1", "NUM2", "NUM3", "NUM4", "NUM5"}) key += QString::number(o.value(f).toInt());
    rows.insert(QString::number(o.value("PERSNUMMER").toInt()) + ":" + key.remove('0') + ":" + QString::number(++n), o);
  }
  return rows;
}

class EscapeExport : public EscapeTest {
protected:
  // The protocol's head carries date and time, and the first test compares the protocol byte for
  // byte, so the fixture gets a fixed time.
  EscapeExport() : EscapeTest(QDateTime(QDate(2024, 7, 1), QTime(9, 5, 7))) {}
  void SetUp() override {
    EscapeTest::SetUp();
    // Weighting tables of 2024SO: weighted rows per group, 20 % each; the
    // conversation row of part 1 weighs 10 %.
    grading::WeightRecords w1(32), w2(32);
    // Part 1's five groups weight 3, 3, 4, 2 and 1 rows; part 2's four groups weight 4, 1, 2 and
    // 3. Slot i-1 is row (i-1) % 5 of group (i-1) / 5: i = 13 is row 2 of the third group, which
    // has 4 weighted rows, so it gets 20.
    const QList<int> rows1{3, 3, 4, 2, 1}, rows2{4, 1, 2, 3};
    for (int i = 1; i <= 25; ++i) {
      if ((i - 1) / 5 < rows1.size() && (i - 1) % 5 < rows1[(i - 1) / 5]) w1[i - 1][2] = "20";
      if ((i - 1) / 5 < rows2.size() && (i - 1) % 5 < rows2[(i - 1) / 5]) w2[i - 1][2] = "20";
    }
    w1[25][2] = "10";
    // Rows 27 onward hold one value per group: 20 each for part 1, and for part 2, 40 for the
    // first group and 20 for the rest.
    for (int g = 0; g < 5; ++g) w1[27 + g][2] = "20";
    for (int g = 0; g < 4; ++g) w2[27 + g][2] = g == 0 ? "40" : "20";
    // The name ends in trade number 1, as the copy made for trade 6 in the IT test shows.
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G12024SO1.DBF"), w1));
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G22024SO1A.DBF"), w2));
  }
  void phFolder(const QVector<Row>& niedRows) {
    // PHPRTEIL carries the four head fields that readResultHead requires.
    writePh(folder, "PHPRNIED", niedRows);
    writePh(folder, "PHPRBETE", {{{"PERSNUMMER", 1}}});
    writePh(folder, "PHPRTEIL", {{{"PERSNUMMER", 100}, {"JAHR", "2024"}, {"PERIODE", "SOMMER"}, {"PR_KREIS", S("Köln")},
                                  {"PRUEF_ART", S("Zwischenprüfung")}}});
  }
  EscapeExportOptions options(bool part2, const QVector<quint32>& selection) {
    EscapeExportOptions o;
    o.folder = folder;
    o.kreis = S("Köln");
    o.art = part2 ? S("Gesellenprüfung") : S("Zwischenprüfung");
    o.jahr = "2024";
    o.periode = "SOMMER";
    o.period = "2024SO";
    o.part2 = part2;
    o.selection = selection;
    // Page k uses entry k-1, so page 3 asks for item "11", the key of levels 1,0,1; the sixth
    // entry stays empty.
    o.params.part1 = {"111", "112", "11", "114", "115", ""};
    o.params.part2 = defaultPart2();
    return o;
  }
};

TEST_F(EscapeExport, Part1WritesPointsAndFactorsPerItem) {
  // Eight rows: five in block 4711/2/100, one moved out by BAV_NR 9, one of person 101, and one in
  // block 6000/1/300 holding only item 99.
  phFolder({nied(4711, 2, 100, {1, 1, 1}), nied(4711, 2, 100, {1, 1, 2}, {{"FAKTOR", 0.2}, {"MX_GEWICHT", 99}}),
            nied(4711, 2, 100, {1, 0, 1}), nied(4711, 2, 100, {1, 1, 4}), nied(4711, 2, 100, {1, 1, 4}),
            nied(4711, 2, 100, {1, 0, 1, 0, 0}, {{"BAV_NR", 9}}), nied(4711, 2, 100, {1, 1, 5}, {{"PERSNUMMER", 101}}),
            nied(6000, 1, 300, {9, 9})});
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  QMap<QString, QVariant> a{{"AVNR", "4711_2"}, {"PERSNR", "100_3"}, {"NAME", S("Müller, Hans")}, {"JAHR", "2024SO"},
                            {"BERUF", "1"}, {"PP", "55,00"}, {"VNEU", true}};
  for (int k = 1; k <= 5; ++k)
    a.insert(QStringLiteral("G%1").arg(k), grading::buildPage1Record(points(k == 3), Exact(20), Exact(50), "4"));
  const quint32 ra = test::addExaminee(dir.path(), a);
  // An AVNR without "_" gives all-zero numbers, which no row carries.
  const quint32 rb = test::addExaminee(dir.path(), {{"AVNR", "4711"}, {"PERSNR", "O4711_000"}, {"NAME", "Ohne"},
                                                    {"JAHR", "2024SO"}, {"BERUF", "1"}, {"PP", "40,00"}});
  const quint32 rc = test::addExaminee(dir.path(), {{"AVNR", "1_1"}, {"PP", "40,00"}}, true);
  const quint32 rd = test::addExaminee(dir.path(), {{"AVNR", "2_2"}});
  a["AVNR"] = "6000_1";
  a["PERSNR"] = "300_1";
  a["NAME"] = "Keine Position";
  const quint32 re = test::addExaminee(dir.path(), a);  // none of its items is configured
  const auto phBefore = test::snapshotTree(folder);

  int shown = 0;
  // Five records are selected; only ra counts, and the written hook sees that same total.
  const EscapeExportResult r = runEscapeExport(nullptr, options(false, {ra, rb, rc, rd, re}), {{}, [&](int n) { shown = n; }});
  EXPECT_TRUE(r.finished);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(test::boxes().captions().last(), "Fertig");

  const auto rows = readBack(folder + "PZPRNIED.DBF");
  ASSERT_EQ(rows.size(), 8);
  const auto expect = [&](const QString& key, double p1, double p2, double p3, double faktor, double mx, bool erfasst) {
    ASSERT_TRUE(rows.contains(key)) << key.toStdString();
    const QJsonObject o = rows[key];
    EXPECT_DOUBLE_EQ(o["P1"].toDouble(), p1) << key.toStdString();
    EXPECT_DOUBLE_EQ(o["P2"].toDouble(), p2) << key.toStdString();
    EXPECT_DOUBLE_EQ(o["P3"].toDouble(), p3) << key.toStdString();
    EXPECT_DOUBLE_EQ(o["FAKTOR"].toDouble(), faktor) << key.toStdString();
    EXPECT_DOUBLE_EQ(o["MX_GEWICHT"].toDouble(), mx) << key.toStdString();
    EXPECT_EQ(o["ERFASST"].toBool(), erfasst) << key.toStdString();
  };
  // Page 1 weights 3 rows at 20 %, so each examiner gets 0.6 of 50, 60 and 70: 30, 36 and 42.
  // FAKTOR 0.2 and MX_GEWICHT 0.2 × 300 = 60 are written because the stored factor differed.
  expect("100:111:1", 30, 36, 42, 0.2, 60, true);
  expect("100:112:2", 30, 36, 42, 0.2, 99, true);     // the factor was right: MX_GEWICHT kept
  expect("100:11:3", 40, 47.36, 54.73, 0.2, 60, true);  // levels 1,0,1: item 11; (48 + 4,1) / 1,1 for examiner 2
  // Page 4 weights 2 rows: 0.4 × 50, 60 and 70.
  expect("100:114:4", 20, 24, 28, 0.2, 60, true);
  expect("100:114:5", 0, 0, 0, 0, 0, false);           // only the first row of an item
  expect("100:11:6", 0, 0, 0, 0, 0, false);            // another examinee's block
  expect("101:115:7", 0, 0, 0, 0, 0, false);
  expect("300:99:8", 0, 0, 0, 0, 0, false);

  // The PH tables stay as ESCAPE wrote them.
  EXPECT_EQ(test::snapshotTree(folder).value("PHPRNIED.DBF"), phBefore.value("PHPRNIED.DBF"));
  const QByteArray golden = test::readFile(QStringLiteral(QV_TESTDATA_DIR "/escape_export_protocol.txt"));
  const QByteArray protocol = test::readFile(r.protocol);
  // The protocol is compared as bytes; the Windows-1252 decode only makes a mismatch readable.
  EXPECT_EQ(protocol, golden) << base::decode(protocol, base::CodePage::Ansi1252).toStdString();
}

// An IT examinee's conversation phases count on no road: the phase stored on
// page 3 is left out of the points sent, as the part-1 window leaves it out.
TEST_F(EscapeExport, AnItExamineesStoredPhaseIsNotSent) {
  phFolder({nied(4711, 2, 100, {1, 1, 1}), nied(4711, 2, 100, {1, 0, 1})});
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  // The examinee's pages are graded under the table of his own trade, as
  // the part-1 window grades them: the same weights as trade 1's.
  ASSERT_TRUE(QFile::copy(dir.filePath("2024SO/G12024SO1.DBF"), dir.filePath("2024SO/G12024SO6.DBF")));
  QMap<QString, QVariant> a{{"AVNR", "4711_2"}, {"PERSNR", "100_3"}, {"NAME", S("Müller, Hans")}, {"JAHR", "2024SO"},
                            {"BERUF", "6"}, {"PP", "55,00"}, {"VNEU", true}};
  for (int k = 1; k <= 5; ++k)
    a.insert(QStringLiteral("G%1").arg(k), grading::buildPage1Record(points(k == 3), Exact(20), Exact(50), "4"));
  const quint32 ra = test::addExaminee(dir.path(), a);
  const EscapeExportResult r = runEscapeExport(nullptr, options(false, {ra}), {});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.written, 1);
  const auto rows = readBack(folder + "PZPRNIED.DBF");
  ASSERT_TRUE(rows.contains("100:11:2"));
  const QJsonObject o = rows["100:11:2"];
  // Rows 1-4 of page 3 at 20 % each, without the conversation row.
  EXPECT_DOUBLE_EQ(o["P1"].toDouble(), 40);
  // With the conversation row, the values would be divided by 1.1, as on item 11 in the test
  // above. Here 4 × 20 % × 60 = 48 stands alone.
  EXPECT_DOUBLE_EQ(o["P2"].toDouble(), 48);
  EXPECT_DOUBLE_EQ(o["P3"].toDouble(), 56);
}

TEST_F(EscapeExport, Part2PairsStartAnewOnEveryPage) {
  // Seven rows of one block: item 111, then the pairs 211/212, 222/221 (second item above the
  // first) and 231/232.
  phFolder({nied(5000, 1, 200, {1, 1, 1}), nied(5000, 1, 200, {2, 1, 1}), nied(5000, 1, 200, {2, 1, 2}),
            nied(5000, 1, 200, {2, 2, 2}), nied(5000, 1, 200, {2, 2, 1}), nied(5000, 1, 200, {2, 3, 1}),
            nied(5000, 1, 200, {2, 3, 2})});
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  QMap<QString, QVariant> d{{"AVNR", "5000_1"}, {"PERSNR", "200_1"}, {"NAME", "Zwei"}, {"JAHR_G", "2024SO"},
                            {"BERUF", "1"}, {"PP_G", "60,00"}, {"VNEU", true}};
  d.insert("G1_G", grading::buildPage2Record(points(false), Exact(40), Exact(50), "4"));
  // Only page 2 has a flag, so only its second item gets the oral marks.
  d.insert("G2_G", grading::buildPage2Record(points(true), Exact(20), Exact(50), "4"));
  d.insert("G3_G", grading::buildPage2Record(points(false), Exact(20), Exact(50), "4"));
  d.insert("G4_G", grading::buildPage2Record(points(false), Exact(20), std::nullopt, "x", true));
  const quint32 rd = test::addExaminee(dir.path(), d);
  const EscapeExportResult r = runEscapeExport(nullptr, options(true, {rd}), {});
  EXPECT_EQ(r.written, 1);
  const auto rows = readBack(folder + "PZPRNIED.DBF");
  const auto expect = [&](const QString& key, double p1, double p2, double p3, const QString& oral) {
    ASSERT_TRUE(rows.contains(key)) << key.toStdString();
    const QJsonObject o = rows[key];
    EXPECT_DOUBLE_EQ(o["P1"].toDouble(), p1) << key.toStdString();
    EXPECT_DOUBLE_EQ(o["P2"].toDouble(), p2) << key.toStdString();
    EXPECT_DOUBLE_EQ(o["P3"].toDouble(), p3) << key.toStdString();
    EXPECT_EQ(o[S("MÜNDL_J_N")].toString().trimmed(), oral) << key.toStdString();
    EXPECT_EQ(o[S("MÜND_WEGEN")].toString().trimmed(), oral.isEmpty() ? "" : S("auf Beschluß")) << key.toStdString();
    EXPECT_TRUE(o["ERFASST"].toBool()) << key.toStdString();
  };
  expect("200:111:1", 42.86, 51.43, 60, "");   // (3 rows x 20 %) x 10/7
  // Page 2 weights one row: 0.2 × 50, 60 and 70.
  expect("200:211:2", 10, 12, 14, "");
  expect("200:212:3", 40, 41, 42, "J");        // the oral row, held: "J" and the reason
  expect("200:222:4", 40, 41, 42, "");         // written after its first item further down
  // Page 3 weights 2 rows: 0.4 × 50, 60 and 70 for item 221.
  expect("200:221:5", 20, 24, 28, "");
  expect("200:231:6", 0, 0, 0, "");            // WiSo exempt: nothing to take
  expect("200:232:7", 0, 0, 0, "");
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  // Page 1 has no row 112, so its second item is reported missing while 111 is still written.
  EXPECT_TRUE(protocol.contains(S("Prüfungsposition(en) 112 in den ESCAPE-Daten nicht gefunden, Satz 1"))) << protocol.toStdString();
}

// Part 2 is handed over by the verdict of today, never by the stored points
// sum: the examinee of the pairs above with every point of area 3 entered as
// 0 (beside the 50,00 and grade 4 an earlier save left) has no verdict of
// today. With the stale sum 60,00 stored, as with none (what a save of the
// same pages stores), nothing of it is written; the complete examinee is.
TEST_F(EscapeExport, Part2WithoutAVerdictOfTodayIsNotHandedOver) {
  phFolder({nied(5000, 1, 200, {1, 1, 1}), nied(5000, 1, 200, {2, 1, 1}), nied(5000, 1, 200, {2, 2, 1}),
            nied(5000, 1, 200, {2, 3, 1})});
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  PointArray zeros = points(false);
  // Every filled slot of area 3 becomes 0; empty slots stay empty.
  for (int i = 1; i <= 21; ++i)
    if (!zeros.at(i).isEmpty()) zeros.at(i) = "0";
  QMap<QString, QVariant> d{{"AVNR", "5000_1"}, {"PERSNR", "200_1"}, {"NAME", "Null"}, {"JAHR_G", "2024SO"},
                            {"BERUF", "1"}, {"PP_G", "60,00"}, {"VNEU", true}};
  d.insert("G1_G", grading::buildPage2Record(points(false), Exact(40), Exact(50), "4"));
  d.insert("G2_G", grading::buildPage2Record(points(false), Exact(20), Exact(50), "4"));
  d.insert("G3_G", grading::buildPage2Record(zeros, Exact(20), Exact(50), "4"));
  d.insert("G4_G", grading::buildPage2Record(points(false), Exact(20), std::nullopt, "x", true));
  const quint32 stale = test::addExaminee(dir.path(), d);
  d["PP_G"] = "";
  const quint32 saved = test::addExaminee(dir.path(), d);
  d["PP_G"] = "60,00";
  d["NAME"] = "Voll";
  d.insert("G3_G", grading::buildPage2Record(points(false), Exact(20), Exact(50), "4"));
  const quint32 full = test::addExaminee(dir.path(), d);
  // The Satz numbers follow the selection order: stale is 1, saved is 2, full is 3.
  const EscapeExportResult r = runEscapeExport(nullptr, options(true, {stale, saved, full}), {});
  EXPECT_EQ(r.written, 1);
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  EXPECT_TRUE(protocol.contains(S("keinen Ergebniseintrag gefunden in Satz: 1"))) << protocol.toStdString();
  EXPECT_TRUE(protocol.contains(S("keinen Ergebniseintrag gefunden in Satz: 2"))) << protocol.toStdString();
  EXPECT_TRUE(protocol.contains(S("Daten geschrieben, Satz 3"))) << protocol.toStdString();
}

// A protocol that fills the disk: the run ends with "Fehler" naming the full
// disk, never "Fertig"; the protocol keeps its whole lines and a mark, or is
// removed.
TEST_F(EscapeExport, AProtocolThatFillsTheDiskEndsTheRunWithoutFertig) {
  phFolder({nied(4711, 2, 100, {1, 1, 1})});
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  const quint32 ra = test::addExaminee(dir.path(), {{"AVNR", "4711_2"}, {"PERSNR", "100_3"}, {"NAME", "Ohne Punkte"}});
  test::boxes().clear();
  EscapeExportResult r;
  {
    test::FullDiskAfter full(150 + 128);  // the head and the room kept for the mark, not the lines
    // Three selections of one record give the run several lines to write after the head.
    r = runEscapeExport(nullptr, options(false, {ra, ra, ra}), {});
  }
  // writeError is the cause lastWriteFailure gave at the first failed line. The box uses the
  // protocol-failed wording with the count 0.
  EXPECT_TRUE(r.protocolFailed);
  const QString full = S("Die Datei ") + r.protocol + S(" kann nicht geschrieben werden (der Datenträger ist voll).");
  EXPECT_EQ(r.writeError, full);
  EXPECT_FALSE(test::boxes().captions().contains("Fertig"));
  EXPECT_EQ(test::boxes().shown().last().caption, "Fehler");
  EXPECT_EQ(test::boxes().shown().last().text,
            S("Der Ausgabe-Vorgang wurde wegen eines Fehlers abgebrochen: ") + full + S("\r\nDas Protokoll ist unvollständig.") +
                S("\r\nDie Daten von 0 Prüflingen wurden in die Datei PZPRNIED geschrieben."));
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  // No line after the failure reached the file: the closing "Ende !" is absent, and the file ends
  // with the mark.
  EXPECT_FALSE(protocol.contains(S("Ende !"))) << protocol.toStdString();
  EXPECT_TRUE(protocol.endsWith(S("*** Protokoll unvollständig: der Datenträger ist voll ***\r\n"))) << protocol.toStdString();
}

// The result copies on a full disk: the box names the cause, no copy is left
// cut under its name or beside it.
TEST_F(EscapeExport, ACopyThatFillsTheDiskNamesTheCause) {
  phFolder({nied(1, 1, 1, {1, 1, 1})});
  const auto before = test::snapshotTree(folder);
  test::boxes().clear();
  {
    test::FullDiskAfter full(100);
    EXPECT_FALSE(makeResultCopies(nullptr, folder));
  }
  // Exactly one box, the copy error, appears; there is no question because no copy existed before.
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_TRUE(test::boxes().shown()[0].text.contains(S(": Schreibfehler (der Datenträger ist voll)")))
      << test::boxes().shown()[0].text.toStdString();
  EXPECT_TRUE(test::boxes().shown()[0].text.endsWith(S("Der Export-Vorgang wird abgebrochen !")));
  // Neither a cut copy nor a working file remains; the folder equals its state before the copies.
  EXPECT_TRUE(test::snapshotTree(folder) == before);
}

TEST_F(EscapeExport, ExistingCopiesAreReplacedOnlyWhenTheUserSaysSo) {
  phFolder({nied(1, 1, 1, {1, 1, 1})});
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  // PZPRNIED now holds text of its own, which a No must keep.
  test::writeFile(folder + "PZPRNIED.DBF", "Ergebnisse");
  test::boxes().answer(desktop::No);
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  EXPECT_EQ(test::readFile(folder + "PZPRNIED.DBF"), "Ergebnisse");
  EXPECT_EQ(test::boxes().captions(), QStringList{"ESCAPE-Ergebnisdateien"});
  test::boxes().answer(desktop::Yes);
  ASSERT_TRUE(makeResultCopies(nullptr, folder));
  // Yes replaces it with a fresh copy of PHPRNIED.
  EXPECT_EQ(test::readFile(folder + "PZPRNIED.DBF"), test::readFile(folder + "PHPRNIED.DBF"));
  // One PH file missing: nothing is copied.
  QFile::remove(folder + "PHPRTEIL.FPT");
  // PZPRBETE is removed too, to show that the check comes before the first copy.
  QFile::remove(folder + "PZPRBETE.DBF");
  test::boxes().clear();
  EXPECT_FALSE(makeResultCopies(nullptr, folder));
  EXPECT_FALSE(QFile::exists(folder + "PZPRBETE.DBF"));
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  // The box ends with the missing file's name and CRLF.
  EXPECT_TRUE(test::boxes().shown().last().text.endsWith("PHPRTEIL.FPT\r\n"));
}

// The ESCAPE folder lies on the share, where a colleague may write. Right
// before a copy is put under its name he puts a file of his own there: under
// a name where nothing stood, and over the older copy the clerk chose to
// replace. His file stays as he left it, the export stops with a box naming
// the file, and no working copy is left beside it.
TEST_F(EscapeExport, AFileAColleaguePutsUnderACopysNameMeanwhileStays) {
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the clerk and the colleague";
  phFolder({nied(1, 1, 1, {1, 1, 1})});
  const QString target = folder + "PZPRBETE.DBF";  // the first copy made
  // Gives a path to uid and the office group with the given mode.
  const auto give = [](const QString& path, uid_t uid, mode_t mode) {
    return ::chown(QFile::encodeName(path).constData(), uid, test::kOfficeGid) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
  };
  const QString data = G().GCDATENPFAD;
  // Runs twice: once where the copy's name is free, and once where an older copy stands and the
  // clerk answers Yes.
  for (const bool stood : {false, true}) {
    SCOPED_TRACE(stood ? "over the older copy" : "where nothing stood");
    QFile::remove(target);
    if (stood) test::writeFile(target, "alte Ergebnisse");
    // The data folder is the clerk's, the ESCAPE folder the office's to write in.
    for (QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
    {
      const QString path = it.next();  // before fileInfo(), which then describes it
      // Directories get 02775, whose setgid bit makes new files inherit the office group; files
      // get 0664.
      ASSERT_TRUE(give(path, test::kClerkUid, it.fileInfo().isDir() ? 02775 : 0664));
    }
    ASSERT_TRUE(give(data, test::kClerkUid, 02775));
    // The block runs as the clerk, and its return code is checked below. 0 means the expected box,
    // 2 means the colleague never acted, 3 means the copies were reported made, and 4 means
    // another box.
    const int rc = test::asClerkBesideColleague(test::kClerkUid, test::kOfficeGid, [&] {
      os::reopenDataRoot();
      test::boxes().clear();
      test::boxes().answer(desktop::Yes);
      bool put = false;
      os::detail::setBeforeFolderActForTests([&](const char* act) {
        // Acts once, just before the first folder act named "replace": the colleague writes his
        // own file and renames it over the target. The change thus falls between the inspection
        // and the replace.
        if (put || qstrcmp(act, "replace") != 0) return;
        put = test::colleagueMeanwhile(test::kColleagueUid, test::kOfficeGid, [&] {
          const QByteArray his = QFile::encodeName(folder + "seine.tmp");
          const int fd = ::open(his.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          const bool written = fd >= 0 && ::write(fd, "seine Datei", 11) == 11 && ::close(fd) == 0;
          return written && ::rename(his.constData(), QFile::encodeName(target).constData()) == 0;
        });
      });
      const bool made = makeResultCopies(nullptr, folder);
      os::detail::setBeforeFolderActForTests({});
      if (!put) return 2;
      if (made) return 3;
      const auto& shown = test::boxes().shown();
      return !shown.isEmpty() && shown.last().text.contains(target + S(": unter diesem Namen steht inzwischen eine andere Datei"))
                 ? 0
                 : 4;
    });
    EXPECT_EQ(rc, 0);
    // His content and his ownership survive.
    EXPECT_EQ(test::readFile(target), "seine Datei");
    EXPECT_EQ(QFileInfo(target).ownerId(), test::kColleagueUid);
    // No working copy is left; the test takes ".~" in a name as the mark of one.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      EXPECT_FALSE(name.contains(".~")) << name.toStdString();
  }
}

TEST(EscapeExportKeys, NumbersAndItemKeys) {
  EXPECT_EQ(examineeNumbers("4711_2", "100_3").text(), "4711_2/100_3");
  // No "_" in AVNR and a PERSNR starting with "O": all four numbers are 0.
  EXPECT_EQ(examineeNumbers("4711", "O4711_000").text(), "0_0/0_0");
  EXPECT_EQ(examineeNumbers("A1_2_3", "12_34_5").text(), "0_2/12_5");
  // Leading blanks are trimmed first, and an empty or non-digit part after "_" gives 0.
  EXPECT_EQ(examineeNumbers(" 12_x", "7_").text(), "12_0/7_0");
}

TEST(EscapeVergleich, RemarksAndBlocking) {
  struct Case {
    const char* name;
    QString art, escapeCount, foundCount, jahr, periode;
    bool part2, winter, ignoreYear;
    QList<int> answers;
    bool enable;
    QString message;
    QString periodShown;
  };
  const QString kindRemark = S("Die Prüfungsart in den ESCAPE-Datenbanken stimmt nicht mit der Prüfungsart aus der "
                               "Programm-Datenbank überein !\r\n");
  const QString countRemark = S("Die Menge der Prüflinge in den ESCAPE-Datenbanken stimmt nicht mit der Menge der "
                                "Prüflinge aus der Programm-Datenbank überein !\r\n");
  const QString yearRemark = S("Das Jahr in den ESCAPE-Datenbanken stimmt nicht mit dem Jahr aus der Programm-Datenbank "
                               "überein !\r\n");
  const QString periodRemark = S("Der Zeitraum (Periode) in den ESCAPE-Datenbanken stimmt nicht mit dem Zeitraum aus der "
                                 "Programm-Datenbank überein !\r\n");
  const QString fits = S("Das könnte passen ! Klicken Sie den OK-Button !");
  const QVector<Case> cases = {
      {"fits", S("Zwischenprüfung"), "3", "3", "2024", "SOMMER", false, false, false, {}, true, fits, ""},
      {"summer while winter chosen", S("Zwischenprüfung"), "3", "3", "2024", "SOMMER", false, true, false, {}, true, fits, ""},
      {"kind for part 2", S("Zwischenprüfung"), "3", "3", "2024", "SOMMER", true, false, false, {}, false, kindRemark, ""},
      {"count alone", S("Gesellenprüfung"), "3", "4", "2024", "SOMMER", true, false, false, {}, true, countRemark, ""},
      {"year", S("Zwischenprüfung"), "3", "3", "2023", "SOMMER", false, false, false, {}, false, yearRemark, ""},
      {"year ignored", S("Zwischenprüfung"), "3", "3", "2023", "SOMMER", false, false, true, {}, true, fits, ""},
      {"spring, yes", S("Zwischenprüfung"), "3", "3", "2024", S("FRÜHJAHR"), false, false, false, {6}, true, fits, "SOMMER"},
      {"autumn, yes", S("Zwischenprüfung"), "3", "3", "2024", "Herbst", false, false, false, {6}, true, fits, "WINTER"},
      {"spring, no", S("Zwischenprüfung"), "3", "3", "2024", S("FRÜHJAHR"), false, false, false, {3}, false, periodRemark, ""},
      {"other text", S("Zwischenprüfung"), "3", "3", "2024", "SONSTWANN", false, false, false, {}, true, fits, ""},
  };
  for (const Case& c : cases) {
    test::boxes().clear();
    // answers queues replies to the bypass question; the size check below shows that a box appears
    // only where an answer is queued.
    for (int a : c.answers) test::boxes().answer(a);
    Comparison in{c.art, c.escapeCount, c.foundCount, c.jahr, c.periode, c.part2, c.winter, c.ignoreYear, 2024,
                  {defaultPart1(), defaultPart2()}};
    const ComparisonResult r = VERGLEICH(nullptr, in);
    EXPECT_EQ(r.enable, c.enable) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.periodShown, c.periodShown) << c.name;
    EXPECT_EQ(test::boxes().shown().size(), c.answers.size()) << c.name;
  }
  // Incomplete parameters block with their box.
  test::boxes().clear();
  // The part-1 parameters are empty, so OK is blocked even though every head value fits.
  const ComparisonResult r = VERGLEICH(nullptr, {S("Zwischenprüfung"), "1", "1", "2024", "SOMMER", false, false, false,
                                                 2024, {{}, defaultPart2()}});
  EXPECT_FALSE(r.enable);
  EXPECT_EQ(test::boxes().captions(), QStringList{"Fehlerhafte ESC-Parameter"});
  EXPECT_EQ(test::boxes().shown().last().text, "QV1 = 0 von 5\r\nQV2 = 8 von 8");
}

TEST(EscapeParameters, StoredFormsAndCounts) {
  test::RegistrySandbox sandbox;
  // Without stored values the parameters are invalid, and both counts are 0.
  EXPECT_FALSE(readEscapeParams().valid());
  EXPECT_EQ(paramCountText(readEscapeParams()), "QV1 = 0 von 5\r\nQV2 = 0 von 8");
  saveEscapeParams(nullptr, defaultPart1(), defaultPart2());
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Escape1"), "111;112;113;114;115;");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Escape2"), "111;112;211;212;221;222;231;232");
  EscapeParams p = readEscapeParams();
  EXPECT_TRUE(p.valid());
  // The trailing ";" of Escape1 gives a sixth, empty entry.
  EXPECT_EQ(p.part1.size(), 6);
  EXPECT_EQ(p.part2, defaultPart2());
  // Five entries count, with or without a trailing empty one; "1;2;3;" reads as no entries at all.
  for (const auto& [stored, count] : {std::pair{"1;2;3;4;5", 5}, std::pair{"1;2;3;4;", 5}, std::pair{"1;2;3;", 0}}) {
    SAVEREG_HKCU("Escape1", stored);
    EXPECT_EQ(readEscapeParams().part1.size(), count) << stored;
  }
}

} // namespace
