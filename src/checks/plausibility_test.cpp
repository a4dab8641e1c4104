// The plausibility check: every row of the record checks and every
// whole-table pass on a crafted table, compared with expected protocols byte
// for byte; the scope filter, the user's cancel, a missing weighting table,
// an unopenable table and an unwritable protocol; one walk per run.
#include "checks/plausibility.h"

#include "checks/checks_testing.h"
#include "platform/base/codepage.h"
#include "platform/base/threads.h"

#include "tables/folgenummer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace qv;
using namespace qv::checks;
using grading::Exact;
using grading::PointArray;

namespace {

class Plausibility : public testkit::ChecksTest {
protected:
  QString protocol() const { return dir.filePath("tmp/Prot_Plaus_test.TXT"); }
  PlausResult run(PlausOptions o, PlausCallbacks c = {}) {
    if (o.period.isEmpty()) o.period = "2024SO";
    finishTable();
    return runPlausibility(o, c, protocol());
  }
  QString text() const { return base::decode(test::readFile(protocol()), base::CodePage::Ansi1252); }
  // The crafted table: one record per finding, its stored figures those its
  // points give (PP_G the share its pages give).
  void fixture() {
    standardWeights();
    // Pages with one examiner's points missing, stored as their save computes
    // them: part-1 page 2 (rows of 33, 33, 34) with 160 + 240 + 240 points,
    // (160 x 33 + 240 x 33 + 240 x 34) / 100 = 213,60 (grade 3), 42,72 at
    // weight 20; part-2 page 1 (four rows of 25) with 240 + 160 + 240 + 240,
    // 880 x 25 / 100 = 220 (grade 3), 88,00 at weight 40.
    const QString pageIncomplete = [] {
      PointArray p = testkit::rowPoints(testkit::kRows1[1]);
      p.at(2).clear();
      return testkit::page1Of(p, "42,72", "3");
    }();
    const QString page2Incomplete = [] {
      PointArray p = testkit::rowPoints(testkit::kRows2[0]);
      p.at(4).clear();
      return testkit::page2Of(p, 40, "88", "3");
    }();
    // Record 7's TAB 3 entered when its table had five rows (the count 5 it
    // stores): 80 on five rows weighing 100 together, 240, 48,00 at weight 20.
    const QString fiveRows = testkit::page1Of(testkit::fullPoints(), "48", "3");
    // Record 13, without its part-1 results, passes on part 2 alone: 90 from
    // every examiner, 270 of 300 on every page (grade 2), 108,00 + 3 x 54,00
    // = 270 of 300 = 90 %, the share 54,00.
    QMap<QString, QString> part2Only{{"GGW", ""}, {"PP", ""}, {"PP100", ""}, {"PP_G", "54,00"}};
    for (int k = 1; k <= 4; ++k)
      part2Only[QStringLiteral("G%1_G").arg(k)] = testkit::page2Of(
          testkit::rowPoints(testkit::kRows2[k - 1], "90"), testkit::kWeights2[k - 1], k == 1 ? "108" : "54", "2");
    // Record 16: area 2 stored with the weight 30 of another regulation,
    // 240 x 30 / 100 = 72,00 of 90: 96 + 72 + 48 + 48 = 264 of 330 = 80 %, the
    // share 48,00 as at today's weight 20.
    const QString weight30 = testkit::page2Of(testkit::rowPoints(testkit::kRows2[1]), 30, "72", "3");
    // Record 17: the pages as stored before 2010, without their weights.
    QMap<QString, QString> before2010;
    for (int k = 1; k <= 4; ++k)
      before2010[QStringLiteral("G%1_G").arg(k)] =
          testkit::page2Of(testkit::rowPoints(testkit::kRows2[k - 1]), 0, k == 1 ? "96" : "48", "3");
    // Record 18, exempt from WiSo: 96 + 48 + 48 = 192, 192 / 3 = 64,00 % of
    // 300, the share 64,00 x 0,6 / 0,9 = 42,667 (PP_G its first five characters).
    // Record 19: areas 1 and 2 with 10 from every examiner, 30 of 300 (grade
    // 6), 12,00 at weight 40 and 6,00 at weight 20: 12 + 6 + 48 + 48 = 114 of
    // 300 = 38 %, the share 22,80; failed.
    const QString ten1 = testkit::page2Of(testkit::rowPoints(testkit::kRows2[0], "10"), 40, "12", "6");
    const QString ten2 = testkit::page2Of(testkit::rowPoints(testkit::kRows2[1], "10"), 20, "6", "6");
    add({{"PERSNR", "C12345_000"}});                                   // 1 all fine, passed
    add({{"NAME", ""}, {"AVNR", ""}});                                 // 2
    add({{"AVNR", "123"}, {"BERUF", "8"}});                            // 3
    add({{"AVNR", "12 34"}, {"BERUF", "X"}});                          // 4
    add({{"VNEU", "F"}});                                              // 5
    add({{"ZU1", "T"}, {"ZU2", "T"}});                                 // 6
    add({{"WH", "42"}, {"ANFORD", "335214123"}, {"G3", fiveRows}});                           // 7
    add({{"WH", "31"}, {"VRECNO", "7"}});                              // 8
    add({{"PNR", "101"}, {"NAME", "Zweiter, Hans"}});                  // 9 duplicate part-1 number of 1
    add({{"PNR_G", "201"}});                                           // 10 duplicate part-2 number of 1
    add({{"JAHR", "2025WI"}, {"JAHR_G", "2026SO"}, {"PNR_G", ""}});    // 11 later periods
    add({{"G2", pageIncomplete}, {"PP", "12,5"}});                     // 12
    add(part2Only);                                                    // 13
    add({{"G1_G", page2Incomplete}});                                  // 14
    add({{"GGW_G", ""}, {"PP_G", ""}});                                // 15
    add({{"G2_G", weight30}});                                         // 16 weights differ
    add(before2010);                                                   // 17 before 2010
    add({{"G4_G", grading::buildPage2Record(PointArray(), Exact(0), std::nullopt, "x", true)}, {"PP_G", "42,66"}});  // 18 exempt
    add({{"G1_G", ten1}, {"G2_G", ten2}, {"PP_G", "22,80"}});           // 19 fails
    add({{"PERSNR", "C12345_001"}, {"VRECNO", "1"}, {"WH", "21"}});    // 20 linked to 1
    add({{"PERSNR", "C12345_002"}, {"AVNR", "1001"}});                 // 21 same stem, same AV number as 1
    add({{"TINDEX", ""}});                                             // 22 no time index
    add({{"JAHR", "2022SO"}, {"JAHR_G", "2023SO"}, {"AVNR", "9998"}});  // 23 out of the period
    add({{"AVNR", "1001"}, {"OK", "F"}});                              // 24 third record of AV number 1001
    add({{"AVNR", "9999"}, {"JAHR_G", "2023WI"}});                     // 25 part-2 table missing, last
  }
};

// The expected protocols lie in testdata; QV_WRITE_EXPECTED=1 rewrites them
// (then read them through before committing).
void expectProtocol(const QByteArray& actual, const QString& name) {
  const QString path = QStringLiteral(QV_TESTDATA_DIR "/") + name;
  if (qEnvironmentVariableIsSet("QV_WRITE_EXPECTED")) test::writeFile(path, actual);
  const QByteArray expected = test::readFile(path);
  EXPECT_EQ(actual, expected) << name.toStdString() << "\n" << actual.toStdString();
}

struct Scope {
  const char* file;
  bool all, part1, part2;
};

TEST_F(Plausibility, ProtocolsOfEveryScopeMatchByteForByte) {
  const Scope scopes[] = {
      {"plaus_period_both.txt", false, true, true},
      {"plaus_all_both.txt", true, true, true},
      {"plaus_period_teil1.txt", false, true, false},
      {"plaus_period_teil2.txt", false, false, true},
  };
  for (const Scope& sc : scopes) {
    SCOPED_TRACE(sc.file);
    TearDown();
    SetUp();
    fixture();
    PlausOptions o;
    o.allRecords = sc.all;
    o.part1 = sc.part1;
    o.part2 = sc.part2;
    o.duplicateAvNumbers = true;
    o.repeatLinks = true;
    int last = 0;
    PlausCallbacks c;
    c.progress = [&](int n) { last = n; };
    const PlausResult r = run(o, c);
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.protocolWritten);
    EXPECT_EQ(r.recordCount, 25u);
    EXPECT_EQ(last, r.checked);
    EXPECT_EQ(checks::testing::lastRunTableWalks(), 1);
    const QByteArray bytes = test::readFile(protocol());
    EXPECT_FALSE(bytes.contains("\n\n")) << "CR LF line ends";
    expectProtocol(bytes, sc.file);
  }
}

