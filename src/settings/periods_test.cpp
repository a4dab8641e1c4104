/*
 * Checks the exam periods: the window that follows from the date, one period's successor, the
 * oldest period present, completing coming period folders from a template, copying installation
 * folders into a separate data path, the listings, and the version check. The Periods fixture
 * makes an empty data folder, sets the seven trade short names and fixes the clock at 12 May 2025.
 * makeTemplate builds a complete period folder, and marked reports whether its marker exists. The
 * link tests use symlinks, and one needs a second account.
 */
#include "settings/periods.h"

#include "platform/base/clock.h"
#include "platform/registry/store.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "platform/os/datagate.h"
#include "testsupport/colleague.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

using qv::test::writeFile;
using qv::test::readFile;

// The list index decides the folder number: n=3 gives "3_ITKo". The same list goes into
// GABERUFKURZ, so the code builds these same trade folders.
const QStringList kShort = {"EnGeb", "Auto", "ITKo", "System", "Masch", "ITGeSys", "ITBuero"};

QStringList captions() { return test::boxes().captions(); }

class Periods : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString data;
  // On 12 May 2025, March to September gives "2025SO2026WI", so the current period is 2025SO.
  void SetUp() override {
    resetGlobals();
    data = tmp.path() + "/Daten/";
    QDir().mkpath(data);
    G().GCDATENPFAD = data;
    G().GABERUFKURZ = kShort;
    base::setFixedNow(QDateTime(QDate(2025, 5, 12), QTime(9, 30)));
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    resetGlobals();
  }
  // A complete period folder as the installation brings it.
  void makeTemplate(const QString& period) {
    // The marker's text names its period, so a test can tell which template a copy came from. Both
    // tables fit the weighting-table name pattern (trade 3, one with "A"). There is one master per
    // trade, e.g. "25WI3QV1_LEER.TAB".
    const QString S = data + period + "/";
    writeFile(S + "Liesmich.Txt", "Vorlage " + period.toUtf8());
    writeFile(S + "G1" + period + "3.DBF", "g1");
    writeFile(S + "G2" + period + "3A.DBF", "g2a");
    writeFile(S + "Dokumente/Leer.doc", "leer");
    for (int n = 1; n <= 7; ++n) {
      const QString trade = QString::number(n) + "_" + kShort[n - 1];
      writeFile(S + "PDF/" + trade + "/Liesmich.Txt", "pdf");
      writeFile(S + "Tabellen/" + trade + "/Liesmich.Txt", "tab");
      // period.right(4) of "2025WI" is "25WI", which is the prefix the copy replaces with the
      // target's.
      writeFile(S + "Tabellen/" + trade + "/" + period.right(4) + QString::number(n) + "QV1_LEER.TAB", "master");
    }
  }
  // Looks only for the exact "Liesmich.Txt" name that the copy writes.
  bool marked(const QString& period) const { return QFile::exists(data + period + "/Liesmich.Txt"); }
};

} // namespace

// 28 Feb 2025 is in January or February, so the window is 2024WI + 2026SO. 1 Oct 2025 is October
// or later, so it is 2025WI + 2027SO. Times just after midnight and just before it show that only
// the date counts.
TEST(PeriodWindow, FollowsTheDateAcrossTheSeasonBoundaries) {
  struct Case { QDate day; const char* window; } cases[] = {
      {QDate(2025, 2, 28), "2024WI2026SO"}, {QDate(2025, 3, 1), "2025SO2026WI"},
      {QDate(2025, 9, 30), "2025SO2026WI"}, {QDate(2025, 10, 1), "2025WI2027SO"},
      {QDate(2025, 12, 31), "2025WI2027SO"}, {QDate(2026, 1, 1), "2025WI2027SO"},
      {QDate(2024, 2, 29), "2023WI2025SO"}, {QDate(2000, 1, 15), "1999WI2001SO"},
  };
  for (const auto& c : cases) {
    base::setFixedNow(QDateTime(c.day, QTime(0, 0, 1)));
    EXPECT_EQ(ZEITRAUM(), QString(c.window)) << c.day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(ZEITRAUM(c.day), QString(c.window));
    base::setFixedNow(QDateTime(c.day, QTime(23, 59, 59)));
    EXPECT_EQ(ZEITRAUM(), QString(c.window));
  }
  base::setFixedNow(QDateTime());
}

