#pragma once
// Reading files that must lie inside one folder (an import folder and the
// documents a converter's stylesheet asks for): the folder is held open, each
// file is opened through the os layer by its rule for links (openFile), and
// the place the kernel opened is checked against the held folder, so a name
// that leads out of the folder (a "..", a link of the clerk's own) reads
// nothing outside it. Libraries that would open by name (libxml2, libxslt)
// are handed the bytes read here.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/os/files.h"
#include "platform/os/folder.h"

namespace qv::os {

// The real place of the open descriptor fd as the kernel names it (absolute,
// no link on the way); empty when it cannot be told.
QString realPathOfFd(int fd);

// Where path leads, every link on the way resolved (for telling whether one
// place lies inside another, never for opening): the nearest existing folder
// above a path that does not exist yet is resolved and the rest kept.
QString resolvedPath(const QString& path);

// Reads what is left of the open file fd, at most limit bytes (a larger file
// fails with error code 8). False with the error code set.
bool readRestOfFd(int fd, QByteArray& bytes, qint64 limit);
// Reads what is left of the open file fd in large blocks (few calls per
// file, as a plain copy makes them), handing each block to take. False with
// errno set when a read fails, or when take answers false. length: what the
// file held when it was looked at; a short block that ends there ends the
// read (no further call to find the end).
bool readBlocks(int fd, const std::function<bool(const char* data, qsizetype size)>& take, qint64 length = -1);

// The gate's sentence for the link that stands at path (a name the caller
// will not use because of it), recorded as the last refusal of this thread
// (the error code becomes linkRefusedCode); empty when no link stands there.
QString refuseLinkAt(const QString& path);

// The first link below the data path on the way to path (path itself
// included), refused as refuseLinkAt does: the gate's sentence; empty when
// there is none.
QString refuseLinkOnTheWay(const QString& path);

// Names that differ only in case. Data paths come from Windows, where a
// folder cannot hold two such names; on the share a colleague can put one
// beside the real file, and a lookup without regard to case then cannot tell
// which is meant. The lookup (findPath, findPathNoCase) answers neither and
// leaves the sentence naming both here.
constexpr int caseClashCode = platformCodeBase + 4001;
// The one name among names that matches wanted without regard to case; empty
// when none does, and empty with the clash recorded (lastCaseClash, error
// code caseClashCode) when two or more do.
QString uniqueNameNoCase(const QStringList& names, const QString& wanted, const QString& folder);
// The sentence of the last lookup of this thread that met such a clash;
// empty when the last lookup met none.
QString lastCaseClash();
void clearCaseClash();

class FolderReader {
public:
  // Holds folder as the gate hands it out (Folder::open: a link on the way
  // is followed only by the os layer's rule).
  explicit FolderReader(const QString& folder);

  bool isOpen() const { return folder_.valid(); }
  // Why the folder could not be opened (the gate's sentence or the system's
  // text); empty when it is open.
  QString failure() const { return failure_; }

  enum class Result { Ok, Outside, Failed };
  // Reads the file at path (at most limit bytes). Outside when what was
  // opened does not lie inside the held folder; Failed with *why (the gate's
  // sentence for a refused link, else the system's text) otherwise.
  Result read(const QString& path, QByteArray& bytes, qint64 limit, QString* why) const;

private:
  Folder folder_;
  QString real_;  // the held folder's real place, with "/"
  QString failure_;
};

} // namespace qv::os
