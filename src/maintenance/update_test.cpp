// Update check: the version texts, the S/U/P/M decision table, refused
// parameters and files, replayed older lists, the version file's mark, the
// check of the file that starts, and a good update that starts a test
// installer.
#include "maintenance/update.h"
#include "maintenance/update_testing.h"
#include "platform/base/clock.h"
#include "platform/http/signature.h"
#include "settings/dates.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

// Scripted boxes that also act once when a box of the caption is shown (what
// happens between two steps of the check).
class ActingBoxes : public desktop::ScriptedInteraction {
public:
  // Keeps the caption that triggers the action and the action itself; a caption that never appears
  // leaves the action unrun.
  ActingBoxes(QString caption, std::function<void()> action)
      : caption_(std::move(caption)), action_(std::move(action)) {}
  // Runs the action before the box is answered, so it happens while the check is still waiting on
  // that box, and then hands the box to the scripted interaction, which records its caption and
  // text and gives the scripted answer.
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override {
    // std::exchange empties action_ before the call, so the action fires on the first box with
    // this caption only; later boxes of the same caption just pass through.
    if (caption == caption_ && action_) std::exchange(action_, nullptr)();
    return ScriptedInteraction::message(owner, caption, text, style);
  }

private:
  // The caption whose first box triggers the action.
  QString caption_;
  // Empty once it has run, which the check in message relies on.
  std::function<void()> action_;
};

// Each case as a user who has seen no version file yet.
void forgetStands() {
  // Writes empty values for both stands under standKeyPath, and the StandsOrderAsNumbers cases
  // show that an empty text ranks below every stand. Without this, a loop whose cases use
  // different dates is refused as a replay: after a list with UPDATE=20240202, a list with
  // UPDATE=20231001 counts as older.
  for (const char* entry : {"SETUP", "UPDATE"})
    SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), standKeyPath(), QLatin1String(entry), QString());
}

} // namespace