// The IT trades are examined under their own regulation (the part-2 search
// clears VNEU for them): only trades 1 to 5 without VNEU are old-regulation
// errors, an IT examinee's record goes on to its other rows.
// A stored value that today's grading of the pages does not give is named
// with both values. The record's pages (weighted points 96 + 48 + 48 + 48 =
// 240 of 300: 80,00 %) give the share 80,00 x 0,6 = 48,000 and with PP 32,00
// the final value 80,00: stored as 48,00 it is right, a share 70,00 (stored
// by hand or by an earlier divisor) is named. Area 2 with examiners 60, 60,
// 60 on its one row (weighing 100): 180 of 300 (grade 4), weighted 36,00 at
// weight 20, stored as grade 1, is named too (pages 96 + 36 + 48 + 48 = 228:
// 76,00 %, share 45,60).
TEST_F(Plausibility, AStoredShareOrAreaGradeTodaysGradingDoesNotGiveIsNamed) {
  standardWeights();
  add({{"PP_G", "48,00"}});
  add({{"PP_G", "70,00"}});
  add({{"PP_G", "45,60"}, {"G2_G", testkit::page2Of(testkit::rowPoints(testkit::kRows2[1], "60"), 20, "36", "1")}});
  PlausOptions o;
  o.allRecords = true;
  o.part1 = false;
  o.part2 = true;
  run(o);
  auto chunk = [&](int rec) {
    for (const QString& r : text().split(QStringLiteral("Satz >")))
      if (r.section(u'<', 0, 0).trimmed().toInt() == rec) return r;
    return QString();
  };
  EXPECT_FALSE(chunk(1).contains(QStringLiteral("Gespeichert"))) << chunk(1).toStdString();
  EXPECT_TRUE(chunk(2).contains(QStringLiteral(" - Gespeicherter Anteil Teil 2 >70,00< weicht von der Berechnung >48,000< "
                                               "ab (Gesamtergebnis >80,00<). Bitte im T2-Dialog neu rechnen und abspeichern.")))
      << chunk(2).toStdString();
  EXPECT_TRUE(chunk(3).contains(QStringLiteral(" - Gespeicherte Note >1< im Bereich 2 weicht von der Berechnung >4< ab. "
                                               "Bitte im T2-Dialog neu rechnen und abspeichern.")))
      << chunk(3).toStdString();
  EXPECT_FALSE(chunk(3).contains(QStringLiteral("Anteil"))) << chunk(3).toStdString();
}

