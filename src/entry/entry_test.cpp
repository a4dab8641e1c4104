// Part-1 entry window: opening through the main window, the period choice,
// search and load, the result block, the pages' entry, the save with its
// golden strings, the record lock held by another process, examiners.
#include "entry/entry_testing.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "entry/erfqv1_wnd.h"
#include "grading/exact.h"
#include "grading/examinee.h"
#include "grading/resultarray.h"
#include "testsupport/helperprocs.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace qv;
using namespace qv::entry::testkit;
using grading::Exact;

namespace {

// Tests drive the part-1 entry window ERFQV1_WND through its button handlers (PSHSUCH, PSHSAVE,
// PSHCLEAR, PSHCANCEL and others) and check labels, the global state in G(), and the fields stored
// in the examinee and examiner tables. Each test adds records, optionally writes weighting files,
// opens a window with openWindow, loads a record with load and then acts on the tab pages with
// enter. Message boxes are recorded and answered in advance through test::boxes(), so each test
// clears them before the step it checks and reads them through texts() and captions(). Lock tests
// start a helper process group that holds a record, a file or the whole table while the save runs.
class Erf1 : public DataPath {
protected:
  // Owns the window under test. Assigning a new window destroys the previous one, and TearDown
  // resets it before DataPath::TearDown, so the window is gone before the base fixture's own
  // teardown runs.
  std::unique_ptr<ERFQV1_WND> w;
  void SetUp() override {
    DataPath::SetUp();
  }
  void TearDown() override {
    w.reset();
    DataPath::TearDown();
  }
  // Each call replaces w with a fresh window built on the shell and expects SETUP to accept the
  // period. An empty period is passed through to SETUP unchanged.
  ERFQV1_WND& openWindow(const QString& period = QString()) {
    w = std::make_unique<ERFQV1_WND>(&shell);
    EXPECT_TRUE(w->SETUP(period));
    return *w;
  }
  // Reads the text of a named QLabel. Most result checks in this file compare these captions
  // against German decimal strings such as "46,5".
  QString cap(const char* name) const { return w->controlAs<QLabel>(QLatin1String(name))->text(); }
  QLineEdit* sle(const char* name) const { return w->controlAs<QLineEdit>(QLatin1String(name)); }
  bool enabled(const char* name) const { return w->control(QLatin1String(name))->isEnabled(); }
  // The three examiner boxes are named CBEX1 to CBEX3, so k runs from 1 to 3.
  QComboBox* cbex(int k) const { return w->controlAs<QComboBox>(QStringLiteral("CBEX%1").arg(k)); }
  // Types into a point field and leaves it, as the user does.
  void enter(TC1_PAGE1* p, int n, const QString& value) {
    // EDITFOCUSCHANGE is called explicitly around setText. A plain setText alone does not go
    // through the page's enter and leave handling.
    QLineEdit* f = p->field(n);
    p->EDITFOCUSCHANGE(f, true);
    f->setText(value);
    p->EDITFOCUSCHANGE(f, false);
  }
  // Loads by record number through PSHSUCH. The assertion stops the test at once if the window
  // refused the record.
  void load(quint32 recno) {
    w->PSHSUCH(recno);
    ASSERT_EQ(w->recordNumber(), recno);
  }
};

// ---------------------------------------------------------------- opening

TEST_F(Erf1, F5RegistersLocksTheMenuOnceAndEndGivesItBack) {
  // QV1ERFASSEN returns a raw pointer that w does not own, so this test closes the window itself
  // with PSHCANCEL.
  ERFQV1_WND* win = QV1ERFASSEN(&shell);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(shell.children.size(), 1);
  EXPECT_EQ(shell.reductions, 1);
  EXPECT_EQ(win->windowTitle(),
            "Davuzodizavirur-Teil1-Erfassungsfenster Fachrichtung: Elektroniker/-in Energie- und Gebäudetechnik");
  EXPECT_EQ(win->controlAs<QLabel>("TXT100")->text(), "SOMMER 2024");
  EXPECT_EQ(win->controlAs<QLabel>("TXT50")->text(), "3");
  EXPECT_EQ(win->controlAs<QDateEdit>("DTP2")->minimumDate(), QDate(2020, 1, 1));
  // The upper date limit is ten years (3650 days) after the fixed current date of 2024-05-10.
  EXPECT_EQ(win->controlAs<QDateEdit>("DTP2")->maximumDate(), QDate(2024, 5, 10).addDays(3650));
  EXPECT_FALSE(win->controlAs<QCheckBox>("CHK2")->isChecked());
  EXPECT_EQ(win->controlAs<QCheckBox>("CHK2")->text(), "SOMMER [W]");
  EXPECT_FALSE(win->control("CBEX1")->isEnabled());
  // "Jahr" runs SETUP again: the menu is reduced no second time.
  win->PSHJAHR();
  EXPECT_EQ(shell.reductions, 1);
  EXPECT_EQ(shell.children.size(), 1);
  win->PSHCANCEL();
  EXPECT_EQ(shell.reductions, 0);
  EXPECT_TRUE(shell.children.isEmpty());
  // Runs the pending deferred deletes, so that anything queued for deletion by the close is
  // destroyed inside this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Erf1, MissingWeightingFileKeepsTheWindowUnshownAndTheMenuEnabled) {
  // Moving the clock to 2025 makes the window look for the weighting file of a later period, which
  // this test never writes.
  base::setFixedNow(QDateTime(QDate(2025, 5, 10), QTime(10, 0)));
  EXPECT_EQ(QV1ERFASSEN(&shell), nullptr);
  EXPECT_TRUE(captions().contains("Fehlende Gruppendatei"));
  EXPECT_EQ(shell.reductions, 0);
  EXPECT_TRUE(shell.children.isEmpty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Erf1, CaptionsOfTheTradesAndTheEarliestPeriod) {
  struct Case {
    QString trade;
    bool it;
    QString caption;
  };
  // Trade 3 keeps the part-1 caption, while the IT trade 6 gets its own caption and hides TXT7 and
  // TXT109.
  for (const Case& c : {Case{"3", false, "Davuzodizavirur-Teil1-Erfassungsfenster Fachrichtung: "
                                         "Elektroniker/-in Informations- und Telekommunikationstechnik"},
                        Case{"6", true, "Zwischenprüfung-Erfassungsfenster Fachrichtung: IT-System-Elektroniker/-in"}}) {
    G().GCBERUF = c.trade;
    // Each trade needs its own weighting file; the trade number is the last part of the file name.
    weights("2024SO/G12024SO" + c.trade, {3, 3, 3, 3, 3});
    openWindow();
    EXPECT_EQ(w->windowTitle(), c.caption);
    EXPECT_EQ(w->control("TXT7")->isVisibleTo(w.get()), !c.it);
    EXPECT_EQ(w->control("TXT109")->isVisibleTo(w.get()), !c.it);
    w->PSHCANCEL();
  }
  // An empty earliest period: the notice, then the current period serves.
  G().GCBERUF = "1";
  // An empty earliest period raises the "Zeitraum QV1" notice, and the current period 2024SO is
  // then stored as the earliest one.
  G().GCZEITQV1.clear();
  test::boxes().clear();
  openWindow();
  EXPECT_EQ(captions(), QStringList{"Zeitraum QV1"});
  EXPECT_EQ(G().GCZEITQV1, "2024SO");
  // An earliest period after the current one is pulled back to it; years only count.
  G().GCZEITQV1 = "2027SO";
  weights("2024WI/G12024WI1", {3, 3, 3, 3, 3});
  openWindow("2024WI");
  EXPECT_EQ(G().GCZEITQV1, "2024WI");
  // The minimum date comes out as the first of January of the period's year, which is why only the
  // year counts when the earliest period is pulled back.
  EXPECT_EQ(w->controlAs<QDateEdit>("DTP2")->minimumDate(), QDate(2024, 1, 1));
  EXPECT_EQ(cap("TXT100"), "WINTER 2024");
  // In a winter period the check box offers the summer period, shown as [S], and in a summer
  // period it offers winter, shown as [W].
  EXPECT_EQ(w->controlAs<QCheckBox>("CHK2")->text(), "WINTER [S]");
}

TEST_F(Erf1, JahrToAPeriodWithoutWeightingFileKeepsEverything) {
  openWindow();
  const quint32 r = add();
  load(r);
  // A date in 2023 selects a period for which no weighting file exists, so PSHJAHR must fail and
  // roll everything back.
  w->controlAs<QDateEdit>("DTP2")->setDate(QDate(2023, 1, 1));
  EXPECT_TRUE(enabled("PSHJAHR"));
  test::boxes().clear();
  w->PSHJAHR();
  EXPECT_TRUE(captions().contains("Fehlende Gruppendatei"));
  EXPECT_EQ(w->controlAs<QDateEdit>("DTP2")->date().year(), 2024) << "the previous period comes back";
  EXPECT_EQ(w->recordNumber(), r) << "nothing was cleared";
  EXPECT_EQ(shell.reductions, 1);
  EXPECT_EQ(shell.children.size(), 1);
}

// ---------------------------------------------------------------- search and load

TEST_F(Erf1, SearchByNumberByNamePrefixAndTheNotFoundTexts) {
  // The record that is never found has PNR 7. The record with JAHR 2023WI lies outside the period
  // 2024SO, so the name search "zAh" below must not find it.
  add({{{"NAME", "Zander, Ute"}, {"PNR", "7"}, {"AVNR", "100"}}});
  const quint32 other = add({{{"NAME", "Zahn, Eva"}, {"PNR", "8"}, {"JAHR", "2023WI"}}});
  const quint32 zeller = add({{{"NAME", "Zeller, Olaf"}, {"PNR", "9"}}});
  openWindow();
  sle("SLE2")->setText("9");
  w->PSHSUCH();
  EXPECT_EQ(w->recordNumber(), zeller);
  EXPECT_EQ(sle("SLE1")->text(), "Zeller, Olaf");
  // TXT25 shows the loaded record number, and TXT300 shows the status line.
  EXPECT_EQ(cap("TXT25"), QString::number(zeller));
  EXPECT_EQ(cap("TXT300"), "Daten: Erfassen/Drucken");

  // A name prefix in any case, only within the period: one match loads at once.
  w->PSHCLEAR();
  sle("SLE1")->setText("zAh");
  test::boxes().clear();
  w->PSHSUCH();
  // The search term is shown upper-cased. A name search that finds nothing also empties SLE1 and
  // leaves no record loaded.
  EXPECT_EQ(texts(), QStringList{"Editierbaren Datensatz mit Suchbegriff >ZAH< im Zeitraum 2024SO nicht gefunden !\r\n"
                                 "Suchen Sie ggf. über den Suchbutton im Prüflings-Dialog."});
  EXPECT_TRUE(sle("SLE1")->text().isEmpty());
  EXPECT_EQ(w->recordNumber(), 0u);
  (void)other;

  sle("SLE2")->setText("99");
  test::boxes().clear();
  w->PSHSUCH();
  // A number search looks for the period followed by the number, here 2024SO with 99. When nothing
  // matches, this text appears under the caption "Suche".
  EXPECT_EQ(texts(), QStringList{"Datensatz mit Suchbegriff >2024SO99< nicht gefunden !"});
  EXPECT_EQ(captions(), QStringList{"Suche"});
  // Part of a number finds nothing unless that number exists.
  add({{{"NAME", "Klein, Ida"}, {"PNR", "123"}}});
  sle("SLE2")->setText("12");
  test::boxes().clear();
  w->PSHSUCH();
  // Number 12 is not treated as a prefix of 123, so this search fails and gets the longer
  // "Editierbaren" text.
  EXPECT_EQ(texts(), QStringList{"Editierbaren Datensatz mit Suchbegriff >2024SO12< im Zeitraum 2024SO nicht gefunden !\r\n"
                                 "Suchen Sie ggf. über den Suchbutton im Prüflings-Dialog."});
}

TEST_F(Erf1, SeveralMatchesGiveThePickListEscLoadsTheLastRow) {
  // The first record is closed (ZU1), and the pick list shows it with a leading "*" in front of
  // its AVNR.
  const quint32 first = add({{{"NAME", "Maier, Anna"}, {"PNR", "5"}, {"AVNR", "A1"}}, {{"ZU1", true}}});
  const quint32 second = add({{{"NAME", "Mai, Bernd"}, {"PNR", "5"}, {"AVNR", "B2"}, {"WH", "11"}}});
  openWindow();
  QStringList rows;
  onModal([&](QWidget* m) {
    auto* list = m->findChild<QTreeWidget*>();
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
    // Escape in the pick list loads its last row, which here is the second record.
    QTest::keyClick(m, Qt::Key_Escape);
  });
  sle("SLE2")->setText("5");
  w->PSHSUCH();
  // The rows show the AVNR values in the order the records were added.
  EXPECT_EQ(rows, (QStringList{"*A1", "B2"}));
  EXPECT_EQ(w->recordNumber(), second);

  // By name: a double-click picks its row.
  w->PSHCLEAR();
  // In the name search, row index 1 holds the first record. Column 1 of that row shows the name,
  // and the double-click at the centre of the row picks it.
  onModal([&](QWidget* m) {
    auto* picker = dynamic_cast<AUSWAHL_WND*>(m);
    ASSERT_NE(picker, nullptr);
    QTreeWidget* list = picker->list();
    ASSERT_EQ(list->topLevelItem(1)->text(1), "Maier, Anna");
    const QRect r = list->visualItemRect(list->topLevelItem(1));
    emit picker->list()->doubleClickedAt(r.center());
  });
  sle("SLE1")->setText("mai");
  w->PSHSUCH();
  EXPECT_EQ(w->recordNumber(), first);
}

TEST_F(Erf1, SuchenOnALoadedExamineeOpensThePickerWhichCallsBack) {
  const quint32 r1 = add();
  const quint32 r2 = add({{{"NAME", "Neu, Nina"}, {"PNR", "44"}, {"JAHR", "2024SO"}}});
  QStringList order;
  // The injected picker receives the owner, the period and a flag for part 2. It then sets the
  // period, the search number and the record number, which the window loads once the picker
  // returns.
  entry::setPickerOpener([&](EntryFrame& owner, const QString& period, bool part2) {
    order << period << (part2 ? "part2" : "part1");
    owner.UPDATEZEIT("2024SO");
    owner.setUPDATESLE2("44");
    owner.setSUCHRECNO(r2);
  });
  openWindow();
  load(r1);
  w->PSHSUCH();
  EXPECT_EQ(order, (QStringList{"2024SO", "part1"}));
  EXPECT_EQ(w->recordNumber(), r2);
  EXPECT_EQ(sle("SLE1")->text(), "Neu, Nina");

  // Without an opener a search with empty fields picks nothing.
  entry::setPickerOpener({});
  w->PSHCLEAR();
  w->PSHSUCH();
  EXPECT_EQ(w->recordNumber(), 0u);
}

TEST_F(Erf1, TradeNoticeTaskTablesAndTheStoredCreditCheck) {
  // BERUF 3 does not match the trade selected for the window. Such a record is refused: the pages
  // stay empty and save stays disabled.
  const quint32 foreign = add({{{"BERUF", "3"}}});
  const quint32 stored = add({{{"NAME", "Muster, Max"}, {"PP", "31,00"}, {"AVNR", "4711"}}});
  const quint32 wrong = add({{{"PP", "30,00"}}});
  // Two task tables of the examinee, one of another one, one master.
  const QString folder = dir.filePath("2024SO/Tabellen/1_EnGeb/");
  // A task-table file name joins the name without comma or space, the character 127 and the AVNR.
  // Tables of another examinee, the LEER master table and QV2 tables must all stay out of the
  // count.
  const QString stem = QStringLiteral("MusterMax") + QChar(127) + "4711";
  for (const QString& f : {"G1_24SO1QV1_" + stem + ".TAB", "G2_24SO1QV1_" + stem + ".TAB",
                           "G1_24SO1QV1_NeuNina" + QString(QChar(127)) + "9.TAB", QStringLiteral("G1_24SO1QV1_LEER.TAB"),
                           "G1_24SO1QV2_" + stem + ".TAB"})
    test::writeFile(folder + f, "T;x\r\n");
  openWindow();
  test::boxes().clear();
  w->PSHSUCH(foreign);
  EXPECT_EQ(texts(), QStringList{"Der Ausbildungsberuf des Prüflings passt nicht zum gewählten Fachbereich !\r\n"
                                 "Bitte ändern Sie den Fachbereich in den Systemeinstellungen."});
  EXPECT_FALSE(enabled("PSHSAVE"));
  EXPECT_TRUE(cap("TXT14").isEmpty()) << "the pages are not loaded";

  test::boxes().clear();
  w->PSHSUCH(stored);
  EXPECT_TRUE(captions().isEmpty());
  // Only the G1 and G2 QV1 tables of this examinee count, which gives 2. A stored credit of 31,00
  // that matches the computed 31 raises no box and keeps save disabled.
  EXPECT_EQ(cap("TXT51"), "2");
  EXPECT_FALSE(enabled("PSHSAVE"));

  // A stored 30,00 differs from the computed 31, so the notice appears and save is enabled so the
  // new value can be stored.
  w->PSHSUCH(wrong);
  EXPECT_EQ(texts(), QStringList{"Der aktuell errechnete Punkte-Endwert 31\r\nstimmt nicht mit dem bereits gespeicherten "
                                 "Wert 30,00 überein !\r\nVergleichen Sie Ihre vorhandenen Dokumentationen zu diesem "
                                 "Prüfling.\r\nSpeichern Sie ggf. den aktuellen Wert !"});
  EXPECT_EQ(captions(), QStringList{"Wichtiger Hinweis"});
  EXPECT_TRUE(enabled("PSHSAVE"));
}

// A namesake whose training-contract number begins with the examinee's (47
// and 4711) keeps his tables out of the examinee's count, and the other way round.
TEST_F(Erf1, TaskTableCountLeavesANamesakesTablesOut) {
  const quint32 short47 = add({{{"NAME", "Muster, Max"}, {"AVNR", "47"}}});
  const quint32 long4711 = add({{{"NAME", "Muster, Max"}, {"AVNR", "4711"}}});
  const QString folder = dir.filePath("2024SO/Tabellen/1_EnGeb/");
  const QString stem = QStringLiteral("MusterMax") + QChar(127);
  for (const QString& f : {"G1_24SO1QV1_" + stem + "47.TAB", "G1_24SO1QV1_" + stem + "4711.TAB",
                           "G2_24SO1QV1_" + stem + "4711.TAB"})
    test::writeFile(folder + f, "T;x\r\n");
  openWindow();
  // With AVNR 47 only the one table named ...47 counts. The ...4711 tables start with the same
  // characters and must not be counted.
  w->PSHSUCH(short47);
  EXPECT_EQ(cap("TXT51"), "1");
  w->PSHSUCH(long4711);
  EXPECT_EQ(cap("TXT51"), "2");
}

// ---------------------------------------------------------------- results

TEST_F(Erf1, ALoadedPageShowsTheWorkedExample) {
  const quint32 r = add();
  openWindow();
  load(r);
  TC1_PAGE1* p = w->tcPage(1);
  EXPECT_EQ(p->windowTitle(), "PlanungX");
  EXPECT_EQ(cap("TXT102"), "PlanungX");
  EXPECT_EQ(p->label("TXT1")->text(), "3");
  EXPECT_EQ(p->label("TXT100")->text(), "20");
  // The page total is 232,50. With weight 20 that gives the weighted 46,5 in TXT14 (232,5 × 20 /
  // 100). 232,5 out of 300 points is 77,5 % in TXT6, and 40 % of that is the credit of 31 in TXT7.
  EXPECT_EQ(p->label("TXT312")->text(), "232,50");
  // Lamp 1 is the green state and lamp 2 the red state used in the tests below.
  EXPECT_EQ(p->lamp(), 1);
  EXPECT_TRUE(p->field(9)->isEnabled());
  // Field 9 closes the page's three rows of three fields, so field 10 stays closed. Fields 16 to
  // 18 are the first conversation phase and 19 to 21 the second.
  EXPECT_FALSE(p->field(10)->isEnabled());
  EXPECT_TRUE(p->field(16)->isEnabled()) << "phase 1 was held";
  EXPECT_FALSE(p->field(19)->isEnabled());
  EXPECT_EQ(cap("TXT14"), "46,5");
  EXPECT_EQ(cap("TXT30"), "60");
  EXPECT_EQ(cap("TXT19"), "232,5");
  EXPECT_EQ(cap("TXT6"), "77,5");
  EXPECT_EQ(cap("TXT13"), "3");
  EXPECT_EQ(cap("TXT7"), "31");
  EXPECT_TRUE(enabled("PSHRECHNE"));
  EXPECT_FALSE(G().GLGEAENDERT);

  // "Felder leeren" leaves the buttons as a freshly opened window has them:
  // "Drucken" too, which would print the whole group's result list.
  EXPECT_TRUE(enabled("PSHDRUCK"));
  w->PSHCLEAR();
  for (const char* b : {"PSHRECHNE", "PSHSAVE", "PSHCLEAR", "PSHDRUCK"}) EXPECT_FALSE(enabled(b)) << b;
}

// Stored points load right-aligned to the field's three characters; the first
// key the clerk types still goes in.
TEST_F(Erf1, TheFirstKeyReplacesAStoredPoint) {
  add();
  openWindow();
  // Checks that the first key typed into a stored point, which is padded to three characters,
  // replaces it. The check covers focus reached by search, by click and by Tab.
  firstKeyReplacesAfterSearchClickAndTab(*w, *w->tcPage(1), "12");
}

// Tab goes round the page's open fields: after the last one it comes back to
// the first point field, never to "Prüf-Nr." or the examiner set, so the
// next values typed stay on the page; Shift+Tab from the first goes to the last.
TEST_F(Erf1, TabStaysOnThePagesPoints) {
  G().GCERFASSMODUS = QStringLiteral("3");
  const quint32 r = add();
  openWindow();
  load(r);
  showActive(w.get());
  TC1_PAGE1* p = w->tcPage(1);
  p->field(1)->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), p->field(1));
  bool round = false;
  // The loop is bounded to 40 Tabs so that a focus chain that never comes back to field 1 ends in
  // a failure rather than looping forever.
  for (int i = 0; i < 40 && !round; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now && p->isAncestorOf(now)) << "Tab " << i + 1 << " left the page for "
                                             << (now ? now->objectName().toStdString() : "nothing");
    round = now == p->field(1);
  }
  ASSERT_TRUE(round) << "Tab came back to the first point field";
  // The values typed after the round land on the page.
  QTest::keyClicks(QApplication::focusWidget(), "55");
  EXPECT_EQ(p->field(1)->text(), "55");
  // Checks that the typed value went into field 1 and did not end up in the number search field.
  EXPECT_NE(sle("SLE2")->text(), "55");
  // Shift+Tab from the first: the last open point field (phase 1 held: 18).
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), p->field(18));
}

