#include "testsupport/fulldisk.h"
#include "interfaces/xhwexport.h"

#include "interfaces/xhw_testing.h"
#include "interfaces/xhwfiles.h"
#include "platform/base/codepage.h"
#include "platform/os/outputfile.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/paths.h"

using namespace qv;
using namespace qv::xhw;
using qv::grading::Exact;

namespace {

using Values = std::array<std::optional<Exact>, 3>;

PointArray points(const QVector<int>& cells) {
  PointArray p;
  for (int i = 0; i < cells.size(); ++i)
    if (cells[i] >= 0) p.at(i + 1) = QString::number(cells[i]);
  return p;
}

QString ggw(const QVector<Values>& blocks) {
  QString s;
  for (const Values& b : blocks) s += grading::buildGgwBlock(b);
  return s.leftJustified(grading::kGgwWidth, u' ');
}

Values v3(double a, double b, double c) { return {Exact::fromDouble(a), Exact::fromDouble(b), Exact::fromDouble(c)}; }

// A part-1 examinee with every page filled; flagT puts "T" in column 64 of page 2.
// A part-1 examinee. Its stored weighted sums (GGW) and page results are
// stale: the message sends what the points give under 2018SO's table (rows
// 50/50): (80 + 60) / 2 = 70,00, (70 + 90) / 2 = 80,00 and (0 + 75) / 2 =
// 37,50 on every page, item value 62,50.
QMap<QString, QString> part1(const QString& name, const QString& avnr, const QString& pnr, bool flagT = false) {
  QMap<QString, QString> f{{"NAME", name}, {"AVNR", avnr}, {"JAHR", "2018SO"}, {"PNR", pnr}, {"BERUF", "1"},
                           {"VNEU", "T"},  {"PP", "33,00"}, {"PP100", "82,50"}, {"PGRP", "1"}};
  for (int k = 1; k <= 5; ++k) {
    PointArray p = points({80, 70, 0, 60, 90, 75});
    p.flag1 = flagT && k == 2;
    f[QStringLiteral("G%1").arg(k)] = grading::buildPage1Record(p, Exact(20), Exact(72), "3");
  }
  f["GGW"] = ggw({v3(72.5, 80, 0), v3(60, 61.25, 70), v3(50, 50, 50), v3(90, 80, 70), v3(100, 100, 99.5)});
  return f;
}

// A part-2 examinee: page weights 40/20/20/20; page 2 with the oral examination.
// Its pages store what their points give under 2018SO's table (rows 50/50,
// every area weighing 25): rows 80 + 70 + 60 and 60 + 90 + 75 give (210 x 50
// + 225 x 50) / 100 = 217,50 of 300 (72,5 %, grade 3), weighted 54,375:
// 54,38; area 2 with its oral row 40 + 45 + 50 (2 x 217,50 + 135) / 3 =
// 190,00 (63,33 %, grade 4), weighted 47,50.
QMap<QString, QString> part2(const QString& name, const QString& avnr, const QString& pnr) {
  QMap<QString, QString> f{{"NAME", name}, {"AVNR", avnr}, {"JAHR_G", "2018SO"}, {"PNR_G", pnr}, {"BERUF", "1"},
                           {"VNEU", "T"},  {"PP", "30,00"}, {"PP100", "75,00"}, {"PP_G", "70,00"}, {"PGRP_G", "1"}};
  for (int k = 1; k <= 4; ++k) {
    PointArray p = points({80, 70, 60, 60, 90, 75, -1, -1, -1, -1, -1, -1, 81, 82, 83, 40, 45, 50});
    p.flag1 = k == 2;
    f[QStringLiteral("G%1_G").arg(k)] = k == 2 ? grading::buildPage2Record(p, Exact(25), Exact::parse("47,5"), "4")
                                                : grading::buildPage2Record(p, Exact(25), Exact::parse("54,38"), "3");
  }
  f["GGW_G"] = ggw({v3(72.5, 80, 0), v3(0, 0, 0), v3(60, 60, 60), v3(50, 55, 45), v3(70, 70, 70)});
  return f;
}

// The bytes of the protocol's head and the message's head of a part-1 run
// fit into this room, the first examinee's block does not.
constexpr qint64 kRoomBeforeTheFirstBlock = 1200;

class XhwExport : public testkit::DataPath {
protected:
  void SetUp() override {
    DataPath::SetUp();
    QVector<Exact> first(5, Exact(50));
    weights("2018SO", false, testkit::weightRecords(first, "20.00"));
    weights("2018SO", true, testkit::weightRecords(first, "25.00"));
    weights("2018SO", true, testkit::weightRecords(first, "25.00"), true);
  }