TEST_F(Plausibility, OnlyTradesOneToFiveWithoutVneuAreOldRegulationErrors) {
  standardWeights();
  weights("2024SO/G12024SO6", {3, 3, 4, 2, 1}, {"20", "20", "20", "20", "20"});
  weights("2024SO/G22024SO6", {4, 1, 2, 3}, {"40", "20", "20", "20", "0"});
  add({{"VNEU", "F"}});
  add({{"BERUF", "6"}, {"VNEU", "F"}, {"PP", "80,00"}});
  PlausOptions o;
  o.allRecords = true;
  o.part1 = true;
  o.part2 = true;
  run(o);
  const QStringList records = text().split(QStringLiteral("Satz >"));
  int old = 0;
  for (const QString& r : records) {
    const bool it = r.section(u'<', 0, 0).trimmed() == u"2";
    if (r.contains(QStringLiteral("alte Verordnung"))) {
      ++old;
      EXPECT_FALSE(it) << r.toStdString();
    }
    // Each examinee carries the regulation it is graded by: the IT trades that of 1999.
    if (it) { EXPECT_TRUE(r.contains(QStringLiteral("-VO 1999-"))) << r.toStdString(); }
    if (!it && r.contains(u'<')) { EXPECT_TRUE(r.contains(QStringLiteral("-VO 2003-"))) << r.toStdString(); }
  }
  EXPECT_EQ(old, 1) << text().toStdString();
}

