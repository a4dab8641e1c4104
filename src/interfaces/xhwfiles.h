#pragma once
// Byte files of the xHandwerk exchange: the UTF-8 result message is written
// as bytes (the text protocols go through WRITE_STREAM), never through a
// link planted at the name.
#include "platform/desktop/window.h"

#include <QByteArray>
#include <QString>

namespace qv::xhw {

// Creates the file anew (isNew) or appends; false after the error box.
bool writeBytes(desktop::Window* owner, const QString& path, const QByteArray& bytes, bool isNew);
// The whole file; empty when it is missing, empty or unreadable (no box).
QByteArray readBytes(const QString& path);

} // namespace qv::xhw
