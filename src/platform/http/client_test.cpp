// HTTP client against a local server: framings of the body, error pages,
// stalled and oversized bodies, refused certificates and connections; the
// Ed25519 signature check and the keyring fallback.
#include "platform/http/client.h"
#include "platform/http/keyring.h"
#include "platform/http/signature.h"
#include "testsupport/httpserver.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::Route;
using qv::test::TestHttpServer;

namespace {

const QString kHost = QStringLiteral("www.qv-test.invalid");

http::Request requestFor(const TestHttpServer& server, const QByteArray& path, bool secure = true) {
  http::Request r;
  r.host = kHost;
  r.path = QString::fromLatin1(path);
  r.secure = secure;
  r.timeoutMs = 5000;
  Q_UNUSED(server);
  return r;
}

QByteArray binaryBody() {
  QByteArray b;
  for (int i = 0; i < 70000; ++i) b += char(i * 7 % 256);
  return b;
}

} // namespace

TEST(HttpClient, BodiesArriveWholeInEveryFraming) {
  TestHttpServer server;
  server.mapHost(kHost);
  const QByteArray body = binaryBody();
  ASSERT_TRUE(body.contains('\0'));
  struct Case {
    const char* path;
    Route::Framing framing;
  } cases[] = {{"/len.bin", Route::Length}, {"/nolen.bin", Route::NoLength}, {"/chunked.bin", Route::Chunked}};
  for (const auto& c : cases) {
    Route r;
    r.body = body;
    r.framing = c.framing;
    server.route(c.path, r);
    const http::Response resp = http::get(requestFor(server, c.path));
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(resp.received()) << resp.errorText.toStdString();
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, body);
    EXPECT_TRUE(resp.rawHeader.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(resp.rawHeader.endsWith("\r\n\r\n"));
    EXPECT_EQ(resp.rawHeader.contains("Content-Length: 70000\r\n"), c.framing == Route::Length);
  }
}

