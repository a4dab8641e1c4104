// The currency check of a period's weighting table and the copy of a period
// folder from the installation folder (inside the process).
#include "grading/weightfiles.h"
#include "grading/weights.h"

#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/structures.h"
#include "testsupport/testenv.h"

#include "grading/grading_testing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv;
using namespace qv::grading;

namespace {

class WeightFiles : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString data, setup;
  void SetUp() override {
    resetGlobals();
    test::boxes().clear();
    data = dir.filePath("data") + "/";
    setup = dir.filePath("setup") + "/";
    G().GCDATENPFAD = data;
    G().GCINSTALLPFAD = setup;
    G().GCBERUF = "1";
  }
  void TearDown() override { resetGlobals(); }
  // A weighting table whose header records the given date.
  void table(const QString& path, const QDate& date, int rows = 1) {
    ASSERT_TRUE(testkit::writeWeightTable(path, WeightRecords(rows)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(1);
    const char ymd[3] = {char(date.year() - 1900), char(date.month()), char(date.day())};
    f.write(ymd, 3);
  }
  QStringList captions() const { return test::boxes().captions(); }
  QString lastText() const { return test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().text; }
};

TEST_F(WeightFiles, AgeWarningAgainstTheThresholdOfThePeriod) {
  G().GCINSTALLPFAD = data;  // equal paths: a notice without the copy offer
  struct Case { const char* period; QDate date; bool warns; const char* threshold; };
  const Case cases[] = {{"2005WI", QDate(2001, 1, 1), false, ""},
                        {"2024SO", QDate(2023, 12, 31), true, "01.01.2024"},
                        {"2024SO", QDate(2024, 1, 1), false, ""},
                        {"2024WI", QDate(2024, 5, 31), true, "01.06.2024"},
                        {"2024WI", QDate(2024, 6, 1), false, ""}};
  for (const Case& c : cases) {
    test::boxes().clear();
    const QString period = QString::fromLatin1(c.period);
    table(data + period + "/G1" + period + "1.DBF", c.date);
    EXPECT_TRUE(PRUEFGRUPPE(nullptr, period)) << c.period;
    ASSERT_EQ(test::boxes().shown().size(), c.warns ? 1 : 0) << c.period;
    if (!c.warns) continue;
    EXPECT_EQ(captions()[0], "ACHTUNG ... Datum der Gruppen-Datei für den Zeitraum " + period + " ist zu alt !");
    EXPECT_TRUE(lastText().startsWith("Die Gruppen-Datei für die Bewertung/Gewichtung der Prüfung " + period + "\r\n>G1" +
                                      period + "1.DBF<\r\nmit dem Erstellungs-Datum: " + c.date.toString("dd.MM.yyyy") +
                                      " ist zu alt !\r\nDamit ergeben sich  FALSCHE BERECHNUNGEN für diese Prüfung.\r\n"
                                      "Das Dateidatum muss jünger als der " + QString::fromLatin1(c.threshold) + " sein."));
    EXPECT_TRUE(lastText().endsWith("MENÜ-OPTIONEN-'Internet-Setup-Einstellungen'\r\n"));
  }
}

// A table made before its period has begun is all there can be of a coming
// period: no warning until the threshold day (1 January for summer, 1 June for
// winter) has come; from then on a table dated before it is too old.
TEST_F(WeightFiles, ATableOfAComingPeriodIsNotTooOld) {
  G().GCINSTALLPFAD = data;
  struct Case {
    QDate today;
    const char* period;
    QDate date;
    bool warns;
  };
  const Case cases[] = {
      // Created in December for the coming summer: the period begins on 01.01.2027.
      {QDate(2026, 12, 15), "2027SO", QDate(2026, 12, 10), false},
      {QDate(2026, 12, 31), "2027SO", QDate(2026, 12, 10), false},
      {QDate(2027, 1, 1), "2027SO", QDate(2026, 12, 10), true},
      {QDate(2027, 1, 1), "2027SO", QDate(2027, 1, 1), false},
      // Winter: the period begins on 01.06.
      {QDate(2026, 5, 31), "2026WI", QDate(2026, 3, 1), false},
      {QDate(2026, 6, 1), "2026WI", QDate(2026, 3, 1), true},
      // A period long begun keeps its warning.
      {QDate(2026, 12, 15), "2026SO", QDate(2025, 12, 31), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 on %2").arg(c.period, c.today.toString(Qt::ISODate)).toStdString());
    base::setFixedNow(QDateTime(c.today, QTime(9, 0)));
    test::boxes().clear();
    const QString period = QString::fromLatin1(c.period);
    table(data + period + "/G2" + period + "1A.DBF", c.date);
    EXPECT_TRUE(PRUEFGRUPPE(nullptr, period, true, "1", true));
    EXPECT_EQ(test::boxes().shown().size(), c.warns ? 1 : 0);
    EXPECT_EQ(weightTableTooOld(c.date, period, c.today), c.warns);
  }
  base::setFixedNow(QDateTime());
}

TEST_F(WeightFiles, TheARuleAndTheMissingTable) {
  table(data + "2024SO/G12024SO1.DBF", QDate(2024, 2, 1));
  table(data + "2024SO/G22024SO6.DBF", QDate(2024, 2, 1));
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2024SO", false, "1", true));
  G().GCBERUF = "6";
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2024SO", true, "6", true));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  G().GCBERUF = "1";
  G().GLWARNGRDAT = false;
  EXPECT_FALSE(PRUEFGRUPPE(nullptr, "2024SO", true, "1", true));
  ASSERT_EQ(captions(), QStringList{"Fehlende Gruppendatei"});
  EXPECT_EQ(lastText(), "Die Gruppen-Datei für die Bewertung fehlt im Ordner\r\n" + data + "2024SO/G22024SO1A.DBF\r\n"
                        "Mögliche Ursachen:\r\na) Es gab in diesem Zeitraum keine landeseinheitliche Prüfung.\r\n"
                        "b) Der Daten-Pfad ist ungleich dem Benutzer-Daten-Update-Pfad.\r\n"
                        "Kopieren Sie zu Testzwecken eine entsprechende Gruppen-Datei in den Jahrespfad");
  // An old table is not looked at while the warning is off.
  table(data + "2024SO/G22024SO1A.DBF", QDate(2020, 1, 1));
  test::boxes().clear();
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2024SO", true, "1", true));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_FALSE(PRUEFGRUPPE(nullptr, "../2024SO", true, "1", true));
}

// A period folder that is a link is refused by the gate: the box names the
// link, not a missing file with its causes.
TEST_F(WeightFiles, ALinkedPeriodFolderIsNamedNotMissing) {
  table(data + "Woanders/G12024SO1.DBF", QDate(2024, 2, 1));
  ASSERT_TRUE(QFile::link(data + "Woanders", data + "2024SO"));
  G().GLWARNGRDAT = false;
  EXPECT_FALSE(PRUEFGRUPPE(nullptr, "2024SO", false, "1", true));
  ASSERT_EQ(captions(), QStringList{"Gruppendatei"});
  EXPECT_TRUE(lastText().contains("Verknüpfung")) << lastText().toStdString();
  EXPECT_TRUE(lastText().contains("wird daher nicht gelesen")) << lastText().toStdString();
  EXPECT_FALSE(lastText().contains("fehlt")) << lastText().toStdString();
}

// The weighting editor of an IT workstation (trade 6) with trade 1 chosen
// and "Verordnung vom Juli 2008" ticked reads the A table of trade 1: the
// check asks for that table, never for the 2003 one it does not read.
TEST_F(WeightFiles, TheCheckAsksForTheTableTheReadingTakes) {
  G().GCBERUF = "6";
  G().GLWARNGRDAT = false;
  table(data + "2027SO/G22027SO1A.DBF", QDate(2027, 2, 1));
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2027SO", true, "1", true));
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << lastText().toStdString();
  EXPECT_EQ(weightTableName("2027SO", true, "1", true, "6"), "2027SO\\G22027SO1A");
  // The IT trade itself has no A table on an IT workstation.
  table(data + "2027SO/G22027SO7.DBF", QDate(2027, 2, 1));
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2027SO", true, "7", true));
  EXPECT_TRUE(test::boxes().shown().isEmpty()) << lastText().toStdString();
}

TEST_F(WeightFiles, ACopyRefusedBecauseTheSourceIsTooOld) {
  table(data + "2024SO/G12024SO1.DBF", QDate(2023, 6, 1));
  table(setup + "2024SO/G12024SO1.DBF", QDate(2023, 7, 1), 5);
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2024SO"));
  ASSERT_EQ(captions(), (QStringList{"Das Datum der Gruppen-Datei für den Zeitraum 2024SO ist zu alt !" + QString(20, u' '),
                                     "Hinweis zur Prüfung der Wichtungs-Dateien"}));
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("ist ungleich dem Server-Datenpfad\r\n" + data));
  EXPECT_EQ(lastText(), "Es wurde auf den Zeitraum-Pfad >2024SO< im Setup-Pfad\r\n" + setup +
                            "\r\ngewechselt.\r\nDas Wichtungs-Datei-Datum der gewählten Prüfung ist zu alt für den gewählten Prüfzeitraum.\r\n"
                            "Der Pfad >2024SO< wird nicht kopiert.\r\n"
                            "Bitte prüfen Sie per RA-Vazozed, ob auf dem Internet-Server eine aktuelle Datei vorhanden ist.");
  EXPECT_EQ(tableFileDate(data + "2024SO/G12024SO1.DBF"), QDate(2023, 6, 1));
}

TEST_F(WeightFiles, ACopyReplacesTheWeightingTablesAndKeepsEditedTaskTables) {
  table(data + "2024SO/G12024SO1.DBF", QDate(2023, 6, 1));
  table(setup + "2024SO/G12024SO1.DBF", QDate(2024, 2, 1));
  table(setup + "2024SO/G22024SO1A.DBF", QDate(2024, 2, 1));
  test::writeFile(setup + "2024SO/TAB/QV1/Muster.TAB", "leer");
  test::writeFile(setup + "2024SO/TAB/QV1/Neu.TAB", "neu");
  test::writeFile(data + "2024SO/TAB/QV1/Muster.TAB", "bearbeitet");
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(PRUEFGRUPPE(nullptr, "2024SO"));
  EXPECT_TRUE(test::boxes().shown()[1].text.endsWith("\r\nDas Wichtungs-Datei-Datum ist OK. Der Pfad >2024SO< wird kopiert."));
  EXPECT_EQ(lastText(), "Der Zeitraum-Ordner wurde zum Server kopiert.");
  EXPECT_EQ(tableFileDate(data + "2024SO/G12024SO1.DBF"), QDate(2024, 2, 1));
  EXPECT_TRUE(QFileInfo::exists(data + "2024SO/G22024SO1A.DBF"));
  EXPECT_EQ(test::readFile(data + "2024SO/TAB/QV1/Muster.TAB"), "bearbeitet");
  EXPECT_EQ(test::readFile(data + "2024SO/TAB/QV1/Neu.TAB"), "neu");
}

TEST_F(WeightFiles, AFailedCopyIsReportedAsFailure) {
  table(setup + "2024SO/G12024SO1.DBF", QDate(2024, 2, 1));
  // The target cannot take the table: a folder stands at its place.
  ASSERT_TRUE(QDir().mkpath(data + "2024SO/G12024SO1.DBF/x"));
  GradingContext ctx = GradingContext::fromGlobals();
  EXPECT_FALSE(copyPeriodFolder(ctx, setup, "G12024SO1.DBF", "2024SO", QDate(2024, 1, 1)));
  EXPECT_EQ(lastText(), "Der Zeitraum-Ordner konnte nicht zum Server kopiert werden.");
  // No period folder in the setup path.
  test::boxes().clear();
  EXPECT_FALSE(copyPeriodFolder(ctx, setup, "G12025SO1.DBF", "2025SO", QDate(2025, 1, 1)));
  EXPECT_EQ(lastText(), "Es konnte nicht auf den Zeitraum-Pfad >2025SO< im Setup-Pfad\r\n" + setup + "\r\ngewechselt werden! Abbruch.");
}

} // namespace
