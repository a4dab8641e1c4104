#pragma once
// One GET request over HTTP/1.1, HTTPS with the certificate checks of the
// system's trust store. The calling thread waits while window events keep
// running; every transfer is bounded by an inactivity time-out and a size
// limit, and where asked by a least rate of the whole transfer and a cancel
// hook. Status and errors are logged, bodies never.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <functional>

namespace qv::http {

// Why a request brought no response.
enum class Failure {
  None,
  InvalidUrl,
  NameNotResolved,
  CannotConnect,
  Timeout,          // no response (status line and header) within the time-out
  Secure,           // TLS handshake or certificate refused
  ConnectionError,  // closed or broken while the response came in
  TooLarge,         // body above the request's limit
  Proxy,            // the proxy refused or could not be reached
  // Once the response began, the body did not keep up: it stopped for the
  // time-out, or the whole transfer fell below the request's least rate. Both
  // rules watch the same stall (a server that holds the connection after
  // fewer bytes than it announced meets whichever looks first), so they end
  // in this one failure: which of two timers fired never decides the outcome.
  TooSlow,
  Cancelled,        // the request's cancel hook answered true
  Other
};

constexpr qint64 kDefaultMaxBytes = 256LL * 1024 * 1024;

struct Request {
  QString host;          // without scheme
  QString path = QStringLiteral("/");  // begins with "/"
  int port = 0;          // 0: 443 for secure requests, 80 otherwise
  bool secure = true;
  QList<QPair<QByteArray, QByteArray>> headers;  // additional request headers
  QString user, password;  // Basic authentication at the server when not empty
  int timeoutMs = 30000;   // longest wait for the next bytes (connect, send, receive)
  qint64 maxBytes = kDefaultMaxBytes;
  // Bound of the whole transfer: t ms after the request began, at least
  // (t - timeoutMs) * rate / 1000 bytes of the body must have come, or the
  // request ends (Failure::TooSlow; Failure::Timeout while no response has
  // begun, as the time-out alone would end it). So a body of n bytes takes at most
  // timeoutMs + n / rate seconds, and no server or proxy keeps a request
  // alive by sending a byte now and then. 0: only the gap between bytes counts.
  qint64 leastBytesPerSecond = 0;
  // Asked while the request waits; true ends it (Failure::Cancelled). With a
  // hook, window input is let through while waiting, so that the caller's
  // box (which holds the input for itself) can be pressed.
  std::function<bool()> cancelled;
};

struct Response {
  Failure failure = Failure::None;
  QString errorText;     // Qt's text of the failure (for logs and tests)
  int status = 0;        // HTTP status, 0 without a response
  QByteArray rawHeader;  // status line and header lines, each ended by CR LF, then an empty line
  QByteArray body;
  // What the header announced as the body's length (-1: nothing) and how many
  // bytes of the body had come when the request ended; kept on a failure too.
  qint64 announcedLength = -1;
  qint64 receivedBytes = 0;
  bool received() const { return failure == Failure::None && status != 0; }
};

// The proxy that requests use: an explicit one ("host:port" with optional
// user and password), or the system's configuration when useSystem is set.
struct ProxySettings {
  bool useSystem = true;
  QString hostPort;
  QString user;
  QString password;
};
void setProxy(const ProxySettings& proxy);
ProxySettings proxy();

// Runs the request to its end (or failure).
Response get(const Request& request);

// Tests: a host name of the hook's choice is reached at another address and
// port (the certificate is still checked against the original name, and no
// proxy is used for it). Answers the previous hook; an empty hook removes it.
struct Redirect {
  QString address;
  int port = 0;
};
using HostMap = std::function<bool(const QString& host, Redirect* to)>;
HostMap setHostMap(HostMap map);
// Tests: certificates trusted in addition to the system's (a test CA).
void setExtraCaCertificates(const QList<QSslCertificate>& certificates);

} // namespace qv::http
