#include "platform/registry/store.h"

#include "testsupport/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv::registry;

TEST(RegistryStore, KeysAndValuesWithoutRegardToCaseAndLinesKeptOnRewrite) {
  qv::test::RegistrySandbox sandbox;
  auto key = Key::create(Root::CurrentUser, "Software\\MERAT\\Test");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setValue("Zeilen", "eins\r\nzwei \"drei\" \\vier"));
  // A line someone added by hand that is no value survives the next write.
  const QString file = QDir(key->folder()).filePath("values.reg");
  QByteArray content = qv::test::readFile(file);
  qv::test::writeFile(file, content + "kaputte Zeile\n; Kommentar\n");
  ASSERT_TRUE(key->setValue("Weiter", "1"));
  content = qv::test::readFile(file);
  EXPECT_TRUE(content.contains("kaputte Zeile\n; Kommentar\n"));
  auto again = Key::open(Root::CurrentUser, "software/merat/TEST");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value("ZEILEN"), "eins\r\nzwei \"drei\" \\vier");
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
  EXPECT_FALSE(key->setValue("Beruf", "2"));
  EXPECT_FALSE(key->value("UserPath"));
  QDir(file).removeRecursively();
  ASSERT_TRUE(QFile::rename(file + ".bak", file));
  EXPECT_EQ(key->value("UserPath"), "/daten/");
}