TEST_F(Plausibility, ListOrdersWalkAsTheirIndexes) {
  fixture();
  struct Case {
    ListOrder order;
    const char* mode;
    QList<int> first;  // record numbers of the first lines
  } cases[] = {
      {ListOrder::AvNumber, "Modus: AV-Nummer", {2, 1, 21, 24}},
      {ListOrder::Records, "Modus: Satzfolge", {1, 2, 3, 4}},
      {ListOrder::Name, "Modus: Name alphab.", {2, 1, 3, 4}},
      {ListOrder::Period, "Modus: Zeitraum", {1, 9, 2, 3}},
  };
  for (const Case& c : cases) {
    PlausOptions o;
    o.order = c.order;
    run(o);
    const QStringList lines = text().split("\r\n");
    ASSERT_GT(lines.size(), 8);
    EXPECT_TRUE(lines[2].startsWith(c.mode)) << lines[2].toStdString();
    QList<int> got;
    for (const QString& l : lines)
      if (l.startsWith("Satz >") && l.contains("< AVNr.>") && !l.contains("Prüfling >") && got.size() < 4)
        got << l.mid(6, 6).trimmed().toInt();
    EXPECT_EQ(got, c.first) << c.mode;
  }
}

TEST_F(Plausibility, TheUsersCancelStopsAfterTheRecordAndSkipsThePasses) {
  fixture();
  int seen = 0;
  PlausCallbacks c;
  c.progress = [&](int n) { seen = n; };
  c.cancelled = [&] { return seen >= 3; };
  PlausOptions o;
  o.repeatLinks = true;
  const PlausResult r = run(o, c);
  EXPECT_TRUE(r.userCancelled);
  EXPECT_EQ(r.checked, 3);
  const QString t = text();
  EXPECT_TRUE(t.endsWith("\r\n\r\nes wurden 3 von 25 Datensätzen geprüft.\r\nAbbruch der Prüfung durch den Benutzer.\r\n"))
      << t.toStdString();
  EXPECT_FALSE(t.contains("Prüfung der Satzfolge"));
  EXPECT_FALSE(t.contains("TimeIndexe"));
}

// The cancel is polled before every record of the list order, those outside
// the chosen period included, and the walk stops before the record at which
// it answers yes: no line, no progress for it, no record after it.
TEST_F(Plausibility, TheCancelIsPolledBeforeEveryRecordInScopeOrNot) {
  // Records 1-8 in record order; in scope of 2024SO: 2, 3 and 6.
  const bool inScope[] = {false, true, true, false, false, true, false, false};
  const QList<int> inOrder = {2, 3, 6};
  struct Case {
    int cancelAt;  // the poll that answers yes; 0: none
    int checked;
  } cases[] = {
      {1, 0},  // before the first record, out of scope
      {2, 0},  // before the first record in scope
      {3, 1},  // between two records in scope
      {5, 2},  // among records out of scope in the middle
      {7, 3},  // after the last record in scope
      {8, 3},  // before the last record
      {0, 3},  // never
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelAt);
    TearDown();
    SetUp();
    standardWeights();
    for (bool in : inScope) add(in ? QMap<QString, QString>{} : QMap<QString, QString>{{"JAHR", "2022SO"}, {"JAHR_G", "2023SO"}});
    int polls = 0, progressed = 0;
    PlausCallbacks cb;
    cb.cancelled = [&] { return ++polls == c.cancelAt; };
    cb.progress = [&](int n) { progressed = n; };
    PlausOptions o;
    o.order = ListOrder::Records;
    const PlausResult r = run(o, cb);
    EXPECT_EQ(polls, c.cancelAt ? c.cancelAt : 8);
    EXPECT_EQ(r.userCancelled, c.cancelAt != 0);
    EXPECT_EQ(r.checked, c.checked);
    EXPECT_EQ(progressed, c.checked);
    QList<int> lines;
    for (const QString& l : text().split("\r\n"))
      if (l.startsWith("Satz >") && l.contains("< AVNr.>") && !l.contains("Prüfling >")) lines << l.mid(6, 6).trimmed().toInt();
    EXPECT_EQ(lines, inOrder.first(c.checked));
    EXPECT_EQ(text().contains("Abbruch der Prüfung durch den Benutzer."), c.cancelAt != 0);
  }
}

