#pragma once
// WINHTTP: one object fetches one resource with a single GET request and
// hands back the body and the raw response header. It runs on the HTTP layer
// (TLS with certificate checks, proxy, time-out, size limit); the layer's
// failures are recorded under the nearest WinHTTP error number and name.
#include "platform/http/client.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace qv {

// The error a body above MAXBYTES ends with.
inline constexpr std::uint32_t kWinHttpResponseDrainOverflow = 12184;

class WINHTTP {
public:
  WINHTTP() = default;
  // Body of the response (also of an error page); empty when no response came.
  QByteArray GETURL(const QString& host, const QString& path, std::uint32_t port = 0);
  // Nothing stays open between requests; kept for the callers' order of calls.
  void CLEANUP() {}

  void HEADER(const QString& lines) { header_ = lines; }
  void PASSWORD(const QString& p) { password_ = p; }
  // Whole seconds; 0 means the default of 30 seconds, never an unbounded wait.
  void TIMEOUT(std::uint32_t seconds);
  void USERNAME(const QString& u) { user_ = u; }
  void USESSL(bool on) { useSsl_ = on; }
  // Largest body accepted, in bytes.
  void MAXBYTES(qint64 bytes) { maxBytes_ = bytes; }
  // The least rate of the whole transfer in bytes per second, counted after
  // the first TIMEOUT seconds (the HTTP layer's rule); 0: none.
  void LEASTRATE(qint64 bytesPerSecond) { leastRate_ = bytesPerSecond; }
  // Asked while the request waits; true ends it.
  void CANCEL(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }
  // Status line and header lines, each ended by CR LF, and an empty line.
  QString RESPONSEHEADER() const { return QString::fromLatin1(responseHeader_); }
  int STATUS() const { return status_; }
  // Whether the last GETURL stopped because the body was above MAXBYTES.
  bool TOOLARGE() const { return ERRORNUMBER == kWinHttpResponseDrainOverflow; }
  // Whether the last GETURL stopped because the body, once the response had
  // begun, stopped for the time-out or fell below LEASTRATE.
  bool TOOSLOW() const { return failure_ == http::Failure::TooSlow; }
  // Whether the last GETURL got no response within the time-out.
  bool TIMEDOUT() const { return failure_ == http::Failure::Timeout; }
  // The body's length the last response announced (-1: none) and the bytes of
  // it that had come when the request ended.
  qint64 announcedLength() const { return announcedLength_; }
  qint64 receivedBytes() const { return receivedBytes_; }
  // Whether the last GETURL was ended by the CANCEL hook.
  bool CANCELLED() const { return failure_ == http::Failure::Cancelled; }

  QString ERRORCALL;
  std::uint32_t ERRORNUMBER = 0;
  QString ERRORMESSAGE;
  std::uint32_t timeoutMs() const { return timeoutMs_; }

private:
  void setError(const QString& call, std::uint32_t number);

  QString header_, user_, password_;
  bool useSsl_ = false;
  std::uint32_t timeoutMs_ = 0;
  qint64 maxBytes_ = 256LL * 1024 * 1024;
  qint64 leastRate_ = 0;
  std::function<bool()> cancelled_;
  http::Failure failure_ = http::Failure::None;
  QByteArray responseHeader_;
  int status_ = 0;
  qint64 announcedLength_ = -1;
  qint64 receivedBytes_ = 0;
};

// The symbolic name of a WinHTTP error number ("UNKNOWN_ERROR n" for others).
QString winHttpErrorName(std::uint32_t number);

} // namespace qv