TEST(PeriodWindow, SuccessionAndOrder) {
  struct Case { const char* from; const char* next; } cases[] = {
      {"2025SO", "2025WI"}, {"2025WI", "2026SO"}, {"1999WI", "2000SO"}};
  for (const auto& c : cases) EXPECT_EQ(NAECHSTERZEITRAUM(c.from), QString(c.next));
  // Plain string order equals period order, because the year comes first and "SO" sorts before
  // "WI". ZEITSTART and PERIODTEMPLATE compare codes this way.
  EXPECT_LT(QString("2024WI"), QString("2025SO"));
  EXPECT_LT(QString("2025SO"), QString("2025WI"));
}

// Only entries starting with "20" count, by their first six characters. A later 2026SO does not
// move the start, and "2019WI.zip" counts as "2019WI".
TEST_F(Periods, OldestPeriodOfTheDataPath) {
  EXPECT_EQ(ZEITSTART(), "2025SO");
  for (const char* d : {"2023SO", "2024WI", "Archiv", "2026SO"}) QDir().mkpath(data + d);
  writeFile(data + "DEVUDAZI.DBF");
  EXPECT_EQ(ZEITSTART(), "2023SO");
  writeFile(data + "2019WI.zip");  // files count as well
  EXPECT_EQ(ZEITSTART(), "2019WI");
}

// The current folder is moved into tmp, so a folder made relative to it would show up in the check
// below.
TEST_F(Periods, WithoutDataPathNothingIsMadeAnywhere) {
  G().GCDATENPFAD.clear();
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  EXPECT_TRUE(PRUEFZEITSTRUC());
  EXPECT_EQ(ZEITSTART(), "2025SO");
  QDir::setCurrent(cwd);
  EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/2025WI"));
  EXPECT_TRUE(captions().isEmpty());
}

// From 2025SO the check looks at the next four periods, 2025WI to 2027SO. All are complete, so no
// box is shown and 2027WI is never made.
TEST_F(Periods, NothingMissingNothingShownNothingMade) {
  for (const char* p : {"2025SO", "2025WI", "2026SO", "2026WI", "2027SO"}) makeTemplate(p);
  EXPECT_TRUE(PRUEFZEITSTRUC());
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(data + "2027WI"));
}

