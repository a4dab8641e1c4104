// The table browser: opening, navigation state, record commands, typed edits
// under the record lock (also against a second process), search and replace,
// the menu shown in the main window, and closing.
#include "platform/xbase/table.h"
#include "platform/print/engine.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "shell/commands.h"
#include "shell/helpwindow.h"
#include "shell/shellwindow.h"
#include "shell/startup_testing.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"
#include "tools/datagrid.h"
#include "tools/stddatawindow.h"
#include "tools/stdsuch_wnd.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QTextBrowser>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Driver;
using xbase::Table;

namespace {

// One record for makeTable to write into LISTE; the NOTIZ memo field is never filled from it.
struct Row {
  QString name;
  double points;
  QDate date;
  bool ok;
};

// Each test gets a fresh environment directory with PRUEFER and DEVUDAZI created empty, a
// registered DATAWINDOW command and a shown main window; TearDown undoes the hooks in reverse.
class Browser : public ::testing::Test {
protected:
  test::ShellEnvironment env;
  // Ends in a slash, because every table path below is built by plain concatenation onto it.
  QString data;
  std::unique_ptr<STANDARDSHELLWINDOW> shell;

  void SetUp() override {
    // The first test checks at closing that the browser left this default driver as it was.
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    data = env.path() + QStringLiteral("/daten/");
    QDir().mkpath(data);
    // Both global paths point at the test directory, so tables opened by bare name resolve there.
    G().GCDATENPFAD = data;
    G().GCDBFPFAD = data;
    // PRUEFER and DEVUDAZI must exist before any browser opens them; an ASSERT here stops the test
    // before its body runs.
    ASSERT_TRUE(Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(data + "PRUEFER", DBSTRUC_PRUEFER(), Driver::Cdx));
    // Lock retries would otherwise wait between attempts; the no-op makes refused locks fail at
    // once, and TearDown restores the default with an empty function.
    tables::setRetryWait([] {});
    // Empties the recorded message boxes, so shown() holds only what this test produced.
    test::boxes().clear();
    // The command takes the table path and the read-only flag from the first two arguments; a
    // missing argument gives an empty string or false.
    registerCommandWindow(QStringLiteral("DATAWINDOW"), [](STANDARDSHELLWINDOW& sh, desktop::Window*, const QVariantList& a) {
      openDataWindow(&sh, a.value(0).toString(), a.value(1).toBool());
    });
    shell = std::make_unique<STANDARDSHELLWINDOW>();
    shell->show();
  }
  void TearDown() override {
    // The shell and its browsers go first, so their tables are closed before DATABASECLOSE.
    shell.reset();
    tables::setRetryWait({});
    DATABASECLOSE();
  }
  // A small table LISTE: NAME C20, PUNKTE N6,2, DATUM D, OK L, NOTIZ M.
  QString makeTable(const QVector<Row>& rows, const QString& name = QStringLiteral("LISTE")) {
    // The test tables live in the data directory with an upper-case extension.
    const QString path = data + name + ".DBF";
    EXPECT_TRUE(Table::create(path,
                              {{"NAME", 'C', 20, 0}, {"PUNKTE", 'N', 6, 2}, {"DATUM", 'D', 8, 0}, {"OK", 'L', 1, 0},
                               {"NOTIZ", 'M', 10, 0}},
                              Driver::Cdx));
    auto t = Table::open(path, {Driver::Cdx, true, false});
    for (const Row& r : rows) {
      // Each row is appended blank and then filled; a default QDate() leaves the date empty, which
      // value() later shows as "".
      t->appendBlank();
      t->putString("NAME", r.name);
      t->putNumber("PUNKTE", r.points);
      t->putDate("DATUM", r.date);
      t->putLogical("OK", r.ok);
    }
    return path;
  }
  // Goes through the shell's own open command; the result is null when no browser window came up,
  // for example for a bad file.
  STDDATAWINDOW* openBrowser(const QString& path, bool readOnly = false) {
    shell->DOOPENFILE(path, readOnly);
    return shell->findChild<STDDATAWINDOW*>();
  }
  // Reads through a second, separate open of the file, so it shows what was written to disk, not
  // what the browser holds; numbers come back in display form, for example "8,75".
  QString value(const QString& path, quint32 recno, const char* field) {
    auto t = Table::open(path, {Driver::Cdx, false, true});
    t->goTo(recno);
    return tools::fieldDisplay(*t, t->fieldIndex(field));
  }
  // Whether the browser command's action is enabled.
  static bool on(STDDATAWINDOW* b, int id) { return b->action(id)->isEnabled(); }
  // Record 2 has zero points and an empty date; records 1 and 3 both contain "meier" in different
  // case, which the search and replace tests rely on.
  QVector<Row> three() {
    return {{"Meier Hans", 12.5, QDate(2024, 5, 1), true},
            {"Schulze", 0, QDate(), false},
            {"meier anna", 7, QDate(2023, 1, 2), true}};
  }
};

// A t.dbt alone gives Ntx; any T.FPT gives Cdx whatever the driver before; with neither memo file
// the driver passed in is kept.
TEST(BrowserDriver, ChosenByTheMemoFiles) {
  QTemporaryDir dir;
  struct Case {
    Driver before;
    bool dbt, fpt;
    Driver used;
  };
  const Case cases[] = {
      {Driver::Cdx, true, false, Driver::Ntx}, {Driver::Cdx, true, true, Driver::Cdx},
      {Driver::Cdx, false, true, Driver::Cdx}, {Driver::Cdx, false, false, Driver::Cdx},
      {Driver::Ntx, false, true, Driver::Cdx}, {Driver::Ntx, true, true, Driver::Cdx},
      {Driver::Ntx, true, false, Driver::Ntx}, {Driver::Ntx, false, false, Driver::Ntx},
  };
  for (const Case& c : cases) {
    // Both memo files are removed before each case, so a file left by the previous case does not
    // count.
    QFile::remove(dir.filePath("t.dbt"));
    QFile::remove(dir.filePath("T.FPT"));
    if (c.dbt) test::writeFile(dir.filePath("t.dbt"));
    if (c.fpt) test::writeFile(dir.filePath("T.FPT"));
    // Streaming the two flags names the failing case.
    EXPECT_EQ(STDDATAWINDOW::chooseDriver(dir.filePath("t.dbf"), c.before), c.used) << c.dbt << c.fpt;
  }
}

TEST(BrowserInput, TypedTextsAreCheckedByFieldType) {
  struct Case {
    xbase::FieldDef field;
    QString text;
    bool ok;
    QVariant value;
  };
  // Comma and point both work as decimal marks; "12345,5" is refused because N6,2 holds at most
  // "999,99" (five digits plus two decimals is eight characters); 31.02.2024 is no real date; the
  // C field refuses a fourth character; memo text keeps its line breaks.
  const Case cases[] = {
      {{"N", 'N', 6, 2}, "12,5", true, 12.5},
      {{"N", 'N', 6, 2}, "-3.25", true, -3.25},
      {{"N", 'N', 6, 2}, "", true, 0.0},
      {{"N", 'N', 6, 2}, "abc", false, {}},
      {{"N", 'N', 6, 2}, "12a", false, {}},
      {{"N", 'N', 6, 2}, "12345,5", false, {}},
      {{"D", 'D', 8, 0}, "03.02.2024", true, QDate(2024, 2, 3)},
      {{"D", 'D', 8, 0}, "", true, QDate()},
      {{"D", 'D', 8, 0}, "31.02.2024", false, {}},
      {{"D", 'D', 8, 0}, "morgen", false, {}},
      {{"L", 'L', 1, 0}, "j", true, true},
      {{"L", 'L', 1, 0}, "N", true, false},
      {{"L", 'L', 1, 0}, "vielleicht", false, {}},
      {{"C", 'C', 3, 0}, "abc", true, "abc"},
      {{"C", 'C', 3, 0}, "abcd", false, {}},
      {{"M", 'M', 10, 0}, "Zeile 1\nZeile 2", true, "Zeile 1\nZeile 2"},
  };
  for (const Case& c : cases) {
    const tools::FieldInput in = tools::parseFieldInput(c.field, c.text);
    EXPECT_EQ(in.ok, c.ok) << c.text.toStdString();
    // A refused input must carry a message, because callers such as typedValue show it in a box.
    if (c.ok) { EXPECT_EQ(in.value, c.value) << c.text.toStdString(); }
    else EXPECT_FALSE(in.error.isEmpty());
  }
}

TEST_F(Browser, OpensAsChildWithItsMenuAndNavigationState) {
  const QString path = makeTable(three());
  STDDATAWINDOW* b = openBrowser(path);
  ASSERT_TRUE(b);
  // The title carries the full path as it was opened.
  EXPECT_EQ(b->windowTitle(), "Browser Datenbank: " + path + " (im ASCII-Format)");
  EXPECT_EQ(shell->childCount(), 1);
  // The main window shows the browser's menu bar while it is active.
  QStringList titles;
  for (QAction* a : shell->menuBar()->actions()) titles << a->text();
  // While the browser is active its four menus replace the main window's own.
  EXPECT_EQ(titles, QStringList({"Daten&bank", "&Datensatz", "&Ansicht", "&Tools"}));
  EXPECT_TRUE(b->browserToolBar()->isVisible());

  EXPECT_TRUE(b->action(BrowserCommand::ViewTable)->isChecked());
  // At record 1 only the moves forward stay enabled.
  b->GOTOP();
  EXPECT_FALSE(on(b, BrowserCommand::GoTop));
  EXPECT_FALSE(on(b, BrowserCommand::SkipPrevious));
  EXPECT_TRUE(on(b, BrowserCommand::SkipNext));
  EXPECT_EQ(b->table()->recNo(), 1u);
  QTest::keyClick(b->view()->grid(), Qt::Key_End, Qt::ControlModifier);
  b->action(BrowserCommand::GoBottom)->trigger();
  EXPECT_EQ(b->table()->recNo(), 3u);
  EXPECT_FALSE(on(b, BrowserCommand::SkipNext));
  EXPECT_FALSE(on(b, BrowserCommand::GoBottom));
  EXPECT_TRUE(on(b, BrowserCommand::GoTop));

  // Record 3 of 3 after GoBottom; the two lines are joined with \r\n.
  b->SATZINFO();
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().last().caption, "SatzInfo");
  EXPECT_EQ(test::boxes().shown().last().text,
            "Der aktuell selektierte Datensatz ist >3<\r\nDie Gesamtzahl der Datensätze ist >3<");