  ExportResult run(const ExportOptions& o) {
    bool ok = false;
    const QVector<quint32> list = exportSelection(&owner, o.period, o.part2, o.group, &ok);
    EXPECT_TRUE(ok);
    return exportRun(&owner, o, list, groups);
  }
  static ExportOptions options(bool part2) {
    ExportOptions o;
    o.period = "2018SO";
    o.part2 = part2;
    o.place = QStringLiteral("Köln & Söhne");
    o.examDate = QDate(2018, 6, 4);
    return o;
  }
  // The golden file; QV_WRITE_GOLDEN=1 writes it anew from the actual file (review the difference before committing).
  static QByteArray golden(const QString& name, const QString& actual) {
    const QString path = QStringLiteral(QV_TESTDATA_DIR "/xhw/") + name;
    if (qEnvironmentVariableIntValue("QV_WRITE_GOLDEN") == 1) test::writeFile(path, test::readFile(actual));
    return test::readFile(path);
  }
  lists::GroupTable groups;
};

TEST(XhwFormat, NumbersEscapesAndRepetition) {
  EXPECT_EQ(resultNumber(Exact::parse("72,5")), "72.50");
  EXPECT_EQ(resultNumber(Exact::parse("72,125")), "72.13");
  EXPECT_EQ(resultNumber(Exact(80), true), "80");
  EXPECT_EQ(resultNumber(Exact()), "0");  // whatever DisplayNull says
  G().GLDISPLAYNULL = false;
  EXPECT_EQ(resultNumber(Exact(), true), "0");
  EXPECT_EQ(weightFraction(Exact(20)), "0.2");
  EXPECT_EQ(weightFraction(Exact(25)), "0.25");
  EXPECT_EQ(weightFraction(Exact(100)), "1");
  EXPECT_EQ(xmlEscape(QStringLiteral("Köln & <\"Söhne\">")), QStringLiteral("Köln &amp; &lt;&quot;Söhne&quot;&gt;"));
  EXPECT_EQ(commentText("a--b---c"), "a- -b- - -c");
  const struct { const char* wh; bool part2; const char* r; } cases[] = {
      {"21", true, "1"}, {"21", false, "0"}, {"11", false, "1"}, {"32", true, "2"}, {"32", false, "2"}, {"", true, "0"}, {"2", true, "0"}};
  for (const auto& c : cases) EXPECT_EQ(repetitionNumber(c.wh, c.part2), c.r) << c.wh << c.part2;
}

TEST(XhwFormat, CharactersXmlCannotHoldBecomeBlanks) {
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, one character of two halves
  const struct {
    QString in, out;
    int replaced;
  } cases[] = {
      {QStringLiteral("Köln\tA\r\nB"), QStringLiteral("Köln\tA\r\nB"), 0},
      {QString::fromUtf8("A\x01" "B\x02" "C\x7F" "D\x1F"), QStringLiteral("A B C D "), 4},
      {QString(QChar(0x0085)) + u'x' + QChar(0x009F), QStringLiteral(" x "), 2},
      {QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD), QStringLiteral("  ") + QChar(0xFFFD), 2},
      {u'a' + QString(QChar(0xD83D)) + u'b' + QChar(0xDE00), QStringLiteral("a b "), 2},  // halves alone
      {QString(QChar(0xDE00)) + QChar(0xD83D), QStringLiteral("  "), 2},                   // in the wrong order
      {pair + u'!', pair + u'!', 0},
      {QString(QChar(0)), QStringLiteral(" "), 1},
  };
  for (const auto& c : cases) {
    int replaced = -1;
    EXPECT_EQ(xmlCharacters(c.in, &replaced), c.out) << c.in.toStdString();
    EXPECT_EQ(replaced, c.replaced) << c.in.toStdString();
  }
  // Escaping and comments keep their rules and hold only what XML can.
  EXPECT_EQ(xmlEscape(QString::fromUtf8("A\x01&<\"B\x7F>")), QStringLiteral("A &amp;&lt;&quot;B &gt;"));
  EXPECT_EQ(commentText(QString::fromUtf8("a\x02--b")), "a - -b");
}

