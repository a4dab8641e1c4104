#include "testsupport/testenv.h"
#include "platform/os/process.h"
#include "testsupport/colleague.h"
#include "testsupport/desktopprograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

using namespace qv::os;

namespace {

using qv::test::writeFile;
struct HookGuard {
  QStringList opened;
  HookGuard() {
    setOpenHook([this](const QString& p) {
      opened << p;
      return true;
    });
  }
  ~HookGuard() { setOpenHook({}); }
};

} // namespace

TEST(OsProcess, ArgumentsReachTheProgramUnchanged) {
  QTemporaryDir tmp;
  const QString odd = QStringLiteral("a b; rm -rf x $(echo y) \"q\" 'z'");
  const ProcessResult r = runProcess("touch", {tmp.path() + QLatin1Char('/') + odd});
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(QFileInfo::exists(tmp.path() + QLatin1Char('/') + odd));
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
}

TEST(OsProcess, ExitCodeAndStartFailure) {
  ProcessResult r = runProcess("false", {});
  EXPECT_TRUE(r.started);
  EXPECT_NE(r.exitCode, 0);
  r = runProcess("/kein/solches/programm", {"x"});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.isEmpty());
  // A program that does not end within the limit is killed.
  r = runProcess("sleep", {"60"}, QString(), 100);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.finished);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.error.isEmpty());
}

