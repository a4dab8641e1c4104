// The table query window: its start, the builder through the lists, the run
// to CSV and to the text report, refused conditions and a foreign table.
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "shell/shell_testing.h"
#include "shell/startup_testing.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/fulldisk.h"
#include "testsupport/testenv.h"
#include "tools/filt_wnd.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Driver;
using xbase::Table;

namespace {

// Fixture with a data folder, a temp folder and a DEVUDAZI of four records. The records are Meier,
// whose INNUNG holds a semicolon and quotes, Schulze, the deleted Meiners, and a record without a
// name; Meier and the nameless record have OK set.
class Query : public ::testing::Test {
protected:
  test::ShellEnvironment env;
  QString data;
  void SetUp() override {
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    data = env.path() + "/daten/";
    QDir().mkpath(data);
    QDir().mkpath(env.path() + "/temp");
    G().GCDATENPFAD = data;
    G().GCTEMPPFAD = env.path() + "/temp/";
    ASSERT_TRUE(Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), Driver::Cdx));
    auto t = Table::open(data + "DEVUDAZI", {Driver::Cdx, true, false});
    const struct {
      const char* name;
      const char* innung;
      bool ok;
      bool deleted;
    } rows[] = {{"Meier", "a;b \"c\"", true, false},
                {"Schulze", "", false, false},
                {"Meiners", "x", false, true},
                {"", "", true, false}};
    for (const auto& r : rows) {
      t->appendBlank();
      t->putString("NAME", QString::fromUtf8(r.name));
      t->putString("INNUNG", QString::fromUtf8(r.innung));
      t->putLogical("OK", r.ok);
      // Deleted after its values are set: the record stays in the file and in the record count,
      // but is hidden from the query.
      if (r.deleted) t->deleteRecord();
    }
    test::boxes().clear();
  }
  // Selects the one exactly matching entry and calls the handler directly, as a click on it would.
  static void click(FILT_WND& w, const char* list, const QString& text) {
    auto* l = w.controlAs<QListWidget>(list);
    const auto items = l->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    l->setCurrentItem(items[0]);
    w.LISTBOXSELECT(list);
  }
  static QString label(FILT_WND& w, const char* name) { return w.controlAs<QLabel>(name)->text(); }
  static QString condition(FILT_WND& w) { return w.controlAs<QPlainTextEdit>("MLE2")->toPlainText(); }
};

TEST_F(Query, StartsOnTheExamineeTable) {
  FILT_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  // SETUP shows the notice box before anything else.
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Hinweis");
  EXPECT_EQ(label(w, "TXT115"), data + "DEVUDAZI.DBF");
  // The record count includes the deleted record.
  EXPECT_EQ(label(w, "TXT3"), "4");
  auto* lst1 = w.controlAs<QListWidget>("LST1");
  QStringList names;
  for (int i = 0; i < lst1->count(); ++i) names << lst1->item(i)->text();
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_EQ(names.size(), DBSTRUC_DEVUDAZI().size());
  EXPECT_EQ(w.controlAs<QListWidget>("LST2")->count(), 10);
  // OK stays off until a condition has been built.
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_EQ(label(w, "TXT100"), "Selektieren Sie in der linken Listbox ein Datenfeld");
  test::screenshot(&w, "FILT_WND");
}

