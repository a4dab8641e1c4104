#include "platform/xbase/fileio.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::xbase::detail {

qint64 preadSome(int fd, char* buf, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buf + done, static_cast<size_t>(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

QByteArray preadAll(int fd, qint64 offset, qint64 length) {
  QByteArray b(length, Qt::Uninitialized);
  b.truncate(preadSome(fd, b.data(), length, offset));
  return b;
}

bool pwriteAll(int fd, const char* data, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, static_cast<size_t>(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool pwriteAll(int fd, const QByteArray& b, qint64 offset) { return pwriteAll(fd, b.constData(), b.size(), offset); }

qint64 fileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

int createBeside(const QString& target, mode_t mode, QString* tmpPath) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QString tmp = target + QStringLiteral(".~%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QChar(u'0'));
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      // The group of the file it is to replace, so that colleagues of that
      // group keep their access (as far as the system lets us hand it on).
      struct stat old {}, made {};
      if (::stat(QFile::encodeName(target).constData(), &old) == 0 && ::fstat(fd, &made) == 0 &&
          made.st_gid != old.st_gid)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
      *tmpPath = tmp;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

} // namespace qv::xbase::detail