  b->VIEWFORM();
  // The form shows the current record, so NAME holds record 3's value.
  EXPECT_TRUE(b->view()->formShown());
  EXPECT_EQ(qobject_cast<QLineEdit*>(b->view()->formEdit("NAME"))->text(), "meier anna");
  test::screenshot(b, "STDDATAWINDOW_form");
  b->VIEWTABLE();
  EXPECT_FALSE(b->view()->formShown());
  test::screenshot(b, "STDDATAWINDOW_grid");

  // Closing gives the main window its own menu back; the default driver stays.
  b->FILECLOSE();
  // Lets the closed window's deferred deletion run before the children are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(shell->childCount(), 0);
  titles.clear();
  for (QAction* a : shell->menuBar()->actions()) titles << a->text();
  EXPECT_FALSE(titles.contains("&Tools"));
  EXPECT_EQ(DEFAULTDRIVER(), "DBFCDX");
}

// F1 in the table browser shows its page, and while the browser is open the
// main window's F1 still shows the main window's page: the two windows share
// one top-level window, where two F1 keys would be ambiguous.
TEST_F(Browser, F1ShowsTheBrowsersPageAndTheMainWindowsOwn) {
  installHelp();
  STDDATAWINDOW* b = openBrowser(makeTable(three()));
  ASSERT_TRUE(b);
  // Shortcuts only fire in the active window, so the main window must be active before keys are
  // sent.
  QApplication::setActiveWindow(shell.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
  // Whether the help shows page; the viewer is closed and the main window
  // active again afterwards.
  const auto helpShown = [this](const char* page) {
    QTextBrowser* h = helpBrowser();
    const bool shown = h && h->isVisible() && h->source().toString().endsWith(QLatin1String(page));
    if (h) h->close();
    QApplication::setActiveWindow(shell.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    return shown;
  };
  b->view()->grid()->setFocus();
  QTest::keyClick(b->view()->grid(), Qt::Key_F1);
  EXPECT_TRUE(helpShown("datenbank.html"));
  // Again: Qt hands an ambiguous key to the shortcuts in turn.
  QTest::keyClick(b->view()->grid(), Qt::Key_F1);
  EXPECT_TRUE(helpShown("datenbank.html"));
  // The browser open but not the window worked in: the main window's page.
  shell->mdiArea()->setActiveSubWindow(nullptr);
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
  for (int i = 0; i < 2; ++i) {
    QTest::keyClick(shell.get(), Qt::Key_F1);
    EXPECT_TRUE(helpShown("inhalt.html")) << i;
  }
  // Pressing F1 in either window must not close the browser.
  EXPECT_EQ(shell->childCount(), 1);
}

TEST_F(Browser, EmptyTableAndOneRecordDisableTheMoves) {
  STDDATAWINDOW* b = openBrowser(makeTable({}));
  ASSERT_TRUE(b);
  // On an empty table the position is record 1 of 0, and every move must be disabled.
  b->EOF_BOF();
  for (int id : {BrowserCommand::GoTop, BrowserCommand::SkipPrevious, BrowserCommand::SkipNext, BrowserCommand::GoBottom})
    EXPECT_FALSE(on(b, id));
  b->SATZINFO();
  EXPECT_EQ(test::boxes().shown().last().text,
            "Der aktuell selektierte Datensatz ist >1<\r\nDie Gesamtzahl der Datensätze ist >0<");
  // No to the question appends nothing; Yes appends a blank record.
  test::boxes().answer(desktop::No);
  b->APPEND_SATZ();
  EXPECT_EQ(b->table()->recCount(), 0u);
  // After one blank record the table has a single record, so there is still nowhere to move.
  test::boxes().answer(desktop::Yes);
  b->APPEND_SATZ();
  EXPECT_EQ(b->table()->recCount(), 1u);
  for (int id : {BrowserCommand::GoTop, BrowserCommand::SkipPrevious, BrowserCommand::SkipNext, BrowserCommand::GoBottom})
    EXPECT_FALSE(on(b, id));
}

TEST_F(Browser, DeleteMarksAndHidesTheRecord) {
  // With SETDELETED on, skips pass over marked records; it is switched back off at the end so
  // later tests see the default.
  SETDELETED(true);
  const QString path = makeTable(three());
  STDDATAWINDOW* b = openBrowser(path);
  b->GOTOP();
  b->SKIPNEXT();
  test::boxes().answer(desktop::No);
  b->DELETE_SATZ();
  // No to the question leaves record 2 unmarked.
  EXPECT_FALSE(b->table()->deleted());
  test::boxes().answer(desktop::Yes);
  b->DELETE_SATZ();
  b->GOTOP();
  b->SKIPNEXT();
  EXPECT_EQ(b->table()->recNo(), 3u) << "the deleted record is passed over";
  // Deleting only marks the record, so the count stays 3.
  EXPECT_EQ(b->table()->recCount(), 3u);
  SETDELETED(false);
}

TEST_F(Browser, EditsAreCheckedAndWrittenUnderTheRecordLock) {
  const QString path = makeTable(three());
  STDDATAWINDOW* b = openBrowser(path);
  tools::TableModel* m = b->view()->model();
  const int punkte = b->table()->fieldIndex("PUNKTE"), datum = b->table()->fieldIndex("DATUM");
  // Model row 1 is record 2; "8,75" is accepted and reaches the file.
  EXPECT_TRUE(m->setData(m->index(1, punkte), "8,75", Qt::EditRole));
  EXPECT_EQ(value(path, 2, "PUNKTE"), "8,75");
  // A refused text returns false, leaves the file as it was and shows a box captioned "Datensatz".
  EXPECT_FALSE(m->setData(m->index(1, punkte), "acht", Qt::EditRole));
  EXPECT_EQ(value(path, 2, "PUNKTE"), "8,75");
  EXPECT_EQ(test::boxes().shown().last().caption, "Datensatz");
  // 32.01.2024 is no real date, so record 2 keeps its empty date.
  EXPECT_FALSE(m->setData(m->index(1, datum), "32.01.2024", Qt::EditRole));
  EXPECT_EQ(value(path, 2, "DATUM"), "");
  EXPECT_TRUE(m->setData(m->index(1, datum), "01.02.2024", Qt::EditRole));
  EXPECT_EQ(value(path, 2, "DATUM"), "01.02.2024");
  EXPECT_EQ(m->data(m->index(1, datum), Qt::DisplayRole).toString(), "01.02.2024");

  // Another workstation holds record 2: the edit is refused and reported.
  xbase::testkit::HelperProcess holder({"hold-record", path, "CDX", "2"});
  ASSERT_EQ(holder.firstLine(), "ready");
  test::boxes().clear();
  test::boxes().answer(desktop::No);  // do not try the lock again
  // The refused lock gives false, writes nothing and reports under "Satz-Verriegelung" that
  // nothing was saved.
  EXPECT_FALSE(m->setData(m->index(1, punkte), "1", Qt::EditRole));
  EXPECT_EQ(value(path, 2, "PUNKTE"), "8,75");
  EXPECT_TRUE(test::boxes().captions().contains("Satz-Verriegelung"));
  EXPECT_TRUE(test::boxes().shown().last().text.contains("nicht gespeichert"));
  // Record 1 is free.
  EXPECT_TRUE(m->setData(m->index(0, punkte), "1", Qt::EditRole));
  // The lock is per record, so record 1 can be written while record 2 is held; 1 is displayed with
  // two decimals as "1,00".
  EXPECT_EQ(value(path, 1, "PUNKTE"), "1,00");
  holder.finish();
  b->FILECLOSE();
}

TEST_F(Browser, WindowPrintWritesTheBrowserAsOnePdfPage) {
  STDDATAWINDOW* b = openBrowser(makeTable(three()));
  ASSERT_TRUE(b);
  const QString pdf = env.path() + QStringLiteral("/browser.pdf");
  // The printer factory sends every print to a PDF file in the test directory, so no real printer
  // is needed.
  print::setPrinterFactory([&](const QString&) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return printer;
  });
  // Both hooks are reset after printing so later tests get the defaults.
  print::setProgressHook([](int, int) { return true; });
  b->FILEPRINT();
  print::setProgressHook({});
  print::setPrinterFactory({});
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The four variants match "/Type /Page" followed by newline, carriage return, '>' or space, so
  // "/Type /Pages" of the page tree is not counted; exactly one page is expected.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page>") +
                bytes.count("/Type /Page "),
            1);
  b->FILECLOSE();
}

