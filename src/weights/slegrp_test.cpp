// The batch task entry with a fake entry page and entry window: rounding,
// the weight range, the points limit, the entry modes and the weight mode,
// the hand-back, generated grids, emptying, saving, loading, dropping, the
// unsaved-changes warning, the older table name, the print of the sheet.
#include "weights/slegrp_wnd.h"

#include "dialogs/slemaske.h"
#include "entry/batchentry.h"
#include "platform/base/codepage.h"
#include "platform/print/engine.h"
#include "platform/print/model.h"
#include "printing/printing_testing.h"
#include "settings/registry.h"
#include "testsupport/pdfcheck.h"
#include "testsupport/screenshot.h"
#include "weights/weights_testing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace qv;
using namespace qv::weights;

namespace {

// Stands in for the entry window: it reports part "QV1" and a fixed period, hands out a person
// list that a case may replace, and counts how often it is told that the entry mode changed.
class FakeEntryWindow : public QWidget, public desktop::Window, public TaskEntryWindow {
public:
  QWidget* widget() override { return this; }
  QString FENSTER() const override { return "QV1"; }
  QString ZEITRAUM() const override { return "SOMMER 2023"; }
  QStringList DEVUDAZI() const override { return person; }
  void UPDATEERFMODUS() override { ++modeUpdates; }
  // The name, exam number, three examiners and period; the seventh entry, "4711", ends the
  // examinee's table name that own() expects.
  QStringList person{"Müller, Hans", "123", "Prüfer A", "Prüfer B", "Prüfer C", "SOMMER 2023", "4711"};
  int modeUpdates = 0;
};

// Stands in for the entry page: caption "Montage", two group rows whose second column names the
// requirement, and a record of every value list handed back to a field.
class FakePage : public QWidget, public desktop::Window, public TaskEntryPage {
public:
  explicit FakePage(Window* owner) : Window(owner) {}
  QWidget* widget() override { return this; }
  QString pageCaption() const override { return "Montage"; }
  grading::TextRows GRUPPE() const override {
    return {{"1-3", "Leitungen verlegen", "50"}, {"4-5", "Schaltplan lesen", "50"}};
  }
  void SLEUPDATE(const QString& name, const QStringList& values) override { updates.push_back({name, values}); }
  std::vector<std::pair<QString, QStringList>> updates;
};

// Each case gets a data path with the 2023SO trade folder; the marker file there makes the folder
// count as a complete period folder.
class Slegrp : public test::DataPathTest {
protected:
  FakeEntryWindow entry;
  FakePage pageWindow{&entry};
  QString folder;

