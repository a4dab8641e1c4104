#include "platform/os/system.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace qv::os {

namespace {
// Tests: what memoryStatus answers instead of the kernel's figures.
std::optional<MemoryStatus> fixedStatus;

// Sets each field of fields from the "Name: number kB" line of its name in a
// file under /proc (in bytes); a field without a line keeps its value.
void procFields(const QString& file, const QHash<QByteArray, qint64*>& fields) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() >= 2 && fields.contains(parts[0])) *fields.value(parts[0]) = parts[1].toLongLong() * 1024;
  }
}
} // namespace

int MemoryStatus::freePercent() const {
  if (totalBytes <= 0) return 0;
  return int(qBound(qint64(0), availableBytes * 100 / totalBytes, qint64(100)));
}

MemoryStatus memoryStatus() {
  if (fixedStatus) return *fixedStatus;
  MemoryStatus m;
  // Every kernel the programs run on (they need its locks of open files and
  // its renames without replacing, both of Linux 3.15) tells MemAvailable.
  procFields(QStringLiteral("/proc/meminfo"), {{"MemTotal:", &m.totalBytes}, {"MemAvailable:", &m.availableBytes},
                                               {"SwapTotal:", &m.swapTotalBytes}, {"SwapFree:", &m.swapFreeBytes},
                                               {"CommitLimit:", &m.commitLimitBytes}, {"Committed_AS:", &m.committedBytes}});
  return m;
}

ProcessMemory processMemory() {
  ProcessMemory p;
  procFields(QStringLiteral("/proc/self/status"), {{"VmRSS:", &p.residentBytes}});
  rlimit lim {};
  p.dataLimitBytes = (::getrlimit(RLIMIT_DATA, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) ? qint64(lim.rlim_cur) : 0;
  return p;
}

qint64 addressSpaceNow() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  return std::strtoll(text, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
}

void setMemoryStatusForTest(std::optional<MemoryStatus> status) { fixedStatus = status; }

QString userName(uid_t uid) {
  // Room for any entry of the user database, as the trust module gives it
  // (sysconf's suggestion, 1024 bytes with glibc, is only a first try); the
  // reentrant lookup, as journals are settled on any thread.
  std::vector<char> buf(16384);
  passwd pw {};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString();
}

QString userName() { return userName(::geteuid()); }

QString osDescription() {
  return QStringLiteral("%1 (%2)").arg(QSysInfo::prettyProductName().trimmed(), QSysInfo::kernelVersion());
}

} // namespace qv::os
