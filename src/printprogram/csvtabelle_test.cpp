// The two CSV kinds written from result tables of the record computation:
// block layout, repeat texts, the ESCAPE field rule, bytes on disk and the
// failure boxes.
#include "testsupport/fulldisk.h"
#include "printprogram/csvtabelle.h"

#include "grading/pagerecords.h"
#include "platform/base/codepage.h"
#include "printprogram/holensdaten.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::druck {
namespace {

using grading::Exact;
using grading::TextRows;

TextRows gruppe(const QString& name, const QString& g) {
  TextRows rows;
  rows.append({"U1", "Bereich", "100"});
  for (int k = 1; k < 5; ++k) rows.append({QString(), QString(), QString()});
  rows.append({"25", "Gespräch", "100"});
  rows.append({QString(), QString(), "1"});
  rows.append({QString(), name, g});
  return rows;
}

ERGEBNIS ergebnis(bool part2, int punkte) {
  grading::PointArray a;
  for (int e = 1; e <= 3; ++e) a.at(e) = QString::number(punkte);
  NSDATEN d;
  for (int p = 0; p < 5; ++p)
    d.SEITE[p] = part2 ? grading::buildPage2Record(a, Exact(25), std::nullopt, " ")
                       : grading::buildPage1Record(a, Exact(20), std::nullopt, " ");
  d.STORED.part1Percent = "70.00";
  return HOLENSDATEN(d, part2, QStringLiteral("1"), false, [](int p, bool, bool) {
           return gruppe(p == 4 ? QStringLiteral("WiSo") : QStringLiteral("Seite %1").arg(p), "20");
         }).R;
}

TEST(CsvTabelle, RepeatAndRegulationTexts) {
  struct Fall { const char* wh; const char* tabelle; const char* escape; };
  const Fall faelle[] = {{"12", "2.Wiederholung T1", "2.Wdhlg T1"}, {"21", "1.Wiederholung T2", "1.Wdhlg T2"},
                         {"", "", ""}, {"  ", "", ""}};
  for (const auto& f : faelle) {
    EXPECT_EQ(wiederholungsText(f.wh, CSVART::Tabelle), QString::fromUtf8(f.tabelle));
    EXPECT_EQ(wiederholungsText(f.wh, CSVART::Escape), QString::fromUtf8(f.escape));
  }
  EXPECT_EQ(regelungsText(true, false), "VO2008");
  EXPECT_EQ(regelungsText(false, true), "VO1999");
  EXPECT_EQ(regelungsText(false, false), "VO2003");
  // An empty repeat code: line 1 ends with the separator, and the ESCAPE
  // kind's ";AV-NR. " follows directly on the regulation's separator.
  EXPECT_EQ(csvKopf(CSVART::Tabelle, {"4711", "Meier", "2024SO", ""}, "VO2003")[0], "4711;Meier;2024SO;VO2003;");
  EXPECT_EQ(csvKopf(CSVART::Escape, {"4711", "Meier", "2024SO", ""}, "VO2003")[0],
            "Meier;2024SO;VO2003;;AV-NR. 4711");
}

TEST(CsvTabelle, EscapeFieldsCannotShiftColumns) {
  const QStringList kopf = csvKopf(CSVART::Escape, {"47;11", "Meier;Schulz\r\nX", "2024SO", "12"}, "VO2003");
  EXPECT_EQ(kopf[0], "Meier Schulz  X;2024SO;VO2003;2.Wdhlg T1;AV-NR. 47 11");
  ERGEBNIS R;
  R.set(1, 1, "Seite;1\n");
  EXPECT_EQ(csvZeilen(CSVART::Escape, R, false)[0], "Seite 1 ; ; ; ;");
}

// In both kinds a text from a record or a weighting table can neither add a
// column or a line nor run as a formula; a signed number keeps its sign in a
// number column, while in a name column it stays a text ("+1" is a name there).
TEST(CsvTabelle, FieldsOfBothKindsStayTextInTheirColumns) {
  struct Fall { const char* ein; const char* aus; const char* zahl; };
  const Fall faelle[] = {{"A;B", "A B", "A B"},
                         {"Zeile\r\nzwei", "Zeile  zwei", "Zeile  zwei"},
                         {"=1+1", "'=1+1", "'=1+1"},
                         {"@SUMME(A1)", "'@SUMME(A1)", "'@SUMME(A1)"},
                         {"+49 221", "'+49 221", "'+49 221"},
                         {"-x", "'-x", "'-x"},
                         {"\"Max\" M", "'\"Max\" M", "'\"Max\" M"},
                         {"M\"ax", "M\"ax", "M\"ax"},
                         {"-1,50", "'-1,50", "-1,50"},
                         {"+3", "'+3", "+3"},
                         {"+1", "'+1", "+1"},
                         {"-2", "'-2", "-2"},
                         {"a=b", "a=b", "a=b"}};
  for (const auto& f : faelle) {
    const QString aus = QString::fromUtf8(f.aus), zahl = QString::fromUtf8(f.zahl);
    SCOPED_TRACE(f.ein);
    EXPECT_EQ(csvKopf(CSVART::Tabelle, {f.ein, f.ein, f.ein, ""}, "VO2003")[0],
              aus + u';' + aus + u';' + aus + ";VO2003;");
    EXPECT_EQ(csvKopf(CSVART::Escape, {"1", f.ein, "2024SO", ""}, "VO2003")[0], aus + ";2024SO;VO2003;;AV-NR. 1");
    ERGEBNIS R;
    R.set(1, 1, f.ein);
    R.set(1, 2, f.ein);
    R.set(1, 14, f.ein);
    EXPECT_EQ(csvZeilen(CSVART::Tabelle, R, false)[0].section(u';', 0, 0), aus);
    EXPECT_EQ(csvZeilen(CSVART::Tabelle, R, false)[0].section(u';', 1, 1), zahl);
    EXPECT_EQ(csvZeilen(CSVART::Tabelle, R, false)[0].section(u';', 13, 13), aus);
    EXPECT_EQ(csvZeilen(CSVART::Escape, R, false)[0].section(u';', 0, 0), aus);
    EXPECT_EQ(csvZeilen(CSVART::Escape, R, false)[0].section(u';', 1, 1), zahl);
  }
  // A leading tab survives only inside the result table (names are trimmed).
  ERGEBNIS R;
  R.set(1, 1, "\tTab");
  EXPECT_EQ(csvZeilen(CSVART::Tabelle, R, false)[0].section(u';', 0, 0), "'\tTab");
}

class CsvDatei : public ::testing::Test {
protected:
  QTemporaryDir dir;
  void SetUp() override { test::boxes().clear(); }
  QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The run writes an examinee's table in one piece; written row by row
  // instead (into a second file) it gives the same bytes.
  QString schreibeDrei(CSVART art, bool part2) {
    QString pfade[2];
    for (const bool zeilenweise : {false, true}) {
      CSVTABELLE t;
      EXPECT_TRUE(t.anlegen(nullptr, dir.path(), QDateTime(QDate(2024, 6, 13), QTime(10, 15, 2))));
      const CSVKOPF koepfe[] = {{"1001", "Ähm", "2024SO", "12"}, {"1002", "Bär", "2024SO", ""},
                                {"1003", "Çelik", "2024SO", "21"}};
      int punkte = 50;
      for (const auto& k : koepfe) {
        EXPECT_TRUE(t.schreibe(nullptr, csvKopf(art, k, regelungsText(false, false))));
        const QStringList zeilen = csvZeilen(art, ergebnis(part2, punkte += 10), part2);
        if (zeilenweise) {
          for (const QString& z : zeilen) EXPECT_TRUE(t.schreibe(nullptr, {z}));
        } else {
          EXPECT_TRUE(t.schreibe(nullptr, zeilen));
        }
      }
      EXPECT_TRUE(t.abschliessen(nullptr));
      pfade[zeilenweise] = t.pfad();
    }
    EXPECT_NE(pfade[0], pfade[1]);
    EXPECT_EQ(bytes(pfade[0]), bytes(pfade[1]));
    QFile::remove(pfade[1]);
    return pfade[0];
  }
};

TEST_F(CsvDatei, ThreePartOneExamineesGive51LinesInAnsiWithCrLf) {
  const QString path = schreibeDrei(CSVART::Tabelle, false);
  EXPECT_EQ(QFileInfo(path).fileName(), "Prot_HoleNSDaten_20240613_10_15_02.csv");
  const QByteArray b = bytes(path);
  EXPECT_EQ(b.count("\r\n"), 51);
  EXPECT_EQ(b.count('\n'), 51);
  QString erwartet = QStringLiteral(
      "1001;Ähm;2024SO;VO2003;2.Wiederholung T1\r\n"
      "Anforderung;Prüfer1;Prüfer2;Prüfer3;Summe;Faktor1;err.Punkte;Höchstp.F1;Faktor2;Punkte;Höchstp.F2;%Punkte;Note;Notentext;NW\r\n");
  for (int p = 1; p <= 5; ++p)
    erwartet += QStringLiteral("Seite %1;60,00;60,00;60,00;180,00;1,00;180,00;300,00; ; ; ; ; ; ; \r\n"
                               "sit.GesprPhase; ; ; ; ; ; ;0,00;0,20;36,00;60,00;60,00;4;ausreichend; \r\n")
                    .arg(p == 4 ? QStringLiteral("WiSo") : QStringLiteral("%1").arg(p))
                    .replace("Seite WiSo", "WiSo");
  erwartet += QStringLiteral("Teil 1;0,40;24,00; ; ; ; ; ; ;180,00;300,00;60,00;4;ausreichend; \r\n");
  for (int r = 12; r <= 15; ++r) erwartet += QStringLiteral(" ; ; ; ; ; ; ; ; ; ; ; ; ; ; \r\n");
  EXPECT_TRUE(b.startsWith(base::encode(erwartet, base::CodePage::Ansi1252)));
  EXPECT_TRUE(b.contains("\r\n1002;B\xE4r;2024SO;VO2003;\r\n"));
  EXPECT_TRUE(b.contains("\r\n1003;\xC7""elik;2024SO;VO2003;1.Wiederholung T2\r\n"));
}

TEST_F(CsvDatei, ThreePartTwoExamineesGive36EscapeLines) {
  const QString path = schreibeDrei(CSVART::Escape, true);
  const QByteArray b = bytes(path);
  EXPECT_EQ(b.count("\r\n"), 36);
  const QString text = base::decode(b, base::CodePage::Ansi1252);
  const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 36);
  EXPECT_EQ(lines[0], "Ähm;2024SO;VO2003;2.Wdhlg T1;AV-NR. 1001");
  EXPECT_EQ(lines[1], "Anforderung;Prüfer1;Prüfer2;Prüfer3");
  EXPECT_EQ(lines[2], "Seite 1;0;0;0;");                   // row 1: no work part weighted
  EXPECT_EQ(lines[3], "Fachgespräch;60,00;60,00;60,00;");  // row 2; row 3 left out
  EXPECT_EQ(lines[4], "Seite 2;60,00;60,00;60,00;");  // row 4
  EXPECT_EQ(lines[9], "mündlich; ; ; ;");             // row 9; rows 10 to 13 left out
  EXPECT_EQ(lines[10], " ; ; ; ;");                   // row 14
  EXPECT_EQ(lines[11], " ; ; ; ;");                   // row 15: blank when not exempt
  for (const QString& l : lines) EXPECT_FALSE(l.contains("Ergebnis") || l.contains("Teil 2")) << l.toStdString();
  EXPECT_EQ(lines[12], "Bär;2024SO;VO2003;;AV-NR. 1002");
}

