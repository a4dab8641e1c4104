// The ESCAPE windows: the folder check of ESC_WND with its questions and
// number rules, a run from the window (repeat dialogs, owner call-back,
// Escape during the run), the parameter dialog and the export window.
#include "interfaces/escape/esc_wnd.h"
#include "interfaces/escape/escout_wnd.h"
#include "interfaces/escape/escpara_wnd.h"

#include "interfaces/escape/escape_testing.h"
#include "interfaces/escape/escapetables.h"
#include "settings/registry.h"
#include "testsupport/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace qv;
using namespace qv::escape;
using namespace qv::escape::testkit;

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

// An owner that records the protocols handed to the main window and the UPDATE calls.
struct Owner : test::ExchangeOwner, interfaces::UpdateOwner {
  // Counts the owner call-backs; a finished import is expected to call UPDATE exactly once.
  void UPDATE() override { ++updates; }
  int updates = 0;
};

// Reads a line edit or a label under that name; any other control, or none, gives an empty string.
QString text(desktop::Dialog& w, const char* name) {
  QWidget* c = w.control(QLatin1String(name));
  if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(c)) return l->text();
  return {};
}
// Dereferences the control directly, so the name must exist in the dialog.
bool enabled(desktop::Dialog& w, const char* name) { return w.control(QLatin1String(name))->isEnabled(); }

class EscapeWindows : public EscapeTest {
protected:
  // The fixed clock of 2024-03-15 14:25:01 is what makes the import protocol name end in
  // _20240315_142501.TXT.
  EscapeWindows() : EscapeTest(QDateTime(QDate(2024, 3, 15), QTime(14, 25, 1))) {}
  test::RegistrySandbox registry;
  void SetUp() override {
    EscapeTest::SetUp();
    // With GCBERUF "1" from EscapeTest, the tests expect the first entry here as the trade name
    // shown in TXT108; FACHRICHT values are checked against it.
    G().GABERUFE = {S("Energie- und Gebäudetechnik"), "Automatisierungstechnik", "Informations- und Telekommunikationstechnik",
                    "Systemelektronik", "Maschinen- und Antriebstechnik", "Geräte+Systemtechnik", S("Bürosystemtechnik")};
    G().GCIMEXPORTPFAD = folder;
  }
  void TearDown() override {
    setEscapeRepeatOpener({});
    EscapeTest::TearDown();
  }
  // An import folder with count participants (persons 1..count, each on the roll).
  void importFolder(int count, const QString& jahr = "2024", const QString& periode = "SOMMER",
                    const QString& trade = "Energie", bool lower = false) {
    // Person i has BAV_NR 1000+i and BAV_INTERN 1, and only person 2 is marked WIEDERHOLE. That
    // makes person 2 match an examinee with AVNR "1002_1" in the run tests.
    QVector<Row> roll, teil, adress;
    for (int i = 1; i <= count; ++i) {
      roll << Row{{"PERSNUMMER", i}, {"BAV_NR", 1000 + i}, {"BAV_INTERN", 1}};
      adress << Row{{"PERSNUMMER", i}, {"NAME1", QStringLiteral("Name%1").arg(i)}, {"VNAME", "V"}};
      teil << Row{{"PERSNUMMER", i}, {"P_NUMMER", 1},           {"LFD_NUMMER", i},      {"WIEDERHOLE", i == 2 ? 1 : 0},
                  {"JAHR", jahr},    {"PERIODE", periode},      {"PR_KREIS", S("Köln")}, {"PRUEF_ART", S("Zwischenprüfung")},
                  {"FACHRICHT", trade}};
    }
    // All six tables are written, even the empty ones, because removing any one of them refuses
    // the folder.
    writePh(folder, "PHLLROLL", roll);
    writePh(folder, "PHADRESS", adress);
    writePh(folder, "PHBETRIE", {});
    writePh(folder, "PHPRTEIL", teil);
    writePh(folder, "PHPRNIED", {});
    writePh(folder, "PHPRBETE", {});
    // Lower-case names check that the folder check finds the files whatever their case.
    if (lower)
      for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::rename(folder + f, folder + f.toLower());
  }
};