TEST(HttpClient, ErrorPagesAreResponsesWithTheirStatus) {
  TestHttpServer server;
  server.mapHost(kHost);
  server.route("/boom", Route::page(500, "Internal Server Error", "<!DOCTYPE HTML><h1>Error 500</h1>"));
  const http::Response missing = http::get(requestFor(server, "/nothing.txt"));
  ASSERT_TRUE(missing.received());
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.rawHeader.startsWith("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_TRUE(missing.body.contains("Error 404"));
  const http::Response boom = http::get(requestFor(server, "/boom"));
  ASSERT_TRUE(boom.received());
  EXPECT_EQ(boom.status, 500);
  EXPECT_TRUE(boom.body.contains("Error 500"));
}

TEST(HttpClient, RequestCarriesHeadersAndCredentials) {
  TestHttpServer server;
  server.mapHost(kHost);
  server.file("/a.txt", "a");
  http::Request r = requestFor(server, "/a.txt");
  r.headers = {{"UserAgent", "ZURodorive"}};
  r.user = QStringLiteral("anna");
  r.password = QStringLiteral("geheim");
  ASSERT_TRUE(http::get(r).received());
  ASSERT_EQ(server.heads().size(), 1);
  const QByteArray head = server.heads().first();
  EXPECT_TRUE(head.startsWith("GET /a.txt HTTP/1.1\r\n"));
  EXPECT_TRUE(head.contains("\r\nUserAgent: ZURodorive"));
  EXPECT_TRUE(head.contains("\r\nAuthorization: Basic " + QByteArray("anna:geheim").toBase64()));
}

TEST(HttpClient, PlainHttpWhenNotSecure) {
  TestHttpServer server(TestHttpServer::Plain);
  server.mapHost(kHost);
  server.file("/p.txt", "plain");
  const http::Response resp = http::get(requestFor(server, "/p.txt", false));
  ASSERT_TRUE(resp.received()) << resp.errorText.toStdString();
  EXPECT_EQ(resp.body, "plain");
}

TEST(HttpClient, TransfersThatCannotEndWellGiveNoResponse) {
  TestHttpServer server;
  server.mapHost(kHost);
  Route stalled = Route::page(200, "OK", QByteArray(4000, 'x'));
  stalled.stall = true;
  server.route("/stalled", stalled);
  Route big = Route::page(200, "OK", QByteArray(5000, 'y'));
  server.route("/big", big);
  Route bigChunked = big;
  bigChunked.framing = Route::Chunked;
  server.route("/bigchunked", bigChunked);

  http::Request r = requestFor(server, "/stalled");
  r.timeoutMs = 300;
  http::Response resp = http::get(r);
  // The response began and then stopped: too slow, with what had come.
  EXPECT_EQ(resp.failure, http::Failure::TooSlow);
  EXPECT_TRUE(resp.body.isEmpty());
  EXPECT_TRUE(resp.rawHeader.isEmpty());
  EXPECT_EQ(resp.announcedLength, 4000);
  EXPECT_EQ(resp.receivedBytes, 2000);

  for (const char* path : {"/big", "/bigchunked"}) {
    http::Request limited = requestFor(server, path);
    limited.maxBytes = 1000;
    resp = http::get(limited);
    EXPECT_EQ(resp.failure, http::Failure::TooLarge) << path;
    EXPECT_TRUE(resp.body.isEmpty());
  }
}

TEST(HttpClient, AWholeTransferIsBoundByItsSizeAndALeastRate) {
  TestHttpServer server;
  server.mapHost(kHost);
  // One byte every 60 ms: never silent for the 400 ms between bytes, so only
  // the bound of the whole transfer ends it. 20 bytes take 1.2 s in all.
  Route drip = Route::page(200, "OK", QByteArray(20, 'd'));
  drip.dripMs = 60;
  server.route("/drip", drip);

  // Without a least rate the gap between bytes alone is looked at: the body comes whole.
  http::Request r = requestFor(server, "/drip");
  r.timeoutMs = 400;
  http::Response resp = http::get(r);
  ASSERT_TRUE(resp.received()) << resp.errorText.toStdString();
  EXPECT_EQ(resp.body, QByteArray(20, 'd'));

  // With 1,000 bytes a second after the first 400 ms, 20 bytes must have come
  // by 420 ms; at about 17 bytes a second they cannot.
  r.leastBytesPerSecond = 1000;
  resp = http::get(r);
  EXPECT_EQ(resp.failure, http::Failure::TooSlow) << resp.errorText.toStdString();
  EXPECT_FALSE(resp.received());
  EXPECT_TRUE(resp.body.isEmpty());

  // A cancel hook ends the request when it answers true.
  http::Request c = requestFor(server, "/drip");
  c.timeoutMs = 5000;
  int asked = 0;
  c.cancelled = [&asked] { return ++asked >= 3; };
  resp = http::get(c);
  EXPECT_EQ(resp.failure, http::Failure::Cancelled);
  EXPECT_GE(asked, 3);
  EXPECT_TRUE(resp.body.isEmpty());

  // A file that comes fast enough passes the same bound.
  server.route("/fast", Route::page(200, "OK", QByteArray(70000, 'f')));
  http::Request f = requestFor(server, "/fast");
  f.timeoutMs = 400;
  f.leastBytesPerSecond = 1000;
  resp = http::get(f);
  ASSERT_TRUE(resp.received()) << resp.errorText.toStdString();
  EXPECT_EQ(resp.body.size(), 70000);
}

// A server that holds the connection after fewer bytes than it announced is
// met by two rules at about the same moment: the time-out between bytes and
// the least rate of the whole transfer. Which one looks first must not decide
// the outcome: a stall after the response began is always too slow, a
// silence before any response always a time-out, with a least rate that
// fires long before the time-out and without any.
TEST(HttpClient, AStallEndsTheSameWayWhicheverRuleSeesItFirst) {
  TestHttpServer server;
  server.mapHost(kHost);
  Route held = Route::page(200, "OK", QByteArray(4000, 'x'));
  held.stall = true;  // Content-Length 4000, 2000 bytes sent, the connection held
  server.route("/held", held);
  Route silent;
  silent.silent = true;
  server.route("/silent", silent);
  struct Case {
    const char* path;
    qint64 leastRate;
    http::Failure failure;
    qint64 announced, received;
  } cases[] = {
      {"/held", 0, http::Failure::TooSlow, 4000, 2000},
      {"/held", 1000000, http::Failure::TooSlow, 4000, 2000},
      {"/held", 1000, http::Failure::TooSlow, 4000, 2000},
      {"/silent", 0, http::Failure::Timeout, -1, 0},
      {"/silent", 1000000, http::Failure::Timeout, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.leastRate));
    http::Request r = requestFor(server, c.path);
    r.timeoutMs = 300;
    r.leastBytesPerSecond = c.leastRate;
    const http::Response resp = http::get(r);
    EXPECT_EQ(resp.failure, c.failure) << resp.errorText.toStdString();
    EXPECT_EQ(resp.announcedLength, c.announced);
    EXPECT_EQ(resp.receivedBytes, c.received);
    EXPECT_FALSE(resp.received());
  }
}