// Hostile names, numbers and requirement texts written in both kinds read back
// with Python's csv module: every block keeps its line count, every line its
// field count, and no cell starts like a formula.
TEST_F(CsvDatei, HostileTextsReadBackWithAnIndependentReader) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is missing";
  const char* const namen[] = {"A;B", "Zeile\r\nzwei\ndrei", "=1+1", "@SUMME(A1)", "+49 221", "-x",
                               "\"Max\";Muster", "\tTab", "Mü\rller", "+1", "-2"};
  for (CSVART art : {CSVART::Tabelle, CSVART::Escape}) {
    SCOPED_TRACE(art == CSVART::Tabelle ? "Tabelle" : "ESCAPE");
    CSVTABELLE t;
    ASSERT_TRUE(t.anlegen(nullptr, dir.path(), QDateTime(QDate(2024, 6, 13), QTime(10, 15, 2))));
    for (const char* name : namen) {
      const QString text = QString::fromUtf8(name);
      ASSERT_TRUE(t.schreibe(nullptr, csvKopf(art, {text, text, "2024SO", "12"}, regelungsText(false, false))));
      ERGEBNIS R = ergebnis(false, 60);
      R.set(1, 1, text);
      R.set(2, 14, text);
      ASSERT_TRUE(t.schreibe(nullptr, csvZeilen(art, R, false)));
    }
    ASSERT_TRUE(t.abschliessen(nullptr));
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import csv,sys\n"
             "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';',strict=True))\n"
             "print(len(rows))\n"
             "print(','.join(sorted(set(str(len(r)) for r in rows))))\n"
             "print(sum(1 for r in rows for c in r if c[:1] in ('=','+','-','@','\\t','\"')))\n",
             t.pfad()});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    const int bloecke = int(std::size(namen));
    EXPECT_EQ(out.value(0), QString::number(17 * bloecke));                   // 17 lines per block
    EXPECT_EQ(out.value(1), art == CSVART::Tabelle ? "15,5" : "4,5");     // header, heading and rows
    EXPECT_EQ(out.value(2), "0");
  }
}