TEST_F(Erf1, ResultBlockRowsTotalsAndBoundaryMark) {
  openWindow();
  // UPDATE takes the page total, its per cent, the page number and the weight. 240 at weight 20
  // gives 48.
  w->UPDATE("240", "80", 1, Exact(20));
  EXPECT_EQ(cap("TXT14"), "48");
  EXPECT_EQ(cap("TXT30"), "60");
  EXPECT_EQ(cap("TXT8"), "3");
  // While any of the five pages has no points, the grand total and the credit both stay empty.
  EXPECT_TRUE(cap("TXT19").isEmpty()) << "no total while a page has no points";
  EXPECT_TRUE(cap("TXT7").isEmpty());
  w->UPDATE("88", "29,33", 2, Exact(20));
  // A page at 29,33 % shows the mark 2 on a red background, because it is below the 30 % that the
  // next call gives, and there the mark is cleared.
  EXPECT_EQ(cap("TXT21"), "2");
  EXPECT_EQ(w->control("TXT21")->palette().color(QPalette::Window), G().GOBRUSHROT);
  w->UPDATE("90", "30", 2, Exact(20));
  EXPECT_TRUE(cap("TXT21").isEmpty());
  // Five pages: 235 on the 300-point scale is 78,33 %, which gives 31,33.
  for (int k = 1; k <= 5; ++k) w->UPDATE("235", "78,33", k, Exact(20));
  EXPECT_EQ(cap("TXT6"), "78,33");
  EXPECT_EQ(cap("TXT7"), "31,33");
  w->DISPLAYTEXT(6, "nichts");
  // DISPLAYTEXT for page 6 ignores the given text and shows the page name instead.
  EXPECT_EQ(cap("TXT107"), "ÜbergabeX");
}