TEST_F(EscapeWindows, FolderCheckShowsTheHeadAndEnablesTheRun) {
  importFolder(10, "2024", "SOMMER", "Energie", true);  // names as a Windows copy may have them
  G().GCIMEXPORTPFAD = " " + folder.chopped(1);         // a stored folder without its separator
  Owner owner;
  ESC_WND w(&owner);
  EXPECT_FALSE(enabled(w, "PSHOK"));  // before any check
  // Matching year, season and trade raise no question, so SETUP shows no box at all.
  ASSERT_TRUE(w.SETUP());
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << test::boxes().captions().join("|").toStdString();
  EXPECT_TRUE(enabled(w, "PSHOK"));
  // With 10 participants the window expects the count 10 and two digits, the length of "10".
  EXPECT_EQ(text(w, "TXT101"), "10");
  EXPECT_EQ(text(w, "TXT104"), S("Köln"));
  EXPECT_EQ(text(w, "TXT105"), S("Zwischenprüfung"));
  EXPECT_EQ(text(w, "TXT106"), "2024");
  EXPECT_EQ(text(w, "TXT107"), "SOMMER");
  EXPECT_EQ(text(w, "TXT108"), S("Energie- und Gebäudetechnik"));
  EXPECT_EQ(text(w, "SLE5"), "2");
  EXPECT_EQ(text(w, "SLE6"), "2");
  test::screenshot(&w, "esc_wnd");
  // The start number is lowered so that the last number fits five digits.
  auto* start = w.controlAs<QLineEdit>("SLE1");
  start->setText("");
  // The keys arrive one by one, so only the last one exceeds the range. The window is expected to
  // lower the start to 99989, so that start plus the count of 10 reaches 99999, and to show five
  // digits.
  QTest::keyClicks(start, "99995");
  EXPECT_EQ(text(w, "SLE1"), "99989");
  EXPECT_EQ(text(w, "SLE5"), "5");
  // Automatic numbers off and on again: the digits of the count.
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_FALSE(enabled(w, "SLE1"));
  EXPECT_EQ(text(w, "SLE5"), "");
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_EQ(text(w, "SLE1"), "1");
  EXPECT_EQ(text(w, "SLE5"), "2");
}

// Only one file is absent per round: its bytes are restored at the end of the loop. A single
// "Hinweis" box must name it followed by CRLF.
TEST_F(EscapeWindows, EveryMissingFileRefusesTheFolder) {
  importFolder(3);
  for (const QString& name : importFiles()) {
    const QString path = folderFile(folder, name);
    const QByteArray bytes = test::readFile(path);
    QFile::remove(path);
    test::boxes().clear();
    ESC_WND w(nullptr);
    w.SETUP();
    EXPECT_FALSE(enabled(w, "PSHOK")) << name.toStdString();
    ASSERT_EQ(test::boxes().captions(), QStringList{"Hinweis"}) << name.toStdString();
    EXPECT_TRUE(test::boxes().shown()[0].text.contains(name + "\r\n")) << name.toStdString();
    test::writeFile(path, bytes);
  }
}

