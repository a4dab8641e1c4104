#pragma once
// The SHA-256 digest of a journal's text, as lower-case hex: by libcrypto,
// which takes the megabytes of a batch's journal many times faster than
// Qt's own digest (the same value).
#include <QByteArray>
#include <QByteArrayView>

namespace qv::tables {

QByteArray sha256Hex(QByteArrayView bytes);

} // namespace qv::tables
