// Update check: the version texts, the S/U/P/M decision table, refused
// parameters and files, and a good update that starts a test installer.
#include "maintenance/update.h"
#include "maintenance/update_testing.h"
#include "platform/base/clock.h"
#include "platform/http/signature.h"
#include "settings/dates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

using namespace qv;
using namespace qv::test;

TEST(UpdateRules, VersionTexts) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"23/11/20", "20231120"}, {"2023/11/20", "20231120"}, {"231120", "20231120"}, {"20231120", "20231120"},
               {" 20231120 ", "20231120"}, {"", ""}, {"abc", ""}, {"20231340", ""}, {"2023-11-20", ""}};
  for (const auto& c : cases) EXPECT_EQ(versionText(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(UpdateRules, DecisionTable) {
  using O = UpdateOffer;
  struct Case {
    const char *s, *u, *p, *m;
    O offer;
  } cases[] = {
      {"20240101", "20231201", "20231120", "20230404", O::Setup},
      {"20240101", "20240101", "20231120", "20230404", O::None},       // same date: neither is newer
      {"20231120", "20231001", "20231120", "20230404", O::None},       // setup equal to the program
      {"20231001", "20240101", "20231120", "20230404", O::Update},
      {"20231001", "20240101", "20231120", "20231120", O::Update},     // P == M suffices
      {"20231001", "20240101", "20230101", "20230404", O::SetupFirst},
      {"20231001", "20231101", "20231120", "20230404", O::None},
      {"", "", "20231120", "20230404", O::None},                       // missing entries never newer
      {"", "20240101", "20231120", "20230404", O::Update},
      {"20240101", "", "20231120", "20230404", O::Setup},
  };
  for (const auto& c : cases)
    EXPECT_EQ(updateDecision(QLatin1String(c.s), QLatin1String(c.u), QLatin1String(c.p), QLatin1String(c.m)), c.offer)
        << c.s << " " << c.u << " " << c.p << " " << c.m;
}

TEST(UpdateRules, ServerAddress) {
  struct Case {
    const char *url, *host, *folder;
  } cases[] = {{"https://www.merat.invalid/qv", "www.merat.invalid", "/qv/"},
               {"http://www.merat.invalid/qv/neu/", "www.merat.invalid", "/qv/neu/"},
               {"www.merat.invalid/", "www.merat.invalid", "/"},
               {"www.merat.invalid", "", ""}};
  for (const auto& c : cases) {
    const ServerAddress a = splitServerAddress(QLatin1String(c.url));
    EXPECT_EQ(a.host, QLatin1String(c.host)) << c.url;
    EXPECT_EQ(a.folder, QLatin1String(c.folder)) << c.url;
  }
}

class Update : public UpdateServerTest {
protected:
  QString marker;
  QByteArray installer;

  void SetUp() override {
    UpdateServerTest::SetUp();
    base::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    marker = dir.filePath(QStringLiteral("installer-ran"));
    installer = "#!/bin/sh\necho gestartet > '" + marker.toUtf8() + "'\n";
  }
  void TearDown() override {
    base::setFixedNow({});
    UpdateServerTest::TearDown();
  }
  QByteArray versionFile(const char* setup, const char* update, const QByteArray& setupBody,
                         const QByteArray& updateBody) const {
    return "[VERSION]\r\nSETUP=" + QByteArray(setup) + "\r\nUPDATE=" + QByteArray(update) +
           "\r\nSETUP_SHA256=" + http::sha256Hex(setupBody) + "\r\nUPDATE_SHA256=" + http::sha256Hex(updateBody) +
           "\r\n";
  }
  QString stored(const char* name) const {
    return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QLatin1String(name), false);
  }
  bool installerRan() const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      if (QFile::exists(marker)) return true;
      QThread::msleep(20);
    }
    return false;
  }
};

TEST_F(Update, RegistryValuesAreCheckedBeforeAnything) {
  SAVEREG_HKCU(QStringLiteral("URLMerat"), QStringLiteral("https://update.qv-test.invalid/qv/"));
  SAVEREG_HKCU(QStringLiteral("DateiVersion"), QStringLiteral("Stand.txt"));
  SAVEREG_HKCU(QStringLiteral("UpdateEXE"), QStringLiteral("update.sh"));
  SAVEREG_HKCU(QStringLiteral("UpdateDatum"), QStringLiteral("01.01.2024"));
  EXPECT_FALSE(INTERNETUPDATE(nullptr, true));
  ASSERT_EQ(captions(), QStringList{QStringLiteral("Fehler Internet-Parameter")});
  EXPECT_EQ(boxes().shown()[0].text,
            QStringLiteral("es wurde keine gültige URL(Internetadresse) aus der Registry gelesen.\r\n"
                           "es wurde kein gültiger Versions-Datei-Name aus der Registry gelesen.\r\n"
                           "es wurde kein gültiger Update-Datei-Name aus der Registry gelesen.\r\n"));
  EXPECT_EQ(stored("UpdateDatum"), QStringLiteral("01.01.2024"));
  EXPECT_TRUE(server.requested().isEmpty());
}