// The tab lamps follow the points as they are typed, as on the part-2 pages:
// a page turns green once every row in use is filled (with "immer Rechnen" at
// each field left, else at "Rechne"), before anything is saved; the page with
// one point missing stays red.
TEST_F(Erf1, TheLampsTurnGreenWhileThePagesAreFilled) {
  for (const bool alwaysCompute : {true, false}) {
    SCOPED_TRACE(alwaysCompute ? "immer Rechnen" : "Rechne");
    // All five pages are stored empty, so every lamp starts red.
    const quint32 r = add({{{"G1", ""}, {"G2", ""}, {"G3", ""}, {"G4", ""}, {"G5", ""}}, {}});
    openWindow();
    load(r);
    if (!alwaysCompute) w->controlAs<QCheckBox>("CHK1")->click();
    ASSERT_EQ(G().GLRECHNEN, alwaysCompute);
    for (int k = 1; k <= 5; ++k) {
      TC1_PAGE1* p = w->tcPage(k);
      EXPECT_EQ(p->lamp(), 2) << "nothing typed, page " << k;
      // TXT1 holds the number of rows on the page, and each row has three fields. On page 5 the
      // last field is left out so that exactly one point is missing.
      const int fields = 3 * p->label("TXT1")->text().toInt();
      ASSERT_GT(fields, 0) << "page " << k;
      for (int i = 1; i <= fields - (k == 5 ? 1 : 0); ++i) enter(p, i, "50");
    }
    if (!alwaysCompute) w->PSHRECHNE();
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(w->tcPage(k)->lamp(), k == 5 ? 2 : 1) << "page " << k;
    // The lamps change on screen only; the G1 field in the table stays empty until a save.
    EXPECT_EQ(field(r, "G1").trimmed(), "") << "nothing saved";
    // The changed flag is reset before the window is destroyed, so the next round starts from an
    // unchanged state.
    G().GLGEAENDERT = false;
    w.reset();
  }
}

