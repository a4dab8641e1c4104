// Update settings dialog: values stored at once or by Speichern, the proxy
// password only in the keyring, the package names, and a group package that
// runs only when its signature verifies, only from the private temp folder
// and only as the newest signed list names it.
#include "maintenance/datapath_testing.h"
#include "maintenance/intup_wnd.h"
#include "maintenance/proxysecret.h"
#include "maintenance/shellhooks.h"
#include "maintenance/update.h"
#include "maintenance/update_testing.h"
#include "platform/http/signature.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

using namespace qv;
using namespace qv::test;

namespace {

class UpdateSettings : public UpdateServerTest {
protected:
  Owner owner;
  static QString stored(const char* name) {
    return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QLatin1String(name), false);
  }
  static QLineEdit* sle(INTUP_WND& w, const char* n) { return w.controlAs<QLineEdit>(QLatin1String(n)); }
  static QCheckBox* chk(INTUP_WND& w, const char* n) { return w.controlAs<QCheckBox>(QLatin1String(n)); }
};

} // namespace

TEST_F(UpdateSettings, ValuesAndThePasswordGoWhereTheyBelong) {
  SAVEREG_HKCU(QStringLiteral("ProxyPW"), QStringLiteral("alt123456789012"));
  INTUP_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(sle(w, "SLE4")->text(), QStringLiteral("alt123456789012"));  // whole, not cut to 10
  EXPECT_EQ(sle(w, "SLE4")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(stored("ProxyPW"), QString());
  EXPECT_EQ(sle(w, "SLE8")->text(), QStringLiteral("5"));
  screenshot(&w, QStringLiteral("INTUP_WND"));

  QTest::keyClicks(sle(w, "SLE7"), QStringLiteral("x3"));
  EXPECT_EQ(stored("Intervall"), sle(w, "SLE7")->text());
  EXPECT_FALSE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());

  chk(w, "CHK2")->click();
  EXPECT_EQ(stored("UpdateInfo"), chk(w, "CHK2")->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  EXPECT_EQ(stored("UpdateDatum"), QString());

  sle(w, "SLE2")->setText(QStringLiteral("proxy.firma.invalid:3128"));
  sle(w, "SLE4")->setText(QStringLiteral("ein sehr langes neues Passwort"));
  ASSERT_TRUE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());
  boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Hinweis")});
  EXPECT_EQ(stored("Proxy"), QStringLiteral("proxy.firma.invalid:3128"));
  EXPECT_EQ(stored("ProxyPW"), QString());
  EXPECT_EQ(proxyPassword(nullptr), QStringLiteral("ein sehr langes neues Passwort"));

  // Without a keyring that keeps it the user is told.
  auto previous = http::setKeyring(std::make_unique<http::MemoryKeyring>(false));
  sle(w, "SLE4")->setText(QStringLiteral("nur heute"));
  boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Hinweis")}));
  EXPECT_TRUE(boxes().shown()[1].text.contains(QStringLiteral("Schlüsselbund")));
  EXPECT_EQ(stored("ProxyPW"), QString());
  http::setKeyring(std::move(previous));
}