TEST_F(EscapeWindows, QuestionsOfTradeYearAndSeason) {
  struct Case {
    const char* name;
    QString jahr, periode, trade;
    QList<int> answers;
    QStringList captions;
    bool runnable;
    QString year, season;
  };
  // Answers are queued in the order the boxes ask. For example, HERBST answered Yes becomes WINTER
  // and period 2024WI, another year answered Yes becomes the clock's 2024, and a two-digit year
  // answered No adds a "Hinweis" and leaves the run disabled.
  const QVector<Case> cases = {
      {"other trade, no", "2024", "SOMMER", "Informationstechnik", {desktop::No}, {"Anderer Fachbereich"}, false, "2024", "SOMMER"},
      {"trade part of the name", "2024", "SOMMER", S("gebäudetechnik"), {}, {}, true, "2024", "SOMMER"},
      {"other year, yes", "2023", "SOMMER", "Energie", {desktop::Yes}, {"Umgehung !"}, true, "2024", "SOMMER"},
      {"other year, no", "2023", "SOMMER", "Energie", {desktop::No}, {"Umgehung !"}, true, "2023", "SOMMER"},
      {"autumn, yes", "2024", "HERBST", "Energie", {desktop::Yes}, {"Umgehung !"}, true, "2024", "WINTER"},
      {"spring, yes", "2024", S("FRÜHJAHR"), "Energie", {desktop::Yes}, {"Umgehung !"}, true, "2024", "SOMMER"},
      {"spring, no", "2024", S("FRÜHJAHR"), "Energie", {desktop::No}, {"Umgehung !"}, false, "2024", S("FRÜHJAHR")},
      {"unusable season", "2024", "SONNTAG", "Energie", {}, {"Hinweis"}, false, "2024", "SONNTAG"},
      {"summer among other words", "2024", "SOMMER 1", "Energie", {}, {}, true, "2024", "SOMMER 1"},
      {"year of two digits, kept", "24", "SOMMER", "Energie", {desktop::No}, {"Umgehung !", "Hinweis"}, false, "24",
       "SOMMER"},
  };
  for (const Case& c : cases) {
    importFolder(3, c.jahr, c.periode, c.trade);
    test::boxes().clear();
    for (int a : c.answers) test::boxes().answer(a);
    ESC_WND w(nullptr);
    w.SETUP();
    EXPECT_EQ(test::boxes().captions(), c.captions) << c.name;
    EXPECT_EQ(enabled(w, "PSHOK"), c.runnable) << c.name;
    if (c.runnable) {
      // The period is the year plus the first two letters of the season, so "2024" and "SOMMER 1"
      // give "2024SO"; it must always be four digits followed by SO or WI.
      EXPECT_EQ(w.options().period(), c.year + c.season.left(2)) << c.name;
      EXPECT_TRUE(QRegularExpression("^\\d{4}(SO|WI)$").match(w.options().period()).hasMatch()) << c.name;
    }
    // Trimmed because only the year field is compared without padding.
    EXPECT_EQ(text(w, "TXT106").trimmed(), c.year) << c.name;
    EXPECT_EQ(text(w, "TXT107"), c.season) << c.name;
  }
}

TEST_F(EscapeWindows, RunFromTheWindowWithRepeatersAndEscape) {
  importFolder(3);
  // An examinee with AVNR "1002_1" already exists, so the repeater, person 2, goes through the
  // repeat dialog instead of being appended.
  test::addExaminee(dir.path(), {{"AVNR", "1002_1"}, {"NAME", "Wiederholer"}});
  Owner owner;
  ESC_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  int dialogs = 0;
  // This replaces the real dialog. Escape pressed inside it must only raise GLABBRUCH and leave
  // the window open, and returning 1 reports a created repeat record.
  setEscapeRepeatOpener([&](Window* o, const EscapeRepeat& e, int part) {
    EXPECT_EQ(o, &w);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(e.name, "Wiederholer");
    ++dialogs;
    // Escape while the run is under way: the first asks it to stop, the window stays.
    w.PSHCANCEL();
    EXPECT_TRUE(G().GLABBRUCH);
    EXPECT_FALSE(w.isEnded());
    return 1;
  });
  test::boxes().clear();
  // The expected result of the run: one dialog, one UPDATE, counts of 3 and 3, one opened
  // protocol, and GLABBRUCH cleared again afterwards.
  w.PSHOK();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(owner.updates, 1);
  EXPECT_EQ(text(w, "TXT102"), "3");
  EXPECT_EQ(text(w, "TXT103"), "3");  // two appended, one repeat record
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_TRUE(enabled(w, "PSHPROT"));
  ASSERT_EQ(owner.opened.size(), 1);
  EXPECT_TRUE(owner.opened[0].contains("Prot_ESCAPE_IMP_20240315_142501.TXT"));
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Wichtiger Hinweis", S("Wiederholungsprüfung"), "FERTIG !"}));
  EXPECT_FALSE(G().GLABBRUCH);
  EXPECT_FALSE(w.isEnded());
  test::screenshot(&w, "esc_wnd_after_run");
}

