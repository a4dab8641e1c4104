// The weighting editor offscreen: opening on the current part-1 table,
// creating a missing one, part-2 fields, the description line, change
// tracking, saving with its warnings and questions, standard values, masters
// by double-click, the group list, the print of the window, screenshots.
#include "weights/konfig_wnd.h"

#include "weights/commands.h"

#include "maintenance/shellhooks.h"
#include "platform/print/engine.h"
#include "platform/print/model.h"
#include "testsupport/screenshot.h"
#include "weights/tasktable.h"
#include "weights/weights_testing.h"
#include "weights/windowprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::weights;

namespace {

class Konfig : public test::DataPathTest {
protected:
  std::vector<QString> opened;
  PathOpener previous;

  void SetUp() override {
    test::DataPathTest::SetUp();
    // The six coming periods are present: opening the editor makes none.
    for (const char* p : {"2024WI", "2025SO", "2025WI", "2026SO", "2026WI", "2027SO"})
      test::writeFile(data + p + "/Liesmich.Txt");
    previous = setPathOpener([this](desktop::Window*, const QString& p) { opened.push_back(p); });
  }
  void TearDown() override {
    setPathOpener(previous);
    print::setPrinterFactory({});
    test::DataPathTest::TearDown();
  }
  // A part-1 or part-2 table with values in every position.
  void fullTable(const QString& relative) {
    QVector<std::array<QString, 3>> r;
    for (int k = 1; k <= 25; ++k) r.push_back({QString::number(k), "Zeile " + QString::number(k), "20"});
    r.push_back({"", kTalkPhase, "50"});
    r.push_back({"", kTalkPhase, "50"});
    for (int g = 1; g <= 5; ++g) r.push_back({"GR" + QString::number(g), "Gruppe " + QString::number(g), "20"});
    weightTable(relative, r);
  }
  static QString text(KONFIG_WND& w, const char* label) { return w.controlAs<QLabel>(QLatin1String(label))->text(); }
  static QCheckBox* box(KONFIG_WND& w, const char* name) { return w.controlAs<QCheckBox>(QLatin1String(name)); }
  static bool saveEnabled(KONFIG_WND& w) { return w.control("PSHSAVE")->isEnabled(); }
};

TEST_F(Konfig, OpensOnTheCurrentPartOneTable) {
  fullTable("2024SO/G12024SO1.DBF");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  EXPECT_TRUE(captions().isEmpty()) << captions().join(" | ").toStdString();
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO1.DBF");
  EXPECT_EQ(text(w, "TXT104"), "2024SO * Teil 1 * Energie- und Gebäudetechnik");
  EXPECT_EQ(w.sle(1)->text(), "1");
  EXPECT_EQ(w.sle(75)->text(), "20");
  EXPECT_EQ(w.sle(76)->text(), "50");
  EXPECT_EQ(w.sle(86)->text(), "Gruppe 5");
  EXPECT_FALSE(saveEnabled(w));
  EXPECT_FALSE(w.changed());
  EXPECT_FALSE(box(w, "CHK3")->isEnabled());
  EXPECT_EQ(w.controlAs<QDateEdit>("DTP1")->maximumDate(), QDate(2026, 3, 12));  // today + 730 days
  test::screenshot(&w, "KONFIG_WND_teil1");

  // Edits count; "Ende" shows the notice once, the second closes.
  w.sle(3)->setText("30");
  EXPECT_TRUE(saveEnabled(w));
  w.PSHCANCEL();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_FALSE(w.isEnded());
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
}

// The current period's folder is a link: F3 names the link, in one box,
// before anything says a table is missing.
TEST_F(Konfig, ALinkedPeriodFolderIsNamedFirstAndAlone) {
  fullTable("Woanders/G12024SO1.DBF");
  ASSERT_TRUE(QFile::link(data + "Woanders", data + "2024SO"));
  KONFIG_WND w(nullptr);
  EXPECT_FALSE(w.SETUP());
  ASSERT_EQ(captions(), QStringList{"Zeitraum-Ordner"});
  const QString text = test::boxes().shown().first().text;
  EXPECT_TRUE(text.contains("2024SO")) << text.toStdString();
  EXPECT_TRUE(text.contains("Verknüpfung")) << text.toStdString();
}

TEST_F(Konfig, AFailedLoadKeepsTheOldNameAndWarnsOnceOnLeaving) {
  fullTable("2024SO/G12024SO1.DBF");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2025, 1, 1));
  test::boxes().answer(desktop::No);  // do not create the missing table
  w.PSHHOLE();
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Die Gruppendatei ist nicht vorhanden"}));
  EXPECT_TRUE(w.sle(1)->text().isEmpty());
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO1.DBF");
  w.sle(1)->setText("1-3");
  EXPECT_FALSE(saveEnabled(w));
  test::boxes().clear();
  w.PSHCANCEL();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_FALSE(w.isEnded());
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
}