// A record of a past period whose weighting tables are missing is a finding
// of that record: the records after it are checked all the same, and the
// loader's box comes once per missing table.
TEST_F(Plausibility, AMissingTableOfAPastPeriodIsAFindingOfItsRecord) {
  standardWeights();
  add({});                                                              // 1
  add({{"JAHR", "2022SO"}, {"JAHR_G", "2023SO"}, {"AVNR", "9001"}});   // 2 both tables missing
  add({{"JAHR", "2022SO"}, {"JAHR_G", "2023SO"}, {"AVNR", "9002"}});   // 3 the same tables again
  add({{"AVNR", "9003"}, {"JAHR_G", "2023WI"}});                        // 4 part-2 table missing at the weights check
  add({{"AVNR", "9004"}, {"OK", "F"}});                                 // 5 fully checked after them
  PlausOptions o;
  o.order = ListOrder::Records;
  o.allRecords = true;
  const PlausResult r = run(o);
  EXPECT_FALSE(r.seriousError);
  EXPECT_EQ(r.checked, 5);
  const QString t = text();
  EXPECT_FALSE(t.contains("Abbruch")) << t.toStdString();
  EXPECT_TRUE(t.contains("es wurden 5 von 5 Datensätzen geprüft.\r\n\r\n")) << t.toStdString();
  QStringList lines;
  for (const QString& l : t.split("\r\n"))
    if (l.startsWith("Satz >") && l.contains("< AVNr.>")) lines << l;
  ASSERT_EQ(lines.size(), 5) << t.toStdString();
  for (int i : {1, 2}) {
    EXPECT_TRUE(lines[i].contains(" - Wichtungen 2022SO für Teil 1 fehlen - ")) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].contains(" - Wichtungen 2023SO für Teil 2 fehlen - ")) << lines[i].toStdString();
  }
  EXPECT_TRUE(lines[3].contains(" - Wichtungen 2023WI für Teil 2 fehlen - ")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].contains("Das Datenbank-Feld ist gegensätzlich.")) << lines[4].toStdString();
  // The walk's box names each missing table once.
  QStringList named;
  for (const auto& b : test::boxes().shown())
    if (b.caption == "HoleGruppe") named << b.text.section(' ', 2, 2);
  named.removeDuplicates();
  EXPECT_EQ(named.size(), 3) << named.join(' ').toStdString();
}

// The table of the period chosen for the run missing leaves every record of
// it unchecked: the walk ends after the first record that needs it.
TEST_F(Plausibility, AMissingTableOfTheChosenPeriodEndsTheWalk) {
  standardWeights("2023SO");
  add({{"JAHR", "2023SO"}, {"JAHR_G", "2023SO"}});
  add({{"AVNR", "9001"}});
  add({{"AVNR", "9002"}});
  PlausOptions o;
  o.order = ListOrder::Records;
  o.allRecords = true;
  const PlausResult r = run(o);
  EXPECT_TRUE(r.seriousError);
  EXPECT_EQ(r.checked, 2);
  const QString t = text();
  EXPECT_TRUE(t.contains(" - Wichtungen 2024SO für Teil 1 fehlen - ")) << t.toStdString();
  EXPECT_TRUE(t.contains("es wurden 2 von 3 Datensätzen geprüft.\r\nAbbruch der Prüfung wegen eines gravierenden Fehlers.\r\n"));
  EXPECT_TRUE(t.contains("Prüfung auf fehlende TimeIndexe in allen Datensätzen"));
  EXPECT_TRUE(test::boxes().captions().contains("HoleGruppe"));
}

// No thread for the read-ahead: the walk reads every record itself and
// writes the same protocol.
TEST_F(Plausibility, ARefusedReaderThreadLeavesTheProtocolAsItIs) {
  fixture();
  PlausOptions o;
  o.allRecords = true;
  o.duplicateAvNumbers = true;
  run(o);
  const QByteArray threaded = test::readFile(protocol());
  // The same table again: the passes after the walk may have corrected it.
  TearDown();
  SetUp();
  fixture();
  QByteArray alone;
  {
    base::ThreadsRefusedAfter refuse(0);
    run(o);
    alone = test::readFile(protocol());
    EXPECT_GT(refuse.refused(), 0);
  }
  const auto body = [](const QByteArray& p) { return p.mid(p.indexOf("Modus:")); };  // after the time line
  EXPECT_EQ(body(alone), body(threaded));
  EXPECT_TRUE(threaded.contains("es wurden 25 von 25"));
}

