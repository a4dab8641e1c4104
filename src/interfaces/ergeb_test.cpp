// The CSV result export: cells safe for a spreadsheet, the file name that never
// replaces a file, the selection, the line and matrix forms from fixture
// examinees and weighting tables, and the runs that stop or skip.
#include "testsupport/fulldisk.h"
#include "interfaces/ergeb_wnd.h"

#include "grading/grading_testing.h"
#include "grading/pagerecords.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QRegularExpression>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::interfaces;
using grading::Exact;
using grading::PointArray;

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

struct Owner : QWidget, desktop::Window, ExplorerHost {
  QWidget* widget() override { return this; }
  int CALLEXPLORER(Window*, const QString& f) override {
    opened << f;
    return 0;
  }
  QStringList opened;
};

TEST(ErgebExport, TextCellsNeitherRunNorSplit) {
  const std::pair<const char*, const char*> cases[] = {
      {"Meier", "Meier"},
      {"=SUMME(A1:A9)", "'=SUMME(A1:A9)"},
      {"+49 221", "'+49 221"},
      {"-5", "'-5"},
      {"@Kurs", "'@Kurs"},
      {"\tTab", "'\tTab"},
      {"\rZeile", " Zeile"},  // a line break never reaches the file
      {"Zeile\r\nZwei", "Zeile Zwei"},
      {"A\x1a;C", "\"A ;C\""},
      {"Baum; Anna", "\"Baum; Anna\""},
      {"Sag \"Hallo\"", "\"Sag \"\"Hallo\"\"\""},
      {"=A1;B", "\"'=A1;B\""},
      {"Zeile\nZwei", "Zeile Zwei"},
      {"'4711", "'4711"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csvTextCell(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  EXPECT_EQ(csvTextCell(QStringLiteral("A") + QChar(0) + QStringLiteral("B")), "A B");
}

TEST(ErgebExport, HeaderAndFileNames) {
  EXPECT_EQ(ergebHeader(false).split(u';').size(), 44);
  EXPECT_EQ(ergebHeader(true).split(u';').size(), 37);
  EXPECT_TRUE(ergebHeader(false).startsWith(R"("AVNR";"NAME";"JAHR";"PGRP";"PNR";"G1_P1";"G1_P2";"G1_P3";"G1_SU_300";"G1_PROZ";"G1_NO";"G1_WICHT";"G2_P1")"));
  EXPECT_TRUE(ergebHeader(false).endsWith(R"("G5_WICHT";"PU_SUMME";"PR_SUMME";"NOTE";"QV1_RESULT")"));
  EXPECT_TRUE(ergebHeader(true).endsWith(R"("G4_WICHT";"PU_SUMME";"PR_SUMME";"NOTE";"QV2_RESULT")"));
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const QDateTime now(QDate(2024, 6, 11), QTime(14, 5, 27));
  const QString first = ergebFileName(folder, "2024SO", false, now);
  EXPECT_EQ(first, folder + "Ergebnis_2024SO_Teil1_20240611_14_05_27.csv");
  test::writeFile(first);
  EXPECT_EQ(ergebFileName(folder, "2024SO", false, now), folder + "Ergebnis_2024SO_Teil1_20240611_14_05_27_2.csv");
  test::writeFile(folder + "Ergebnis_2024SO_Teil1_20240611_14_05_27_2.csv");
  EXPECT_EQ(ergebFileName(folder, "2024SO", false, now), folder + "Ergebnis_2024SO_Teil1_20240611_14_05_27_3.csv");
  EXPECT_EQ(ergebFileName(folder, "2024WI", true, now), folder + "Ergebnis_2024WI_Teil2_20240611_14_05_27.csv");
  // A period from data stays one name inside the folder.
  EXPECT_EQ(ergebFileName(folder, "../\x01x", true, now), folder + "Ergebnis_____x_Teil2_20240611_14_05_27.csv");
}

// Seven characters of a weighted sum.
QString slice(double v) { return Exact::fromDouble(v).str(7, 2); }
QString ggw(const QVector<double>& values) {
  QString s;
  for (double v : values) s += slice(v);
  return s.leftJustified(105, u' ');
}

PointArray points(int value) {
  PointArray a;
  for (int e = 1; e <= 3; ++e) a.at(e) = QString::number(value);
  return a;
}

class ErgebWindow : public grading::testkit::DataPathTest {
protected:
  void SetUp() override {
    DataPathTest::SetUp();
    registry.emplace();
    base::setFixedNow(QDateTime(QDate(2024, 6, 11), QTime(14, 5, 27)));
    G().GCTEMPPFAD = dir.path() + "/temp/";
    QDir().mkpath(G().GCTEMPPFAD);
    G().GCBERUF = "3";
    // Part 1 and part 2 weighting tables of 2024SO, trade 3.
    grading::WeightRecords w(32, {QString(), QString(), QString()});
    for (int g = 0; g < 5; ++g) w[5 * g] = {"U", "Bereich", "100"};
    w[25] = {QString(), S("sit. Gespräch"), "25"};
    for (int g = 1; g <= 5; ++g) w[26 + g] = {QString(), QStringLiteral("Seite %1").arg(g), "20"};
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G12024SO3.DBF"), w));
    for (int g = 1; g <= 4; ++g) w[26 + g] = {QString(), QStringLiteral("Bereich %1").arg(g), "25"};
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath("2024SO/G22024SO3.DBF"), w));
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    DataPathTest::TearDown();
  }
  using Values = QVector<QPair<const char*, QString>>;
  void add(const Values& values) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->appendBlank());
    for (const auto& [n, v] : values) ASSERT_TRUE(t->putString(QLatin1String(n), v)) << n;
  }
  void tags() {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
  }
  // A part-1 examinee with 60 points on every page.
  Values part1(const char* avnr, const QString& name, const char* pnr) {
    Values v{{"AVNR", avnr}, {"NAME", name}, {"JAHR", "2024SO"}, {"PNR", pnr}, {"PGRP", "3"}, {"BERUF", "3"},
             {"PP", "60"}, {"GGW", ggw(QVector<double>(15, 60))}};
    for (int p = 1; p <= 5; ++p)
      v.append({p == 1 ? "G1" : p == 2 ? "G2" : p == 3 ? "G3" : p == 4 ? "G4" : "G5",
                grading::buildPage1Record(points(60), Exact(20), std::nullopt, " ")});
    return v;
  }
  Values part2(const char* avnr, const QString& name, const char* pnr, int weight2 = 25, bool wisoFree = false) {
    Values v{{"AVNR", avnr}, {"NAME", name}, {"JAHR_G", "2024SO"}, {"PNR_G", pnr}, {"PGRP_G", "1"}, {"BERUF", "3"},
             {"PP_G", "70"}, {"WH", "21"},
             {"GGW_G", ggw({60, 70, 80, 50, 50, 50, 70, 70, 70, 80, 80, 80, 90, 90, 90})}};
    const char* names[] = {"G1_G", "G2_G", "G3_G", "G4_G"};
    // Each page's weighted points as the part-2 window's save stores them
    // (70 from every examiner: 210 of 300, grade 3, at weight 25 52,50, at
    // 30 63,00): the export takes a record by its verdict of today, and a
    // page without weighted points has none.
    for (int p = 1; p <= 4; ++p) {
      const bool exempt = p == 4 && wisoFree;
      const Exact weight(p == 2 ? weight2 : 25);
      v.append({names[p - 1], grading::buildPage2Record(points(70), weight,
                                                       exempt ? std::nullopt : std::optional<Exact>(Exact(210) * weight / Exact(100)),
                                                       exempt ? " " : "3", exempt)});
    }
    return v;
  }
  QStringList fileLines(const QString& path) {
    QString text = base::decode(test::readFile(path), base::CodePage::Ansi1252);
    EXPECT_TRUE(text.endsWith("\r\n"));
    text.chop(2);
    return text.split("\r\n");
  }
  // The window on period 2024SO, part 2.
  void part2Of2024SO(ERGEB_WND& w) {
    w.SETUP();
    w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2024, 1, 1));
    w.controlAs<QCheckBox>("CHK1")->setChecked(false);
    w.controlAs<QCheckBox>("CHK2")->setChecked(true);
    w.BUTTONCLICK("CHK2");
  }
  std::optional<test::RegistrySandbox> registry;
};