TEST_F(Browser, ReadOnlyTableRefusesEdits) {
  const QString path = makeTable(three());
  STDDATAWINDOW* b = openBrowser(path, true);
  tools::TableModel* m = b->view()->model();
  // A read-only browser marks no cell editable and refuses writes through the model as well.
  EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->setData(m->index(0, 0), "X", Qt::EditRole));
  EXPECT_EQ(value(path, 1, "NAME"), "Meier Hans");
}

TEST_F(Browser, SearchFindsByCaseRuleAndDirection) {
  const QString path = makeTable(three());
  STDDATAWINDOW* b = openBrowser(path);
  b->GOTOP();
  // Case-sensitive: the needle is trimmed to "Hans", which record 1 contains, so the search stops
  // where it starts.
  EXPECT_TRUE(b->GO("  Hans ", "NAME", 1, true));
  EXPECT_EQ(b->table()->recNo(), 1u);
  b->SKIPNEXT();
  // Case-insensitive from record 2: "MEIER" is not in "SCHULZE" but is in "MEIER ANNA", so the
  // search stops at record 3.
  EXPECT_TRUE(b->GO("meier", "NAME", 1, false));
  EXPECT_EQ(b->table()->recNo(), 3u);
  b->GOTOP();
  EXPECT_TRUE(b->GO("anna", "NAME", 1, true));
  EXPECT_EQ(b->table()->recNo(), 3u);
  b->GOTOP();
  // Case-sensitive "MEIER" matches no record, so the walk runs to eof and the forward moves become
  // disabled.
  EXPECT_TRUE(b->GO("MEIER", "NAME", 1, true));
  EXPECT_TRUE(b->table()->eof()) << "nothing found: behind the last record";
  EXPECT_FALSE(on(b, BrowserCommand::SkipNext));
  EXPECT_FALSE(on(b, BrowserCommand::GoBottom));
  struct Case {
    const char* field;
    const char* text;
    quint32 found;
  };
  // "nein" is no true word and so looks for false, which finds record 2; "7" is compared as a
  // number against 7,00.
  const Case cases[] = {{"OK", "ja", 1}, {"OK", "nein", 2}, {"PUNKTE", "7", 3}, {"DATUM", "01.05.2024", 1}};
  for (const Case& c : cases) {
    b->GOTOP();
    EXPECT_TRUE(b->GO(c.text, c.field, 1, false));
    EXPECT_EQ(b->table()->recNo(), c.found) << c.field << c.text;
  }
  // Only an unknown field makes GO return false.
  EXPECT_FALSE(b->GO("x", "GIBTESNICHT", 1, false));
  // A cancel left by an earlier walk does not cut the dialog's search short.
  G().GLABBRUCH = true;
  STDSUCH_WND* dlg = (b->SUCHEN(), b->searchDialog());
  ASSERT_TRUE(dlg);
  auto* cmb = dlg->controlAs<QComboBox>("CMB1");
  cmb->setCurrentIndex(cmb->findText("NAME"));
  dlg->LISTBOXSELECT();
  EXPECT_TRUE(dlg->control("SLE1")->isEnabled());
  // Blank-only text counts as empty and disables OK.
  dlg->controlAs<QLineEdit>("SLE1")->setText("   ");
  EXPECT_FALSE(dlg->control("PSHOK")->isEnabled());
  dlg->controlAs<QLineEdit>("SLE1")->setText("schulze");
  EXPECT_TRUE(dlg->control("PSHOK")->isEnabled());
  G().GLABBRUCH = true;
  dlg->PSHOK();
  EXPECT_EQ(b->table()->recNo(), 2u);
  // After a find the dialog offers to continue the search.
  EXPECT_TRUE(dlg->control("PSHWEITER")->isEnabled());
  test::screenshot(dlg, "STDSUCH_WND");
  dlg->PSHCANCEL();
}