// 2026WI is missing, so a box appears and the loop widens to six periods. It builds 2026WI from
// 2025WI, 2027WI from the new 2026WI, and 2028SO from 2027SO.
TEST_F(Periods, MissingPeriodsAreBuiltFromTheTemplate) {
  for (const char* p : {"2025SO", "2025WI", "2026SO", "2027SO"}) makeTemplate(p);
  EXPECT_TRUE(PRUEFZEITSTRUC());
  ASSERT_EQ(captions(), QStringList{"Fehler"});
  const QString text = test::boxes().shown()[0].text;
  EXPECT_TRUE(text.startsWith("Die Zeitraumstruktur muss erweitert werden.\r\nNachfolgende Verzeichnisse (mit Inhalt) ab 2025SO"));
  EXPECT_TRUE(text.contains("Bereits vorhanden:\r\n2025WI\r\n2026SO\r\n2027SO\r\n\r\nZu erzeugen:\r\n2026WI\r\n\r\nDas Programm"));

  // 2026WI from 2025WI, and the two periods after the window as well.
  for (const char* p : {"2026WI", "2027WI", "2028SO"}) EXPECT_TRUE(marked(p)) << p;
  const QString T = data + "2026WI/";
  EXPECT_EQ(readFile(T + "Liesmich.Txt"), "Vorlage 2025WI");
  // The target period replaces characters 3 to 8: "G12025WI3.DBF" becomes "G1" + "2026WI" +
  // "3.DBF".
  EXPECT_EQ(readFile(T + "G12026WI3.DBF"), "g1");
  EXPECT_EQ(readFile(T + "G22026WI3A.DBF"), "g2a");
  EXPECT_FALSE(QFile::exists(T + "G12025WI3.DBF"));
  EXPECT_EQ(readFile(T + "Dokumente/Leer.doc"), "leer");
  EXPECT_EQ(readFile(T + "PDF/7_ITBuero/Liesmich.Txt"), "pdf");
  EXPECT_EQ(readFile(T + "Tabellen/3_ITKo/Liesmich.Txt"), "tab");
  // The master's first four characters become target.right(4): "25WI3QV1_LEER.TAB" becomes
  // "26WI3QV1_LEER.TAB".
  EXPECT_EQ(readFile(T + "Tabellen/3_ITKo/26WI3QV1_LEER.TAB"), "master");
  EXPECT_FALSE(QFile::exists(T + "Tabellen/3_ITKo/25WI3QV1_LEER.TAB"));
  EXPECT_EQ(readFile(data + "2028SO/G12028SO3.DBF"), "g1");
  EXPECT_EQ(readFile(data + "2028SO/Tabellen/1_EnGeb/28SO1QV1_LEER.TAB"), "master");
  // The template stays as it was.
  EXPECT_EQ(readFile(data + "2025WI/G12025WI3.DBF"), "g1");
}

// Template names are found in any case, and the weighting table keeps its own case outside the
// period: "g12025wi3.dbf" becomes "g12026WI3.dbf". The marker and the folders are written under
// their standard names.
TEST_F(Periods, TemplateNamesAreFoundWithoutRegardToCase) {
  const QString S = data + "2025WI/";
  writeFile(S + "LIESMICH.TXT", "m");
  writeFile(S + "g12025wi3.dbf", "g1");
  writeFile(S + "DOKUMENTE/LEER.DOC", "leer");
  for (int n = 1; n <= 7; ++n) {
    const QString trade = QString::number(n) + "_" + kShort[n - 1];
    writeFile(S + "pdf/" + trade.toUpper() + "/liesmich.txt", "pdf");
    writeFile(S + "TABELLEN/" + trade + "/Liesmich.TXT", "tab");
    writeFile(S + "TABELLEN/" + trade + "/25WI" + QString::number(n) + "QV2_leer.tab", "master");
  }
  PFADGENZEITRAUM(nullptr, "2025WI", "2026WI");
  EXPECT_TRUE(captions().isEmpty()) << captions().join(",").toStdString();
  EXPECT_EQ(readFile(data + "2026WI/Liesmich.Txt"), "m");
  EXPECT_EQ(readFile(data + "2026WI/g12026WI3.dbf"), "g1");
  EXPECT_EQ(readFile(data + "2026WI/Tabellen/5_Masch/26WI5QV2_leer.tab"), "master");
}

// Without a template every source is empty, so 1 Leer.doc + 7 PDF markers + 7 Tabellen markers
// give 15 boxes. No masters are tried. The folder marker is not tried either, because an earlier
// copy failed, so there is no sixteenth box.
TEST_F(Periods, MissingTemplateMakesTheFoldersAndReportsEachCopy) {
  PFADGENZEITRAUM(nullptr, "2025WI", "2026WI");
  const QString T = data + "2026WI/";
  for (const char* d : {"Dokumente", "PDF/1_EnGeb", "PDF/7_ITBuero", "Tabellen/4_System"})
    EXPECT_TRUE(QFileInfo(T + d).isDir()) << d;
  EXPECT_FALSE(marked("2026WI"));
  const auto& shown = test::boxes().shown();
  ASSERT_EQ(shown.size(), 15);
  for (const auto& s : shown) EXPECT_EQ(s.caption, "Fehler bei Kopie");
  EXPECT_EQ(shown[0].text, "Die Datei /Dokumente/Leer.doc konnte nicht kopiert werden !");
  EXPECT_EQ(shown[1].text, "Die Datei /PDF/1_EnGeb/Liesmich.Txt konnte nicht kopiert werden !");
  EXPECT_EQ(shown[14].text, "Die Datei /Tabellen/7_ITBuero/Liesmich.Txt konnte nicht kopiert werden !");
}

