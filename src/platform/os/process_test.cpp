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
#include <optional>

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

// What the desktop's opener answers at once decides, not a prediction of it
// and not the end of the program it starts. On a desktop without a desktop
// environment (xdg-open in its generic mode, which takes the default of the
// file's own type or an application that names it, never one of a type it
// is a kind of, nor an added association, and which ends only when the
// program it started ends), a table in CSV opens where an application names
// its type, a folder where a file manager names folders; where the opener
// finds none, it answers "no method available", and the reason names the
// file and the folder it lies in, also where an association of the parent
// type text/plain, of the alias text/x-csv and a default to an absent program
// stand in the user's list. A program that fails is named as failed, not as
// missing. A program that stays open (an editor until the user closes it),
// and an opener that never answers, are the user's after a short grace: the
// answer is "shown", they run on, and an opener that ends later is collected
// (no process of it is left behind). Openers of the test's own stand beside
// the machine's xdg-open, so that what they answer is the case's alone.
TEST(OsOpen, TheOpenersFirstAnswerDecidesWhetherAFileOrFolderIsShown) {
  using Answer = std::optional<NotShown>;  // empty: shown
  struct Fall {
    const char* name;
    std::function<void(qv::test::DesktopPrograms&)> setup;
    Answer table, folder;
    const char* staying[2];  // the program that stays open after the table's and the folder's answer
    bool ownOpener;          // the case brings its own opener
  };
  const Answer shown, none = NotShown::NoProgram, failed = NotShown::ProgramFailed;
  const Fall faelle[] = {
      {"default to an absent program, text/plain and the alias associated only",
       [](auto& d) { d.csvByAliasOnly(); }, none, none, {}, false},
      {"spreadsheet naming text/csv and text/plain, file manager",
       [](auto& d) {
         d.program("calc.desktop", "text/csv;text/plain;application/vnd.ms-excel;");
         d.program("dateien.desktop", "inode/directory;");
       },
       shown, shown, {}, false},
      {"spreadsheet and file manager that fail",
       [](auto& d) {
         d.program("calc.desktop", "text/csv;", false, "/bin/false");
         d.program("dateien.desktop", "inode/directory;", false, "/bin/false");
       },
       failed, failed, {}, false},
      {"spreadsheet and file manager that stay open",
       [](auto& d) {
         d.program("calc.desktop", "text/csv;", false, d.staying("calc"));
         d.program("dateien.desktop", "inode/directory;", false, d.staying("dateien"));
         d.grace(300);
       },
       shown, shown, {"calc", "dateien"}, false},
      {"an opener of its own that never answers",
       [](auto& d) {
         d.opener("[ -d \"$1\" ] && exec '" + QFile::encodeName(d.staying("ordner")) + "'\nexec '" +
                  QFile::encodeName(d.staying("datei")) + "'\n");
         d.grace(300);
       },
       shown, shown, {"datei", "ordner"}, true},
      {"an opener of its own that finds nothing",
       [](auto& d) { d.opener("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"); }, none, none,
       {}, true},
      {"an opener of its own whose program fails", [](auto& d) { d.opener("/bin/false \"$1\" || exit 4\n"); }, failed,
       failed, {}, true},
  };
  const bool machineOpener = !findProgram("xdg-open").isEmpty();
  QTemporaryDir tmp;
  writeFile(tmp.path() + "/Tabelle.csv", "a;b\r\n1;2\r\n");
  const QString folder = QFileInfo(tmp.path()).canonicalFilePath();
  const auto reason = [&](const Answer& a, bool isFolder) {
    if (!a) return QString();
    if (isFolder)
      return *a == NotShown::NoProgram
                 ? "Der Ordner \"" + folder + "\" konnte auf diesem Rechner in keinem Dateimanager geöffnet werden."
                 : "Der Dateimanager, der den Ordner \"" + folder + "\" öffnen sollte, wurde mit einem Fehler beendet.";
    return (*a == NotShown::NoProgram
                ? QString("Die Datei Tabelle.csv konnte auf diesem Rechner mit keinem Programm geöffnet werden.\r\n")
                : QString("Das Programm, das die Datei Tabelle.csv öffnen sollte, wurde mit einem Fehler beendet.\r\n")) +
           "Sie liegt im Ordner\r\n" + QDir::toNativeSeparators(folder);
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (!f.ownOpener && !machineOpener) continue;  // needs the desktop's opener xdg-open
    qv::test::DesktopPrograms desktop;
    f.setup(desktop);
    for (const bool isFolder : {false, true}) {
      SCOPED_TRACE(isFolder ? "folder" : "table");
      const Answer& expected = isFolder ? f.folder : f.table;
      QString error;
      NotShown why = NotShown::Refused;
      EXPECT_EQ(isFolder ? openFolder(tmp.path(), &error, &why) : openDocument(tmp.path() + "/Tabelle.csv", &error, &why),
                !expected);
      EXPECT_EQ(error, reason(expected, isFolder));
      if (expected) {
        EXPECT_EQ(why, *expected);
      }
      // What stays open runs on after the answer.
      if (const char* staying = f.staying[isFolder]) {
        EXPECT_TRUE(qv::test::DesktopPrograms::there(desktop.started(staying))) << staying;
      }
    }
    // Once the user closes it, nothing of it is left.
    for (const char* staying : f.staying) {
      if (staying) {
        EXPECT_TRUE(desktop.end(staying)) << staying;
      }
    }
  }
}