TEST(XhwFormat, CodePagesRoundTrip) {
  const QByteArray ansi("K\xf6ln \x80");
  EXPECT_EQ(ANSI2UTF8(ansi), QStringLiteral("Köln €").toUtf8());
  EXPECT_EQ(UTF82ANSI(ANSI2UTF8(ansi)), ansi);
  EXPECT_EQ(ANSI2UTF8({}), QByteArray());
}

TEST(XhwFormat, SupplementaryItemAndWisoExemption) {
  ResultRun run{"2018SO", true, QDate(2018, 6, 4), "Ort", "1", {}};
  ResultExaminee x;
  x.name = "N";
  x.avnr = "123456";
  x.pages2[1] = QString(63, u' ') + u'T';
  ResultRows rows(5);
  rows[2] = {60, 60, 60, 45, 45, 45};
  const QString block = resultBlock(1, run, x, rows);
  EXPECT_TRUE(block.contains("<xhwk:Punkte>55.00</xhwk:Punkte>")) << block.toStdString();
  EXPECT_EQ(block.count("ergänzungsprüfung=\"true\""), 3);
  EXPECT_TRUE(block.contains("Wirtschafts- und Sozialkunde"));
  x.wisoFree = true;
  EXPECT_FALSE(resultBlock(1, run, x, rows).contains("Wirtschafts- und Sozialkunde"));
  // A repeater of part 2 whose pages 1 and 4 were carried over.
  x.wh = "21";
  x.wisoFree = false;
  x.g5g = "1  1";
  const QString rep = resultBlock(1, run, x, rows);
  EXPECT_TRUE(rep.contains("<!-- Wiederholer, keine Ausgabe der Gesamtpunkte Teil 1 -->"));
  EXPECT_TRUE(rep.contains("<!-- Wiederholer, keine Ausgabe von Kundenauftrag-schriftlicher Teil -->"));
  EXPECT_TRUE(rep.contains("<!-- Wiederholer, keine Ausgabe von Kundenauftrag-Fachgespräch -->"));
  EXPECT_TRUE(rep.contains("<!-- Wiederholer, keine Ausgabe von Wirtschafts- und Sozialkunde -->"));
  EXPECT_TRUE(rep.contains("<xhwk:Wiederholung>1</xhwk:Wiederholung>"));
}