// The window opens with the keyboard focus in the period, not on the exit
// button that comes first in its tab order.
TEST_F(ErgebWindow, OpensWithTheFocusInThePeriod) {
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(test::focusWhenOpened(&w), "DTP1");
  w.ENDDIALOG(0);
}

TEST_F(ErgebWindow, LineFormOfPartOne) {
  add(part1("4711", "Adler", "1"));
  add(part1("4712", S("=Baum; Anna"), "2"));
  add({{"AVNR", "4713"}, {"NAME", "Anders"}, {"JAHR", "2024SO"}, {"PNR", "3"}, {"BERUF", "1"}, {"PP", "60"}});
  add({{"AVNR", "4714"}, {"NAME", "Null"}, {"JAHR", "2024SO"}, {"PNR", "4"}, {"BERUF", "3"}, {"PP", "0"}});
  add(part1("4715", "Spaeter", "5"));
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2024, 1, 1));
  if (w.controlAs<QCheckBox>("CHK1")->isChecked()) {
    w.controlAs<QCheckBox>("CHK1")->setChecked(false);
    w.BUTTONCLICK("CHK1");
  }
  EXPECT_EQ(w.period(), "2024SO");
  EXPECT_EQ(w.controlAs<QLabel>("TXT2")->text(), "3");  // another trade and zero points are not counted
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  test::screenshot(&w, QStringLiteral("ergeb_wnd"));
  // Deleted after the list was built: left out.
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    t->goTo(5);
    t->deleteRecord();
  }
  test::boxes().clear();
  w.PSHOK();
  const ErgebRun& r = w.lastRun();
  ASSERT_TRUE(r.created);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.file, G().GCTEMPPFAD + "Ergebnis_2024SO_Teil1_20240611_14_05_27.csv");
  EXPECT_EQ(owner.opened, QStringList{r.file});
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().last().caption, "Fertig");
  EXPECT_EQ(test::boxes().shown().last().text,
            "Ausgabe-Vorgang beendet\r\nSie finden die Datei Ergebnis_2024SO_Teil1_20240611_14_05_27.csv im Verzeichnis\r\n" +
                G().GCTEMPPFAD);
  const QStringList lines = fileLines(r.file);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], ergebHeader(false));
  QString page = "  60,00;  60,00;  60,00;180,00;60,00;4;20;";
  EXPECT_TRUE(lines[1].startsWith("'4711;Adler;2024SO;3;1;" + page.repeated(5))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(";60,00;4;24,00")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("'4712;\"'=Baum; Anna\";2024SO;3;2;")) << lines[2].toStdString();

  // Python's csv module reads 44 fields in every line and no cell a spreadsheet would run.
  QProcess p;
  p.start("/usr/bin/python3",
          {"-c",
           "import csv,sys\n"
           "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';'))\n"
           "print(','.join(str(len(r)) for r in rows))\n"
           "print(sum(1 for r in rows for c in r if c[:1] in '=+-@' and c))\n",
           r.file});
  if (p.waitForFinished(60000) && p.exitCode() == 0) {
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    EXPECT_EQ(out.value(0), "44,44,44");
    EXPECT_EQ(out.value(1), "0");
  }

  // A second export in the same second writes a file of its own.
  test::boxes().clear();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.PSHOK();
  EXPECT_EQ(w.lastRun().file, G().GCTEMPPFAD + "Ergebnis_2024SO_Teil1_20240611_14_05_27_2.csv");
  EXPECT_EQ(fileLines(r.file).size(), 3);
}

