#include "platform/base/codepage.h"

#include <gtest/gtest.h>

using namespace qv::base;

TEST(CodePage, GermanLettersInEachPage) {
  const QString text = QStringLiteral("Prüfungsausschuß Ärger Öl Übung äöü");
  // ä ö ü Ä Ö Ü ß share their places in 850 and 437.
  QByteArray oem = encode(text, CodePage::Oem850);
  EXPECT_EQ(static_cast<unsigned char>(oem.at(2)), 0x81);  // ü
  EXPECT_EQ(decode(oem, CodePage::Oem850), text);
  EXPECT_EQ(decode(encode(text, CodePage::Oem437), CodePage::Oem437), text);
  QByteArray ansi = encode(text, CodePage::Ansi1252);
  EXPECT_EQ(static_cast<unsigned char>(ansi.at(2)), 0xFC);
  EXPECT_EQ(decode(ansi, CodePage::Ansi1252), text);
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
  for (CodePage cp : {CodePage::Oem850, CodePage::Oem437, CodePage::Ansi1252}) {
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    EXPECT_EQ(encode(decode(all, cp), cp), all);
  }
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(encode(QStringLiteral("€"), CodePage::Oem850), QByteArray("?"));
  EXPECT_EQ(encode(QStringLiteral("€"), CodePage::Ansi1252), QByteArray("\x80"));
  EXPECT_FALSE(representable(QStringLiteral("Ω€"), CodePage::Oem850));
  EXPECT_TRUE(representable(QStringLiteral("Öl"), CodePage::Oem850));
}

TEST(CodePage, CaseChangesKeepTheLengthAndTheCodePage) {
  struct Case { const char16_t* text; const char16_t* upper; const char16_t* lower; } cases[] = {
      {u"Weiß, Hans", u"WEIß, HANS", u"weiß, hans"},
      {u"Müller-Lüdenscheidt", u"MÜLLER-LÜDENSCHEIDT", u"müller-lüdenscheidt"},
      {u"ÄÖÜ äöü", u"ÄÖÜ ÄÖÜ", u"äöü äöü"},
      {u"ÿ µ š œ", u"Ÿ µ Š Œ", u"ÿ µ š œ"},  // µ would leave the code page
      {u"ǆ 1ǅ", u"Ǆ 1Ǆ", u"ǆ 1ǆ"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(qv::base::upperText(text), QString::fromUtf16(c.upper)) << text.toStdString();
    EXPECT_EQ(qv::base::lowerText(text), QString::fromUtf16(c.lower)) << text.toStdString();
  }
}