  void SetUp() override {
    test::DataPathTest::SetUp();
    folder = data + "2023SO/Tabellen/1_EnGeb/";
    test::writeFile(folder + "Liesmich.txt");
    // PSHDRUCK ends the dialog after printing when GLFENSTERZU is set, so it stays off here to
    // keep the window alive after a print.
    G().GLFENSTERZU = false;
  }
  void TearDown() override {
    // The print cases install a progress hook, and it is cleared so that it cannot reach a later
    // case.
    print::setProgressHook({});
    test::DataPathTest::TearDown();
  }
  // The empty master for row 2 of the page: season prefix, part, page caption, requirement text
  // without spaces, then "LEER".
  QString master() const { return folder + "23SO1QV1_Montage_Schaltplanlesen_LEER.TAB"; }
  // The examinee's own table: "Müller, Hans" appears as "MllerHans", without umlaut, comma and
  // space, followed by character 127 and the seventh person entry.
  QString own() const { return folder + QString("23SO1QV1_Montage_Schaltplanlesen_MllerHans") + QChar(127) + "4711.TAB"; }
  // A window on the page for row 2; the missing master is reported once.
  std::unique_ptr<SLEGRP_WND> open() {
    auto w = std::make_unique<SLEGRP_WND>(&pageWindow);
    // "SLE4" is the page field that the hand-back later fills, as the hand-back case checks.
    w->SETUP(&pageWindow, "SLE4");
    w->controlAs<QCheckBox>("CHK5")->setChecked(true);  // the missing master unticked it
    // Messages from opening are dropped so that each case sees only the boxes its own steps raise.
    test::boxes().clear();
    return w;
  }
  // A count typed into field 5 and left builds an evenly weighted grid of that many rows.
  static void generate(SLEGRP_WND& w, int n) {
    w.edit(5)->setText(QString::number(n));
    w.EDITFOCUSCHANGE("SLE5");
  }
  // Leaving the field is simulated by the focus change, which is when the window takes the value
  // over.
  static void type(SLEGRP_WND& w, int field, const QString& text) {
    w.edit(field)->setText(text);
    w.EDITFOCUSCHANGE("SLE" + QString::number(field));
  }
  static QString label(SLEGRP_WND& w, const char* name) { return w.controlAs<QLabel>(QLatin1String(name))->text(); }
  // Builds task lines in table column order: marker "W", number, P1, P2, P3, weight, total, the
  // three weighted points, then the text, so only P1 and the weight are given.
  static QVector<QStringList> lines(const QVector<std::array<const char*, 2>>& weightsAndP1) {
    QVector<QStringList> out;
    for (const auto& [weight, p1] : weightsAndP1)
      out.push_back({"W", "", p1, "", "", weight, "", "", "", "", "Aufgabe"});
    return out;
  }
};

// The total is P1 times weight over 100, rounded half up: 100 × 84,5 gives 84,5 → 85, 100 × 84,499
// gives 84,499 → 84, 99 × 50 gives 49,5 → 50, and 98 × 50 gives 49.
TEST_F(Slegrp, TotalsAreRoundedHalfUp) {
  struct Case { const char* weight; const char* p1; const char* total; } cases[] = {
      {"84,5", "100", "85"}, {"84,499", "100", "84"}, {"50", "99", "50"}, {"50", "98", "49"}};
  auto w = open();
  for (const auto& c : cases) {
    ASSERT_TRUE(w->TABELLECREATE(lines({{c.weight, c.p1}})));
    EXPECT_EQ(label(*w, "TXT1"), c.total) << c.weight << " " << c.p1;
  }
}

// The weights' sum is accepted from 99,99 to 100,009: inside that range OK is enabled and TXT4 is
// white, while 99,989 or 100,01 turns it red and disables OK.
TEST_F(Slegrp, WeightRangeColoursTheSumAndGatesOk) {
  struct Case { const char* weight; bool ok; } cases[] = {
      {"99,99", true}, {"100,009", true}, {"100", true}, {"99,989", false}, {"100,01", false}};
  auto w = open();
  for (const auto& c : cases) {
    ASSERT_TRUE(w->TABELLECREATE(lines({{c.weight, "50"}})));
    EXPECT_EQ(w->control("PSHOK")->isEnabled(), c.ok) << c.weight;
    EXPECT_EQ(desktop::backgroundOf(w->control("TXT4")), c.ok ? G().GOBRUSHWEISS : G().GOBRUSHROT) << c.weight;
    if (std::string(c.weight) == "100") test::screenshot(w.get(), "SLEGRP_WND_weiss");
    if (std::string(c.weight) == "100,01") test::screenshot(w.get(), "SLEGRP_WND_rot");
  }
  // A row without P1 keeps OK off.
  ASSERT_TRUE(w->TABELLECREATE(lines({{"50", "50"}, {"50", ""}})));
  EXPECT_FALSE(w->control("PSHOK")->isEnabled());
}

// Every grid size up to kMaxTasks must add up to exactly 100,000 once the even weights are spread
// over the rows; the row number is two digits wide.
TEST_F(Slegrp, EveryGeneratedGridAddsUpToHundred) {
  auto w = open();
  for (int n = 1; n <= kMaxTasks; ++n) {
    w->controlAs<QLabel>("TXT5")->clear();
    generate(*w, n);
    ASSERT_EQ(w->grid().size(), n);
    EXPECT_EQ(label(*w, "TXT4"), "100,000") << n;
  }
  EXPECT_EQ(w->grid()[0][Nr], "01");
  // After the loop the grid holds kMaxTasks rows, and this is the first weight of that grid.
  EXPECT_EQ(w->grid()[0][Weight], "1,010");
  EXPECT_TRUE(w->changed());
}

// Points above 100 raise a "Fehler" message, empty the edit and keep the row current, so nothing
// is taken over.
TEST_F(Slegrp, MoreThanHundredPointsAreRefused) {
  auto w = open();
  generate(*w, 2);
  type(*w, 1, "101");
  EXPECT_EQ(captions(), QStringList{"Fehler"});
  EXPECT_EQ(test::boxes().shown()[0].text, "Sie haben mehr als 100 Punkte vergeben");
  EXPECT_TRUE(w->edit(1)->text().isEmpty());
  EXPECT_EQ(w->currentRow(), 1);
  // A weight of 100 is taken; above it the edit is emptied without a message.
  w->controlAs<QCheckBox>("CHK4")->click();
  type(*w, 4, "100,5");
  EXPECT_TRUE(w->edit(4)->text().isEmpty());
  type(*w, 4, "100");
  EXPECT_EQ(w->grid()[0][Weight], "100");
}

// Entry mode 3 opens all three examiners' edits, mode 2 opens edits 1 and 3 and copies P1 into P2,
// and mode 1 opens only edit 1 and copies it into P2 and P3 before moving on. For example, in mode
// 2 typing 70 in edit 1 fills edit 2 with 70, and 60 in edit 3 then moves to row 2.
TEST_F(Slegrp, EntryModesAndTheWeightMode) {
  struct Case { const char* mode; const char* active; } cases[] = {{"3", "123"}, {"2", "13"}, {"1", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    G().GCERFASSMODUS = c.mode;
    auto w = open();
    generate(*w, 3);
    EXPECT_EQ(w->activeEdits(), c.active);
    type(*w, 1, "70");
    if (std::string(c.mode) == "1") {
      EXPECT_EQ(w->grid()[0][P2], "70");
      EXPECT_EQ(w->grid()[0][P3], "70");
      EXPECT_EQ(w->currentRow(), 2);
    } else {
      EXPECT_EQ(w->currentRow(), 1);  // examiner 1 is not the last active edit
      EXPECT_EQ(w->edit(2)->text(), std::string(c.mode) == "2" ? "70" : "");
      if (std::string(c.mode) == "3") type(*w, 2, "65");
      type(*w, 3, "60");
      EXPECT_EQ(w->currentRow(), 2);
      EXPECT_EQ(w->grid()[0][P2], std::string(c.mode) == "2" ? "70" : "65");
      EXPECT_EQ(w->grid()[0][P3], "60");
    }
  }
  // Weight mode from row 2: row 1 is current and shown; each weight moves on.
  G().GCERFASSMODUS = "3";
  auto w = open();
  generate(*w, 3);
  // Row 2 is selected first, yet switching on the weight mode starts at row 1.
  w->LISTVIEWMOUSEBUTTONDOWN(2);
  w->controlAs<QCheckBox>("CHK4")->click();
  EXPECT_EQ(w->currentRow(), 1);
  EXPECT_EQ(w->activeEdits(), "4");
  // 33,333 is 100 / 3, the even weight of the three generated rows.
  EXPECT_EQ(w->edit(4)->text(), "33,333");
  type(*w, 4, "50");
  EXPECT_EQ(w->grid()[0][Weight], "50");
  EXPECT_EQ(w->currentRow(), 2);
  // Switching the weight mode off brings back the edits of entry mode 3.
  w->controlAs<QCheckBox>("CHK4")->click();
  EXPECT_EQ(w->activeEdits(), "123");
}

TEST_F(Slegrp, TheEntryModeDialogSwitchesTheEditsAndTellsTheEntryWindow) {
  G().GCERFASSMODUS = "3";
  auto w = open();
  generate(*w, 2);
  // PSHERFMODUS blocks in its modal dialog, so the radio button is clicked from a zero-delay timer
  // that fires inside that dialog's event loop.
  QTimer::singleShot(0, [] {
    if (auto* dialog = QApplication::activeModalWidget())
      if (auto* rb = dialog->findChild<QRadioButton*>("RB1")) rb->click();
  });
  w->PSHERFMODUS();
  EXPECT_EQ(G().GCERFASSMODUS, "1");
  EXPECT_EQ(label(*w, "TXT50"), "1");
  EXPECT_EQ(w->activeEdits(), "1");
  EXPECT_FALSE(w->edit(2)->isEnabled());
  // The entry window is told exactly once, so its other pages can follow the new mode.
  EXPECT_EQ(entry.modeUpdates, 1);
}

// The hand-back sums the rounded totals: 60 × 80 / 100 = 48 and 40 × 90 / 100 = 36 give 84, and P2
// and P3 with no points give "0". A window opened without a page hands back nothing.
TEST_F(Slegrp, TheHandBackReachesThePageAndTheMenuWindowHandsNothing) {
  auto w = open();
  ASSERT_TRUE(w->TABELLECREATE(lines({{"60", "80"}, {"40", "90"}})));
  // No answers the question whether to save before closing.
  test::boxes().answer(desktop::No);  // do not save
  w->PSHOK();
  ASSERT_EQ(pageWindow.updates.size(), 1u);
  EXPECT_EQ(pageWindow.updates[0].first, "SLE4");
  EXPECT_EQ(pageWindow.updates[0].second, (QStringList{"84", "0", "0"}));
  EXPECT_TRUE(w->isEnded());

  // Without a page the title names an unknown requirement and part, the task count cannot be
  // typed, and series printing stays available.
  SLEGRP_WND menu(nullptr);
  menu.SETUP(nullptr, "Test");
  EXPECT_EQ(menu.windowTitle(), "Stapelerfassung zu unbekannter Anforderung aus unbekanntem Prüfungsteil");
  EXPECT_FALSE(menu.control("SLE5")->isEnabled());
  EXPECT_TRUE(menu.control("PSHDRUCKSERIE")->isEnabled());
  menu.PSHOK();
  EXPECT_TRUE(menu.isEnded());
  // The count is still the one entry from above, so the menu window's OK reached no page.
  EXPECT_EQ(pageWindow.updates.size(), 1u);
}

TEST_F(Slegrp, EmptyingLeavesNoCurrentRowAndDoubleClicksOpenNothing) {
  int opened = 0;
  // The opener counts every attempt to open a further window from a double-click.
  setSlegrpOpener([&](Window*, QWidget*, const QString&) { ++opened; });
  auto w = open();
  generate(*w, 4);
  w->show();
  QTest::mouseDClick(w->edit(1), Qt::LeftButton);
  EXPECT_EQ(opened, 0);
  // Emptying leaves no current row and disables the four point edits.
  w->PSHRESET();
  EXPECT_EQ(w->currentRow(), 0);
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(w->edit(n)->isEnabled()) << n;
  // Text, calculation, automatic weights and weight mode on an empty grid all leave it empty, and
  // the count field stays open for a new grid.
  w->PSHTEXT();
  w->PSHRECHNE();
  w->PSHAUTO();
  w->controlAs<QCheckBox>("CHK4")->click();
  EXPECT_TRUE(w->grid().isEmpty());
  EXPECT_TRUE(w->control("SLE5")->isEnabled());
  // The default opener is restored so that later cases open windows normally.
  setSlegrpOpener({});
}

TEST_F(Slegrp, SaveLoadAndTheWarning) {
  auto w = open();
  ASSERT_TRUE(w->TABELLECREATE(lines({{"50", "80"}, {"50", "90"}})));
  // Complete and in range: the examinee's table is proposed; another folder becomes TabPath.
  const QString elsewhere = data + "anders/";
  QDir().mkpath(elsewhere);
  // The file dialog is answered with a file in another folder, and that folder is then stored in
  // memory and in the registry.
  test::boxes().answerFile(elsewhere + "x.TAB");
  ASSERT_TRUE(w->PSHSAVE());
  const auto& shown = test::boxes().shown();
  ASSERT_EQ(shown[0].kind, desktop::Shown::File);
  EXPECT_EQ(shown[0].text, own());
  EXPECT_EQ(shown[0].caption, "Tabelle speichern in Pfad: ");
  EXPECT_EQ(G().GCTABPFAD, elsewhere);
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "TabPath", false), elsewhere);
  EXPECT_FALSE(w->changed());
  const QByteArray bytes = test::readFile(elsewhere + "x.TAB");
  // The saved file starts with header lines for part, trade and period, requirement, then person
  // and examiners, in a single-byte code page with CRLF line ends.
  EXPECT_TRUE(bytes.contains("T;QV1;Energie- und Geb\xe4udetechnik;SOMMER 2023\r\nT;Montage Zeile 2: Schaltplan lesen\r\n"
                             "T;M\xfcller, Hans;123;Pr\xfc" "fer A;Pr\xfc" "fer B;Pr\xfc" "fer C\r\n"));
  // The last task line: P1 90 at weight 50 gives 45,000 as total and weighted P1, and the absent
  // P2 and P3 give 0,000.
  EXPECT_TRUE(bytes.endsWith("W;2;90;;;50;45,000;45,000;0,000;0,000;Aufgabe\r\n"));

