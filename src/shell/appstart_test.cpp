// The start-up against a table of scenarios: each with its own settings,
// data path, window list and scripted answers; each ends or goes on at the
// step the start-up order gives, with its boxes in order.
#include "platform/os/windows.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/passmit_wnd.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/startup_testing.h"
#include "shell/shellwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

struct Scenario {
  const char* name;
  std::function<void(test::ShellEnvironment&)> prepare;
  QVector<test::DialogScript::Step> dialogs;  // actions on the modal dialogs, in order
  int endedAt;                                // 0: the main window is shown
  QStringList boxes;                          // captions of the boxes, in order
  std::function<void(test::ShellEnvironment&)> after = nullptr;
};

void setValue(const QString& name, const QString& value) { SAVEREG_HKCU(name, value); }

void closeInfo(desktop::Dialog& d) {
  EXPECT_EQ(d.resourceName(), "START_WND");
  d.PSHCANCEL();
}

void typeInto(desktop::Dialog& d, const char* edit, const QString& text) {
  auto* e = d.controlAs<QLineEdit>(QLatin1String(edit));
  ASSERT_TRUE(e);
  e->setFocus();
  e->setText(text);
}

// An installation whose current period folder is moved elsewhere and stands
// in the data path only as a link named linkName.
void linkCurrentPeriodFolder(test::ShellEnvironment& env, const QString& linkName) {
  env.install();
  const QString period = ZEITRAUM().left(6);
  const QString elsewhere = env.path() + "/woanders";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(QDir().rename(env.paths.dataFolder + period, elsewhere + "/" + period));
  ASSERT_TRUE(QFile::link(elsewhere + "/" + period, env.paths.dataFolder + linkName));
}

