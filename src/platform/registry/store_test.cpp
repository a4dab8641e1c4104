/*
 * Checks the registry store from outside: each test opens a RegistrySandbox, works through Key,
 * and then reads or rewrites the key's values.reg file directly to see its bytes and file modes,
 * and how the store behaves with a damaged file, with programs writing at the same time and with
 * lines edited by hand. The test with several programs runs only when QV_REGISTRY_HELPER names a
 * helper program that sets values or creates keys in processes of its own.
 */
#include "platform/os/files.h"
#include "platform/registry/store.h"

#include "testsupport/helperprocs.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv::registry;

TEST(RegistryStore, KeysAndValuesWithoutRegardToCaseAndLinesKeptOnRewrite) {
  qv::test::RegistrySandbox sandbox;
  auto key = Key::create(Root::CurrentUser, "Software\\MERAT\\Test");
  ASSERT_TRUE(key);
  // The text mixes CR LF, quotes and a backslash, so reading it back through a second handle shows
  // that every one of them survives storing exactly.
  ASSERT_TRUE(key->setValue("Zeilen", "eins\r\nzwei \"drei\" \\vier"));
  // A line someone added by hand that is no value survives the next write.
  const QString file = QDir(key->folder()).filePath("values.reg");
  QByteArray content = qv::test::readFile(file);
  qv::test::writeFile(file, content + "kaputte Zeile\n; Kommentar\n");
  ASSERT_TRUE(key->setValue("Weiter", "1"));
  content = qv::test::readFile(file);
  EXPECT_TRUE(content.contains("kaputte Zeile\n; Kommentar\n"));
  // Forward slashes and a different case than at creation still lead to the same key.
  auto again = Key::open(Root::CurrentUser, "software/merat/TEST");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value("ZEILEN"), "eins\r\nzwei \"drei\" \\vier");
  // Names come back in the spelling and order of their first write, not in the case used for the
  // lookup.
  EXPECT_EQ(again->valueNames(), (QStringList{"Zeilen", "Weiter"}));
  EXPECT_FALSE(Key::open(Root::CurrentUser, "Software\\..\\..\\etc"));
  EXPECT_FALSE(Key::open(Root::LocalMachine, "Software\\MERAT\\Test"));
}

TEST(RegistryStore, AValuesFileThatCannotBeReadIsNeverReplaced) {
  qv::test::RegistrySandbox sandbox;
  auto key = Key::create(Root::CurrentUser, "Software\\MERAT\\Test");
  ASSERT_TRUE(key && key->setValue("UserPath", "/daten/"));
  const QString file = QDir(key->folder()).filePath("values.reg");
  // A folder in the file's place cannot be read as a file, not even by root.
  ASSERT_TRUE(QFile::rename(file, file + ".bak"));
  ASSERT_TRUE(QDir().mkdir(file));
  // With a folder in the file's place the write cannot read the stored values first, so it has to
  // refuse rather than write a new file holding only "Beruf", which would lose "UserPath".
  EXPECT_FALSE(key->setValue("Beruf", "2"));
  EXPECT_FALSE(key->value("UserPath"));
  QDir(file).removeRecursively();
  ASSERT_TRUE(QFile::rename(file + ".bak", file));
  EXPECT_EQ(key->value("UserPath"), "/daten/");
}

#ifdef QV_REGISTRY_HELPER
TEST(RegistryStore, ProgramsWritingOneKeyAtOnceLoseNothing) {
  qv::test::RegistrySandbox sandbox;
  const QString key = QStringLiteral("Software\\Race");
  ASSERT_TRUE(Key::create(Root::CurrentUser, key));
  {
    // Both helpers write the same key, each its own value; "done 0" from each and both values
    // present afterwards show that neither rewrite dropped the other's line.
    qv::test::HelperGroup writers(QV_REGISTRY_HELPER, {{"set", key, "A", "200"}, {"set", key, "B", "200"}});
    ASSERT_TRUE(writers.ready());
    writers.go();
    EXPECT_EQ(writers.results(), (QStringList{"done 0", "done 0"}));
  }
  auto k = Key::open(Root::CurrentUser, key);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->value("A"), "200");
  EXPECT_EQ(k->value("B"), "200");
  QStringList names = k->valueNames();
  names.sort();
  EXPECT_EQ(names, (QStringList{"A", "B"})) << "each value once";

  // Six programs creating one new key at the same moment all get it.
  std::vector<QStringList> creators(6, QStringList{"create", "Software\\MERAT\\Neu\\Unter"});
  qv::test::HelperGroup group(QV_REGISTRY_HELPER, creators);
  ASSERT_TRUE(group.ready());
  group.go();
  EXPECT_EQ(group.results(), QStringList(6, "created"));
}
#endif

