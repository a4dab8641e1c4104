// The program's command-window table: the commands of the parts that are
// built are enabled, the others stay grey.
#include "commandwindows.h"

#include "grading/exact.h"
#include "grading/pagerecords.h"
#include "maintenance/copyrun.h"
#include "maintenance/pfad_wnd.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/commands.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/shellmenu.h"
#include "shell/shellwindow.h"
#include "shell/startup_testing.h"
#include "tables/structures.h"
#include "testsupport/desktopprograms.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProgramParts, RegisteredCommandsAreEnabled) {
  qv::test::RegistrySandbox registry;
  qv::registerProgramParts();
  qv::STANDARDSHELLWINDOW w;
  for (const char* handler : {"QV1ERFASSEN", "QV2ERFASSEN", "PRUEFLINGDB", "KONFIG", "DRUCKTABELLE", "DRUCKEN", "LAUFZETTEL", "STATISTIK",
                              "PLISTE", "PFAD_IN", "SICHERN", "KPLSICHIMPORT", "INTERNETSETUP", "MANUELLUPDATE",
                              "PLAUSIBILITAET", "CSVIMPORT"}) {
    EXPECT_TRUE(qv::hasCommandWindow(QLatin1String(handler))) << handler;
    EXPECT_TRUE(w.menu()->actionFor(QLatin1String(handler))->isEnabled()) << handler;
  }
}

TEST(ProgramParts, AFreshInstallationStartsWithOnlyTheStartInformation) {
  qv::test::ShellEnvironment env;
  env.install();
  qv::registerProgramParts();
  qv::test::DialogScript script;  // closes the start information
  qv::APPSTART start(qv::test::startOptions(env));
  start.START();
  EXPECT_EQ(start.endedAt(), 0);
  EXPECT_EQ(script.seen, QStringList{"START_WND"});
  for (const auto& b : qv::test::boxes().shown())
    ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
}

TEST(ProgramParts, StartUpStepsOfTheMaintenance) {
  qv::registerProgramParts();
  EXPECT_TRUE(qv::startHooks().updateCheck);
  EXPECT_TRUE(qv::startHooks().dataPathRecovery);
  EXPECT_TRUE(qv::startHooks().stoppedRuns);
}

// A complete backup killed right after it took its final name, before its
// mark went: the next start removes the mark (the backup stays whole) and
// the leftover working folder of another killed backup, by the user's record.
TEST(ProgramParts, TheStartSettlesWhatTheUsersStoppedBackupsLeft) {
  qv::test::ShellEnvironment env;
  env.install();
  qv::registerProgramParts();
  const QString backups = env.path() + QStringLiteral("/Sicherung/");
  const QString finished = backups + QStringLiteral("20240403_090507_Daten_kpl");
  const QString stopped = backups + QStringLiteral(".20240404_090507_Daten_kpl.unvollstaendig");
  QDir().mkpath(backups);
  qv::SAVEREG_HKCU(QStringLiteral("SichPath"), backups);
  for (const bool renamed : {true, false}) {
    const QString working = renamed ? backups + QStringLiteral(".20240403_090507_Daten_kpl.unvollstaendig") : stopped;
    ASSERT_EQ(qv::test::inChild([&] {
                qv::WorkingFolder w;
                w.record().keep();  // killed: nothing is forgotten
                qv::os::OpResult r;
                if (!w.make(working, backups, r)) return 1;
                qv::test::writeFile(working + QStringLiteral("/DEVUDAZI.DBF"), "Tabelle");
                return !renamed || w.renameTo(finished) ? 0 : 1;
              }),
              0);
  }
  const QString mark = finished + u'/' + QString::fromLatin1(qv::os::kFolderMark);
  ASSERT_TRUE(QFileInfo::exists(mark));
  ASSERT_TRUE(QFileInfo::exists(stopped));
  qv::test::DialogScript script;  // closes the start information
  qv::APPSTART start(qv::test::startOptions(env));
  start.START();
  EXPECT_FALSE(QFileInfo::exists(mark));
  EXPECT_EQ(qv::test::readFile(finished + QStringLiteral("/DEVUDAZI.DBF")), QByteArray("Tabelle"));
  EXPECT_FALSE(QFileInfo::exists(stopped));
  EXPECT_TRUE(qv::os::ownWorkEntries().isEmpty());
}