  // Out of range: the message, then the master; the caption of a DATEN folder is shortened.
  ASSERT_TRUE(w->TABELLECREATE(lines({{"50", "80"}, {"40", "90"}})));
  test::boxes().clear();
  // Ok confirms the "Wichtiger Hinweis" on the out-of-range weights, after which only the master
  // is offered.
  test::boxes().answer(desktop::Ok);
  test::boxes().answerFile(master());
  ASSERT_TRUE(w->PSHSAVE());
  EXPECT_EQ(captions(), (QStringList{"Wichtiger Hinweis", "Tabelle speichern in Pfad: ", "Tabelle schreiben"}));
  // Saving the master unticks the points box, and the master keeps only weight and text, as the
  // next line shows.
  EXPECT_FALSE(w->controlAs<QCheckBox>("CHK5")->isChecked());
  EXPECT_TRUE(test::readFile(master()).contains("W;;;;;40;;;;;Aufgabe\r\n"));

  // The warning: Yes and a cancelled dialog keep the window open; No closes.
  ASSERT_TRUE(w->TABELLECREATE(lines({{"50", "80"}, {"50", "90"}})));
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w->PSHCANCEL();
  EXPECT_FALSE(w->isEnded());
  EXPECT_TRUE(w->changed());
  test::boxes().answer(desktop::Cancel);
  w->PSHCANCEL();
  EXPECT_FALSE(w->isEnded());
  test::boxes().answer(desktop::No);
  w->PSHCANCEL();
  EXPECT_TRUE(w->isEnded());
}

