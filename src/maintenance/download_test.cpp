// File download: the page and response checks as tables of cases, and whole
// downloads against the local HTTPS server, where only a complete, signed
// file of the right length is put in place.
#include "dialogs/warte_wnd.h"
#include "maintenance/update_testing.h"
#include "maintenance/winhttp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using namespace qv;
using namespace qv::test;

// Each body goes through PAGETEST. The table expects a refusal only for an empty body, or for a
// body that opens with an HTML doctype in any letter case and names an error; with both 404 and
// 500 present, the 404 text is expected. An error number without a doctype, and binary data, pass.
TEST(DownloadChecks, PageTest) {
  // For a refusal, the caption and the end of the text of the one expected box.
  struct Case {
    QByteArray body;
    bool ok;
    const char* caption;
    const char* tail;
  } cases[] = {
      {"", false, "Download-PageTest", "ist leer oder nicht vorhanden."},
      {"<!doctype html><h1>Error 401</h1>", false, "Fehler beim Setup-Download",
       "Die Datei v.txt kann nur mit Benutzername und Passwort herunter geladen werden."},
      {"<!DOCTYPE HTML><p>ERROR 404 ERROR 500</p>", false, "Fehler beim Setup-Download",
       "Die Datei v.txt konnte nicht im angegebenen Pfad gefunden werden."},
      {"<!DOCTYPE html>error 500", false, "Fehler beim Setup-Download",
       "Die Datei v.txt wurde nicht herunter geladen. Unbekannter Server-Fehler."},
      {"<!DOCTYPE HTML><p>Willkommen</p>", true, nullptr, nullptr},
      {"ERROR 404 ohne Seitenkopf", true, nullptr, nullptr},
      {QByteArray("MZ\0\0binary", 10), true, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The recorded boxes are cleared so that the counts below refer to this case alone.
    boxes().clear();
    EXPECT_EQ(PAGETEST(nullptr, c.body, QStringLiteral("v.txt")), c.ok) << c.body.constData();
    if (c.ok) {
      // A body that passes shows no box at all.
      EXPECT_TRUE(boxes().shown().isEmpty());
    } else {
      // ASSERT stops the case before shown()[0] could be read from an empty list.
      ASSERT_EQ(boxes().shown().size(), 1);
      EXPECT_EQ(boxes().shown()[0].caption, QLatin1String(c.caption));
      EXPECT_TRUE(boxes().shown()[0].text.endsWith(QString::fromUtf8(c.tail))) << boxes().shown()[0].text.toStdString();
    }
  }
}

// RESPONSETEST expectations: an empty header is refused on its own. The status line must be
// "HTTP/1.1 200" followed by a blank or the line end, so "2000" fails, with any reason text
// allowed. Content-Length is found in any letter case, and a missing one passes. The
// "Content-Length:3" row, with no blank after the colon, is expected to be refused.
TEST(DownloadChecks, ResponseTest) {
  struct Case {
    const char* header;
    QByteArray body;
    bool ok;
    // Compared only for the refused rows.
    const char* caption;
  } cases[] = {
      {"", "abc", false, "Download-ResponseTest"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "abc", true, nullptr},
      {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", "abc", true, nullptr},
      {"HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n", "abc", false, "ResponseTest- Fehler "},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 3\r\n\r\n", "abc", true, nullptr},
      {"HTTP/1.1 200 OK\r\nContent-Length:3\r\n\r\n", "abc", false, "ResponseTest- Fehler "},
      {"HTTP/1.1 200\r\nContent-Length: 3\r\n\r\n", "abc", true, nullptr},
      {"HTTP/1.1 200 Alles gut\r\n\r\n", "abc", true, nullptr},
      {"HTTP/1.1 404 Not Found\r\n\r\n", "abc", false, "ResponseTest-Meldung"},
      {"HTTP/1.1 2000 OK\r\n\r\n", "abc", false, "ResponseTest-Meldung"},
      {"Kein Status 200 OK\r\n\r\n", "abc", false, "ResponseTest-Meldung"},
  };
  for (const auto& c : cases) {
    boxes().clear();
    EXPECT_EQ(RESPONSETEST(nullptr, QString::fromLatin1(c.header), c.body, QStringLiteral("x/v.txt")), c.ok)
        << c.header;
    if (!c.ok) {
      ASSERT_EQ(boxes().shown().size(), 1);
      EXPECT_EQ(boxes().shown()[0].caption, QLatin1String(c.caption));
    }
  }
  boxes().clear();
  // Only the part after the last '/' of the path appears in the text ("ordner/v.txt" gives
  // "v.txt").
  RESPONSETEST(nullptr, QStringLiteral("HTTP/1.1 404 Not Found\r\n\r\n"), "x", QStringLiteral("ordner/v.txt"));
  // The status line is expected in capitals between '>' and '<', its 22 characters followed by 28
  // blanks.
  EXPECT_EQ(boxes().shown()[0].text,
            QStringLiteral("v.txt\r\nDie Datei konnte nicht gefunden, bzw. geladen werden\r\n>HTTP/1.1 404 NOT FOUND") +
                QString(28, u' ') + u'<');
  boxes().clear();
  // Body of 3 bytes against a declared 9; the text names both lengths and then repeats the header.
  RESPONSETEST(nullptr, QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"), "abc", QStringLiteral("v.txt"));
  EXPECT_TRUE(boxes().shown()[0].text.startsWith(
      QStringLiteral("Die Länge der Datei 3 entspricht nicht dem Datei-Header  9!\r\nFerhlerhafter Download!\r\n\r\n"
                     "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n")));
}

// Stored TimeOut values: empty or blank gives 20 s; a positive whole number is taken as it stands;
// zero, negative or not wholly digits ("7x") gives 30 s.
TEST(DownloadChecks, TimeOutTexts) {
  struct Case {
    const char* stored;
    int seconds;
  } cases[] = {{"", 20}, {"  ", 20}, {"5", 5}, {"45", 45}, {"0", 30}, {"-3", 30}, {"abc", 30}, {"7x", 30}};
  for (const auto& c : cases) EXPECT_EQ(downloadTimeoutSeconds(QLatin1String(c.stored)), c.seconds) << c.stored;
}

class Download : public UpdateServerTest {
protected:
  // Files are joined onto this path without a separator, as in target() + "SetupQV.EXE", so the
  // temp path must end in one.
  QString target() const { return G().GCTEMPPFAD; }
  // Every download goes to kUpdateHost; a case that gives no DownloadCheck uses the default one.
  bool download(const QString& path, const QString& name, const DownloadCheck& check = {}) {
    return DOWNLOAD_DATEI(nullptr, kUpdateHost, path, target(), name, check);
  }
  // Hidden files are listed too, so a hidden file left behind also fails the emptiness checks.
  QStringList leftFiles() const { return QDir(target()).entryList(QDir::Files | QDir::Hidden); }
};

// The file is asked for as "/qv/SetupQV.EXE" but served under the lower-case path. The expected
// requests show the path lowered before it is sent, while the stored file keeps the caller's
// spelling.
TEST_F(Download, SignedFileIsStoredUnderTheCallersName) {
  // The length is given because the literal holds a NUL byte that would otherwise end it.
  QByteArray body("MZ\0\x01 setup program", 18);
  serveSigned("/qv/setupqv.exe", body);
  EXPECT_TRUE(download(QStringLiteral("/qv/SetupQV.EXE"), QStringLiteral("SetupQV.EXE")));
  EXPECT_EQ(readFile(target() + "SetupQV.EXE"), body);
  EXPECT_EQ(leftFiles(), QStringList{QStringLiteral("SetupQV.EXE")});
  // Exactly two requests are expected, the file first and then its ".sig".
  EXPECT_EQ(server.requested(), (QList<QByteArray>{"/qv/setupqv.exe", "/qv/setupqv.exe.sig"}));
  EXPECT_TRUE(server.heads()[0].contains("\r\nUserAgent: ZURodorive"));
  EXPECT_TRUE(captions().isEmpty()) << captions().join(u',').toStdString();
}

// Every refusal must return false, show the listed captions in that order and leave the target
// folder empty.
TEST_F(Download, RefusedDownloadsLeaveNothingNew) {
  const QByteArray body = "[VERSION]\r\nSETUP=20991231\r\n";
  serveSigned("/qv/good.txt", body);
  // Signed with another key than the one the downloader checks against.
  serveSigned("/qv/otherkey.txt", body, QStringLiteral("other.key"));
  server.file("/qv/unsigned.txt", body);
  QByteArray changed = body;
  // Index 12 is the 'E' of SETUP, so the served bytes no longer match the signature made over the
  // original body.
  changed[12] = 'X';
  server.file("/qv/changed.txt", changed);
  server.file("/qv/changed.txt.sig", testSign(body));
  const QByteArray html = "<!DOCTYPE HTML><html><body>Wartungsarbeiten</body></html>";
  // An HTML page without an error number passes the page check; with no ".sig" served for it, the
  // signature check is expected to refuse it.
  server.file("/qv/page.txt", html);
  Route shortBody = Route::page(200, "OK", body);
  // Declares four bytes fewer than the body holds; the table expects a signature refusal here,
  // while ten bytes too many (long.txt) is expected to fail the page check.
  shortBody.declaredLength = body.size() - 4;
  server.route("/qv/short.txt", shortBody);
  server.file("/qv/short.txt.sig", testSign(body));
  Route longDecl = Route::page(200, "OK", body);
  longDecl.declaredLength = body.size() + 10;
  server.route("/qv/long.txt", longDecl);
  server.file("/qv/long.txt.sig", testSign(body));

  struct Case {
    const char* path;
    QStringList captions;
    // The first field is a size limit, kDownloadMax by default; the 10-byte case below trips it,
    // giving "Download-Größe".
    DownloadCheck check;
  } cases[] = {
      {"/qv/otherkey.txt", {"Signaturprüfung", "ResponseHeader"}, {}},
      {"/qv/unsigned.txt", {"Signaturprüfung", "ResponseHeader"}, {}},
      {"/qv/changed.txt", {"Signaturprüfung", "ResponseHeader"}, {}},
      {"/qv/page.txt", {"Signaturprüfung", "ResponseHeader"}, {}},
      {"/qv/short.txt", {"Signaturprüfung", "ResponseHeader"}, {}},
      {"/qv/long.txt", {"Download-PageTest", "ResponseHeader"}, {}},
      {"/qv/missing.txt", {"Fehler beim Setup-Download", "ResponseHeader"}, {}},
      {"/qv/good.txt", {"Signaturprüfung", "ResponseHeader"}, {kDownloadMax, QByteArray(64, 'a')}},
      {"/qv/good.txt", {"Download-Größe", "ResponseHeader"}, {10, {}}},
  };
  for (const auto& c : cases) {
    boxes().clear();
    // Every case stores under the same name, Version.txt, which must not exist afterwards.
    EXPECT_FALSE(download(QString::fromLatin1(c.path), QStringLiteral("Version.txt"), c.check)) << c.path;
    EXPECT_EQ(captions(), c.captions) << c.path;
    EXPECT_TRUE(leftFiles().isEmpty()) << c.path << leftFiles().join(u',').toStdString();
  }
  // A file above the limit is called too large, not missing or empty.
  EXPECT_EQ(boxes().shown()[0].text, QStringLiteral("Die herunter zu ladene Datei Version.txt ist zu groß (mehr als 10 Bytes).\r\n"
                                                    "Sie wurde verworfen und wird nicht verwendet."));
}

TEST_F(Download, ADownloadIsBoundAsAWhole) {
  // A server that sends one byte every 150 ms: never silent for the time-out
  // of 1 s, but the 100 bytes would take 15 s. The least rate of 32 KB a
  // second after the first second ends it at once.
  SAVEREG_HKCU(QStringLiteral("TimeOut"), QStringLiteral("1"));
  const QByteArray body(100, 'v');
  Route drip = Route::page(200, "OK", body);
  drip.dripMs = 150;
  server.route("/qv/drip.txt", drip);
  server.file("/qv/drip.txt.sig", testSign(body));
  EXPECT_FALSE(download(QStringLiteral("/qv/drip.txt"), QStringLiteral("Version.txt")));
  // ASSERT keeps the text check below from reading a box that was never shown.
  ASSERT_EQ(captions(), (QStringList{QStringLiteral("Download-Zeitlimit"), QStringLiteral("ResponseHeader")}));
  EXPECT_TRUE(boxes().shown()[0].text.startsWith(
      QStringLiteral("Die Datei Version.txt kam nicht in der erlaubten Zeit an (TimeOut 1 s, danach mindestens 32 KB/s).")));
  EXPECT_TRUE(leftFiles().isEmpty());
}

// Each stall is called what it is: a time-out of the download, never a
// missing connection or a bad signature, whichever of the two rules (the
// time-out between bytes, the least rate) saw it first; a server that held
// the connection after fewer bytes than it announced is named with both.
TEST_F(Download, AStallIsATimeOutOfTheDownload) {
  SAVEREG_HKCU(QStringLiteral("TimeOut"), QStringLiteral("1"));
  const QByteArray body(100, 'v');
  Route held = Route::page(200, "OK", body);
  held.stall = true;  // announces 100 bytes, sends 50 and holds the connection
  server.route("/qv/held.txt", held);
  server.file("/qv/held.txt.sig", testSign(body));

  // The file itself is served whole; only its signature stalls.
  server.file("/qv/sigheld.txt", body);
  Route heldSignature = Route::page(200, "OK", testSign(body));
  heldSignature.stall = true;  // 32 of the signature's 64 bytes
  server.route("/qv/sigheld.txt.sig", heldSignature);

  server.file("/qv/sigsilent.txt", body);
  // The expected text for this route has no byte-count line, unlike the two held routes, since
  // nothing was announced.
  Route silentSignature;
  silentSignature.silent = true;
  server.route("/qv/sigsilent.txt.sig", silentSignature);

  // Text pieces shared by all three expected messages.
  const QString limits = QStringLiteral(" kam nicht in der erlaubten Zeit an (TimeOut 1 s, danach mindestens 32 KB/s).\r\n");
  const QString dropped = QStringLiteral("Sie wurde verworfen und wird nicht verwendet.");
  struct Case {
    const char* path;
    QString text;
  } cases[] = {
      {"/qv/held.txt", QStringLiteral("Die Datei Version.txt") + limits +
                           QStringLiteral("Es kamen nur 50 der angekündigten 100 Bytes.\r\n") + dropped},
      {"/qv/sigheld.txt", QStringLiteral("Die Signatur der Datei Version.txt") + limits +
                              QStringLiteral("Es kamen nur 32 der angekündigten 64 Bytes.\r\n") + dropped},
      {"/qv/sigsilent.txt", QStringLiteral("Die Signatur der Datei Version.txt") + limits + dropped},
  };
  // Twice each: the outcome never depends on which rule looked first.
  for (int round = 0; round < 2; ++round) {
    // The same three cases again in the second round.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      boxes().clear();
      EXPECT_FALSE(download(QString::fromLatin1(c.path), QStringLiteral("Version.txt")));
      ASSERT_EQ(captions(), (QStringList{QStringLiteral("Download-Zeitlimit"), QStringLiteral("ResponseHeader")}));
      EXPECT_EQ(boxes().shown()[0].text, c.text);
      EXPECT_TRUE(leftFiles().isEmpty());
    }
  }
}

// The file is written beside its name and renamed into place: a link
// planted at the name is replaced, its target never written; the file is
// the user's alone (and may run when it is a program).
TEST_F(Download, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  const QByteArray body("MZ\0\x01 setup program", 18);
  serveSigned("/qv/setupqv.exe", body);
  // The victim lies outside the target folder, where the planted link points.
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  struct Case {
    bool executable;
    QFile::Permissions mode;
  } cases[] = {{false, QFile::ReadOwner | QFile::WriteOwner},
               {true, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    // Rewritten each round so that any write through the link would show.
    writeFile(victim, "meins");
    // QFile::link fails when the name exists, so the file stored in the previous round is removed
    // first.
    QFile::remove(target() + "SetupQV.EXE");
    ASSERT_TRUE(QFile::link(victim, target() + "SetupQV.EXE"));
    DownloadCheck check;
    check.executable = c.executable;
    EXPECT_TRUE(download(QStringLiteral("/qv/setupqv.exe"), QStringLiteral("SetupQV.EXE"), check));
    // The link's target keeps its old content.
    EXPECT_EQ(readFile(victim), "meins");
    const QFileInfo stored(target() + "SetupQV.EXE");
    EXPECT_FALSE(stored.isSymLink());
    EXPECT_EQ(readFile(stored.filePath()), body);
    // Even in the executable round, the victim never gains the owner's execute bit.
    EXPECT_EQ(QFile::permissions(victim) & QFile::ExeOwner, QFile::Permissions());
    // All nine permission bits are masked, so no group or other bit may be set beyond the owner's.
    EXPECT_EQ(stored.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                      QFile::ExeOther),
              c.mode);
    EXPECT_EQ(leftFiles(), QStringList{QStringLiteral("SetupQV.EXE")});
  }
}

TEST_F(Download, TheWaitBoxCancelsADownload) {
  const QByteArray body(100, 'v');
  Route drip = Route::page(200, "OK", body);
  drip.dripMs = 150;
  server.route("/qv/drip.txt", drip);
  server.file("/qv/drip.txt.sig", testSign(body));
  // The user presses "Abbrechen" in the wait box while the file comes.
  QString boxText;
  QTimer press;
  // The timer lives on this thread, so it fires only while DOWNLOAD_DATEI processes events during
  // the transfer.
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = dynamic_cast<WARTE_WND*>(w);
      // Other top-level widgets, hidden boxes and boxes already cancelled are skipped, so each box
      // is clicked once.
      if (!box || !box->isVisible() || box->cancelled()) continue;
      boxText = box->text();
      EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
      // The cancel button is looked up by its control name.
      if (auto* b = box->controlAs<QPushButton>(QStringLiteral("PSHABBRUCH"))) b->click();
    }
  });
  press.start(100);
  EXPECT_FALSE(download(QStringLiteral("/qv/drip.txt"), QStringLiteral("Version.txt")));
  press.stop();
  EXPECT_EQ(boxText, QStringLiteral("Internetverbindung\r\nPrüfung auf Updates"));
  // A cancel shows only its own box, without the "ResponseHeader" box that follows the failures
  // above.
  EXPECT_EQ(captions(), QStringList{QStringLiteral("Download abgebrochen")});
  EXPECT_TRUE(leftFiles().isEmpty());
}

