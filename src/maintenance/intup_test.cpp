// Update settings dialog: values stored at once or by Speichern, the proxy
// password only in the keyring, the package names, and a group package that
// runs only when its signature verifies.
#include "maintenance/datapath_testing.h"
#include "maintenance/intup_wnd.h"
#include "maintenance/proxysecret.h"
#include "maintenance/shellhooks.h"
#include "maintenance/update_testing.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTest>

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
