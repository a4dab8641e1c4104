// The run sheet, the committee report with its statistics and the examinee
// list: row counts, page breaks, the chosen trade, the grades of HOLERESULT,
// the count and control rules, the ranking, PDF texts and screenshots.
#include "platform/print/render.h"
#include "printing/drucklz_wnd.h"
#include "printing/listpage.h"
#include "printing/lists_testing.h"
#include "printing/pliste_wnd.h"
#include "printing/stat_wnd.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace qv;
using namespace qv::lists;
using grading::Exact;
using test::boxes;

namespace {

class Lists : public test::ListFixture {
protected:
  void SetUp() override {
    ListFixture::SetUp();
    const QStringList five{"20", "20", "20", "20", "20"};
    weights("2012SO", false, "1", false, QVector<QStringList>(5, five), five);
    weights("2012SO", true, "1", true, QVector<QStringList>(4, {"50", "50"}), {"50", "20", "20", "10"});
    weights("2012SO", false, "6", false, QVector<QStringList>(5, {"50", "50", "", "", ""}), five);
    weights("2012SO", false, "2", false, QVector<QStringList>(5, {"100"}), five);
  }
  // Rows of the tables drawn, in order: the "Nr." column of every area.
  static QVector<int> areaRows(const AUSGABE& doc) {
    QVector<int> out;
    const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
    for (const print::Table& t : d->tables)
      if (t.x == 0 && t.columns == 1 && t.widths.value(0) == 150) out << t.rows;
    return out;
  }
  // A trade-1 sitting of 2012SO under the 2008 rules: every examiner point
  // 70 (210 of 300, grade 3, stored as weighted 105, 42, 42 and 21), area 2
  // with every examiner point area2Points and the weighted points and grade
  // stored beside them as given, the credit 30,00, the stored share ppG and
  // "passed"; extra fields added.
  void addTradeOneSitting(const char* area2Points, const char* area2Value, const char* area2Grade, const char* ppG,
                          const QMap<QString, QVariant>& extra = {}) {
    grading::PointArray a, a2;
    for (int i = 0; i < 15; ++i) {
      a.points[size_t(i)] = "70";
      a2.points[size_t(i)] = area2Points;
    }
    QMap<QString, QVariant> fields{{"NAME", "Eins"}, {"BERUF", "1"}, {"VNEU", true}, {"JAHR_G", "2012SO"},
                                   {"PNR_G", "1"},
                                   {"G1_G", grading::buildPage2Record(a, Exact(50), Exact(105), "3")},
                                   {"G2_G", grading::buildPage2Record(a2, Exact(20), Exact::parse(area2Value), area2Grade)},
                                   {"G3_G", grading::buildPage2Record(a, Exact(20), Exact(42), "3")},
                                   {"G4_G", grading::buildPage2Record(a, Exact(10), Exact(21), "3")},
                                   {"PP", "30,00"}, {"PP_G", ppG}, {"OK", true}};
    fields.insert(extra);
    add(fields);
    buildTags();
  }
  // The committee report of 2012SO printed into pdf: its document.
  std::shared_ptr<AUSGABE> printCommitteeReport(STAT_WND& w, const QString& pdf) {
    w.controlAs<QCheckBox>("CHK5")->setChecked(true);
    w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2012, 5, 1));
    boxes().answerPrint(toFile(dir.filePath(pdf)));
    w.PSHDRUCK();
    return w.lastDocument();
  }
  std::shared_ptr<AUSGABE> runSheet(bool part2, const QString& pdf = QString()) {
    DRUCKLZ_WND w(&shell);
    w.SETUP();
    w.controlAs<QCheckBox>("CHK4")->setChecked(part2);
    boxes().answerPrint(toFile(pdf.isEmpty() ? dir.filePath("sheet.pdf") : pdf));
    w.PSHDRUCK();
    return w.lastDocument();
  }
};

} // namespace

TEST_F(Lists, RunSheetRowCounts) {
  auto p1 = runSheet(false, dir.filePath("lauf.pdf"));
  EXPECT_EQ(areaRows(*p1), (QVector<int>{6, 9, 9, 9, 9}));
  EXPECT_EQ(pages(*p1), 2);  // the fifth area would run past the page limit
  EXPECT_LE(lowest(*p1), G().GNSEITEHOEHE);
  EXPECT_TRUE(test::pdfText(dir.filePath("lauf.pdf")).contains("Wichtung"));
  auto p2 = runSheet(true);
  EXPECT_EQ(areaRows(*p2), (QVector<int>{3, 5, 5, 5}));
  EXPECT_EQ(pages(*p2), 1);
  // An IT trade: part 1 without rating rows.
  G().GCBERUF = "6";
  auto it = runSheet(false);
  EXPECT_EQ(areaRows(*it), (QVector<int>{3, 3, 3, 3, 3}));
  EXPECT_TRUE(has(*it, "Zwischenprüfung"));
  EXPECT_TRUE(has(*it, "Fachrichtung Informationstechnik"));
}

// The run sheet's window opens with the keyboard focus in its first input, the trade.
TEST_F(Lists, RunSheetWindowOpensWithTheFocusInItsFirstInput) {
  DRUCKLZ_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(test::focusWhenOpened(&w), "CB1");
  w.ENDDIALOG(0);
}

TEST_F(Lists, RunSheetOfAnotherTradeLeavesTheProgramsTrade) {
  DRUCKLZ_WND w(&shell);
  w.SETUP();
  w.controlAs<QComboBox>("CB1")->setCurrentIndex(1);  // trade 2
  EXPECT_EQ(w.chosenTrade(), "2");
  boxes().answerPrint(toFile(dir.filePath("out.pdf")));
  w.PSHDRUCK();
  EXPECT_EQ(G().GCBERUF, "1");
  EXPECT_TRUE(has(*w.lastDocument(), "Fachrichtung Automatisierungstechnik"));
  EXPECT_TRUE(w.isEnded());
  // A trade without a weighting table: the check's message, nothing printed.
  DRUCKLZ_WND v(&shell);
  v.SETUP();
  v.controlAs<QComboBox>("CB1")->setCurrentIndex(2);
  boxes().clear();
  v.PSHDRUCK();
  EXPECT_EQ(captions(), QStringList{"Fehlende Gruppendatei"});
  EXPECT_FALSE(v.isEnded());
  EXPECT_EQ(G().GCBERUF, "1");
  EXPECT_FALSE(test::screenshot(&v, "DRUCKLZ_WND").isEmpty());
}