TEST(HttpClient, UntrustedCertificateIsRefused) {
  TestHttpServer server(TestHttpServer::Untrusted);
  server.mapHost(kHost);
  server.file("/x", "x");
  const http::Response resp = http::get(requestFor(server, "/x"));
  EXPECT_EQ(resp.failure, http::Failure::Secure);
  EXPECT_TRUE(resp.body.isEmpty());
  EXPECT_TRUE(resp.rawHeader.isEmpty());
}

TEST(HttpClient, RefusedConnection) {
  int freePort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    freePort = probe.serverPort();
  }
  auto previous = http::setHostMap([freePort](const QString&, http::Redirect* to) {
    to->address = QStringLiteral("127.0.0.1");
    to->port = freePort;
    return true;
  });
  http::Request r;
  r.host = kHost;
  r.path = QStringLiteral("/x");
  const http::Response resp = http::get(r);
  http::setHostMap(previous);
  EXPECT_EQ(resp.failure, http::Failure::CannotConnect);
}

TEST(Signature, OnlyTheUntouchedFileUnderTheRightKeyVerifies) {
  const QByteArray data = "[VERSION]\r\nSETUP=20240101\r\n";
  const QByteArray sig = test::testSign(data);
  ASSERT_EQ(sig.size(), 64);
  const QByteArray key = test::testPublicKey();
  EXPECT_TRUE(http::verifyEd25519(data, sig, key));
  QByteArray changed = data;
  changed[3] = changed[3] ^ 1;
  QByteArray badSig = sig;
  badSig[10] = badSig[10] ^ 0x40;
  struct Case {
    const char* what;
    QByteArray data, sig, key;
  } refused[] = {
      {"changed byte", changed, sig, key},
      {"changed signature", data, badSig, key},
      {"other key", data, test::testSign(data, QStringLiteral("other.key")), key},
      {"short signature", data, sig.left(63), key},
      {"empty signature", data, QByteArray(), key},
      {"no key", data, sig, QByteArray()},
      {"garbage key", data, sig, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"},
      {"certificate as key", data, sig, test::testData(QStringLiteral("ca.pem"))},
  };
  for (const auto& c : refused) EXPECT_FALSE(http::verifyEd25519(c.data, c.sig, c.key)) << c.what;
}

TEST(Signature, Sha256) {
  EXPECT_EQ(http::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Keyring, MemoryKeyringStoresAndClears) {
  http::MemoryKeyring k;
  EXPECT_FALSE(k.load(QStringLiteral("ProxyPW")).has_value());
  EXPECT_TRUE(k.store(QStringLiteral("ProxyPW"), QStringLiteral("sehr geheim 12345")));
  EXPECT_EQ(k.load(QStringLiteral("ProxyPW")).value_or(QString()), QStringLiteral("sehr geheim 12345"));
  EXPECT_TRUE(k.store(QStringLiteral("ProxyPW"), QString()));
  EXPECT_FALSE(k.load(QStringLiteral("ProxyPW")).has_value());
}