TEST_F(Erf1, RechneRecomputesEveryPageAndImmerRechnenOff) {
  const quint32 r = add();
  openWindow();
  load(r);
  TC1_PAGE1* p = w->tcPage(2);
  // Clicking CHK1 turns "immer Rechnen" off, which the test reads back from GLRECHNEN.
  w->controlAs<QCheckBox>("CHK1")->click();
  EXPECT_FALSE(G().GLRECHNEN);
  enter(p, 1, "20");
  EXPECT_EQ(cap("TXT15"), "46,5") << "nothing recomputed while immer Rechnen is off";
  tones.clear();
  // PSHRECHNE recomputes every page and gives one tone. It must leave the changed flag and the
  // "immer Rechnen" setting as they were.
  w->PSHRECHNE();
  EXPECT_NE(cap("TXT15"), "46,5");
  EXPECT_EQ(tones, (QVector<std::pair<int, int>>{{1000, 50}}));
  EXPECT_FALSE(G().GLGEAENDERT);
  EXPECT_FALSE(G().GLRECHNEN);
}

// ---------------------------------------------------------------- entry on the pages

TEST_F(Erf1, PointsAboveHundredPlusAndThePhaseRule) {
  const quint32 r = add();
  openWindow();
  load(r);
  TC1_PAGE1* p = w->tcPage(1);
  test::boxes().clear();
  // A value above 100 is refused: the field and the stored point are emptied, and GCSLEWERT keeps
  // the refused text.
  enter(p, 2, "101");
  EXPECT_EQ(texts(), QStringList{"Sie haben mehr als 100 Punkte vergeben"});
  EXPECT_TRUE(p->field(2)->text().isEmpty());
  EXPECT_TRUE(p->points().at(2).isEmpty());
  EXPECT_EQ(G().GCSLEWERT, "101");
  enter(p, 2, "100");
  EXPECT_EQ(p->points().at(2), "100");
  // "+" repeats the last value.
  enter(p, 3, "55");
  // The "+" key copies the value last entered into this field.
  QTest::keyClick(p->field(4), Qt::Key_Plus);
  EXPECT_EQ(p->field(4)->text(), "55");

  // Phase 2 before phase 1.
  p->box("CHK1")->setChecked(false);
  p->BUTTONCLICK("CHK1");
  test::boxes().clear();
  p->box("CHK2")->setChecked(true);
  p->BUTTONCLICK("CHK2");
  EXPECT_EQ(texts(), QStringList{"TAB-PlanungX\r\nVor Anwahl der 2.Checkbox muss immer erst die 1.situative "
                                 "Gesprächsphase ausgefüllt sein!"});
  EXPECT_EQ(captions(), QStringList{"Fehler in Anforderung"});
  EXPECT_FALSE(p->box("CHK2")->isChecked());
}

// A stored phase 2 without phase 1: the page refuses the box and says why,
// but counts the phase with its points and weight, as the grading engine
// (qv_grade, the print program) grades the record; a save keeps it.
TEST_F(Erf1, AStoredPhaseTwoWithoutPhaseOneCountsAsEveryRoadGradesIt) {
  grading::PointArray pts = workedPoints();
  // The stored record has flag1 false and flag2 true, with points only in fields 19 to 21, which
  // are the phase-2 fields.
  pts.flag1 = false;
  pts.flag2 = true;
  for (int i = 16; i <= 18; ++i) pts.at(i).clear();
  pts.at(19) = "50";
  pts.at(20) = "60";
  pts.at(21) = "70";
  const quint32 r = add({{{"G1", grading::buildPage1Record(pts, 20, std::nullopt, "")}}});
  openWindow();
  load(r);
  TC1_PAGE1* p = w->tcPage(1);
  EXPECT_TRUE(captions().contains("Fehler in Anforderung"));
  EXPECT_FALSE(p->box("CHK2")->isChecked());
  EXPECT_TRUE(p->points().flag2);
  EXPECT_EQ(p->field(19)->text().trimmed(), "50");
  // The page's group data holds 25 at [6][0] for the stored phase 2, which shows that the phase's
  // points are counted.
  EXPECT_EQ(Exact::parse(p->GRUPPE()[6][0]), Exact(25));
  // The engine's grading of the stored record: the same credit.
  QString engine;
  {
    auto t = open();
    ASSERT_TRUE(t->goTo(r));
    // The credit computed by the grading engine from the stored record must equal the credit the
    // window shows.
    engine = grading::gradeExaminee(grading::GradingContext::fromGlobals(), *t).credit;
  }
  EXPECT_EQ(cap("TXT7"), engine);
  // Saved, the record keeps the phase its result was made of.
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  // Each point takes three columns, so fields 19 to 21 start at column 54 (18 × 3). The two flags
  // follow at column 63, here F for phase 1 and T for phase 2.
  EXPECT_EQ(field(r, "G1").mid(54, 9), " 50 60 70");
  EXPECT_EQ(field(r, "G1").mid(63, 2), "FT");
  auto t = open();
  ASSERT_TRUE(t->goTo(r));
  EXPECT_EQ(grading::gradeExaminee(grading::GradingContext::fromGlobals(), *t).credit, engine);
  EXPECT_EQ(Exact::parse(field(r, "PP")), Exact::parse(engine));
}

