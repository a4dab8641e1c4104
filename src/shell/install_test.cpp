// The user installation of "bash scripts/run" into a temporary home, then the
// program started there in-process up to its main window; a second run
// renews the program files only.
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/install.h"
#include "shell/startup_testing.h"
#include "shell/shellmenu.h"
#include "shell/shellwindow.h"
#include "testsupport/screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <sys/stat.h>

using namespace qv;

namespace {

QString reg(const char* name) { return GETREG_EINZELWERT(nullptr, "HKCU", QString(), QLatin1String(name), false); }

TEST(Install, FirstRunMakesProgramDataAndSettingsAndTheProgramStartsWithoutNotices) {
  test::ShellEnvironment env;
  test::EnvVar home("HOME", env.path().toLocal8Bit());
  const InstallPaths paths = installPaths(env.path() + "/QV");
  test::writeFile(env.path() + "/build/QV_Devudazi", "programm", QFile::ReadOwner | QFile::WriteOwner);
  QString error;
  ASSERT_FALSE(userInstallationExists(paths));
  ASSERT_TRUE(installProgramFiles(paths, env.path() + "/build/QV_Devudazi", &error)) << error.toStdString();
  ASSERT_TRUE(installUserData(paths, &error)) << error.toStdString();

  EXPECT_TRUE(QFileInfo(paths.programFolder + "QV_Devudazi").isExecutable());
  EXPECT_TRUE(QFile::exists(paths.programFolder + "info.txt"));
  EXPECT_TRUE(QFile::exists(paths.programFolder + "Hilfe/inhalt.html"));
  EXPECT_TRUE(test::readFile(paths.programFolder + "StarthilfeQV.PDF").startsWith("%PDF"));
  EXPECT_FALSE(QImage(paths.programFolder + "jxco100.bmp", "BMP").isNull()) << "the logo of the list prints";
  // Period folders from the current one through the following six.
  QString period = ZEITRAUM().left(6);
  for (int i = 0; i < 7; ++i, period = NAECHSTERZEITRAUM(period)) {
    const QString p = paths.dataFolder + period + "/";
    EXPECT_TRUE(QFile::exists(p + "Liesmich.Txt")) << period.toStdString();
    EXPECT_TRUE(QFile::exists(p + "Dokumente/Leer.doc"));
    EXPECT_TRUE(QFile::exists(p + "PDF/1_EnGeb/Liesmich.Txt"));
    EXPECT_TRUE(QFile::exists(p + "Tabellen/7_ITBuero/Liesmich.Txt"));
  }
  EXPECT_FALSE(QDir(paths.dataFolder + period).exists()) << "no eighth period";
  // The folders the settings' defaults name: the import and export folder,
  // the templates and the backup folder below the home folder.
  for (const QString& f : {paths.dataFolder + "Escape", paths.dataFolder + "Formular", env.path() + "/QVSicherung"})
    EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
  auto devudazi = xbase::Table::open(paths.dataFolder + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(devudazi);
  EXPECT_EQ(devudazi->fieldCount(), 62);
  EXPECT_EQ(devudazi->recCount(), 0u);
  devudazi.reset();
  // The print program's empty template table: its first start opens its dialog.
  auto vorlagen = xbase::Table::open(paths.dataFolder + "VORLAGEN", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(vorlagen);
  EXPECT_EQ(vorlagen->fieldCount(), 5);
  EXPECT_EQ(vorlagen->fields()[vorlagen->fieldIndex("DATEI")].length, 30);
  EXPECT_EQ(vorlagen->recCount(), 0u);
  vorlagen.reset();
  EXPECT_EQ(reg("InstallMode"), "USER");
  EXPECT_EQ(reg("InstallPath"), paths.dataFolder);
  EXPECT_EQ(reg("UserPath"), paths.dataFolder);
  EXPECT_EQ(reg("Setup"), "23/11/20");
  EXPECT_FALSE(reg("TempPath").isEmpty());
  EXPECT_EQ(reg("TagescodeSchluessel").size(), 64);

  // The program starts there: the start information is the only window
  // before the main window, and no box is shown.
  test::DialogScript script({[](desktop::Dialog& d) {
    EXPECT_EQ(d.resourceName(), "START_WND");
    d.PSHCANCEL();
  }});
  APPSTART start(test::startOptions(env));
  start.START();
  ASSERT_EQ(start.endedAt(), 0);
  for (const auto& b : test::boxes().shown()) ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
  EXPECT_EQ(script.seen, QStringList{"START_WND"});
  STANDARDSHELLWINDOW* shell = start.shell();
  ASSERT_TRUE(shell && shell->isVisible());
  EXPECT_EQ(shell->windowTitle(),
            "Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = " + paths.dataFolder);
  EXPECT_FALSE(shell->menu()->toolBar()->actions().isEmpty());
  shell->resize(1024, 700);
  shell->SETSTATUSTEXT("Bereit");
  const QString shot = test::screenshot(shell, "STANDARDSHELLWINDOW");
  EXPECT_FALSE(shot.isEmpty());
  // The settings of the first start name exactly those folders.
  EXPECT_EQ(G().GCIMEXPORTPFAD, paths.dataFolder + "Escape/");
  EXPECT_EQ(G().GCSICHPFAD, env.path() + "/QVSicherung/");

  // The next run renews the program files and leaves data and settings alone.
  test::writeFile(paths.dataFolder + "eigene.txt", "Daten");
  SAVEREG_HKCU("Beruf", "3");
  ASSERT_TRUE(userInstallationExists(paths));
  ASSERT_TRUE(installProgramFiles(paths, env.path() + "/build/QV_Devudazi", &error));
  EXPECT_FALSE(installUserData(paths, &error));
  EXPECT_EQ(test::readFile(paths.dataFolder + "eigene.txt"), "Daten");
  EXPECT_EQ(reg("Beruf"), "3");
}

// Under the umask of a shared data path (002) the files a first install
// writes get the access the tables get: 0666 less the umask is 0664.
TEST(Install, InstalledFilesGetTheTablesAccessUnderTheUmask) {
  test::ShellEnvironment env;
  test::EnvVar home("HOME", env.path().toLocal8Bit());
  const InstallPaths paths = installPaths(env.path() + "/QV");
  const mode_t saved = qv::os::setProcessUmask(002);
  QString error;
  const bool installed = installUserData(paths, &error);
  qv::os::setProcessUmask(saved);
  ASSERT_TRUE(installed) << error.toStdString();
  const auto mode = [](const QString& f) {
    struct stat st {};
    return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  const QString p = paths.dataFolder + ZEITRAUM().left(6) + "/";
  EXPECT_EQ(mode(paths.dataFolder + "DEVUDAZI.DBF"), 0664);
  for (const QString& f : {p + "Liesmich.Txt", p + "Dokumente/Leer.doc", p + "Tabellen/1_EnGeb/Liesmich.Txt"})
    EXPECT_EQ(mode(f), 0664) << f.toStdString();
  // A second installation into the same place is refused and changes nothing.
  EXPECT_FALSE(installUserData(paths, &error));
}

} // namespace