TEST_F(Download, UnreachableServer) {
  // The server is created only to get a port, then deleted so that nothing listens there.
  TestHttpServer* gone = new TestHttpServer;
  gone->mapHost(QStringLiteral("www.weg.invalid"));
  const int port = gone->port();
  delete gone;
  auto previous = http::setHostMap([port](const QString&, http::Redirect* to) {
    to->address = QStringLiteral("127.0.0.1");
    to->port = port;
    return true;
  });
  EXPECT_FALSE(DOWNLOAD_DATEI(nullptr, QStringLiteral("www.weg.invalid"), QStringLiteral("/v.txt"), target(),
                              QStringLiteral("v.txt")));
  // The earlier host map is restored so that later tests reach their own servers.
  http::setHostMap(previous);
  // An unreachable host is expected to surface as an empty page, under "Download-PageTest".
  EXPECT_EQ(captions(), (QStringList{QStringLiteral("Download-PageTest"), QStringLiteral("ResponseHeader")}));
  EXPECT_TRUE(leftFiles().isEmpty());
}

// applyStoredProxy moves a ProxyPW found in the settings into the keyring and clears it there.
// With ProxyOK TRUE the stored host:port is used; with FALSE the system proxy is used.
TEST_F(Download, ProxyPasswordMovesFromTheSettingsIntoTheKeyring) {
  SAVEREG_HKCU(QStringLiteral("ProxyPW"), QStringLiteral("alt-geheim"));
  SAVEREG_HKCU(QStringLiteral("Proxy"), QStringLiteral("proxy.firma.invalid:3128"));
  SAVEREG_HKCU(QStringLiteral("ProxyOK"), QStringLiteral("TRUE"));
  applyStoredProxy(nullptr);
  EXPECT_EQ(http::proxy().password, QStringLiteral("alt-geheim"));
  EXPECT_EQ(http::proxy().hostPort, QStringLiteral("proxy.firma.invalid:3128"));
  EXPECT_FALSE(http::proxy().useSystem);
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("ProxyPW"), false), QString());
  EXPECT_EQ(http::keyring().load(QStringLiteral("ProxyPW")).value_or(QString()), QStringLiteral("alt-geheim"));
  SAVEREG_HKCU(QStringLiteral("ProxyOK"), QStringLiteral("FALSE"));
  applyStoredProxy(nullptr);
  EXPECT_TRUE(http::proxy().useSystem);
  // Resets the proxy so that later tests start without one.
  http::setProxy({});
}

