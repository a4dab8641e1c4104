// The password hash of the editing restriction against values worked out
// apart from this code: the key matrix rebuilt from the first value of each
// row, and keys and hashes computed by a separate script from the published
// description of the legacy key (rows built the same way).
#include "platform/word/protection.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::word;

// The first value of each row as published; the other six follow from it.
constexpr quint16 kRowStart[15] = {0xAEFC, 0x7B61, 0x4563, 0x0375, 0xD849, 0x6F45, 0xEB23, 0x47D3,
                                   0xB861, 0x45A0, 0xAA51, 0x76B4, 0x3730, 0x3331, 0x1021};

TEST(WordProtection, EveryMatrixRowDoublesWithReduction) {
  for (int row = 0; row < 15; ++row) {
    quint32 v = kRowStart[row];
    for (int bit = 0; bit < 7; ++bit) {
      EXPECT_EQ(legacyKeyMatrix(row, bit), quint16(v)) << "Zeile " << row << " Wert " << bit;
      v <<= 1;
      if (v & 0x10000) v = (v & 0xFFFF) ^ 0x1021;
    }
  }
}

// Keys of passwords of 8 to 15 characters whose character at position
// len - 8 has bit 2 set (the row that held a wrong value), of two that do
// not touch it, and of the first 15 characters of a longer one.
TEST(WordProtection, LegacyKeysEqualTheIndependentComputation) {
  const struct {
    const char* password;
    quint32 key;
  } cases[] = {
      {"=Zeugnis", 0x6D449BC9u},        {"I=Zeugnis", 0xD90DE5C5u},      {"In=Zeugnis", 0x61059941u},
      {"Inn=Zeugnis", 0x4FD6E04Fu},     {"Innu=Zeugnis", 0x0E3F93E7u},   {"Innun=Zeugnis", 0xE89FF7D9u},
      {"Innung=Zeugnis", 0x17ABBDE5u},  {"Innung#=Zeugnis", 0xFE6D8B9Bu}, {"password", 0x147A83AFu},
      {"johnjohn", 0x19EF860Bu},        {"Geheim#123", 0x4D73D4AAu},     {"Rk2#pW9=tQ8~zL4+bN6x", 0xB546BAAFu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(legacyPasswordKey(QString::fromLatin1(c.password)), c.key) << c.password;
}

// The print program's default password locks its documents with this hash.
TEST(WordProtection, DefaultPasswordHashEqualsTheIndependentComputation) {
  const QByteArray salt = QByteArray::fromBase64("pH1TDVHSfGBxkd3Q88UNhQ==");
  EXPECT_EQ(protectionHash(QStringLiteral("Rk2#pW9=tQ8~zL4+bN6x"), salt).toBase64(),
            "Dxx1Wzs2OukHkNKrPLCMbkYJ4SVvPw6XMKjDbD2XtirzQN1WHwKMmbGSd4X0HpJ9GbxYGph1Q4VFnO6sp0/3GA==");
}

} // namespace