TEST_F(EscapeWindows, ASecondEscapeClosesTheWindowWhenTheRunHasStopped) {
  importFolder(3);
  test::addExaminee(dir.path(), {{"AVNR", "1002_1"}, {"NAME", "Wiederholer"}});
  Owner owner;
  ESC_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  // A second Escape inside the run must not end the window while the loop is running; returning 0
  // reports that no repeat record was created.
  setEscapeRepeatOpener([&](Window*, const EscapeRepeat&, int) {
    w.PSHCANCEL();
    w.PSHCANCEL();
    EXPECT_FALSE(w.isEnded());  // not under the running loop
    return 0;
  });
  // The window ends only after PSHOK returns, and no protocol is handed to the owner.
  w.PSHOK();
  EXPECT_TRUE(w.isEnded());
  EXPECT_FALSE(G().GLABBRUCH);
  EXPECT_TRUE(owner.opened.isEmpty());
}

TEST_F(EscapeWindows, ParameterDialogFillsValidatesAndSaves) {
  struct ParamOwner : Owner, EscapeParamOwner {
    // Counts reloads; saving is expected to reload the parameters once.
    bool HOLEESCPARA() override {
      ++loads;
      return true;
    }
    int loads = 0;
  } owner;
  ESCPARA_WND w(&owner);
  ASSERT_TRUE(w.SETUP({}, {}));
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
  test::boxes().clear();
  // On empty fields the standard values are filled in without a question, for example SLE5 115,
  // SLE14 212 and SLE18 232.
  w.PSHSTANDARD();  // empty fields: no question
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(enabled(w, "PSHSAVE"));
  EXPECT_EQ(text(w, "SLE5"), "115");
  EXPECT_EQ(text(w, "SLE14"), "212");
  EXPECT_EQ(text(w, "SLE18"), "232");
  test::screenshot(&w, "escpara_wnd");
  // An empty or whitespace-only field disables saving; any value enables it again.
  w.controlAs<QLineEdit>("SLE13")->clear();
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
  w.controlAs<QLineEdit>("SLE13")->setText("   ");
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
  w.controlAs<QLineEdit>("SLE13")->setText("299");
  EXPECT_TRUE(enabled(w, "PSHSAVE"));
  // Now that the fields hold values, the question counts them (13) and the answer No keeps 299.
  test::boxes().answer(desktop::No);
  w.PSHSTANDARD();
  EXPECT_EQ(test::boxes().shown().last().text,
            S("13 Felder enthalten Werte !\r\nSollen die Felder durch die Standard-Vorgaben überschrieben werden ?"));
  EXPECT_EQ(text(w, "SLE13"), "299");
  w.PSHSAVE();
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
  EXPECT_EQ(owner.loads, 1);
  // Expected storage: part 1 as five values each followed by ';', part 2 as eight values with no
  // trailing ';'.
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Escape1"), "111;112;113;114;115;");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Escape2"), "111;112;299;212;221;222;231;232");
  // Set up from lists: the fields show them, saving waits for a change.
  ESCPARA_WND again(&owner);
  // Set up from the stored lists, the fields show 299 and saving stays disabled until a change.
  again.SETUP(readEscapeParams().part1, readEscapeParams().part2);
  EXPECT_EQ(text(again, "SLE13"), "299");
  EXPECT_FALSE(enabled(again, "PSHSAVE"));
}