// Part 1's examiner columns come from the graded record: pages of 60
// points from every examiner (one row of weight 100) give 60,00 each, the
// page 180,00 of 300 (60 %, grade 4), whatever weighted sums a save under
// another table left (50,00 and 70,00 here), as after a save of the pages.
TEST_F(ErgebWindow, PartOneSendsTheExaminerValuesThePointsGiveNotStaleStoredSums) {
  Values stale = part1("4711", "Adler", "1");
  for (auto& [n, v] : stale)
    if (QLatin1String(n) == QLatin1String("GGW")) v = ggw({50, 50, 50, 70, 70, 70, 60, 60, 60, 60, 60, 60, 60, 60, 60});
  add(stale);
  const ErgebRun r = ergebExport(nullptr, "2024SO", false, false, {1}, base::now());
  ASSERT_EQ(r.written, 1);
  const QStringList lines = fileLines(r.file);
  ASSERT_EQ(lines.size(), 2);
  const QString page = "  60,00;  60,00;  60,00;180,00;60,00;4;20;";
  EXPECT_TRUE(lines[1].startsWith("'4711;Adler;2024SO;3;1;" + page.repeated(5))) << lines[1].toStdString();
}

TEST_F(ErgebWindow, LineFormOfPartTwoChecksTheWeights) {
  add(part2("4801", "Zwei", "7"));
  add(part2("4802", "Umgeschaltet", "8", 30));
  add(part2("4803", "Befreit", "9", 30, true));
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  part2Of2024SO(w);
  EXPECT_EQ(w.controlAs<QCheckBox>("CHK2")->text(), S("Davuzodizavirur Teil 2  [1]"));
  EXPECT_EQ(w.controlAs<QLabel>("TXT2")->text(), "3");
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  test::boxes().clear();
  w.PSHOK();
  EXPECT_EQ(w.lastRun().written, 2);
  bool told = false;
  for (const auto& b : test::boxes().shown())
    told |= b.text.startsWith(S("Umgeschaltet\r\nDie Werte der Wichtungen stimmen nicht."));
  EXPECT_TRUE(told);
  const QStringList lines = fileLines(w.lastRun().file);
  ASSERT_EQ(lines.size(), 3);
  const QStringList f = lines[1].split(u';');
  ASSERT_EQ(f.size(), 37);
  // Page 1 as its tab page shows it: the page's single weighted row with 70
  // points from every examiner (not the stored 70/30 slices of another layout).
  EXPECT_EQ(f.mid(5, 7), (QStringList{"70,00", "70,00", "70,00", "210,00", "70,00", "3", "25"}));
  EXPECT_EQ(f.mid(12, 3), (QStringList{"  70,00", "  70,00", "  70,00"}));
  EXPECT_TRUE(lines[2].startsWith("'4803;Befreit;"));
  // The grade column holds a grade, not a number with decimals.
  for (int l = 1; l <= 2; ++l) {
    const QString grade = lines[l].split(u';').value(35);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-6]$")).match(grade).hasMatch()) << grade.toStdString();
  }
}