TEST_F(Konfig, AMissingTableIsCreatedOnYesAndRefusedOnNo) {
  {
    KONFIG_WND w(nullptr);
    test::boxes().answer(desktop::No);
    EXPECT_FALSE(w.SETUP());
    ASSERT_EQ(captions(), (QStringList{"Hinweis", "Die Gruppendatei ist nicht vorhanden"}));
    EXPECT_EQ(test::boxes().shown()[1].text,
              "Die Gruppen-Datei\r\n" + data +
                  "2024SO/G12024SO1.DBF\r\nfür die Bewertung fehlt, oder wurde nicht erstellt !\r\n"
                  "Kopieren Sie die entsprechende Gruppen-Datei manuell in den aktuellen Jahrespfad\r\n"
                  "oder erzeugen Sie eine neue Datei");
    EXPECT_FALSE(QFileInfo::exists(data + "2024SO/G12024SO1.DBF"));
  }
  test::boxes().clear();
  KONFIG_WND w(nullptr);
  test::boxes().answer(desktop::Yes);
  ASSERT_TRUE(w.SETUP());
  ASSERT_EQ(captions(), (QStringList{"Hinweis", "Info"}));
  EXPECT_EQ(test::boxes().shown()[1].text, "Bin im Pfad\r\n" + data + "2024SO/");
  EXPECT_TRUE(QFileInfo::exists(data + "2024SO/G12024SO1.DBF"));
  EXPECT_EQ(records("2024SO/G12024SO1.DBF").size(), 0);
  // The new period folder has no marker: the period still counts as missing.
  EXPECT_FALSE(QFileInfo::exists(data + "2024SO/Liesmich.Txt"));
}

// A table the clerk let the window create when it opened is his own new one:
// filled in and saved in the same window, no question to overwrite "die
// bestehende Gruppen-Datei"; a window opened later on it asks, as for every
// table it did not make.
TEST_F(Konfig, ATableTheWindowMadeIsSavedWithoutAskingToOverwriteIt) {
  KONFIG_WND w(nullptr);
  test::boxes().answer(desktop::Yes);  // create the missing table
  ASSERT_TRUE(w.SETUP());
  ASSERT_EQ(records("2024SO/G12024SO1.DBF").size(), 0);
  w.PSHSTANDARD();
  for (int g = 1; g <= 5; ++g)
    for (int n : rowWeightFields(g)) w.sle(n)->setText("20");
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_EQ(test::boxes().shown().value(0).text, "Die Daten wurden gespeichert !");
  EXPECT_EQ(records("2024SO/G12024SO1.DBF").size(), 32);

  KONFIG_WND later(nullptr);
  ASSERT_TRUE(later.SETUP());
  later.sle(1)->setText("1-5");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  later.PSHSAVE();
  EXPECT_EQ(captions(), (QStringList{"Achtung", "Hinweis"}));
  EXPECT_EQ(test::boxes().shown().value(1).text, "Die Daten wurden nicht gespeichert !");
}