// Each area's grade is the grade of its own points (rows 50/50, every
// examiner of a page giving p: 3p of 300): 85 gives 255 (85 %, grade 2), 70
// gives 210 (70 %, grade 3), 95 gives 285 (95 %, grade 1). A's pages 85, 70,
// 85, 95, stored as they weigh (50/20/20/10): 127,50 + 42,00 + 51,00 +
// 28,50 = 249,00 of 300 = 83 %, the share 83 x 0,6 = 49,80 (PP_G "49,80")
// and with the credit 30,00 the final value 79,80 (239,40 of 300: grade 3).
// D's pages hold examiner points beside stored zeros: they count (see below).
TEST_F(Lists, HoleresultGradesEachAreaOnItsOwn) {
  const auto full = [](const QString& grade, const Exact& value = Exact(125)) {
    grading::PointArray a;
    for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
    return grading::buildPage2Record(a, Exact(50), value, grade);
  };
  const int weight[] = {50, 20, 20, 10};
  const auto page = [&](int k, int p, const QString& grade) {
    grading::PointArray a;
    for (int i = 0; i < 15; ++i) a.points[size_t(i)] = QString::number(p);
    return grading::buildPage2Record(a, Exact(weight[k - 1]), Exact(3 * p * weight[k - 1]) / Exact(100), grade);
  };
  grading::PointArray gap;
  for (int i = 0; i < 15; ++i) gap.points[size_t(i)] = i == 4 ? QString() : QStringLiteral("70");
  const QString incomplete = grading::buildPage2Record(gap, Exact(20), Exact(10), "2");
  struct Ex { const char* name; QString g1, g2, g3, g4; const char* pp; const char* ppg; bool ok; const char* wh; };
  const Ex rows[] = {
      {"A", page(1, 85, "2"), page(2, 70, "3"), page(3, 85, "2"), page(4, 95, "1"), "30,00", "49,80", true, ""},  // 79,80: grade 3
      {"B", page(1, 85, "2"), incomplete, page(3, 85, "2"), page(4, 95, "1"), "30,00", "49,80", true, ""},  // area 2 incomplete
      {"C", page(1, 70, "3"), page(2, 70, "3"), page(3, 70, "3"), QString("F").leftJustified(82), "20,00", "", false, "21"},
      {"D", full("5", Exact()), full("5", Exact()), full("5", Exact()), full("5", Exact()), "0,00", "0,00", false, ""},
  };
  int pnr = 1;
  for (const Ex& e : rows)
    add({{"NAME", e.name}, {"BERUF", "1"}, {"JAHR_G", "2012SO"}, {"PNR_G", QString::number(pnr++)}, {"G1_G", e.g1},
         {"G2_G", e.g2}, {"G3_G", e.g3}, {"G4_G", e.g4}, {"PP", e.pp}, {"PP_G", e.ppg}, {"OK", e.ok}, {"WH", e.wh},
         {"VNEU", true}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  ASSERT_EQ(w._ALIST.size(), 4);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  EXPECT_EQ(list[0].areas, (QVector<int>{2, 3, 2, 1}));
  EXPECT_EQ(list[0].overall, 3);
  EXPECT_EQ(list[0].result, "bestanden");
  // Area 2 is incomplete; the later complete areas keep their grades.
  EXPECT_EQ(list[1].areas, (QVector<int>{2, 0, 2, 1}));
  EXPECT_EQ(list[1].overall, 0);
  EXPECT_EQ(list[1].result, "nicht kpl. erfasst");
  EXPECT_EQ(list[2].number, "    3 W");
  EXPECT_EQ(list[2].areas[3], 0);  // the exempt area counts "X"
  EXPECT_EQ(list[2].result, "Punktesumme fehlt");
  // D's areas hold examiner points (70 everywhere, rows 50/50: 70 per
  // examiner, 210 of 300, grade 3): each has its result, as the window shows
  // it, whatever its stored zeros, on every area. Weighted 105 + 42 + 42 + 21
  // = 210 of 300 = 70 %, share 42,00, credit 0,00: final value 42,00 (126 of
  // 300: grade 5), below 50: not passed.
  EXPECT_EQ(list[3].overall, 5);
  EXPECT_EQ(list[3].areas, (QVector<int>{3, 3, 3, 3}));
  EXPECT_EQ(list[3].result, "nicht bestanden");
  const GradeStatistics st = w.HOLERESULT("2012SO");
  EXPECT_EQ(st.counts[0][3], 1);
  EXPECT_EQ(st.counts[0][5], 1);  // D
  EXPECT_EQ(st.counts[0][7], 2);  // B incomplete, C without points
  EXPECT_EQ(st.counts[2][7], 1);  // B's area 2 incomplete
  EXPECT_EQ(st.counts[3][2], 2);
  EXPECT_EQ(st.passed, 1);
}

// Each examinee's areas are complete by the table of his own regulation:
// area 2 has three sub-areas under the regulation of 2003 and five under
// that of July 2008.
// A record without today's totals counts neither as passed nor as failed,
// whatever OK it stores; the stored OK is named beside. A: every area 125 of
// 150 (grade 2), 83,33 %, the share 49,998 with the credit 30 the final
// 80,00: passed. B: area 3 without points: "nicht kpl. erfasst". C: every
// area, but no points sum stored (PP_G empty): "Punktesumme fehlt". Both B
// and C store OK true.
TEST_F(Lists, ARecordWithoutTodaysTotalsIsNeitherPassedNorFailed) {
  const auto full = [](const QString& grade) {
    grading::PointArray a;
    for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
    return grading::buildPage2Record(a, Exact(50), Exact(125), grade);
  };
  const QString none = grading::buildPage2Record(grading::PointArray(), Exact(50), std::nullopt, " ");
  struct Ex { const char* name; QString g3; const char* ppg; };
  const Ex rows[] = {{"A", full("2"), "49,99"}, {"B", none, "49,99"}, {"C", full("2"), ""}};
  int pnr = 1;
  for (const Ex& e : rows)
    add({{"NAME", e.name}, {"BERUF", "1"}, {"JAHR_G", "2012SO"}, {"PNR_G", QString::number(pnr++)}, {"G1_G", full("2")},
         {"G2_G", full("2")}, {"G3_G", e.g3}, {"G4_G", full("2")}, {"PP", "30,00"}, {"PP_G", e.ppg}, {"OK", true},
         {"VNEU", true}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  ASSERT_EQ(w._ALIST.size(), 3);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  EXPECT_EQ(list[0].result, "bestanden");
  EXPECT_EQ(list[1].result, "nicht kpl. erfasst");
  EXPECT_EQ(list[2].result, "Punktesumme fehlt");
  EXPECT_EQ(list[1].stored, "bestanden");
  EXPECT_EQ(list[2].stored, "bestanden");
  const GradeStatistics st = w.HOLERESULT("2012SO");
  EXPECT_EQ(st.passed, 1);
}

TEST_F(Lists, HoleresultCountsSubAreasUnderTheExamineesOwnRegulation) {
  G().GCBERUF = "3";
  weights("2012SO", false, "3", false, QVector<QStringList>(5, {"50", "50"}), {"20", "20", "20", "20", "20"});
  weights("2012SO", true, "3", false, {{"50", "50"}, {"40", "30", "30"}, {"50", "50"}, {"50", "50"}}, {"50", "20", "20", "10"});
  weights("2012SO", true, "3", true, {{"50", "50"}, {"20", "20", "20", "20", "20"}, {"50", "50"}, {"50", "50"}},
          {"50", "20", "20", "10"});
  const auto page = [](int rows) {
    grading::PointArray a;
    for (int i = 0; i < 3 * rows; ++i) a.points[size_t(i)] = "70";
    return grading::buildPage2Record(a, Exact(20), Exact(42), "3");
  };
  struct Ex { const char* name; bool kunden; int rows2; const char* result; };
  const Ex rows[] = {{"VO2003", false, 3, "bestanden"}, {"VO2008", true, 5, "bestanden"}, {"VO2008 unvollständig", true, 3, "nicht kpl. erfasst"}};
  int pnr = 1;
  for (const Ex& e : rows)
    add({{"NAME", e.name}, {"BERUF", "3"}, {"JAHR_G", "2012SO"}, {"PNR_G", QString::number(pnr++)}, {"G1_G", page(2)},
         {"G2_G", page(e.rows2)}, {"G3_G", page(2)}, {"G4_G", page(2)}, {"PP", "28,00"}, {"PP_G", "42,00"}, {"OK", true},
         {"VNEU", e.kunden}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  const auto list = w.HOLERESULT_LISTE("2012SO");
  ASSERT_EQ(list.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i].result, rows[i].result) << rows[i].name;
}

TEST_F(Lists, HoleresultOfPartOneAndTheItScore) {
  grading::PointArray a;
  for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
  const QString g = grading::buildPage1Record(a, Exact(20), Exact(10), "3");
  add({{"NAME", "P"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "1"}, {"PP", "26.80"}, {"G1", g}, {"G2", g},
       {"G3", g}, {"G4", g}, {"G5", g}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  ASSERT_EQ(w._ALIST.size(), 1);
  EXPECT_EQ(w.HOLERESULT_LISTE("2012SO")[0].overall, 3);  // 26,80 / 0,4 = 67
}

// The part-1 grade of the committee report is the grade of the part-1
// points: the stored page results 4 x 40,20 + 40,19 = 200,99 of 300 are
// 66,997 % (PP100 67,00, PP 26,80) and grade 4; with 201,00 grade 3.
TEST_F(Lists, HoleresultOfPartOneAtAGradeBoundary) {
  grading::PointArray a;
  for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
  const QString g = grading::buildPage1Record(a, Exact(20), Exact::parse("40,20"), "3");
  add({{"NAME", "P"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "1"}, {"PP", "26,80"}, {"PP100", "67,00"}, {"G1", g},
       {"G2", g}, {"G3", g}, {"G4", g}, {"G5", grading::buildPage1Record(a, Exact(20), Exact::parse("40,19"), "3")}});
  add({{"NAME", "Q"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "2"}, {"PP", "26,80"}, {"PP100", "67,00"}, {"G1", g},
       {"G2", g}, {"G3", g}, {"G4", g}, {"G5", g}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  ASSERT_EQ(w._ALIST.size(), 2);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  EXPECT_EQ(list[0].overall, 4) << "200,99 points";
  EXPECT_EQ(list[1].overall, 3) << "201,00 points";
  const GradeStatistics st = w.HOLERESULT("2012SO");
  EXPECT_EQ(st.counts[0][4], 1);
  EXPECT_EQ(st.counts[0][3], 1);
}

// An IT examinee exempt from WiSo stored under the older reading: every
// examiner 70 (rows 50/50: 210 of 300 per page), stored as weighted 105 +
// 42 + 42 = 189 and PP_G 63,00 ((A + B) / 3 = 189 / 3), while the pages give
// 189 of 270 points that can be reached = 70,00 % (grade 3; the stored 63,00
// would be grade 4). The report counts today's grade 3 and names the stored
// 63,00 in the overview and below the totals.
TEST_F(Lists, TheCommitteeReportGradesAStaleItRecordByItsPages) {
  G().GCBERUF = "6";
  weights("2012SO", true, "6", false, QVector<QStringList>(4, {"50", "50"}), {"50", "20", "20", "10"});
  grading::PointArray a;
  for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
  add({{"NAME", "IT"}, {"BERUF", "6"}, {"JAHR_G", "2012SO"}, {"PNR_G", "1"},
       {"G1_G", grading::buildPage2Record(a, Exact(50), Exact(105), "3")},
       {"G2_G", grading::buildPage2Record(a, Exact(20), Exact(42), "3")},
       {"G3_G", grading::buildPage2Record(a, Exact(20), Exact(42), "3")},
       {"G4_G", QString("F").leftJustified(82)}, {"PP", "70,00"}, {"PP_G", "63,00"}, {"OK", true}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  ASSERT_EQ(w._ALIST.size(), 1);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  EXPECT_EQ(list[0].overall, 3) << "70,00 %";
  EXPECT_EQ(list[0].stored, "63,00");
  const GradeStatistics st = w.HOLERESULT("2012SO");
  EXPECT_EQ(st.counts[0][3], 1);
  EXPECT_EQ(st.counts[0][4], 0);
  w.controlAs<QCheckBox>("CHK5")->setChecked(true);
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2012, 5, 1));
  boxes().answerPrint(toFile(dir.filePath("bericht_it.pdf")));
  w.PSHDRUCK();
  ASSERT_TRUE(w.lastDocument());
  bool named = false;
  for (const Drawn& d : texts(*w.lastDocument()))
    named = named || (d.op.text.startsWith("    1  ") && d.op.text.endsWith("bestanden  (gespeichert 63,00)"));
  EXPECT_TRUE(named) << "the overview line names the stored value";
  EXPECT_TRUE(has(*w.lastDocument(),
                  "Prüfnr. 1: gespeichertes Ergebnis 63,00 passt nicht zu den Seiten (70,00): im T2-Dialog neu speichern."));
}

// A record of trade 1 whose stored share no longer follows from its pages:
// pages 105 of 150, 42 of 60, 42 of 60 and 21 of 30 (every examiner 70) are
// 210 of 300 = 70 %, the share 70 x 0,6 = 42,000 and with the credit 30,00
// the final value 72,00 (216 of 300), grade 3; the stored share 18,00 would
// give 48,00 and grade 5. The report counts today's grade 3 and names the
// stored share, as the result list does.
TEST_F(Lists, TheCommitteeReportGradesAStaleShareOfTradesOneToFiveByItsPages) {
  addTradeOneSitting("70", "42", "3", "18,00");
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  ASSERT_EQ(w._ALIST.size(), 1);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  EXPECT_EQ(list[0].overall, 3) << "72,00";
  EXPECT_EQ(list[0].stored, "Anteil T2 18,00");
  const GradeStatistics st = w.HOLERESULT("2012SO");
  EXPECT_EQ(st.counts[0][3], 1);
  EXPECT_EQ(st.counts[0][5], 0);
  const QString line = QStringLiteral("Prüfnr. 1: gespeicherter Anteil Teil 2 18,00 passt nicht zu den Seiten (42,000, "
                                      "Gesamtergebnis 72,00): im T2-Dialog neu speichern.");
  EXPECT_EQ(st.storedDiffers, QStringList{line});
  const auto report = printCommitteeReport(w, "bericht_1.pdf");
  ASSERT_TRUE(report);
  EXPECT_TRUE(has(*report, line));
}

// The report's pass decision is today's grading of the record: trade 1
// under the 2008 rules, pages 105 of 150 (grade 3), area 2 with every
// examiner 15: 45 of 300 = 15 % (grade 6), weighted 9 of 60, 42 of 60 and 21
// of 30 (grade 3): 177 of 300 = 59 %, share 35,40, with the credit 30,00
// 65,40 (196,20 of 300: grade 4); the 6 in area 2 fails, where an earlier
// version stored "passed". The report says "nicht bestanden", counts no pass
// and names the stored decision.
TEST_F(Lists, TheCommitteeReportCountsTodaysPassDecisionAndNamesTheStoredOne) {
  addTradeOneSitting("15", "9", "6", "35,40", {{"WH", "21"}});
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  ASSERT_EQ(w._ALIST.size(), 1);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  EXPECT_EQ(list[0].areas, (QVector<int>{3, 6, 3, 3}));
  EXPECT_EQ(list[0].overall, 4) << "65,40";
  EXPECT_EQ(list[0].result, "nicht bestanden");
  EXPECT_EQ(list[0].stored, "bestanden");
  const GradeStatistics st = w.HOLERESULT("2012SO");
  EXPECT_EQ(st.passed, 0);
  const QString line = QStringLiteral("Prüfnr. 1 W: gespeichert \"bestanden\" passt nicht zu den Punkten (heute \"nicht "
                                      "bestanden\"): im T2-Dialog neu speichern.");
  EXPECT_EQ(st.storedDiffers, QStringList{line});
  const auto report = printCommitteeReport(w, "bericht_ok.pdf");
  ASSERT_TRUE(report);
  EXPECT_TRUE(has(*report, line));
  bool named = false;
  for (const Drawn& d : texts(*report))
    named = named || (d.op.text.startsWith("    1 W") && d.op.text.endsWith("nicht bestanden  (gespeichert bestanden)"));
  EXPECT_TRUE(named) << "the overview line names the stored decision";
}

// The IT trades' final grade in the committee report is the grade of their
// part-2 points, whatever per cent is stored. Exempt from WiSo: part A 100,89
// of 150, part B 40 + 40 of 60 + 60: 180,89 of 270 = 66,996 %, stored 67,00,
// 200,99 of 300 points: grade 4 (the grade of 67,00 would be 3); 100,9 gives
// 180,90 = 201 of 300: grade 3. Not exempt: A 100,99 and B 40 + 40 + 20 =
// 200,99 of 300, (A + B) / 3 = 66,997 stored as 67,00: grade 4 too. The
// examiner points give those figures: part A's rows weigh 33, 33 and 34, so
// the page is (33 x (row 1 + row 2) + 34 x row 3) / 100, each row the sum of
// its three examiners: 71 x 3 twice and 60 x 3 are (33 x 426 + 34 x 180) /
// 100 = 201,78 of 300, weighted 50: 100,89; 71, 71, 70 twice and 61, 61, 60
// (33 x 424 + 34 x 182) / 100 = 201,80: 100,90; 74, 73, 73 twice and 56, 56,
// 55 (33 x 440 + 34 x 167) / 100 = 201,98: 100,99. Part B's rows weigh
// 50/50, every examiner 67, 67, 66 on both: 200 of 300, weighted 20: 40,00,
// weighted 10: 20,00.
TEST_F(Lists, TheCommitteeReportGradesAnItResultAtALimitByItsPoints) {
  G().GCBERUF = "6";
  weights("2012SO", true, "6", false, {{"33", "33", "34"}, {"50", "50"}, {"50", "50"}, {"50", "50"}},
          {"50", "20", "20", "10"});
  const auto examiners = [](std::initializer_list<int> p) {
    grading::PointArray a;
    int i = 0;
    for (int v : p) a.points[size_t(i++)] = QString::number(v);
    return a;
  };
  const grading::PointArray b = examiners({67, 67, 66, 67, 67, 66});
  struct Case {
    const char *a, *wiso;
    int grade;
    grading::PointArray points;
  };
  const Case cases[] = {{"100,89", "F", 4, examiners({71, 71, 71, 71, 71, 71, 60, 60, 60})},
                        {"100,9", "F", 3, examiners({71, 71, 70, 71, 71, 70, 61, 61, 60})},
                        {"100,99", "", 4, examiners({74, 73, 73, 74, 73, 73, 56, 56, 55})}};
  int n = 0;
  for (const Case& c : cases) {
    const bool exempt = QString(c.wiso) == "F";
    const grading::PointArray& a = b;
    add({{"NAME", "IT"}, {"BERUF", "6"}, {"JAHR_G", "2012SO"}, {"PNR_G", QString::number(++n)},
         {"G1_G", grading::buildPage2Record(c.points, Exact(50), Exact::parse(c.a), "3")},
         {"G2_G", grading::buildPage2Record(a, Exact(20), Exact(40), "3")},
         {"G3_G", grading::buildPage2Record(a, Exact(20), Exact(40), "3")},
         {"G4_G", exempt ? QString("F").leftJustified(82) : grading::buildPage2Record(a, Exact(10), Exact(20), "3")},
         {"PP", "70,00"}, {"PP_G", "67,00"}, {"OK", true}});
  }
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  ASSERT_EQ(w._ALIST.size(), 3);
  const auto list = w.HOLERESULT_LISTE("2012SO");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].overall, cases[i].grade) << cases[i].a;
    EXPECT_TRUE(list[i].stored.isEmpty()) << cases[i].a;
  }
}

TEST_F(Lists, CommitteeReportWithOverviewOverPages) {
  grading::PointArray a;
  for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
  const QString g = grading::buildPage1Record(a, Exact(20), Exact(10), "3");
  for (int i = 1; i <= 70; ++i)
    add({{"NAME", QStringLiteral("P%1").arg(i)}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", QString::number(i)},
         {"G1", g}, {"G2", g}, {"G3", g}, {"G4", g}, {"G5", g}, {"PP", "30,00"}});
  buildTags();
  test::writeFile(dir.filePath("formular/BERICHTSBOGEN.TXT"), "Unterschrift des Vorsitzenden\r\n");
  STAT_WND w(&shell);
  w.SETUP();
  EXPECT_EQ(w.controlAs<QLabel>("TXT1")->text(), "70");
  w.controlAs<QCheckBox>("CHK5")->setChecked(true);
  boxes().answerPrint(toFile(dir.filePath("bericht.pdf")));
  w.PSHDRUCK();
  EXPECT_TRUE(w.isEnded());
  auto doc = w.lastDocument();
  EXPECT_GE(pages(*doc), 3);  // overview over two pages, the report on its own
  EXPECT_LE(lowest(*doc), 2970);
  EXPECT_TRUE(has(*doc, "Prüfnr.+WH,  A1, A2, A3, A4, A5, GN"));
  EXPECT_TRUE(has(*doc, "    1        3    3    3    3    3    3"));
  EXPECT_TRUE(has(*doc, "Gesamtzahl der Prüflinge: 70"));
  EXPECT_TRUE(has(*doc, "Unterschrift des Vorsitzenden"));
  const QString text = test::pdfText(dir.filePath("bericht.pdf"));
  EXPECT_TRUE(text.contains("Berichtsbogen"));
  EXPECT_TRUE(text.contains("Notenspiegel zur Prüfung"));
  EXPECT_FALSE(test::screenshot(&w, "STAT_WND").isEmpty());
}

// A period holding only the tables of the regulation of July 2008 (its
// examinees are all graded by them): the committee report of its part 2 asks
// for no other table, says nothing of a missing one, and prints. The run
// sheet of that period drawn under the 2008 regulation asks for none either.
TEST_F(Lists, TheCommitteeReportOfA2008OnlyPeriodNeedsOnlyItsTable) {
  weights("2013SO", true, "1", true, QVector<QStringList>(4, {"50", "50"}), {"50", "20", "20", "10"});
  grading::PointArray a;
  for (int i = 0; i < 6; ++i) a.points[size_t(i)] = "70";
  const QString g = grading::buildPage2Record(a, Exact(20), Exact(42), "3");
  add({{"NAME", "P"}, {"BERUF", "1"}, {"JAHR_G", "2013SO"}, {"PNR_G", "1"}, {"G1_G", g}, {"G2_G", g}, {"G3_G", g},
       {"G4_G", g}, {"PP", "28,00"}, {"PP_G", "42,00"}, {"OK", true}, {"VNEU", true}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  w.controlAs<QCheckBox>("CHK5")->setChecked(true);
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2013, 5, 1));
  boxes().clear();
  boxes().answerPrint(toFile(dir.filePath("bericht2008.pdf")));
  w.PSHDRUCK();
  EXPECT_TRUE(captions().isEmpty()) << messages().join("\n").toStdString();
  EXPECT_TRUE(w.isEnded());
  ASSERT_TRUE(w.lastDocument());
  EXPECT_TRUE(has(*w.lastDocument(), "Gesamtzahl der Prüflinge: 1"));
  EXPECT_TRUE(test::pdfText(dir.filePath("bericht2008.pdf")).contains("Kundenauftrag"));
}

// The committee report of an IT trade names area 1 as the entry windows do.
TEST_F(Lists, TheCommitteeReportOfAnItTradeNamesTheArbeitsauftrag) {
  G().GCBERUF = "6";
  weights("2013SO", true, "6", false, QVector<QStringList>(4, {"50", "50"}), {"50", "20", "20", "10"});
  grading::PointArray a;
  for (int i = 0; i < 6; ++i) a.points[size_t(i)] = "70";
  const QString g = grading::buildPage2Record(a, Exact(20), Exact(42), "3");
  add({{"NAME", "P"}, {"BERUF", "6"}, {"JAHR_G", "2013SO"}, {"PNR_G", "1"}, {"G1_G", g}, {"G2_G", g}, {"G3_G", g},
       {"G4_G", g}, {"PP_G", "70,00"}, {"OK", true}});
  buildTags();
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  w.controlAs<QCheckBox>("CHK5")->setChecked(true);
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2013, 5, 1));
  boxes().answerPrint(toFile(dir.filePath("berichtIT.pdf")));
  w.PSHDRUCK();
  ASSERT_TRUE(w.lastDocument());
  // The area names stand in the table cells of the grade distribution.
  const QString text = test::pdfText(dir.filePath("berichtIT.pdf"));
  EXPECT_TRUE(text.contains("Arbeitsauftrag")) << text.toStdString();
  EXPECT_FALSE(text.contains("Kundenauftrag"));
}

TEST_F(Lists, ExamineeListCountsAndControlRules) {
  add({{"NAME", "Zeta"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "1"}, {"AVNR", "3"}, {"ANREDE", "Herr"},
       {"GEBDATUM", QDate(1990, 4, 3)}, {"PERSNR", "A123_002"}});
  add({{"NAME", "Alpha"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "2"}, {"WH", "11"}, {"AVNR", "1"}});
  add({{"NAME", "Beta"}, {"BERUF", "2"}, {"JAHR", "2012SO"}, {"PNR", "3"}, {"AVNR", "2"}});
  add({{"NAME", "Gamma"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "4"}, {"ZU1", true}, {"ZU2", true}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  auto count = [&] { return w.controlAs<QLabel>("TXT101")->text(); };
  EXPECT_EQ(count(), "4");  // every record
  EXPECT_FALSE(w.control("DTP1")->isEnabled());
  struct Step { const char* click; const char* count; };
  const Step steps[] = {{"RDB2", "3"}, {"CHK3", "1"}, {"CHK3", "3"}, {"CHK2", "0"}, {"CHK2", "3"}, {"RDB1", "4"}};
  for (const Step& s : steps) {
    w.controlAs<QAbstractButton>(s.click)->click();
    EXPECT_EQ(count(), s.count) << s.click;
  }
  w.controlAs<QAbstractButton>("RDB6")->click();
  for (const char* n : {"CHK11", "CHK13", "CHK14", "CHK15"}) EXPECT_FALSE(w.control(n)->isEnabled()) << n;
  EXPECT_TRUE(w.control("CHK12")->isEnabled());
  EXPECT_FALSE(w.controlAs<QRadioButton>("RDB3")->isChecked());
  w.controlAs<QAbstractButton>("RDB3")->click();
  EXPECT_TRUE(w.control("CHK11")->isEnabled());
  w.PSHMARK();
  EXPECT_EQ(w.controlAs<QPushButton>("PSHMARK")->text(), "alle aus");
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK16")->isChecked());
  EXPECT_FALSE(test::screenshot(&w, "PLISTE_WND").isEmpty());
  // The list: locked records left out, sorted by name.
  boxes().answerPrint(toFile(dir.filePath("pliste.pdf")));
  w.PSHDRUCK();
  EXPECT_TRUE(w.isEnded());
  auto doc = w.lastDocument();
  const auto all = texts(*doc);
  const print::Op* alpha = find(all, "Alpha");
  const print::Op* zeta = find(all, "Zeta");
  ASSERT_TRUE(alpha && zeta);
  EXPECT_LT(alpha->y1, zeta->y1);
  EXPECT_FALSE(find(all, "Gamma"));
  EXPECT_TRUE(find(all, "3 Datensätze"));
  EXPECT_TRUE(find(all, "aktueller Satz 2"));
  EXPECT_TRUE(find(all, "Prüfung Teil 1 - 1.Wiederholungsprüfung"));
  EXPECT_TRUE(find(all, "Anrede: Herr; Geburtsdatum: 03.04.1990; Datenbank-Erfassungsdatum: "));
  EXPECT_TRUE(find(all, "ESCAPE-Personalnummer: A123 - Prüfungsnummer: 002"));
  EXPECT_TRUE(find(all, "Prüfungs-Daten im Beruf: Energie- und Gebäudetechnik"));
  const QString text = test::pdfText(dir.filePath("pliste.pdf"));
  EXPECT_TRUE(text.contains("Prüflingsliste"));
  EXPECT_TRUE(text.contains("Seite 1 von"));
}

// Notes wrapped to a width: words filled into lines by their widths, as a
// line filler that measures each word and joins the words with blanks gives
// them (blanks doubled or leading, words longer than a line, line breaks).
TEST_F(Lists, NotesWrapAsTheirWordsFill) {
  auto doc = std::make_shared<AUSGABE>(QStringLiteral("Notiz"));
  lists::newPage(*doc);
  lists::font(*doc, 35, false);
  const print::FontChoice f = print::document(doc->DOCUMENT_HANDLE())->state.font;
  auto filled = [&](const QString& text, int width) {
    QStringList out;
    for (const QString& para : print::splitLines(text)) {
      QString line;
      for (const QString& word : para.split(u' ')) {
        QString rest = word;
        if (!line.isEmpty() && print::measureWidth(f, line + u' ' + word) <= width + 0.5) {
          line += u' ' + word;
          continue;
        }
        if (!line.isEmpty()) out << line;
        while (!rest.isEmpty() && print::measureWidth(f, rest) > width) {
          const int n = std::max(1, print::charactersFitting(f, rest, width));
          out << rest.left(n);
          rest = rest.mid(n);
        }
        line = rest;
      }
      out << line;
    }
    return out;
  };
  const QString note = QStringLiteral("Notiz zu Prüfling 17: Unterlagen vollständig, Nachprüfung möglich.\r\n");
  const QStringList texts = {note.repeated(4), QStringLiteral("  zwei  Blanks   und   drei  "),
                             QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmütze kurz ") + QString(300, u'x'),
                             QStringLiteral("eins\r\n\r\n zwei\nDREI"), QString()};
  for (const int width : {300, 700, 1900})
    for (const QString& text : texts)
      EXPECT_EQ(wrapToWidth(*doc, text, width), filled(text, width)) << width << ' ' << text.toStdString();
}

// Every print parameter: each field is set as the table gives its text
// (blanks around it trimmed, umlauts, dates as day.month.year, numbers as
// stored), and every page starts with the same header.
TEST_F(Lists, TheDetailedListSetsEachFieldAsTheTableGivesIt) {
  const quint32 first = add({{"NAME", "Müller"}, {"AVNR", " A-17"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "0815"},
                             {"PGRP", "3"}, {"ANREDE", "Frau"}, {"GEBDATUM", QDate(1999, 12, 31)},
                             {"DATUM", QDate(2012, 8, 1)}, {"INNUNG", "Innung Köln  "}, {"STRASSE", " Hauptstraße 5"},
                             {"PLZ", "50667"}, {"ORT", "Köln"}, {"FIRMA", "Söhne & Co."}, {"FIRMA2", "KG"},
                             {"FINH", "Jürgen Öz"}, {"FSTRASSE", "Am Ring 1"}, {"FPLZ", "10115"}, {"FORT", "Berlin"},
                             {"LZ1DATUM", QDate(2010, 8, 1)}, {"P1", "Ärzte"}, {"P3", "Ott"}, {"PP", 45.5}});
  for (int i = 0; i < 9; ++i)
    add({{"NAME", QStringLiteral("Zander %1").arg(i)}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", QString::number(i)}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  w.PSHMARK();  // every print parameter, the header on every page
  boxes().answerPrint(toFile(dir.filePath("felder.pdf")));
  w.PSHDRUCK();
  auto doc = w.lastDocument();
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  const QString pp = field(first, "PP");
  ASSERT_FALSE(pp.trimmed().isEmpty());
  for (const QString& text :
       {QStringLiteral("A-17"), QStringLiteral("Müller"),
        QStringLiteral("Anrede: Frau; Geburtsdatum: 31.12.1999; Datenbank-Erfassungsdatum: 01.08.2012"),
        QStringLiteral("Zusatz: Innung Köln"), QStringLiteral("Adresse: Hauptstraße 5; 50667 Köln"),
        QStringLiteral("Firma: Söhne & Co. KG; Inh.: Jürgen Öz"), QStringLiteral("Adresse: Am Ring 1; 10115 Berlin"),
        QStringLiteral("Beginn der Lehrzeit: 01.08.2010; Ende der Lehrzeit: "),
        QStringLiteral("Zeitpunkt T1: 2012SO; Prüfnummer: 0815; Prüfgruppe: 3"), QStringLiteral("Prüfer T1: Ärzte; ; Ott"),
        // (No part-2 points beside no verdict of today: the record has no part 2.)
        QStringLiteral("Punkte T1: ") + pp + QStringLiteral("  Punkte T2: ")})
    EXPECT_TRUE(find(all, text)) << text.toStdString();
  ASSERT_GE(pages(*doc), 3);
  for (const QString& head : {QStringLiteral("Prüflingsliste"), QStringLiteral("Alle Prüflinge"),
                              QStringLiteral("Fachrichtung Energie- und Gebäudetechnik"),
                              QStringLiteral("Druckdatum: 15.08.2012   Sortiert nach: Name alphabethisch")}) {
    QSet<int> on;
    for (const Drawn& d : all)
      if (d.op.text == head) on.insert(d.page);
    EXPECT_EQ(on.size(), pages(*doc)) << head.toStdString();
  }
}

// The regulation line names the year every other road names: an IT
// examinee is examined under 1999 whatever VNEU holds.
TEST_F(Lists, TheExamineeListNamesTheRegulationOfEachExaminee) {
  add({{"NAME", "Alt"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "1"}, {"AVNR", "1"}, {"VNEU", false}});
  add({{"NAME", "Neu"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PNR", "2"}, {"AVNR", "2"}, {"VNEU", true}});
  add({{"NAME", "Info"}, {"BERUF", "6"}, {"JAHR", "2012SO"}, {"PNR", "3"}, {"AVNR", "3"}, {"VNEU", true}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  boxes().answerPrint(toFile(dir.filePath("verordnung.pdf")));
  w.PSHDRUCK();
  auto doc = w.lastDocument();
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  EXPECT_TRUE(find(all, "Prüfung nach Verordnung vom: Juli 2003"));
  EXPECT_TRUE(find(all, "Prüfung nach Verordnung vom: Juli 2008 (NEU)"));
  EXPECT_TRUE(find(all, "Prüfung nach Verordnung vom: Juli 1999"));
}

// An examinee without a trade shows the regulation of its own empty entry
// (2003, or 2008 with VNEU), never the one of the program's current trade.
TEST_F(Lists, TheExamineeListGivesAnExamineeWithoutTradeItsOwnRegulation) {
  G().GCBERUF = QStringLiteral("6");  // an IT trade is current: 1999 would be its regulation
  add({{"NAME", "Ohne"}, {"BERUF", ""}, {"JAHR", "2012SO"}, {"PNR", "1"}, {"AVNR", "1"}, {"VNEU", false}});
  add({{"NAME", "OhneNeu"}, {"BERUF", ""}, {"JAHR", "2012SO"}, {"PNR", "2"}, {"AVNR", "2"}, {"VNEU", true}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  boxes().answerPrint(toFile(dir.filePath("ohneberuf.pdf")));
  w.PSHDRUCK();
  auto doc = w.lastDocument();
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  EXPECT_TRUE(find(all, "Prüfungs-Daten im Beruf: kein Eintrag"));
  EXPECT_TRUE(find(all, "Prüfung nach Verordnung vom: Juli 2003"));
  EXPECT_TRUE(find(all, "Prüfung nach Verordnung vom: Juli 2008 (NEU)"));
  EXPECT_FALSE(find(all, "Prüfung nach Verordnung vom: Juli 1999"));
}

TEST_F(Lists, RankingOrderAndGrades) {
  QVector<RankEntry> e{{"A", "", "", Exact(50), true, ""}, {"B", "", "", Exact(80), false, ""},
                       {"C", "", "", Exact(50), false, ""}, {"D", "", "", Exact(0), false, ""}};
  sortRanking(e);
  QStringList order;
  for (const auto& x : e) order << x.name;
  EXPECT_EQ(order, (QStringList{"B", "A", "C", "D"}));  // equal totals keep the walk order
  add({{"NAME", "Eins"}, {"PP", "30,00"}, {"PP_G", "50,00"}, {"OK", true}, {"FIRMA", "Firma"}, {"FIRMA2", "Zwei"}});
  add({{"NAME", "Zwei"}, {"PP", "10,00"}, {"PP_G", "10,00"}});
  add({{"NAME", "Null"}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  w.controlAs<QAbstractButton>("RDB6")->click();
  boxes().answerPrint(toFile(dir.filePath("out.pdf")));
  w.PSHDRUCK();
  const auto all = texts(*w.lastDocument());
  auto rowOf = [&](const char* name) { return find(all, name)->y1; };
  EXPECT_LT(rowOf("Eins"), rowOf("Zwei"));
  EXPECT_LT(rowOf("Zwei"), rowOf("Null"));
  EXPECT_TRUE(find(all, "Folge"));
  EXPECT_TRUE(find(all, "Firma Zwei"));
  auto cellAt = [&](const char* name, int x1) {
    for (const auto& d : all)
      if (d.op.y1 == rowOf(name) && d.op.x1 == x1) return d.op.text;
    return QString("<none>");
  };
  // Neither has part-2 pages: no verdict of today, so the stored points sums
  // PP_G count for nothing (a save of such pages stores none): no "Teil2",
  // and the total is the part-1 credit alone, 30 and 10, as after such a
  // save, without a grade (the credit alone is no final value).
  EXPECT_NE(cellAt("Eins", 850), "50");
  EXPECT_EQ(cellAt("Eins", 1050), "30");
  EXPECT_EQ(cellAt("Eins", 1250), "");
  EXPECT_EQ(cellAt("Zwei", 1050), "10");
  EXPECT_EQ(cellAt("Zwei", 1250), "");
  EXPECT_EQ(cellAt("Null", 1250), "");
  // Eins stores OK but has no part-2 pages: no verdict of today, the stored
  // OK is named in brackets, neither "ja" nor "nein".
  EXPECT_EQ(cellAt("Eins", 1450), "(ja)");
  EXPECT_EQ(cellAt("Zwei", 1450), "");
}

TEST_F(Lists, LongNotesCarryOverAndNothingRunsPastTheLimit) {
  QString note;
  for (int i = 0; i < 80; ++i) note += QStringLiteral("Zeile %1 der Notiz\r\n").arg(i);
  for (int i = 0; i < 12; ++i)
    add({{"NAME", QStringLiteral("N%1").arg(i, 2, 10, QChar(u'0'))}, {"NOTIZ", i == 3 ? note : QString()},
         {"WH", i % 2 ? "21" : ""}, {"INNUNG", "Innung"}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  w.PSHMARK();
  boxes().answerPrint(toFile(dir.filePath("out.pdf")));
  w.PSHDRUCK();
  auto doc = w.lastDocument();
  EXPECT_GE(pages(*doc), 3);
  EXPECT_LE(lowest(*doc), G().GNSEITEHOEHE);
  EXPECT_TRUE(has(*doc, "Zeile 79 der Notiz"));
}

TEST_F(Lists, EscDuringTheWalkStopsTheExamineeList) {
  for (int i = 0; i < 5; ++i) add({{"NAME", QStringLiteral("E%1").arg(i)}});
  buildTags();
  PLISTE_WND w(&shell);
  w.SETUP();
  boxes().answerPrint(toFile(dir.filePath("abbruch.pdf")));
  // The cancel button's effect, delivered while the walk lets events through.
  QTimer::singleShot(0, [] { G().GLABBRUCH = true; });
  w.PSHDRUCK();
  EXPECT_TRUE(w.isEnded());
  EXPECT_TRUE(has(*w.lastDocument(), "0 Datensätze"));  // the count of what was printed so far
  EXPECT_FALSE(G().GLABBRUCH);
}

// The byte comparisons of the listings give what comparing the field's text gives.
TEST(ListFields, ComparedAsStoredLikeTheirTexts) {
  QTemporaryDir dir;
  const QString path = dir.filePath("T.DBF");
  ASSERT_TRUE(xbase::Table::create(path, {{"JAHR", 'C', 6, 0}, {"BERUF", 'C', 3, 0}, {"PP", 'N', 5, 1}},
                                   xbase::Driver::Cdx));
  auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  const QStringList stored = {"2020SO", "2020S", "", "1", " 1 ", "1\t", QString::fromUtf8("\u00A01"),
                              QString::fromUtf8("ü"), QString::fromUtf8("1\u00A0"), "12", "2020so"};
  const QStringList wanted = {"2020SO", "2020S", "2020S ", "", "1", " 1 ", "1 ", "12", QString::fromUtf8("ü"),
                              QString::fromUtf8("\u00A01"), "2020so"};
  for (const QString& value : stored) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->putString(0, value));
    ASSERT_TRUE(t->putString(1, value.left(3)));
    ASSERT_TRUE(t->putNumber(2, value.size()));
    for (int field = 0; field < 3; ++field)
      for (const QString& w : wanted) {
        EXPECT_EQ(fieldIs(*t, field, w), t->getString(field) == w) << value.toStdString() << " / " << w.toStdString();
        EXPECT_EQ(trimmedFieldIs(*t, field, w), t->getString(field).trimmed() == w)
            << value.toStdString() << " / " << w.toStdString();
      }
  }
}

TEST_F(Lists, TheRunSheetsWeightBoxShowsTheAreaAndItsWeightOnTwoLines) {
  // The box holds the area's name, a line break and "Wichtung " with the
  // weight: both lines inside the box, nothing past the page's edge.
  const QString pdf = dir.filePath("gewichte.pdf");
  runSheet(false, pdf);
  EXPECT_EQ(pdfProblems("run sheet", pdf, false), "");
  for (int area = 1; area <= 5; ++area) {
    EXPECT_TRUE(onOneLine(pdf, {"Gruppe", QString::number(area)})) << area;
  }
  EXPECT_TRUE(onOneLine(pdf, {"Wichtung", "20%"}));
}

TEST_F(Lists, ANameWithALineBreakIsPrintedWholeOnOneLine) {
  // In the examinee list and in the ranking the break becomes a blank.
  add({{"NAME", "Meier,\r\nAnna"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PP", "30,00"}, {"PP_G", "40,00"}});
  add({{"NAME", "Schulz,\nBernd Maria"}, {"BERUF", "1"}, {"JAHR", "2012SO"}, {"PP", "20,00"}});
  buildTags();
  for (bool ranking : {false, true}) {
    SCOPED_TRACE(ranking ? "ranking" : "examinee list");
    PLISTE_WND w(&shell);
    w.SETUP();
    if (ranking) w.controlAs<QAbstractButton>("RDB6")->click();
    const QString pdf = dir.filePath(ranking ? "rang.pdf" : "namen.pdf");
    boxes().answerPrint(toFile(pdf));
    w.PSHDRUCK();
    EXPECT_TRUE(onOneLine(pdf, {"Meier,", "Anna"}));
    EXPECT_TRUE(onOneLine(pdf, {"Schulz,", "Bernd", "Maria"}));
    EXPECT_EQ(pdfProblems(ranking ? "ranking" : "examinee list", pdf, true), "");
  }
}

// The committee report's free text stands in "Formular" under two names that
// differ only in case (and under neither as written): neither is printed as
// if it were the text, and a box names both instead of leaving the text out
// in silence.
TEST_F(Lists, TheCommitteeReportNamesAFreeTextWhoseNameClashesInCase) {
  grading::PointArray a;
  for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
  add({{"NAME", "Eins"}, {"BERUF", "1"}, {"VNEU", true}, {"JAHR_G", "2012SO"}, {"PNR_G", "1"},
       {"G1_G", grading::buildPage2Record(a, Exact(50), Exact(100), "3")},
       {"G2_G", grading::buildPage2Record(a, Exact(20), Exact(40), "3")},
       {"G3_G", grading::buildPage2Record(a, Exact(20), Exact(40), "3")},
       {"G4_G", grading::buildPage2Record(a, Exact(10), Exact(20), "3")}, {"PP", "30,00"}, {"PP_G", "40,00"},
       {"OK", true}});
  buildTags();
  test::writeFile(G().GCDATENPFAD + "Formular/berichtsbzusatz1.txt", "Erster Zusatz");
  test::writeFile(G().GCDATENPFAD + "Formular/BERICHTSBZUSATZ1.TXT", "Zweiter Zusatz");
  STAT_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK4")->click();
  w.controlAs<QCheckBox>("CHK5")->setChecked(true);
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2012, 5, 1));
  boxes().clear();
  boxes().answerPrint(toFile(dir.filePath("bericht_zusatz.pdf")));
  w.PSHDRUCK();
  ASSERT_TRUE(w.lastDocument());
  QString text;
  for (const QString& m : messages())
    if (m.startsWith("Fehler: ")) text = m;
  ASSERT_FALSE(text.isEmpty()) << messages().join("\n").toStdString();
  EXPECT_TRUE(text.contains("berichtsbzusatz1.txt") && text.contains("BERICHTSBZUSATZ1.TXT")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("wird nicht gedruckt"))) << text.toStdString();
  EXPECT_FALSE(has(*w.lastDocument(), "Erster Zusatz"));
  EXPECT_FALSE(has(*w.lastDocument(), "Zweiter Zusatz"));
}
