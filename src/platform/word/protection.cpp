/*
 * Computes the editing-restriction hash in two stages. legacyPasswordKey builds a 32-bit key from
 * at most 15 password characters, using a start value and a matrix of XOR values for the high half
 * and a rotating checksum for the low half. protectionHash turns that key into hexadecimal
 * UTF-16LE text and hashes it with SHA-512, salted and iterated.
 */
#include "platform/word/protection.h"

#include <QCryptographicHash>

namespace qv::word {

namespace {

// Published constants of the legacy key (one start value per password
// length, and one row of seven values per character position from the end;
// each value of a row is the one before it doubled, reduced with 0x1021 where
// it passes 16 bits).
constexpr quint16 kInitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                      0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
constexpr quint16 kEncryptionMatrix[15][7] = {
    {0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09}, {0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF},
    {0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0}, {0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40},
    {0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5}, {0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A},
    {0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9}, {0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0},
    {0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC}, {0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10},
    {0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168}, {0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C},
    {0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD}, {0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC},
    {0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4}};

} // namespace

// Indices outside 15 by 7 return 0 instead of reading past the table.
quint16 legacyKeyMatrix(int row, int bit) {
  return row >= 0 && row < 15 && bit >= 0 && bit < 7 ? kEncryptionMatrix[row][bit] : 0;
}

quint32 legacyPasswordKey(const QString& password) {
  const int len = int(std::min<qsizetype>(password.size(), 15));
  if (len == 0) return 0;
  quint8 bytes[15];
  for (int i = 0; i < len; ++i) {
    const quint16 c = password.at(i).unicode();
    // Each character becomes one byte: its low byte, or its high byte when the low byte is zero,
    // so U+0100 becomes 0x01.
    bytes[i] = quint8(c & 0xFF) ? quint8(c & 0xFF) : quint8(c >> 8);
  }
  quint16 high = kInitialCode[len - 1];
  for (int i = 0; i < len; ++i) {
    // The last character always uses row 14. For an 8-character password, the characters use rows
    // 7 to 14. Only bits 0 to 6 of each byte select values, so bit 7 never changes the high half.
    const int row = 15 - len + i;
    for (int bit = 0; bit < 7; ++bit)
      if (bytes[i] & (1u << bit)) high ^= kEncryptionMatrix[row][bit];
  }
  quint16 low = 0;
  // Going from the last character to the first, each step rotates the 15-bit value left by one,
  // moving bit 14 to bit 0, and XORs in the byte. The final step folds in the length and the
  // constant.
  for (int i = len - 1; i >= 0; --i) low = quint16((((low >> 14) & 1) | ((low << 1) & 0x7FFF)) ^ bytes[i]);
  low = quint16((((low >> 14) & 1) | ((low << 1) & 0x7FFF)) ^ len ^ 0xCE4B);
  return (quint32(high) << 16) | low;
}

QByteArray protectionHash(const QString& password, const QByteArray& salt, int spinCount) {
  const quint32 key = legacyPasswordKey(password);
  // Bytes in reverse order, as uppercase hexadecimal digits, as UTF-16LE text.
  QByteArray hex;
  // The low byte comes first, so key 0x147A83AF becomes "AF837A14". An empty password gives
  // "00000000".
  for (int i = 0; i < 4; ++i) hex += QByteArray::number((key >> (8 * i)) & 0xFF, 16).rightJustified(2, '0').toUpper();
  QByteArray keyText;
  // Appending a zero after each ASCII digit yields UTF-16LE text.
  for (char c : hex) { keyText += c; keyText += '\0'; }
  QByteArray h = QCryptographicHash::hash(salt + keyText, QCryptographicHash::Sha512);
  for (int round = 0; round < spinCount; ++round) {
    // The round number is appended little-endian to the previous 64-byte digest, so each round
    // hashes 68 bytes. A spinCount of zero or less leaves only the first salted hash.
    const char iter[4] = {char(round & 0xFF), char((round >> 8) & 0xFF), char((round >> 16) & 0xFF), char((round >> 24) & 0xFF)};
    h.append(iter, 4);
    h = QCryptographicHash::hash(h, QCryptographicHash::Sha512);
  }
  return h;
}

} // namespace qv::word