TEST_F(Konfig, PartTwoGreysGroupFiveAndTheTalksAndTradesSixAndSevenHaveNoA) {
  fullTable("2024SO/G12024SO1.DBF");
  fullTable("2024SO/G22024SO1A.DBF");
  fullTable("2024SO/G22024SO6.DBF");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  box(w, "CHK2")->click();
  EXPECT_TRUE(box(w, "CHK3")->isChecked());
  EXPECT_EQ(box(w, "CHK2")->text(), "Davuzodizavirur Teil 2  [1]");
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G22024SO1A.DBF");  // the part's table is loaded at once
  w.PSHHOLE();
  EXPECT_EQ(text(w, "TXT104"), "2024SO * Teil 2 * VO2008 * Energie- und Gebäudetechnik");
  for (int n : {61, 75, 76, 77, 86, 87}) {
    EXPECT_FALSE(w.sle(n)->isEnabled()) << n;
    EXPECT_TRUE(w.sle(n)->text().isEmpty()) << n;
    EXPECT_EQ(desktop::backgroundOf(w.sle(n)), G().GOBRUSHGRAU) << n;
  }
  EXPECT_FALSE(saveEnabled(w));
  test::screenshot(&w, "KONFIG_WND_teil2");

  // Trade 6: the variant box goes off and the name has no "A".
  auto* cb = w.controlAs<QComboBox>("CB1");
  cb->setCurrentIndex(5);
  w.LISTBOXSELECT();
  EXPECT_FALSE(box(w, "CHK3")->isEnabled());
  EXPECT_FALSE(box(w, "CHK3")->isChecked());
  w.PSHHOLE();
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G22024SO6.DBF");
  EXPECT_EQ(text(w, "TXT104"), "2024SO * Teil 2 * VO1999 * Geräte+Systemtechnik");  // as the part-2 window says for IT

  // Back to part 1 of trade 1: the fields are yellow and hold the loaded values again.
  cb->setCurrentIndex(0);
  w.LISTBOXSELECT();
  box(w, "CHK2")->click();
  w.PSHHOLE();
  EXPECT_TRUE(w.sle(86)->isEnabled());
  EXPECT_EQ(w.sle(86)->text(), "Gruppe 5");
  EXPECT_EQ(desktop::backgroundOf(w.sle(86)), G().GOBRUSHGELB);
}