TEST_F(Update, FileNamesWithAFolderPartAreRefused) {
  struct Case {
    const char *setting, *value, *line;
  } cases[] = {
      {"DateiEXE", "../ausserhalb.exe", "es wurde kein gültiger Setup-Datei-Name aus der Registry gelesen.\r\n"},
      {"DateiEXE", "/tmp/ausserhalb.exe", "es wurde kein gültiger Setup-Datei-Name aus der Registry gelesen.\r\n"},
      {"UpdateEXE", "..\\ausserhalb.msi", "es wurde kein gültiger Update-Datei-Name aus der Registry gelesen.\r\n"},
      {"UpdateEXE", "unter/update.exe", "es wurde kein gültiger Update-Datei-Name aus der Registry gelesen.\r\n"},
      {"DateiVersion", "../Version.txt", "es wurde kein gültiger Versions-Datei-Name aus der Registry gelesen.\r\n"},
  };
  serveSigned("/qv/version.txt", versionFile("20240101", "20240101", installer, installer));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SAVEREG_HKCU(QStringLiteral("DateiVersion"), QStringLiteral("Version.txt"));
    SAVEREG_HKCU(QStringLiteral("DateiEXE"), QStringLiteral("setupqv.exe"));
    SAVEREG_HKCU(QStringLiteral("UpdateEXE"), QStringLiteral("updateQV.exe"));
    SAVEREG_HKCU(QLatin1String(c.setting), QLatin1String(c.value));
    boxes().clear();
    EXPECT_FALSE(INTERNETUPDATE(nullptr, true));
    ASSERT_EQ(captions(), QStringList{QStringLiteral("Fehler Internet-Parameter")});
    EXPECT_EQ(boxes().shown()[0].text, QString::fromUtf8(c.line));
    EXPECT_TRUE(server.requested().isEmpty());
  }
}

TEST_F(Update, UpToDateProgramSaysSoAlsoWithoutReport) {
  serveSigned("/qv/version.txt", versionFile("20231120", "20231001", "s", "u"));
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), QStringList{QStringLiteral("Internet-Update")});
  EXPECT_TRUE(boxes().shown()[0].text.startsWith(QStringLiteral("Die Programm-Version 23/11/20 ist aktuell.\r\n")));
  EXPECT_EQ(stored("UpdateDatum"), QStringLiteral("05.03.2024"));
}

TEST_F(Update, RefusedFilesStartNothing) {
  const QByteArray good = installer;
  QByteArray tampered = installer;
  tampered[tampered.size() - 2] = 'X';
  struct Case {
    const char* what;
    bool signVersion;
    QByteArray served;       // the installer as the server hands it out
    QByteArray signedAs;     // what its signature covers
    QStringList captions;
  } cases[] = {
      {"version file with a bad signature", false, good, good,
       {"Signaturprüfung", "ResponseHeader", "Internet-Update"}},
      {"installer with one byte changed", true, tampered, good,
       {"Hinweis", "Signaturprüfung", "ResponseHeader", "Internet-Update"}},
      {"installer signed but not the one the version file names", true, tampered, tampered,
       {"Hinweis", "Signaturprüfung", "ResponseHeader", "Internet-Update"}},
  };
  for (const auto& c : cases) {
    boxes().clear();
    const QByteArray version = versionFile("20240101", "20231001", good, "u");
    server.file("/qv/version.txt", version);
    server.file("/qv/version.txt.sig", c.signVersion ? testSign(version) : testSign(version, QStringLiteral("other.key")));
    server.file("/qv/setupqv.exe", c.served);
    server.file("/qv/setupqv.exe.sig", testSign(c.signedAs));
    EXPECT_FALSE(INTERNETUPDATE(nullptr, true)) << c.what;
    EXPECT_EQ(captions(), c.captions) << c.what;
    EXPECT_FALSE(G().GLBEENDEN);
    EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "setupqv.exe")) << c.what;
    EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt")) << c.what;
  }
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(Update, AnOversizedVersionFileIsCalledTooLarge) {
  serveSigned("/qv/version.txt", versionFile("20240101", "20231001", installer, "u") + QByteArray(kVersionFileMax, ';'));
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), (QStringList{QStringLiteral("Download-Größe"), QStringLiteral("ResponseHeader")}));
  EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("Version.txt ist zu groß")));
  EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt"));
}