// Traces the rules of versionText. "23/11/20" keeps its digits, giving "231120", and six
// characters get "20" in front, giving "20231120". Surrounding blanks are dropped. "20231340" has
// month 13 and "2023-11-20" has no "/", so neither names a yyyymmdd date and both become empty.
TEST(UpdateRules, VersionTexts) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"23/11/20", "20231120"}, {"2023/11/20", "20231120"}, {"231120", "20231120"}, {"20231120", "20231120"},
               {" 20231120 ", "20231120"}, {"", ""}, {"abc", ""}, {"20231340", ""}, {"2023-11-20", ""}};
  // Prints the input on failure, so the failing case can be seen.
  for (const auto& c : cases) EXPECT_EQ(versionText(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

// Rows read as S, U, P, M. Setup is offered when S is newest (20240101 beats U 20231201 and P
// 20231120). Update is offered when U is newest and P is at least M. SetupFirst is offered when U
// is newest but P 20230101 lies below M 20230404. S equal to U, or both not newer than P, offers
// nothing.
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
  // All four inputs are printed so a failing row can be found in the table.
  for (const auto& c : cases)
    EXPECT_EQ(updateDecision(QLatin1String(c.s), QLatin1String(c.u), QLatin1String(c.p), QLatin1String(c.m)), c.offer)
        << c.s << " " << c.u << " " << c.p << " " << c.m;
}

// The scheme is dropped and the folder gets a trailing "/" ("/qv" becomes "/qv/"). A host followed
// by "/" has the root folder, and a bare host with no "/" gives two empty parts.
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

// A fixed clock and an installer that leaves a mark in the test folder: the mark existing is the
// only proof here that an installer was started.
class Update : public UpdateServerTest {
protected:
  QString marker;
  QByteArray installer;

  void SetUp() override {
    UpdateServerTest::SetUp();
    // Fixes "now" at 5 March 2024, which is why the stored check date reads "05.03.2024" below.
    base::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    marker = dir.filePath(QStringLiteral("installer-ran"));
    // A shell script that writes "gestartet" into the marker; the marker path is single-quoted in
    // the script.
    installer = "#!/bin/sh\necho gestartet > '" + marker.toUtf8() + "'\n";
  }
  void TearDown() override {
    base::setFixedNow({});
    UpdateServerTest::TearDown();
  }
  // Builds a [VERSION] section with CRLF line ends, the two dates and the hex SHA-256 digests of
  // the two bodies. The list binds each installer to these digests, so a body other than the one
  // named fails the check.
  QByteArray versionFile(const char* setup, const char* update, const QByteArray& setupBody,
                         const QByteArray& updateBody) const {
    return "[VERSION]\r\nSETUP=" + QByteArray(setup) + "\r\nUPDATE=" + QByteArray(update) +
           "\r\nSETUP_SHA256=" + http::sha256Hex(setupBody) + "\r\nUPDATE_SHA256=" + http::sha256Hex(updateBody) +
           "\r\n";
  }
  // Reads a value from the top of the user's HKCU settings (empty key path).
  QString stored(const char* name) const {
    return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QLatin1String(name), false);
  }
  // The installer is started detached, so this polls every 20 ms for up to 10 s until the marker
  // appears.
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

// All three bad settings end up in one "Fehler Internet-Parameter" box, one line each. "Stand.txt"
// lacks "VERSION" and "update.sh" does not end in ".EXE" or ".MSI". The check stops before any
// request, and UpdateDatum keeps its old value.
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

// Each case starts from three good names, breaks one and expects a box naming only that one. Both
// "/" and "\\" count as a folder part.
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
  // Served so a refusal can only come from the name check; the server still sees no request.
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

// S equals P (20231120), so nothing is offered; the "ist aktuell" box appears even without report,
// and the date of the check is stored.
TEST_F(Update, UpToDateProgramSaysSoAlsoWithoutReport) {
  serveSigned("/qv/version.txt", versionFile("20231120", "20231001", "s", "u"));
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), QStringList{QStringLiteral("Internet-Update")});
  EXPECT_TRUE(boxes().shown()[0].text.startsWith(QStringLiteral("Die Programm-Version 23/11/20 ist aktuell.\r\n")));
  EXPECT_EQ(stored("UpdateDatum"), QStringLiteral("05.03.2024"));
}

// The byte before the final newline is the script's closing quote, so the tampered installer
// differs in one byte only. A bad list signature stops before the offer (no "Hinweis"). In the
// other two cases the offer is accepted and the download then fails the check, either on its
// signature or on the digest the list names. Nothing is left in the temp folder.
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
    // Signing the list with another key makes its signature fail while the file itself stays
    // unchanged.
    server.file("/qv/version.txt.sig", c.signVersion ? testSign(version) : testSign(version, QStringLiteral("other.key")));
    server.file("/qv/setupqv.exe", c.served);
    server.file("/qv/setupqv.exe.sig", testSign(c.signedAs));
    EXPECT_FALSE(INTERNETUPDATE(nullptr, true)) << c.what;
    EXPECT_EQ(captions(), c.captions) << c.what;
    EXPECT_FALSE(G().GLBEENDEN);
    EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "setupqv.exe")) << c.what;
    EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt")) << c.what;
  }
  // Gives a wrongly started installer time to write its marker before its absence is checked.
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(marker));
}

// Appending kVersionFileMax bytes to a valid list pushes it past the limit by the length of its
// real entries. The size box comes first, and nothing is kept.
TEST_F(Update, AnOversizedVersionFileIsCalledTooLarge) {
  serveSigned("/qv/version.txt", versionFile("20240101", "20231001", installer, "u") + QByteArray(kVersionFileMax, ';'));
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), (QStringList{QStringLiteral("Download-Größe"), QStringLiteral("ResponseHeader")}));
  EXPECT_TRUE(boxes().shown()[0].text.contains(QStringLiteral("Version.txt ist zu groß")));
  EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt"));
}