TEST(OsOpen, DocumentsGoToTheHandlerProgramsAreRefused) {
  QTemporaryDir tmp;
  HookGuard hook;
  const auto rw = QFile::ReadOwner | QFile::WriteOwner;
  struct Case { const char* name; QByteArray content; QFile::Permissions perms; bool opens; } cases[] = {
      {"Notiz.txt", "Text", rw, true},
      {"Liste.csv", "a;b", rw, true},
      {"Brief.docx", "PK", rw, true},
      {"Notiz.sh.txt", "Text", rw, true},
      // Shares mounted from Windows show every file as executable: the mode
      // bits do not make a document a program.
      {"lauf.txt", "Text", rw | QFile::ExeOwner, true},
      {"scan.pdf", "%PDF-1.4\n", rw | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther, true},
      {"Notiz2.txt", "#!/bin/sh\necho x\n", rw, false},
      {"Start.txt", "# Verknüpfung\n\n[Desktop Entry]\nExec=x\n", rw, false},
      {"bild.jpg", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0'), rw | QFile::ExeOwner, false},
      {"start.sh", "echo", rw, false},
      // Launchers and archives that run the code they carry.
      {"app.jnlp", "<?xml version=\"1.0\"?>\n<jnlp codebase=\"http://x\"></jnlp>\n", rw, false},
      {"werkzeug.pyz", "PK\x03\x04", rw, false},
      {"tool.jar", "PK\x03\x04", rw, false},
      {"Programm.AppImage", "x", rw, false},
      {"app.flatpakref", "[Flatpak Ref]\nName=x\n", rw, false},
      {"Start.DESKTOP", "[Desktop Entry]\nExec=x\n", rw, false},
      {"setup.exe", "MZ", rw, false},
      {"skript", "#!/bin/sh\necho x\n", rw, false},
      {"prog", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0'), rw, false},
  };
  for (const auto& c : cases) {
    const QString path = tmp.path() + QLatin1Char('/') + QString::fromUtf8(c.name);
    writeFile(path, c.content, c.perms);
    hook.opened.clear();
    QString error;
    EXPECT_EQ(openDocument(path, &error), c.opens) << c.name;
    EXPECT_EQ(hook.opened, c.opens ? QStringList{QFileInfo(path).canonicalFilePath()} : QStringList()) << c.name;
    EXPECT_EQ(error.isEmpty(), c.opens) << c.name;
  }
  QString error;
  EXPECT_FALSE(openDocument(tmp.path() + "/fehlt.txt", &error));
  EXPECT_TRUE(error.contains("nicht gefunden"));
  EXPECT_FALSE(openDocument(tmp.path(), &error));
  // A link named like a document that points at a program is refused too.
  writeFile(tmp.path() + "/tool.sh", "echo", rw | QFile::ExeOwner);
  QFile::link(tmp.path() + "/tool.sh", tmp.path() + "/harmlos.txt");
  EXPECT_FALSE(openDocument(tmp.path() + "/harmlos.txt", &error));
  EXPECT_TRUE(hook.opened.isEmpty());
}

TEST(OsOpen, FoldersOpenInTheFileManager) {
  QTemporaryDir tmp;
  HookGuard hook;
  EXPECT_TRUE(openFolder(tmp.path()));
  EXPECT_EQ(hook.opened, QStringList{QFileInfo(tmp.path()).canonicalFilePath()});
  QString error;
  EXPECT_FALSE(openFolder(tmp.path() + "/fehlt", &error));
  EXPECT_FALSE(error.isEmpty());
}

// Documents, folders and programs are reached by the rule for links: a
// colleague's link in a folder everybody writes hands nothing of the clerk's
// to the desktop, and no program is started from a place others can change
// (the colleague could swap it between the check and the start); the
// clerk's own shortcut and the system's programs keep working.
TEST(OsOpen, NothingIsOpenedOrStartedThroughAPlaceOthersCanChange) {
  if (!qv::test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a second user";
  QTemporaryDir tmp;
  const QString t = tmp.path();
  ::chmod(QFile::encodeName(t).constData(), 0755);
  const auto rw = QFile::ReadOwner | QFile::WriteOwner;
  const auto rwx = rw | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  writeFile(t + "/home/privat/geheim.txt", "geheim", rw);
  writeFile(t + "/home/bin/werkzeug", "#!/bin/sh\nexit 0\n", rwx);
  QDir().mkpath(t + "/share");
  ASSERT_TRUE(qv::test::shareFolder(t + "/share"));
  ::chmod(QFile::encodeName(t + "/home/privat").constData(), 0700);
  writeFile(t + "/share/werkzeug", "#!/bin/sh\nexit 0\n", rwx);  // the clerk's, in a folder others write
  ASSERT_TRUE(qv::test::plantLinkAsColleague(t + "/home/privat/geheim.txt", t + "/share/Bericht.txt"));
  ASSERT_TRUE(qv::test::plantLinkAsColleague(t + "/home/privat", t + "/share/Ablage"));
  ASSERT_TRUE(qv::test::plantLinkAsColleague(t + "/home/bin/werkzeug", t + "/share/start"));
  ASSERT_EQ(::symlink(QFile::encodeName(t + "/home/privat/geheim.txt").constData(),
                      QFile::encodeName(t + "/home/kurz.txt").constData()), 0);
  HookGuard hook;
  QString error;
  for (const QString& doc : {t + "/share/Bericht.txt", t + "/share/Ablage/geheim.txt"}) {
    EXPECT_FALSE(openDocument(doc, &error)) << doc.toStdString();
    EXPECT_TRUE(error.contains(t + "/share/")) << error.toStdString();
  }
  EXPECT_FALSE(openFolder(t + "/share/Ablage", &error));
  EXPECT_TRUE(error.contains(t + "/share/Ablage")) << error.toStdString();
  EXPECT_TRUE(hook.opened.isEmpty()) << hook.opened.join(", ").toStdString();
  EXPECT_TRUE(openDocument(t + "/home/kurz.txt", &error)) << error.toStdString();
  EXPECT_EQ(hook.opened, QStringList{t + "/home/privat/geheim.txt"});

  QStringList started;
  const StartHook previous = setStartHook([&](const QString& program, const QStringList&, const QString&) {
    started << program;
    return true;
  });
  struct Case { QString program; int code; } cases[] = {
      {t + "/share/werkzeug", 5},  // others may swap it in the share
      {t + "/share/start", 5},     // the colleague's link
      {t + "/home/bin/werkzeug", 0},
      {"true", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(startProgram(c.program).errorCode, c.code) << c.program.toStdString();
  setStartHook(previous);
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(started[0], t + "/home/bin/werkzeug");
  QString why;
  EXPECT_FALSE(startDetached(t + "/share/werkzeug", {}, QString(), &why));
  EXPECT_TRUE(why.contains("andere Benutzer")) << why.toStdString();
  const ProcessResult r = runProcess(t + "/share/start", {});
  EXPECT_FALSE(r.started);
  EXPECT_TRUE(r.error.contains(t + "/share/start")) << r.error.toStdString();
  EXPECT_TRUE(runProcess(t + "/home/bin/werkzeug", {}).finished);
}

// What the desktop's opener answers decides, not a prediction of it: on a
// desktop without a desktop environment (xdg-open in its generic mode, which
// takes the default of the file's own type or an application that names it,
// never one of a type it is a kind of, nor an added association), a table in
// CSV opens where an application names its type, a folder where a file
// manager names folders. Where the opener finds none, it answers "no method
// available", and the reason names the file and the folder it lies in, also
// where an association of the parent type text/plain, of the alias
// text/x-csv and a default to an absent program stand in the user's list.
TEST(OsOpen, TheOpenersAnswerDecidesWhetherAFileOrFolderOpened) {
  if (findProgram("xdg-open").isEmpty()) GTEST_SKIP() << "needs the desktop's opener xdg-open";
  struct Fall {
    const char* name;
    std::function<void(qv::test::DesktopPrograms&)> setup;
    bool table, folder;  // the .csv file opened, the folder opened
  };
  const Fall faelle[] = {
      {"nothing", [](auto&) {}, false, false},
      {"spreadsheet naming text/csv and text/plain",
       [](auto& d) { d.program("calc.desktop", "text/csv;text/plain;application/vnd.ms-excel;"); }, true, false},
      {"default to an absent program, text/plain and the alias associated only",
       [](auto& d) { d.csvByAliasOnly(); },
       false, false},
      {"file manager", [](auto& d) { d.program("dateien.desktop", "inode/directory;"); }, false, true},
  };
  QTemporaryDir tmp;
  writeFile(tmp.path() + "/Tabelle.csv", "a;b\r\n1;2\r\n");
  const QString folder = QFileInfo(tmp.path()).canonicalFilePath();
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    qv::test::DesktopPrograms desktop;
    f.setup(desktop);
    QString error;
    EXPECT_EQ(openDocument(tmp.path() + "/Tabelle.csv", &error), f.table);
    EXPECT_EQ(error, f.table ? QString()
                             : "Die Datei Tabelle.csv konnte auf diesem Rechner mit keinem Programm geöffnet werden.\r\n"
                               "Sie liegt im Ordner\r\n" + QDir::toNativeSeparators(folder));
    error.clear();
    EXPECT_EQ(openFolder(tmp.path(), &error), f.folder);
    EXPECT_EQ(error, f.folder ? QString()
                              : "Der Ordner \"" + folder + "\" konnte auf diesem Rechner in keinem Dateimanager geöffnet werden.");
  }
}
