/*
 * Serves canned HTTP answers for download tests from a QTcpServer subclass that wraps each
 * accepted connection in a QSslSocket, which is encrypted unless the mode is Plain. Incoming bytes
 * are buffered until the blank line ending the request head. The head and its path are then
 * recorded, and the path is looked up exactly in the route table. The answer is written as the
 * Route asks: silent, stalled, dripped, chunked or whole. TestHttpServer owns the server through
 * Impl, and mapHost redirects a host name to it until destruction restores the earlier host map.
 */
#include "testsupport/httpserver.h"

#include "platform/http/client.h"
#include "platform/http/signature.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv::test {

// A missing file records a non-fatal gtest failure and answers an empty array, so the test goes on
// and fails later where the data is used.
QByteArray testData(const QString& name) {
  QFile f(QStringLiteral(QV_TESTSUPPORT_DATA "/") + name);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing test data " << name.toStdString();
    return {};
  }
  return f.readAll();
}

QByteArray testSign(const QByteArray& data, const QString& keyFile) {
  return http::signEd25519(data, testData(keyFile));
}

namespace {

class Server : public QTcpServer {
public:
  TestHttpServer::Tls tls = TestHttpServer::Trusted;
  QSslCertificate cert;
  QSslKey key;
  QHash<QByteArray, Route> routes;
  QList<QByteArray> paths, heads;

protected:
  void incomingConnection(qintptr handle) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
      delete socket;
      return;
    }
    auto buffer = std::make_shared<QByteArray>();
    // The buffer is shared with the lambda so it lives as long as the connection; only the head is
    // used, and the buffer is cleared after it, so any request body is dropped.
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer->left(end);
      buffer->clear();
      answer(socket, head);
    });
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
      socket->abort();
    });
    // Peer verification is off because clients present no certificate; in Plain mode the
    // QSslSocket simply stays unencrypted.
    if (tls != TestHttpServer::Plain) {
      socket->setLocalCertificate(cert);
      socket->setPrivateKey(key);
      socket->setPeerVerifyMode(QSslSocket::VerifyNone);
      socket->startServerEncryption();
    }
  }

private:
  void answer(QSslSocket* socket, const QByteArray& head) {
    heads += head;
    // For "GET /a HTTP/1.1" the words are GET, /a and HTTP/1.1, giving "/a"; a request line
    // without a space yields an empty path.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = words.value(1);
    paths += path;
    Route r;
    auto it = routes.constFind(path);
    if (it != routes.constEnd()) {
      r = *it;
    } else {
      r.status = 404;
      r.reason = "Not Found";
      r.body = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head><title>404 Not Found</title></head>"
               "<body><h1>Error 404</h1><p>The requested URL was not found on this server.</p></body></html>\n";
    }
    // A silent route still records the head and path above, but writes nothing and leaves the
    // socket open.
    if (r.silent) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status);
    if (!r.reason.isEmpty()) out += ' ' + r.reason;
    out += "\r\nConnection: close\r\n";
    for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
    // A stall always declares a length, even with NoLength or Chunked framing, so the client
    // waits; a 10-byte body declares 10 and sends 5.
    if (r.framing == Route::Length || r.stall)
      out += "Content-Length: " + QByteArray::number(r.declaredLength >= 0 ? r.declaredLength : r.body.size()) + "\r\n";
    if (r.framing == Route::Chunked) out += "Transfer-Encoding: chunked\r\n";
    out += "\r\n";
    if (r.stall) {
      socket->write(out + r.body.left(r.body.size() / 2));
      return;  // the rest never comes
    }
    // Chunked framing ignores dripMs. The timer is a child of the socket, so it dies with the
    // socket; after the last byte it stops and closes.
    if (r.dripMs > 0 && r.framing != Route::Chunked) {
      socket->write(out);
      auto* drip = new QTimer(socket);
      auto sent = std::make_shared<qsizetype>(0);
      const QByteArray body = r.body;
      QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body] {
        if (*sent >= body.size()) {
          drip->stop();
          socket->disconnectFromHost();
          return;
        }
        socket->write(body.mid((*sent)++, 1));
      });
      drip->start(r.dripMs);
      return;
    }
    if (r.framing == Route::Chunked) {
      // A 2500-byte body becomes chunks of size 3e8, 3e8 and 1f4 in hex, followed by the
      // terminating zero chunk.
      for (qsizetype at = 0; at < r.body.size(); at += 1000) {
        const QByteArray part = r.body.mid(at, 1000);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
      }
      out += "0\r\n\r\n";
    } else {
      out += r.body;
    }
    socket->write(out);
    socket->disconnectFromHost();
  }
};

} // namespace

struct TestHttpServer::Impl {
  Server server;
  bool mapped = false;
  http::HostMap previous;
};

TestHttpServer::TestHttpServer(Tls tls) : d(std::make_unique<Impl>()) {
  d->server.tls = tls;
  if (tls != Plain) {
    // Trusted loads server.pem and server.key, Untrusted loads untrusted.*; both keys are read as
    // EC.
    const QString base = tls == Trusted ? QStringLiteral("server") : QStringLiteral("untrusted");
    d->server.cert = QSslCertificate(testData(base + QStringLiteral(".pem")));
    d->server.key = QSslKey(testData(base + QStringLiteral(".key")), QSsl::Ec);
    EXPECT_FALSE(d->server.cert.isNull());
    EXPECT_FALSE(d->server.key.isNull());
  }
  // Port 0 lets the system choose a free port, which port() reports.
  EXPECT_TRUE(d->server.listen(QHostAddress::LocalHost, 0));
}

TestHttpServer::~TestHttpServer() {
  if (d->mapped) {
    http::setHostMap(d->previous);
    http::setExtraCaCertificates({});
  }
}

int TestHttpServer::port() const { return d->server.serverPort(); }

void TestHttpServer::route(const QByteArray& path, const Route& route) { d->server.routes.insert(path, route); }

QList<QByteArray> TestHttpServer::requested() const { return d->server.paths; }
QList<QByteArray> TestHttpServer::heads() const { return d->server.heads; }

void TestHttpServer::mapHost(const QString& host) {
  const QString name = host.toLower();
  const int p = port();
  auto previous = http::setHostMap([name, p](const QString& h, http::Redirect* to) {
    if (h != name) return false;
    to->address = QStringLiteral("127.0.0.1");
    to->port = p;
    return true;
  });
  // Only the first call keeps the earlier map, so destruction restores the map from before any
  // mapping; each call replaces the map with one knowing only the newest host.
  if (!d->mapped) d->previous = previous;
  d->mapped = true;
  http::setExtraCaCertificates(QSslCertificate::fromData(testData(QStringLiteral("ca.pem"))));
}

} // namespace qv::test