// Served without a signature file, so the page fails the signature check and is not saved.
TEST_F(Update, HtmlPageInsteadOfTheVersionFileIsRefused) {
  server.file("/qv/version.txt", "<!DOCTYPE HTML><html><body>Neue Adresse</body></html>");
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  EXPECT_EQ(captions(), (QStringList{QStringLiteral("Signaturprüfung"), QStringLiteral("ResponseHeader")}));
  EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt"));
}

// S and U are both older than P, so only the unreadable MINDEST_VERSION is reported. The date
// conversion's own box names its caller as "InternetUpdate 100".
TEST_F(Update, OldestVersionThatNamesNoDateIsReported) {
  serveSigned("/qv/version.txt", versionFile("20231001", "20231101", "s", "u") + "MINDEST_VERSION=irgendwann\r\n");
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  ASSERT_EQ(captions(), (QStringList{QStringLiteral("Datum in Funktion STRDate2Date"), QStringLiteral("Internet-Update")}));
  EXPECT_TRUE(boxes().shown()[0].text.endsWith(QStringLiteral("InternetUpdate 100")));
}

// U 20240202 is newer than S and P, so the update is offered. Answering No gives a second box with
// the date as dd.mm.yyyy, and the installer is never requested.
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

// Case three has U newest, but P 20231120 lies below M 20240101, so the setup is fetched first.
// The request goes to the lower-case name "updateqv.exe" although the setting reads
// "updateQV.exe".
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
    forgetStands();
    QFile::remove(marker);
    G().GLBEENDEN = false;
    QByteArray version = versionFile(c.setup, c.update, installer, installer);
    // An empty value adds no MINDEST_VERSION line at all.
    if (*c.mindest) version += "MINDEST_VERSION=" + QByteArray(c.mindest) + "\r\n";
    serveSigned("/qv/version.txt", version);
    serveSigned(c.path, installer);
    boxes().answer(desktop::Yes);
    EXPECT_TRUE(INTERNETUPDATE(nullptr, false)) << c.path.constData();
    EXPECT_TRUE(G().GLBEENDEN);
    ASSERT_EQ(captions(), (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Internet-Update")}));
    // The closing box names which installer was started.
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
  // 0777 and 0775 let the group write, and 0773 lets group and others write; each mode must stop
  // the check before any request and leave the folder empty.
  for (const int mode : {0777, 0775, 0773}) {
    SCOPED_TRACE(mode);
    boxes().clear();
    // Only the temp folder itself changes; the folders above it stay as they were.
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

// A version file saved with the UTF-8 mark (as editors do) is read: the
// newer setup it names is offered, never "ist aktuell". A list of which
// neither date can be read says so.
TEST_F(Update, TheVersionFileIsReadWithItsMarkOrCalledUnreadable) {
  // The lists are served signed, and answering No keeps the offered setup from being fetched. In
  // every case the second box must not claim the program is current.
  struct Case {
    const char* what;
    QByteArray version;
    QStringList captions;
    QString first;
  } cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + versionFile("20240101", "20231001", installer, "u"),
       {"Hinweis", "Internet-Update"},
       QStringLiteral("Es liegt ein neues Programm-Setup vom 01.01.2024 vor.\r\n")},
      {"no dates", "[VERSION]\r\nMINDEST_VERSION=20230404\r\n", {"Internet-Update", "Internet-Update"},
       QStringLiteral("Die Versions-Datei Version.txt kann nicht gelesen werden: sie nennt im Abschnitt [VERSION] "
                      "weder SETUP noch UPDATE.")},
      {"dates in another section", "[VERSIONEN]\r\nSETUP=20240101\r\nUPDATE=20231001\r\n",
       {"Internet-Update", "Internet-Update"},
       QStringLiteral("Die Versions-Datei Version.txt kann nicht gelesen werden: sie nennt im Abschnitt [VERSION] "
                      "weder SETUP noch UPDATE.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes().clear();
    serveSigned("/qv/version.txt", c.version);
    boxes().answer(desktop::No);
    EXPECT_FALSE(INTERNETUPDATE(nullptr, true));
    ASSERT_EQ(captions(), c.captions);
    EXPECT_TRUE(boxes().shown()[0].text.startsWith(c.first)) << boxes().shown()[0].text.toStdString();
    EXPECT_FALSE(boxes().shown()[1].text.contains(QStringLiteral("ist aktuell")));
  }
}

// A replayed older signed list would bring back the installer it named then
// (or keep newer ones from being offered): once a newer list was seen, an
// older one is refused with a box and nothing is fetched or started.
TEST_F(Update, AReplayedOlderListIsRefused) {
  const QByteArray oldSetup = installer;
  // S equals U, so nothing is offered, but its stands (20240601) are stored for the following
  // cases.
  const QByteArray newest = versionFile("20240601", "20240601", "s", "u");    // nothing to offer: same dates
  const QByteArray older = versionFile("20240101", "20231001", oldSetup, "u");  // would offer the old setup
  const QByteArray olderUpdate = versionFile("20240601", "20240301", "s", "u");
  const QString refused = QStringLiteral("Die Versions-Datei Version.txt des Servers ist älter als eine, die Sie schon "
                                         "erhalten haben:\r\n");
  const QString nothing = QStringLiteral("Sie wird nicht verwendet; es wird nichts herunter geladen oder gestartet.");
  // The cases run in order and share the stored stands. "the newest list again" passes because a
  // stand equal to the stored one is not older.
  struct Case {
    const char* what;
    QByteArray version;
    QStringList captions;
    QString text;  // of the first box
  } cases[] = {
      {"the newest list", newest, {"Internet-Update"}, QStringLiteral("Die Programm-Version 23/11/20 ist aktuell.\r\n")},
      {"an older list", older, {"Veraltete Versions-Datei"},
       refused + QStringLiteral("SETUP vom 01.01.2024, zuvor schon vom 01.06.2024.\r\n") + nothing},
      {"an older update date", olderUpdate, {"Veraltete Versions-Datei"},
       refused + QStringLiteral("UPDATE vom 01.03.2024, zuvor schon vom 01.06.2024.\r\n") + nothing},
      {"a list without the update date", "[VERSION]\r\nSETUP=20240601\r\n", {"Veraltete Versions-Datei"},
       refused + QStringLiteral("UPDATE vom (fehlt), zuvor schon vom 01.06.2024.\r\n") + nothing},
      {"the newest list again", newest, {"Internet-Update"},
       QStringLiteral("Die Programm-Version 23/11/20 ist aktuell.\r\n")},
  };
  // The old setup is served and signed, so only the refusal keeps it from being fetched.
  serveSigned("/qv/setupqv.exe", oldSetup);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes().clear();
    serveSigned("/qv/version.txt", c.version);
    boxes().answer(desktop::Yes);
    EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
    ASSERT_EQ(captions(), c.captions);
    EXPECT_TRUE(boxes().shown()[0].text.startsWith(c.text)) << boxes().shown()[0].text.toStdString();
    // A refused list is deleted from the temp folder.
    if (c.captions[0] == QLatin1String("Veraltete Versions-Datei")) {
      EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Version.txt"));
    }
  }
  EXPECT_FALSE(server.requested().contains("/qv/setupqv.exe"));
  EXPECT_FALSE(G().GLBEENDEN);
  EXPECT_FALSE(QFile::exists(marker));
  // The newest stands are kept in the user's settings.
  for (const char* entry : {"SETUP", "UPDATE"})
    EXPECT_EQ(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), standKeyPath(), QLatin1String(entry), false),
              QStringLiteral("20240601"));
}

