#include "settings/tradefiles.h"

#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(TradeFiles, ShortNameOfTheCurrentTrade) {
  struct Case { const char* code; const char* name; } cases[] = {
      {"1", "EnGeb"}, {"2", "Auto"}, {"3", "ITKo"}, {"4", "System"}, {"5", "Masch"},
      {"6", "ITGeSys"}, {"7", "ITBuero"}, {"8", ""}, {"", ""}, {"0", ""}, {" 1", ""}};
  for (const auto& c : cases) {
    G().GCBERUF = c.code;
    EXPECT_EQ(TAB_BERUF(), QString(c.name)) << c.code;
  }
  resetGlobals();
}

TEST(TradeFiles, TaskTablesOfPeriodTradeAndPart) {
  QTemporaryDir tmp;
  for (const char* n : {"25SO3QV1_4711_1_1.TAB", "25SO3QV1_4712_2_3.tab", "25SO3QV2_4711_1_1.TAB",
                        "25WI3QV1_4711_1_1.TAB", "25SO3QV1_LEER.TAB", "25so3qv1_4713.TAB", "25SO3QV1_4714.txt",
                        "25SO4QV1_4711.TAB"}) {
    QFile f(tmp.path() + "/" + n);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  G().GCBERUF = "3";
  QStringList names;
  for (const DirEntry& e : HOLETABELLEN("1", "2025SO", tmp.path())) names << e.name;
  EXPECT_EQ(names, QStringList({"25SO3QV1_4711_1_1.TAB", "25SO3QV1_4712_2_3.tab"}));
  EXPECT_TRUE(HOLETABELLEN("1", "2025SO", tmp.path() + "/fehlt").isEmpty());
  resetGlobals();
}

TEST(TradeFiles, NamesLoseTheCharactersThatDoNotBelong) {
  struct Case { const char* in; bool path; const char* out; } cases[] = {
      {"Müller-Lüdenscheid, A.B.", false, "MllerLdenscheidAB"},
      {"Straße 1/2; 3+4 @Firma", false, "Strae1234Firma"},
      {"O'Neil | Ärger?! *", false, "ONeilrger"},
      {"C:\\Daten", false, "CDaten"},
      {"/home/qv/Daten 2/Sicherung", true, "/home/qv/Daten2/Sicherung"},
      {"Schön", false, "Schn"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanNameText(QString::fromUtf8(c.in), c.path), QString::fromUtf8(c.out)) << c.in;
    const Usual u = DATEINAMENTEXT(nullptr, QString::fromUtf8(c.in), true, c.path);
    EXPECT_TRUE(u.isText());
    EXPECT_EQ(u.toText(), QString::fromUtf8(c.out));
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST(TradeFiles, CheckingWarnsAndLeavesTheTextAlone) {
  struct Case { const char* in; bool path; bool ok; const char* found; } cases[] = {
      {"/home/qv/Daten/Sicherung", true, true, ""},
      {"/home/qv/Daten/Sicherung 2", true, false, " "},
      {"Liste_2025", false, true, ""},
      {"Liste:2025\\a", false, false, ":\\"},
      {"a/b", false, false, "/"},
      {"Prüfung-Ä.csv", false, false, ".-üÄ"},
  };
  for (const auto& c : cases) {
    test::boxes().clear();
    const Usual u = DATEINAMENTEXT(nullptr, QString::fromUtf8(c.in), false, c.path);
    ASSERT_TRUE(u.isLogical());
    EXPECT_EQ(u.toBool(), c.ok) << c.in;
    if (c.ok) {
      EXPECT_TRUE(test::boxes().shown().isEmpty()) << c.in;
      continue;
    }
    ASSERT_EQ(test::boxes().captions(), QStringList{"Pfad/Dateiname"});
    EXPECT_EQ(test::boxes().shown()[0].text,
              "** Warnung ** Möglicherweise unzulässige Zeichen >" + QString::fromUtf8(c.found) +
                  "< wurden im Pfad oder Dateinamen gefunden.\r\n\r\n" + QString::fromUtf8(c.in) +
                  "\r\n\r\nPfade/Dateien die solche Zeichen beinhalten, können möglicherweise von einigen "
                  "Windows-Programmen nicht aufgerufen/bearbeitet werden.\r\nÄndern Sie den Text vorsichtshalber.");
  }
}

TEST(TradeFiles, NameWithoutExtension) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"DEVUDAZI.DBF", "DEVUDAZI"}, {"archiv.2024.dbf", "archiv.2024"}, {".dbf", ""}, {"DEVUDAZI", "!"},
      {"Prüfling.", "Prüfling"}, {"", "!"}};
  for (const auto& c : cases) EXPECT_EQ(DELEXPRESSION(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