TEST_F(XhwExport, NamesOfTheRunFiles) {
  const QDateTime at(QDate(2018, 8, 10), QTime(9, 4, 18));
  EXPECT_EQ(exportFileName(QStringLiteral("Bad Tölz"), "2018SO", false, at), QStringLiteral("Bad T_QVErgebnis_2018SO_Teil1_20180810_090418.XML"));
  EXPECT_EQ(exportProtocolName("2018SO", false, at), QStringLiteral("Exportprotokoll_2018SO_Teil1_20180810_090418.TXT"));
  // A place or period from data stays one name inside the export folder.
  const struct {
    const char *place, *name;
  } cases[] = {{"../x", "___x_QVErgebnis_2018SO_Teil1_20180810_090418.XML"},
               {"Bad/T", "Bad_T_QVErgebnis_2018SO_Teil1_20180810_090418.XML"},
               {"A\\B\x01" "C", "A_B_C_QVErgebnis_2018SO_Teil1_20180810_090418.XML"},
               {"..", "___QVErgebnis_2018SO_Teil1_20180810_090418.XML"}};
  for (const auto& c : cases) EXPECT_EQ(exportFileName(QString::fromUtf8(c.place), "2018SO", false, at), QString::fromUtf8(c.name)) << c.place;
  EXPECT_EQ(exportProtocolName("../20", false, at), QStringLiteral("Exportprotokoll____20_Teil1_20180810_090418.TXT"));
}

