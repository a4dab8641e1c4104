// The data-path quick switch: the folder list, the double-click, "Wahl" with
// the copy of an empty folder, the stored values and the restart after the
// program has left the window list.
#include "platform/os/windows.h"
#include "platform/xbase/table.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/jahrwahl_wnd.h"
#include "shell/startup_testing.h"
#include "shell/shellwindow.h"
#include "tables/structures.h"
#include "testsupport/screenshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>

using namespace qv;

namespace {

// Reads one stored user setting, so the tests can check what the window saved or left alone.
QString reg(const char* name) { return GETREG_EINZELWERT(nullptr, "HKCU", QString(), QLatin1String(name), false); }

class QuickSwitch : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test starts from an installed data path with the start values set. The program file
    // written next is there because a successful switch arranges a restart of programFolder +
    // "QV_Devudazi".
    env.install();
    env.startValues();
    // The program file the restart starts.
    test::writeFile(env.paths.programFolder + "QV_Devudazi", "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner);
  }

public:
  // A data folder beside the current one, with the given tables.
  QString folder(const QString& name, bool devudazi = true, bool pruefer = true) {
    // Folders are made in the installation root beside DATEN, where the tests expect the list to
    // find them; the flags leave out tables, e.g. folder("DATEN_ALT", false, false) makes an empty
    // folder.
    const QString f = env.path() + "/QV/" + name + "/";
    QDir().mkpath(f);
    if (devudazi) { EXPECT_TRUE(xbase::Table::create(f + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx)); }
    if (pruefer) { EXPECT_TRUE(xbase::Table::create(f + "PRUEFER", DBSTRUC_PRUEFER(), xbase::Driver::Cdx)); }
    return f;
  }
  // The label holding the chosen path, checked after a refused Wahl.
  QString shown(JAHRWAHL_WND& w) { return w.controlAs<QLabel>("TXT103")->text(); }
  // The names of the list's rows, in order.
  static QStringList listed(JAHRWAHL_WND& w) {
    QStringList names;
    for (int i = 0; i < w.list()->topLevelItemCount(); ++i) names << w.list()->topLevelItem(i)->text(0);
    return names;
  }
  test::ShellEnvironment env;
};

// With only the installed folder, SETUP shows one box with an empty caption, the count label reads
// "1" and the path label reads the current data folder. Double-clicking that row gives "Unsinn",
// row -1 gives "Hinweis", and neither ends the window.
TEST_F(QuickSwitch, OnlyTheCurrentFolder) {
  STANDARDSHELLWINDOW shell;
  JAHRWAHL_WND w(&shell);
  EXPECT_TRUE(w.SETUP());
  EXPECT_EQ(test::boxes().captions(), QStringList{""});
  EXPECT_EQ(w.list()->topLevelItemCount(), 1);
  EXPECT_EQ(w.controlAs<QLabel>("TXT101")->text(), "1");
  EXPECT_EQ(w.controlAs<QLabel>("TXT102")->text(), env.paths.dataFolder);
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOUBLECLICK(0);
  EXPECT_EQ(test::boxes().captions(), QStringList{"Unsinn"});
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOUBLECLICK(-1);
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  EXPECT_FALSE(w.isEnded());
}

TEST_F(QuickSwitch, ManyFoldersScrollToTheLast) {
  // Ten folders DATEN_2010 to DATEN_2019 plus DATEN make 11 rows. After showing, the last row's
  // rectangle must overlap the viewport, so the list has scrolled to the end.
  for (int year = 2010; year < 2020; ++year) QDir().mkpath(env.path() + QStringLiteral("/QV/DATEN_%1").arg(year));
  STANDARDSHELLWINDOW shell;
  JAHRWAHL_WND w(&shell);
  w.SETUP();
  w.SHOW(desktop::Dialog::Modeless);
  ASSERT_EQ(w.list()->topLevelItemCount(), 11);
  QTreeWidgetItem* last = w.list()->topLevelItem(10);
  EXPECT_TRUE(w.list()->viewport()->rect().intersects(w.list()->visualItemRect(last)));
  test::screenshot(&w, "JAHRWAHL_WND");
}

