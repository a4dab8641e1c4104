#pragma once
// The password hash of a document's editing restriction, as Word writes it
// for transitional documents: the legacy 32-bit key of the password, written
// as eight hexadecimal digits of its bytes in reverse order and taken as
// UTF-16LE text, hashed with the salt in front, then re-hashed spinCount
// times, each time with the 0-based round number (4 bytes, little endian)
// appended. The restriction deters edits; it proves nothing and protects no
// content.
#include <QByteArray>
#include <QString>

namespace qv::word {

constexpr int kProtectionSpinCount = 100000;
constexpr int kProtectionSaltBytes = 16;

// Value bit (0-6) of row (0-14) of the legacy key's matrix; 0 outside it.
quint16 legacyKeyMatrix(int row, int bit);
// The legacy key of the first 15 characters (0 for an empty password).
quint32 legacyPasswordKey(const QString& password);
// The SHA-512 hash of the password with that salt and spin count.
QByteArray protectionHash(const QString& password, const QByteArray& salt, int spinCount = kProtectionSpinCount);

} // namespace qv::word