const QVector<Scenario>& scenarios() {
  static const QVector<Scenario> table = {
      {"NoDataPath",
       [](test::ShellEnvironment&) {},  // nothing installed: no UserPath, no InstallPath
       {}, 8, {"Benutzer-Datenpfad"}},
      {"StartPasswordLockCancelled",
       [](test::ShellEnvironment& env) {
         env.install();
         setValue("PWStart", "TRUE");
         storeStartPassword("geheim");
       },
       {[](desktop::Dialog& d) {
         EXPECT_EQ(d.resourceName(), "PASSW_WND");
         EXPECT_FALSE(d.control("PSHNEU")->isEnabled()) << "a stored password must be typed first";
         d.PSHCANCEL();
       }},
       11, {}},
      {"StartPasswordDamaged",
       [](test::ShellEnvironment& env) {
         env.install();
         setValue("PWStart", "TRUE");
         storeStartPassword("geheim");
         // One character of the stored hash lost: the program stays shut, no lock to get round.
         setValue("Ident", storedStartPassword().chopped(1));
       },
       {}, 11, {"Passwortspeicher beschädigt"}},
      {"StartPasswordSetThenStart",
       [](test::ShellEnvironment& env) {
         env.install();
         setValue("PWStart", "TRUE");
       },
       {[](desktop::Dialog& lock) {
          ASSERT_EQ(lock.resourceName(), "PASSW_WND");
          ASSERT_TRUE(lock.control("PSHNEU")->isEnabled()) << "no password stored: it can be set at once";
          // The editor opens modally from the lock; the next step acts on it,
          // and the lock's own step follows when it is active again.
          QTimer::singleShot(0, &lock, [&lock] { lock.controlAs<QPushButton>("PSHNEU")->click(); });
        },
        [](desktop::Dialog& editor) {
          ASSERT_EQ(editor.resourceName(), "PASSMIT_WND");
          EXPECT_FALSE(editor.control("SLE1")->isEnabled());
          typeInto(editor, "SLE2", "neu 15 Zeichen!");
          typeInto(editor, "SLE3", "neu 15 Zeichen!");
          ASSERT_TRUE(editor.control("PSHSAVE")->isEnabled());
          editor.controlAs<QPushButton>("PSHSAVE")->click();
          // Back in the lock: the new password opens it.
          auto* lock = dynamic_cast<PASSW_WND*>(editor.owner());
          ASSERT_TRUE(lock);
          QTimer::singleShot(0, lock, [lock] {
            lock->controlAs<QLineEdit>("SLE1")->setText("neu 15 Zeichen!");
            lock->OK();
          });
        },
        closeInfo},
       0, {"Hinweis"}},
      {"SecondInstance",
       [](test::ShellEnvironment& env) { env.install(); },
       {}, 12, {"Hinweis"}},
      {"PrintProgramRunning",
       [](test::ShellEnvironment& env) { env.install(); },
       {}, 12, {"Hinweis"}},
      {"DataPathWithoutCurrentPeriod",
       [](test::ShellEnvironment& env) {
         env.install();
         ASSERT_TRUE(QDir(env.paths.dataFolder + ZEITRAUM().left(6)).removeRecursively());
       },
       {}, 17, {"Benutzer-Datenpfad", "Serverpfad", "Anfrage"}},
      {"DataPathMissing",
       [](test::ShellEnvironment& env) {
         // The settings name a data path that is not there (a drive not
         // connected, a folder moved): the data-path check explains it, no
         // period folder is copied into nowhere.
         env.install();
         setValue("UserPath", env.path() + "/Laufwerk/DATEN/");
       },
       {}, 17, {"Benutzer-Datenpfad", "Serverpfad", "Anfrage"},
       [](test::ShellEnvironment& env) {
         EXPECT_FALSE(QFileInfo::exists(env.path() + "/Laufwerk")) << "nothing copied into nowhere";
         // The folder shown is the nearest one that exists.
         EXPECT_EQ(QDir::cleanPath(env.opened.value(0)), QDir::cleanPath(env.path()));
       }},
      {"DataPathIsALinkOthersCanReplace",
       [](test::ShellEnvironment& env) {
         // The administrator's link to the data folder stands in a folder
         // everybody may write, without the sticky bit: anybody could put
         // another link in its place.
         env.install();
         const QString open = env.path() + "/offen";
         ASSERT_TRUE(QDir().mkpath(open));
         ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
         ASSERT_TRUE(QFile::link(QDir::cleanPath(env.paths.dataFolder), open + "/DATEN"));
         setValue("UserPath", open + "/DATEN/");
       },
       {}, 14, {"Benutzer-Datenpfad"},
       [](test::ShellEnvironment& env) {
         const QString text = test::boxes().shown().value(0).text;
         EXPECT_TRUE(text.contains(QDir::toNativeSeparators(env.path() + "/offen/DATEN"))) << text.toStdString();
         EXPECT_TRUE(text.contains("Verknüpfung")) << text.toStdString();
         EXPECT_TRUE(text.contains("Der Administrator muss")) << text.toStdString();
         EXPECT_FALSE(text.contains("nicht vorhanden")) << text.toStdString();
       }},
      {"CurrentPeriodFolderIsARefusedLink",
       [](test::ShellEnvironment& env) {
         // The current period folder is a link (the program follows no link
         // inside the data path): named as a refused link, not as missing.
         linkCurrentPeriodFolder(env, ZEITRAUM().left(6));
       },
       {}, 14, {"Benutzer-Datenpfad"},
       [](test::ShellEnvironment& env) {
         const QString text = test::boxes().shown().value(0).text;
         EXPECT_TRUE(text.contains(QDir::toNativeSeparators(env.paths.dataFolder + ZEITRAUM().left(6))))
             << text.toStdString();
         EXPECT_TRUE(text.contains("Verknüpfung")) << text.toStdString();
         EXPECT_TRUE(text.contains("Der Administrator muss")) << text.toStdString();
         EXPECT_FALSE(text.contains("fehlt")) << text.toStdString();
       }},
      {"CurrentPeriodFolderIsARefusedLinkInSmallLetters",
       [](test::ShellEnvironment& env) {
         // The current period folder stands only as a link named in other
         // letters' case ("2026wi" for 2026WI): it is the folder the start
         // takes, so it is refused as a link, and no real period folder is
         // copied from the installation beside it.
         linkCurrentPeriodFolder(env, ZEITRAUM().left(6).toLower());
       },
       {}, 14, {"Benutzer-Datenpfad"},
       [](test::ShellEnvironment& env) {
         const QString period = ZEITRAUM().left(6);
         const QString text = test::boxes().shown().value(0).text;
         EXPECT_TRUE(text.startsWith("Der Jahres-Ordner " + period.toLower() + " im Datenpfad")) << text.toStdString();
         EXPECT_TRUE(text.contains(QDir::toNativeSeparators(env.paths.dataFolder + period.toLower())))
             << text.toStdString();
         EXPECT_TRUE(text.contains("Verknüpfung")) << text.toStdString();
         EXPECT_FALSE(QFileInfo::exists(env.paths.dataFolder + period)) << "a real period folder beside the link";
       }},
      {"VersionConflict",
       [](test::ShellEnvironment& env) {
         // The installation's setup is older than this program.
         env.install();
         setValue("Setup", "22/01/01");
         SAVEREG_EINZELWERT(nullptr, "HKLM", QString(), "Setup", "22/01/01");
       },
       {}, 26, {"Programm-Versionskonflikt !"}},
      {"MissingTableThatCannotBeCreated",
       [](test::ShellEnvironment& env) {
         env.install();
         QFile::remove(env.paths.dataFolder + "PRUEFER.DBF");
         // Between the table check's notice and the creation, a folder takes the table's name.
         const QString blocked = env.paths.dataFolder + "PRUEFER.DBF";
         desktop::setInteraction(std::make_unique<test::ActingBoxes>(
             "Datenbank-Überprüfung", [blocked] { QDir().mkpath(blocked); }));
       },
       {}, 21, {"Datenbank-Überprüfung", "Fehler"}},
      {"RebuildMarker",
       [](test::ShellEnvironment& env) {
         env.install();
         test::writeFile(env.paths.programFolder + "Reindex.dat", "");
       },
       {closeInfo}, 0, {"Hinweis"},
       [](test::ShellEnvironment& env) {
         EXPECT_FALSE(QFile::exists(env.paths.programFolder + "Reindex.dat")) << "erased after the rebuild";
       }},
      {"StaleTableWarning",
       [](test::ShellEnvironment& env) {
         env.install();
         setValue("UserDate", "20200101 10:00:00");
       },
       {closeInfo}, 0, {"Warnung und Hinweis"}},
      {"EmptyUserDateMakesNoStaleCheck",
       [](test::ShellEnvironment& env) {
         env.install();
         // what the program end writes when it found no examinee table
         setValue("UserDate", "");
       },
       {closeInfo}, 0, {}},
      {"NormalStart",
       [](test::ShellEnvironment& env) { env.install(); },
       {closeInfo}, 0, {}},
      {"DataFolderOthersCanReplace",
       [](test::ShellEnvironment& env) {
         // The folder that holds the data folder lets the group rename in it.
         env.install();
         const QString holder = QFileInfo(QDir::cleanPath(env.paths.dataFolder)).absolutePath();
         ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), 0775), 0);
       },
       {closeInfo}, 0, {"Datenpfad"},
       [](test::ShellEnvironment& env) {
         const QString text = test::boxes().shown().value(0).text;
         EXPECT_TRUE(text.contains(QDir::cleanPath(env.paths.dataFolder))) << text.toStdString();
       }},
  };
  return table;
}

