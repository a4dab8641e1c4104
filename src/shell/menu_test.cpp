// The main menu: one action per command shared by item, button and key; the
// commands without a window; the reduced menu and its nesting; every enabled
// command reaches its handler.
#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "settings/registry.h"
#include "shell/commands.h"
#include "shell/helpabout.h"
#include "shell/helpwindow.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/startup_testing.h"
#include "shell/shellmenu.h"
#include "shell/shellwindow.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

using namespace qv;

namespace {

// Registers a recording window for every command that needs one.
struct Recorder {
  // calls lists handler names in call order; args holds each call's arguments at the same index.
  QStringList calls;
  QList<QVariantList> args;
  // Handlers in except get no recording window, so the shell's real handling runs for them.
  explicit Recorder(const QStringList& except = {}) {
    for (const CommandSpec& c : menuCommands())
      if (!c.isSeparator() && needsRegisteredWindow(c.handler) && !except.contains(c.handler)) add(c.handler);
  }
  void add(const QString& handler) {
    registerCommandWindow(handler, [this, handler](STANDARDSHELLWINDOW&, desktop::Window*, const QVariantList& a) {
      calls << handler;
      args << a;
    });
  }
  // Unregisters every non-separator handler, including ones this recorder did not add, so no
  // registration outlives it.
  ~Recorder() {
    for (const CommandSpec& c : menuCommands())
      if (!c.isSeparator()) unregisterCommandWindow(c.handler);
  }
};

class Menu : public ::testing::Test {
protected:
  // Each case starts from a freshly installed environment with its start values.
  void SetUp() override {
    env.install();
    env.startValues();
  }
  test::ShellEnvironment env;
};

// Null when the action has no widget on the toolbar or that widget is not a QToolButton.
QToolButton* buttonOf(STANDARDSHELLWINDOW& w, QAction* a) {
  return qobject_cast<QToolButton*>(w.menu()->toolBar()->widgetForAction(a));
}

// The data folder replaced while the program runs: a command on the data
// path says the restart text once and opens nothing (no "fehlt", no "Fehler"
// after it); the next command says it once again.
TEST_F(Menu, AReplacedDataFolderIsSaidOnceForEachCommandBeforeAnyWindow) {
  // Made before w, so the commands that need a window are enabled when the menu is built.
  Recorder r;
  STANDARDSHELLWINDOW w;
  ASSERT_TRUE(os::reopenDataRoot());
  const QString data = QDir::cleanPath(G().GCDATENPFAD);
  // The folder is moved aside and an empty one is made under the same name: the path exists, but
  // it is not the folder that was opened.
  ASSERT_TRUE(QDir().rename(data, data + "_alt"));
  ASSERT_TRUE(QDir().mkpath(data));
  // PRUEFLINGDB runs again last to show that the notice comes back for a later command, not just
  // the first.
  for (const char* handler : {"PRUEFLINGDB", "QV1ERFASSEN", "KONFIG", "PRUEFLINGDB"}) {
    SCOPED_TRACE(handler);
    test::boxes().clear();
    // runCommand still reports true even though no window opens.
    EXPECT_TRUE(w.runCommand(handler));
    EXPECT_TRUE(r.calls.isEmpty()) << "no window opened";
    ASSERT_EQ(test::boxes().captions(), QStringList{"Datenpfad"});
    const QString text = test::boxes().shown().first().text;
    EXPECT_TRUE(text.contains("starten Sie es neu")) << text.toStdString();
  }
  // The empty folder is removed, the old one moved back and the data root reopened, so later cases
  // see the original data.
  ASSERT_TRUE(QDir(data).removeRecursively());
  ASSERT_TRUE(QDir().rename(data + "_alt", data));
  os::reopenDataRoot();
}

TEST_F(Menu, BuiltFromTheCommandTable) {
  STANDARDSHELLWINDOW w;
  const QList<QAction*> popups = w.menuBar()->actions();
  ASSERT_EQ(popups.size(), 7);
  EXPECT_EQ(popups[1]->text(), "Prüflingsdaten");
  EXPECT_EQ(popups[6]->text(), "&Hilfe");
  QAction* exit = w.menu()->actionFor("FILEEXIT");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->text(), "Programm b&eenden");
  EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
  EXPECT_EQ(exit->statusTip(), "Dann ist alles vorbei");
  // MENUGETID gives a command's id, and 0 for a handler that is not in the menu.
  EXPECT_EQ(MENUGETID(w.menu(), "HELPABOUTDIALOG"), 32031);
  EXPECT_EQ(MENUGETID(w.menu(), "GIBTESNICHT"), 0);
  // The toolbar: nine buttons sharing the items' actions, with their tooltips.
  QStringList tips;
  for (QAction* a : w.menu()->toolBar()->actions())
    if (!a->isSeparator()) tips << a->toolTip();
  EXPECT_EQ(tips, (QStringList{"Programm-Ende", "Davuzodizavirur 1 - Erfassen der Daten",
                               "Davuzodizavirur 2 - Erfassen der Daten", "Prüflinge erfassen", "Systemeinstellungen",
                               "Ergebnisse drucken", "Hilfe-Übersicht", "Hilfe-Index", "Info über ...."}));
  // The toolbar's action list counts separators too: 9 buttons plus 15 separators gives 24.
  EXPECT_EQ(w.menu()->toolBar()->actions().size(), 9 + 15) << "fifteen separators";
}