// A table under the older name, without the suffix, is still found. Its person line decides: an
// exam number other than the examinee's 123 asks first, with No as default, and the matching
// number loads quietly.
TEST_F(Slegrp, LoadingTheExamineesTableAndTheOlderName) {
  const QString header = "T;x\r\nT;QV1;Energie;SOMMER 2023\r\nT;Montage Zeile 2: Schaltplan lesen\r\n";
  const QString legacy = folder + "23SO1QV1_Montage_Schaltplanlesen_MllerHans.TAB";
  // Foreign person line: asked, with No as the default; nothing loaded.
  test::writeFile(legacy, base::encode(header + "T;Müller, Hans;999;a;b;c\r\nT;Nr\r\nW;1;70;70;70;100;;;;;A\r\n",
                                       base::CodePage::Ansi1252));
  {
    SLEGRP_WND w(&pageWindow);
    w.SETUP(&pageWindow, "SLE4");
    ASSERT_EQ(captions(), QStringList{"Hinweis !"});
    EXPECT_EQ(test::boxes().shown()[0].style & desktop::Style::DefButton2, desktop::Style::DefButton2);
    EXPECT_TRUE(w.grid().isEmpty());
  }
  // This examinee's person line: loaded silently with its points.
  test::boxes().clear();
  test::writeFile(legacy, base::encode(header + "T;Müller, Hans;123;a;b;c\r\nT;Nr\r\nW;1;70;70;70;100;;;;;A\r\n",
                                       base::CodePage::Ansi1252));
  {
    SLEGRP_WND w(&pageWindow);
    w.SETUP(&pageWindow, "SLE4");
    EXPECT_TRUE(captions().isEmpty()) << captions().join("|").toStdString();
    ASSERT_EQ(w.grid().size(), 1);
    EXPECT_EQ(w.grid()[0][P1], "70");
    EXPECT_EQ(label(w, "TXT1"), "70");
    EXPECT_FALSE(w.changed());
  }
  // The examinee's own name wins, and a table of more than 99 tasks is refused whole.
  QString big = header + "T;Nr\r\n";
  for (int i = 0; i < 100; ++i) big += "W;;;;;1;;;;;x\r\n";
  // The older file is still present, so the grid being empty shows that the own name was read and
  // refused for its size.
  test::writeFile(own(), base::encode(big, base::CodePage::Ansi1252));
  test::boxes().clear();
  SLEGRP_WND w(&pageWindow);
  w.SETUP(&pageWindow, "SLE4");
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_TRUE(w.grid().isEmpty());
}

