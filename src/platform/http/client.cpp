#include "platform/http/client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcHttp, "qv.http")

namespace qv::http {

namespace {

struct State {
  QMutex mutex;
  ProxySettings proxy;
  HostMap hostMap;
  QList<QSslCertificate> extraCa;
};

State& state() {
  static State s;
  return s;
}

Failure failureOf(QNetworkReply::NetworkError e) {
  switch (e) {
  case QNetworkReply::NoError: return Failure::None;
  case QNetworkReply::HostNotFoundError: return Failure::NameNotResolved;
  case QNetworkReply::ConnectionRefusedError:
  case QNetworkReply::NetworkSessionFailedError:
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::BackgroundRequestNotAllowedError: return Failure::CannotConnect;
  case QNetworkReply::TimeoutError:
  case QNetworkReply::OperationCanceledError: return Failure::Timeout;
  case QNetworkReply::SslHandshakeFailedError:
  case QNetworkReply::InsecureRedirectError: return Failure::Secure;
  case QNetworkReply::RemoteHostClosedError:
  case QNetworkReply::UnknownNetworkError:
  case QNetworkReply::ProtocolFailure: return Failure::ConnectionError;
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyConnectionClosedError:
  case QNetworkReply::ProxyNotFoundError:
  case QNetworkReply::ProxyTimeoutError:
  case QNetworkReply::ProxyAuthenticationRequiredError:
  case QNetworkReply::UnknownProxyError: return Failure::Proxy;
  case QNetworkReply::ProtocolUnknownError:
  case QNetworkReply::ProtocolInvalidOperationError: return Failure::InvalidUrl;
  default: return Failure::Other;
  }
}

QByteArray headerBlock(QNetworkReply* reply, int status) {
  QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status);
  if (!reason.isEmpty()) out += ' ' + reason;
  out += "\r\n";
  for (const auto& pair : reply->rawHeaderPairs()) out += pair.first + ": " + pair.second + "\r\n";
  out += "\r\n";
  return out;
}

} // namespace

void setProxy(const ProxySettings& proxy) {
  QMutexLocker lock(&state().mutex);
  state().proxy = proxy;
}

ProxySettings proxy() {
  QMutexLocker lock(&state().mutex);
  return state().proxy;
}

HostMap setHostMap(HostMap map) {
  QMutexLocker lock(&state().mutex);
  std::swap(state().hostMap, map);
  return map;
}

void setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
  QMutexLocker lock(&state().mutex);
  state().extraCa = certificates;
}

