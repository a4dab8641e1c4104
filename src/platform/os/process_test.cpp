#include "testsupport/testenv.h"
#include "platform/os/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