// Dropping on SLE6 is ignored, and dropping a missing file on the list raises no message. On TXT5
// the task file of the two is loaded and its path shown, and a text file without task lines
// dropped on the list raises "Fehler" and empties the grid.
TEST_F(Slegrp, DroppedFiles) {
  auto w = open();
  test::writeFile(data + "a.TAB", "W;;;;;60;;;;;eins\r\nW;;;;;40;;;;;zwei\r\n");
  test::writeFile(data + "leer.txt", "nur Text\r\n");
  w->DROP("SLE6", {data + "a.TAB"});
  EXPECT_TRUE(w->grid().isEmpty());
  w->DROP("LISTVIEW1", {data + "fehlt.TAB"});
  EXPECT_TRUE(captions().isEmpty());
  w->DROP("TXT5", {data + "a.TAB", data + "leer.txt"});
  ASSERT_EQ(w->grid().size(), 2);
  EXPECT_EQ(label(*w, "TXT5"), data + "a.TAB");
  EXPECT_FALSE(w->control("SLE5")->isEnabled());
  w->DROP("LISTVIEW1", {data + "leer.txt"});
  EXPECT_EQ(captions(), QStringList{"Fehler"});
  EXPECT_TRUE(w->grid().isEmpty());
}

class SlegrpPrint : public Slegrp {
protected:
  // Answers the print dialog with output to the given PDF file, with a progress hook that always
  // lets printing go on.
  std::shared_ptr<AUSGABE> printTo(SLEGRP_WND& w, const QString& pdf, const QStringList* files = nullptr) {
    desktop::PrintRequest r;
    r.mode = desktop::PrintRequest::File;
    r.fileName = pdf;
    test::boxes().answerPrint(r);
    print::setProgressHook([](int, int) { return true; });
    return w.PSHDRUCK(files);
  }
  // The pages and tables the print engine recorded under the document's handle; null when PSHDRUCK
  // returned no document.
  static const print::Document* recorded(const std::shared_ptr<AUSGABE>& doc) {
    return doc ? print::document(doc->DOCUMENT_HANDLE()) : nullptr;
  }
  // Each text drawn on a page as "y:text", so that positions can be checked.
  static QStringList texts(const print::Document& d, int page) {
    QStringList out;
    for (const auto& op : d.pages[page].ops)
      if (op.kind == print::Op::Text) out << QString::number(op.y1) + ":" + op.text;
    return out;
  }
};