// An area with an oral examination is one triple of sum, per cent and
// grade, as the window shows it after the oral examination; the examiners'
// written values stay as stored. Page 2, by hand:
// - 27 from every examiner, written 81 of 300 (27 %, grade 6); oral 45 each,
//   135: (2 x 81 + 135) / 3 = 99 of 300 (33 %, grade 5);
// - 41, 41, 42, written 124 (41,33 %, grade 5); oral 68 each, 204:
//   (248 + 204) / 3 = 150,67 of 300, 50,22 % (150,67 / 3), grade 4.
TEST_F(ErgebWindow, LineFormGivesAnAreaTheTripleItsOralExaminationGave) {
  // (The page's weighted points stored as the window's save stores them: 99 x
  // 0,25 = 24,75 and 150,67 x 0,25 = 37,6675 -> 37,67.)
  struct Case {
    const char* avnr;
    const char* pnr;
    QVector<int> written;
    int oral;
    QStringList expected;
    const char* stored;
  } cases[] = {{"4805", "10", {27, 27, 27}, 45, {"  27,00", "  27,00", "  27,00", "99,00", "33,00", "5", "25"}, "24,75"},
               {"4806", "11", {41, 41, 42}, 68, {"  41,00", "  41,00", "  42,00", "150,67", "50,22", "4", "25"}, "37,67"}};
  for (const Case& c : cases) {
    Values v = part2(c.avnr, "Muendlich", c.pnr);
    for (auto& [n, text] : v) {
      if (QLatin1String(n) == QLatin1String("GGW_G"))
        text = ggw({60, 70, 80, 50, 50, 50, double(c.written[0]), double(c.written[1]), double(c.written[2]), 80, 80, 80,
                    90, 90, 90});
      if (QLatin1String(n) == QLatin1String("G2_G")) {
        PointArray a;
        for (int e = 1; e <= 3; ++e) a.at(e) = QString::number(c.written[e - 1]);
        a.flag1 = true;
        for (int e = 16; e <= 18; ++e) a.at(e) = QString::number(c.oral);
        text = grading::buildPage2Record(a, Exact(25), Exact::parse(QLatin1String(c.stored)), " ");
      }
    }
    add(v);
  }
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  part2Of2024SO(w);
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.PSHOK();
  const QStringList lines = fileLines(w.lastRun().file);
  ASSERT_EQ(lines.size(), 3);
  for (const Case& c : cases) {
    const QStringList found = lines.filter(QStringLiteral("'") + QLatin1String(c.avnr) + u';');
    ASSERT_EQ(found.size(), 1) << c.avnr;
    EXPECT_EQ(found[0].split(u';').mid(12, 7), c.expected) << found[0].toStdString();
  }
}

