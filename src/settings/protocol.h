#pragma once
// Text protocols and text files (CR LF line ends, code page 1252 or on
// request OEM 850), whole-file reading, handle-based access to fixed-format
// files, the German texts of file error codes and the clean-up of the
// temporary files the protocols leave behind.
#include "platform/desktop/window.h"

#include <QString>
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

// Offers to delete the temporary protocol and result files of the temp folder.
void DELTEMPS(Window* owner);

// Protocols: the file name of a protocol of the given kind prefix started now
// in the temp folder: prefix + yyyymmdd + "_" + hhmmss + ".TXT".
QString protocolFileName(const QString& prefix);
// Starts the protocol file: heading line and "dd.mm.yyyy Zeit:hh:mm:ss" line.
bool startProtocol(Window* owner, const QString& fileName, const QString& heading);

} // namespace qv