// A template period that a colleague replaced by a link (to a folder that
// looks like a period): one box names the link, nothing is read through it,
// the new period is not marked complete; never a box per file nor a new
// period silently without its weighting tables.
TEST_F(Periods, ALinkedTemplatePeriodIsNamedOnceAndLeavesTheNewPeriodIncomplete) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  // Tells the gate which folder is the data path.
  os::setDataRootProvider([] { return G().GCDATENPFAD; });
  const QString privat = tmp.path() + "/privat/";
  // Others may enter tmp, so the colleague's account can reach the shared data folder.
  ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
  ASSERT_TRUE(test::shareFolder(data));
  makeTemplate("2025WI");
  ASSERT_TRUE(QDir().mkpath(privat));
  ASSERT_TRUE(QDir().rename(data + "2025WI", privat + "2025WI"));
  // Snapshot of the private copy, to prove afterwards that nothing was read or changed through the
  // link.
  const auto before = test::snapshotTree(privat);
  ASSERT_TRUE(test::plantLinkAsColleague(privat + "2025WI", data + "2025WI"));
  // The template is found, but the gate refuses it as a folder. That gives a single "Problem" box,
  // and the copy stops before any file.
  PFADGENZEITRAUM(nullptr, "2025WI", "2026WI");
  const auto& shown = test::boxes().shown();
  ASSERT_EQ(shown.size(), 1) << captions().join(",").toStdString();
  EXPECT_EQ(shown[0].caption, "Problem");
  EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8("Verknüpfung")) && shown[0].text.contains("2025WI"))
      << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8("bleibt unvollständig"))) << shown[0].text.toStdString();
  EXPECT_FALSE(marked("2026WI"));
  EXPECT_EQ(test::snapshotTree(privat), before);
}

// Files already in the target are skipped, so the edited table survives. The missing ones are
// added, and the marker comes last.
TEST_F(Periods, ExistingTargetWithoutMarkerIsCompletedNotOverwritten) {
  makeTemplate("2025WI");
  writeFile(data + "2026WI/G12026WI3.DBF", "edited");
  PFADGENZEITRAUM(nullptr, "2025WI", "2026WI");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_EQ(readFile(data + "2026WI/G12026WI3.DBF"), "edited");
  EXPECT_EQ(readFile(data + "2026WI/G22026WI3A.DBF"), "g2a");
  EXPECT_EQ(readFile(data + "2026WI/Tabellen/2_Auto/26WI2QV1_LEER.TAB"), "master");
  EXPECT_TRUE(marked("2026WI"));
}

// A colleague plants a sub-folder of a period folder being completed as a
// link to a folder of the clerk's: nothing is written there, the box names
// the link and the period stays unmarked (it is tried again).
TEST_F(Periods, ALinkPlantedInAPeriodFolderIsNotWrittenThrough) {
  makeTemplate("2025WI");
  const QString elsewhere = tmp.path() + "/privat";
  QDir().mkpath(elsewhere);
  QDir().mkpath(data + "2026WI");
  // The link is planted where the sub-folder "Dokumente" belongs. Its link text makes the
  // sub-folder step refuse it.
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(data + "2026WI/Dokumente").constData()), 0);
  PFADGENZEITRAUM(nullptr, "2025WI", "2026WI");
  // An empty "elsewhere" proves that no copy went through the link.
  EXPECT_TRUE(QDir(elsewhere).isEmpty()) << QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
  EXPECT_EQ(captions(), QStringList{"Problem"});
  EXPECT_TRUE(test::boxes().shown().value(0).text.contains(data + "2026WI/Dokumente ist eine Verknüpfung"));
  // The failed sub-folder blocks the marker, so the next check tries this period again.
  EXPECT_FALSE(marked("2026WI"));
}