TEST_F(Plausibility, EachWeightingTableIsReadOncePerRun) {
  fixture();
  PlausOptions o;
  const PlausResult r = run(o);
  // Part 1 and part 2 of 2024SO, and the missing part-2 table of 2023WI.
  EXPECT_EQ(r.weightTableLoads, 3);
}

// The chain pass of a large table keeps its rows compact and writes its
// chains in pieces: the protocol ends with what one text made of the chain
// check's rows (FOLGENUMMER on a copy of the table) said. Names with
// umlauts, chains out of order, enough chains for several pieces.
TEST_F(Plausibility, TheChainPassWritesWhatTheChainCheckRowsSay) {
  standardWeights();
  for (int c = 0; c < 300; ++c) {
    const QString avnr = QString::number(50000 + c), name = QString("Müßig-Öztürk, Jörg %1").arg(c);
    add({{"AVNR", avnr}, {"NAME", name}, {"JAHR_G", c % 3 ? "2023SO" : "2025WI"}, {"PERSNR", "C" + avnr + "_000"}});
    add({{"AVNR", avnr}, {"NAME", name}, {"WH", "21"}});
  }
  finishTable();
  const QString copy = dir.filePath("copy") + "/";
  QDir().mkpath(copy);
  for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) QFile::copy(dir.filePath(f), copy + f);

  PlausOptions o;
  o.period = "2024SO";
  o.repeatLinks = true;
  ASSERT_TRUE(runPlausibility(o, {}, protocol()).protocolWritten);
  const QString written = text();

  G().GCDATENPFAD = copy;
  const UsualArray rows = FOLGENUMMER(nullptr);
  ASSERT_EQ(rows.size(), 300);
  const QString crlf = "\r\n";
  QString want = crlf + "Prüfung der Satzfolge bei Wiederholern:" + crlf +
                 "Feldfolge: Infotext - Ausbildungsvertragsnummer | Name | Personalnummer |Zeitraum T2 | "
                 "Wiederholer-Folge | Zeitraum der vorherigen Prüfung | akt.Datensatz-Nummer | vorherige Datensatznummer" +
                 crlf + crlf;
  for (const Usual& e : rows)
    want += e[1].toText() + crlf + QString(25, '-') + crlf + e[2].toText() + QString(30, '*') + crlf;
  want += "Es wurden 300 Prüflinge mit verknüpften Datensätzen erkannt." + crlf + crlf;
  ASSERT_GT(want.size(), 65536);  // more than one piece
  EXPECT_TRUE(written.endsWith(want));
}

TEST_F(Plausibility, AnUnopenableTableStillRunsTheRequirementAndChainPasses) {
  fixture();
  finishTable();
  QFile::remove(dir.filePath("DEVUDAZI.DBF"));
  PlausOptions o;
  o.repeatLinks = true;
  const PlausResult r = runPlausibility(o, {}, protocol());
  EXPECT_FALSE(r.opened);
  EXPECT_TRUE(r.protocolWritten);
  EXPECT_EQ(r.checked, 0);
  EXPECT_EQ(r.recordCount, 0u);
  const QString t = text();
  EXPECT_TRUE(t.contains("Modus: AV-Nummer")) << t.toStdString();
  // No record loop and none of the passes over the open table ...
  EXPECT_FALSE(t.contains("Datensätzen geprüft.")) << t.toStdString();
  EXPECT_FALSE(t.contains("TimeIndexe")) << t.toStdString();
  // ... but the chain pass, which opens the table itself.
  EXPECT_TRUE(t.contains("Prüfung der Satzfolge bei Wiederholern:")) << t.toStdString();
  // A chain pass that could not open the table gives no all-clear.
  EXPECT_FALSE(t.contains("Keine Fehler in der Satzfolge")) << t.toStdString();
  EXPECT_TRUE(t.contains("die Datensätze wurden nicht geprüft")) << t.toStdString();
}