TEST_F(Browser, ReplaceInTheFoundRecordAndOnTheWalk) {
  const QString path = makeTable({{"Meier Hans", 1, {}, true},
                                  {"Schulze", 2, {}, false},
                                  {"meier anna", 3, {}, true},
                                  {"Lehmann", 4, {}, false}});
  STDDATAWINDOW* b = openBrowser(path);
  b->GOTOP();
  // The search "Meier" is found case-sensitively at the start of record 1 and replaced there:
  // "Meier Hans" becomes "Maier Hans".
  EXPECT_TRUE(b->ERSETZ("Maier", "Meier", "NAME", false, true));
  EXPECT_EQ(value(path, 1, "NAME"), "Maier Hans");
  // Found without regard to case: replaced where the search matched.
  b->table()->goTo(3);
  // Case-insensitive "MEIER" is found at position 0 of "meier anna", and its five characters are
  // replaced: "Maier anna".
  EXPECT_TRUE(b->ERSETZ("Maier", "MEIER", "NAME", false, false));
  EXPECT_EQ(value(path, 3, "NAME"), "Maier anna");
  // A value without the search text stays as it is.
  b->table()->goTo(2);
  EXPECT_TRUE(b->ERSETZ("Maier", "Meier", "NAME", false, true));
  EXPECT_EQ(value(path, 2, "NAME"), "Schulze");
  // The whole value; a bad number writes nothing.
  EXPECT_TRUE(b->ERSETZ("Neu", "x", "NAME", true, true));
  EXPECT_EQ(value(path, 2, "NAME"), "Neu");
  // "zwölf" is no number, so PUNKTE keeps 2,00 and a box captioned "Ersetzen" reports it.
  EXPECT_TRUE(b->ERSETZ("zwölf", "", "PUNKTE", false, true));
  EXPECT_EQ(value(path, 2, "PUNKTE"), "2,00");
  EXPECT_EQ(test::boxes().shown().last().caption, "Ersetzen");

  // The dialog's run-through: from record 2 on, every record gets the whole value.
  b->SUCHEN();
  STDSUCH_WND* dlg = b->searchDialog();
  auto* cmb = dlg->controlAs<QComboBox>("CMB1");
  cmb->setCurrentIndex(cmb->findText("NAME"));
  dlg->LISTBOXSELECT();
  dlg->controlAs<QLineEdit>("SLE1")->setText("Neu");
  dlg->controlAs<QLineEdit>("SLE2")->setText("Gleich");
  EXPECT_TRUE(dlg->control("CHK2")->isEnabled());
  dlg->controlAs<QCheckBox>("CHK2")->setChecked(true);
  dlg->controlAs<QCheckBox>("CHK3")->setChecked(true);
  // As in the search test, the dialog must not stop because of this flag.
  G().GLABBRUCH = true;  // left over from an earlier cancel
  dlg->PSHOK();
  EXPECT_EQ(b->table()->recNo(), 2u);
  EXPECT_TRUE(dlg->control("PSHERSETZ")->isEnabled());
  // With CHK2 and CHK3 checked, records 2 to 4 get "Gleich", record 1 before the start is left
  // alone, and CHK3 ends up unchecked.
  dlg->PSHERSETZ();
  EXPECT_EQ(value(path, 1, "NAME"), "Maier Hans");
  for (quint32 r : {2u, 3u, 4u}) EXPECT_EQ(value(path, r, "NAME"), "Gleich") << r;
  EXPECT_FALSE(dlg->controlAs<QCheckBox>("CHK3")->isChecked());
  // Closing the browser ends its search dialog.
  QPointer<STDSUCH_WND> guard(dlg);
  b->FILECLOSE();
  QCoreApplication::processEvents();
  EXPECT_TRUE(!guard || guard->isEnded());
}