// A stand of eight digits counts as yyyymmdd00, so "2024010200" ties with "20240102" and
// "2024010201" is newer. A non-stand, such as "2024-01-01", month 13 or nine digits, is older than
// every stand, and no stand is older than it.
TEST(UpdateRules, StandsOrderAsNumbers) {
  struct Case {
    const char *a, *b;
    bool older;
  } cases[] = {{"20240101", "20240102", true},    {"20240102", "20240101", false},   {"20240101", "20240101", false},
               {"2024010102", "20240102", true},  {"20240102", "2024010201", true},  {"2024010200", "20240102", false},
               {"2024010203", "2024010202", false}, {"", "20240101", true},          {"20240101", "", false},
               {"", "", false},                   {"2024-01-01", "20240101", true},  {"20240101", "abc", false},
               {"20241301", "20240101", true},    {"202401011", "20240101", true}};
  for (const auto& c : cases) EXPECT_EQ(standOlder(QLatin1String(c.a), QLatin1String(c.b)), c.older) << c.a << " " << c.b;
}

// What starts is checked as it lies in the private temp folder: the user's
// own plain file, one name, nobody else may write it, the digest of the list.
TEST(UpdateRules, OnlyTheCheckedFileIsStartable) {
  QTemporaryDir dir;
  const QByteArray program = "#!/bin/sh\nexit 0\n";
  const QByteArray digest = http::sha256Hex(program);
  const QString good = dir.filePath(QStringLiteral("good.exe"));
  writeFile(good, program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString open = dir.filePath(QStringLiteral("open.exe"));
  writeFile(open, program);
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  const QString linked = dir.filePath(QStringLiteral("link.exe"));
  ASSERT_TRUE(QFile::link(good, linked));
  const QString twoNames = dir.filePath(QStringLiteral("zwei.exe"));
  writeFile(twoNames, program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Gives the file a second name, so its link count is two.
  ASSERT_EQ(::link(QFile::encodeName(twoNames).constData(), QFile::encodeName(dir.filePath("zweiter")).constData()), 0);
  const QString other = dir.filePath(QStringLiteral("other.exe"));
  writeFile(other, "#!/bin/sh\nexit 1\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  struct Case {
    QString path;
    QByteArray digest;
    bool startable;
  } cases[] = {
      {good, digest, true},          {good, digest.toUpper(), true}, {good, QByteArray(64, 'a'), false},
      {good, QByteArray(), false},   {open, digest, false},          {linked, digest, false},
      {twoNames, digest, false},     {other, digest, false},         {dir.filePath("fehlt.exe"), digest, false},
  };
  for (const auto& c : cases) EXPECT_EQ(startableAsChecked(c.path, c.digest), c.startable) << c.path.toStdString();
  // The same file in a folder others may write is not started.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
  EXPECT_FALSE(startableAsChecked(good, digest));
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
  EXPECT_TRUE(startableAsChecked(good, digest));
}

// Between the download and the start a file swapped in the temp folder
// (which only the user can write) is not started.
TEST_F(Update, AFileSwappedAfterTheCheckIsNotStarted) {
  serveSigned("/qv/version.txt", versionFile("20231001", "20240202", installer, installer));
  serveSigned("/qv/updateqv.exe", installer);
  const QString saved = G().GCTEMPPFAD + "updateQV.exe";
  const QByteArray swapped = "#!/bin/sh\necho fremd > '" + marker.toUtf8() + "'\n";
  // The first "Internet-Update" box comes after the download and the offer. The action replaces
  // the saved file there with a script of the same owner permissions, so only its content and
  // identity differ from the checked file.
  desktop::setInteraction(std::make_unique<ActingBoxes>(QStringLiteral("Internet-Update"), [&] {
    QFile::remove(saved);
    writeFile(saved, swapped, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }));
  boxes().answer(desktop::Yes);
  EXPECT_FALSE(INTERNETUPDATE(nullptr, false));
  // The swap is caught before the start under "Signaturprüfung", and the swapped file is removed.
  EXPECT_EQ(captions(), (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Internet-Update"),
                                     QStringLiteral("Signaturprüfung")}));
  // Puts plain scripted boxes back after the captions have been read.
  desktop::setInteraction(std::make_unique<desktop::ScriptedInteraction>());
  EXPECT_FALSE(G().GLBEENDEN);
  // Waits so a wrongly started script would have had time to write the marker.
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_FALSE(QFile::exists(saved));
}
