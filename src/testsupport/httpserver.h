#pragma once
// A small web server on 127.0.0.1 for the tests of downloads: plain HTTP or
// HTTPS with a certificate of the test CA (or an untrusted one). It runs on
// the test's thread; the client's wait lets it answer. A host name can be
// mapped to it, so the code under test asks for its real server name.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QTcpServer;

namespace qv::test {

struct Route {
  int status = 200;
  QByteArray reason = "OK";
  QByteArray body;
  enum Framing { Length, NoLength, Chunked } framing = Length;
  qint64 declaredLength = -1;   // a Content-Length other than the body's (-1: the body's)
  bool stall = false;           // sends the head and part of the body, then waits forever
  bool silent = false;          // reads the request and never answers (the connection stays open)
  int dripMs = 0;               // sends the body one byte every dripMs milliseconds (never silent for longer)
  QList<QPair<QByteArray, QByteArray>> headers = {};

  static Route page(int status, const QByteArray& reason, const QByteArray& body) {
    Route r;
    r.status = status;
    r.reason = reason;
    r.body = body;
    return r;
  }
};

class TestHttpServer {
public:
  enum Tls { Plain, Trusted, Untrusted };
  explicit TestHttpServer(Tls tls = Trusted);
  ~TestHttpServer();

  int port() const;
  // Answers requests for the path (compared exactly); other paths get a 404 HTML page.
  void route(const QByteArray& path, const Route& route);
  void file(const QByteArray& path, const QByteArray& body) { route(path, Route::page(200, "OK", body)); }
  // The request paths received, in order.
  QList<QByteArray> requested() const;
  // The request heads received, in order.
  QList<QByteArray> heads() const;

  // Maps host (any case) to this server for the HTTP layer and trusts the
  // test CA; undone when the server ends.
  void mapHost(const QString& host);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Test keys and certificates of testdata/.
QByteArray testData(const QString& name);
// The PEM public key whose private key is testData("sign.key").
inline QByteArray testPublicKey() { return testData(QStringLiteral("sign.pub")); }
// Signature of data with testData("sign.key") (or another key file).
QByteArray testSign(const QByteArray& data, const QString& keyFile = QStringLiteral("sign.key"));

} // namespace qv::test
