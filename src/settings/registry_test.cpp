#include "settings/registry.h"

#include "platform/registry/store.h"
#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::registry::Key;
using qv::registry::Root;

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { resetGlobals(); }
  void put(Root root, const QString& name, const QString& value, const QString& key = REGDEFAULTKEY()) {
    auto k = Key::create(root, key);
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->setValue(name, value));
  }
  std::optional<QString> stored(Root root, const QString& name) {
    auto k = Key::open(root, REGDEFAULTKEY());
    return k ? k->value(name) : std::nullopt;
  }
  static void writeFileInto(const QString& path) { test::writeFile(path, "x"); }
  test::RegistrySandbox sandbox;
};

TEST_F(RegistryTest, SingleValuesFitTheReadWidthAndComeBackTrimmed) {
  put(Root::CurrentUser, "Fits", QString(253, u'x'));
  put(Root::CurrentUser, "TooLong", QString(254, u'x'));
  put(Root::CurrentUser, "Padded", "  C:\\QV\\  ");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", "", "Fits", false), QString(253, u'x'));
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", "", "TooLong", false), QString());
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", "", "Padded"), "C:\\QV\\");
  EXPECT_TRUE(test::boxes().shown().isEmpty());

  // A list read uses each entry's width the same way.
  RegList list = GETREGISTRY(nullptr, "", {regRequest("Fits", 255), regRequest("TooLong", 255),
                                           regRequest("Fits", 200)});
  EXPECT_EQ(list[0].text, QString(253, u'x'));
  EXPECT_EQ(list[1].text, QString(255, u' '));
  EXPECT_EQ(list[2].text, QString(200, u' '));
}

TEST_F(RegistryTest, MissingValueOrKeyShowsTheCollectedErrors) {
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", "Software\\Nirgends", "X"), QString());
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Registry auslesen HKEY_CURRENT_USER");
  EXPECT_EQ(test::boxes().shown()[0].text, "der Subkey\r\nSoftware\\Nirgends\r\nkonnte nicht gelesen werden.");

  put(Root::LocalMachine, "Other", "1");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKLM", "", "Setup"), QString());
  EXPECT_EQ(test::boxes().shown()[1].caption, "Registry auslesen HKEY_LOCAL_MACHINE");
  EXPECT_EQ(test::boxes().shown()[1].text,
            "der Schlüssel\r\nSetup\r\nkonnte unter dem Subkey\r\n" + REGDEFAULTKEY() + "\r\nnicht gelesen werden.");
}

TEST_F(RegistryTest, RootIsCheckedExactlyWhateverTheErrorSwitch) {
  struct Case { std::function<void()> call; const char* caption; };
  const Case cases[] = {
      {[] { EXPECT_EQ(GETREG_EINZELWERT(nullptr, "hkcu", "", "X", false), QString()); }, "Registry Einzelwert auslesen"},
      {[] { EXPECT_FALSE(GETREG_SUBKEY(nullptr, "HKEY_CURRENT_USER", "", false)); }, "Registry Einzelwert auslesen"},
      {[] { SAVEREG_EINZELWERT(nullptr, "Hkcu", "", "X", "1"); }, "Registry-Einzelwert speichern"},
      {[] { SAVEREGISTRY(nullptr, "HKCR", "", {{"X", "1"}}); }, "Registry speichern"},
  };
  for (const auto& c : cases) {
    test::boxes().clear();
    c.call();
    ASSERT_EQ(test::boxes().shown().size(), 1) << c.caption;
    EXPECT_EQ(test::boxes().shown()[0].caption, c.caption);
    EXPECT_EQ(test::boxes().shown()[0].text, "Ungültiger Key");
  }
  EXPECT_FALSE(Key::open(Root::CurrentUser, REGDEFAULTKEY()));
}

TEST_F(RegistryTest, ValueNamesMatchWithoutRegardToCase) {
  SAVEREG_EINZELWERT(nullptr, "HKCU", "", "IMExportPath", "/daten/Escape/");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", "", "ImExportPath"), "/daten/Escape/");
  SAVEREG_EINZELWERT(nullptr, "HKCU", "", "imexportpath", "/x/");
  auto k = Key::open(Root::CurrentUser, "software\\merat\\DADUZADIREDADURE\\iniFolder");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->valueNames(), QStringList{"IMExportPath"});
  EXPECT_EQ(k->value("IMEXPORTPATH"), "/x/");
  // An empty text is stored as such (how the start password is removed).
  SAVEREG_EINZELWERT(nullptr, "HKCU", "", "Ident", "");
  EXPECT_EQ(stored(Root::CurrentUser, "Ident"), QString(""));
}