TEST_F(Menu, ACommandWithoutItsWindowIsGreyInMenuToolbarAndKey) {
  STANDARDSHELLWINDOW w;
  // No Recorder exists yet, so every command that needs a window is disabled.
  for (const char* handler : {"QV1ERFASSEN", "PRUEFLINGDB", "DRUCKEN", "KONFIG", "SICHERN", "MANUELLUPDATE"}) {
    QAction* a = w.menu()->actionFor(QLatin1String(handler));
    ASSERT_TRUE(a) << handler;
    EXPECT_FALSE(a->isEnabled()) << handler;
  }
  EXPECT_FALSE(buttonOf(w, w.menu()->actionFor("QV1ERFASSEN"))->isEnabled());
  EXPECT_TRUE(buttonOf(w, w.menu()->actionFor("HELPABOUTDIALOG"))->isEnabled());
  // These commands work without any registered window and stay enabled.
  for (const char* handler : {"FILEEXIT", "DATENPFADSCHNELL", "HILFEMENUE", "DELETETEMP", "REINDEX", "DBFNEU"})
    EXPECT_TRUE(w.menu()->actionFor(QLatin1String(handler))->isEnabled()) << handler;
  // Nothing runs for a command that has no window, whichever way it is asked for.
  EXPECT_FALSE(w.runCommand("QV1ERFASSEN"));
  // Once registered (before the window is built), the command is there.
  Recorder r;
  STANDARDSHELLWINDOW w2;
  EXPECT_TRUE(w2.menu()->actionFor("QV1ERFASSEN")->isEnabled());
  EXPECT_TRUE(buttonOf(w2, w2.menu()->actionFor("QV1ERFASSEN"))->isEnabled());
}