TEST_F(Periods, TheLatestCompletePeriodOfTheSeasonIsTheTemplate) {
  makeTemplate("2025SO");
  makeTemplate("2025WI");
  // On 1 April 2025 the window from 2025SO lacks 2026SO. The six-period pass builds 2026SO to
  // 2028SO, each from the latest complete folder of its season.
  base::setFixedNow(QDateTime(QDate(2025, 4, 1), QTime(12, 0)));
  EXPECT_TRUE(PRUEFZEITSTRUC());
  // 2026SO from 2025SO, 2026WI from 2025WI, 2027SO from the new 2026SO.
  EXPECT_EQ(readFile(data + "2026SO/Liesmich.Txt"), "Vorlage 2025SO");
  EXPECT_EQ(readFile(data + "2026WI/Liesmich.Txt"), "Vorlage 2025WI");
  EXPECT_EQ(readFile(data + "2027SO/Tabellen/1_EnGeb/27SO1QV1_LEER.TAB"), "master");
  // 2027WI itself is skipped, because only periods before the target count. So the latest complete
  // WI is 2026WI, not the start value.
  EXPECT_EQ(PERIODTEMPLATE(data, "2027WI", "2025SO"), "2026WI");
  base::setFixedNow(QDateTime());
}

// Only six-character folders are copied, so "Daten" is skipped. "2024wi" counts as present
// whatever its case, so nothing goes into it. The box lists just 2025SO.
TEST_F(Periods, InstallationFoldersAreCopiedIntoASeparateDataPath) {
  const QString install = tmp.path() + "/Install/";
  writeFile(install + "2025SO/Liesmich.Txt", "so");
  writeFile(install + "2025SO/Tabellen/1_EnGeb/25SO1QV1_LEER.TAB", "t");
  writeFile(install + "2024WI/Liesmich.Txt", "old");
  writeFile(install + "Daten/DEVUDAZI.DBF", "d");
  QDir().mkpath(data + "2024wi");  // present under another case
  EXPECT_TRUE(ZEITORDNERCOPY(nullptr, data, install));
  EXPECT_EQ(readFile(data + "2025SO/Tabellen/1_EnGeb/25SO1QV1_LEER.TAB"), "t");
  EXPECT_FALSE(QFileInfo::exists(data + "Daten"));
  EXPECT_FALSE(QFileInfo::exists(data + "2024wi/Liesmich.Txt"));
  ASSERT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Es liegt ein von der Standardinstallation abweichendes Daten-Verzeichnis vor.\r\n" + data +
                "\r\nin dem nachfolgende Ordner (vermutlich nach einem Setup) fehlten.\r\n2025SO\r\n\r\n"
                "Die Ordner wurden aus dem Standardinstallations-Pfad kopiert.");

  test::boxes().clear();
  // A second run finds nothing missing, so it shows no box and still answers true.
  EXPECT_TRUE(ZEITORDNERCOPY(nullptr, data, install));
  EXPECT_TRUE(captions().isEmpty());
}

// The installation period holds a symlink to a file outside it. The copy is expected to fail,
// which gives one "Fehler bei Kopie" box and false.
TEST_F(Periods, AnIncompleteCopyFailsTheStart) {
  const QString install = tmp.path() + "/Install/";
  writeFile(install + "2025WI/Liesmich.Txt", "wi");
  writeFile(tmp.path() + "/outside.txt", "o");
  ASSERT_EQ(::symlink(QFile::encodeName(tmp.path() + "/outside.txt").constData(),
                      QFile::encodeName(install + "2025WI/link.txt").constData()), 0);
  EXPECT_FALSE(ZEITORDNERCOPY(nullptr, data, install));
  EXPECT_EQ(captions(), QStringList{"Fehler bei Kopie"});
}

