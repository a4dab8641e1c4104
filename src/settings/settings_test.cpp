/*
 * Tests REGDATENAUSLESEN against a registry sandbox with a fixed clock, and also javaBatCommand
 * and the data path notice at the program's end. Before each test the fixture resets the
 * program-wide values and fixes the clock at 12.12.2026 10:30:15, so every date and time the read
 * writes is known in advance. TearDown clears the fixed time with a null QDateTime. put writes
 * under the default key of either root. stored reads only the current user's key, which is where
 * the read writes its defaults back.
 */
#include "settings/settings.h"

#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/os/datagate.h"
#include "platform/registry/store.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "testsupport/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qv;
using qv::registry::Key;
using qv::registry::Root;

namespace {

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetGlobals();
    base::setFixedNow(QDateTime(QDate(2026, 12, 12), QTime(10, 30, 15)));
  }
  void TearDown() override { base::setFixedNow(QDateTime()); }
  // ASSERT_TRUE in a void helper ends only this helper on failure; the calling test goes on
  // without the value.
  void put(Root root, const QString& name, const QString& value) {
    auto k = Key::create(root, REGDEFAULTKEY());
    ASSERT_TRUE(k && k->setValue(name, value));
  }
  // A missing key and a missing value both give nullopt, so EXPECT_FALSE(stored(name)) checks that
  // the name was never written.
  std::optional<QString> stored(const QString& name) {
    auto k = Key::open(Root::CurrentUser, REGDEFAULTKEY());
    return k ? k->value(name) : std::nullopt;
  }
  test::RegistrySandbox sandbox;
};

// Only machine-wide installation values exist here. The read takes over the admin mode and the
// install path, shows one notice, derives the data, export and table paths from the install path
// and writes the marked defaults to the user's key.
TEST_F(SettingsTest, FirstStartAfterAnAdministratorInstallation) {
  put(Root::LocalMachine, "InstallMode", "admin");
  put(Root::LocalMachine, "InstallPath", "/opt/qv/");
  put(Root::LocalMachine, "Setup", G().GCVERSION);
  REGDATENAUSLESEN(nullptr, "Start");

  ASSERT_EQ(test::boxes().captions(), QStringList{"Hinweis nach der Installation"});
  const Globals& g = G();
  EXPECT_TRUE(g.GLADMIN);
  EXPECT_EQ(g.GCINSTALLPFAD, "/opt/qv/");
  EXPECT_EQ(g.GCDATENPFAD, "/opt/qv/");
  EXPECT_EQ(g.GCIMEXPORTPFAD, "/opt/qv/Escape/");
  EXPECT_EQ(g.GCTABPFAD, "/opt/qv/" + ZEITRAUM().left(6) + "/Tabellen/");
  EXPECT_EQ(g.GCSICHPFAD, QDir::homePath() + "/QVSicherung/");
  EXPECT_EQ(g.GCZEITQV1, g.GCZEITQV2);
  EXPECT_FALSE(g.GCZEITQV1.isEmpty());
  // The fixed clock as yyyyMMdd hh:mm:ss: 12.12.2026 10:30:15 gives "20261212 10:30:15".
  EXPECT_EQ(g.GCUSERDATE, "20261212 10:30:15");
  EXPECT_TRUE(g.GLVISUAL && g.GLSTARTINFO && g.GLWNDMOVE && g.GLWARNGRDAT && g.GLUPDATEINFO && g.GLFENSTERZU);
  EXPECT_FALSE(g.GLDISPLAYNULL || g.GLPWSTART || g.GLDATENGEAENDERT);
  EXPECT_EQ(g.GDUPDATEDATUM, QDate(2026, 12, 12));
  EXPECT_EQ(std::tie(g.GNRANDOBEN, g.GNRANDUNTEN, g.GNRANDLINKS, g.GNRANDRECHTS), std::make_tuple(100, 150, 200, 100));
  EXPECT_EQ(std::tie(g.GNSCHRIFT1, g.GNSCHRIFT2, g.GNSCHRIFT3), std::make_tuple(55, 35, 28));

  // After the first start each name must hold exactly this text; margins and font sizes are stored
  // as decimal texts, and the update date as dd.MM.yyyy.
  const QList<std::pair<QString, QString>> written = {
      {"UserPath", "/opt/qv/"},        {"DateiEXE", "setupqv.exe"},   {"UpdateEXE", "updateQV.exe"},
      {"UserDate", "20261212 10:30:15"}, {"ErfassModus", "3"},        {"BerufSelekt", "FALSE"},
      {"WndMove", "TRUE"},             {"PrSperre", "FALSE"},         {"Beruf", "1"},
      {"ImExportPath", "/opt/qv/Escape/"}, {"SName", "ARIAL"},        {"OSR", "100"},
      {"USR", "150"},                  {"LSR", "200"},                {"RSR", "100"},
      {"SG1", "55"},                   {"SG2", "35"},                 {"SG3", "28"},
      {"ZeitQV1", g.GCZEITQV1},        {"ZeitQV2", g.GCZEITQV2},      {"Intervall", "0"},
      {"UpdateInfo", "TRUE"},          {"UpdateDatum", "12.12.2026"}};
  for (const auto& [name, value] : written) EXPECT_EQ(stored(name), value) << name.toStdString();
  EXPECT_EQ(stored("JavaBAT"), kJavaBatDefault);
  // These names have defaults in the values but are never written back.
  for (const char* name : {"StartInfo", "DisplayNull", "WarnGrDat", "PWStart", "TabellenProg", "TextProg", "PruefOrt"})
    EXPECT_FALSE(stored(name)) << name;
  // Visual belongs to the installation group, taken over as an untouched blank text.
  EXPECT_TRUE(stored("Visual")->trimmed().isEmpty());

  // The second start finds everything and writes nothing.
  test::boxes().clear();
  // The second read must leave the write count unchanged, because every value is now found in the
  // key.
  const long long writes = registry::writeCount();
  resetGlobals();
  REGDATENAUSLESEN(nullptr, "");
  EXPECT_EQ(registry::writeCount(), writes);
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_EQ(G().GCDATENPFAD, "/opt/qv/");
}