// Names for WinHTTP error numbers: a number outside the table reads "UNKNOWN_ERROR n", and 12000
// is the base.
TEST(WinHttp, ErrorNamesAndFailures) {
  struct Case {
    std::uint32_t number;
    const char* name;
  } names[] = {{5, "UNKNOWN_ERROR 5"},
               {12005, "WINHTTP_INVALID_URL"},
               {12000, "WINHTTP_ERROR_BASE"},
               {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED"},
               {12186, "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY"}};
  for (const auto& c : names) EXPECT_EQ(winHttpErrorName(c.number), QLatin1String(c.name));

  TestHttpServer server;
  server.mapHost(kUpdateHost);
  WINHTTP w;
  w.USESSL(true);
  w.TIMEOUT(0);
  EXPECT_EQ(w.timeoutMs(), 0u);  // the default time-out applies, never an unbounded wait
  const QByteArray page = w.GETURL(kUpdateHost, QStringLiteral("/fehlt.txt"));
  // A 404 comes back as a page with its header, and ERRORCALL stays empty: an HTTP error status is
  // not a failed call.
  EXPECT_TRUE(page.contains("Error 404"));
  EXPECT_TRUE(w.RESPONSEHEADER().startsWith(QStringLiteral("HTTP/1.1 404 Not Found\r\n")));
  EXPECT_TRUE(w.ERRORCALL.isEmpty());

  // With a certificate that is not trusted, the request fails in WinHttpSendRequest with 12175,
  // giving no page and no header.
  TestHttpServer untrusted(TestHttpServer::Untrusted);
  untrusted.mapHost(kUpdateHost);
  WINHTTP u;
  u.USESSL(true);
  EXPECT_TRUE(u.GETURL(kUpdateHost, QStringLiteral("/x")).isEmpty());
  EXPECT_TRUE(u.RESPONSEHEADER().isEmpty());
  EXPECT_EQ(u.ERRORCALL, QStringLiteral("WinHttpSendRequest"));
  EXPECT_EQ(u.ERRORNUMBER, 12175u);
  EXPECT_EQ(u.ERRORMESSAGE, QStringLiteral("ERROR_WINHTTP_SECURE_FAILURE"));
}
