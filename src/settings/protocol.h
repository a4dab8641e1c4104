#pragma once
// Text protocols and text files (CR LF line ends, code page 1252 or on
// request OEM 850), whole-file reading, handle-based access to fixed-format
// files, the German texts of file error codes and the clean-up of the
// temporary files the protocols leave behind.
#include "platform/desktop/window.h"
#include "platform/os/folder.h"
#include "platform/os/trust.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qv {

using desktop::Window;

// An open file of the handle-based operations; closed when the last owner
// lets it go. A null handle stands for a failure.
class BinFile;
using BinHandle = std::shared_ptr<BinFile>;

// Writes text to the file (created empty first with isNew or when missing,
// else appended); ansi false writes OEM. False after a reported failure.
bool WRITE_STREAM(Window* owner, const QString& text, const QString& fileName, bool ansi = true, bool isNew = false);
// A text file that one run appends to piece by piece, as WRITE_STREAM does,
// but opened once for the run instead of once per piece: open creates it
// empty (isNew or when missing) or opens it to append, every write goes to
// the file at once (nothing waits in a buffer, so after each piece the file
// holds everything written so far, in order), and the file is closed at the
// end of the run (close or the end of the scope). When the name no longer
// leads to the open file (removed, moved or replaced meanwhile), the next
// write opens the name again as WRITE_STREAM would. Failures show the boxes
// of WRITE_STREAM and answer false.
class WriteStream {
public:
  WriteStream() = default;
  ~WriteStream();
  WriteStream(const WriteStream&) = delete;
  WriteStream& operator=(const WriteStream&) = delete;

  bool open(Window* owner, const QString& fileName, bool ansi = true, bool isNew = false);
  // The same for the new file name in the held folder (never over anything
  // that stands there), reached by its descriptor for the whole run: a
  // rename of the folder or of one above it changes nothing for the stream.
  bool open(Window* owner, const os::Folder& folder, const QByteArray& name, bool ansi = true);
  bool write(Window* owner, const QString& text);
  // Makes sure the next pieces of up to bytes together will reach the file
  // (room kept past its end, beside the room of the mark), so that a run can
  // ask before it changes what a piece is to tell of; a disk without that
  // room ends the file with its mark as a failed write does (false after the
  // box). Where the file system keeps no such room, true.
  bool reserve(Window* owner, qint64 bytes);
  bool isOpen() const { return fd_ >= 0; }
  const QString& fileName() const { return fileName_; }
  // False after the box when the system reports a failure on closing.
  bool close(Window* owner = nullptr);

private:
  bool reopen(Window* owner, bool isNew);
  // Removes the file written while it is the one opened (a mark that could not be written).
  void removeWritten();
  // A piece that failed (err; before: the file's size before it, -1 unknown).
  bool fail(Window* owner, qint64 before, int err);
  // Closes the file; a whole new protocol written beside an older one takes
  // its name. False when the system reports a failure (no box).
  bool finish();

  int fd_ = -1;
  bool ansi_ = true;
  bool failed_ = false;  // a write failed: the file was cut back and marked, or removed
  bool pending_ = false;  // written beside an older file of the name, until closed whole
  QString fileName_;
  QByteArray nativeName_;
  QByteArray writtenName_;  // the file written: the name, or the new file beside it
  os::trust::Ident opened_;  // of the open file
  os::Folder folder_;  // the folder holding a file opened there (open with a folder)
  QByteArray heldName_;
  // Opened by name: the folder that held the written name at the opening,
  // and the name in it (each write looks there whether the name still leads
  // to the open file; invalid: the path is asked as a whole).
  os::Folder nameDir_;
  QByteArray nameInDir_;
  bool stillNamed() const;
};

// Every piece is written only when the disk has room for it and, behind it,
// for the line "*** Protokoll unvollständig: <cause> ***" (the room is kept
// past the file's end), so a write of WRITE_STREAM or a WriteStream that does
// not reach the file whole (a full disk, say) ends the file with that line
// after the pieces before it; only on a file system that keeps no such room,
// and where the line does not fit, is the file removed. A file created anew
// (isNew) over an older one of the same name is written beside it and takes
// the name when it is closed whole; one that fails leaves the older file
// alone and stays, with its mark, as "<name>_unvollständig.<ext>" (the
// failure's sentence names it). The box "Fehler" names the cause, and the
// file takes no further pieces in this run of the program until it is
// created anew (isNew). lastWriteFailure answers the sentence naming the
// file and the cause of the last such failure of this thread ("Die Datei …
// kann nicht geschrieben werden (der Datenträger ist voll).").
QString lastWriteFailure();
// Why a write to the file failed in this run of the program (the same
// sentence); empty when none did since it was last created anew. A run asks
// it before it calls itself done.
QString protocolFailure(const QString& fileName);
// When a write to the protocol failed in this run: the box "Fehler" that
// names the cause, shown instead of the run's "Fertig", and true.
bool protocolFailedBox(Window* owner, const QString& fileName);

// What killed runs of the program left in the user's temp folder: a new
// protocol written beside an older one of its name ("<name>.TXT.~xxxxxx"),
// recorded in the user's private record when it was made, whose run has
// ended and no longer marks it as at work (owning such a file proves
// nothing: one the record does not prove stays). Answers the names removed.
QStringList removeStoppedProtocols(const QString& folder);

// The first byteCount bytes of the file (all when negative), OEM converted
// with oem. Empty after a reported failure.
QString READ_STREAM(Window* owner, const QString& fileName, qint64 byteCount = -1, bool oem = false);

BinHandle BIN_OPEN(Window* owner, const QString& fileName, bool readWrite = true);
BinHandle BIN_CREATE(Window* owner, const QString& fileName, const QString& unused = QString(), bool skip = true);
bool BIN_W(Window* owner, const BinHandle& handle, const QString& record, int length = 0, bool oem = false);
QString BIN_LES(Window* owner, const BinHandle& handle, int byteCount, bool oem = false);
QString STRING_LES(Window* owner, const BinHandle& handle, int maxLength, int unused = 0, bool oem = false);
// Closes the handle's file now (the handle stays null afterwards).
void BIN_CLOSE(BinHandle& handle);

// The German error box for a file error code, with up to two texts above it.
void DOS_ERRORBOX(Window* owner, int code, const QString& first = QString(), const QString& second = QString());
// The text DOS_ERRORBOX shows for a code.
QString dosErrorText(int code);
// When the last file call of this thread was refused because of a link below
// the data path: a line break and the os layer's sentence naming the link and
// what it points to, for a road's own box. Empty otherwise.
QString refusalLine();

// Offers to delete the temporary protocol and result files of the temp folder.
void DELTEMPS(Window* owner);

// Protocols: the file name of a protocol of the given kind prefix started now
// in the temp folder: prefix + yyyymmdd + "_" + hhmmss + ".TXT".
QString protocolFileName(const QString& prefix);
// Starts the protocol file: heading line and "dd.mm.yyyy Zeit:hh:mm:ss" line.
bool startProtocol(Window* owner, const QString& fileName, const QString& heading);
// Those two lines (for a run that writes its protocol through a WriteStream).
QString protocolHead(const QString& heading);

} // namespace qv