Response get(const Request& request) {
  Response response;
  ProxySettings proxySettings;
  HostMap hostMap;
  QList<QSslCertificate> extraCa;
  {
    QMutexLocker lock(&state().mutex);
    proxySettings = state().proxy;
    hostMap = state().hostMap;
    extraCa = state().extraCa;
  }

  const QString host = request.host.trimmed();
  int port = request.port;
  if (port == 0) port = request.secure ? 443 : 80;
  const bool secure = request.secure || port == 443;

  QUrl url;
  url.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(host);
  url.setPort(port);
  url.setPath(request.path.isEmpty() ? QStringLiteral("/") : request.path);
  Redirect redirect;
  const bool mapped = hostMap && hostMap(host.toLower(), &redirect);
  if (mapped) {
    url.setHost(redirect.address);
    url.setPort(redirect.port);
  }
  if (host.isEmpty() || !url.isValid()) {
    response.failure = Failure::InvalidUrl;
    response.errorText = QStringLiteral("invalid address");
    qCWarning(lcHttp) << "GET refused: invalid address" << host;
    return response;
  }

  QNetworkRequest req(url);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(request.timeoutMs > 0 ? request.timeoutMs : 30000);
  if (mapped) {
    req.setPeerVerifyName(host);
    req.setRawHeader("Host", host.toUtf8());
  }
  if (secure) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCa.isEmpty()) conf.addCaCertificates(extraCa);
    req.setSslConfiguration(conf);
  }
  for (const auto& h : request.headers) req.setRawHeader(h.first, h.second);
  if (!request.user.isEmpty() || !request.password.isEmpty())
    req.setRawHeader("Authorization",
                     "Basic " + (request.user + u':' + request.password).toUtf8().toBase64());

  QNetworkAccessManager manager;
  if (mapped) {
    manager.setProxy(QNetworkProxy::NoProxy);
  } else if (!proxySettings.useSystem && !proxySettings.hostPort.trimmed().isEmpty()) {
    const QString hp = proxySettings.hostPort.trimmed();
    const qsizetype colon = hp.lastIndexOf(u':');
    const QString proxyHost = colon > 0 ? hp.left(colon) : hp;
    const int proxyPort = colon > 0 ? hp.mid(colon + 1).toInt() : 8080;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, quint16(proxyPort), proxySettings.user,
                                   proxySettings.password));
  } else {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
  }

  QNetworkReply* reply = manager.get(req);
  bool tooLarge = false;
  bool sslRefused = false;
  bool tooSlow = false;
  bool timedOut = false;
  bool cancelled = false;
  // Whether the status line and header have come: a stall before them is a
  // time-out (no response), after them a transfer too slow.
  bool headerSeen = false;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  // The whole transfer's bound and the cancel hook, looked at while waiting.
  QTimer watch;
  if (request.leastBytesPerSecond > 0 || request.cancelled) {
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      if (reply->isFinished() || tooLarge || tooSlow || timedOut || cancelled) return;
      if (request.cancelled && request.cancelled()) {
        cancelled = true;
        reply->abort();
        return;
      }
      const qint64 grace = request.timeoutMs > 0 ? request.timeoutMs : 30000;
      const qint64 late = clock.elapsed() - grace;
      if (request.leastBytesPerSecond > 0 && late > 0 &&
          response.body.size() < late * request.leastBytesPerSecond / 1000) {
        (headerSeen ? tooSlow : timedOut) = true;
        reply->abort();
      }
    });
    watch.start();
  }
  auto limit = [&] {
    if (tooLarge) return;
    tooLarge = true;
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) headerSeen = true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) response.announcedLength = length.toLongLong();
    if (length.isValid() && length.toLongLong() > request.maxBytes) limit();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    if (tooLarge) return;
    response.body += reply->readAll();
    if (response.body.size() > request.maxBytes) limit();
  });
  QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
    sslRefused = true;
    for (const auto& e : errors) qCWarning(lcHttp) << "certificate refused:" << e.errorString();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished())
    loop.exec(request.cancelled ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  watch.stop();

  if (!tooLarge && !tooSlow && !timedOut && !cancelled && reply->isOpen()) response.body += reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply->error();
  response.receivedBytes = response.body.size();
  if (status != 0) headerSeen = true;
  // The inactivity time-out after the response began: the same stall as the
  // least rate's, so the same failure.
  if (!tooLarge && !cancelled && !timedOut && !sslRefused && headerSeen && failureOf(error) == Failure::Timeout)
    tooSlow = true;
  if (tooLarge) {
    response.failure = Failure::TooLarge;
    response.errorText = QStringLiteral("body above %1 bytes").arg(request.maxBytes);
  } else if (cancelled) {
    response.failure = Failure::Cancelled;
    response.errorText = QStringLiteral("cancelled after %1 bytes").arg(response.body.size());
  } else if (tooSlow) {
    response.failure = Failure::TooSlow;
    response.errorText = QStringLiteral("%1 of %2 bytes in %3 ms: stalled or below %4 bytes per second")
                             .arg(response.body.size())
                             .arg(response.announcedLength)
                             .arg(clock.elapsed())
                             .arg(request.leastBytesPerSecond);
  } else if (timedOut) {
    response.failure = Failure::Timeout;
    response.errorText = QStringLiteral("no response in %1 ms").arg(clock.elapsed());
  } else if (sslRefused) {
    response.failure = Failure::Secure;
    response.errorText = reply->errorString();
  } else if (status != 0 && (error == QNetworkReply::NoError || failureOf(error) == Failure::Other)) {
    // An error status (404, 500, ...) is still a response: the caller judges it.
    response.status = status;
    response.rawHeader = headerBlock(reply, status);
  } else {
    response.failure = error == QNetworkReply::NoError ? Failure::ConnectionError : failureOf(error);
    response.errorText = reply->errorString();
  }
  if (!response.received()) {
    response.body.clear();
    response.rawHeader.clear();
    response.status = 0;
    qCWarning(lcHttp).noquote() << "GET" << host + request.path << "failed:" << response.errorText;
  } else {
    qCInfo(lcHttp).noquote() << "GET" << host + request.path << "status" << status << "bytes"
                             << response.body.size();
  }
  delete reply;
  return response;
}

} // namespace qv::http