TEST_F(Browser, FieldReplaceUnderTheFileLock) {
  const QString path = makeTable(three());
  STDDATAWINDOW* b = openBrowser(path);
  // REPLACEFELD writes every record, whatever the current one: all three get 7,00.
  EXPECT_TRUE(b->REPLACEFELD("7", "PUNKTE"));
  for (quint32 r : {1u, 2u, 3u}) EXPECT_EQ(value(path, r, "PUNKTE"), "7,00");
  // A text that is no date is refused before any record is touched.
  EXPECT_TRUE(b->REPLACEFELD("kein Datum", "DATUM"));
  EXPECT_EQ(value(path, 1, "DATUM"), "01.05.2024") << "a text that is no date writes nothing";
  // Blanks are written as the whole value, so every NAME becomes empty.
  EXPECT_TRUE(b->REPLACEFELD(" ", "NAME"));
  EXPECT_EQ(value(path, 3, "NAME"), "");
  EXPECT_FALSE(b->REPLACEFELD("1", "FEHLT"));
  {
    // A second process holds record 3; REPLACEFELD needs the lock on the whole file, so nothing is
    // written, not even record 1, and it still returns true.
    xbase::testkit::HelperProcess holder({"hold-record", path, "CDX", "3"});
    ASSERT_EQ(holder.firstLine(), "ready");
    test::boxes().clear();
    EXPECT_TRUE(b->REPLACEFELD("9", "PUNKTE"));
    EXPECT_EQ(value(path, 1, "PUNKTE"), "7,00");
    EXPECT_EQ(test::boxes().shown().last().caption, "Replace-Ersetzen");
  }
  // The dialog works on the browser it is given; the holder's block has ended, so the write at the
  // end succeeds.
  REPLACE_WND dlg(b);
  dlg.SETUP();
  auto* cmb = dlg.controlAs<QComboBox>("CMB1");
  cmb->setCurrentIndex(cmb->findText("OK"));
  dlg.LISTBOXSELECT();
  // Choosing a field shows a box with that field's details; the test expects exactly this text.
  EXPECT_EQ(test::boxes().shown().last().text, "OK\r\nOK\r\nL");
  dlg.controlAs<QLineEdit>("SLE1")->setText("ja");
  EXPECT_TRUE(dlg.control("PSHOK")->isEnabled());
  test::screenshot(&dlg, "REPLACE_WND");
  dlg.PSHOK();
  // "ja" is taken as true, which the display shows as "J" in record 2, where it was false.
  EXPECT_EQ(value(path, 2, "OK"), "J");
}

