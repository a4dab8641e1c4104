#include "platform/base/text.h"

#include <gtest/gtest.h>

using qv::base::oneLineAsWritten;

// Another user's text in a box: each control, format and bidi character is
// one blank (a CR LF one for both, a character beyond U+FFFF one for its
// two halves); letters of every script, marks and symbols stay as written.
TEST(OneLineAsWritten, BlanksWhatBreaksOrTurnsTheLine) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Meier, Anna – Prüfung 2024", u"Meier, Anna – Prüfung 2024"},
      {u"Zeile 1\r\nZeile 2\nZeile 3\rEnde", u"Zeile 1 Zeile 2 Zeile 3 Ende"},
      {u"a\tb\u0085c\u2028d\u2029e", u"a b c d e"},
      {u"x\u202Ey\u202Cz", u"x y z"},                                // right-to-left override, pop
      {u"\u2067abc\u2069 \u2066d\u2068e", u" abc   d e"},              // isolates
      {u"a\u200Eb\u200Fc\u061Cd", u"a b c d"},                        // direction marks
      {u"a\u200Bb\u200Cc\u200Dd\u2060e\uFEFFf\u00ADg", u"a b c d e f g"},  // zero widths, soft hyphen
      {u"Tag \U000E0041\U000E007F!", u"Tag   !"},                    // tag characters beyond U+FFFF
      {u"שלום עולם, مرحبا", u"שלום עולם, مرحبا"},                    // right-to-left letters stay
      {u"e\u0301 \U0001F600", u"e\u0301 \U0001F600"},                  // a combining mark, an emoji
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(oneLineAsWritten(QString::fromUtf16(in)), QString::fromUtf16(out)) << QString::fromUtf16(in).toStdString();
}