// Ticking "Teil 2" switches the window to part 2's table: its rows and its
// name under "aktuelle Datei" (group 5 and the talks empty and locked), so
// that a save writes part 2's rows into part 2's table and sums part 2's
// groups alone; part 1's table keeps its records. A part-2 table that is
// missing is offered for creation with its name; declined, the window stays
// on part 1 (box, rows and name). Unsaved edits give the notice first, and
// the box stays on part 1.
TEST_F(Konfig, TickingPartTwoSwitchesTheWindowToPartTwosTable) {
  fullTable("2024SO/G12024SO1.DBF");
  const auto part1 = records("2024SO/G12024SO1.DBF");
  // Part 2 whose sums hold: rows of 20 in groups 1 to 4, the groups 50, 20, 20, 10.
  QVector<std::array<QString, 3>> r;
  for (int k = 1; k <= 25; ++k)
    r.push_back(k <= 20 ? std::array<QString, 3>{QString::number(k), "T2 Zeile " + QString::number(k), "20"}
                        : std::array<QString, 3>{});
  r.push_back({"", kTalkPhase, ""});
  r.push_back({"", kTalkPhase, ""});
  const char* groupWeights[] = {"50", "20", "20", "10"};
  for (int g = 1; g <= 5; ++g)
    r.push_back(g <= 4 ? std::array<QString, 3>{"GR" + QString::number(g), "T2 Gruppe " + QString::number(g),
                                                 groupWeights[g - 1]}
                       : std::array<QString, 3>{"GR5", "", ""});
  weightTable("2024SO/G22024SO1A.DBF", r);
  {
    KONFIG_WND w(nullptr);
    ASSERT_TRUE(w.SETUP());
    test::boxes().clear();
    box(w, "CHK2")->click();
    EXPECT_TRUE(captions().isEmpty()) << captions().join(", ").toStdString();
    EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G22024SO1A.DBF");
    EXPECT_EQ(text(w, "TXT104"), "2024SO * Teil 2 * VO2008 * Energie- und Gebäudetechnik");
    EXPECT_EQ(w.sle(2)->text(), "T2 Zeile 1");
    EXPECT_EQ(w.sle(78)->text(), "T2 Gruppe 1");
    for (int n : {61, 76, 77, 86, 87}) EXPECT_TRUE(w.sle(n)->text().isEmpty()) << n;
    EXPECT_FALSE(w.changed());
    // A save: no sum warning (part 1's fifth group is not in the window), the
    // question names part 2's table, part 1's table is untouched.
    w.sle(2)->setText("Fachgespräch");
    test::boxes().clear();
    test::boxes().answer(desktop::Yes);
    w.PSHSAVE();
    EXPECT_EQ(captions(), (QStringList{"Achtung", "Hinweis"}));
    EXPECT_EQ(test::boxes().shown()[0].text, "Die bestehende Gruppen-Datei\r\n" + data +
                                                 "2024SO/G22024SO1A.DBF\r\nsoll überschrieben werden !\r\n\r\n"
                                                 "Datei überschreiben ?");
    const auto saved = records("2024SO/G22024SO1A.DBF");
    ASSERT_EQ(saved.size(), 32);
    EXPECT_EQ(saved[0], (std::array<QString, 3>{"1", "Fachgespräch", "20"}));
    EXPECT_EQ(saved[24], (std::array<QString, 3>{"", "", ""}));
    EXPECT_EQ(saved[27], (std::array<QString, 3>{"GR1", "T2 Gruppe 1", "50"}));
    EXPECT_EQ(saved[31], (std::array<QString, 3>{"GR5", "", ""}));
    EXPECT_EQ(records("2024SO/G12024SO1.DBF"), part1);

    // Back to part 1: its rows again, group 5 editable.
    box(w, "CHK2")->click();
    EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO1.DBF");
    EXPECT_EQ(w.sle(86)->text(), "Gruppe 5");
    EXPECT_TRUE(w.sle(86)->isEnabled());

    // Unsaved edits: the notice, and the window stays on part 1.
    w.sle(1)->setText("9");
    test::boxes().clear();
    box(w, "CHK2")->click();
    EXPECT_EQ(captions(), QStringList{"Hinweis"});
    EXPECT_FALSE(box(w, "CHK2")->isChecked());
    EXPECT_EQ(box(w, "CHK2")->text(), "Davuzodizavirur Teil 1  [2]");
    EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO1.DBF");
    EXPECT_EQ(w.sle(1)->text(), "9");
  }
  // Trade 2's part-2 table is missing: the question names it; No keeps part 1.
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  fullTable("2024SO/G12024SO2.DBF");
  w.controlAs<QComboBox>("CB1")->setCurrentIndex(1);
  w.LISTBOXSELECT();
  w.PSHHOLE();
  ASSERT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO2.DBF");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  box(w, "CHK2")->click();
  ASSERT_EQ(captions(), (QStringList{"Hinweis", "Die Gruppendatei ist nicht vorhanden"}));
  EXPECT_EQ(test::boxes().shown()[0].text, "Die Gruppen-Datei für die Bewertung bzw. der Ordner fehlt.\r\n" + data +
                                               "2024SO/G22024SO2A.DBF\r\n\r\nSoll diese Datei/Ordner jetzt "
                                               "automatisch angelegt werden ?");
  EXPECT_FALSE(box(w, "CHK2")->isChecked());
  EXPECT_FALSE(box(w, "CHK3")->isEnabled());
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO2.DBF");
  EXPECT_EQ(w.sle(86)->text(), "Gruppe 5");
  EXPECT_FALSE(w.changed());
  EXPECT_FALSE(QFileInfo::exists(data + "2024SO/G22024SO2A.DBF"));
  // Yes: the table is made and named, its fields empty.
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Ok);  // "Info"
  box(w, "CHK2")->click();
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Info"}));
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G22024SO2A.DBF");
  EXPECT_TRUE(w.sle(2)->text().isEmpty());
  EXPECT_TRUE(box(w, "CHK2")->isChecked());
}

