// INI reader: case of section and key, missing entries, quotes, value length,
// the ".INI" rule, the current directory and the UTF-8 mark.
#include "maintenance/inifile.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(IniFile, EntriesAsTheProfileFunctionsReadThem) {
  QTemporaryDir dir;
  const QByteArray longValue(5000, 'a');
  // Version appears twice in differing case, so NEU in the later [VERSION] is found. SETUP in
  // [Andere] must not leak into it, and a line without '=' is ignored.
  test::writeFile(dir.filePath("Version.txt"),
                  "; Versionen\r\n[Version]\r\n  Setup = 20240101  \r\nUPDATE=\"24/02/02\"\r\nLEER=\r\n"
                  "LANG=" + longValue + "\r\n[Andere]\r\nSETUP=19990101\r\nohne Gleichheit\r\n[VERSION]\r\nNEU=\xe4\r\n");
  const INIFILE ini(dir.filePath("Version.txt"));
  EXPECT_EQ(ini.FULLPATH, dir.filePath("Version.txt"));
  struct Case {
    const char *section, *key;
    QString expected;
  } cases[] = {
      {"VERSION", "SETUP", QStringLiteral("20240101")},
      {"version", "setup", QStringLiteral("20240101")},
      {"VERSION", "UPDATE", QStringLiteral("24/02/02")},
      {"VERSION", "LEER", QString()},
      {"VERSION", "FEHLT", QStringLiteral(" ")},
      {"FEHLT", "SETUP", QStringLiteral(" ")},
      {"Andere", "SETUP", QStringLiteral("19990101")},
      {"VERSION", "NEU", QStringLiteral("ä")},
      {"VERSION", "LANG", QString(4095, u'a')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.GETSTRING(QLatin1String(c.section), QLatin1String(c.key)), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(INIFILE(dir.filePath("fehlt.txt")).GETSTRING(QStringLiteral("VERSION"), QStringLiteral("SETUP")),
            QStringLiteral(" "));
}

TEST(IniFile, NamesWithoutExtensionGetIniAndBareNamesTheCurrentFolder) {
  QTemporaryDir dir;
  test::writeFile(dir.filePath("QV.INI"), "[A]\nB=C\n");
  const QString before = QDir::currentPath();
  // Only the construction runs in the temp folder. FULLPATH is fixed then, so GETSTRING still
  // finds the file after the old folder is restored.
  QDir::setCurrent(dir.path());
  const INIFILE bare(QStringLiteral("QV"));
  QDir::setCurrent(before);
  EXPECT_EQ(bare.FULLPATH, QDir(dir.path()).filePath("QV.INI"));
  EXPECT_EQ(bare.GETSTRING(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("C"));
  // The dot in the folder name counts, so no ".INI" is added.
  EXPECT_EQ(INIFILE(dir.filePath("sub.dir/x")).FULLPATH, dir.filePath("sub.dir/x"));
  // An absolute name without a dot gets ".INI" and keeps its folder.
  EXPECT_EQ(INIFILE(QStringLiteral("/tmp/x")).FULLPATH, QStringLiteral("/tmp/x.INI"));
}

// A file saved with the UTF-8 mark: the mark is no part of the first section
// name, and its values are UTF-8; without the mark the same bytes are 1252.
TEST(IniFile, TheUtf8MarkIsRead) {
  QTemporaryDir dir;
  const QByteArray body = "[VERSION]\r\nSETUP=20240101\r\nNAME=M\xC3\xBCller\r\n";
  test::writeFile(dir.filePath("marked.txt"), "\xEF\xBB\xBF" + body);
  test::writeFile(dir.filePath("plain.txt"), body);
  struct Case {
    const char *file, *key;
    QString expected;
  } cases[] = {
      {"marked.txt", "SETUP", QStringLiteral("20240101")},
      {"marked.txt", "NAME", QStringLiteral("Müller")},
      {"plain.txt", "SETUP", QStringLiteral("20240101")},
      {"plain.txt", "NAME", QStringLiteral("MÃ¼ller")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(INIFILE(dir.filePath(QLatin1String(c.file))).GETSTRING(QStringLiteral("VERSION"), QLatin1String(c.key)),
              c.expected)
        << c.file << "/" << c.key;
  EXPECT_EQ(iniLookup("\xEF\xBB\xBF[A]\nB=1\n", "A", "B").value_or("-"), "1");
  // Two of the mark's three bytes are not skipped, so the first line does not start with '[' and
  // section A is never entered.
  EXPECT_FALSE(iniLookup("\xEF\xBB[A]\nB=1\n", "A", "B").has_value());
}