TEST_F(Menu, TheReducedMenuGreysItemsButtonsAndKeysAndReductionsNest) {
  Recorder r;
  // An empty file under the print program's name is enough to enable its command, as the end of
  // this case shows.
  test::writeFile(G().GCPROGRAMMPFAD + printProgramFile(), "");
  STANDARDSHELLWINDOW w;
  w.show();
  QApplication::setActiveWindow(&w);
  // Shortcuts only reach an active window, so the window is shown and activated before any key is
  // sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_F5);
  EXPECT_EQ(r.calls, QStringList{"QV1ERFASSEN"}) << "F5 reaches the part-1 entry";

  const QStringList kept = {"FILEEXIT", "STARTHILFE", "HILFEMENUE", "HILFEINDEX", "HELPABOUTDIALOG", "INTERNETURL"};
  // In reduced state only the handlers in kept are enabled, and the toolbar buttons and F5 and F8
  // follow their items.
  const auto checkReduced = [&] {
    for (int id : w.menu()->commandIds()) {
      const QString h = w.menu()->handlerOf(id);
      EXPECT_EQ(w.menu()->action(id)->isEnabled(), kept.contains(h)) << h.toStdString();
    }
    EXPECT_FALSE(buttonOf(w, w.menu()->actionFor("DRUCKEN"))->isEnabled());
    EXPECT_TRUE(buttonOf(w, w.menu()->actionFor("HILFEMENUE"))->isEnabled());
    r.calls.clear();
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(r.calls.isEmpty()) << "keys of greyed items do nothing";
  };
  w.HAUPTMENUE(false);  // an entry window
  checkReduced();
  // Reductions nest: two false calls need two true calls before the full menu comes back, so one
  // true call leaves it reduced.
  w.HAUPTMENUE(false);  // the index rebuild while it is open
  w.HAUPTMENUE(true);   // the rebuild ends
  checkReduced();
  w.HAUPTMENUE(true);   // the entry window closes
  for (int id : w.menu()->commandIds()) EXPECT_TRUE(w.menu()->action(id)->isEnabled()) << id;
  QTest::keyClick(&w, Qt::Key_F5);
  EXPECT_EQ(r.calls, QStringList{"QV1ERFASSEN"});

  // Restoring applies RECHTE: without the print program its item stays grey.
  QFile::remove(G().GCPROGRAMMPFAD + printProgramFile());
  // A false and true pair recomputes enabling, now without the print program file.
  w.HAUPTMENUE(false);
  w.HAUPTMENUE(true);
  EXPECT_FALSE(w.menu()->actionFor("DRUCKNIEDERZEUG")->isEnabled());
  EXPECT_TRUE(w.menu()->actionFor("DRUCKEN")->isEnabled());
  w.hide();
}

TEST_F(Menu, EnableAllAndGetId) {
  Recorder r;
  STANDARDSHELLWINDOW w;
  // false with a list disables only the named handlers; an unknown name is ignored.
  MENUENABLEALL(w.menu(), false, {"GIBTESNICHT", "PLISTE"});
  EXPECT_FALSE(w.menu()->actionFor("PLISTE")->isEnabled());
  EXPECT_TRUE(w.menu()->actionFor("DRUCKEN")->isEnabled());
  // Without a list, false disables every command.
  MENUENABLEALL(w.menu(), false);
  for (int id : w.menu()->commandIds()) EXPECT_FALSE(w.menu()->action(id)->isEnabled());
  // true with the fourth argument enables everything except the handlers named there.
  MENUENABLEALL(w.menu(), true, {}, {"KONFIG"});
  EXPECT_FALSE(w.menu()->actionFor("KONFIG")->isEnabled());
  EXPECT_TRUE(w.menu()->actionFor("PRUEFERDB")->isEnabled());
}

// A status text reports what just happened ("Ende der Indizierung"): the
// next command clears it.
TEST_F(Menu, TheNextCommandClearsTheStatusText) {
  Recorder r;
  STANDARDSHELLWINDOW w;
  w.SETSTATUSTEXT("Ende der Indizierung");
  EXPECT_EQ(w.statusText(), "Ende der Indizierung");
  // PLISTE is recorded, which proves the command ran before the status text was checked.
  ASSERT_TRUE(w.runCommand("PLISTE"));
  EXPECT_EQ(r.calls, QStringList{"PLISTE"});
  EXPECT_TRUE(w.statusText().isEmpty());
}