TEST_F(Browser, RefusedZapStopsTheAppend) {
  const QString path = makeTable(three());
  const QString other = makeTable({{"Neu", 1, {}, false}}, QStringLiteral("ANDERE"));
  STDDATAWINDOW* b = openBrowser(path);
  // A second process keeps the table open shared, so removing its records cannot get the exclusive
  // access it needs.
  xbase::testkit::HelperProcess holder({"hold-open", path, "CDX", "shared"});
  ASSERT_EQ(holder.firstLine(), "ready");
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(other);
  // The answers are used in order: go on, the file to append, then Yes to removing the records
  // first.
  test::boxes().answer(desktop::Yes);  // remove the records first
  b->APPEND_DBF();
  // The refused removal also stops the append, so the count stays 3 and an error box is shown.
  EXPECT_EQ(b->table()->recCount(), 3u);
  EXPECT_EQ(test::boxes().shown().last().caption, "Fehler");
  holder.finish();
  // Without removing: appended behind.
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(other);
  // No to the removal appends ANDERE's one record behind the three, as record 4.
  test::boxes().answer(desktop::No);
  b->APPEND_DBF();
  EXPECT_EQ(b->table()->recCount(), 4u);
  EXPECT_EQ(value(path, 4, "NAME"), "Neu");
  // No file chosen.
  test::boxes().answer(desktop::Yes);
  // With no file queued the chooser returns nothing, and the append stops with this message.
  b->APPEND_DBF();
  EXPECT_EQ(test::boxes().shown().last().text, "Keine Datei für Append ausgewählt");
}