TEST(ProgramParts, StartPasswordIsAskedBeforeTheProtectionGoesOff) {
  qv::test::RegistrySandbox registry;
  qv::resetGlobals();
  qv::registerProgramParts();
  qv::storeStartPassword(QStringLiteral("Geheim 1"));
  qv::G().GLPWSTART = true;
  qv::PFAD_WND w(nullptr);
  w.SETUP();
  auto* box = w.controlAs<QCheckBox>(QStringLiteral("CHK10"));
  for (const char* typed : {"", "Geheim 1"}) {
    qv::test::DialogScript script({[typed](qv::desktop::Dialog& d) {
      if (!*typed) return d.PSHCANCEL();
      d.controlAs<QLineEdit>(QStringLiteral("SLE1"))->setText(QString::fromUtf8(typed));
      static_cast<qv::PASSW_WND&>(d).OK();
    }});
    box->click();
    EXPECT_EQ(script.seen, QStringList{QStringLiteral("PASSW_WND")});
    EXPECT_EQ(box->isChecked(), !*typed) << typed;
    EXPECT_EQ(qv::G().GLPWSTART, !*typed) << typed;
    EXPECT_EQ(qv::storedStartPassword().isEmpty(), bool(*typed)) << typed;
  }
  qv::resetGlobals();
}