TEST_F(CsvDatei, ASecondRunInTheSameSecondGetsItsOwnFile) {
  const QDateTime now(QDate(2024, 6, 13), QTime(10, 15, 2));
  CSVTABELLE a, b;
  ASSERT_TRUE(a.anlegen(nullptr, dir.path(), now));
  ASSERT_TRUE(a.schreibe(nullptr, {"erste"}));
  ASSERT_TRUE(b.anlegen(nullptr, dir.path(), now));
  EXPECT_EQ(QFileInfo(b.pfad()).fileName(), "Prot_HoleNSDaten_20240613_10_15_02_2.csv");
  ASSERT_TRUE(a.abschliessen(nullptr));
  ASSERT_TRUE(b.abschliessen(nullptr));
  EXPECT_EQ(bytes(a.pfad()), "erste\r\n");
  EXPECT_EQ(bytes(b.pfad()), "");
  // A third run in that second finds both names taken.
  CSVTABELLE c;
  ASSERT_TRUE(c.anlegen(nullptr, dir.path(), now));
  EXPECT_EQ(QFileInfo(c.pfad()).fileName(), "Prot_HoleNSDaten_20240613_10_15_02_3.csv");
}

TEST_F(CsvDatei, FailuresShowTheMessageWithItsCause) {
  CSVTABELLE t;
  EXPECT_FALSE(t.anlegen(nullptr, dir.filePath("fehlt/nicht"), QDateTime(QDate(2024, 6, 13), QTime(10, 15, 2))));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Fehler");
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Kann Protokolldatei nicht erzeugen !\r\nDie Datei " + dir.filePath("fehlt/nicht/")))
      << test::boxes().shown()[0].text.toStdString();
  test::boxes().clear();
  ASSERT_TRUE(t.anlegen(nullptr, dir.path(), QDateTime(QDate(2024, 6, 13), QTime(10, 15, 2))));
  ASSERT_TRUE(t.schreibe(nullptr, {"x"}));
  ASSERT_TRUE(QDir().mkdir(t.pfad()));  // the file's place taken: it cannot take its name
  EXPECT_FALSE(t.abschliessen(nullptr));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Kann nicht in die Protokolldatei schreiben !\r\nDie Datei " + t.pfad()));
  EXPECT_TRUE(test::boxes().shown()[0].text.endsWith("\r\nDie Datei wurde nicht erstellt."));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A disk that fills up while the table is written: the box names the full
// disk, the run's further writes are refused, and no file is left, neither
// cut nor beside its name.
TEST_F(CsvDatei, AFullDiskLeavesNoTable) {
  CSVTABELLE t;
  ASSERT_TRUE(t.anlegen(nullptr, dir.path(), QDateTime(QDate(2024, 6, 13), QTime(10, 15, 2))));
  ASSERT_TRUE(t.schreibe(nullptr, csvKopf(CSVART::Tabelle, {"1001", "Adler", "2024SO", ""}, regelungsText(false, false))));
  {
    test::FullDiskAfter full(100);
    EXPECT_FALSE(t.schreibe(nullptr, csvZeilen(CSVART::Tabelle, ergebnis(false, 60), false)));
    EXPECT_FALSE(t.schreibe(nullptr, {"weiter"}));
  }
  EXPECT_FALSE(t.abschliessen(nullptr));
  const QString voll = "Die Datei " + t.pfad() + " kann nicht geschrieben werden (der Datenträger ist voll).";
  ASSERT_EQ(test::boxes().shown().size(), 1);  // shown once, at the failure
  EXPECT_EQ(test::boxes().shown()[0].caption, "Fehler");
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Kann nicht in die Protokolldatei schreiben !\r\n" + voll + "\r\nDie Datei wurde nicht erstellt.");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

} // namespace
} // namespace qv::druck