TEST_F(Update, HtmlPageInsteadOfTheVersionFileIsRefused) {
  server.file("/qv/version.txt", "<!DOCTYPE HTML><html><body>Neue Adresse</body></html>");
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  EXPECT_EQ(captions(), (QStringList{QStringLiteral("Signaturprüfung"), QStringLiteral("ResponseHeader")}));
  EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt"));
}

TEST_F(Update, OldestVersionThatNamesNoDateIsReported) {
  serveSigned("/qv/version.txt", versionFile("20231001", "20231101", "s", "u") + "MINDEST_VERSION=irgendwann\r\n");
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), (QStringList{QStringLiteral("Datum in Funktion STRDate2Date"), QStringLiteral("Internet-Update")}));
  EXPECT_TRUE(boxes().shown()[0].text.endsWith(QStringLiteral("InternetUpdate 100")));
}

TEST_F(Update, DeclinedOfferIsReported) {
  serveSigned("/qv/version.txt", versionFile("20231001", "20240202", "s", installer));
  boxes().answer(desktop::No);
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Internet-Update")}));
  EXPECT_TRUE(boxes().shown()[0].text.endsWith(QStringLiteral("Möchten Sie den Update-Vorgang jetzt starten ?")));
  EXPECT_TRUE(boxes().shown()[1].text.startsWith(
      QStringLiteral("Das Programm-Update vom 02.02.2024 wurde nicht ausgeführt.\r\n")));
  EXPECT_FALSE(server.requested().contains("/qv/updateqv.exe"));
}

TEST_F(Update, GoodUpdateStartsTheVerifiedInstallerAndEndsTheProgram) {
  struct Case {
    const char *setup, *update, *mindest;
    QByteArray path;
    const char* kind;
  } cases[] = {
      {"20231001", "20240202", "", "/qv/updateqv.exe", "Update"},
      {"20240101", "20231001", "", "/qv/setupqv.exe", "Setup"},
      {"20231001", "20240202", "20240101", "/qv/setupqv.exe", "Setup"},
  };
  for (const auto& c : cases) {
    boxes().clear();
    QFile::remove(marker);
    G().GLBEENDEN = false;
    QByteArray version = versionFile(c.setup, c.update, installer, installer);
    if (*c.mindest) version += "MINDEST_VERSION=" + QByteArray(c.mindest) + "\r\n";
    serveSigned("/qv/version.txt", version);
    serveSigned(c.path, installer);
    boxes().answer(desktop::Yes);
    EXPECT_TRUE(INTERNETUPDATE(nullptr, false)) << c.path.constData();
    EXPECT_TRUE(G().GLBEENDEN);
    ASSERT_EQ(captions(), (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Internet-Update")}));
    EXPECT_EQ(boxes().shown()[1].text,
              QStringLiteral("Das Programm wird jetzt beendet.\r\nStarten Sie es nach dem ") + QLatin1String(c.kind) +
                  QStringLiteral(" erneut."));
    EXPECT_TRUE(server.requested().contains(c.path));
    EXPECT_TRUE(installerRan()) << c.path.constData();
  }
}

// The installer is saved into the temp folder and started by its path: a
// temp folder others may write (where a colleague could swap the checked
// installer before it starts) is refused before anything is fetched.
TEST_F(Update, ATempFolderOthersCanWriteIsRefusedBeforeTheDownload) {
  serveSigned("/qv/version.txt", versionFile("20231001", "20240202", installer, installer));
  serveSigned("/qv/updateqv.exe", installer);
  for (const int mode : {0777, 0775, 0773}) {
    SCOPED_TRACE(mode);
    boxes().clear();
    ASSERT_EQ(::chmod(QFile::encodeName(G().GCTEMPPFAD).constData(), mode_t(mode)), 0);
    boxes().answer(desktop::Yes);
    EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
    EXPECT_FALSE(G().GLBEENDEN);
    ASSERT_EQ(captions(), QStringList{QStringLiteral("Internet-Update")});
    EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("andere dürfen darin schreiben")));
    EXPECT_TRUE(server.requested().isEmpty());
    EXPECT_TRUE(QDir(G().GCTEMPPFAD).isEmpty());
  }
}