// The window says where part 2 wants its professional discussion.
TEST_F(Konfig, TheWindowSaysTheDiscussionIsGroupOnesLastWeightedRow) {
  fullTable("2024SO/G12024SO1.DBF");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(text(w, "TXT105"), "Teil 2: Das Fachgespräch muss die letzte Zeile der Gruppe 1 mit einem Gewicht (%) "
                               "sein, ohne leere Zeile davor.");
}

// An IT workstation (trade 6) edits trade 1's table of the regulation of
// July 2008: "Hole Gruppendatei" and the reload after "Speichern" read and
// check G22027SO1A, never ask for the 2003 table G22027SO1 it does not use.
TEST_F(Konfig, AnITWorkstationEditsTheTableOfTheRegulationTicked) {
  G().GCBERUF = "6";
  fullTable("2027SO/G12027SO6.DBF");
  fullTable("2027SO/G22027SO1A.DBF");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP("2027SO"));
  auto* cb = w.controlAs<QComboBox>("CB1");
  cb->setCurrentIndex(0);
  w.LISTBOXSELECT();
  box(w, "CHK2")->click();
  if (!box(w, "CHK3")->isChecked()) box(w, "CHK3")->click();
  test::boxes().clear();
  w.PSHHOLE();
  EXPECT_EQ(text(w, "TXT101"), data + "2027SO/G22027SO1A.DBF");
  EXPECT_TRUE(captions().isEmpty()) << captions().join(", ").toStdString();
  // (The fixture's group weights draw a sum warning first: answered OK.)
  test::boxes().answer(desktop::Ok);
  test::boxes().answer(desktop::Yes);
  w.PSHSAVE();
  EXPECT_FALSE(captions().contains("Fehlende Gruppendatei")) << captions().join(", ").toStdString();
  EXPECT_EQ(captions().mid(captions().size() - 2), (QStringList{"Achtung", "Hinweis"}));
  EXPECT_EQ(test::boxes().shown().last().text, "Die Daten wurden gespeichert !");
  EXPECT_EQ(text(w, "TXT101"), data + "2027SO/G22027SO1A.DBF");
}

TEST_F(Konfig, SavingWarnsAsksAndWritesTheTable) {
  weightTable("2024SO/G12024SO1.DBF", {});
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  for (int n = 1; n <= 87; ++n) w.sle(n)->setText(n % 3 == 0 ? "19" : "x");
  test::boxes().clear();
  test::boxes().answer(desktop::Ok);
  for (int i = 0; i < 5; ++i) test::boxes().answer(desktop::Ok);
  test::boxes().answer(desktop::No);
  w.PSHSAVE();
  QStringList expected{"Fehler: Gruppen sind ungleich 100%"};
  for (int g = 1; g <= 5; ++g) expected << QStringLiteral("Fehler: Gruppe %1 ist ungleich 100%").arg(g);
  expected << "Achtung" << "Hinweis";
  EXPECT_EQ(captions(), expected);
  EXPECT_EQ(test::boxes().shown()[6].text, "Die bestehende Gruppen-Datei\r\n" + data +
                                               "2024SO/G12024SO1.DBF\r\nsoll überschrieben werden !\r\n\r\nDatei überschreiben ?");
  EXPECT_EQ(test::boxes().shown()[7].text, "Die Daten wurden nicht gespeichert !");
  EXPECT_EQ(records("2024SO/G12024SO1.DBF").size(), 0);
  EXPECT_TRUE(w.changed());

  // Standard values and valid rows: no warning; Yes saves 32 records and reloads.
  for (int g = 1; g <= 5; ++g)
    for (int n : rowWeightFields(g)) w.sle(n)->setText("20");
  w.PSHSTANDARD();
  EXPECT_EQ(w.sle(78)->text(), "Planung");
  EXPECT_EQ(w.sle(87)->text(), "20");
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(captions(), (QStringList{"Achtung", "Hinweis"}));
  EXPECT_EQ(test::boxes().shown()[1].text, "Die Daten wurden gespeichert !");
  EXPECT_EQ(records("2024SO/G12024SO1.DBF").size(), 32);
  EXPECT_EQ(records("2024SO/G12024SO1.DBF")[31], (std::array<QString, 3>{"GR5", "Übergabe", "20"}));
  EXPECT_FALSE(w.changed());
  EXPECT_FALSE(saveEnabled(w));

  // Another year whose table exists: the question names both files.
  weightTable("2025SO/G12025SO1.DBF", {});
  w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2025, 1, 1));
  w.sle(1)->setText("1-5");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  w.PSHSAVE();
  ASSERT_EQ(captions(), (QStringList{"Achtung", "Hinweis"}));
  EXPECT_EQ(records("2025SO/G12025SO1.DBF").size(), 0);
  EXPECT_EQ(test::boxes().shown()[0].text, "Die Gruppen-Datei\r\n" + (data + "2025SO/G12025SO1.DBF").toUpper() +
                                               "\r\nist bereits vorhanden !\r\n\r\nSoll diese Datei mit dem Inhalt der "
                                               "Datei\r\n" +
                                               (data + "2024SO/G12024SO1.DBF").toUpper() + "\r\nüberschrieben werden ?");
}