TEST_F(RegistryTest, ListWriteGoesOnAfterAFailingEntry) {
  SAVEREGISTRY(nullptr, "HKCU", "", {{"A", "1"}, {QString(20000, u'n'), "2"}, {"C", "3"}}, true);
  EXPECT_EQ(stored(Root::CurrentUser, "A"), "1");
  EXPECT_EQ(stored(Root::CurrentUser, "C"), "3");
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Registry Wert");
  // Without the error switch the same failure is silent.
  test::boxes().clear();
  SAVEREGISTRY(nullptr, "HKCU", "", {{QString(20000, u'n'), "2"}});
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(RegistryTest, AFailedWriteNeverShowsThePassword) {
  put(Root::CurrentUser, "Beruf", "1");
  // A values file that cannot be replaced: every write fails.
  const QString folder = Key::open(Root::CurrentUser, REGDEFAULTKEY())->folder();
  QDir(folder).mkdir("values.reg.new");
  writeFileInto(folder + "/values.reg.new/x");
  SAVEREG_EINZELWERT(nullptr, "HKCU", "", "ProxyPW", "Geheim123", true);
  SAVEREG_EINZELWERT(nullptr, "HKCU", "", "Proxyname", "meier", true);
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_EQ(test::boxes().shown()[0].text, "Wert des Eintrages\r\n********\r\nkann nicht geschrieben werden !");
  EXPECT_EQ(test::boxes().shown()[1].text, "Wert des Eintrages\r\nmeier\r\nkann nicht geschrieben werden !");
}

TEST_F(RegistryTest, SubkeyPresence) {
  EXPECT_FALSE(GETREG_SUBKEY(nullptr, "HKLM", "SOFTWARE\\Classes\\Applications\\javaw.exe"));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Registry auslesen SOFTWARE\\Classes\\Applications\\javaw.exe");
  ASSERT_TRUE(Key::create(Root::LocalMachine, "SOFTWARE\\Classes\\Applications\\javaw.exe"));
  EXPECT_TRUE(GETREG_SUBKEY(nullptr, "HKLM", "software\\classes\\applications\\JAVAW.EXE"));
}

TEST_F(RegistryTest, FirstUseTakesTheInstallationValuesOverOnce) {
  put(Root::LocalMachine, "InstallPath", "/opt/qv/");
  put(Root::LocalMachine, "ProxyPW", "geheim");
  const RegList request = {regRequest("InstallPath", 255), regRequest("UserPath", 255), regRequest("ProxyPW", 20)};

  RegList first = GETREGISTRY(nullptr, "", request);
  EXPECT_EQ(first[0].text, "/opt/qv/");
  EXPECT_EQ(first[1].text, QString(255, u' '));  // missing in the installation too
  EXPECT_EQ(stored(Root::CurrentUser, "InstallPath"), "/opt/qv/");
  EXPECT_EQ(stored(Root::CurrentUser, "UserPath"), QString(255, u' '));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  const auto notice = test::boxes().shown()[0];
  EXPECT_EQ(notice.caption, "Hinweis nach der Installation");
  EXPECT_TRUE(notice.text.startsWith("Die Admin-Installationswerte der HKLM \r\n\r\nInstallPath|/opt/qv/|\r\n"));
  EXPECT_TRUE(notice.text.endsWith("\r\n\r\n wurden für den Benutzer HKCU übernommen."));
  EXPECT_FALSE(notice.text.contains("geheim"));  // the password is stored, never shown

  test::boxes().clear();
  RegList second = GETREGISTRY(nullptr, "", request);
  EXPECT_EQ(second[0].text, "/opt/qv/");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(RegistryTest, TakeoverOfAnotherKeyLandsInThatKeyAndLeavesTheSettingsAlone) {
  // The main window's geometry lies in the settings key; a dialog's geometry
  // that an installation left under its own key must not overwrite it.
  const QString windowKey = "Software\\MERAT\\" + G().GCAPPKEY + "\\INFOMLE_WND";
  put(Root::CurrentUser, "Breite", "1024");
  put(Root::LocalMachine, "Breite", "600", windowKey);
  const RegList request = {regRequest("Breite", 25)};

  RegList first = GETREGISTRY(nullptr, windowKey, request);
  EXPECT_EQ(first[0].text, "600");
  EXPECT_EQ(stored(Root::CurrentUser, "Breite"), "1024");
  auto user = Key::open(Root::CurrentUser, windowKey);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->value("Breite"), "600");
  EXPECT_EQ(test::boxes().shown().size(), 1);

  // Taken over once: the next read finds the user's own key.
  test::boxes().clear();
  EXPECT_EQ(GETREGISTRY(nullptr, windowKey, request)[0].text, "600");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(RegistryTest, WithoutAnyKeyTheListComesBackUnchanged) {
  const RegList request = {regRequest("UserPath", 255)};
  RegList out = GETREGISTRY(nullptr, "", request);
  EXPECT_EQ(out[0].text, request[0].text);
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_FALSE(Key::open(Root::CurrentUser, REGDEFAULTKEY()));
}

TEST_F(RegistryTest, SetupDifferingFromTheVersionIsTakenFromTheInstallation) {
  G().GCVERSION = "23/11/20";
  put(Root::CurrentUser, "Setup", "22/01/01");
  put(Root::LocalMachine, "Setup", "23/11/20");
  RegList out = GETREGISTRY(nullptr, "", {regRequest("Setup", 20)});
  EXPECT_EQ(out[0].text, "22/01/01");  // the list keeps what the user key held
  EXPECT_EQ(stored(Root::CurrentUser, "Setup"), "23/11/20");

  // The installation lacks "Setup": the read error is shown and an empty
  // "Setup" stored, which from then on counts as equal.
  auto machine = Key::open(Root::LocalMachine, REGDEFAULTKEY());
  machine->removeValue("Setup");
  put(Root::CurrentUser, "Setup", "22/01/01");
  test::boxes().clear();
  GETREGISTRY(nullptr, "", {regRequest("Setup", 20)});
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Registry auslesen HKEY_LOCAL_MACHINE");
  EXPECT_EQ(stored(Root::CurrentUser, "Setup"), QString(""));
  test::boxes().clear();
  GETREGISTRY(nullptr, "", {regRequest("Setup", 20)});
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

} // namespace