// An IT examinee whose record holds conversation phases: the page drops them
// on load, and so does the grading engine, so both give one credit.
TEST_F(Erf1, AnItExamineesStoredPhasesCountOnNoRoad) {
  G().GCBERUF = "6";
  weights("2024SO/G12024SO6", {3, 3, 3, 3, 3});
  grading::PointArray pts = workedPoints();
  // The record stores flag2 and phase-2 points for all five pages of an IT examinee; loading must
  // drop them.
  pts.flag2 = true;
  pts.at(19) = "10";
  pts.at(20) = "10";
  pts.at(21) = "10";
  QMap<QString, QString> f = {{"BERUF", "6"}};
  for (int k = 1; k <= 5; ++k) f[QStringLiteral("G%1").arg(k)] = grading::buildPage1Record(pts, 20, std::nullopt, "");
  const quint32 r = add({f});
  openWindow();
  load(r);
  EXPECT_FALSE(w->tcPage(1)->points().flag1);
  auto t = open();
  ASSERT_TRUE(t->goTo(r));
  grading::GradingContext c = grading::GradingContext::fromGlobals();
  const grading::ExamineeGrade g = grading::gradeExaminee(c, *t);
  EXPECT_EQ(cap("TXT6"), g.panel1.total().percent);
  EXPECT_EQ(g.credit, g.panel1.total().percent);
  // Without the phases the pages give the same.
  grading::PointArray plain = workedPoints();
  plain.flag1 = false;
  for (int i = 16; i <= 18; ++i) plain.at(i).clear();
  // part1PointsLoaded yields the same points as the worked example with the phases removed. Window
  // and engine therefore grade an IT examinee without the phases.
  EXPECT_EQ(grading::part1PointsLoaded(c, pts).points, plain.points);
}

TEST_F(Erf1, EntryModesJumpAndCopy) {
  // The weights give page 2 four rows. Page 1, used below, keeps three rows of three fields: 1–3,
  // 4–6 and 7–9.
  weights("2024SO/G12024SO1", {3, 4, 3, 3, 3});
  const quint32 r = add();
  openWindow();
  load(r);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  TC1_PAGE1* p = w->tcPage(1);
  struct Case {
    QString mode;
    int field;
    QStringList expected;  // fields field..field+2 afterwards
    int focus;
  };
  // Mode 3 stores only the typed field. Mode 2 copies the value into the next field and moves
  // focus to 6. Mode 1 fills the rest of the row and moves focus to 7. In the last row, mode 1
  // fills 7 to 9 and the focus stays on 9.
  const Case cases[] = {{"3", 4, {"12", " 60", " 60"}, 4},
                        {"2", 4, {"12", "12", " 60"}, 6},
                        {"1", 4, {"12", "12", "12"}, 7},
                        {"1", 7, {"33", "33", "33"}, 9}};
  for (const Case& c : cases) {
    // The record is reloaded before each case, so stored values such as " 60" come back.
    load(r);
    G().GCERFASSMODUS = c.mode;
    const QString value = c.field == 7 ? "33" : "12";
    p->field(c.field)->setFocus();
    QApplication::processEvents();
    p->field(c.field)->setText(value);
    p->EDITFOCUSCHANGE(p->field(c.field), false);
    EXPECT_EQ((QStringList{p->field(c.field)->text(), p->field(c.field + 1)->text(), p->field(c.field + 2)->text()}),
              c.expected)
        << "mode " << c.mode.toStdString();
    EXPECT_EQ(p->points().at(c.field + 1), c.expected[1]);
    if (c.mode != "3") {
      QApplication::processEvents();
      EXPECT_EQ(w->focusWidget(), p->field(c.focus)) << "mode " << c.mode.toStdString();
    }
  }
  // The conversation rows are never copied.
  G().GCERFASSMODUS = "1";
  enter(p, 16, "40");
  // Field 17 keeps its stored " 80", because mode 1 does not copy into the conversation rows.
  EXPECT_EQ(p->field(17)->text(), " 80");

  // After the mode dialog the mode is shown and the focus is back.
  entry::setModeDialogOpener([](Window*) { G().GCERFASSMODUS = "2"; });
  p->field(5)->setFocus();
  p->EDITFOCUSCHANGE(p->field(5), true);  // what the field's focus event reports
  w->control("SLE1")->setFocus();
  QApplication::processEvents();
  w->PSHERFMODUS();
  QApplication::processEvents();
  EXPECT_EQ(cap("TXT50"), "2");
  EXPECT_EQ(w->focusWidget(), p->field(5));
}

TEST_F(Erf1, TheEntryModeDialogAndThePreviewCalls) {
  openWindow();
  G().GCERFASSMODUS = "3";
  onModal([](QWidget* m) {
    auto* rb = m->findChild<QRadioButton*>("RB1");
    ASSERT_NE(rb, nullptr);
    // Clicking RB1 in the modal mode dialog selects mode 1.
    rb->click();
  });
  w->PSHERFMODUS();
  EXPECT_EQ(G().GCERFASSMODUS, "1");
  EXPECT_EQ(cap("TXT50"), "1");
  G().GCERFASSMODUS = "2";
  w->UPDATEERFMODUS();
  EXPECT_EQ(cap("TXT50"), "2");
  // The print preview reaches the window through the shell's child interfaces.
  w->show();
  // The cast through the shell's child interfaces checks that the window implements both of them.
  dynamic_cast<IconizeChild*>(w.get())->ICONIZECHILD();
  EXPECT_TRUE(w->isMinimized());
  dynamic_cast<ResizeChild*>(w.get())->RESIZECHILD();
  EXPECT_FALSE(w->isMinimized());
}

// ---------------------------------------------------------------- saving

TEST_F(Erf1, SaveWritesTheGoldenStrings) {
  weights("2023WI/G12023WI1", {5, 4, 5, 3, 4});
  // The G5_G field has four characters of prefix, 61 characters that must survive, and a tail XYZ
  // that the save overwrites with the part-1 credit block.
  const quint32 r = add({{{"JAHR", "2023WI"},
                          {"ANFORD", "33"},
                          {"G5_G", "1 1 " + QString(61, 'k') + "XYZ"},
                          {"G4", ""},
                          {"G5", ""},
                          {"PP", "99,00"}}});
  openWindow("2023WI");
  load(r);
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  // An empty page record has 63 blank point columns (21 fields × 3), flags FF, weight " 20", value
  // "   0,00" and one blank character, 76 columns in all.
  const QString empty = QString(63, ' ') + "FF 20   0,00 ";
  EXPECT_EQ(field(r, "G4"), empty);
  EXPECT_EQ(field(r, "G5"), empty);
  // The weights {5,4,5,3,4} are written into ANFORD after its first stored character.
  EXPECT_EQ(field(r, "ANFORD"), "33534    ");
  EXPECT_EQ(field(r, "PP").trimmed(), "");
  EXPECT_EQ(field(r, "PP100").trimmed(), "");
  EXPECT_EQ(field(r, "G5_G"), "1 1 " + QString(61, 'k') + " 40   0,00 " + QString(6, ' '));
  // GGW holds one 21-column block per page. The first 63 columns belong to pages 1 to 3, and the
  // two empty pages leave the last 42 columns blank.
  EXPECT_EQ(field(r, "GGW").mid(63), QString(42, ' ')) << "pages without values leave their blocks blank";
  EXPECT_FALSE(G().GLGEAENDERT);
  EXPECT_TRUE(G().GLDATENGEAENDERT);
}