// The grid reads the records of the rows it shows, and no others: the first
// screen of a long table costs what that of a short one costs.
TEST_F(Browser, FirstScreenReadsOnlyTheRowsShown) {
  QVector<Row> rows;
  // 500 records, far more than one screen shows.
  for (int i = 1; i <= 500; ++i) rows.append({QStringLiteral("Name %1").arg(i), double(i), QDate(), false});
  STDDATAWINDOW* b = openBrowser(makeTable(rows));
  ASSERT_TRUE(b);
  // Grabbing lays out and paints the widget, so rowAt gives the rows actually shown.
  b->grab();
  QTableView* grid = b->view()->grid();
  const int first = grid->rowAt(0), last = grid->rowAt(grid->viewport()->height() - 1);
  ASSERT_EQ(first, 0);
  ASSERT_GT(last, 0);
  // The first row's record is the one the grid's own table object stood on
  // when it opened; every other row shown is one read.
  EXPECT_EQ(b->view()->model()->reads(), last - first);
}

TEST_F(Browser, BadFilesOpenNoWindow) {
  // A file not ending in .dbf is refused by name before any open is tried.
  shell->DOOPENFILE(data + "liste.txt", false);
  EXPECT_EQ(test::boxes().shown().last().text, data + "liste.txt ist keine DBF-Datei");
  // A missing .dbf fails at opening, and in both cases no window is left behind.
  shell->DOOPENFILE(data + "fehlt.dbf", false);
  EXPECT_EQ(test::boxes().shown().last().caption, "Datei Öffnungs-Fehler");
  EXPECT_EQ(shell->childCount(), 0);
  EXPECT_FALSE(shell->findChild<STDDATAWINDOW*>());
}

} // namespace