// Only folders whose first four characters give a year from 2005 on are listed. 2004SO, "Archiv",
// "20xx" and the file "2024SO.txt" are left out.
TEST_F(Periods, PeriodFolderListing) {
  for (const char* d : {"2004SO", "2005SO", "2025WI", "Archiv", "20xx"}) QDir().mkpath(data + d);
  writeFile(data + "2024SO.txt");
  QStringList names;
  for (const DirEntry& e : HOLEZEITRAUMORDNER()) {
    names << e.name;
    EXPECT_TRUE(e.attributes.contains('D'));
    EXPECT_EQ(e.time.size(), 8);
  }
  EXPECT_EQ(names, QStringList({"2005SO", "2025WI"}));
  // A missing folder gives an empty list.
  EXPECT_TRUE(HOLEZEITRAUMORDNER(tmp.path() + "/fehlt").isEmpty());
}

// "Daten_1920": 19 and 20 follow each other, so the label is "2019-2020". "DATEN_2021" is excluded
// from that rule and labelled 2021 to (2021+1)%100, i.e. "2021-2022". Groups after an underscore
// that are not positive are skipped, so "Daten_x_0000_1718" reads 1718. "Sonstiges" lacks DATEN,
// so it is left out.
TEST_F(Periods, DataFolderVariantsWithSchoolYearLabels) {
  const QString base = tmp.path() + "/Varianten";
  for (const char* d : {"Daten_1920", "DATEN_2021", "Daten", "Sonstiges", "Daten_QV_2005", "Daten_x_0000_1718"})
    QDir().mkpath(base + "/" + d);
  QStringList got;
  for (const ArchiveEntry& a : NEXTARCHIVE(base)) got << a.label + "|" + a.name;
  EXPECT_EQ(got, QStringList({"         |Daten", "2005-2006|Daten_QV_2005", "2017-2018|Daten_x_0000_1718",
                              "2019-2020|Daten_1920", "2021-2022|DATEN_2021"}));
}

TEST_F(Periods, VersionAgainstTheSetupEntry) {
  test::RegistrySandbox sandbox;
  // The number compared is the first 8 characters without "/": "23/11/20" gives 231120.
  G().GCVERSION = "23/11/20";
  auto key = registry::Key::create(registry::Root::CurrentUser, REGDEFAULTKEY());
  ASSERT_TRUE(key);

  ASSERT_TRUE(key->setValue("Setup", "23/11/20"));
  EXPECT_TRUE(GUELTIGEVERSION());
  EXPECT_TRUE(captions().isEmpty());

  ASSERT_TRUE(key->setValue("Setup", "23/10/05"));
  EXPECT_FALSE(GUELTIGEVERSION());
  ASSERT_EQ(captions(), QStringList{"Programm-Versionskonflikt !"});
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Diese QV-Programm-Version 23/11/20\r\nentspricht nicht dem Setup-Eintrag 23/10/05 in der Registry.\r\n"
            "\r\nSichern Sie Ihre Daten, laden Sie das letzte gültige Setup von unserer Internetseite, installieren "
            "Sie dieses und starten Sie das Programm erneut.");

  test::boxes().clear();
  ASSERT_TRUE(key->removeValue("Setup"));
  // Two boxes: the conflict box is the second, and the first comes from the registry read, the
  // only other call that can show one. With Setup empty, both paragraphs appear.
  EXPECT_FALSE(GUELTIGEVERSION());
  const auto& shown = test::boxes().shown();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1].caption, "Programm-Versionskonflikt !");
  EXPECT_TRUE(shown[1].text.startsWith("Der Setup-Versions-Eintrag der QV-Programme ist nicht in der Registry "
                                       "enthalten.\r\nVermutlich verwenden Sie eine alte Programmversion !\r\n"
                                       "Diese QV-Programm-Version 23/11/20\r\nentspricht nicht dem Setup-Eintrag  in"));
}