// Taking a table over for a new period: load it, choose the new period by
// the year's spin arrow and the season box, "Speichern" - with nothing typed.
TEST_F(Konfig, ATableTakenOverIsSavedForTheNewlyChosenPeriod) {
  fullTable("2024SO/G12024SO1.DBF");
  // A part-2 table whose sums hold: four groups of 25, rows of 20.
  QVector<std::array<QString, 3>> r;
  for (int k = 1; k <= 25; ++k)
    r.push_back(k <= 20 ? std::array<QString, 3>{QString::number(k), "Zeile " + QString::number(k), "20"}
                        : std::array<QString, 3>{});
  r.push_back({});
  r.push_back({});
  for (int g = 1; g <= 5; ++g)
    r.push_back(g <= 4 ? std::array<QString, 3>{"GR" + QString::number(g), "Gruppe " + QString::number(g), "25"}
                       : std::array<QString, 3>{});
  weightTable("2024WI/G22024WI1A.DBF", r);
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  box(w, "CHK1")->click();  // WINTER
  box(w, "CHK2")->click();  // part 2: its table of the chosen period is loaded
  EXPECT_FALSE(saveEnabled(w)) << "another part chosen: nothing to take over yet";
  w.PSHHOLE();
  ASSERT_EQ(text(w, "TXT101"), data + "2024WI/G22024WI1A.DBF");
  EXPECT_FALSE(saveEnabled(w));
  auto* year = w.controlAs<QDateEdit>("DTP1");
  year->stepBy(1);  // the spin arrow: 2025, still WINTER
  EXPECT_TRUE(saveEnabled(w));
  box(w, "CHK1")->click();  // SOMMER: 2025SO
  EXPECT_TRUE(saveEnabled(w));
  EXPECT_FALSE(w.changed());
  // Back on the loaded period: nothing to save.
  year->stepBy(-1);
  box(w, "CHK1")->click();
  EXPECT_FALSE(saveEnabled(w));
  year->stepBy(1);
  box(w, "CHK1")->click();
  ASSERT_EQ(w.chosenPeriod(), "2025SO");
  ASSERT_TRUE(saveEnabled(w));
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);  // create the missing table
  test::boxes().answer(desktop::Ok);   // "Info"
  w.PSHSAVE();
  // One question: the table just created is not asked about again as "bereits vorhanden".
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Info", "Hinweis"}));
  EXPECT_EQ(test::boxes().shown().back().text, "Die Daten wurden gespeichert !");
  const auto saved = records("2025SO/G22025SO1A.DBF");
  ASSERT_EQ(saved.size(), 32);
  EXPECT_EQ(saved[0], (std::array<QString, 3>{"1", "Zeile 1", "20"}));
  EXPECT_EQ(saved[27], (std::array<QString, 3>{"GR1", "Gruppe 1", "25"}));
  EXPECT_EQ(text(w, "TXT101"), data + "2025SO/G22025SO1A.DBF");
  EXPECT_FALSE(saveEnabled(w));
}