// Three tasks fit on one page: the task table starts at 600 with heading plus three rows of 50, so
// the sums sit at 600 + 50 × 4 = 800 and the note three rows lower at 950.
TEST_F(SlegrpPrint, ASheetOfThreeTasks) {
  auto w = open();
  ASSERT_TRUE(w->TABELLECREATE(lines({{"33,333", "80"}, {"33,333", "90"}, {"33,334", "70"}})));
  test::boxes().clear();
  test::boxes().answer(desktop::No);  // print without saving
  const QString pdf = data + "blatt.pdf";
  // PSHDRUCK first hands back through PSHOK, which is why the page receives the rounded totals
  // below.
  auto doc = printTo(*w, pdf);
  const print::Document* d = recorded(doc);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->pages.size(), 1);
  const QStringList t = texts(*d, 0);
  EXPECT_TRUE(t.contains("75:Bewertung der Einzelaufgaben aus QV1")) << t.join(" | ").toStdString();
  EXPECT_TRUE(t.contains("175:Schaltplan lesen Zeile 2 aus Montage"));
  EXPECT_TRUE(t.contains("950:die kfm.gerundeten Werte P1% P2% P3% werden in die Anforderung übernommen"));
  EXPECT_TRUE(t.contains("350:Name: Müller, Hans"));
  // The main table at 600 with its heading, the sums under it.
  const print::Table* main = nullptr;
  const print::Table* sums = nullptr;
  for (const auto& tb : d->tables) {
    if (tb.y == 600 && tb.columns == 9) main = &tb;
    if (tb.y == 800 && tb.columns == 5) sums = &tb;
  }
  ASSERT_TRUE(main && sums);
  EXPECT_EQ(main->rows, 4);
  QStringList sumTexts;
  for (const auto& c : sums->cells) sumTexts << c.text;
  // P1's weighted points, 80 × 33,333 + 90 × 33,333 + 70 × 33,334 over 100, come to 80,000, which
  // rounds to 80; P2 and P3 are 0.
  EXPECT_EQ(sumTexts, (QStringList{"Summe", "gerundet", "80,000", "80", "80,000", "80", "0,000", "0", "0,000", "0"}));
  EXPECT_TRUE(t.join("|").contains("Punkte-Notenschlüssel"));
  EXPECT_EQ(pageWindow.updates.back().second, (QStringList{"80", "0", "0"}));
  const QString text = test::pdfText(pdf);
  // The text is only compared when it could be read back from the PDF.
  if (!text.isEmpty()) { EXPECT_TRUE(text.contains("Bewertung der Einzelaufgaben aus QV1")); }
  // The sheet with its grade key, read back: every word on the page, none on another.
  EXPECT_EQ(test::checkPdfLayout("batch sheet", pdf, test::PdfLayout{}).join(u'\n').toStdString(), "");
}

