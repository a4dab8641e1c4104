#pragma once
// A folder reached under a second path for the tests of what a folder is,
// whatever path reaches it: mounted at another place for the life of the
// object, where the system lets the test mount (as root; mounted() tells).
// A bind mount shows the folder with its own device and inode numbers; a
// bindfs mount is a FUSE file system of its own (another device, no birth
// times), as a file server's share is at another workstation. Header only.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace qv::test {

class SecondMount {
public:
  enum Kind { Bind, Bindfs };
  SecondMount(const QString& folder, const QString& at, Kind kind = Bind) : at_(at) {
    QDir().mkpath(at);
    if (kind == Bind)
      mounted_ = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, at}) == 0;
    else if (!QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty() && QFile::exists(QStringLiteral("/dev/fuse")))
      mounted_ = QProcess::execute(QStringLiteral("bindfs"), {folder, at}) == 0;
  }
  ~SecondMount() {
    // Detached at once where it is still busy: the test's folder goes without it.
    if (mounted_ && QProcess::execute(QStringLiteral("umount"), {at_}) != 0)
      QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), at_});
  }
  SecondMount(const SecondMount&) = delete;
  SecondMount& operator=(const SecondMount&) = delete;
  bool mounted() const { return mounted_; }

private:
  QString at_;
  bool mounted_ = false;
};

} // namespace qv::test
