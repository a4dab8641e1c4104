#include "maintenance/winhttp.h"

#include "platform/http/client.h"

#include <QLoggingCategory>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace qv {

namespace {

constexpr std::uint32_t kDefaultTimeoutMs = 30000;

constexpr std::pair<std::uint32_t, const char*> kErrorNames[] = {
    {87, "ERROR_INVALID_PARAMETER"},
    {8, "ERROR_NOT_ENOUGH_MEMORY"},
    {12000, "WINHTTP_ERROR_BASE"},
    {12001, "ERROR_WINHTTP_OUT_OF_HANDLES"},
    {12002, "ERROR_WINHTTP_TIMEOUT"},
    {12004, "ERROR_WINHTTP_INTERNAL_ERROR"},
    {12005, "WINHTTP_INVALID_URL"},
    {12006, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME"},
    {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED"},
    {12009, "ERROR_WINHTTP_INVALID_OPTION"},
    {12011, "ERROR_WINHTTP_OPTION_NOT_SETTABLE"},
    {12012, "ERROR_WINHTTP_SHUTDOWN"},
    {12015, "ERROR_WINHTTP_LOGIN_FAILURE"},
    {12017, "ERROR_WINHTTP_OPERATION_CANCELLED"},
    {12018, "ERROR_WINHTTP_INCORRECT_HANDLE_TYPE"},
    {12019, "ERROR_WINHTTP_INCORRECT_HANDLE_STATE"},
    {12029, "ERROR_WINHTTP_CANNOT_CONNECT"},
    {12030, "ERROR_WINHTTP_CONNECTION_ERROR"},
    {12032, "ERROR_WINHTTP_RESEND_REQUEST"},
    {12044, "ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED"},
    {12100, "ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN"},
    {12101, "ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND"},
    {12102, "ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND"},
    {12103, "ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN"},
    {12150, "ERROR_WINHTTP_HEADER_NOT_FOUND"},
    {12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE"},
    {12153, "ERROR_WINHTTP_INVALID_HEADER"},
    {12154, "ERROR_WINHTTP_INVALID_QUERY_REQUEST"},
    {12155, "ERROR_WINHTTP_HEADER_ALREADY_EXISTS"},
    {12156, "ERROR_WINHTTP_REDIRECT_FAILED"},
    {12178, "ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR"},
    {12166, "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT"},
    {12167, "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT"},
    {12176, "ERROR_WINHTTP_UNHANDLED_SCRIPT_TYPE"},
    {12177, "ERROR_WINHTTP_SCRIPT_EXECUTION_ERROR"},
    {12172, "ERROR_WINHTTP_NOT_INITIALIZED"},
    {12175, "ERROR_WINHTTP_SECURE_FAILURE"},
    {12037, "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID"},
    {12038, "ERROR_WINHTTP_SECURE_CERT_CN_INVALID"},
    {12045, "ERROR_WINHTTP_SECURE_INVALID_CA"},
    {12057, "ERROR_WINHTTP_SECURE_CERT_REV_FAILED"},
    {12157, "ERROR_WINHTTP_SECURE_CHANNEL_ERROR"},
    {12169, "ERROR_WINHTTP_SECURE_INVALID_CERT"},
    {12170, "ERROR_WINHTTP_SECURE_CERT_REVOKED"},
    {12179, "ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE"},
    {12180, "ERROR_WINHTTP_AUTODETECTION_FAILED"},
    {12181, "ERROR_WINHTTP_HEADER_COUNT_EXCEEDED"},
    {12182, "ERROR_WINHTTP_HEADER_SIZE_OVERFLOW"},
    {12183, "ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW"},
    {12184, "ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW"},
    {12185, "ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY"},
    {12186, "ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY"},
};

// The WinHTTP step and error number nearest to a failure of the HTTP layer.
std::pair<const char*, std::uint32_t> nearest(http::Failure f) {
  switch (f) {
  case http::Failure::InvalidUrl: return {"WinHttpConnect", 12005};
  case http::Failure::NameNotResolved: return {"WinHttpSendRequest", 12007};
  case http::Failure::CannotConnect: return {"WinHttpSendRequest", 12029};
  case http::Failure::Proxy: return {"WinHttpSendRequest", 12029};
  case http::Failure::Timeout: return {"WinHttpReceiveResponse", 12002};
  case http::Failure::Secure: return {"WinHttpSendRequest", 12175};
  case http::Failure::ConnectionError: return {"WinHttpReceiveResponse", 12030};
  case http::Failure::TooLarge: return {"WinHttpReadData", kWinHttpResponseDrainOverflow};
  case http::Failure::TooSlow: return {"WinHttpReadData", 12002};
  case http::Failure::Cancelled: return {"WinHttpReadData", 12017};
  case http::Failure::None:
  case http::Failure::Other: break;
  }
  return {"WinHttpReceiveResponse", 12030};
}

} // namespace

QString winHttpErrorName(std::uint32_t number) {
  for (const auto& [n, name] : kErrorNames)
    if (n == number) return QString::fromLatin1(name);
  return QStringLiteral("UNKNOWN_ERROR ") + QString::number(number);
}

void WINHTTP::TIMEOUT(std::uint32_t seconds) {
  timeoutMs_ = seconds == 0 || seconds >= 4294968u ? 0 : seconds * 1000u;
}

void WINHTTP::setError(const QString& call, std::uint32_t number) {
  ERRORCALL = call;
  ERRORNUMBER = number;
  ERRORMESSAGE = winHttpErrorName(number);
  qCWarning(lcHttp).noquote() << "Error in" << ERRORCALL + QStringLiteral(" (") + ERRORMESSAGE + u')';
}

QByteArray WINHTTP::GETURL(const QString& host, const QString& path, std::uint32_t port) {
  responseHeader_.clear();
  status_ = 0;
  announcedLength_ = -1;
  receivedBytes_ = 0;
  failure_ = http::Failure::None;
  http::Request r;
  r.host = host;
  r.path = path;
  r.port = int(port);
  r.secure = useSsl_ || port == 443;
  r.timeoutMs = int(timeoutMs_ ? timeoutMs_ : kDefaultTimeoutMs);
  r.maxBytes = maxBytes_;
  r.leastBytesPerSecond = leastRate_;
  r.cancelled = cancelled_;
  r.user = user_;
  r.password = password_;
  for (const QString& line : header_.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0) continue;
    r.headers.append({line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1()});
  }
  const http::Response resp = http::get(r);
  announcedLength_ = resp.announcedLength;
  receivedBytes_ = resp.receivedBytes;
  if (!resp.received()) {
    failure_ = resp.failure;
    const auto [call, number] = nearest(resp.failure);
    setError(QString::fromLatin1(call), number);
    return {};
  }
  responseHeader_ = resp.rawHeader;
  status_ = resp.status;
  return resp.body;
}

} // namespace qv