// "Speichern" for a period whose folder is a link, under the period's name or
// in other letters' case: the box that names the link comes first and alone,
// no question about overwriting a file that is not touched, and the table
// behind the link keeps its bytes.
TEST_F(Konfig, SavingIntoALinkedPeriodFolderNamesTheLinkFirstAndAsksNothing) {
  fullTable("2024SO/G12024SO1.DBF");
  ASSERT_TRUE(QDir(data + "2025SO").removeRecursively());
  QTemporaryDir elsewhere;
  for (const QString& spelling : {QStringLiteral("2025SO"), QStringLiteral("2025so")}) {
    SCOPED_TRACE(spelling.toStdString());
    const QString folder = elsewhere.path() + "/" + spelling + "/2025SO";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(data + "2024SO/G12024SO1.DBF", folder + "/G12025SO1.DBF"));
    const QByteArray before = test::readFile(folder + "/G12025SO1.DBF");
    ASSERT_TRUE(QFile::link(folder, data + spelling));
    {
      KONFIG_WND w(nullptr);
      ASSERT_TRUE(w.SETUP());
      w.controlAs<QDateEdit>("DTP1")->setDate(QDate(2025, 1, 1));
      ASSERT_EQ(w.chosenPeriod(), "2025SO");
      w.sle(1)->setText("1-5");
      test::boxes().clear();
      for (int i = 0; i < 4; ++i) test::boxes().answer(desktop::Yes);
      w.PSHSAVE();
      ASSERT_EQ(captions(), QStringList{"Zeitraum-Ordner"});
      const QString text = test::boxes().shown().first().text;
      EXPECT_TRUE(text.startsWith("Der Jahres-Ordner " + spelling + " im Datenpfad")) << text.toStdString();
      EXPECT_TRUE(text.contains("ist eine Verknüpfung auf")) << text.toStdString();
      EXPECT_TRUE(text.endsWith("Die Daten wurden nicht gespeichert !")) << text.toStdString();
      EXPECT_TRUE(w.changed()) << "the clerk's entries stay";
    }
    EXPECT_EQ(test::readFile(folder + "/G12025SO1.DBF"), before);
    EXPECT_FALSE(QFileInfo::exists(data + "2025SO") && !QFileInfo(data + "2025SO").isSymLink());
    ASSERT_TRUE(QFile::remove(data + spelling));
  }
}

TEST_F(Konfig, StandardValuesOfPartTwoWithTheRegulation) {
  fullTable("2024SO/G22024SO1A.DBF");
  KONFIG_WND w(nullptr);
  box(w, "CHK2")->click();
  ASSERT_TRUE(w.SETUP("2024SO"));
  w.PSHSTANDARD();
  const char* expected[][2] = {{"Kundenauftrag", "41,667"}, {"Systementwurf", "20,833"}, {"Fu/Sys-Analyse", "20,833"},
                               {"WiSo", "16,667"}};
  for (int g = 1; g <= 4; ++g) {
    EXPECT_EQ(w.sle(groupNameField(g))->text(), expected[g - 1][0]);
    EXPECT_EQ(w.sle(groupWeightField(g))->text(), expected[g - 1][1]);
  }
  EXPECT_EQ(w.sle(1)->text(), "1");  // rows untouched
  EXPECT_TRUE(checkSums(w.fields(), true).isEmpty());
  EXPECT_TRUE(w.changed());
}