TEST_F(Plausibility, AnUnwritableProtocolIsReportedAndNothingRuns) {
  fixture();
  finishTable();
  PlausOptions o;
  o.period = "2024SO";
  const QString bad = dir.filePath("no/such/folder/Prot_Plaus_x.TXT");
  const PlausResult r = runPlausibility(o, {}, bad);
  EXPECT_TRUE(r.opened);
  EXPECT_FALSE(r.protocolWritten);
  EXPECT_EQ(r.protocol, bad);
  bool shown = false;
  for (const auto& b : test::boxes().shown())
    if (b.caption == "Fehler" && b.text == "Kann Protokolldatei nicht schreiben !") shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(r.checked, 0);
}

// A table of many records whose keys collide in every way the lookups must
// tell apart (exam numbers, AV numbers with blanks, personnel-number stems,
// names with umlauts and leading blanks, deleted records), walked in every
// list order and scope; the protocols are those of the run that read every
// record into strings and hash maps, kept in testdata; the key orders made by
// the radix sort of their bytes and by a comparison sort alike, the records
// read ahead in chunks (of every size against the list) or each on its turn.
TEST_F(Plausibility, CollidingKeysGiveTheProtocolsOfTheStringMaps) {
  struct Variant {
    const char* what;
    bool comparison;
    size_t chunk;
  } variants[] = {
      {"radix sort", false, 1024},
      {"comparison sort", true, 1024},
      {"records read on their turn", false, 0},
      {"chunks of 7 records", false, 7},
      {"chunks of one record", true, 1},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    checks::testing::setSortByComparison(v.comparison);
    checks::testing::setReadAheadChunk(v.chunk);
    struct Config {
      ListOrder order;
      bool all, part1, part2, hideDeleted;
    } configs[] = {
        {ListOrder::AvNumber, false, true, true, false}, {ListOrder::Name, true, true, true, false},
        {ListOrder::Period, false, true, false, true},   {ListOrder::Records, true, true, true, true},
        {ListOrder::Period, false, false, true, false},  {ListOrder::Name, false, true, true, true},
    };
    const char* names[] = {"Muster, Max", "muster, max", "Ärger, Öli", " Leer, Anfang", "Zoe", "", "Übel, Ü"};
    const char* avnrs[] = {"1001", "1002", "  1003", "12 34", "123", "", "1001 "};
    const char* pnrs[] = {"101", "102", " 103", "", "104"};
    const char* persnrs[] = {"C1_000", "C1_001", "C1", "C2_000", "", " C1_000", "C1__x", "C1 _000", "_001"};
    const char* whs[] = {"", "", "21", "31", "42"};
    QByteArray all;
    for (const Config& c : configs) {
      TearDown();
      SetUp();
      standardWeights();
      quint32 seed = 12345;
      auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
      };
      for (int i = 1; i <= 150; ++i) {
        QMap<QString, QString> f{{"NAME", names[next(7)]},
                                 {"AVNR", next(4) == 0 ? QString(avnrs[next(7)]) : QString::number(2000 + next(150))},
                                 {"PNR", pnrs[next(5)]},
                                 {"PNR_G", pnrs[next(5)]},
                                 {"JAHR", next(5) == 0 ? "2025WI" : "2024SO"},
                                 {"JAHR_G", next(5) == 0 ? "2026SO" : "2024SO"},
                                 {"PERSNR", next(4) == 0 ? QString(persnrs[next(9)])
                                                         : QStringLiteral("P%1_%2").arg(next(120)).arg(next(3), 3, 10, QChar(u'0'))},
                                 {"WH", whs[next(5)]},
                                 {"ZU2", next(4) == 0 ? "T" : "F"},
                                 {"TINDEX", next(6) == 0 ? "" : "T1"}};
        if (i > 1 && next(3) == 0) f["VRECNO"] = QString::number(1 + next(i - 1));
        const quint32 rec = add(f);
        if (next(8) == 0) {
          ASSERT_TRUE(table->goTo(rec));
          ASSERT_TRUE(table->lockRecord());
          ASSERT_TRUE(table->deleteRecord());
          table->unlock();
        }
      }
      PlausOptions o;
      o.order = c.order;
      o.allRecords = c.all;
      o.part1 = c.part1;
      o.part2 = c.part2;
      o.duplicateAvNumbers = true;
      const bool hide = xbase::Table::hideDeletedDefault();
      xbase::Table::setHideDeletedDefault(c.hideDeleted);
      const PlausResult r = run(o);
      xbase::Table::setHideDeletedDefault(hide);
      EXPECT_EQ(checks::testing::lastRunTableWalks(), 1);
      EXPECT_EQ(r.recordCount, 150u);
      all += "==== " + QByteArray::number(int(c.order)) + (c.all ? " all" : " period") + (c.part1 ? " 1" : "") +
             (c.part2 ? " 2" : "") + (c.hideDeleted ? " hide" : "") + "\r\n" + test::readFile(protocol());
    }
    checks::testing::setSortByComparison(false);
    checks::testing::setReadAheadChunk(1024);
    expectProtocol(all, "plaus_colliding_keys.txt");
  }
}