// Each switch has its own reading. "yes" turns DisplayNull on and "nein" turns WndMove off, while
// "ja" leaves PWStart off. A missing value takes the switch's default: on for WarnGrDat and
// StartInfo, off for DisplayNull and PWStart.
TEST_F(SettingsTest, SwitchSpellings) {
  struct Case { const char* name; const char* text; bool Globals::*flag; bool want; };
  // FALSE with a date keeps WarnGrDat off only on that day: with the fixed day 12.12.2026 it is
  // off, and with the 11th it reads as on again.
  const Case cases[] = {
      {"WarnGrDat", "FALSE-12.12.2026", &Globals::GLWARNGRDAT, false},
      {"WarnGrDat", "FALSE-11.12.2026", &Globals::GLWARNGRDAT, true},
      {"WarnGrDat", "TRUE", &Globals::GLWARNGRDAT, true},
      {"WarnGrDat", nullptr, &Globals::GLWARNGRDAT, true},
      {"DisplayNull", "false", &Globals::GLDISPLAYNULL, false},
      {"DisplayNull", "yes", &Globals::GLDISPLAYNULL, true},
      {"DisplayNull", " TRUE ", &Globals::GLDISPLAYNULL, true},
      {"DisplayNull", nullptr, &Globals::GLDISPLAYNULL, false},
      {"PWStart", nullptr, &Globals::GLPWSTART, false},
      {"PWStart", " true", &Globals::GLPWSTART, true},
      {"PWStart", "ja", &Globals::GLPWSTART, false},
      {"StartInfo", nullptr, &Globals::GLSTARTINFO, true},
      {"StartInfo", "FALSE", &Globals::GLSTARTINFO, false},
      {"WndMove", "nein", &Globals::GLWNDMOVE, false},
      {"UpdateInfo", "FALSE", &Globals::GLUPDATEINFO, false},
  };
  for (const auto& c : cases) {
    // A new sandbox and reset values for each case, so no value from an earlier case is found.
    test::RegistrySandbox fresh;
    resetGlobals();
    put(Root::CurrentUser, "UserPath", "/daten/");
    if (c.text) put(Root::CurrentUser, c.name, c.text);
    REGDATENAUSLESEN(nullptr, "Alle");
    EXPECT_EQ(G().*c.flag, c.want) << c.name << " " << (c.text ? c.text : "(missing)");
  }
}

// Numbers come from their leading digits: "abc" gives 0 and "250mm" gives 250. An impossible date
// leaves the update date invalid. Present texts are kept as stored.
TEST_F(SettingsTest, NumbersAndDatesFromTheirTexts) {
  put(Root::CurrentUser, "UserPath", "/daten/");
  put(Root::CurrentUser, "OSR", "abc");
  put(Root::CurrentUser, "LSR", "250mm");
  put(Root::CurrentUser, "UpdateDatum", "31.02.2026");
  REGDATENAUSLESEN();
  EXPECT_EQ(G().GNRANDOBEN, 0);
  EXPECT_EQ(G().GNRANDLINKS, 250);
  EXPECT_EQ(stored("OSR"), "abc");  // present, so never rewritten
  EXPECT_FALSE(G().GDUPDATEDATUM.isValid());
  EXPECT_EQ(stored("UpdateDatum"), "31.02.2026");
}