TEST(RegistryStore, ARewriteKeepsEveryLineItDoesNotChangeByteForByte) {
  qv::test::RegistrySandbox sandbox;
  auto key = Key::create(Root::CurrentUser, "Software\\MERAT\\Test");
  ASSERT_TRUE(key);
  const QString file = QDir(key->folder()).filePath("values.reg");
  // Hand-made content the store must keep: a CR LF line end, a comment after a value, an empty
  // line, two values on one line, a '#' line and no newline after the last line; the UserPath line
  // holds a byte that is not UTF-8.
  const QByteArray handMade =
      "\"UserPath\"=\"/srv/Pr\xfc" "fung/DATEN/\"\r\n"
      "\"TempPath\"=\"/daten/\" ; Kommentar\n"
      "\n"
      "\"Beruf\"=\"1\"\"Extra\"=\"x\"\n"
      "# von Hand\n"
      "\"Zuletzt\"=\"z\"";
  qv::test::writeFile(file, handMade);
  EXPECT_EQ(key->value("UserPath"), QStringLiteral("/srv/Prüfung/DATEN/")) << "a line in the Windows code page";
  EXPECT_EQ(key->value("TempPath"), "/daten/");
  EXPECT_EQ(key->value("Extra"), "x");

  ASSERT_TRUE(key->setValue("Neu", "n"));
  EXPECT_EQ(qv::test::readFile(file), handMade + "\n\"Neu\"=\"n\"\n");

  ASSERT_TRUE(key->setValue("beruf", "2"));
  ASSERT_TRUE(key->setValue("TempPath", "/tmp/qv/"));
  ASSERT_TRUE(key->removeValue("Neu"));
  // Only the two changed values differ; the "Neu" line goes with its newline, which leaves
  // "Zuletzt" ending in the newline added by the first write.
  EXPECT_EQ(qv::test::readFile(file),
            QByteArray("\"UserPath\"=\"/srv/Pr\xfc" "fung/DATEN/\"\r\n"
                       "\"TempPath\"=\"/tmp/qv/\" ; Kommentar\n"
                       "\n"
                       "\"Beruf\"=\"2\"\"Extra\"=\"x\"\n"
                       "# von Hand\n"
                       "\"Zuletzt\"=\"z\"\n"));
  EXPECT_EQ(key->value("Beruf"), "2");
  EXPECT_EQ(key->value("Extra"), "x");
  EXPECT_EQ(key->valueNames(), (QStringList{"UserPath", "TempPath", "Beruf", "Extra", "Zuletzt"}));
}

TEST(RegistryStore, TheUsersKeysAndFilesAreTheUsersAloneWhateverTheUmask) {
  qv::test::RegistrySandbox sandbox;
  // With umask 0 nothing masks the bits, so 0600 and 0700 can only come from the store itself; the
  // umask is put back before any assertion can return early.
  const mode_t previous = qv::os::setProcessUmask(0);
  auto key = Key::create(Root::CurrentUser, "Software\\MERAT\\Daduzadiredadure\\INIFolder");
  const bool written = key && key->setValue("ProxyPW", "Geheim123");
  qv::os::setProcessUmask(previous);
  ASSERT_TRUE(written);
  auto modeOf = [](const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  QString folder = key->folder();
  EXPECT_EQ(modeOf(folder + "/values.reg"), 0600u);
  // Walks from the key's folder up through every parent that still lies inside the per-user root;
  // each must be 0700.
  for (; folder.startsWith(rootFolder(Root::CurrentUser)); folder = QFileInfo(folder).path())
    EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
}