// A control character in a name, a contract number or the place: blanks in
// the message, a note in the protocol, a file every XML reader takes, inside
// the export folder whatever the place.
TEST_F(XhwExport, ControlCharactersKeepTheMessageWellFormedAndTheFileInItsFolder) {
  addRecord(part1(QString::fromUtf8("Kon\x01trol, Karl"), QString::fromUtf8("12\x7F" "4567"), "01"));
  addRecord(part1(QStringLiteral("Sauber, Sam"), "7654321", "02"));
  for (const char* place : {"../x\x02y", "Bad/T"}) {
    SCOPED_TRACE(place);
    ExportOptions o = options(false);
    o.place = QString::fromUtf8(place);
    const ExportResult r = run(o);
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(QDir::cleanPath(QFileInfo(r.resultFile).absolutePath()), QDir::cleanPath(G().GCIMEXPORTPFAD));
    EXPECT_TRUE(QFileInfo::exists(r.resultFile));
    EXPECT_EQ(testkit::independentParse(r.resultFile), "");
    const QString message = QString::fromUtf8(test::readFile(r.resultFile));
    EXPECT_TRUE(message.contains(QStringLiteral("quellreferenz=\"12 4567\""))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Name: Kon trol, Karl -->")));
    const QString protocol = QString::fromLatin1(test::readFile(r.protocolFile));
    EXPECT_EQ(protocol.count(QStringLiteral("Name/AV-Nummer: Zeichen, die XML nicht aufnehmen kann, durch Leerzeichen ersetzt")), 1);
    EXPECT_EQ(protocol.count(QStringLiteral("bergabe - OK")), 2);
    EXPECT_EQ(protocol.contains(QStringLiteral("fung: Zeichen, die XML nicht aufnehmen kann")), QString(place).contains(u'\x02'));
    base::setFixedNow(base::now().addSecs(1));
  }
}

// A name stored with a line break is written on one line, into the message and into the protocol.
TEST_F(XhwExport, ALineBreakInANameBreaksNoLine) {
  addRecord(part1(QStringLiteral("Zeile\r\nZwei, Karl"), QStringLiteral("76\n54321"), "01"));
  const ExportResult r = run(options(false));
  ASSERT_TRUE(r.ran);
  EXPECT_TRUE(r.wellFormed);
  EXPECT_EQ(r.written, 1);
  const QString message = QString::fromUtf8(test::readFile(r.resultFile));
  EXPECT_TRUE(message.contains(QStringLiteral("quellreferenz=\"76 54321\""))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Name: Zeile Zwei, Karl -->"))) << message.toStdString();
  const QString protocol = QString::fromLatin1(test::readFile(r.protocolFile));
  EXPECT_TRUE(protocol.contains(QStringLiteral("\r\nZeile Zwei, Karl | 76 54321 | "))) << protocol.toStdString();
  EXPECT_FALSE(protocol.contains(QStringLiteral("Zeile\r\n")));
}

// What the reader refuses is a failure: no "Fertig", a line in the protocol.
TEST_F(XhwExport, AMessageTheReaderRefusesIsReportedAsAFailure) {
  addRecord(part1(QStringLiteral("Meier, Jan"), "1234567", "01"));
  ExportOptions o = options(false);
  bool ok = false;
  const QVector<quint32> list = exportSelection(&owner, o.period, o.part2, o.group, &ok);
  ASSERT_TRUE(ok);
  QString file;
  // As a disk or another program could spoil it while the run writes (it is
  // written beside its name until it is whole).
  const ExportResult r = exportRun(&owner, o, list, groups, [&](int) {
    const QString name = exportFileName(o.place, o.period, o.part2, base::now());
    const QStringList beside = QDir(G().GCIMEXPORTPFAD).entryList({name + QStringLiteral(".~*")}, QDir::Files);
    ASSERT_EQ(beside.size(), 1);
    QFile f(G().GCIMEXPORTPFAD + beside[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("<kaputt");  // over the start of the declaration
  });
  ASSERT_TRUE(r.ran);
  EXPECT_FALSE(r.wellFormed);
  EXPECT_EQ(test::boxes().shown().last().caption, QStringLiteral("Fehler"));
  EXPECT_TRUE(test::boxes().shown().last().text.contains(QStringLiteral("ist kein gültiges XML")));
  EXPECT_TRUE(QString::fromLatin1(test::readFile(r.protocolFile)).contains("Sie darf nicht "));
}

// A disk that fills up while the message is written: no message is left,
// neither cut nor beside its name; the protocol names the cause where the
// transfers end, and the box says "Fehler", never "Fertig".
TEST_F(XhwExport, AFullDiskLeavesNoMessageAndNoFertig) {
  addRecord(part1(QStringLiteral("Meier, Jan"), "1234567", "01"));
  addRecord(part1(QStringLiteral("Sauber, Sam"), "7654321", "02"));
  ExportOptions o = options(false);
  const QString file = G().GCIMEXPORTPFAD + exportFileName(o.place, o.period, o.part2, base::now());
  ExportResult r;
  {
    // Room for the protocol's head and the message's head, not for the
    // first examinee's block.
    test::FullDiskAfter full(kRoomBeforeTheFirstBlock);
    r = run(o);
  }
  ASSERT_TRUE(r.ran);
  EXPECT_TRUE(r.writeFailed);
  EXPECT_FALSE(r.wellFormed);
  EXPECT_EQ(r.written, 0);
  const QString full = QStringLiteral("Die Datei ") + file + QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll).");
  EXPECT_EQ(r.error, full);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(os::OutputFile::inProgress(file));
  EXPECT_FALSE(test::boxes().captions().contains(QStringLiteral("Fertig")));
  EXPECT_EQ(test::boxes().shown().last().caption, QStringLiteral("Fehler"));
  EXPECT_EQ(test::boxes().shown().last().text, QStringLiteral("Der Ausgabe-Vorgang wurde wegen eines Fehlers abgebrochen: ") + full +
                                                   QStringLiteral("\r\nDie Ergebnis-Export-Datei wurde nicht erstellt."));
  const QString protocol = base::decode(test::readFile(r.protocolFile), base::CodePage::Ansi1252);
  EXPECT_FALSE(protocol.contains(QStringLiteral("Übergabe - OK")));
  EXPECT_TRUE(protocol.contains(QStringLiteral("*** Abbruch wegen eines Schreibfehlers: ") + full +
                                QStringLiteral(" Die Ergebnis-Export-Datei wurde nicht erstellt, keine der Übergaben oben ist erfolgt. ***")))
      << protocol.toStdString();
}

TEST_F(XhwExport, Part1MessageAndProtocolEqualTheGoldenFiles) {
  addRecord(part1(QStringLiteral("Meier--Schulz, Jan"), "1234567", "01"));
  QMap<QString, QString> old = part1(QStringLiteral("Alt, Otto"), "2000001", "02");
  old["VNEU"] = "F";
  addRecord(old);
  QMap<QString, QString> closed = part1(QStringLiteral("Zu, Zora"), "2000002", "03");
  closed["ZU1"] = "T";
  closed["ZU2"] = "T";
  addRecord(closed);
  QMap<QString, QString> missing = part1(QStringLiteral("Leer, Lea"), "2000003", "04");
  missing["PP"] = "";
  missing["PP100"] = "";
  missing["G3"] = grading::buildPage1Record(points({80}), Exact(20), Exact(72), "3");
  addRecord(missing);
  addRecord(part1(QStringLiteral("Ergänzt, Emil"), "2000004", "05", true));
  QMap<QString, QString> group2 = part1(QStringLiteral("Gruppe, Zwei"), "2000005", "06");
  group2["PGRP"] = "2";
  addRecord(group2);

  ExportOptions o = options(false);
  const ExportResult r = run(o);
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.written, 3);  // Meier--Schulz, Ergänzt, Gruppe Zwei
  EXPECT_EQ(r.closed, 1);
  EXPECT_EQ(r.missingPoints, 1);
  EXPECT_EQ(r.processed, 4);  // the VO2003 examinee is counted nowhere
  EXPECT_EQ(FILENAME(r.resultFile), QStringLiteral("Köln _QVErgebnis_2018SO_Teil1_20180810_090418.XML"));
  EXPECT_EQ(test::readFile(r.resultFile), golden("teil1.xml", r.resultFile));
  EXPECT_EQ(test::readFile(r.protocolFile), golden("teil1_protocol.txt", r.protocolFile));
  EXPECT_EQ(testkit::independentParse(r.resultFile), "");
  EXPECT_TRUE(r.wellFormed);
  EXPECT_EQ(owner.opened, QStringList{r.protocolFile});
  EXPECT_EQ(test::boxes().shown().last().text,
            QStringLiteral("Sie finden die Ergebnis-Export-Datei\r\nKöln _QVErgebnis_2018SO_Teil1_20180810_090418.XML\r\nim "
                           "Verzeichnis\r\n") + G().GCIMEXPORTPFAD);

  // With the group field "1" the examinee of group 2 leaves no trace.
  base::setFixedNow(QDateTime(QDate(2018, 8, 10), QTime(9, 5, 0)));
  o.group = "1";
  const ExportResult g1 = run(o);
  EXPECT_EQ(g1.written, 2);
  EXPECT_FALSE(QString::fromLatin1(test::readFile(g1.protocolFile)).contains("Gruppe, Zwei"));
}

// The areas' results (items 3 to 5) are the grading engine's page results from
// the points of the page records, and so are the examiner values beside them
// (their average the item's value), whatever weighted sums this made-up
// examinee stores.
TEST_F(XhwExport, Part2MessageAndProtocolEqualTheGoldenFiles) {
  addRecord(part2(QStringLiteral("Normal, Nora"), "3000001", "11"));
  QMap<QString, QString> rep = part2(QStringLiteral("Wieder, Willi"), "3000002", "12");
  rep["WH"] = "21";
  rep["G5_G"] = "1  1";
  addRecord(rep);
  QMap<QString, QString> wiso = part2(QStringLiteral("Befreit, Berta"), "3000003", "13");
  wiso["G1_G"] = grading::buildPage2Record(points({80, 70, 60, 60, 90, 75, -1, -1, -1, -1, -1, -1, 81, 82, 83}), Exact(50), Exact(60), "4");
  wiso["G2_G"] = grading::buildPage2Record(points({80, 70, 60, 60, 90, 75}), Exact(25), Exact(60), "4");
  wiso["G3_G"] = grading::buildPage2Record(points({80, 70, 60, 60, 90, 75}), Exact(25), Exact(60), "4");
  wiso["G4_G"] = grading::buildPage2Record({}, Exact(), std::nullopt, "x", true);
  addRecord(wiso);
  QMap<QString, QString> nopp = part2(QStringLiteral("Ohne, Otto"), "3000004", "14");
  nopp["PP_G"] = "";
  addRecord(nopp);

  const ExportResult r = run(options(true));
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.written, 3);
  EXPECT_EQ(r.missingPoints, 1);
  EXPECT_EQ(test::readFile(r.resultFile), golden("teil2.xml", r.resultFile));
  EXPECT_EQ(test::readFile(r.protocolFile), golden("teil2_protocol.txt", r.protocolFile));
  EXPECT_EQ(testkit::independentParse(r.resultFile), "");
}

TEST_F(XhwExport, WeightSumsDecideTheTransfer) {
  // Group 1 of 2019SO sums to 99.95 (passes), of 2020SO to 100.95 (refused).
  QVector<Exact> first(5, Exact(50));
  QVector<Exact> low(5, Exact(50)), high(5, Exact(50));
  low[0] = Exact::parse("49,95");
  high[0] = Exact::parse("50,95");
  weights("2019SO", false, testkit::weightRecords(first, "20.00", low));
  weights("2020SO", false, testkit::weightRecords(first, "20.00", high));
  QMap<QString, QString> a = part1("Summe, A", "4000001", "01");
  a["JAHR"] = "2019SO";
  addRecord(a);
  QMap<QString, QString> b = part1("Summe, B", "4000002", "01");
  b["JAHR"] = "2020SO";
  addRecord(b);
  ExportOptions o = options(false);
  o.period = "2019SO";
  EXPECT_EQ(run(o).written, 1);
  o.period = "2020SO";
  base::setFixedNow(QDateTime(QDate(2018, 8, 10), QTime(9, 6, 0)));
  const ExportResult r = run(o);
  EXPECT_EQ(r.written, 0);
  EXPECT_TRUE(QString::fromLatin1(test::readFile(r.protocolFile)).contains("fehlerhafte Wichtungssumme (100,95) Teil 1| "));
}

// Part 2 examinees are graded with the table of the 2008 regulation. Here the
// table without the variant weighs three rows per group and the 2008 table
// two, so the missing-field check must read the 2008 table: the examinee has
// points in two rows and is handed over. An examinee exempt from WiSo whose
// pages keep their 2008 table weights (25 each, the WiSo page 0) is handed
// over too, without item 5.
TEST_F(XhwExport, Part2ExamineesAreCheckedAgainstThe2008Table) {
  QVector<Exact> first(5, Exact(40)), second(5, Exact(30));
  grading::WeightRecords old = testkit::weightRecords(first, "20.00", second);
  for (int g = 0; g < 5; ++g) old[size_t(g * 5 + 2)] = {QStringLiteral("%1.3").arg(g + 1), QStringLiteral("Aufgabe C"), "30.00"};
  weights("2018SO", true, old);
  addRecord(part2(QStringLiteral("Neu, Nele"), "5000001", "21"));
  QMap<QString, QString> exempt = part2(QStringLiteral("Frei, Fritz"), "5000002", "22");
  for (int k = 1; k <= 3; ++k)
    exempt[QStringLiteral("G%1_G").arg(k)] =
        grading::buildPage2Record(points({80, 70, 60, 60, 90, 75, -1, -1, -1, -1, -1, -1, 81, 82, 83}), Exact(25), Exact(60), "4");
  exempt["G4_G"] = grading::buildPage2Record({}, Exact(), std::nullopt, "x", true);
  addRecord(exempt);
  const ExportResult r = run(options(true));
  ASSERT_TRUE(r.ran);
  const QString protocol = QString::fromUtf8(test::readFile(r.protocolFile));
  EXPECT_EQ(r.written, 2) << protocol.toStdString();
  EXPECT_FALSE(protocol.contains(QStringLiteral("nicht alle Felder"))) << protocol.toStdString();
  EXPECT_FALSE(protocol.contains(QStringLiteral("Wichtungssumme"))) << protocol.toStdString();
  const QString message = QString::fromUtf8(test::readFile(r.resultFile));
  EXPECT_EQ(message.count(QStringLiteral("<xhwk:Prüfling ")), 2);
  EXPECT_EQ(message.count(QStringLiteral("Wirtschafts- und Sozialkunde")), 1);
  EXPECT_EQ(testkit::independentParse(r.resultFile), "");
}

// A period of a 2008 trade holding only the tables of the 2008 regulation:
// the part-2 run asks for no other table and hands every examinee over.
TEST_F(XhwExport, A2008PeriodNeedsOnlyItsOwnTables) {
  QVector<Exact> first(5, Exact(50));
  weights("2019SO", true, testkit::weightRecords(first, "25.00"), true);
  for (const char* pnr : {"31", "32"}) {
    QMap<QString, QString> f = part2(QStringLiteral("Neu, Nora"), QStringLiteral("60000") + pnr, QLatin1String(pnr));
    f["JAHR_G"] = "2019SO";
    addRecord(f);
  }
  ExportOptions o = options(true);
  o.period = "2019SO";
  test::boxes().clear();
  const ExportResult r = run(o);
  ASSERT_TRUE(r.ran);
  const QString protocol = QString::fromUtf8(test::readFile(r.protocolFile));
  EXPECT_EQ(r.written, 2) << protocol.toStdString();
  EXPECT_TRUE(protocol.contains(QStringLiteral(": 2 von 2"))) << protocol.toStdString();
  EXPECT_FALSE(test::boxes().captions().contains(QStringLiteral("HoleGruppe"))) << test::boxes().captions().join("|").toStdString();
}

TEST_F(XhwExport, EmptyPlaceAndRefusedOverwriteWriteNothing) {
  addRecord(part1("A, B", "1234567", "01"));
  ExportOptions o = options(false);
  o.place.clear();
  EXPECT_FALSE(run(o).ran);
  EXPECT_EQ(test::boxes().shown().last().text, QStringLiteral("Kein Ort der Prüfung eingetragen !"));
  o.place = "Ort";
  const QString existing = G().GCIMEXPORTPFAD + exportFileName("Ort", "2018SO", false, base::now());
  test::writeFile(existing, "alt");
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(run(o).ran);
  EXPECT_EQ(test::readFile(existing), "alt");
  EXPECT_EQ(QDir(G().GCIMEXPORTPFAD).entryList(QDir::Files).size(), 1);
}

// An IT trade is examined under the regulation of 1999: no examinee of it is
// sent, the clerk is told so, and no file (message or protocol) is written.
TEST_F(XhwExport, AnItTradeSendsNothingAndSaysSo) {
  for (const char* trade : {"6", "7"}) {
    SCOPED_TRACE(trade);
    G().GCBERUF = QString::fromLatin1(trade);
    QMap<QString, QString> it = part2("It, Ines", QStringLiteral("77%1").arg(trade), "05");
    it["BERUF"] = QString::fromLatin1(trade);
    addRecord(it);
    test::boxes().clear();
    EXPECT_FALSE(run(options(true)).ran);
    ASSERT_EQ(test::boxes().shown().size(), 1);
    EXPECT_EQ(test::boxes().shown()[0].caption, "Hinweis");
    EXPECT_TRUE(test::boxes().shown()[0].text.contains(" wird kein Prüfling übergeben:\r\n")) << test::boxes().shown()[0].text.toStdString();
    EXPECT_TRUE(test::boxes().shown()[0].text.contains("Verordnung von 1999 geprüft.\r\nEs wurde keine Datei geschrieben."));
    EXPECT_TRUE(QDir(G().GCIMEXPORTPFAD).entryList(QDir::Files).isEmpty());
  }
}

} // namespace