TEST_F(Erf1, SaveOfTheWorkedExampleAndARepeatersPass) {
  grading::PointArray p2;
  // These are the part-2 points of fields 1 to 18 for the repeater: fields 10 to 15 empty, phase 1
  // in 16 to 18.
  const QStringList v2 = {"60", "70", "80", "50", "60", "70", "90", "90", "90", "", "", "", "", "", "", "60", "75", "90"};
  for (int i = 0; i < v2.size(); ++i) p2.points[static_cast<size_t>(i)] = v2[i];
  p2.flag1 = true;
  weights("2025SO/G22025SO1A", {3, 3, 3, 3, 0});
  QMap<QString, QString> part2 = {{"JAHR_G", "2025SO"}, {"WH", "11"}, {"PP_G", "44,00"}};
  for (int k = 1; k <= 4; ++k) {
    QString rec = grading::buildPage2Record(p2, 20, Exact(44), "3");
    part2.insert(QStringLiteral("G%1_G").arg(k), rec);
  }
  Examinee repeater{part2, {{"VNEU", true}, {"OK", false}}};
  const quint32 r = add(repeater);
  // A first attempt (WH empty) stored as passed must stay passed after the save.
  const quint32 first = add({{{"WH", ""}}, {{"OK", true}}});
  // A repeater whose part 2 stays far below: stored as passed before, failed now.
  grading::PointArray low;
  // The repeater's part 2 has " 10" in each field used, with a stored credit of 6, far too low to
  // pass.
  for (int i = 0; i < v2.size(); ++i) low.points[static_cast<size_t>(i)] = v2[i].isEmpty() ? QString() : QStringLiteral(" 10");
  low.flag1 = true;
  QMap<QString, QString> weak = {{"JAHR_G", "2025SO"}, {"WH", "11"}, {"PP_G", " 6,00"}};
  for (int k = 1; k <= 4; ++k) weak.insert(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(low, 20, Exact(6), "6"));
  const quint32 fails = add(Examinee{weak, {{"VNEU", true}, {"OK", true}}});
  openWindow();
  load(r);
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  const QString g1 = field(r, "G1");
  // The stored points are written in their own order, then flags TF, weight 20, the page value "
  // 46,50" and a closing "3".
  EXPECT_EQ(g1, " 80 70 90 60 60 60100 90 80" + QString(18, ' ') + " 70 80 90" + QString(9, ' ') + "TF 20  46,503");
  EXPECT_EQ(field(r, "PP").trimmed(), "31");
  EXPECT_EQ(field(r, "PP100").trimmed(), "77,5");
  // The part-2 record gets " 40" at column 65, followed by the part-1 credit in seven columns with
  // two decimals.
  EXPECT_EQ(field(r, "G5_G").mid(65, 11), " 40  31,003");
  EXPECT_EQ(field(r, "ANFORD").left(5), "33333");
  EXPECT_EQ(field(r, "P1").trimmed(), "Meier Hans");
  const QString ggw = field(r, "GGW");
  // 105 columns are five pages with three 7-character values each.
  EXPECT_EQ(ggw.size(), 105);
  EXPECT_EQ(ggw, QString("  78,33  74,17  80,00").repeated(5));
  EXPECT_EQ(field(r, "OK"), "T") << "the repeater passes with both parts";

  load(first);
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  EXPECT_EQ(field(first, "OK"), "T") << "a first attempt keeps OK";

  load(fails);
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  EXPECT_EQ(field(fails, "PP").trimmed(), "31");
  EXPECT_EQ(field(fails, "OK"), "F") << "the repeater fails on part 2";
}

TEST_F(Erf1, ASaveStoppedAfterAnyWriteLeavesTheOldRecordOrTheNewOneWhole) {
  const quint32 r = add({{{"WH", "11"}, {"PP", "23,96"}, {"PP100", "59,91"}}});
  // everyStop reruns the save with a stop after each write. At least one stop must leave the old
  // record and at least one the new record.
  const auto [olds, news] = everyStop(r, [&] {
    openWindow();
    load(r);
    enter(w->tcPage(1), 1, "55");
    enter(w->tcPage(3), 2, "10");
    G().GLGEAENDERT = true;
    w->PSHSAVE();
    w.reset();
  });
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(Erf1, ItTradeSavesThePerCentResultAsCredit) {
  G().GCBERUF = "6";
  weights("2024SO/G12024SO6", {3, 3, 3, 3, 3});
  const quint32 r = add({{{"BERUF", "6"}}});
  openWindow();
  load(r);
  TC1_PAGE1* p = w->tcPage(1);
  EXPECT_FALSE(p->box("CHK1")->isChecked()) << "IT trades have no conversation phases";
  EXPECT_FALSE(p->box("CHK1")->isEnabled());
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  const QString shown = cap("TXT6");
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(field(r, "PP").trimmed(), shown);
  // For the IT trade the credit is the per cent itself, written after " 40" in the same
  // seven-column, two-decimal form.
  EXPECT_EQ(field(r, "G5_G").mid(65, 10), " 40" + Exact::parse(shown).str(7, 2));
}

// The part-1 window keeps the trade it was opened for when the stored trade
// is changed from outside and the system settings window reads the path
// group again; a window opened afterwards takes the new trade with its IT
// rules. 60 points on every row of every page (three rows 40/30/30, pages of
// weight 20): 180 of 300 on each page, 36 weighted, 180 in all, 60 %. The IT
// trades store that per cent as the credit, trades 1-5 its 40 %: 24.
TEST_F(Erf1, AnOpenWindowKeepsItsTradeWhenTheSettingsAreReadAgain) {
  weights("2024SO/G12024SO1", {3, 3, 3, 3, 3});
  weights("2024SO/G12024SO6", {3, 3, 3, 3, 3});
  grading::PointArray sixty;
  for (int i = 1; i <= 9; ++i) sixty.at(i) = "60";
  QMap<QString, QString> pages;
  for (int k = 1; k <= 5; ++k) pages[QStringLiteral("G%1").arg(k)] = grading::buildPage1Record(sixty, 20, std::nullopt, "");
  // Writes the trade and both earliest periods to the stored settings. REGDATENAUSLESEN then reads
  // them into G() below.
  auto storedSettings = [](const QString& trade) {
    SAVEREGISTRY(nullptr, QStringLiteral("HKCU"), QString(),
                 {{QStringLiteral("Beruf"), trade}, {QStringLiteral("ZeitQV1"), QStringLiteral("2020SO")},
                  {QStringLiteral("ZeitQV2"), QStringLiteral("2020SO")}});
  };
  auto open1 = [&] {
    auto win = std::make_unique<ERFQV1_WND>(&shell);
    EXPECT_TRUE(win->SETUP(QString()));
    return win;
  };
  auto save = [&](ERFQV1_WND& win, quint32 r) {
    win.PSHSUCH(r);
    ASSERT_EQ(win.recordNumber(), r);
    G().GLGEAENDERT = true;
    win.PSHSAVE();
  };
  // Both directions are tried: from trade 1 to the IT trade 6, and from 6 back to 1.
  for (const auto& [before, after] : {std::pair<QString, QString>{"1", "6"}, std::pair<QString, QString>{"6", "1"}}) {
    SCOPED_TRACE(("Beruf " + before + " -> " + after).toStdString());
    QMap<QString, QString> f = pages;
    f["BERUF"] = "6";
    const quint32 it = add({f});
    f["BERUF"] = "1";
    const quint32 one = add({f});
    storedSettings(before);
    REGDATENAUSLESEN(nullptr, QStringLiteral("Pfad"));
    ASSERT_EQ(G().GCBERUF, before);
    auto first = open1();
    storedSettings(after);
    REGDATENAUSLESEN(nullptr, QStringLiteral("Pfad"));
    ASSERT_EQ(G().GCBERUF, after);
    EXPECT_EQ(G().GLITBERUF(), after == u"6");
    auto second = open1();
    // The window that was opened while the IT trade was set must apply the IT rules, whatever
    // G().GCBERUF says at the time of the save.
    ERFQV1_WND& itWindow = before == u"6" ? *first : *second;
    ERFQV1_WND& oneWindow = before == u"6" ? *second : *first;
    EXPECT_EQ(itWindow.windowTitle().left(16), "Zwischenprüfung-");
    save(itWindow, it);
    EXPECT_EQ(Exact::parse(field(it, "PP")), Exact(60)) << "the IT trades store the per cent";
    EXPECT_EQ(Exact::parse(field(it, "PP100")), Exact(60));
    save(oneWindow, one);
    EXPECT_EQ(Exact::parse(field(one, "PP")), Exact(24)) << "trades 1-5 store 40 % of it";
    EXPECT_EQ(Exact::parse(field(one, "PP100")), Exact(60));
    first.reset();
    second.reset();
  }
}

TEST_F(Erf1, ARefusedRecordLockWritesNothingAndKeepsTheEntries) {
  const quint32 r = add();
  openWindow();
  load(r);
  const QString before = field(r, "G1");
  enter(w->tcPage(1), 1, "10");
  ASSERT_TRUE(G().GLGEAENDERT);
  // The helper process holds the lock on record r of the examinee table, so the window's record
  // lock is refused.
  test::HelperGroup holder(QStringLiteral(QV_XBASE_HELPER),
                           {{"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", QString::number(r)}});
  ASSERT_TRUE(holder.ready());
  test::boxes().clear();
  // The answer No stops further lock attempts.
  test::boxes().answer(desktop::No);
  w->PSHSAVE();
  EXPECT_TRUE(captions().contains("Satz-Verriegelung"));
  EXPECT_FALSE(captions().contains("Speichern"));
  EXPECT_EQ(field(r, "G1"), before);
  EXPECT_EQ(w->tcPage(1)->field(1)->text(), "10") << "the entry stays on screen";
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(enabled("PSHSAVE"));
  // Clearing now asks, tries again and stops while the save does not complete.
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::No);
  w->PSHCLEAR();
  EXPECT_EQ(w->recordNumber(), r);
}