// The examinee's name, exam number and examiners at the full length of
// their fields, in capitals: each whole on the sheet, inside its box and the
// page, over no other text.
TEST_F(SlegrpPrint, FullLengthNamesStandWholeOnTheSheet) {
  // Each entry is as long as its field, in capitals, so the boxes are filled to their widths.
  entry.person = {"SCHWARZENBERGER-OBERHOLLENZER, MAXIMILIA", "WW999", "WEISSENBACH-OBERHOLL",
                  "MÜLLER-WOLMERSHAUSEN", "WAWRZYNIAK-MOMMSEN M", "SOMMER 2023", "4711"};
  auto w = open();
  ASSERT_TRUE(w->TABELLECREATE(lines({{"50", "80"}, {"50", "90"}})));
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  const QString pdf = data + "voll.pdf";
  printTo(*w, pdf);
  EXPECT_EQ(test::checkPdfLayout("batch sheet, full names", pdf, test::PdfLayout{}).join(u'\n').toStdString(), "");
  const auto pages = test::readPdfWords(pdf);
  ASSERT_TRUE(pages);
  QStringList words;
  for (const test::PdfPage& page : *pages)
    for (const test::PdfWord& word : page.words) words << word.text;
  // Every word of the five person entries must appear on the sheet.
  for (int i = 0; i < 5; ++i)
    for (const QString& word : entry.person[i].split(u' ', Qt::SkipEmptyParts))
      EXPECT_TRUE(words.contains(word)) << word.toStdString() << " of " << entry.person[i].toStdString();
}