// The results of the line are the part-2 window's, as it stored them: every
// page at 70 % (52,50 of 75 weighted points). An examinee exempt from WiSo has
// 157,50 of the 225 points that can be reached = 70 % with the grade of that
// per cent (3, as the window and the certificate show it) and a share of 60 %
// of 52,50 (its per cent of all 300) divided by what it can reach under the
// 2003 rules, where WiSo weighs 25 of the 100 of part 2: 1 - 0,6 x 25 / 100 =
// 0,85, 31,50 / 0,85 = 37,059 (not 31,50); the other one 70 % and 42,00.
TEST_F(ErgebWindow, LineFormSendsTheSharesTheWindowShows) {
  auto stored = [&](const char* avnr, const QString& name, const char* pnr, bool exempt) {
    Values v = part2(avnr, name, pnr, 25, exempt);
    const char* pages[] = {"G1_G", "G2_G", "G3_G", "G4_G"};
    for (auto& [n, text] : v) {
      if (QLatin1String(n) == QLatin1String("PP_G")) text = exempt ? "37,05" : "42,00";
      for (int p = 1; p <= 4; ++p)
        if (QLatin1String(n) == QLatin1String(pages[p - 1]) && !(exempt && p == 4))
          text = grading::buildPage2Record(points(70), Exact(25), Exact::parse("52,50"), "3");
    }
    return v;
  };
  add(stored("4803", "Befreit", "8", true));
  add(stored("4804", "Normal", "9", false));
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  part2Of2024SO(w);
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.PSHOK();
  const QStringList lines = fileLines(w.lastRun().file);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1].split(u';').mid(33), (QStringList{"157,50", "70,00", "3", "37,06"})) << lines[1].toStdString();
  EXPECT_EQ(lines[2].split(u';').mid(33), (QStringList{"210,00", "70,00", "3", "42,00"})) << lines[2].toStdString();
}

// Part 2 of a trade examined under the 2008 regulation: the window asks for the
// weighting table of that regulation (its examinees' one, no other), so
// ticking part 2 reports nothing missing.
TEST_F(ErgebWindow, PartTwoOfA2008TradeFindsItsTable) {
  ASSERT_TRUE(QFile::rename(dir.filePath("2024SO/G22024SO3.DBF"), dir.filePath("2024SO/G22024SO3A.DBF")));
  Values examinee = part2("4801", "Zwei", "7");
  examinee.append(QPair<const char*, QString>("VNEU", QStringLiteral("T")));
  add(examinee);
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  test::boxes().clear();
  part2Of2024SO(w);
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  EXPECT_FALSE(G().GLABBRUCH);
}

