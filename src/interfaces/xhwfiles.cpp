/*
 * Writes and reads whole byte files through raw descriptors opened with os::openFile. writeBytes
 * either creates the file anew or appends to it, shows an error box on any failure and returns
 * false. readBytes returns the whole content, or an empty array without any box.
 */
#include "interfaces/xhwfiles.h"

#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "settings/messages.h"
#include "settings/protocol.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::xhw {

bool writeBytes(desktop::Window* owner, const QString& path, const QByteArray& bytes, bool isNew) {
  int fd = isNew ? -1 : os::openFile(path, O_WRONLY | O_APPEND);
  // Appending falls back to creating the file only when the append open fails with error code 2.
  // Any other open failure goes straight to the box.
  if (isNew || (fd < 0 && os::lastErrorCode() == 2)) fd = os::openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), path, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
    return false;
  }
  bool ok = os::writeAll(fd, bytes);
  int err = ok ? 0 : errno;
  // A failed close after a complete write still counts as failure, and its errno replaces the
  // write's.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok)
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Die Anzahl der geschriebenen Bytes ist fehlerhaft !\r\n") + os::writeFailureText(path, err));
  return ok;
}

QByteArray readBytes(const QString& path) {
  const int fd = os::openFile(path, O_RDONLY);
  if (fd < 0) return {};
  QByteArray out;
  // Room for the whole file at once: no growing by doubling on the way.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(qsizetype(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error discards what was already read, so a partial file is never returned; EINTR
    // retries instead.
    if (n < 0) out.clear();
    if (n <= 0) break;
    out.append(buffer, n);
  }
  ::close(fd);
  return out;
}

} // namespace qv::xhw