TEST_F(EscapeWindows, ExportWindowFirstUseAndComparison) {
  writePh(folder, "PHPRNIED", {});
  writePh(folder, "PHPRBETE", {});
  writePh(folder, "PHPRTEIL", {{{"PERSNUMMER", 1}, {"JAHR", "2024"}, {"PERIODE", "SOMMER"}, {"PR_KREIS", S("Köln")},
                                {"PRUEF_ART", S("Zwischenprüfung")}}});
  test::addExaminee(dir.path(), {{"AVNR", "1_1"}, {"JAHR", "2024SO"}, {"BERUF", "1"}});
  Owner owner;
  ESCOUT_WND w(&owner);
  // First use: no parameters; the dialog opens and is closed unsaved.
  bool dialogSeen = false;
  // SETUP opens the parameter dialog modally. The 5 ms timer fires inside that modal loop, finds
  // the dialog as the active modal widget and cancels it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = dynamic_cast<ESCPARA_WND*>(QApplication::activeModalWidget())) {
      dialogSeen = true;
      poll.stop();
      dialog->PSHCANCEL();
    }
  });
  poll.start(5);
  ASSERT_TRUE(w.SETUP());
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(test::boxes().captions(),
            (QStringList{"Fehlerhafte ESC-Parameter", "ESCAPE-Parameter", "Fehlerhafte ESC-Parameter",
                         "Fehlerhafte ESC-Parameter"}));  // each comparison asks again
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_EQ(text(w, "TXT101"), "1");
  EXPECT_EQ(text(w, "TXT102"), "1");
  // The test expects SETUP to have written PZPRNIED.DBF into the folder.
  EXPECT_TRUE(QFile::exists(folder + "PZPRNIED.DBF"));
  // With parameters the comparison passes.
  saveEscapeParams(nullptr, defaultPart1(), defaultPart2());
  ASSERT_TRUE(w.HOLEESCPARA());
  w.VERGLEICH();
  EXPECT_TRUE(enabled(w, "PSHOK"));
  EXPECT_EQ(text(w, "TXT1"), S("Das könnte passen ! Klicken Sie den OK-Button !"));
  // Part 2 does not fit a "Zwischenprüfung".
  w.controlAs<QCheckBox>("CHK4")->click();
  EXPECT_EQ(w.controlAs<QCheckBox>("CHK4")->text(), "Davuzodizavirur Teil 2  [1]");
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_EQ(text(w, "TXT102"), "0");
  w.controlAs<QCheckBox>("CHK4")->click();
  test::screenshot(&w, "escout_wnd");
  // The run: nothing to write for an examinee without result, the protocol opens.
  test::boxes().clear();
  // The examinee has no result, so the only box is "Fertig", and the export protocol is handed to
  // the owner once.
  w.PSHOK();
  EXPECT_EQ(test::boxes().captions(), QStringList{"Fertig"});
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_TRUE(enabled(w, "PSHPROT"));
  EXPECT_TRUE(enabled(w, "PSHCANCEL"));
  ASSERT_EQ(owner.opened.size(), 1);
  EXPECT_TRUE(owner.opened[0].contains("Prot_ESCAPE_EXP_"));
}

// The IT trades are refused before anything else: with or without stored
// parameters the refusal is the only box, and no parameter dialog opens.
TEST_F(EscapeWindows, ExportWindowRefusesTheItTrades) {
  // Each of trades "6" and "7" is tried with and without stored parameters. SETUP must return
  // false with only the "Schnittstelle" box, and the polling timer must never find a parameter
  // dialog.
  for (const bool withParameters : {false, true}) {
    SCOPED_TRACE(withParameters ? "with parameters" : "first use, no parameters");
    if (withParameters) saveEscapeParams(nullptr, defaultPart1(), defaultPart2());
    for (const char* trade : {"6", "7"}) {
      G().GCBERUF = trade;
      test::boxes().clear();
      bool dialogSeen = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<ESCPARA_WND*>(QApplication::activeModalWidget())) {
          dialogSeen = true;
          dialog->PSHCANCEL();
        }
      });
      poll.start(5);
      ESCOUT_WND w(nullptr);
      EXPECT_FALSE(w.SETUP());
      poll.stop();
      EXPECT_FALSE(dialogSeen);
      EXPECT_EQ(test::boxes().captions(), QStringList{"Schnittstelle"});
    }
  }
}

} // namespace