class StartUp : public ::testing::TestWithParam<Scenario> {};

TEST_P(StartUp, EndsOrGoesOnAsTheOrderSays) {
  const Scenario& s = GetParam();
  test::ShellEnvironment env;
  test::boxes();
  s.prepare(env);
  std::unique_ptr<os::WindowRegistration> other;
  if (QLatin1String(s.name) == QLatin1String("SecondInstance"))
    other = os::WindowRegistration::create("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /x/");
  if (QLatin1String(s.name) == QLatin1String("PrintProgramRunning"))
    other = os::WindowRegistration::create("Zovidivi-Veziv * Version 23/11/20");
  test::DialogScript script(s.dialogs);
  resetGlobals();
  test::boxes().clear();
  APPSTART start(test::startOptions(env));
  (void)script;
  start.START();
  EXPECT_EQ(start.endedAt(), s.endedAt);
  EXPECT_EQ(test::boxes().captions(), s.boxes) << [] {
    std::string all;
    for (const auto& b : test::boxes().shown()) all += (b.caption + ": " + b.text + "\n").toStdString();
    return all;
  }();
  if (s.endedAt == 0) {
    ASSERT_TRUE(start.shell());
    EXPECT_TRUE(start.shell()->isVisible());
    EXPECT_FALSE(G().GLBEENDEN);
    EXPECT_TRUE(start.shell()->windowTitle().contains("Veduzedirurevuv Adiv 1+2 * Version 23/11/20"));
  } else {
    EXPECT_EQ(start.shell(), nullptr);
  }
  if (s.after) s.after(env);
  desktop::setInteraction(std::make_unique<desktop::ScriptedInteraction>());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StartUp, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpDetails, SecondInstanceBoxNamesTheRunningWindowAndTheStartingProgram) {
  test::ShellEnvironment env;
  env.install();
  auto other = os::WindowRegistration::create("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /x/");
  APPSTART start(test::startOptions(env));
  start.START();
  ASSERT_EQ(test::boxes().shown().size(), 1);
  const QString text = test::boxes().shown()[0].text;
  EXPECT_TRUE(text.contains("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /x/"));
  EXPECT_TRUE(text.contains("Das aktuell gestartete Programm >Veduzedirurevuv Adiv 1+2< kann nicht ausgeführt werden."));
}

