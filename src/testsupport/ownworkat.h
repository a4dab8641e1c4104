#pragma once
// The private record's acts for a test that names things by path: the
// folder that holds the path is opened once (Folder::openParent) and the
// held form does the rest, as a run does it from the folder it holds.
// Header only.
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>

namespace qv::test {

// makeOwnFolder for path: the open folder made (the caller closes it), or -1.
inline int makeOwnFolderAt(const QString& path, int mode, const QByteArray& token) {
  QByteArray name;
  const os::Folder dir = os::Folder::openParent(path, &name);
  return os::makeOwnFolder(dir, name, mode, token).release();
}

// Records the file under path now (opened from the folder that holds it) in
// token's record of this user's private store, as a run records what it
// wrote: a journal written by the test becomes one his run left, which his
// record proves. True when it was recorded.
inline bool recordOwnWorkAt(const QString& path, const QByteArray& token) {
  QByteArray name;
  const os::Folder dir = os::Folder::openParent(path, &name);
  const os::UniqueFd fd(dir.valid() ? dir.openFile(name, O_RDONLY) : -1);
  os::OwnWork run(token);
  run.keep();
  return fd.valid() && run.addAs(path, fd.get());
}

// Whether what stands under path now (opened from the folder that holds it,
// not followed) is what token's record holds for recorded (path itself
// where none is given), proven on the descriptor opened.
inline bool provenOwnWorkAt(const QString& path, const QByteArray& token, const QString& recorded = QString()) {
  QByteArray name;
  const os::Folder dir = os::Folder::openParent(path, &name);
  os::UniqueFd fd(dir.valid() ? ::openat(dir.fd(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
  return fd.valid() && os::provenOwnWork(fd.get(), recorded.isEmpty() ? path : recorded, token);
}

// Whether what stands under path now is a file token's run made under the
// name it announced there (os::announcedBefore), or what its record holds
// (provenOwnWorkAt): a working file of a stopped run that the next start
// proves and removes.
inline bool madeUnderAnnouncedNameAt(const QString& path, const QByteArray& token) {
  QByteArray name;
  const os::Folder dir = os::Folder::openParent(path, &name);
  os::UniqueFd fd(dir.valid() ? ::openat(dir.fd(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
  return fd.valid() && (os::announcedBefore(token, path, fd.get()) || os::provenOwnWork(fd.get(), path, token));
}

} // namespace qv::test
