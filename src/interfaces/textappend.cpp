/*
 * Wraps a raw file descriptor for writing text. open either creates the file or opens an existing
 * one to append. append encodes the text to code page 1252 and writes all of its bytes. close and
 * the destructor release the descriptor. A failure shows a box and returns false, while append on
 * a closed file returns false without one.
 */
#include "interfaces/textappend.h"

#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "settings/protocol.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv::interfaces {

TextAppend::~TextAppend() { close(); }

void TextAppend::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TextAppend::open(desktop::Window* owner, const QString& path, bool create) {
  // Opening again first releases the descriptor held before.
  close();
  owner_ = owner;
  fd_ = create ? os::createFileNoFollow(path, false, true, 0666) : os::openFile(path, O_WRONLY | O_APPEND);
  if (fd_ < 0) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), path, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
    return false;
  }
  // The created file gets O_APPEND added afterwards; when the flags cannot be read, it stays as
  // created.
  if (create) {
    // Appends go to the end, whatever else writes to the file meanwhile.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_APPEND);
  }
  return true;
}

QByteArray TextAppend::bytes(const QString& text) { return base::encode(text, base::CodePage::Ansi1252); }

bool TextAppend::append(const QString& text) { return append(bytes(text)); }

bool TextAppend::append(const QByteArray& bytes) {
  if (fd_ < 0) return false;
  qsizetype done = 0;
  // A partial write carries on from done and an interrupted one is retried; e.g. 10 bytes written
  // as 6, then 4, succeed. Zero or an error stops the loop and reports.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  if (done == bytes.size()) return true;
  desktop::errorBox(desktop::widgetOf(owner_), QStringLiteral("Fehler"),
                    QStringLiteral("Die Anzahl der geschriebenen Bytes ist fehlerhaft !"));
  return false;
}

} // namespace qv::interfaces