// A disk that fills up while the file is written: the window says "Fehler"
// with the cause and never "Fertig", and no file is left in the temp folder,
// neither cut nor beside its name; the next run with room writes it whole.
TEST_F(ErgebWindow, AFullDiskLeavesNoFileAndNoFertig) {
  add(part1("4711", "Adler", "1"));
  add(part1("4712", "Berg", "2"));
  add(part1("4713", "Clemens", "3"));
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2024, 1, 1));
  if (w.controlAs<QCheckBox>("CHK1")->isChecked()) {
    w.controlAs<QCheckBox>("CHK1")->setChecked(false);
    w.BUTTONCLICK("CHK1");
  }
  test::boxes().clear();
  {
    test::FullDiskAfter full(ergebHeader(false).size() + 100);  // the heading line and part of the first examinee
    w.PSHOK();
  }
  const ErgebRun& r = w.lastRun();
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.written, 0);
  const QString file = G().GCTEMPPFAD + "Ergebnis_2024SO_Teil1_20240611_14_05_27.csv";
  EXPECT_EQ(r.file, file);
  EXPECT_EQ(r.error, S("Die Datei ") + file + S(" kann nicht geschrieben werden (der Datenträger ist voll)."));
  EXPECT_EQ(test::boxes().captions(), QStringList{"Fehler"});
  EXPECT_EQ(test::boxes().shown().last().text,
            S("Kann nicht in die Protokolldatei schreiben !\r\n") + r.error + S("\r\nDie Datei wurde nicht erstellt."));
  EXPECT_TRUE(owner.opened.isEmpty());
  EXPECT_TRUE(QDir(G().GCTEMPPFAD).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // With room again the same run writes the whole file.
  test::boxes().clear();
  w.PSHOK();
  EXPECT_FALSE(w.lastRun().failed);
  EXPECT_EQ(w.lastRun().file, file);
  EXPECT_EQ(fileLines(file).size(), 4);
  EXPECT_EQ(test::boxes().shown().last().caption, "Fertig");
}

TEST_F(ErgebWindow, MatrixFormRepeatsTheResultTable) {
  add(part2("4801", "Zwei", "7"));
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  part2Of2024SO(w);
  w.controlAs<QCheckBox>("CHK6")->setChecked(true);
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.PSHOK();
  const QByteArray bytes = test::readFile(w.lastRun().file);
  EXPECT_TRUE(bytes.startsWith("\x92" "4801;Zwei;2024SO;VO2003;1.Wiederholung T2\r\n"));
  const QStringList lines = fileLines(w.lastRun().file);
  ASSERT_EQ(lines.size(), 17);
  EXPECT_EQ(lines[1], S("Anforderung;Prüfer1;Prüfer2;Prüfer3;Summe;Faktor1;err.Punkte;Höchstp.F1;Faktor2;Punkte;"
                        "Höchstp.F2;%Punkte;Note;Notentext;NW"));
  for (int i = 2; i < 17; ++i) EXPECT_EQ(lines[i].split(u';').size(), 15) << i;
}

TEST_F(ErgebWindow, MissingWeightingTableEndsTheRunWithoutTheLine) {
  add(part1("4711", "Adler", "1"));
  add(part1("4712", "Berg", "2"));
  tags();
  QFile::remove(dir.filePath("2024SO/G12024SO3.DBF"));
  Owner owner;
  ERGEB_WND w(&owner);
  w.SETUP();
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2024, 1, 1));
  w.controlAs<QCheckBox>("CHK1")->setChecked(false);
  w.BUTTONCLICK("CHK1");
  test::boxes().clear();
  w.PSHOK();
  EXPECT_TRUE(w.lastRun().cancelled);
  EXPECT_EQ(w.lastRun().written, 0);
  EXPECT_EQ(fileLines(w.lastRun().file), QStringList{ergebHeader(false)});
  // The weight loading reports the table once (OPENDB's box, then "HoleGruppe"), then the run ends.
  EXPECT_EQ(test::boxes().captions().mid(test::boxes().captions().size() - 2), (QStringList{"HoleGruppe", "Abbruch"}));
  EXPECT_EQ(owner.opened, QStringList{w.lastRun().file});  // the written part is opened first
  EXPECT_FALSE(G().GLABBRUCH);
}

} // namespace

namespace {

TEST_F(ErgebWindow, EscDuringAnExportOnlyStopsIt) {
  add(part1("4711", "Adler", "1"));
  add(part1("4712", "Berg", "2"));
  tags();
  Owner owner;
  ERGEB_WND w(&owner);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  test::boxes().clear();
  // Esc arrives while the run lets events through after its first record.
  QTimer::singleShot(0, &w, [&w] { w.PSHCANCEL(); });
  w.PSHOK();
  EXPECT_TRUE(w.lastRun().cancelled);
  EXPECT_EQ(w.lastRun().written, 0);
  EXPECT_FALSE(w.isEnded());
  EXPECT_EQ(test::boxes().captions(), QStringList{"Abbruch"});
  EXPECT_FALSE(G().GLABBRUCH);
  EXPECT_TRUE(w.control("PSHCANCEL")->isEnabled());
  // Without a run Esc closes the window.
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
}

} // namespace