// The check box shows what is stored: "FALSE" unticks it, "TRUE" and a
// missing value (read as on) tick it.
TEST_F(UpdateSettings, TheAutomaticUpdateBoxShowsTheStoredSwitch) {
  const struct {
    const char* stored;
    bool ticked;
  } cases[] = {{"FALSE", false}, {"false", false}, {"TRUE", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    SAVEREG_HKCU(QStringLiteral("UpdateInfo"), QLatin1String(c.stored));
    INTUP_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    EXPECT_EQ(chk(w, "CHK2")->isChecked(), c.ticked);
  }
}

TEST_F(UpdateSettings, LinksAskFirst) {
  INTUP_WND w(&owner);
  w.SETUP();
  QStringList opened;
  auto previous = setPathOpener([&](desktop::Window*, const QString& p) {
    opened << p;
  });
  w.PSHHISTORIE();
  w.PSHEXPLORER();
  setPathOpener(previous);
  EXPECT_EQ(opened, (QStringList{QStringLiteral("https://www.qv-test.invalid/qv/historie.PDF"),
                                 QStringLiteral("https://www.qv-test.invalid/qv/index.htm")}));
}

// The signed version file that names the package of the chosen period with its digest and stand.
QByteArray versionNaming(const QByteArray& period, const QByteArray& package, const QByteArray& stand = "20240101") {
  return "[VERSION]\r\nSETUP=20231001\r\nUPDATE=20231001\r\n" + period + "_SHA256=" + http::sha256Hex(package) +
         "\r\n" + period + "_STAND=" + stand + "\r\n";
}

TEST_F(UpdateSettings, GroupPackageRunsOnlyWhenSigned) {
  INTUP_WND w(&owner);
  w.SETUP();
  w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDate(QDate(w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->minimumDate().year(), 1, 1));
  if (!chk(w, "CHK3")->isChecked()) chk(w, "CHK3")->click();
  const QString year = QString::number(w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year());
  EXPECT_EQ(w.packageServerName(), year + "WI.exa");
  EXPECT_EQ(w.packageLocalName(), year + "WI.exe");
  const QString marker = dir.filePath("entpackt");
  const QByteArray package = "#!/bin/sh\npwd > '" + marker.toUtf8() + "'\n";
  const QByteArray path = "/qv/" + year.toLatin1() + "wi.exa";

  serveSigned("/qv/version.txt", versionNaming(year.toLatin1() + "WI", package));
  server.file(path, package);
  server.file(path + ".sig", testSign(package, QStringLiteral("other.key")));
  boxes().clear();
  w.PSHGRUPPEN();
  EXPECT_EQ(boxes().captions(), (QStringList{QStringLiteral("Signaturprüfung"), QStringLiteral("ResponseHeader")}));
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_FALSE(QFile::exists(G().GCINSTALLPFAD + w.packageLocalName()));
  EXPECT_FALSE(w.control(QStringLiteral("PSHGRUPPEN"))->isEnabled());

  serveSigned(path, package);
  boxes().clear();
  w.PSHGRUPPEN();
  EXPECT_TRUE(boxes().captions().isEmpty()) << boxes().captions().join(u',').toStdString();
  EXPECT_EQ(readFile(marker).trimmed(), QDir(G().GCINSTALLPFAD).absolutePath().toUtf8());
  EXPECT_EQ(stored("WUpdate"), year + "WI.exe");
  EXPECT_FALSE(QFile::exists(G().GCINSTALLPFAD + w.packageLocalName()));
}

TEST_F(UpdateSettings, AGroupPackageRunsOnlyAsWhatTheSignedListNamesIt) {
  INTUP_WND w(&owner);
  w.SETUP();
  if (!chk(w, "CHK3")->isChecked()) chk(w, "CHK3")->click();
  const QByteArray period = QString::number(w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year()).toLatin1() + "WI";
  const QByteArray path = "/qv/" + period.toLower() + ".exa";
  const QString marker = dir.filePath("lief");
  const QByteArray wanted = "#!/bin/sh\necho " + period + " > '" + marker.toUtf8() + "'\n";
  // What the publisher signed for other purposes: another period's package, the setup program.
  const QByteArray otherPeriod = "#!/bin/sh\necho 2024SO > '" + marker.toUtf8() + "'\n";
  const QByteArray setup = "#!/bin/sh\necho setup > '" + marker.toUtf8() + "'\n";
  struct Case {
    const char* what;
    QByteArray version;   // the version file as served (signed unless said)
    bool versionSigned;
    QByteArray served;    // the package as served, always with a valid signature
    QStringList captions;
    bool packageAsked;
    bool runs;
  } cases[] = {
      {"another period's signed package", versionNaming(period, wanted) + versionNaming("2024SO", otherPeriod), true,
       otherPeriod, {"Signaturprüfung", "ResponseHeader"}, true, false},
      {"the signed setup program", versionNaming(period, wanted), true, setup, {"Signaturprüfung", "ResponseHeader"}, true,
       false},
      {"a list that does not name the package", versionNaming("2024SO", otherPeriod), true, otherPeriod,
       {"Signaturprüfung"}, false, false},
      {"a list signed by someone else", versionNaming(period, otherPeriod), false, otherPeriod,
       {"Signaturprüfung", "ResponseHeader"}, false, false},
      {"the package the list names", versionNaming(period, wanted), true, wanted, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(marker);
    server.file("/qv/version.txt", c.version);
    server.file("/qv/version.txt.sig", testSign(c.version, c.versionSigned ? QStringLiteral("sign.key") : QStringLiteral("other.key")));
    serveSigned(path, c.served);
    const qsizetype before = server.requested().size();
    boxes().clear();
    w.PSHGRUPPEN();
    EXPECT_EQ(captions(), c.captions);
    EXPECT_EQ(server.requested().mid(before).contains(path), c.packageAsked);
    EXPECT_EQ(QFile::exists(marker), c.runs);
    if (c.runs) {
      EXPECT_EQ(readFile(marker).trimmed(), period);
    }
    EXPECT_FALSE(QFile::exists(G().GCINSTALLPFAD + w.packageLocalName()));
    EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt"));
  }
  // The box of a list without the package names the entry it looked for.
  EXPECT_EQ(packageDigestKey(QString::fromLatin1(period) + ".exa"), QString::fromLatin1(period) + "_SHA256");
}

// The package is saved, checked and started in the private temp folder only:
// a link planted under its name in the installation folder (which others may
// write) is neither written through nor run, nor is a program swapped in
// there; the package runs from the temp folder with the installation folder
// as its working folder.
TEST_F(UpdateSettings, AGroupPackageRunsOnlyFromThePrivateTempFolder) {
  INTUP_WND w(&owner);
  w.SETUP();
  const QByteArray period = w.packageServerName().left(6).toLatin1();
  const QByteArray path = "/qv/" + period.toLower() + ".exa";
  const QString marker = dir.filePath("lief");
  const QByteArray package = "#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\npwd >> '" + marker.toUtf8() + "'\n";
  serveSigned("/qv/version.txt", versionNaming(period, package));
  serveSigned(path, package);
  // A colleague's link at the package's old place, and a program of his under a name he hopes it takes.
  const QString victim = dir.filePath("victim.txt");
  writeFile(victim, "meins");
  const QString oldPlace = G().GCINSTALLPFAD + w.packageLocalName();
  ASSERT_TRUE(QFile::link(victim, oldPlace));
  const QString planted = G().GCINSTALLPFAD + "fremd.exe";
  writeFile(planted, "#!/bin/sh\necho fremd > '" + marker.toUtf8() + "'\n",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  boxes().clear();
  w.PSHGRUPPEN();
  EXPECT_TRUE(captions().isEmpty()) << captions().join(u',').toStdString();
  const QList<QByteArray> ran = readFile(marker).trimmed().split('\n');
  ASSERT_EQ(ran.size(), 2);
  EXPECT_EQ(ran[0], (G().GCTEMPPFAD + w.packageLocalName()).toUtf8());
  EXPECT_EQ(ran[1], QDir(G().GCINSTALLPFAD).absolutePath().toUtf8());
  EXPECT_EQ(readFile(victim), "meins");
  EXPECT_TRUE(QFileInfo(oldPlace).isSymLink());
  EXPECT_EQ(QDir(G().GCINSTALLPFAD).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{w.packageLocalName(), QStringLiteral("fremd.exe")}));
  EXPECT_FALSE(QFileInfo(G().GCTEMPPFAD + w.packageLocalName()).exists());

  // A temp folder others may write is refused before anything is fetched, as the update check does.
  for (const int mode : {0777, 0775}) {
    SCOPED_TRACE(mode);
    QFile::remove(marker);
    ASSERT_EQ(::chmod(QFile::encodeName(G().GCTEMPPFAD).constData(), mode_t(mode)), 0);
    const qsizetype before = server.requested().size();
    boxes().clear();
    w.PSHGRUPPEN();
    ASSERT_EQ(captions(), QStringList{QStringLiteral("Internet-Update")});
    EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("andere dürfen darin schreiben")));
    EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("Die Gruppen-Datei wird nicht herunter geladen.")));
    EXPECT_EQ(server.requested().size(), before);
    EXPECT_FALSE(QFile::exists(marker));
  }
}

