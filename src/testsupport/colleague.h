#pragma once
// A colleague of the clerk in the tests: another user of the share who plants
// names there. The tests run as root; the colleague's work runs in a child
// process under another user and group id (setresuid), so that what he makes
// is his, as on a real share. Without root the tests that need him are
// skipped (another uid cannot be taken).
#include "testsupport/otheruser.h"

#include <QFile>
#include <QString>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {

// Whether this process may act as the colleague.
inline bool colleagueAvailable() { return canPlayOtherUser(); }

// Runs work (system calls only: it runs in a forked child) as the colleague
// (otheruser.h's kColleagueUid of the office group); true when it answered true.
inline bool asColleague(const std::function<bool()>& work) {
  return asUser(kColleagueUid, kOfficeGid, [&] { return work() ? 0 : 1; }) == 0;
}

// The colleague plants a link at the name at, pointing to target.
inline bool plantLinkAsColleague(const QString& target, const QString& at) {
  const QByteArray t = QFile::encodeName(target), a = QFile::encodeName(at);
  return asColleague([&] { return ::symlink(t.constData(), a.constData()) == 0; });
}

// The colleague replaces what stands at at (a file or an empty folder) by a
// link to target, as one who may write the folder can.
inline bool swapForLinkAsColleague(const QString& target, const QString& at) {
  const QByteArray t = QFile::encodeName(target), a = QFile::encodeName(at), aside = a + ".weg";
  return asColleague([&] {
    return ::rename(a.constData(), aside.constData()) == 0 && ::symlink(t.constData(), a.constData()) == 0;
  });
}

// Opens folder to the share's group and others as a share's folder is (the
// colleague may make and rename names in it).
inline bool shareFolder(const QString& folder) { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }

// What a colleague may leave under a name the program reads (a note's):
// a file of his he keeps to himself (0600), a folder, a file of another form.
enum class Junk { UnreadableFile, Folder, OtherForm };
inline const char* junkText(Junk kind) {
  return kind == Junk::UnreadableFile ? "his unreadable 0600 file" : kind == Junk::Folder ? "a folder" : "a file of another form";
}
// The colleague plants junk of that kind at the name at.
inline bool plantJunkAsColleague(const QString& at, Junk kind) {
  const QByteArray a = QFile::encodeName(at);
  return asColleague([&] {
    if (kind == Junk::Folder) return ::mkdir(a.constData(), 0755) == 0;
    const int fd = ::open(a.constData(), O_WRONLY | O_CREAT | O_EXCL, kind == Junk::UnreadableFile ? 0600 : 0644);
    const QByteArray text = "QV-AENDERUNG 1\nvom Kollegen\n";
    const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    return ::close(fd) == 0 && ok;
  });
}

} // namespace qv::test