namespace {
// The same fixture under its own name for the tests on PRUEFER and DEVUDAZI.
class BrowserOfAnExaminationTable : public Browser {};
} // namespace

// Closing the browser of PRUEFER or DEVUDAZI rebuilds that table's index:
// the grid's read handle is closed first, so the rebuild has the file alone.
TEST_F(BrowserOfAnExaminationTable, ClosingRebuildsTheIndexWithoutAnError) {
  for (const char* name : {"PRUEFER", "DEVUDAZI"}) {
    SCOPED_TRACE(name);
    {
      // Each table gets one blank record, and the scope ends this table object before the browser
      // opens the file.
      auto t = Table::open(data + name, {Driver::Cdx, true, false});
      ASSERT_TRUE(t->appendBlank());
    }
    STDDATAWINDOW* b = openBrowser(data + name + ".DBF");
    ASSERT_TRUE(b);
    test::boxes().clear();
    b->FILECLOSE();
    // Runs the deferred deletion of the closed window now, so the child count and the messages are
    // final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell->childCount(), 0);
    // Neither an exclusive-access complaint nor an error report may appear for the index rebuild.
    for (const auto& s : test::boxes().shown()) {
      EXPECT_FALSE(s.text.contains("exklusiv")) << s.text.toStdString();
      EXPECT_FALSE(s.text.contains("Fehler aufgetreten")) << s.text.toStdString();
    }
    // Every tag INDEXTAGS lists for the table must exist as a .CDX file after the close.
    for (const TagSpec& tag : INDEXTAGS(name)) EXPECT_TRUE(QFile::exists(data + tag.name + ".CDX")) << tag.name.toStdString();
  }
}

namespace {
// Whether this process holds the file open, by the kernel's list of its open files.
bool heldOpen(const QString& file) {
  // The canonical path matches the form of the targets the /proc links point to.
  const QString target = QFileInfo(file).canonicalFilePath();
  const QDir fds(QStringLiteral("/proc/self/fd"));
  // Each entry is a link to one open file of this process; where /proc is absent the list is empty
  // and the answer is false.
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (QFile::symLinkTarget(fds.filePath(fd)) == target) return true;
  return false;
}
} // namespace

// The browser shows its table in file order and reads no tag for that: the
// tag files beside the table are opened at its first write, which they then
// follow, and the browser stays in file order.
TEST_F(BrowserOfAnExaminationTable, TagsAreOpenedAtTheFirstWriteAndFollowIt) {
  const QString path = data + "PRUEFER.DBF";
  {
    auto t = Table::open(path, {Driver::Cdx, true, false});
    for (const char* name : {"Zander", "Meier", "Albers"}) {
      ASSERT_TRUE(t->appendBlank());
      ASSERT_TRUE(t->putString("PRNAME", name));
    }
    // The tag orders by upper-case name, so the seeks below use upper-case keys.
    ASSERT_TRUE(t->createTag(data + "INPRNAME", "UPPER(PRNAME)"));
  }
  const QString tagFile = data + "INPRNAME.CDX";
  STDDATAWINDOW* b = openBrowser(path);
  ASSERT_TRUE(b);
  // Opening the browser opens the table but not its tag file.
  EXPECT_FALSE(heldOpen(tagFile));
  EXPECT_TRUE(heldOpen(path));
  tools::TableModel* m = b->view()->model();
  // Renaming record 1 from "Zander" to "Berg" is its first write, which opens the tag file.
  ASSERT_TRUE(m->setData(m->index(0, b->table()->fieldIndex("PRNAME")), "Berg", Qt::EditRole));
  EXPECT_TRUE(heldOpen(tagFile));
  {
    // A separate open checks that the tag followed the write: "BERG" is found at record 1 and
    // "ZANDER" is gone.
    auto t = Table::open(path, {Driver::Cdx, false, true});
    ASSERT_TRUE(t->openTag(data + "INPRNAME"));
    EXPECT_TRUE(t->seek("BERG"));
    EXPECT_EQ(t->recNo(), 1u);
    EXPECT_FALSE(t->seek("ZANDER"));
  }
  // In the tag's order "Albers" (record 3) would come first.
  b->GOTOP();
  // The browser stays in file order even with the tag open.
  EXPECT_EQ(b->table()->recNo(), 1u);
  b->SKIPNEXT();
  EXPECT_EQ(b->table()->recNo(), 2u);
}