// Out-of-range texts end at the int limits: 3000000000 and the 20-digit text give 2147483647,
// -3000000000 gives -2147483648, and 2147483647 stays.
TEST_F(SettingsTest, NumbersBeyondTheRangeAreClampedNotWrapped) {
  put(Root::CurrentUser, "UserPath", "/daten/");
  put(Root::CurrentUser, "OSR", "3000000000");
  put(Root::CurrentUser, "USR", "99999999999999999999");
  put(Root::CurrentUser, "LSR", "-3000000000");
  put(Root::CurrentUser, "RSR", "2147483647");
  REGDATENAUSLESEN();
  EXPECT_EQ(G().GNRANDOBEN, 2147483647);
  EXPECT_EQ(G().GNRANDUNTEN, 2147483647);
  EXPECT_EQ(G().GNRANDLINKS, -2147483647 - 1);
  EXPECT_EQ(G().GNRANDRECHTS, 2147483647);
}

// The path has 286 characters ("/srv/", 280 times 'd', "/"). InstallPath is present as well, so
// the test shows that the user's path wins over it.
TEST_F(SettingsTest, ALongDataPathIsKeptAndUsed) {
  // Longer than the read width of the list read: still the user's setting,
  // never replaced by the installation folder.
  const QString longPath = "/srv/" + QString(280, u'd') + "/";
  put(Root::CurrentUser, "InstallPath", "/opt/qv/");
  put(Root::CurrentUser, "UserPath", longPath);
  REGDATENAUSLESEN();
  EXPECT_EQ(stored("UserPath"), longPath);
  EXPECT_EQ(G().GCDATENPFAD, longPath);
}

// "Pfad" re-reads the table path but not the data path, an unknown name reads nothing, and
// "Update" sets the interval to its default "0" because the key holds none.
TEST_F(SettingsTest, GroupsAreReadByName) {
  put(Root::CurrentUser, "UserPath", "/daten/");
  put(Root::CurrentUser, "TabPath", "/daten/Tab/");
  REGDATENAUSLESEN(nullptr, "Start");
  G().GCTABPFAD = "/anderswo/";
  G().GCDATENPFAD = "/geaendert/";
  REGDATENAUSLESEN(nullptr, "Pfad");  // re-reads group B only
  EXPECT_EQ(G().GCTABPFAD, "/daten/Tab/");
  EXPECT_EQ(G().GCDATENPFAD, "/geaendert/");
  G().GCINTERVALL = "7";
  REGDATENAUSLESEN(nullptr, "Unbekannt");  // no group
  EXPECT_EQ(G().GCINTERVALL, "7");
  REGDATENAUSLESEN(nullptr, "Update");
  EXPECT_EQ(G().GCINTERVALL, "0");
}

} // namespace

// Empty, blank-only and the old Windows command all give the default; any other command is kept
// with its outer blanks removed.
TEST(JavaBat, OldWindowsDefaultAndEmptyReadAsTheNewDefault) {
  EXPECT_EQ(javaBatCommand(""), kJavaBatDefault);
  EXPECT_EQ(javaBatCommand("  "), kJavaBatDefault);
  EXPECT_EQ(javaBatCommand("java -cp xalan-2.7.2.jar;serializer-2.7.2.jar org.apache.xalan.xslt.Process -IN %1 -XSL "
                           "merat.xsl -OUT %2"),
            kJavaBatDefault);
  EXPECT_EQ(javaBatCommand(" /usr/bin/xsltproc -o %2 merat.xsl %1 "), "/usr/bin/xsltproc -o %2 merat.xsl %1");
}

// The data folder replaced behind the program's back is noticed by the gate
// at the program's end too (the run's record is forgotten through it after
// the windows and the application are gone): no box can be shown then, the
// notice goes to the error output and the program ends normally.
TEST(DataPathNotice, AtTheProgramsEndTheNoticeGoesToTheErrorOutput) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString root = tmp.path() + QStringLiteral("/DATEN");
  ASSERT_TRUE(QDir().mkpath(root));
  // The block runs in a child process. Between the two isFilePath calls the folder is renamed and
  // made anew at the same path. The interaction is dropped and the application object destroyed in
  // place, so the second call can only write to the error output, which must contain "DATEN".
  // std::exit(0) gives the expected exit code.
  EXPECT_EXIT(
      {
        G().GCDATENPFAD = root + QLatin1Char('/');
        os::reopenDataRoot();
        os::isFilePath(root + QStringLiteral("/T.DBF"));
        QDir().rename(root, root + QStringLiteral(".alt"));
        QDir().mkpath(root);
        desktop::setInteraction(nullptr);  // the program's own boxes
        QCoreApplication::instance()->~QCoreApplication();
        os::isFilePath(root + QStringLiteral("/T.DBF"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "DATEN");
}