// A replayed older signed list does not bring back the package it named then:
// the newest stand of each package seen is kept, and an older list (or one
// without a stand) is refused before the package is fetched.
TEST_F(UpdateSettings, AReplayedOlderListDoesNotBringBackItsPackage) {
  INTUP_WND w(&owner);
  w.SETUP();
  const QByteArray period = w.packageServerName().left(6).toLatin1();
  const QByteArray path = "/qv/" + period.toLower() + ".exa";
  const QString marker = dir.filePath("lief");
  const QByteArray oldPackage = "#!/bin/sh\necho alt > '" + marker.toUtf8() + "'\n";
  const QByteArray newPackage = "#!/bin/sh\necho neu > '" + marker.toUtf8() + "'\n";
  const QString refused = QStringLiteral("Die Versions-Datei Version.txt des Servers ist älter als eine, die Sie schon "
                                         "erhalten haben:\r\n");
  struct Case {
    const char* what;
    QByteArray version;
    QByteArray package;
    QStringList captions;
    QString text;  // of the first box
    const char* ran;
  } cases[] = {
      {"the older list, first seen", versionNaming(period, oldPackage, "20240101"), oldPackage, {}, {}, "alt"},
      {"the newer list", versionNaming(period, newPackage, "2024030101"), newPackage, {}, {}, "neu"},
      {"the older list again", versionNaming(period, oldPackage, "20240101"), oldPackage, {"Veraltete Versions-Datei"},
       refused + QString::fromLatin1(period) + QStringLiteral(" vom 01.01.2024, zuvor schon vom 01.03.2024 (01)."), nullptr},
      {"a list without a stand",
       "[VERSION]\r\nSETUP=20231001\r\nUPDATE=20231001\r\n" + period + "_SHA256=" + http::sha256Hex(oldPackage) +
           "\r\n",
       oldPackage, {"Signaturprüfung"},
       QStringLiteral("Die Versions-Datei nennt keinen Stand für ") + w.packageServerName() + QStringLiteral(" (Eintrag ") +
           QString::fromLatin1(period) + QStringLiteral("_STAND)."),
       nullptr},
      {"an older setup date", versionNaming(period, newPackage, "2024030101").replace("SETUP=20231001", "SETUP=20230901"),
       newPackage, {"Veraltete Versions-Datei"},
       refused + QStringLiteral("SETUP vom 01.09.2023, zuvor schon vom 01.10.2023."), nullptr},
      {"the newer list again", versionNaming(period, newPackage, "2024030101"), newPackage, {}, {}, "neu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(marker);
    serveSigned("/qv/version.txt", c.version);
    serveSigned(path, c.package);
    const qsizetype before = server.requested().size();
    boxes().clear();
    w.PSHGRUPPEN();
    ASSERT_EQ(captions(), c.captions);
    if (!c.captions.isEmpty()) {
      EXPECT_TRUE(boxes().shown()[0].text.startsWith(c.text)) << boxes().shown()[0].text.toStdString();
    }
    EXPECT_EQ(server.requested().mid(before).contains(path), c.ran != nullptr);
    EXPECT_EQ(readFile(marker).trimmed(), c.ran ? QByteArray(c.ran) : QByteArray("<missing>"));
  }
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), standKeyPath(), QString::fromLatin1(period), false),
            QStringLiteral("2024030101"));
}