// A folder without DEVUDAZI is refused with "Fehler" and UserPath stays. A folder with DEVUDAZI
// but no PRUEFER is accepted.
TEST_F(QuickSwitch, DoubleClickNeedsTheExamineeTableOnly) {
  folder("DATEN_ALT", false, false);
  folder("DATEN_NUR", true, false);
  STANDARDSHELLWINDOW shell;
  shell.show();
  JAHRWAHL_WND w(&shell);
  w.SETUP();
  const QStringList names = listed(w);
  const int alt = int(names.indexOf("DATEN_ALT")), nur = int(names.indexOf("DATEN_NUR"));
  ASSERT_GE(alt, 0);
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOUBLECLICK(alt);
  EXPECT_EQ(test::boxes().captions(), QStringList{"Fehler"});
  EXPECT_TRUE(reg("UserPath") == env.paths.dataFolder);
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOUBLECLICK(nur);
  // Acceptance stores UserPath, TabPath as the target + current period + "/Tabellen/", and
  // LastSession. It then hides the main window and leaves a pending start of the program file.
  EXPECT_EQ(test::boxes().captions(), QStringList{"QV-Programm Neustart"});
  const QString target = env.path() + "/QV/DATEN_NUR/";
  EXPECT_EQ(reg("UserPath"), target);
  EXPECT_EQ(reg("TabPath"), target + ZEITRAUM().left(6) + "/Tabellen/");
  EXPECT_FALSE(reg("LastSession").isEmpty());
  EXPECT_FALSE(shell.isVisible()) << "the program ends";
  auto pending = shell.takePendingStart();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->program, env.paths.programFolder + "QV_Devudazi");
}

// A data folder of the list whose current period folder is a link: the
// start would refuse it, so the switch does, with the start's sentence;
// nothing is stored and the program goes on. A link under the period's name
// in other letters' case is the period folder the start would take: refused
// alike.
TEST_F(QuickSwitch, AFolderWhoseCurrentPeriodFolderIsALinkIsNotSwitchedTo) {
  const QString period = ZEITRAUM().left(6);
  // The check runs twice, with the link named exactly as the period and in lower case, and each
  // run gets its own data folder and link target.
  for (const QString& spelling : {period, period.toLower()}) {
    SCOPED_TRACE(spelling.toStdString());
    const QString name = spelling == period ? QStringLiteral("DATEN_LINK") : QStringLiteral("DATEN_LINKKLEIN");
    const QString linked = folder(name);
    const QString copy = env.path() + "/woanders_" + spelling + "/" + period;
    QDir().mkpath(copy);
    // The period folder inside the data folder is a link to a folder outside it, the case the
    // start refuses.
    ASSERT_TRUE(QFile::link(copy, linked + spelling));
    STANDARDSHELLWINDOW shell;
    shell.show();
    JAHRWAHL_WND w(&shell);
    w.SETUP();
    const int row = int(listed(w).indexOf(name));
    ASSERT_GE(row, 0);
    test::boxes().clear();
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(row);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Benutzer-Datenpfad"});
    const QString text = test::boxes().shown().first().text;
    EXPECT_TRUE(text.startsWith("Der Jahres-Ordner " + spelling + " im Datenpfad")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ist eine Verknüpfung auf"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Der Datenpfad wurde nicht gewechselt."))) << text.toStdString();
    EXPECT_EQ(reg("UserPath"), env.paths.dataFolder);
    EXPECT_TRUE(shell.isVisible());
    // Besides the box, a refusal stores nothing, keeps the main window open and schedules no
    // restart.
    EXPECT_FALSE(shell.takePendingStart());
  }
}

// One Wahl scenario. chosen prepares a folder and returns the path the folder dialog answers;
// answers are queued for the yes/no boxes in order. boxes lists the captions expected after the
// dialog's own "Daten-Pfad auswählen", and switched says whether a restart must be pending.
struct WahlCase {
  const char* name;
  std::function<QString(QuickSwitch&, test::ShellEnvironment&)> chosen;  // the folder the browser answers
  QVector<int> answers;
  QStringList boxes;
  bool switched;
};