// Opened from an entry page, the window comes up centred on that page.
TEST_F(Slegrp, OpensCentredOnThePageItServes) {
  // The page lies 100,100 inside the entry window and is 400 × 300 in size, so its centre is local
  // point 200,150.
  entry.setGeometry(300, 200, 800, 600);
  entry.show();
  pageWindow.setParent(&entry);
  pageWindow.setGeometry(100, 100, 400, 300);
  pageWindow.show();
  auto w = open();
  w->SHOW(desktop::Dialog::Modeless);
  const QPoint page = pageWindow.mapToGlobal(QPoint(200, 150));
  // A few pixels of frame rounding are allowed between the two centres.
  EXPECT_LE((w->geometry().center() - page).manhattanLength(), 4)
      << w->geometry().center().x() << "," << w->geometry().center().y() << " instead of " << page.x() << "," << page.y();
  w->ENDDIALOG(0);
}

// Sixty generated rows do not fit above the sums and grade key, so a second page carries the rest
// with its own heading row, and no table goes below 2680, the printable height with the default
// margins.
TEST_F(SlegrpPrint, ALongGridGoesOnOverASecondPage) {
  auto w = open();
  generate(*w, 60);
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  auto doc = printTo(*w, data + "lang.pdf");
  const print::Document* d = recorded(doc);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->pages.size(), 2);
  int taskRows = 0, headings = 0;
  for (const auto& tb : d->tables)
    if (tb.columns == 9) {
      taskRows += tb.rows - 1;
      ++headings;
      EXPECT_LE(tb.bottom(), 2680);
    }
  EXPECT_EQ(taskRows, 60);
  EXPECT_EQ(headings, 2);
}

// A series of three files: the master prints without points and, as Informationstechnik QV1, is
// titled "ZP"; the text file is skipped for lacking ".TAB"; and the examinee's table keeps QV2
// with its points.
TEST_F(SlegrpPrint, AMixedSeriesSwitchesThePoints) {
  test::writeFile(folder + "23SO1QV1_a_b_LEER.TAB",
                  "T;1\r\nT;QV1;Informationstechnik;SOMMER 2023\r\nT;Planung Zeile: b\r\nT;Nr\r\nW;;;;;100;;;;;Aufgabe 1\r\n");
  test::writeFile(folder + "23SO1QV1_a_b_Meier.TAB", "T;1\r\nT;QV2;Energie;SOMMER 2023\r\nT;Planung Zeile 1: b\r\n"
                                                     "T;Meier;1;a;b;c\r\nT;Nr\r\nW;1;50;60;70;100;;;;;Aufgabe 1\r\n");
  test::writeFile(folder + "notiz.txt", "W;;;;;100\r\n");
  // A window without a page prints a series from whatever files the dialog returns.
  SLEGRP_WND w(nullptr);
  w.SETUP(nullptr, "Test");
  const QStringList files{folder + "23SO1QV1_a_b_LEER.TAB", folder + "notiz.txt", folder + "23SO1QV1_a_b_Meier.TAB"};
  test::boxes().answerFiles(files);
  desktop::PrintRequest r;
  r.mode = desktop::PrintRequest::File;
  r.fileName = data + "serie.pdf";
  test::boxes().answerPrint(r);
  print::setProgressHook([](int, int) { return true; });
  w.PSHDRUCKSERIE();
  // The points box and the grid are left as the last printed file set them.
  EXPECT_TRUE(w.controlAs<QCheckBox>("CHK5")->isChecked());  // the last file has points
  EXPECT_EQ(w.grid()[0][P3], "70");
  // The folder of the first chosen file becomes the table path.
  EXPECT_EQ(G().GCTABPFAD, folder);
  const QString text = test::pdfText(data + "serie.pdf");
  if (!text.isEmpty()) {
    EXPECT_TRUE(text.contains("Bewertung der Einzelaufgaben aus ZP"));
    EXPECT_TRUE(text.contains("Bewertung der Einzelaufgaben aus QV2"));
  }
  EXPECT_EQ(test::checkPdfLayout("batch series", data + "serie.pdf", test::PdfLayout{}).join(u'\n').toStdString(), "");
}

} // namespace