TEST_F(Plausibility, ThePersonnelScanByMapWritesWhatTheWalkWrites) {
  // The same fresh data for both runs (the requirement check may correct it).
  auto protocolOf = [&](bool walk) {
    TearDown();
    SetUp();
    fixture();
    // Stems that differ only in length, blanks or a missing counter.
    add({{"PERSNR", "C12345"}});
    add({{"PERSNR", "C1234_000"}});
    add({{"PERSNR", "C12345_"}, {"VRECNO", "1"}});
    add({{"PERSNR", "_001"}});
    add({{"PERSNR", ""}});
    PlausOptions o;
    o.order = ListOrder::Name;
    o.allRecords = true;
    checks::testing::setPersonnelScanByWalk(walk);
    run(o);
    checks::testing::setPersonnelScanByWalk(false);
    return test::readFile(protocol());
  };
  const QByteArray byMap = protocolOf(false);
  EXPECT_EQ(protocolOf(true), byMap);
  EXPECT_TRUE(byMap.contains("PersonalNr. >C12345< ist bereits vorhanden"));
}

} // namespace

namespace {

// The record line of record r (from "Satz >" up to the next record's line).
QString recordLine(const QString& protocol, int r) {
  const QString head = QStringLiteral("Satz >") + QString::number(r).rightJustified(6, u' ') + u'<';
  const qsizetype from = protocol.indexOf(head);
  if (from < 0) return {};
  static const QRegularExpression next(QStringLiteral("\r\n\??Satz > *[0-9]+<|\r\n\r\n"));
  const QRegularExpressionMatch m = next.match(protocol, from + head.size());
  return protocol.mid(from, m.hasMatch() ? m.capturedStart() - from : -1);
}

} // namespace

// A repeat record keeps the exam number of the closed attempt it follows: the
// two are one examinee, so the repeat is not a duplicate of it. Another
// examinee under that number still is, and so is a closed record of another
// examinee.
TEST_F(Plausibility, ARepeatRecordIsNoDuplicateOfTheClosedAttemptItFollows) {
  standardWeights();
  struct Case {
    const char* name;
    QMap<QString, QString> first, second;
    bool duplicate;
  } cases[] = {
      {"repeat linked by VRECNO, part 1 kept",
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}, {"ZU1", "T"}, {"ZU2", "T"}},
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}, {"VRECNO", "1"}, {"WH", "21"}},
       false},
      {"repeat after a change of the AV number",
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}, {"ZU1", "T"}, {"ZU2", "T"}},
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5001"}, {"PNR", "150"}, {"VRECNO", "1"}, {"WH", "21"}},
       false},
      {"repeat of the same AV number, link lost",
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}, {"ZU1", "T"}, {"ZU2", "T"}},
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}, {"WH", "21"}},
       false},
      {"another examinee's closed record",
       {{"NAME", "Anders, Anna"}, {"AVNR", "6000"}, {"PNR", "150"}, {"ZU1", "T"}, {"ZU2", "T"}},
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}},
       true},
      {"the first attempt still open",
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}},
       {{"NAME", "Meyer, Jan"}, {"AVNR", "5000"}, {"PNR", "150"}, {"VRECNO", "1"}, {"WH", "21"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    standardWeights();
    add(c.first);
    add(c.second);
    PlausOptions o;
    o.part1 = true;
    run(o);
    const QString line = recordLine(text(), 2);
    ASSERT_FALSE(line.isEmpty()) << text().toStdString();
    EXPECT_EQ(line.contains(QStringLiteral("Die Prüfnummer 150 ist in Teil1 2024SO Satz 2")), c.duplicate) << line.toStdString();
  }
}