TEST_F(Query, BuildsAndRunsToCsv) {
  FILT_WND w(nullptr);
  w.SETUP();
  click(w, "LST1", "NAME");
  EXPECT_EQ(label(w, "TXT2"), "Zeichenkette");
  EXPECT_EQ(label(w, "TXT7"), "Meier");
  auto* mle1 = w.controlAs<QPlainTextEdit>("MLE1");
  // A blank value keeps the comparison list off, because EDITCHANGE trims before deciding.
  mle1->setPlainText("   ");
  EXPECT_FALSE(w.control("LST2")->isEnabled());
  mle1->setPlainText(" Mei ");
  EXPECT_TRUE(w.control("LST2")->isEnabled());
  click(w, "LST2", "gleich (fast)   =");
  // The value is written trimmed into the condition.
  EXPECT_EQ(condition(w), " alltrim(NAME) = \"Mei\"");
  // Upper on and off again.
  w.controlAs<QCheckBox>("CHK1")->setChecked(true);
  w.BUTTONCLICK("CHK1");
  EXPECT_EQ(condition(w), " alltrim(Upper(NAME)) = \"Mei\"");
  w.controlAs<QCheckBox>("CHK1")->setChecked(false);
  w.BUTTONCLICK("CHK1");
  click(w, "LST3", "      ODER     .or.");
  // OK is logical, so picking it adds the bare field name without a comparison.
  click(w, "LST1", "OK");
  EXPECT_EQ(condition(w), " alltrim(NAME) = \"Mei\" .or. OK");
  w.controlAs<QCheckBox>("CHK4")->setChecked(true);
  G().GLABBRUCH = true;  // left by an earlier cancel
  // PSHOK clears the leftover cancel flag; otherwise MACHLISTE would stop at the first field of
  // every row.
  w.PSHOK();
  const QStringList lines = QString::fromLatin1(test::readFile(w.resultFile())).split("\r\n");
  // Header, condition, field names, two records, the count line and the empty piece after the last
  // CR LF.
  ASSERT_GE(lines.size(), 7);
  EXPECT_TRUE(lines[0].startsWith("Protokoll Datei-Recherche "));
  EXPECT_EQ(lines[1], "Suche nach alltrim(NAME) = \"Mei\" .or. OK");
  EXPECT_TRUE(lines[2].startsWith("PERSNR;AVNR;ANREDE;NAME;")) << lines[2].toStdString();
  // Each field name is followed by a semicolon, so the count equals the number of fields.
  EXPECT_EQ(lines[2].count(';'), DBSTRUC_DEVUDAZI().size());
  EXPECT_EQ(lines[3].section(';', 3, 3), "Meier");
  // The INNUNG value is quoted, with its quotes doubled, because it holds a semicolon and quotes.
  EXPECT_TRUE(lines[3].contains(";\"a;b \"\"c\"\"\";")) << "quoted, quotes doubled: " << lines[3].toStdString();
  EXPECT_EQ(lines[4].section(';', 3, 3), "") << "the record without a name, passed by OK";
  EXPECT_EQ(lines[4].count(';'), DBSTRUC_DEVUDAZI().size());
  EXPECT_EQ(lines[5], "2 übereinstimmende Merkmale gefunden.") << "the deleted record is not listed";
  // A second run replaces the file.
  w.PSHOK();
  EXPECT_EQ(QString::fromLatin1(test::readFile(w.resultFile())).count("Protokoll"), 1);
}

TEST_F(Query, RefusedConditionsAndTheTextReport) {
  FILT_WND w(nullptr);
  w.SETUP();
  auto* mle2 = w.controlAs<QPlainTextEdit>("MLE2");
  // Each of these conditions must be refused with the Filter box carrying the SETFILTER message.
  for (const char* bad : {"", "NAME = \"x\" OK", " alltrim(NAME) = \"Me\"ier\"", "FEHLT", " alltrim(OK) = \"T\""}) {
    test::boxes().clear();
    mle2->setPlainText(bad);
    w.PSHOK();
    ASSERT_FALSE(test::boxes().shown().isEmpty()) << bad;
    EXPECT_EQ(test::boxes().shown().last().caption, "Filter") << bad;
    EXPECT_TRUE(test::boxes().shown().last().text.contains("SETFILTER konnte in der Tabelle nicht ausgeführt werden.\r\n"));
  }
  // ReportCloser collects the text shown by the report window; CHK4 is off, so the run ends in the
  // text report.
  test::ReportCloser closer;
  mle2->setPlainText("\"Schul\" $ NAME");
  w.PSHOK();
  ASSERT_EQ(closer.texts.size(), 1);
  const QString report = closer.texts[0];
  // The result line's break, the added break and the empty header line of a text run give three
  // line breaks before the first field.
  EXPECT_TRUE(report.startsWith("Suchbegriff: \"Schul\" $ NAME\nResultat: 1 übereinstimmende Merkmale gefunden.\n\n\nPERSNR:"))
      << report.toStdString();
  EXPECT_TRUE(report.contains("\nNAME:Schulze\n"));
  // Each record block ends with 60 asterisks.
  EXPECT_TRUE(report.contains(QString(60, u'*')));
}