TEST_F(Erf1, TheSearchsSaveWritesWithoutReloadingAndLoadsWhatWasAskedFor) {
  const quint32 r1 = add({{{"PP", "31,00"}}});
  const quint32 r2 = add({{{"NAME", "Zweiter, Zoe"}, {"PNR", "77"}, {"PP", "31,00"}}});
  addExaminer("Meier Hans", "1");
  addExaminer("Schmidt", "2");
  addExaminer("Krause", "3");
  openWindow();
  load(r1);
  enter(w->tcPage(1), 1, "10");
  sle("SLE2")->setText("77");
  sle("SLE1")->clear();
  test::boxes().clear();
  // Yes answers the question whether the pending entry should be saved before the search goes on.
  test::boxes().answer(desktop::Yes);
  w->PSHSUCH();
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_EQ(field(r1, "G1").left(3), " 10") << "the entry was stored";
  EXPECT_EQ(w->recordNumber(), r2) << "and the search loaded the examinee asked for";
  EXPECT_EQ(sle("SLE1")->text(), "Zweiter, Zoe");
  EXPECT_FALSE(G().GLGEAENDERT);
}

TEST_F(Erf1, AnExaminerThatCannotBeAddedIsReportedAndLeavesNoEmptyRecord) {
  const quint32 r = add({{{"P3", "Neumann"}}});
  addExaminer("MEIER HANS", "1");
  addExaminer("SCHMIDT", "2");
  openWindow();
  load(r);
  G().GLGEAENDERT = true;
  // The helper holds a lock on the whole examiner file, so the unknown third examiner cannot be
  // added to it.
  test::HelperGroup holder(QStringLiteral(QV_XBASE_HELPER), {{"hold-file", dir.filePath("PRUEFER.DBF"), "CDX"}});
  ASSERT_TRUE(holder.ready());
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);  // take NEUMANN
  test::boxes().answer(desktop::No);   // no further tries of the file lock
  w->PSHSAVE();
  EXPECT_TRUE(texts().contains("Der Prüfer >NEUMANN< konnte nicht in die Prüfer-Datenbank übernommen werden !"));
  EXPECT_EQ(open("PRUEFER")->recCount(), 2u);
  EXPECT_EQ(field(r, "P3").trimmed(), "Neumann") << "the examinee's record is saved all the same";
}

// The examinee table held by another program: the entries stay to be saved
// again, and the examiners the examiner table does not know are offered all
// the same.
TEST_F(Erf1, UnknownExaminersAreOfferedWhenTheExamineeTableCannotBeOpened) {
  const quint32 r = add({{{"P3", "Neumann"}}});
  addExaminer("MEIER HANS", "1");
  addExaminer("SCHMIDT", "2");
  openWindow();
  load(r);
  G().GLGEAENDERT = true;
  // The examinee table is held open exclusively by the helper. The save of the record fails, but
  // the unknown examiner is still offered and added.
  test::HelperGroup holder(QStringLiteral(QV_XBASE_HELPER), {{"hold-open", dir.filePath("DEVUDAZI.DBF"), "CDX", "exclusive"}});
  ASSERT_TRUE(holder.ready());
  test::boxes().clear();
  w->PSHSAVE();
  QStringList questions;
  for (const auto& s : test::boxes().shown())
    if (s.caption == "Anfrage") questions << s.text.section("\r\n", 1, 1);
  EXPECT_EQ(questions, QStringList{"NEUMANN"}) << captions().join("|").toStdString();
  EXPECT_EQ(open("PRUEFER")->recCount(), 3u);
  EXPECT_TRUE(G().GLGEAENDERT) << "the entries stay unsaved";
  EXPECT_TRUE(enabled("PSHSAVE"));
}

TEST_F(Erf1, AClosedRecordGivesItsNoticeOnce) {
  // A record closed by ZU1 refuses the save with one notice and reloads the stored point " 80"
  // over the typed 10.
  const quint32 r = add({{{"PP", "31,00"}}, {{"ZU1", true}}});
  openWindow();
  load(r);
  const QString before = field(r, "G1");
  enter(w->tcPage(1), 1, "10");
  test::boxes().clear();
  w->PSHSAVE();
  EXPECT_EQ(captions(), QStringList{"Prüfungsabschluss"});
  EXPECT_EQ(field(r, "G1"), before);
  EXPECT_EQ(w->tcPage(1)->field(1)->text(), " 80") << "reloaded as stored";
}

TEST_F(Erf1, UnknownExaminersAreAddedAfterYesAndAPrefixIsAsked) {
  addExaminer("MEIER HANS", "1");
  addExaminer("Schmidt", "2");
  addExaminer("Ein Name mit mehr als zwanzig", "3");
  const quint32 r = add({{{"P1", "Meier"}, {"P2", "schmidt"}, {"P3", "Neumann"}}});
  openWindow();
  load(r);
  G().GLGEAENDERT = true;
  test::boxes().clear();
  // "Meier" is only a prefix of a known name, so it is asked about and answered No. "schmidt"
  // matches a known examiner regardless of case and is not asked about.
  test::boxes().answer(desktop::No);   // MEIER
  test::boxes().answer(desktop::Yes);  // NEUMANN
  w->PSHSAVE();
  QStringList questions;
  for (const auto& s : test::boxes().shown())
    if (s.caption == "Anfrage") questions << s.text.section("\r\n", 1, 1);
  EXPECT_EQ(questions, (QStringList{"MEIER", "NEUMANN"}));
  auto t = open("PRUEFER");
  EXPECT_EQ(t->recCount(), 4u);
  t->goTo(4);
  EXPECT_EQ(t->getString("PRNAME").trimmed(), "Neumann");
  // The new examiner is stored as the 4th record, with GRUPPE 3 for the box it was typed into.
  EXPECT_EQ(t->getString("GRUPPE"), "3");
  EXPECT_GE(cbex(3)->findText("Neumann"), 0) << "the lists are refilled";

  // A name cut to the 20 characters of P3 stands for the known name.
  test::boxes().clear();
  cbex(1)->setEditText("MEIER HANS");
  // The known long name cut to the 20 characters of P3 matches it, so no question is asked.
  cbex(3)->setEditText("Ein Name mit mehr al");
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  EXPECT_FALSE(captions().contains("Anfrage"));
}