TEST_F(Konfig, DoubleClickOnUgWritesTheMasterOrOffersToOpenIt) {
  weightTable("2024SO/G12024SO1.DBF", {});
  test::writeFile(data + "2024SO/Tabellen/1_EnGeb/Liesmich.Txt");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  w.sle(78)->setText("Übergabe");
  w.sle(4)->setText("1 - 5");
  w.sle(5)->setText("Schaltplan lesen");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.TABELLESCHREIBENLEER(w.sle(4));
  const QString file = data + "2024SO/Tabellen/1_EnGeb/24SO1QV1_bergabe_Schaltplanlesen_LEER.TAB";
  ASSERT_EQ(captions(), (QStringList{"Anfrage zu UG-Eintrag >1-5", "Tabelle schreiben"}));
  const QByteArray bytes = test::readFile(file);
  EXPECT_TRUE(bytes.startsWith("T;12.03.2024 14:15:02\r\nT;QV1;Energie- und Geb\xe4udetechnik;SOMMER 2024\r\n"
                               "T;\xdc" "bergabe Zeile: Schaltplan lesen\r\n"));
  EXPECT_TRUE(bytes.endsWith("W;;;;;20;;;;;Aufgabe 5\r\n"));

  // Again: the master is there; Yes opens it through the main window, unchanged.
  test::boxes().clear();
  w.sle(4)->setText("1-7");
  test::boxes().answer(desktop::Yes);
  w.TABELLESCHREIBENLEER(w.sle(4));
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_EQ(opened, std::vector<QString>{file});
  EXPECT_EQ(test::readFile(file), bytes);

  // Out of range.
  test::boxes().clear();
  w.sle(7)->setText("9-5");
  w.TABELLESCHREIBENLEER(w.sle(7));
  EXPECT_EQ(captions(), QStringList{"Hinweis zur Erstellung der Tabellen"});
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Der Eintrag im Feld UG >9-5< ergibt den Rechenwert 0\r\n"));
}

TEST_F(Konfig, TheGroupListIsWrittenAndOpened) {
  weightTable("2024SO/G12024SO1.DBF", {});
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.PSHKONFIGLISTE();
  EXPECT_EQ(captions(), (QStringList{"Anfrage", ""}));  // no "1_EnGeb" marker
  test::writeFile(data + "2024SO/Tabellen/1_EnGeb/Liesmich.Txt");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.PSHKONFIGLISTE();
  const QString file = data + "2024SO/ListeGruppen_2024SO_20240312_141502.CSV";
  EXPECT_EQ(captions(), (QStringList{"Anfrage", "Tabelle schreiben"}));
  EXPECT_TRUE(test::readFile(file).endsWith("1 Dateien;1 bearbeitet\r\n"));
  EXPECT_EQ(opened, std::vector<QString>{file});
}

TEST_F(Konfig, ThePrintRecordsOnePageWithTheWindowsImage) {
  weightTable("2024SO/G12024SO1.DBF", {});
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  const QString pdf = data + "konfig.pdf";
  print::setPrinterFactory([&](const QString&) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return printer;
  });
  print::setProgressHook([](int, int) { return true; });
  auto doc = printWindowImage(&w, &w);
  print::setProgressHook({});
  ASSERT_TRUE(doc);
  const print::Document* recorded = print::document(doc->DOCUMENT_HANDLE());
  ASSERT_TRUE(recorded);
  ASSERT_EQ(recorded->pages.size(), 1);
  int images = 0;
  for (const auto& op : recorded->pages[0].ops) images += op.kind == print::Op::Bitmap;
  EXPECT_EQ(images, 1);
  EXPECT_TRUE(QFileInfo(pdf).size() > 0);
}

TEST_F(Konfig, ADamagedTableIsReportedAndChangesNothing) {
  fullTable("2024SO/G12024SO1.DBF");
  KONFIG_WND w(nullptr);
  ASSERT_TRUE(w.SETUP());
  test::writeFile(data + "2024SO/G22024SO1A.DBF", "kein dBASE");
  test::boxes().clear();
  box(w, "CHK2")->click();  // loads the damaged part-2 table at once
  EXPECT_FALSE(captions().isEmpty());
  EXPECT_FALSE(box(w, "CHK2")->isChecked());  // the box names the part the fields hold
  EXPECT_EQ(w.sle(86)->text(), "Gruppe 5");
  EXPECT_EQ(text(w, "TXT101"), data + "2024SO/G12024SO1.DBF");
  EXPECT_EQ(test::readFile(data + "2024SO/G22024SO1A.DBF"), "kein dBASE");
}

TEST_F(Konfig, TheMainWindowsCommands) {
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(KONFIG(nullptr));  // the table is missing and not created: nothing shown
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Die Gruppendatei ist nicht vorhanden"}));
  QTimer::singleShot(0, [] {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
  });
  EXPECT_TRUE(DRUCKTABELLE(nullptr));
}

} // namespace