TEST_F(QuickSwitch, Wahl) {
  const QVector<WahlCase> cases = {
      {"BothTables", [](QuickSwitch& t, auto&) { return t.folder("DATEN_2024"); }, {}, {"QV-Programm Neustart"}, true},
      {"EmptyCopyYes", [](auto&, auto& env) { QDir().mkpath(env.path() + "/leer/DATEN_LEER"); return env.path() + "/leer/DATEN_LEER"; },
       {desktop::Yes}, {"Hinweis", "Hinweis", "QV-Programm Neustart"}, true},
      {"EmptyCopyNo", [](auto&, auto& env) { QDir().mkpath(env.path() + "/leer/DATEN_NEIN"); return env.path() + "/leer/DATEN_NEIN"; },
       {desktop::No}, {"Hinweis", "PfadInhaltCopy"}, false},
      {"NewFolderName", [](auto&, auto& env) { QDir().mkpath(env.path() + "/Neuer Ordner"); return env.path() + "/Neuer Ordner"; },
       {}, {"Problem", "Unsinn"}, false},
      {"NameWithoutDaten", [](QuickSwitch& t, auto&) { return t.folder("ARCHIV"); }, {}, {"Fehler"}, false},
      {"CurrentInSmallLetters", [](auto&, auto& env) { return env.paths.dataFolder.toLower(); }, {}, {"Unsinn"}, false},
  };
  // Each case starts from fresh start values and an empty box log. At the end UserPath is restored
  // and the shell hidden, so the next case sees the installed data path again.
  for (const WahlCase& c : cases) {
    SCOPED_TRACE(c.name);
    env.startValues();
    test::boxes().clear();
    const QString answer = c.chosen(*this, env);
    // Sets the current path explicitly, so the answer differs from it only in letter case; the
    // expected answer is "Unsinn".
    if (QLatin1String(c.name) == QLatin1String("CurrentInSmallLetters")) G().GCDATENPFAD = env.paths.dataFolder;
    STANDARDSHELLWINDOW shell;
    shell.show();
    JAHRWAHL_WND w(&shell);
    w.SETUP();
    test::boxes().clear();
    // The file answer and the yes/no answers are queued before PSHWAHL, which asks for them during
    // the call.
    test::boxes().answerFile(answer);
    for (int a : c.answers) test::boxes().answer(a);
    w.PSHWAHL();
    EXPECT_EQ(test::boxes().captions(), QStringList{"Daten-Pfad auswählen"} + c.boxes);
    EXPECT_EQ(shell.takePendingStart().has_value(), c.switched);
    if (!c.switched) {
      // A refused Wahl leaves the shown path at the current data folder, compared without regard
      // to case.
      EXPECT_EQ(shown(w).toUpper(), env.paths.dataFolder.toUpper());
      EXPECT_EQ(reg("UserPath"), env.paths.dataFolder);
    }
    if (QLatin1String(c.name) == QLatin1String("EmptyCopyYes")) {
      EXPECT_TRUE(QFile::exists(env.path() + "/leer/DATEN_LEER/DEVUDAZI.DBF"));
      EXPECT_TRUE(QDir(env.path() + "/leer/DATEN_LEER/" + ZEITRAUM().left(6)).exists());
    }
    SAVEREG_HKCU("UserPath", env.paths.dataFolder);
    shell.hide();
  }
}

TEST_F(QuickSwitch, TheRestartStartsOnlyAfterTheProgramLeftTheWindowList) {
  folder("DATEN_2024");
  QStringList listAtStart;
  // The hook replaces the real process start and returns true as a successful start. It records
  // the open windows' captions at that moment.
  os::setStartHook([&](const QString& program, const QStringList&, const QString&) {
    for (const os::WindowInfo& w : os::openWindows()) listAtStart << w.caption;
    listAtStart << "gestartet: " + QFileInfo(program).fileName();
    return true;
  });
  APPSTART start(test::startOptions(env, true));
  // Once the start information closes, the main window is shown and the
  // event loop runs: then the user switches the data path.
  test::DialogScript script({[&](desktop::Dialog& info) {
    info.PSHCANCEL();
    // Delayed with singleShot(0) so the switch runs inside the event loop that START runs once the
    // start information is closed.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(start.shell());
      JAHRWAHL_WND w(start.shell());
      w.SETUP();
      test::boxes().answerFile(env.path() + "/QV/DATEN_2024");
      w.PSHWAHL();
    });
  }});
  // Never wait for ever: a window still open after this ends the test's loop.
  QTimer guard;
  // After 30000 ms the guard sets GLBEENDEN and closes the main window, so START returns and the
  // test fails instead of hanging.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the program did not end";
    G().GLBEENDEN = true;
    if (start.shell()) start.shell()->close();
  });
  guard.start(30000);
  start.START();
  // Only the start entry is expected: no window caption was listed, so every window had closed
  // before the restart was started.
  EXPECT_EQ(listAtStart, QStringList{"gestartet: QV_Devudazi"});
  EXPECT_EQ(reg("UserPath"), env.path() + "/QV/DATEN_2024/");
}

} // namespace