TEST(StartUpDetails, ARunningStartIsInTheWindowListUnderTheSearchedCaption) {
  test::ShellEnvironment env;
  env.install();
  test::DialogScript script({closeInfo});
  APPSTART start(test::startOptions(env));
  start.START();
  ASSERT_EQ(start.endedAt(), 0);
  // A second start now finds the first.
  EXPECT_TRUE(PRUEFTASK(nullptr, "Veduzedirurevuv Adiv 1+2 * Version"));
  start.finish();
  test::boxes().clear();
  EXPECT_FALSE(PRUEFTASK(nullptr, "Veduzedirurevuv Adiv 1+2 * Version")) << "the ended program left the list";
}

TEST(StartUpDetails, PasswordOfFifteenCharactersAndOneWithBlanksOpenTheNextStart) {
  for (const QString& password : {QStringLiteral("fünfzehnZeichen"), QStringLiteral(" mit Blanks ")}) {
    test::ShellEnvironment env;
    env.install();
    setValue("PWStart", "TRUE");
    storeStartPassword(password);
    const QString ident = GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Ident", false);
    EXPECT_FALSE(ident.contains(password.trimmed()));
    test::DialogScript script({[password](desktop::Dialog& d) {
                                 auto& lock = dynamic_cast<PASSW_WND&>(d);
                                 lock.controlAs<QLineEdit>("SLE1")->setText(password);
                                 lock.OK();
                               },
                               closeInfo});
    APPSTART start(test::startOptions(env));
    start.START();
    EXPECT_EQ(start.endedAt(), 0) << password.toStdString();
  }
}

TEST(StartUpDetails, AnEndBeforeTheWindowWasShownWritesNoGeometryAndNoUserDate) {
  test::ShellEnvironment env;
  env.install();
  setValue("Setup", "22/01/01");
  SAVEREG_EINZELWERT(nullptr, "HKLM", QString(), "Setup", "22/01/01");
  const QString userDate = GETREG_EINZELWERT(nullptr, "HKCU", QString(), "UserDate", false);
  APPSTART start(test::startOptions(env, true));
  start.START();
  EXPECT_EQ(start.endedAt(), 26);
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "UserDate", false), userDate);
  EXPECT_TRUE(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Breite", false).isEmpty());
}

// A logout or a shutdown sends SIGTERM. The program ends as on "Programm
// beenden", without its questions (nobody is there to answer them), also with
// a window open, and saves what that end saves: the window's place and the
// examinee table's stamp, so that the next start does not warn of a newer
// database. The table is saved during the run (its time set by hand), the
// signal comes from a kill while the start information is open.
TEST(StartUpDetails, SigtermEndsTheProgramAsItsOwnEndDoes) {
  test::ShellEnvironment env;
  env.install();
  const QString table = env.paths.dataFolder + "DEVUDAZI.DBF";
  const QDateTime saved(QDate(2030, 1, 2), QTime(3, 4, 5));
  bool killed = false;
  {
    test::DialogScript script({[&](desktop::Dialog& d) {
      EXPECT_EQ(d.resourceName(), "START_WND");
      const struct timespec times[2] = {{saved.toSecsSinceEpoch(), 0}, {saved.toSecsSinceEpoch(), 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(table).constData(), times, 0), 0);
      killed = ::kill(::getpid(), SIGTERM) == 0;
    }});
    APPSTART start(test::startOptions(env, true));
    start.START();  // returns once the signal has ended the program
    EXPECT_TRUE(killed);
    EXPECT_EQ(start.endedAt(), 0);
    EXPECT_EQ(script.seen, QStringList{"START_WND"});
  }
  EXPECT_FALSE(test::boxes().captions().contains("Programm-Ende")) << test::boxes().captions().join(", ").toStdString();
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "UserDate", false), "20300102 03:04:05");
  EXPECT_FALSE(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Breite", false).isEmpty());
  // The next start finds the stamp it saved: no warning of a newer database.
  test::boxes().clear();
  test::DialogScript script;
  APPSTART next(test::startOptions(env));
  next.START();
  EXPECT_EQ(next.endedAt(), 0);
  EXPECT_FALSE(test::boxes().captions().contains("Warnung und Hinweis"));
}

TEST(StartUpDetails, TradeTables) {
  HOLEBERUFE();
  ASSERT_EQ(G().GABERUFE.size(), 7);
  EXPECT_EQ(G().GABERUFE[0], "Energie- und Gebäudetechnik");
  EXPECT_EQ(G().GABERUFKURZ[6], "ITBuero");
  EXPECT_EQ(G().GABERUFE[5], "Geräte+Systemtechnik");
}

} // namespace
