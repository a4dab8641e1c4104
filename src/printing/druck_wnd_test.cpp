// The result list: header and frame coordinates, the worked examples of the
// group pages and the summary, the runs with their notices, the write-back
// under a record lock and the dialog's two modes.
#include "printing/druck_wnd.h"

#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "printing/listpage.h"
#include "printing/lists_testing.h"
#include "settings/registry.h"
#include "platform/xbase/fileio.h"
#include "tables/attempts_testing.h"
#include "testsupport/desktopprograms.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <tuple>

using namespace qv;
using namespace qv::ergebnisliste;
using grading::Exact;
using test::boxes;

namespace {

QStringList repeat(const QString& p, int n) { return QStringList(n, p); }

class ResultList : public test::ListFixture {
protected:
  void SetUp() override {
    ListFixture::SetUp();
    // Part 1: five groups of one task row, 20 % each.
    weights("2012SO", false, "1", false, {{"100"}, {"100"}, {"100"}, {"100"}, {"100"}},
            {"20", "20", "20", "20", "20"});
    // Part 2 (2008 regulation): group 1 two rows, groups 2-4 one row.
    weights("2012SO", true, "1", true, {{"50", "50"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  }
  // A part-2 page with the table's weight in columns 77-82.
  static QString page2(const QStringList& points, bool oral, const Exact& weight, const Exact& value = Exact()) {
    grading::PointArray a;
    for (int i = 0; i < points.size(); ++i) a.points[size_t(i)] = points[i];
    a.flag1 = oral;
    return grading::buildPage2Record(a, weight, value, QStringLiteral("3"));
  }
  QMap<QString, QVariant> part2Examinee(const QString& name) {
    return {{"NAME", name},
            {"BERUF", "1"},
            {"JAHR_G", "2012SO"},
            {"PNR_G", name.right(2)},
            {"VNEU", true},
            {"PP", "30,00"},
            {"PP_G", "45,00"},
            // The weighted page results as the part-2 window stores them.
            {"G1_G", page2({"70", "70", "70", "80", "80", "80"}, false, Exact(50), Exact::parse("112,5"))},
            {"G2_G", page2({"60", "60", "60"}, false, Exact(20), Exact(36))},
            {"G3_G", page2({"60", "60", "60"}, false, Exact(20), Exact(36))},
            {"G4_G", page2({"60", "60", "60"}, false, Exact(10), Exact(18))}};
  }
  QMap<QString, QVariant> part1Examinee(const QString& name, const QString& period = "2012SO") {
    // Group sums 242, 260, 251, 200, 275: weighted 48,4 / 52 / 50,2 / 40 / 55.
    return {{"NAME", name},
            {"BERUF", "1"},
            {"JAHR", period},
            {"PNR", "17"},
            {"PP", "30,00"},
            {"G1", page(false, {"80", "81", "81"})},
            {"G2", page(false, {"86", "87", "87"})},
            {"G3", page(false, {"83", "84", "84"})},
            {"G4", page(false, {"66", "67", "67"})},
            {"G5", page(false, {"91", "92", "92"})}};
  }
  void tick(DRUCK_WND& w, const char* name, bool on = true) {
    w.controlAs<QAbstractButton>(QString::fromLatin1(name))->setChecked(on);
  }
  // Runs the list for one examinee into a PDF file.
  std::shared_ptr<AUSGABE> printOne(quint32 rec, const QString& period, bool part2, const QString& pdf = QString()) {
    DRUCK_WND w(&shell);
    w.SETUP(rec, period, part2);
    boxes().answerPrint(toFile(pdf.isEmpty() ? dir.filePath("one.pdf") : pdf));
    w.PSHDRUCK();
    return w.lastDocument();
  }
  // The text drawn at x1 on the row of the op with the given text.
  static QString onRow(const QVector<Drawn>& all, const QString& rowText, int x1) {
    const print::Op* row = find(all, rowText);
    if (!row) return QStringLiteral("<no row>");
    for (const Drawn& d : all)
      if (d.op.y1 == row->y1 && d.op.x1 == x1) return d.op.text;
    return QStringLiteral("<none>");
  }
};

} // namespace

TEST_F(ResultList, TableRowCounts) {
  struct Case { int t; const char* flags; bool part2, extra; int rows, second; };
  const Case cases[] = {{5, "  ", false, false, 9, 0}, {5, "TT", false, false, 17, 9},
                        {5, "T ", true, false, 12, 9}, {0, "  ", false, true, 4, 0},
                        {1, "  ", false, false, 3, 0}, {0, "  ", true, false, 3, 0},
                        // Only the second conversation phase: the heading stays on the caption row.
                        {5, " T", false, false, 16, 9}, {1, " T", false, false, 10, 3}};
  for (const Case& c : cases) {
    const TableShape s = tableShape(c.t, QString::fromLatin1(c.flags), c.part2, c.extra);
    EXPECT_EQ(s.rows, c.rows) << c.t << c.flags;
    EXPECT_EQ(s.secondHeading, c.second) << c.t << c.flags;
  }
}

TEST_F(ResultList, FullAndShortHeaderWithTheDefaultSettings) {
  const quint32 rec = add({{"NAME", "Muster, Max"}, {"BERUF", "1"}, {"JAHR_G", "2012SO"}, {"PNR_G", "42"},
                           {"WH", "21"}, {"P1_G", "Prüfer Eins"}, {"FIRMA", "Elektro GmbH"}});
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP(rec, "2012SO", true);
  lists::setPageValues();
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  G().GODEVUDAZI->goTo(rec);
  auto doc = std::make_shared<AUSGABE>("QV");
  w.groups.WECHSLEGRUPPE("2012SO", true);
  EXPECT_EQ(w.SEITENEU(*doc, true), 450);
  EXPECT_EQ(w.SEITENEU(*doc, false), 80);
  const auto all = texts(*doc);
  const int labels[] = {150, 190, 230, 270, 310};
  const char* names[] = {"Name:", "Prüf-Nr:", "Strasse:", "Plz-Ort:", "Erfasst:"};
  for (int i = 0; i < 5; ++i) {
    const print::Op* op = find(all, QString::fromUtf8(names[i]));
    ASSERT_TRUE(op) << names[i];
    EXPECT_EQ(op->y1, labels[i]);
  }
  EXPECT_TRUE(find(all, "Davuzodizavirur Teil 2  Wiederholung 1"));
  EXPECT_TRUE(find(all, "SOMMER 2012"));
  EXPECT_EQ(find(all, "Prüfer 1:")->y1, 370);
  EXPECT_EQ(find(all, "Datum: 15.08.2012")->y1, 310);
  const print::Document* d = print::document(doc->DOCUMENT_HANDLE());
  bool rule = false, logo = false;
  for (const print::Op& op : d->pages[0].ops) {
    if (op.kind == print::Op::Line) rule = op.y1 == 360 && op.y2 == 360;
    if (op.kind == print::Op::Bitmap)
      logo = QRect(QPoint(op.x1, op.y1), QPoint(op.x2, op.y2)) == QRect(QPoint(1700, 70), QPoint(1800, 192));
  }
  EXPECT_TRUE(rule);
  EXPECT_TRUE(logo);
  // The frame of a group table keeps y.
  EXPECT_EQ(w.TABELLE(doc, 500, "2", 5, "T ", true, false), 500);
  EXPECT_EQ(G().GNSCHRIFTAKT, 40);
}

// The result list of one examinee (from an entry window) is printed after a
// printer dialog: a colleague's pack meanwhile moves the examinee, who is found
// again by the key; one deleted and packed away is named, nobody else printed.
TEST_F(ResultList, OneExamineeIsFoundAgainAfterAPack) {
  add(part1Examinee("Erster"));
  const quint32 second = add(part1Examinee("Zweiter"));
  add(part1Examinee("Dritter"));
  buildTags();
  auto packAway = [&](quint32 recno) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI")))
      ASSERT_TRUE(t->openTag(dir.filePath(s.name + xbase::tagExtension(xbase::Driver::Cdx))));
    ASSERT_TRUE(t->goTo(recno) && t->deleteRecord() && t->pack());
  };
  auto named = [](const AUSGABE& doc, const QString& name) {
    for (const Drawn& d : texts(doc))
      if (d.op.text.contains(name)) return true;
    return false;
  };
  {
    DRUCK_WND w(&shell);
    w.SETUP(second, "2012SO", false);
    packAway(1);  // Zweiter moves to 1, Dritter to 2
    boxes().answerPrint(toFile(dir.filePath("one.pdf")));
    w.PSHDRUCK();
    ASSERT_TRUE(w.lastDocument());
    EXPECT_TRUE(named(*w.lastDocument(), "Zweiter"));
    EXPECT_FALSE(named(*w.lastDocument(), "Dritter"));
  }
  DRUCK_WND w(&shell);
  w.SETUP(1, "2012SO", false);
  packAway(1);  // Zweiter deleted and packed away
  boxes().clear();
  boxes().answerPrint(toFile(dir.filePath("two.pdf")));
  w.PSHDRUCK();
  const QStringList c = boxes().captions();
  ASSERT_TRUE(c.contains("Hinweis")) << c.join(",").toStdString();
  EXPECT_EQ(c.count("Hinweis"), 1) << "the gone examinee is named once";
  const QString said = boxes().shown()[c.indexOf("Hinweis")].text;
  EXPECT_TRUE(said.startsWith(QString::fromUtf8("Der Prüfling Zweiter"))) << said.toStdString();
  if (w.lastDocument()) {
    EXPECT_FALSE(named(*w.lastDocument(), "Dritter")) << "nobody else is printed";
  }
}

TEST_F(ResultList, PartOneSummaryOfTheWorkedExample) {
  const quint32 rec = add(part1Examinee("Beispiel, Anna"));
  buildTags();
  auto doc = printOne(rec, "2012SO", false);
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  ASSERT_TRUE(find(all, "Zusammenfassung und Benotung"));
  const QString total = "Summe bew.Punkte 300/ % / Note";
  EXPECT_EQ(onRow(all, total, 1000), "245,6");
  EXPECT_EQ(onRow(all, total, 1200), "300");
  EXPECT_EQ(onRow(all, total, 1400), "81,87");
  EXPECT_EQ(onRow(all, total, 1600), "2");
  EXPECT_EQ(onRow(all, "20% Gruppe 1", 1200), "60");  // the maximum of every group
  EXPECT_EQ(onRow(all, "20% Gruppe 1", 1000), "48,4");
  EXPECT_TRUE(find(all, " 30,00 von 40 %") || find(all, "30 von 40 %"));
  EXPECT_TRUE(find(all, "Seite %s von %g") == nullptr);  // the footer lies in its own layer
  EXPECT_TRUE(test::pdfText(dir.filePath("one.pdf")).contains("Zusammenfassung und Benotung"));
  EXPECT_TRUE(test::pdfText(dir.filePath("one.pdf")).contains("Seite 1 von"));
}

// A result list written as a PDF file on a desktop without a desktop
// environment, where the user's list associates only text/plain and nothing
// opens PDF files: the run ends with a box that names the file and the
// folder it lies in, so that the clerk finds it.
TEST_F(ResultList, AListWrittenAsPdfEndsWithABoxNamingTheFileAndItsFolder) {
  const quint32 rec = add(part1Examinee("Beispiel, Anna"));
  buildTags();
  test::DesktopPrograms desktop;
  desktop.program("editor.desktop", "");
  desktop.association("Added Associations", "text/plain", "editor.desktop;");
  boxes().clear();
  ASSERT_TRUE(printOne(rec, "2012SO", false, dir.filePath("Ergebnisliste.pdf")));
  ASSERT_TRUE(QFileInfo(dir.filePath("Ergebnisliste.pdf")).isFile());
  EXPECT_TRUE(captions().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_EQ(written(), QStringList{"Die Liste wurde als PDF-Datei geschrieben.\r\n\r\nDie Datei Ergebnisliste.pdf "
                                   "liegt im Ordner\r\n" + QDir::toNativeSeparators(QFileInfo(dir.path()).absoluteFilePath())});
}

TEST_F(ResultList, CarriedGroupsTakeTheStoredSums) {
  // Group 3 carried with the oral examination, page 1 carried.
  QString sums(105, u' ');
  auto put = [&](int col, const QString& v) { sums.replace(col - 1, 7, v.rightJustified(7)); };
  for (int k = 0; k < 3; ++k) {
    put(1 + 7 * k, "70,00");
    put(22 + 7 * k, "80,00");
  }
  put(64, "45,50");
  put(71, "47,00");
  put(78, "44,25");
  auto e = part2Examinee("Wieder, Holer");
  e["G5_G"] = "1010";
  e["GGW_G"] = sums;
  e["G3_G"] = page2({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "60", "55", "58"}, true, Exact(20),
                    Exact::parse("30,00"));
  const quint32 rec = add(e);
  buildTags();
  auto doc = printOne(rec, "2012SO", true);
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  // Page 1's two rows 50/50 give its stored 112,5 from its points (75 each,
  // 225 x 0,50), so its examiners count 75 as the window shows them (the
  // 70/30 combination 73 of the stored 70 and 80 is not this layout's).
  for (const char* v : {"50,33", "49,67", "48,83", "75"}) EXPECT_TRUE(find(all, QString::fromLatin1(v))) << v;
  EXPECT_FALSE(find(all, QStringLiteral("73")));
  EXPECT_TRUE(find(all, "schriftlich"));
  EXPECT_TRUE(find(all, "mündlich"));
}

// A kept Kundenauftrag of trade 1 whose weighted sums hold the task values
// (70,00 each) but no discussion values: its "Fachgespräch" row shows the
// points of the discussion row of its layout (row 2 of the 50/50 table: 78,
// 76, 80), as the print program's table does, not an empty row. By hand the
// page gives (70 + 78) / 2 + (70 + 76) / 2 + (70 + 80) / 2 = 222, at weight
// 50 the stored 111,00.
TEST_F(ResultList, AKeptKundenauftragWithoutStoredDiscussionValuesShowsItsDiscussionPoints) {
  QString sums(105, u' ');
  for (int k = 0; k < 3; ++k) sums.replace(7 * k, 7, QStringLiteral("70,00").rightJustified(7));
  auto e = part2Examinee("Wieder, Kunde");
  e["G5_G"] = "1   ";
  e["WH"] = "21";
  e["GGW_G"] = sums;
  e["G1_G"] = page2({"70", "70", "70", "78", "76", "80"}, false, Exact(50), Exact(111));
  const quint32 rec = add(e);
  buildTags();
  auto doc = printOne(rec, "2012SO", true);
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  EXPECT_EQ((QStringList{onRow(all, "Fachgespräch", 780), onRow(all, "Fachgespräch", 910),
                         onRow(all, "Fachgespräch", 1040), onRow(all, "Fachgespräch", 1170)}),
            (QStringList{"78", "76", "80", "234"}));
}

// An IT repeater's kept part A (trade 6, rows 30/30/40, weight 50): the
// examiners gave 80/70/78, 80/70/76 and 80/70/80, their own page values
// 24 + 21 + 31,2 = 76,20, 24 + 21 + 30,4 = 75,40 and 24 + 21 + 32 = 77,00,
// 228,60 of 300, at weight 50 114,30 stored. GGW_G holds the task values
// 82,80 / 80,70 / 84,90 and no discussion values: the 70/30 rule of trades
// 1-5 would print 57,96 / 56,49 / 59,43. The list prints the examiners' own.
TEST_F(ResultList, AnITRepeatersKeptPartAShowsTheExaminersOwnValues) {
  G().GCBERUF = QStringLiteral("6");
  weights("2012SO", true, "6", false, {{"30", "30", "40"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  QString sums(105, u' ');
  const QStringList task = {"82,80", "80,70", "84,90"};
  for (int k = 0; k < 3; ++k) sums.replace(7 * k, 7, task[k].rightJustified(7));
  auto e = part2Examinee("Wieder, Technik");
  e["BERUF"] = "6";
  e["VNEU"] = false;
  e["G5_G"] = "1   ";
  e["WH"] = "21";
  e["GGW_G"] = sums;
  e["G1_G"] = page2({"80", "80", "80", "70", "70", "70", "78", "76", "80"}, false, Exact(50), Exact::parse("114,30"));
  // Imported for part 2 with a part-1 period whose tables this data path
  // does not have: the part-2 list never asks for them.
  e["JAHR"] = "2011WI";
  const quint32 rec = add(e);
  buildTags();
  boxes().clear();
  auto doc = printOne(rec, "2012SO", true);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(captions().contains("HoleGruppe")) << messages().join('\n').toStdString();
  EXPECT_FALSE(captions().contains("Fehler")) << messages().join('\n').toStdString();
  const auto all = texts(*doc);
  const print::Op* row = nullptr;
  for (const Drawn& d : all)
    if (!row && d.op.text.startsWith(QStringLiteral("Gruppe bewertet"))) row = &d.op;
  ASSERT_TRUE(row);
  QStringList examiners;
  for (int x : {780, 910, 1040})
    for (const Drawn& d : all)
      if (d.op.y1 == row->y1 && d.op.x1 == x) examiners << d.op.text;
  EXPECT_EQ(examiners, (QStringList{"76,2", "75,4", "77"}));
  for (const char* v : {"57,96", "56,49", "59,43"}) EXPECT_FALSE(find(all, QString::fromLatin1(v))) << v;
}

// Area 1 is the "Kundenauftrag" of the regulation of July 2008 only; an
// examinee of the older regulation has an "Arbeitsauftrag".
TEST_F(ResultList, AreaOneIsNamedAfterTheExamineesRegulation) {
  weights("2012SO", true, "1", false, {{"50", "50"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  auto kunden = part2Examinee("Neu, Nina");
  auto older = part2Examinee("Alt, Anton");
  older["VNEU"] = false;
  const quint32 a = add(kunden);
  const quint32 b = add(older);
  buildTags();
  for (const auto& [rec, name, other] : {std::tuple{a, "ESCAPE Kundenauftrag", "ESCAPE Arbeitsauftrag"},
                                         std::tuple{b, "ESCAPE Arbeitsauftrag", "ESCAPE Kundenauftrag"}}) {
    SCOPED_TRACE(name);
    auto doc = printOne(rec, "2012SO", true);
    ASSERT_TRUE(doc);
    const auto all = texts(*doc);
    EXPECT_TRUE(find(all, QString::fromLatin1(name)));
    EXPECT_FALSE(find(all, QString::fromLatin1(other)));
  }
}

TEST_F(ResultList, WisoExemptionAndTheContradictedPassFlag) {
  auto e = part2Examinee("Frei, Wiso");
  e["G4_G"] = QString("F").leftJustified(82);
  e["PP"] = "15,00";
  e["PP_G"] = "40,00";
  e["OK"] = false;
  const quint32 rec = add(e);
  buildTags();
  auto doc = printOne(rec, "2012SO", true);
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  // The credit with the three decimals the final value adds.
  EXPECT_TRUE(find(all, "16,667 von 40 % - (15,00) /0,9 aus WiSo"));
  EXPECT_EQ(onRow(all, "Summe bew.Punkte 270/ % / Note", 1200), "270");  // (50 + 20 + 20) x 3
  // The exempt WiSo page's weight in the summary with the decimal comma of
  // every other number (the weighting reads it as "0.00").
  bool comma = false;
  for (const Drawn& d : all) {
    EXPECT_FALSE(d.op.text.contains(QStringLiteral("0.00%"))) << d.op.text.toStdString();
    comma = comma || d.op.text.startsWith(QStringLiteral("0,00% "));
  }
  EXPECT_TRUE(comma);
  // Part 2 shows the per cent of the part-2 window (of what can be reached
  // while exempt) with the grade of its points, as the certificate prints it.
  grading::ExamineeGrade g(grading::GradingContext{});
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(rec));
    g = grading::gradeExaminee(grading::GradingContext::fromGlobals(), *t);
  }
  ASSERT_TRUE(g.panel2.total().filled());
  const Exact percent = Exact::parse(g.panel2.total().percent);
  EXPECT_EQ(Exact::parse(onRow(all, "Summe bew.Punkte 270/ % / Note", 1400)), grading::R2(percent));
  EXPECT_EQ(onRow(all, "Summe bew.Punkte 270/ % / Note", 1600).trimmed(),
            NOTE(Exact::parse(g.panel2.total().points) * Exact(300) / Exact(270)).trimmed());
  EXPECT_FALSE(G().GLWISOFREI);
}

// The line "obwohl Gesamtnote ... nicht bestanden" follows today's pass
// decision, not an OK an earlier version stored. The fixture's pages 112,5 +
// 36 + 36 + 18 = 202,5 of 300 pass (share 40,50, with 30,00 70,50, grade 3):
// stored as failed, no line. With area 2 at 10 points from every examiner
// (30 of 300, 6 of 60: grade 6) 172,5 of 300 (share 34,50, 64,50, grade 4)
// fail: stored as passed, the line is printed above the reasons.
TEST_F(ResultList, TheContradictedPassLineFollowsTodaysDecision) {
  auto passes = part2Examinee("Heute, Bestanden");
  passes["OK"] = false;
  auto fails = part2Examinee("Heute, Durchgefallen");
  fails["G2_G"] = page2({"10", "10", "10"}, false, Exact(20), Exact(6));
  fails["OK"] = true;
  const quint32 passed = add(passes), failed = add(fails);
  buildTags();
  const struct {
    quint32 rec;
    const char *grade, *line, *result;
  } cases[] = {{passed, "3", nullptr, "Die Prüfung ist bestanden !"},
               {failed, "4", "obwohl Gesamtnote 4 ist die Prüfung nicht bestanden, siehe Folgetext.",
                "Die Prüfung ist nicht bestanden ! Begründung:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade);
    auto doc = printOne(c.rec, "2012SO", true);
    ASSERT_TRUE(doc);
    const auto all = texts(*doc);
    EXPECT_EQ(onRow(all, "Gesamt-Note der Davuzodizavirur ", 1000).trimmed(), QLatin1String(c.grade));
    bool line = false;
    for (const Drawn& d : all) line = line || d.op.text.startsWith(QStringLiteral("obwohl"));
    EXPECT_EQ(line, c.line != nullptr);
    if (c.line) {
      EXPECT_TRUE(find(all, QString::fromUtf8(c.line)));
    }
    EXPECT_TRUE(find(all, QString::fromUtf8(c.result)));
  }
}

// A record whose area 3 has no points has no verdict of today: the list
// prints neither "bestanden" nor the reasons of a failure, but says that
// part 2 is incomplete, and names the stored OK (true) beside it.
TEST_F(ResultList, ARecordWithoutTodaysTotalsGetsNoDecision) {
  auto e = part2Examinee("Ohne, Bereich");
  e["G3_G"] = page2({}, false, Exact(20), Exact());
  e["OK"] = true;
  const quint32 rec = add(e);
  buildTags();
  auto doc = printOne(rec, "2012SO", true);
  ASSERT_TRUE(doc);
  const auto all = texts(*doc);
  QStringList lines;
  bool decided = false;
  for (const Drawn& d : all) {
    lines << d.op.text.trimmed();
    decided = decided || d.op.text.startsWith(QStringLiteral("Die Prüfung ist")) || d.op.text.startsWith(QStringLiteral("obwohl"));
  }
  // (The text is wrapped at blanks: its lines joined with one.)
  EXPECT_TRUE(lines.join(u' ').contains(QStringLiteral(
      "Teil 2 nicht kpl. erfasst: keine Entscheidung über das Bestehen. Gespeichert ist \"bestanden\"; im "
      "T2-Dialog vervollständigen.")))
      << lines.join(u'|').toStdString();
  EXPECT_FALSE(decided);
}

// The grades of the summary's group and block rows are the grades of their
// exact values, whatever rounded per cent is printed beside them. A table of
// 2013SO weighs the areas 30, 30, 20, 20 (maxima 90, 90, 60, 60; block 2: 210)
// and the two rows of areas 1 and 2 33 and 67. By hand, 0,01 below the limit
// of grade 3 (201 of 300):
//   area 1: examiners (33 x 68 + 67 x 67) / 100 = 67,33 twice and
//     (33 x 67 + 67 x 66) / 100 = 66,33: 200,99 of 300, grade 4; weighted
//     200,99 x 0,3 = 60,297 -> 60,30 of 90 = 67,00 %, whose grade would be 3;
//   area 2: (33 x 59 + 67 x 55) / 100 = 56,32 thrice = 168,96 x 0,3 = 50,688
//     -> 50,69; areas 3 and 4: 75 + 75 + 75 = 225 x 0,2 = 45,00 each;
//   block 2: 50,69 + 45 + 45 = 140,69 of 210 = 66,995 % -> 67,00 %, but
//     140,69 x 300 / 210 = 200,99 of 300: grade 4.
// With 67 everywhere area 1 is 201 (60,30 again): grade 3; with 57, 56, 56 in
// both rows area 2 is 169 -> 50,70 and block 2 140,70 of 210 = 201 of 300:
// grade 3.
TEST_F(ResultList, GroupAndBlockRowsTakeTheGradeOfTheirPoints) {
  weights("2013SO", true, "1", true, {{"33", "67"}, {"33", "67"}, {"100"}, {"100"}}, {"30", "30", "20", "20"});
  struct Case {
    QStringList area1, area2;
    const char *block, *grade1, *grade2;
  } cases[] = {{{"68", "68", "67", "67", "67", "66"}, {"59", "59", "59", "55", "55", "55"}, "140,69", "4", "4"},
               {{"67", "67", "67", "67", "67", "67"}, {"57", "56", "56", "57", "56", "56"}, "140,7", "3", "3"}};
  quint32 recs[2];
  for (int i = 0; i < 2; ++i) {
    auto e = part2Examinee(QStringLiteral("Grenze, Fall%1").arg(i));
    e["JAHR_G"] = "2013SO";
    e["G1_G"] = page2(cases[i].area1, false, Exact(30));
    e["G2_G"] = page2(cases[i].area2, false, Exact(30));
    e["G3_G"] = page2({"75", "75", "75"}, false, Exact(20));
    e["G4_G"] = page2({"75", "75", "75"}, false, Exact(20));
    recs[i] = add(e);
  }
  buildTags();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].grade1);
    auto doc = printOne(recs[i], "2013SO", true);
    ASSERT_TRUE(doc);
    const auto all = texts(*doc);
    EXPECT_EQ(onRow(all, "30% Gruppe 1", 1000), "60,3");
    EXPECT_EQ(onRow(all, "30% Gruppe 1", 1400), "67");
    EXPECT_EQ(onRow(all, "30% Gruppe 1", 1600), QLatin1String(cases[i].grade1));
    EXPECT_EQ(onRow(all, "Summe Block 2", 1000), QLatin1String(cases[i].block));
    EXPECT_EQ(onRow(all, "Summe Block 2", 1200), "210");
    EXPECT_EQ(onRow(all, "Summe Block 2", 1400), "67");
    EXPECT_EQ(onRow(all, "Summe Block 2", 1600), QLatin1String(cases[i].grade2));
  }
}

// The share of part 2 shows its three decimals and the credit its own, so
// that the two lines add up to the final value; a stored share that no
// longer follows from the pages is named, and the pages' values are printed.
TEST_F(ResultList, TheSharesAddUpAndAStaleStoredShareIsNamed) {
  const quint32 rec = add(part2Examinee("Anteil, Drei"));
  const quint32 stale = add(part2Examinee("Anteil, Alt"));
  buildTags();
  grading::StoredVerdict v;
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->goTo(rec));
    v = grading::storedVerdict(grading::GradingContext::fromGlobals().forRecord(*t), *t);
    ASSERT_TRUE(v.totals);
    ASSERT_NE(v.pagesShare.rounded(2), Exact(45));
    ASSERT_TRUE(t->putString("PP_G", grading::storedShareText(v.pagesShare.text(3))));
  }
  const QString final = grading::R2(v.pagesShare + Exact(30)).str(6, 2) + QStringLiteral(" von 100 %");
  auto doc = printOne(rec, "2012SO", true);
  ASSERT_TRUE(doc);
  auto all = texts(*doc);
  EXPECT_EQ(onRow(all, "Anrechnung zur Davuzodizavirur ", 1000), v.pagesShare.str(7, 3) + QStringLiteral(" von 60 %"));
  EXPECT_EQ(onRow(all, "Gesamtergebnis der Davuzodizavirur ", 1000), final);
  for (const Drawn& d : all) EXPECT_FALSE(d.op.text.contains(QStringLiteral("passt nicht zu den Seiten"))) << d.op.text.toStdString();
  doc = printOne(stale, "2012SO", true);
  ASSERT_TRUE(doc);
  all = texts(*doc);
  EXPECT_TRUE(find(all, "Gespeicherter Anteil Teil 2 (45,00) passt nicht zu den Seiten: im T2-Dialog neu speichern."));
  EXPECT_EQ(onRow(all, "Gesamtergebnis der Davuzodizavirur ", 1000), final);
}

// The list of one record, asked for from an entry window after another
// session changed the program's trade, grades the record by its own trade,
// as the window does. Tables of 2012SO: trade 1 as in the fixture (part 1
// five groups of 20 %, part 2 of 2008 with 50/20/20/10); trade 6 part 1
// groups of 10/20/30/20/20 %, part 2 part A rows 30/30/40 at 40 %, part B
// 25/25/10.
// - Part 2, IT examinee: part A 60 on every row, 180 of 300 x 0,4 = 72; part
//   B 90 on every row, 270 x (0,25 + 0,25 + 0,1) = 162; 234 of 300 = 78 %,
//   grade 3. Part A 72 < 75 fails: no "Die Prüfung ist bestanden !" and no
//   share of 60 %. (Trade 1's weights would give 90 + 54 + 54 + 27 = 225.)
// - Part 2, trade-1 examinee of the fixture: page results 112,5 + 36 + 36 +
//   18 = 202,5 of 300; its list has the shares and the overall result.
// - Part 1, IT examinee of the fixture's part-1 points (group sums 242, 260,
//   251, 200, 275): 24,2 + 52 + 75,3 + 40 + 55 = 246,5 of 300 = 82,17 %,
//   grade 2, and no credit of 40 % (trade 1's weights: 245,6 / 81,87 %).
// - Part 1, trade-1 examinee: 245,6 / 81,87 % and "30 von 40 %".
TEST_F(ResultList, TheListOfOneRecordGradesItByItsOwnTrade) {
  // Trade 1 of the older regulation too, so that a list graded by the
  // program's trade would find a table.
  weights("2012SO", true, "1", false, {{"50", "50"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  weights("2012SO", false, "6", false, {{"100"}, {"100"}, {"100"}, {"100"}, {"100"}}, {"10", "20", "30", "20", "20"});
  weights("2012SO", true, "6", false, {{"30", "30", "40"}, {"100"}, {"100"}, {"100"}}, {"40", "25", "25", "10"});
  auto it2 = part2Examinee("Technik, Ida");
  it2["BERUF"] = "6";
  it2["VNEU"] = false;
  it2["PP_G"] = "78";
  it2["G1_G"] = page2(repeat("60", 9), false, Exact(40), Exact(72));
  it2["G2_G"] = page2(repeat("90", 3), false, Exact(25), Exact::parse("67,5"));
  it2["G3_G"] = page2(repeat("90", 3), false, Exact(25), Exact::parse("67,5"));
  it2["G4_G"] = page2(repeat("90", 3), false, Exact(10), Exact(27));
  auto it1 = part1Examinee("Technik, Udo");
  it1["BERUF"] = "6";
  it1["PP"] = "82,17";
  const quint32 recIt2 = add(it2), recOne2 = add(part2Examinee("Eins, Erna")), recIt1 = add(it1),
                recOne1 = add(part1Examinee("Eins, Emil"));
  buildTags();
  struct Case {
    const char* program;
    quint32 rec;
    bool part2;
    const char *points, *percent, *grade;
    bool it;
  };
  const Case cases[] = {{"1", recIt2, true, "234", "78", "3", true},
                        {"6", recOne2, true, "202,5", "67,5", "3", false},
                        {"1", recIt1, false, "246,5", "82,17", "2", true},
                        {"6", recOne1, false, "245,6", "81,87", "2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("program trade ") + c.program + (c.part2 ? ", part 2" : ", part 1"));
    G().GCBERUF = QString::fromLatin1(c.program);
    boxes().clear();
    auto doc = printOne(c.rec, "2012SO", c.part2);
    if (!doc) {
      ADD_FAILURE() << "nothing printed: " << messages().join('\n').toStdString();
      continue;
    }
    const auto all = texts(*doc);
    const QString total = QStringLiteral("Summe bew.Punkte 300/ % / Note");
    EXPECT_EQ(onRow(all, total, 1000), c.points);
    EXPECT_EQ(onRow(all, total, 1400), c.percent);
    EXPECT_EQ(onRow(all, total, 1600), c.grade);
    EXPECT_TRUE(find(all, QStringLiteral("Fachrichtung ") + lists::tradeName(c.it ? "6" : "1")));
    EXPECT_TRUE(find(all, lists::partTitle(c.part2, c.it)));
    EXPECT_FALSE(find(all, lists::partTitle(c.part2, !c.it)));
    bool credit = false, share = false;
    for (const Drawn& d : all) {
      credit = credit || d.op.text.endsWith(QStringLiteral(" von 40 %"));
      share = share || d.op.text.endsWith(QStringLiteral(" von 60 %"));
    }
    EXPECT_EQ(credit, !c.it);
    EXPECT_EQ(share, c.part2 && !c.it);
    EXPECT_EQ(find(all, QStringLiteral("Gesamtergebnis der Davuzodizavirur ")) != nullptr, c.part2 && !c.it);
    EXPECT_FALSE(find(all, QStringLiteral("Die Prüfung ist bestanden !")) && c.it);
    EXPECT_EQ(G().GCBERUF, QString::fromLatin1(c.program)) << "the program's trade stays";
  }
}

// The list of one record as an entry window starts it, where the period
// holds only the table of the record's own trade: a run that asked for the
// program's trade would find none and print nothing. Both ways: an IT record
// under trade 1, a trade-1 record under trade 6.
TEST_F(ResultList, TheListOfOneRecordNeedsOnlyTheTableOfItsOwnTrade) {
  // 2013SO holds only trade 6's part-2 table; 2012SO only trade 1's (fixture).
  weights("2013SO", true, "6", false, {{"30", "30", "40"}, {"100"}, {"100"}, {"100"}}, {"40", "25", "25", "10"});
  auto it2 = part2Examinee("Technik, Ida");
  it2["BERUF"] = "6";
  it2["VNEU"] = false;
  it2["JAHR_G"] = "2013SO";
  it2["PP_G"] = "78";
  it2["G1_G"] = page2(repeat("60", 9), false, Exact(40), Exact(72));
  it2["G2_G"] = page2(repeat("90", 3), false, Exact(25), Exact::parse("67,5"));
  it2["G3_G"] = page2(repeat("90", 3), false, Exact(25), Exact::parse("67,5"));
  it2["G4_G"] = page2(repeat("90", 3), false, Exact(10), Exact(27));
  const quint32 recIt = add(it2), recOne = add(part2Examinee("Eins, Erna"));
  buildTags();
  ASSERT_FALSE(QFileInfo::exists(dir.filePath("2013SO/G22013SO1A.DBF")));
  ASSERT_FALSE(QFileInfo::exists(dir.filePath("2013SO/G22013SO1.DBF")));
  ASSERT_FALSE(QFileInfo::exists(dir.filePath("2012SO/G22012SO6.DBF")));
  // By hand: IT part A 180 x 0,4 = 72, part B 270 x 0,25 x 2 + 270 x 0,1 =
  // 162 of 300: 234 = 78 %, grade 3; trade 1: 112,5 + 36 + 36 + 18 = 202,5 = 67,5 %, grade 3.
  const struct {
    const char* program;
    quint32 rec;
    const char* period;
    const char *points, *percent, *grade;
  } cases[] = {{"1", recIt, "2013SO", "234", "78", "3"}, {"6", recOne, "2012SO", "202,5", "67,5", "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("program trade ") + c.program);
    G().GCBERUF = QString::fromLatin1(c.program);
    boxes().clear();
    auto doc = printOne(c.rec, QString::fromLatin1(c.period), true);
    ASSERT_TRUE(doc) << "nothing printed: " << messages().join('\n').toStdString();
    for (const QString& caption : captions())
      EXPECT_FALSE(caption == u"Fehlende Gruppendatei" || caption == u"HoleGruppe") << caption.toStdString();
    const auto all = texts(*doc);
    const QString total = QStringLiteral("Summe bew.Punkte 300/ % / Note");
    EXPECT_EQ(onRow(all, total, 1000), c.points);
    EXPECT_EQ(onRow(all, total, 1400), c.percent);
    EXPECT_EQ(onRow(all, total, 1600), c.grade);
  }
}

TEST_F(ResultList, CountNoticeAfterRefusals) {
  for (int i = 1; i <= 9; ++i) {
    auto e = part2Examinee(QStringLiteral("Prüfling %1").arg(i, 2, 10, QChar(u'0')));
    if (i == 3 || i == 7) e["PP_G"] = "";
    if (i == 5) e["G2_G"] = page2({"60", "60", "60"}, false, Exact(25));  // stored under other weights
    add(e);
  }
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP(0, "2012SO", true);
  EXPECT_EQ(w._ALIST.size(), 9);
  boxes().answerPrint(toFile(dir.filePath("nine.pdf")));
  w.PSHDRUCK();
  const QStringList shown = messages();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last(), "Hinweis: 6 Berichte von 9 ausgegeben.");
  EXPECT_EQ(shown.count(), 4);
  EXPECT_EQ(written().size(), 1);
  EXPECT_EQ(shown[0], "Hinweis: Die Ergebnis-Liste für den Prüfling\r\nPrüfling 03\r\nkann nicht gedruckt werden ! "
                      "Es sind keine Punkte erfasst !\r\nAVNR. >\r\nSatz >3");
  EXPECT_EQ(shown[1], "Fehler: Prüfling 05\r\nDie Werte der Wichtungen stimmen nicht. Vermutlich wurde die Verordnung "
                      "für diesen Prüfling umgeschaltet.\r\nRechnen und speichern Sie im T2-Dialog neu.\r\n"
                      "50 <> 50,000\r\n20 <> 25,000\r\n20 <> 20,000\r\n10 <> 10,000");
  EXPECT_TRUE(w.isEnded());
  EXPECT_TRUE(QFile::exists(dir.filePath("nine.pdf")));
  EXPECT_EQ(pages(*w.lastDocument()), 6);  // one page per examinee
}

TEST_F(ResultList, AMissingWeightingTableStopsTheRunWithoutOutput) {
  add(part2Examinee("Erster, A"));
  auto e = part2Examinee("Zweiter, B");
  e["VNEU"] = false;  // wants the table of the older regulation, which is missing
  add(e);
  add(part2Examinee("Dritter, C"));
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP(0, "2012SO", true);
  boxes().answerPrint(toFile(dir.filePath("none.pdf")));
  w.PSHDRUCK();
  // After the table layer's own message about the missing file:
  const QStringList shown = captions();
  ASSERT_GE(shown.size(), 3);
  EXPECT_EQ(shown.mid(shown.size() - 3), (QStringList{"HoleGruppe", "Fehler", "Abbruch"}));
  EXPECT_TRUE(messages().last().endsWith("Druckvorgang abgebrochen"));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
  EXPECT_FALSE(w.isEnded());
  EXPECT_TRUE(w.control("PSHDRUCK")->isEnabled());
  EXPECT_FALSE(G().GLABBRUCH);
}

TEST_F(ResultList, NothingPrintedLeavesTheDialogOpen) {
  auto e = part1Examinee("Ohne, Punkte");
  e["PP"] = "0,00";
  add(e);
  add(part1Examinee("Auch, Ohne"));
  markDeleted(2);
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP(0, "2012SO", false);
  EXPECT_EQ(w.control("TXT102")->property("text").toString(), "2");  // deleted records are listed
  boxes().answerPrint(toFile(dir.filePath("empty.pdf")));
  w.PSHDRUCK();
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Hinweis", "Hinweis"}));
  EXPECT_TRUE(messages().last().endsWith("0 Berichte von 2 ausgegeben."));
  EXPECT_FALSE(QFile::exists(dir.filePath("empty.pdf")));
  EXPECT_FALSE(w.isEnded());
  // A cancelled print dialog: no message, the dialog stays.
  boxes().clear();
  w.PSHDRUCK();
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_FALSE(w.isEnded());
}

TEST_F(ResultList, WriteBackOfThePageRecords) {
  const quint32 fresh = add(part1Examinee("Neu, Leer"));
  auto filled = part1Examinee("Alt, Voll");
  filled["G1"] = page(false, {"80", "81", "81"}) + " 10   9,996";
  const quint32 stored = add(filled);
  const quint32 other = add(part1Examinee("Anders, Zeit", "2011WI"));
  buildTags();

  printOne(fresh, "2012SO", false);
  grading::PageRecord r = grading::readPageRecord(field(fresh, "G1"));
  EXPECT_EQ(r.weight, Exact(20));
  EXPECT_EQ(r.value, Exact::parse("48,40"));
  EXPECT_EQ(r.grade, u'3');  // 242 of 300 lies below 81 %
  EXPECT_EQ(field(fresh, "G1").left(63), page(false, {"80", "81", "81"}).left(63));

  printOne(stored, "2012SO", false);
  EXPECT_TRUE(field(stored, "G1").endsWith(" 10   9,996"));  // CHK5 off keeps a stored result
  {
    DRUCK_WND w(&shell);
    w.SETUP(stored, "2012SO", false);
    tick(w, "CHK5");
    boxes().answerPrint(toFile(dir.filePath("chk5.pdf")));
    w.PSHDRUCK();
  }
  EXPECT_EQ(grading::readPageRecord(field(stored, "G1")).value, Exact::parse("48,40"));

  // The examinee's own period differs from the list's: nothing is written.
  const QString before = field(other, "G1");
  printOne(other, "2012SO", false);
  EXPECT_EQ(field(other, "G1"), before);

  // A record held by someone else: the user declines to wait; the list prints.
  const quint32 locked = add(part1Examinee("Gesperrt, Satz"));
  auto holder = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
  const QString lockedBefore = field(locked, "G1");
  ASSERT_TRUE(holder->goTo(locked));
  ASSERT_TRUE(holder->lockRecord());
  for (int i = 0; i < 5; ++i) boxes().answer(desktop::No);
  DRUCK_WND w(&shell);
  w.SETUP(locked, "2012SO", false);
  boxes().answerPrint(toFile(dir.filePath("locked.pdf")));
  w.PSHDRUCK();
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(field(locked, "G1"), lockedBefore);
  holder->unlock();
}

TEST_F(ResultList, ARecalculationStoppedAfterAnyWriteLeavesTheExamineesPagesWhole) {
  // "neue Berechnung schreiben" stores every recomputed page of an examinee
  // in one write of the record: stopped after any write, the pages are all
  // as before or all recomputed, never some of each.
  const quint32 rec = add(part1Examinee("Neu, Leer"));
  buildTags();
  const auto pages = [&] {
    QStringList out;
    for (const char* f : {"G1", "G2", "G3", "G4", "G5"}) out << field(rec, f);
    return out;
  };
  const QString folder = dir.path() + u'/';
  const auto start = test::snapshotTree(folder);
  const QStringList before = pages();
  xbase::detail::setWriteLimitForTests(1 << 30);
  printOne(rec, "2012SO", false);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const QStringList after = pages();
  int changed = 0;
  for (int i = 0; i < 5; ++i) changed += before[i] != after[i];
  ASSERT_GE(changed, 2) << "the fixture recomputes more than one page";
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    printOne(rec, "2012SO", false);
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const QStringList now = pages();
    EXPECT_TRUE(now == before || now == after) << now.join(" | ").toStdString();
  }
}

TEST_F(ResultList, ThePartTwoWriteBackPassesTheWeightCheck) {
  // Stored under the right weights without a result; the run computes and
  // stores it, and the next run's weight check reads the weights back.
  const quint32 rec = add(part2Examinee("Zurück, Gelesen"));
  buildTags();
  {
    DRUCK_WND w(&shell);
    w.SETUP(rec, "2012SO", true);
    tick(w, "CHK5");
    boxes().answerPrint(toFile(dir.filePath("first.pdf")));
    w.PSHDRUCK();
  }
  EXPECT_EQ(grading::readPageRecord(field(rec, "G1_G")).value, Exact::parse("112,5"));  // (105 + 120) x 50 %
  const grading::PageRecord g1 = grading::readPageRecord(field(rec, "G1_G"));
  EXPECT_EQ(g1.weightTextValue, Exact(50));
  EXPECT_EQ(g1.weight, Exact(50));
  EXPECT_EQ(field(rec, "G1_G").size(), 82);
  boxes().clear();
  auto doc = printOne(rec, "2012SO", true, dir.filePath("again.pdf"));
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("again.pdf")));
}

// A repeater's kept page was graded under an earlier table (here weight 25
// where today's table has 20): the list prints it, and "neue Berechnung
// schreiben" leaves it byte for byte.
TEST_F(ResultList, AKeptPageIsNeitherRefusedNorWrittenAgain) {
  auto e = part2Examinee("Wieder, Behalten");
  const QString kept = page2({"70", "70", "70"}, false, Exact(25), Exact::parse("52,50"));
  e["G2_G"] = kept;
  e["G5_G"] = " 1  ";
  e["WH"] = "21";
  const quint32 rec = add(e);
  buildTags();
  boxes().clear();
  {
    DRUCK_WND w(&shell);
    w.SETUP(rec, "2012SO", true);
    tick(w, "CHK5");
    boxes().answerPrint(toFile(dir.filePath("kept.pdf")));
    w.PSHDRUCK();
  }
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("kept.pdf")));
  EXPECT_EQ(field(rec, "G2_G"), kept);
  EXPECT_EQ(grading::readPageRecord(field(rec, "G1_G")).value, Exact::parse("112,5"));  // examined pages are written
}

// A repeater whose earlier period's folder is gone (VPJAHR 2011SO): its kept
// page 1, graded at weight 40 where 2012SO weighs 50, fits no table. The list
// prints its stored result and says once, as information, which table is
// missing; no error box about the file. Pages 1 and 2 kept: still one box.
TEST_F(ResultList, AKeptPageWhoseTableIsGoneIsSaidOnceAsInformation) {
  auto e = part2Examinee("Wieder, Ohne");
  e["G1_G"] = page2({"70", "70", "70", "80", "80", "80"}, false, Exact(40), Exact(90));
  e["G2_G"] = page2({"70", "70", "70"}, false, Exact(25), Exact::parse("52,50"));
  e["G5_G"] = "11  ";
  e["WH"] = "21";
  e["VPJAHR"] = "2011SO";
  const quint32 rec = add(e);
  buildTags();
  boxes().clear();
  ASSERT_TRUE(printOne(rec, "2012SO", true));
  ASSERT_EQ(captions(), QStringList{"Hinweis"}) << messages().join('\n').toStdString();
  EXPECT_TRUE(messages()[0].contains("2011SO/G22011SO1A.DBF")) << messages()[0].toStdString();
}

TEST_F(ResultList, TheTwoModesOfTheDialog) {
  add(part1Examinee("Eins, Sommer"));
  auto closed = part1Examinee("Zu, Geschlossen");
  closed["ZU1"] = true;
  add(closed);
  auto trade = part1Examinee("Anderer, Beruf");
  trade["BERUF"] = "2";
  add(trade);
  buildTags();
  {
    DRUCK_WND w(&shell);
    w.SETUP();
    EXPECT_EQ(w.controlAs<QDateEdit>("DTP1")->date().year(), 2012);
    EXPECT_EQ(w.controlAs<QCheckBox>("CHK3")->text(), "SOMMER [W]");
    EXPECT_EQ(w.controlAs<QCheckBox>("CHK4")->text(), "Davuzodizavirur Teil 1  [2]");
    EXPECT_FALSE(w.control("RDB1")->isEnabled());
    EXPECT_TRUE(w.controlAs<QRadioButton>("RDB2")->isChecked());
    EXPECT_TRUE(w.controlAs<QCheckBox>("CHK1")->isChecked());
    EXPECT_EQ(w.controlAs<QLabel>("TXT102")->text(), "1");
    w.controlAs<QCheckBox>("CHK4")->click();
    EXPECT_EQ(w.controlAs<QCheckBox>("CHK4")->text(), "Davuzodizavirur Teil 2  [1]");
    EXPECT_EQ(w.controlAs<QLabel>("TXT102")->text(), "0");
    EXPECT_FALSE(test::screenshot(&w, "DRUCK_WND").isEmpty());
  }
  DRUCK_WND w(&shell);
  w.SETUP(17, "2011WI", true);
  EXPECT_TRUE(w.controlAs<QRadioButton>("RDB1")->isChecked());
  EXPECT_EQ(w.controlAs<QLabel>("TXT1")->text(), "17");
  EXPECT_EQ(w.controlAs<QLabel>("TXT102")->text(), "1");
  EXPECT_EQ(w.controlAs<QCheckBox>("CHK3")->text(), "WINTER [S]");
  EXPECT_FALSE(w.control("DTP1")->isEnabled());
  // The place of examination: kept as typed, stored trimmed.
  w.controlAs<QLineEdit>("SLE2")->setText("Köln  ");
  w.PSHDRUCK();
  EXPECT_EQ(G().GCPRUEFORT, "Köln  ");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Pruefort"), "Köln");
}

TEST_F(ResultList, BadInputChangesNothingAndCrashesNothing) {
  // A short weighting table for another period, a short page record, points
  // that are no numbers, a trade code outside 1 to 7.
  weights("2013SO", false, "1", false, {{"100"}}, {"20"}, 20);
  auto shortTable = part1Examinee("Kurz, Tabelle", "2013SO");
  const quint32 a = add(shortTable);
  auto bad = part1Examinee("Kaputt, Satz");
  bad["G1"] = "80 81";
  bad["G2"] = page(false, {"ab", "8x", "-"});
  const quint32 b = add(bad);
  auto trade = part1Examinee("Fremder, Beruf");
  trade["BERUF"] = "9";
  const quint32 c = add(trade);
  buildTags();
  const QString beforeA = field(a, "G1"), beforeB2 = field(b, "G2"), beforeC = field(c, "G1");

  auto doc = printOne(a, "2013SO", false);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(has(*doc, "Zusammenfassung und Benotung"));
  EXPECT_TRUE(has(*doc, "Summe bew.Punkte 300/ % / Note"));

  doc = printOne(b, "2012SO", false);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(has(*doc, "Zusammenfassung und Benotung"));
  // The unreadable points count as empty; points and flags stay as they were.
  EXPECT_EQ(field(b, "G2").left(65), beforeB2.left(65));
  EXPECT_EQ(field(b, "G1").left(5), "80 81");

  // Another trade's examinee printed from the entry window: printed, not written.
  boxes().clear();
  doc = printOne(c, "2012SO", false);
  ASSERT_TRUE(doc);
  EXPECT_EQ(field(c, "G1"), beforeC);
  EXPECT_EQ(field(a, "G1").size(), beforeA.size());
}

TEST_F(ResultList, GroupFilterComparesNumbersAndTheSingleListHasAFooter) {
  auto e1 = part1Examinee("Drei, Null");
  e1["PGRP"] = "03";
  auto e2 = part1Examinee("Drei, Ohne");
  e2["PGRP"] = "3";
  auto e3 = part1Examinee("Vier, Andere");
  e3["PGRP"] = "4";
  const quint32 r1 = add(e1);
  add(e2);
  add(e3);
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP(0, "2012SO", false);
  w.controlAs<QLineEdit>("SLE1")->setText("3");
  boxes().answerPrint(toFile(dir.filePath("gruppe.pdf")));
  w.PSHDRUCK();
  EXPECT_EQ(messages().last(), "Hinweis: 2 Berichte von 3 ausgegeben.");
  const print::Document* d = print::document(w.lastDocument()->DOCUMENT_HANDLE());
  EXPECT_TRUE(d->footer.isEmpty());  // a run over several examinees has no footer

  boxes().clear();
  auto one = printOne(r1, "2012SO", false);
  ASSERT_TRUE(one);
  const print::Document* single = print::document(one->DOCUMENT_HANDLE());
  ASSERT_EQ(single->footer.size(), 1);
  EXPECT_EQ(single->footer[0].text, "Seite %s von %g");
  EXPECT_TRUE(messages().isEmpty());  // no count notice for one examinee
}

TEST_F(ResultList, EscDuringTheRunOutputsNothing) {
  add(part1Examinee("Erster, Lauf"));
  add(part1Examinee("Zweiter, Lauf"));
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP(0, "2012SO", false);
  boxes().answerPrint(toFile(dir.filePath("esc.pdf")));
  bool buttonDuringRun = true;
  QTimer::singleShot(0, [&] {
    buttonDuringRun = w.control("PSHDRUCK")->isEnabled();
    G().GLABBRUCH = true;
  });
  w.PSHDRUCK();
  EXPECT_FALSE(buttonDuringRun);  // no second run while one goes on
  EXPECT_TRUE(w.control("PSHDRUCK")->isEnabled());
  EXPECT_EQ(captions(), QStringList{"Abbruch"});
  EXPECT_FALSE(QFile::exists(dir.filePath("esc.pdf")));
  EXPECT_FALSE(w.isEnded());
  EXPECT_FALSE(G().GLABBRUCH);
}

namespace {

// Every group of part 1 with five task rows and both conversation phases:
// each table is 17 rows (850) high, and the points of three examiners add
// up to four-digit sums in the "Summe S+M" row.
class FullGroups : public ResultList {
protected:
  void SetUp() override {
    ResultList::SetUp();
    const QStringList five{"20", "20", "20", "20", "20"};
    weights("2013SO", false, "1", false, QVector<QStringList>(5, five), five);
  }
  quint32 examinee(const QString& name) {
    const QString full = page(false, repeat("67", 21), true, true);
    return add({{"NAME", name}, {"BERUF", "1"}, {"JAHR", "2013SO"}, {"PNR", "23"}, {"PP", "30,00"},
                {"G1", full}, {"G2", full}, {"G3", full}, {"G4", full}, {"G5", full}});
  }
};

} // namespace

TEST_F(FullGroups, AGroupStartsOnANewPageWhenItsRowsWouldReachTheFooter) {
  // With the short header on the following pages the fifth table would
  // begin at 1880 on page 2 and end at 2730, past the footer at 2680: it
  // goes to page 3.
  const quint32 rec = examinee("Voll, Viktor");
  const QString pdf = dir.filePath("voll.pdf");
  DRUCK_WND w(&shell);
  w.SETUP(rec, "2013SO", false);
  tick(w, "CHK1", false);
  boxes().answerPrint(toFile(pdf));
  w.PSHDRUCK();
  auto doc = w.lastDocument();
  ASSERT_TRUE(doc);
  EXPECT_LE(lowest(*doc), G().GNSEITEHOEHE);
  EXPECT_EQ(pages(*doc), 3);
  EXPECT_EQ(pdfProblems("result list", pdf, true), "");
}

TEST_F(FullGroups, AFourDigitSumKeepsEveryDigitInItsNarrowColumn) {
  // 3 x (5 x 67 + 2 x 67) = 1407: "1407,00" is wider than the 13 mm column
  // in the bold 4 mm font and is printed in a smaller one, whole.
  const quint32 rec = examinee("Voll, Viktor");
  const QString pdf = dir.filePath("summe.pdf");
  printOne(rec, "2013SO", false, pdf);
  const auto read = test::readPdfWords(pdf);
  ASSERT_TRUE(read);
  int whole = 0, cut = 0;
  for (const test::PdfPage& p : *read)
    for (const test::PdfWord& w : p.words) {
      if (w.text == QLatin1String("1407,00")) ++whole;
      if (w.text == QLatin1String("1407,0")) ++cut;
    }
  EXPECT_EQ(whole, 5);  // one per group
  EXPECT_EQ(cut, 0);
}

TEST_F(FullGroups, ANameWithALineBreakIsPrintedWholeInBothHeaders) {
  // The full header of the first page and the short one of the next two.
  const quint32 rec = examinee("Meier,\r\nAnna");
  const QString pdf = dir.filePath("name.pdf");
  DRUCK_WND w(&shell);
  w.SETUP(rec, "2013SO", false);
  tick(w, "CHK1", false);
  boxes().answerPrint(toFile(pdf));
  w.PSHDRUCK();
  const auto read = test::readPdfWords(pdf);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3);
  for (const test::PdfPage& p : *read) {
    const QString text = test::pageText(p);
    EXPECT_TRUE(text.contains("Name: Meier, Anna")) << text.toStdString();
  }
}

TEST_F(ResultList, TheOverallResultGoesToANewPageWhenItsRowsWouldReachTheFooter) {
  // Part 2: the four tables end at 2000, the summary at 2600; the two rows
  // of the overall result (2600 to 2700) would reach into the footer at
  // 2680, so they start the next page.
  weights("2013SO", true, "1", true, {repeat("20", 5), {"100"}, {"40", "30", "30"}, {"40", "30", "30"}},
          {"50", "20", "20", "10"});
  const quint32 rec = add({{"NAME", "Unten, Ulla"},
                           {"BERUF", "1"},
                           {"JAHR_G", "2013SO"},
                           {"PNR_G", "31"},
                           {"VNEU", true},
                           {"PP", "30,00"},
                           {"PP_G", "45,00"},
                           {"G1_G", page2(repeat("70", 15), false, Exact(50))},
                           {"G2_G", page2(repeat("60", 3), false, Exact(20))},
                           {"G3_G", page2(repeat("60", 9), false, Exact(20))},
                           {"G4_G", page2(repeat("60", 9), false, Exact(10))}});
  const QString pdf = dir.filePath("gesamt.pdf");
  auto doc = printOne(rec, "2013SO", true, pdf);
  ASSERT_TRUE(doc);
  EXPECT_EQ(pages(*doc), 2);
  EXPECT_LE(lowest(*doc), G().GNSEITEHOEHE);
  EXPECT_EQ(pdfProblems("result list", pdf, true), "");
}

// A kept area's per cent comes from its value rounded once, as its points
// and grade do: WiSo kept with weight 15 (maximum 45) stored as 13,495 is
// 13,50 of 45 = 30 %, as its twin storing 13,50 (13,495 / 45 would print
// 29,99).
TEST_F(ResultList, AKeptValueWithAThirdDecimalGivesThePerCentOfItsValueRoundedOnce) {
  for (const char* stored : {"13,495", "13,50"}) {
    SCOPED_TRACE(stored);
    auto e = part2Examinee(QStringLiteral("Wieder, Rund%1").arg(QString::fromLatin1(stored).size()));
    e["G5_G"] = "   1";
    e["G4_G"] = QString(68, u' ') + QString::fromLatin1(stored).rightJustified(7) + u' ' + Exact(15).str(6, 3);
    const quint32 rec = add(e);
    buildTags();
    auto doc = printOne(rec, "2012SO", true, dir.filePath(QStringLiteral("rund%1.pdf").arg(rec)));
    ASSERT_TRUE(doc);
    const auto all = texts(*doc);
    EXPECT_EQ(onRow(all, "10% Gruppe 4", 1000), "13,5");
    EXPECT_EQ(onRow(all, "10% Gruppe 4", 1200), "45");
    EXPECT_EQ(onRow(all, "10% Gruppe 4", 1400), "30");
  }
}