// The print program works on its template table: the main program makes a
// missing one before it hands over and ends, and stays with a reason when it
// cannot make it.
TEST_F(Menu, HandOverToThePrintProgramMakesItsTemplateTableOrStays) {
  test::writeFile(G().GCPROGRAMMPFAD + printProgramFile(), "");
  const QString dataPath = G().GCDATENPFAD;
  struct Case {
    const char* name;
    QString dataPath;
    bool ends;
    QStringList boxes;
  } cases[] = {{"template table missing", dataPath, true, {"Druckausgabe"}},
               {"data path gone", env.path() + "/nicht-da/", false, {"Fehler"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // VORLAGEN.DBF is removed from the real data folder before each case, so the first case has to
    // create it.
    QFile::remove(dataPath + "VORLAGEN.DBF");
    G().GCDATENPFAD = c.dataPath;
    G().GLBEENDEN = false;
    test::boxes().clear();
    STANDARDSHELLWINDOW w;
    w.DRUCKNIEDERZEUG();
    EXPECT_EQ(test::boxes().captions(), c.boxes);
    EXPECT_EQ(G().GLBEENDEN, c.ends);
    if (c.ends) {
      // The table is opened from the original data folder, where it was made, and must have five
      // fields.
      auto t = xbase::Table::open(dataPath + "VORLAGEN", {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t);
      EXPECT_EQ(t->fieldCount(), 5);
    }
  }
  // The data path is restored, because the last case left the missing folder in place.
  G().GCDATENPFAD = dataPath;
}

// What each command of the shell's own does, seen from outside.
struct OwnCommand {
  const char* handler;
  std::function<void(test::ShellEnvironment&, test::DialogScript&)> prepare;
  std::function<void(test::ShellEnvironment&, test::DialogScript&, Recorder&)> check;
};

TEST_F(Menu, EveryEnabledCommandReachesItsHandler) {
  // The code the password dialog accepts today, used for KONFIG below.
  const QString today = dailyCode(base::today());
  // Builds a dialog script step that types code into SLE1 of the password dialog and confirms it.
  const auto typeCode = [](const QString& code) {
    return [code](desktop::Dialog& d) {
      ASSERT_EQ(d.resourceName(), "PASSW_WND");
      d.controlAs<QLineEdit>("SLE1")->setText(code);
      dynamic_cast<PASSW_WND&>(d).OK();
    };
  };
  const QVector<OwnCommand> own = {
      {"FILEEXIT", [](auto&, auto&) { test::boxes().answer(desktop::No); },
       [](auto&, auto&, auto&) { EXPECT_EQ(test::boxes().captions().last(), "Programm-Ende"); }},
      {"FILEPRINTERSETUP", nullptr,
       [](auto&, test::DialogScript& s, auto&) { EXPECT_EQ(s.seen, QStringList{"QPrintDialog"}); }},
      {"HELPABOUTDIALOG", nullptr,
       [](auto&, auto&, auto&) {
         bool found = false;
         for (QWidget* w : QApplication::topLevelWidgets())
           if (auto* box = qobject_cast<HELPABOUT*>(w); box && box->isVisible()) {
             found = true;
             box->PSHCANCEL();
           }
         EXPECT_TRUE(found);
       }},
      {"HILFEMENUE", nullptr,
       [](auto&, auto&, auto&) { EXPECT_TRUE(helpBrowser()->source().toString().endsWith("inhalt.html")); }},
      {"HILFEINDEX", nullptr,
       [](auto&, auto&, auto&) { EXPECT_TRUE(helpBrowser()->source().toString().endsWith("stichwort.html")); }},
      {"STARTHILFE", nullptr,
       [](test::ShellEnvironment& env, auto&, auto&) {
         ASSERT_FALSE(env.opened.isEmpty());
         EXPECT_TRUE(env.opened.last().endsWith("StarthilfeQV.PDF"));
       }},
      {"INTERNETURL",
       [](auto&, auto&) {
         // The saved address is used as the base, and the one box shown must contain it with
         // index.htm appended.
         SAVEREG_HKCU("URLMerat", "https://qv.example.org/");
         test::boxes().answer(desktop::No);
       },
       [](auto&, auto&, auto&) {
         ASSERT_EQ(test::boxes().shown().size(), 1);
         EXPECT_TRUE(test::boxes().shown()[0].text.contains("https://qv.example.org/index.htm"));
       }},
      {"DELETETEMP", nullptr, [](auto&, auto&, auto&) { EXPECT_FALSE(test::boxes().shown().isEmpty()); }},
      {"REORG", nullptr,
       [](auto&, test::DialogScript& s, auto&) {
         ASSERT_FALSE(s.seen.isEmpty());
         EXPECT_EQ(s.seen[0], "REORG_WND");
       }},
      {"DATENPFADSCHNELL", nullptr,
       [](auto&, test::DialogScript& s, auto&) { EXPECT_EQ(s.seen, QStringList{"JAHRWAHL_WND"}); }},
      {"KONFIG", [&](auto&, test::DialogScript& s) { s.add(typeCode(today)); },
       [](auto&, auto&, Recorder& r) { EXPECT_EQ(r.calls, QStringList{"KONFIG"}); }},
      {"RECHERCHE", [&](auto&, test::DialogScript& s) { s.add(typeCode("$!")); },
       [](auto&, auto&, Recorder& r) { EXPECT_EQ(r.calls, QStringList{"RECHERCHE"}); }},
      {"DATAWINDOW",
       [&](test::ShellEnvironment& env, test::DialogScript& s) {
         s.add(typeCode("$!"));
         // The file dialog answers with PRUEFER.DBF, which reaches the window as its first
         // argument and sets GCDBFPFAD to its folder.
         test::boxes().answerFile(env.paths.dataFolder + "PRUEFER.DBF");
       },
       [](test::ShellEnvironment& env, auto&, Recorder& r) {
         ASSERT_EQ(r.calls, QStringList{"DATAWINDOW"});
         EXPECT_EQ(r.args[0].value(0).toString(), env.paths.dataFolder + "PRUEFER.DBF");
         EXPECT_EQ(G().GCDBFPFAD, env.paths.dataFolder);
       }},
      {"KPLSICHIMPORT", nullptr,
       [](auto&, auto&, Recorder& r) {
         EXPECT_EQ(test::boxes().captions(), QStringList{"Anfrage"}) << "its question first";
         ASSERT_EQ(r.calls, QStringList{"KPLSICHIMPORT"});
         EXPECT_EQ(r.args[0].value(0).toBool(), false);
       }},
      {"DRUCKNIEDERZEUG",
       [](test::ShellEnvironment&, auto&) { test::writeFile(G().GCPROGRAMMPFAD + printProgramFile(), ""); },
       [](auto&, auto&, auto&) {
         EXPECT_EQ(test::boxes().captions(), QStringList{"Druckausgabe"});
         EXPECT_TRUE(G().GLBEENDEN);
       }},
  };
  // The shell's own commands that stand in this table, and those of other parts.
  QStringList ownNames;
  // Handler names of the commands the shell runs itself and that have their own checks in the
  // table above.
  for (const OwnCommand& c : own) ownNames << QLatin1String(c.handler);
  int reached = 0;
  for (const CommandSpec& c : menuCommands()) {
    // REINDEX and DBFNEU are skipped here, and each other non-separator command counts toward the
    // total below.
    if (c.isSeparator() || c.handler == QLatin1String("REINDEX") || c.handler == QLatin1String("DBFNEU")) continue;
    ++reached;
    G().GLBEENDEN = false;
    test::boxes().clear();
    // An own command gets no recording window, so its real handler runs. The five listed here are
    // the exception: they end in a registered window after their own code and keep theirs so the
    // call is recorded.
    Recorder r(ownNames.contains(c.handler) && !QStringList{"KONFIG", "RECHERCHE", "DATAWINDOW", "KPLSICHIMPORT",
                                                            "DRUCKNIEDERZEUG"}
                                                     .contains(c.handler)
                   ? QStringList{c.handler}
                   : QStringList{});
    test::DialogScript script;
    const OwnCommand* mine = nullptr;
    for (const OwnCommand& o : own)
      if (c.handler == QLatin1String(o.handler)) mine = &o;
    // prepare runs before the window is built, so registry values and files are in place when the
    // menu reads them.
    if (mine && mine->prepare) mine->prepare(env, script);
    STANDARDSHELLWINDOW w;
    QAction* a = w.menu()->action(c.id);
    // Every command checked here must be enabled when its window has been registered.
    ASSERT_TRUE(a && a->isEnabled()) << c.handler.toStdString();
    a->trigger();
    if (mine) {
      mine->check(env, script, r);
    } else {
      EXPECT_EQ(r.calls, QStringList{c.handler}) << c.handler.toStdString();
    }
    // A help browser opened by a help command is closed so it does not carry over to the next
    // command.
    if (QTextBrowser* help = helpBrowser()) help->close();
    G().GLBEENDEN = true;
  }
  // 41 commands are reached; REINDEX and DBFNEU are left out.
  EXPECT_EQ(reached, 41) << "every command but the index rebuild and the new tables (their own tests)";
}

TEST_F(Menu, ToolCodeComesFromASettingHoldingAHash) {
  // With no stored value, "$!" is accepted.
  EXPECT_TRUE(toolCodeVerifier().matches("$!")) << "a missing value means \"$!\"";
  SAVEREG_HKCU("WerkzeugCode", hashCode("anders"));
  EXPECT_FALSE(toolCodeVerifier().matches("$!"));
  EXPECT_TRUE(toolCodeVerifier().matches("anders"));
  // The stored setting does not hold the code as plain text.
  EXPECT_FALSE(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "WerkzeugCode", false).contains("anders"));
  // A hash that lost a character opens nothing, neither the old code nor "$!".
  SAVEREG_HKCU("WerkzeugCode", hashCode("anders").chopped(1));
  EXPECT_TRUE(toolCodeVerifier().damaged());
  EXPECT_FALSE(toolCodeVerifier().matches("$!"));
  EXPECT_FALSE(toolCodeVerifier().matches("anders"));
}

TEST_F(Menu, TheCodeOfTheDayChangesWithTheDateAndTheSecret) {
  const QDate day(2025, 3, 4);
  const QString code = dailyCode(day);
  EXPECT_EQ(code.size(), 8);
  // The code has eight characters and reads as a positive number or all zeros.
  EXPECT_TRUE(code.toULongLong() > 0 || code == "00000000");
  EXPECT_EQ(dailyCode(day), code) << "the same for every user of one day";
  EXPECT_NE(dailyCode(day.addDays(1)), code);
  // A new secret changes the code for the same day.
  SAVEREG_HKCU("TagescodeSchluessel", newDailyCodeSecret());
  EXPECT_NE(dailyCode(day), code);
}

TEST_F(Menu, WrongCodesKeepTheWeightingEditorClosed) {
  Recorder r;
  STANDARDSHELLWINDOW w;
  const QString yesterday = dailyCode(base::today().addDays(-1));
  const auto wrong = [yesterday](desktop::Dialog& d) {
    auto& lock = dynamic_cast<PASSW_WND&>(d);
    // Up to three tries, stopping early if the lock dialog has already ended.
    for (int i = 0; i < 3 && !lock.isEnded(); ++i) {
      lock.controlAs<QLineEdit>("SLE1")->setText(yesterday);
      lock.OK();
    }
  };
  test::DialogScript script({wrong});
  w.KONFIG();
  EXPECT_TRUE(r.calls.isEmpty());
  // Each of the first two wrong codes shows Passwort; the third shows Fatal and the editor stays
  // closed.
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Passwort", "Passwort", "Fatal"}));
}

} // namespace

TEST_F(Menu, TheReorganisationLeadsToTheDbaseImportWithoutARebuild) {
  Recorder r;
  STANDARDSHELLWINDOW w;
  bool enabled = false;
  test::DialogScript script({[&](desktop::Dialog& d) {
    ASSERT_EQ(d.resourceName(), "REORG_WND");
    // PSHDATEI must be enabled before it is clicked; the click leads to the DBFIMPORT window.
    enabled = d.control("PSHDATEI")->isEnabled();
    d.controlAs<QPushButton>("PSHDATEI")->click();
  }});
  w.REORG();
  EXPECT_TRUE(enabled);
  EXPECT_EQ(r.calls, QStringList{"DBFIMPORT"});
  // No box at all is shown, neither a rebuild question nor a notice.
  EXPECT_TRUE(test::boxes().captions().isEmpty()) << "no rebuild question or notice";
}

TEST_F(Menu, TheRestoreOfACompleteBackupAsksFirst) {
  // No comes first, then Yes; only Yes reaches the import window, and the question is asked either
  // way.
  for (const int answer : {int(desktop::No), int(desktop::Yes)}) {
    SCOPED_TRACE(answer);
    Recorder r;
    test::boxes().clear();
    test::boxes().answer(answer);
    STANDARDSHELLWINDOW w;
    w.KPLSICHIMPORT(false);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Anfrage"});
    EXPECT_EQ(test::boxes().shown()[0].text,
              "Dieser Vorgang importiert alle Verzeichnisse und Daten einer kompletten Datensicherung aus dem "
              "nachfolgend gewählten Ordner in den aktuellen Datenpfad.\r\n\r\nMöchten Sie diesen Vorgang jetzt ausführen ?");
    EXPECT_EQ(r.calls, answer == desktop::Yes ? QStringList{"KPLSICHIMPORT"} : QStringList{});
  }
}