// "zum akt.Temporärpfad (Explorer)" of the system settings (F4) on a desktop
// without a file manager (no desktop environment, nothing that opens
// folders): the main window's opener answers with a box about that folder,
// never about a file name's extension; where a file manager was started and
// failed, the box says that.
TEST(ProgramParts, TheTempFolderButtonWithoutAFileManagerNamesTheFolder) {
  struct Fall {
    const char* name;
    QByteArray opener;  // empty: the machine's xdg-open on the test's desktop
    const char* why;
  };
  const Fall faelle[] = {
      {"no file manager", {}, "Der Ordner konnte auf diesem Rechner in keinem Dateimanager geöffnet werden."},
      {"a file manager that fails", "/bin/false \"$1\" || exit 4\n",
       "Der Dateimanager, dem der Ordner übergeben wurde, wurde mit einem Fehler beendet."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    qv::test::RegistrySandbox registry;
    qv::resetGlobals();
    qv::registerProgramParts();
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/Temp/");
    ASSERT_TRUE(QDir().mkpath(folder));
    qv::test::DesktopPrograms desktop;
    if (!f.opener.isEmpty()) desktop.opener(f.opener);
    qv::STANDARDSHELLWINDOW shell;
    qv::PFAD_WND w(&shell);
    w.SETUP();
    w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->setText(folder);
    qv::test::boxes().clear();
    w.controlAs<QPushButton>(QStringLiteral("PSHEXPLORERTEMP"))->click();
    ASSERT_EQ(qv::test::boxes().captions(), QStringList{QStringLiteral("Fehler bei Ausführung einer Datei")});
    EXPECT_EQ(qv::test::boxes().shown()[0].text,
              QStringLiteral("Ordner: \r\n") + folder + QStringLiteral("\r\n") + QString::fromUtf8(f.why));
    qv::resetGlobals();
  }
}

// F4's folder button where the file manager stays open (xdg-open's generic
// mode ends only when the program it started ends), then "Programm-Ende":
// the button's work is over once the file manager runs, the program ends at
// once and leaves the window list (a new start finds no open program), and
// when the user closes the file manager later, no box appears.
TEST(ProgramParts, EndedWhileTheFileManagerStaysOpenTheProgramEndsAtOnce) {
  qv::test::ShellEnvironment env;
  env.install();
  qv::registerProgramParts();
  qv::test::DesktopPrograms desktop;
  desktop.opener("'" + QFile::encodeName(desktop.staying("dateien")) + "' \"$1\"\nexit $?\n");
  desktop.grace(300);
  qv::test::DialogScript script;  // closes the start information
  qv::APPSTART start(qv::test::startOptions(env));
  start.START();
  ASSERT_EQ(start.endedAt(), 0);
  const QString folder = env.path() + QStringLiteral("/Temp/");
  ASSERT_TRUE(QDir().mkpath(folder));
  qv::test::boxes().clear();
  {
    qv::PFAD_WND w(start.shell());
    w.SETUP();
    w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->setText(folder);
    w.controlAs<QPushButton>(QStringLiteral("PSHEXPLORERTEMP"))->click();
    EXPECT_TRUE(qv::test::DesktopPrograms::there(desktop.started(QStringLiteral("dateien"))));
    EXPECT_TRUE(qv::test::boxes().captions().isEmpty()) << qv::test::boxes().captions().join(u',').toStdString();
    w.ENDDIALOG(0);
  }
  EXPECT_TRUE(start.finish());
  EXPECT_FALSE(qv::PRUEFTASK(nullptr, QStringLiteral("Veduzedirurevuv Adiv 1+2 * Version")))
      << "the ended program left the list";
  const QStringList atTheEnd = qv::test::boxes().captions();
  EXPECT_TRUE(desktop.end(QStringLiteral("dateien")));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(qv::test::boxes().captions(), atTheEnd);
}

TEST(ProgramParts, ADamagedStartPasswordKeepsTheProtectionOn) {
  qv::test::RegistrySandbox registry;
  qv::resetGlobals();
  qv::registerProgramParts();
  qv::storeStartPassword(QStringLiteral("Geheim 1"));
  const QString damaged = qv::storedStartPassword().chopped(1);
  qv::SAVEREG_HKCU(QStringLiteral("Ident"), damaged);
  qv::G().GLPWSTART = true;
  qv::PFAD_WND w(nullptr);
  w.SETUP();
  auto* box = w.controlAs<QCheckBox>(QStringLiteral("CHK10"));
  qv::test::DialogScript script;
  qv::test::boxes().clear();
  box->click();
  // No lock to get round: the box says the store is damaged, and nothing changes.
  EXPECT_TRUE(script.seen.isEmpty()) << script.seen.join(u',').toStdString();
  EXPECT_EQ(qv::test::boxes().captions(), QStringList{QStringLiteral("Passwortspeicher beschädigt")});
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(qv::G().GLPWSTART);
  EXPECT_EQ(qv::storedStartPassword(), damaged);
  qv::resetGlobals();
}

// An examinee of a past period whose folder is a link (the administrator's,
// which the program does not follow inside the data path), and the start's
// index rebuild with its requirement check: its boxes name the link and say
// that the weighting table is not read, as the weighting check says it;
// none calls the table missing or advises loading the period again, which
// would lead the clerk to replace the link.
TEST(ProgramParts, AStartWithAnExamineeInALinkedPeriodNamesTheLinkNotAMissingTable) {
  qv::test::ShellEnvironment env;
  env.install();
  qv::registerProgramParts();
  const QString data = env.paths.dataFolder;
  const QString elsewhere = env.path() + "/woanders/2024SO";
  ASSERT_TRUE(QDir(data + "2024SO").removeRecursively());
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(qv::xbase::Table::create(elsewhere + "/G12024SO1.DBF", qv::DBSTRUC_G1_G2(), qv::xbase::Driver::Cdx));
  ASSERT_TRUE(QFile::link(elsewhere, data + "2024SO"));
  {
    auto t = qv::xbase::Table::open(data + "DEVUDAZI.DBF", {qv::xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    qv::grading::PointArray held;
    held.at(1) = "60";
    const QString page = qv::grading::buildPage1Record(held, qv::grading::Exact(20), std::nullopt, " ");
    ASSERT_TRUE(t->appendWith([&](qv::xbase::Table& r) {
      return r.putString("NAME", "Muster, Max") && r.putString("BERUF", "1") && r.putString("JAHR", "2024SO") &&
             r.putString("G1", page);
    }));
  }
  qv::test::writeFile(env.paths.programFolder + "Reindex.dat", "");
  // Closes the start information and any report the rebuild shows.
  qv::test::DialogScript script;
  for (int i = 0; i < 4; ++i) script.add([](qv::desktop::Dialog& d) { d.ENDDIALOG(0); });
  qv::APPSTART start(qv::test::startOptions(env));
  start.START();
  EXPECT_EQ(start.endedAt(), 0);
  QString all;
  bool named = false;
  for (const auto& b : qv::test::boxes().shown()) {
    all += b.caption + ": " + b.text + "\n";
    if (b.caption != "HoleGruppe") continue;
    named = true;
    EXPECT_TRUE(b.text.contains(QStringLiteral("ist eine Verknüpfung auf"))) << b.text.toStdString();
    EXPECT_TRUE(b.text.contains(QStringLiteral("wird daher nicht gelesen."))) << b.text.toStdString();
  }
  EXPECT_TRUE(named) << all.toStdString();
  for (const char* wrong : {"fehlt im Jahresordner", "Laden Sie ggf. den Zeitraum erneut"})
    EXPECT_FALSE(all.contains(QString::fromUtf8(wrong))) << wrong << "\n" << all.toStdString();
  EXPECT_TRUE(QFileInfo(data + "2024SO").isSymLink()) << "the link stays as the administrator made it";
}
