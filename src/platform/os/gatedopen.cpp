#include "platform/os/gatedopen.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace qv::os {

QString realPathOfFd(int fd) {
  // No descriptor (-1) names nothing there: empty as well.
  const QString text = linkTextAt(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(fd));
  // A file removed meanwhile is named "... (deleted)": no place to go by.
  return text.startsWith(u'/') && !text.endsWith(QLatin1String(" (deleted)")) ? text : QString();
}

QString resolvedPath(const QString& path) {
  const QFileInfo fi(path);
  const QString canonical = fi.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  const QString parent = fi.absolutePath();
  if (parent == fi.absoluteFilePath()) return QDir::cleanPath(fi.absoluteFilePath());
  return resolvedPath(parent) + u'/' + fi.fileName();
}

bool readBlocks(int fd, const std::function<bool(const char*, qsizetype)>& take, qint64 length) {
  static thread_local std::vector<char> buffer(1 << 20);
  for (qint64 total = 0;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    if (!take(buffer.data(), qsizetype(n))) return false;
    // A plain file gives less than asked only at its end.
    if ((total += n) == length && size_t(n) < buffer.size()) return true;
  }
}

bool readRestOfFd(int fd, QByteArray& bytes, qint64 limit) {
  // Small blocks on the stack: a reader under a tight memory limit (an
  // import's helper) takes no large buffer for a small file.
  QByteArray out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failedWithCode(takeErrno());
    if (n == 0) break;
    if (out.size() + n > limit) return failedWithCode(8);
    out.append(buf, n);
  }
  bytes = out;
  setLastErrorCode(0);
  return true;
}

QString refuseLinkAt(const QString& path) {
  QByteArray name;
  const Folder folder = Folder::openParent(path, &name);
  // A link found there is refused as the gate refuses one met on its way.
  if (folder.valid() && !detail::refusedAsLink(folder.fd(), name, path)) return QString();
  return lastCallRefused() ? gateRefusalText() : QString();
}

QString refuseLinkOnTheWay(const QString& path) {
  if (!isBelowDataRoot(path)) return refuseLinkAt(path);
  // The gate's walk below the data folder names the first link it meets.
  trust::Facts facts;
  return factsOfPath(path, facts, true) || !lastCallRefused() ? QString() : gateRefusalText();
}

namespace {
thread_local QString tCaseClash;
} // namespace

QString uniqueNameNoCase(const QStringList& names, const QString& wanted, const QString& folder) {
  const auto same = [&](const QString& n) { return n.compare(wanted, Qt::CaseInsensitive) == 0; };
  const auto found = std::find_if(names.begin(), names.end(), same);
  const auto other = found == names.end() ? found : std::find_if(found + 1, names.end(), same);
  if (other == names.end()) return found == names.end() ? QString() : *found;
  tCaseClash = QStringLiteral("Im Ordner >%1< stehen die Dateien >%2< und >%3<, deren Namen sich nur in der "
                              "Groß- und Kleinschreibung unterscheiden; keine der beiden wird geöffnet.")
                   .arg(folder, *found, *other);
  return failedWithCode(caseClashCode, QString());
}

QString lastCaseClash() { return tCaseClash; }
void clearCaseClash() { tCaseClash.clear(); }

FolderReader::FolderReader(const QString& folder) : folder_(Folder::open(folder)), real_(realPathOfFd(folder_.fd())) {
  if (!folder_.valid()) {
    failure_ = platformErrorText(lastErrorCode());  // a refused link: the gate's sentence
  } else if (real_.isEmpty()) {
    folder_ = Folder();
    failure_ = platformErrorText(platformCodeBase + ENOENT);
  }
  if (!real_.endsWith(u'/')) real_ += u'/';
}

FolderReader::Result FolderReader::read(const QString& path, QByteArray& bytes, qint64 limit, QString* why) const {
  auto failed = [why](const QString& text) {
    if (why) *why = text;
    return Result::Failed;
  };
  if (!folder_.valid()) return failed(failure_);
  UniqueFd file(openFile(path, O_RDONLY));
  if (!file.valid()) return failed(platformErrorText(lastErrorCode()));
  // real_ is never empty: a file whose place cannot be told is outside too.
  if (!realPathOfFd(file.get()).startsWith(real_)) return Result::Outside;
  if (!readRestOfFd(file.get(), bytes, limit)) return failed(platformErrorText(lastErrorCode()));
  return Result::Ok;
}

} // namespace qv::os