// A query list that fills the disk: the box names the full disk, and neither
// a cut list nor the file beside it is left; the list of an earlier query of
// that name stays as it was.
TEST_F(Query, AListThatFillsTheDiskLeavesNoHalfFile) {
  for (const bool csv : {true, false}) {
    // Both output formats must behave alike.
    SCOPED_TRACE(csv ? "CSV" : "TXT");
    FILT_WND w(nullptr);
    ASSERT_TRUE(w.SETUP());
    w.controlAs<QCheckBox>("CHK4")->setChecked(csv);
    w.controlAs<QPlainTextEdit>("MLE2")->setPlainText("\"Me\" $ NAME");
    const QString file = G().GCTEMPPFAD + (csv ? "ProtRechercheListe.CSV" : "ProtRechercheListe.TXT");
    // An earlier list under the same name, which must survive the failed run.
    test::writeFile(file, "alte Liste");
    test::boxes().clear();
    {
      test::FullDiskAfter full(200);
      w.PSHOK();
    }
    ASSERT_EQ(test::boxes().shown().size(), 1);
    EXPECT_EQ(test::boxes().shown()[0].caption, "Fehler");
    EXPECT_EQ(test::boxes().shown()[0].text, "Die Datei " + file + " kann nicht geschrieben werden (der Datenträger ist voll).\r\n"
                                             "Die Datei " + file + " wurde nicht erstellt.");
    // The old list is untouched, since the new one was never committed.
    EXPECT_EQ(test::readFile(file), "alte Liste");
    // No half-written file is left beside the name.
    EXPECT_FALSE(os::OutputFile::inProgress(file));
  }
}

TEST_F(Query, TheTableStaysOpenForOthers) {
  FILT_WND w(nullptr);
  w.SETUP();
  // Opened shared: another workstation may still open the table.
  EXPECT_TRUE(Table::open(data + "DEVUDAZI", {Driver::Cdx, false, false}) != nullptr);
  // The file dialog answers with a .txt file, which PSHWAHL refuses after it has already closed
  // the previous table.
  test::boxes().answerFile(data + "liste.txt");
  w.PSHWAHL(false);
  EXPECT_EQ(test::boxes().shown().last().text, "Falsche Datei " + (data + "liste.txt").toUpper());
  // So no table is open after the refused choice.
  EXPECT_EQ(w.table(), nullptr);
  w.controlAs<QPlainTextEdit>("MLE2")->setPlainText("OK");
  w.PSHOK();
  // With no table, OK only shows the Filter notice.
  EXPECT_EQ(test::boxes().shown().last().caption, "Filter");
}

} // namespace

namespace {

// MACHLISTE in CSV form for every field type: text trimmed, numbers with the field's two decimals
// and a comma, dates as dd.mm.yyyy, logicals as True or False, and memo line breaks as spaces.
TEST(ResultList, ValuesAreWrittenAsTheListShowsThem) {
  QTemporaryDir dir;
  const QString path = dir.filePath("WERTE");
  // One field of each type MACHLISTE handles: C, N with two decimals, D, L and M.
  ASSERT_TRUE(Table::create(path, {{"T", 'C', 12, 0}, {"N", 'N', 7, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"M", 'M', 10, 0}},
                            Driver::Cdx));
  auto t = Table::open(path, {Driver::Cdx, true, false});
  struct Row {
    const char* text;
    double n;
    QDate d;
    bool l;
    const char* memo;
    const char* csv;
  } rows[] = {
      {"  Mü;b ", 12.5, QDate(2024, 2, 1), true, "Zeile 1\r\nZeile 2", "\"Mü;b\";12,50;01.02.2024;True;Zeile 1 Zeile 2;"},
      {"x\"y", -3, QDate(), false, "", "\"x\"\"y\";-3,00;;False;;"},
      {"", 0, QDate(1999, 12, 31), false, "  ", ";0,00;31.12.1999;False;;"},
      // Texts a spreadsheet would run as formulas or read as numbers stay texts;
      // a negative number stays a number.
      {"=2+3", -1.5, QDate(), false, "@SUMME(A1)", "'=2+3;-1,50;;False;'@SUMME(A1);"},
      {"+1", 2, QDate(), false, "-2", "'+1;2,00;;False;'-2;"},
      {"-2;x", 0, QDate(), true, "=A1;B", "\"'-2;x\";0,00;;True;\"'=A1;B\";"},
  };
  // Each row is checked right after it is written, while the table stands on it; an empty date and
  // a memo of blanks both give empty cells.
  for (const Row& r : rows) {
    t->appendBlank();
    t->putString("T", QString::fromUtf8(r.text));
    t->putNumber("N", r.n);
    t->putDate("D", r.d);
    t->putLogical("L", r.l);
    t->putString("M", QString::fromUtf8(r.memo));
    const QString line = MACHLISTE(*t, true);
    EXPECT_EQ(line, QString::fromUtf8(r.csv) + "\r\n") << r.text;
    // The overload with an explicit field list gives the same line.
    EXPECT_EQ(MACHLISTE(*t, true, t->fields()), line);
  }
}

} // namespace