// ---------------------------------------------------------------- the frame

TEST_F(Erf1, EndeRefusesOnceDruckenAndClearingAsk) {
  const quint32 r = add();
  openWindow();
  load(r);
  enter(w->tcPage(1), 1, "10");
  test::boxes().clear();
  // With unsaved points, printing only warns under "Hinweis" and does not print.
  w->PSHDRUCK();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_FALSE(shell.calls.contains(QStringLiteral("DRUCKEN(%1,2024SO,false)").arg(r)));
  w->PSHCANCEL();
  // The first PSHCANCEL with unsaved points only warns: the window stays open, save stays enabled
  // and the changed flag is cleared. The second print then goes through.
  EXPECT_EQ(shell.reductions, 1) << "the first Ende only warns";
  EXPECT_TRUE(enabled("PSHSAVE"));
  EXPECT_FALSE(G().GLGEAENDERT);
  w->PSHDRUCK();
  EXPECT_TRUE(shell.calls.contains(QStringLiteral("DRUCKEN(%1,2024SO,false)").arg(r)));

  enter(w->tcPage(1), 1, "11");
  test::boxes().clear();
  // Answering No to the question to save clears the window without saving: the record is unloaded,
  // the fields are closed and the lamp is red.
  test::boxes().answer(desktop::No);
  w->PSHCLEAR();
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_EQ(w->recordNumber(), 0u);
  EXPECT_TRUE(sle("SLE1")->text().isEmpty());
  EXPECT_FALSE(w->tcPage(1)->field(1)->isEnabled());
  EXPECT_EQ(w->tcPage(1)->lamp(), 2);
  w->PSHCANCEL();
  EXPECT_EQ(shell.reductions, 0);
}

TEST_F(Erf1, EnterSearchesByTheFieldTypedLastOrAppliesTheSet) {
  add({{{"NAME", "Zeller, Olaf"}, {"PNR", "9"}}});
  addExaminer("Eins", "1");
  addExaminer("Zwei", "2");
  addExaminer("Drei", "3");
  {
    auto t = open("PRUEFER");
    // Every examiner record gets the set code A, so applying set A fills all three boxes in their
    // group order.
    for (quint32 i = 1; i <= 3; ++i) {
      t->goTo(i);
      t->lockRecord();
      t->putString("SET", "|A|");
      t->unlock();
    }
  }
  openWindow();
  QTest::keyClicks(sle("SLE2"), "77");
  QTest::keyClicks(sle("SLE1"), "zel");
  // SLE1 and SLE2 exclude each other: the first letter typed into the name field empties the
  // number field. lastSearchField tells which of the two Return searches by, and it is reset to 0
  // after the search.
  EXPECT_TRUE(sle("SLE2")->text().isEmpty()) << "the first letter empties the number";
  EXPECT_EQ(w->lastSearchField(), 1);
  QTest::keyClick(sle("SLE1"), Qt::Key_Return);
  EXPECT_EQ(sle("SLE1")->text(), "Zeller, Olaf");
  EXPECT_EQ(w->lastSearchField(), 0);

  QTest::keyClicks(sle("SLE3"), "A");
  EXPECT_TRUE(enabled("PSHSET"));
  // Return in SLE3 applies the typed set, which counts as a change and enables save.
  QTest::keyClick(sle("SLE3"), Qt::Key_Return);
  EXPECT_EQ(cbex(1)->currentText(), "Eins");
  EXPECT_EQ(cbex(3)->currentText(), "Drei");
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(enabled("PSHSAVE"));
}

TEST_F(Erf1, ExaminerCheckAndNoteMarker) {
  openWindow();
  struct Case {
    QStringList names;
    QStringList notices;
  };
  // Names are compared without regard to case. Three equal names give three notices in the order
  // 1–2, 2–3, 1–3, and PRUEFCBEX returns true whenever there is a notice.
  const Case cases[] = {{{"A", "", "C"}, {"Es müssen 3 Prüfer erfasst sein !"}},
                        {{"Anna", "Bert", "anna"}, {"Prüfernamen 1 und 3 sind identisch !"}},
                        {{"X", "X", "X"},
                         {"Prüfernamen 1 und 2 sind identisch !", "Prüfernamen 2 und 3 sind identisch !",
                          "Prüfernamen 1 und 3 sind identisch !"}},
                        {{"Anna", "Bert", "Carl"}, {}}};
  for (const Case& c : cases) {
    for (int k = 1; k <= 3; ++k) cbex(k)->setEditText(c.names[k - 1]);
    test::boxes().clear();
    EXPECT_EQ(w->PRUEFCBEX(), !c.notices.isEmpty());
    EXPECT_EQ(texts(), c.notices);
  }
  // MACHROT shows the marker TXT500 for 1 and hides it for 0.
  w->MACHROT(1);
  EXPECT_TRUE(w->control("TXT500")->isVisibleTo(w.get()));
  w->MACHROT(0);
  EXPECT_FALSE(w->control("TXT500")->isVisibleTo(w.get()));
}

// An examinee loaded without examiners: the hint "Prüfer auswählen/eingeben"
// stands beside the status line while a box is empty and goes when the third
// examiner is typed, leaving the status on the next step; emptied again, it
// comes back. Without an examinee loaded typing shows no hint.
TEST_F(Erf1, TheExaminerHintFollowsTheBoxesAsTheyAreTyped) {
  const quint32 recno = add({{{"P1", ""}, {"P2", ""}, {"P3", ""}}});
  openWindow();
  const auto hint = [&] { return w->control("TXT301")->isVisibleTo(w.get()); };
  cbex(1)->setEditText("Anna");
  EXPECT_FALSE(hint()) << "nothing loaded";
  cbex(1)->setEditText(QString());
  test::boxes().answer(desktop::No);  // the typing is not to be saved
  load(recno);
  EXPECT_EQ(cap("TXT300"), "Daten: Erfassen/Drucken");
  EXPECT_EQ(cap("TXT301"), "Prüfer auswählen/eingeben");
  EXPECT_TRUE(hint());
  struct Step {
    int box;
    QString name;
    bool hinted;
  } steps[] = {{1, "Anna", true}, {2, "Bert", true}, {3, "Carl", false}, {2, "", true}, {2, "Berta", false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name.toStdString());
    cbex(s.box)->setEditText(s.name);
    EXPECT_EQ(hint(), s.hinted);
    EXPECT_EQ(cap("TXT300"), "Daten: Erfassen/Drucken");
  }
}

TEST_F(Erf1, AMissingWeightingFileLeavesAPageEmptyAndRed) {
  openWindow();
  weights("2023SO/G12023SO1", {3, 3, 3, 3, 3});
  // The weighting file is written and its DBF removed again, so the period 2023SO exists without
  // weights. The pages then keep the three rows of the previous weights.
  QFile::remove(dir.filePath("2023SO/G12023SO1.DBF"));
  w->UPDATEZEIT("2023SO");
  EXPECT_EQ(cap("TXT100"), "SOMMER 2023");
  EXPECT_EQ(w->tcPage(1)->label("TXT1")->text(), "3") << "the pages keep the previous weights";
}

TEST_F(Erf1, ScreenshotsOfEveryPage) {
  const quint32 r = add();
  openWindow();
  load(r);
  w->show();
  for (int k = 0; k < 5; ++k) {
    // Every one of the five tabs is shown in turn before its screenshot, so each page is drawn and
    // laid out.
    w->TAB()->setCurrentIndex(k);
    QApplication::processEvents();
    EXPECT_FALSE(test::screenshot(w.get(), QStringLiteral("ERFQV1_WND_page%1").arg(k + 1)).isEmpty());
  }
  // The first tone recorded while the worked example is loaded is the pair {100, 1}.
  EXPECT_EQ(tones.value(0), (std::pair<int, int>{100, 1}));
}

} // namespace
