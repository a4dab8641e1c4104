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

// A long text of ASCII and other characters mixed gives, character by
// character, what each character alone gives.
TEST(CodePage, LongMixedTextEncodesAsItsCharacters) {
  QString text;
  for (char16_t c = 1; c < 0x2600; ++c) text += QChar(c) + QStringLiteral("ab");
  for (CodePage cp : {CodePage::Oem850, CodePage::Oem437, CodePage::Ansi1252}) {
    QByteArray one;
    for (QChar c : text) one += encode(QString(c), cp);
    EXPECT_EQ(encode(text, cp), one);
    EXPECT_EQ(decode(one, cp).size(), text.size());
  }
}

// A high byte is found at every place of texts of every length up to 20, and
// texts with and without one decode as byte by byte.
TEST(CodePage, HighBytesAtEveryPlace) {
  for (int size = 0; size <= 20; ++size) {
    const QByteArray plain(size, 'a');
    EXPECT_FALSE(hasHighBytes(plain.constData(), size)) << size;
    for (int at = 0; at < size; ++at) {
      QByteArray high = plain;
      high[at] = char(0x81);
      EXPECT_TRUE(hasHighBytes(high.constData(), size)) << size << " " << at;
      for (CodePage cp : {CodePage::Oem850, CodePage::Ansi1252}) {
        QString byByte;
        for (char b : high) byByte += decode(QByteArray(1, b), cp);
        EXPECT_EQ(decode(high, cp), byByte);
      }
    }
    EXPECT_EQ(decode(plain, CodePage::Oem850), QString(size, u'a'));
    EXPECT_FALSE(decode(plain, CodePage::Oem850).isNull());
  }
}

// Decoding into a string that keeps its room gives what decode gives, and
// leaves alone a copy that shares the string's text.
TEST(CodePage, DecodeIntoReusesTheRoomOfItsOwnText) {
  const QByteArray texts[] = {QByteArray("M\x81ller, J\x94rg"), QByteArray(60, 'x'), QByteArray("ab"),
                              QByteArray("\xe1\x84\x99\x9a")};
  for (CodePage cp : {CodePage::Oem850, CodePage::Oem437, CodePage::Ansi1252}) {
    QString into;
    for (const QByteArray& t : texts) {
      const QString shared = into, was = QString(into.constData(), into.size());
      decodeInto(t.constData(), t.size(), cp, into);
      EXPECT_EQ(into, decode(t, cp));
      EXPECT_EQ(shared, was);  // the copy kept its text
    }
    decodeInto("", 0, cp, into);
    EXPECT_EQ(into, decode(QByteArray(), cp));
    EXPECT_EQ(into.isNull(), decode(QByteArray(), cp).isNull());
  }
}

// Texts widened sixteen bytes at a time: a byte above 127 in any place of a
// block, of the rest after the blocks, or none, gives the characters decode gives.
TEST(CodePage, DecodeIntoEqualsDecodeWhereverTheHighByteLies) {
  for (CodePage cp : {CodePage::Oem850, CodePage::Ansi1252}) {
    QString into;
    for (int size = 0; size <= 49; ++size)
      for (int high = -1; high < size; ++high) {
        QByteArray t(size, 'a');
        for (int k = 0; k < size; ++k) t[k] = char('A' + k % 26);
        if (high >= 0) t[high] = '\x94';
        decodeInto(t.constData(), t.size(), cp, into);
        ASSERT_EQ(into, decode(t, cp)) << size << " " << high;
      }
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

TEST(CodePage, Utf8TextIsToldFromSingleByteText) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII", "Hans Meier; 50667", true},
      {"umlauts in UTF-8", "M\xC3\xBCller, Gie\xC3\x9F" "en", true},
      {"euro and typographic quotes", "\xE2\x82\xAC \xE2\x80\x9E" "fest\xE2\x80\x9C", true},
      {"four-byte sequence", "\xF0\x9F\x98\x80", true},
      {"1252 umlauts", "M\xFCller, Gie\xDF" "en", false},
      {"850 umlauts", "M\x81ller", false},
      {"1252 that looks like a lead byte", "\xC3 ", false},
      {"sequence cut at the end", "M\xC3", false},
      {"overlong form", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUtf8Text(c.bytes), c.utf8);
  }
  EXPECT_FALSE(hasHighBytes(QByteArray("plain")));
  EXPECT_TRUE(hasHighBytes(QByteArray("M\xFCller")));
}

namespace {

// Texts of a table without a code-page mark: written in one code page, the
// vote names that page.
TEST(CodePage, TheReadingThatGivesGermanTextWins) {
  const char* const texts[] = {
      "Hähnel, Käthe", "Renée", "Köln", "Straße", "Weiß, Jörg", "Müller, Hans", "Übung über Ärger",
      "Termin „fest“", "Gebühr 5 € bezahlt", "O’Neill, Seán", "ÖZTÜRK, AYSE", "Ça va – à bientôt…",
  };
  for (const char* t : texts) {
    const QString text = QString::fromUtf8(t);
    for (const CodePage cp : {CodePage::Oem850, CodePage::Ansi1252}) {
      if (!representable(text, cp)) continue;  // "€" and "„" have no place in 850
      SCOPED_TRACE(std::string(t) + (cp == CodePage::Oem850 ? " in 850" : " in 1252"));
      const QByteArray bytes = encode(text, cp);
      CodePageVote vote;
      vote.add(bytes.constData(), bytes.size());
      EXPECT_EQ(vote.winner(), cp);
    }
  }
  // Nothing above 127, or nothing at all: the system's own page.
  CodePageVote plain;
  plain.add("Meier, Anna", 11);
  EXPECT_EQ(plain.winner(), CodePage::Oem850);
  // The vote runs over all texts of a table: one name decides against a neutral field.
  CodePageVote table;
  for (const char* t : {"Renée", "Köln", "Hähnel, Käthe"}) {
    const QByteArray b = encode(QString::fromUtf8(t), CodePage::Ansi1252);
    table.add(b.constData(), b.size());
  }
  EXPECT_EQ(table.winner(), CodePage::Ansi1252);
}

// Files of DOS-era programs hold drawn lines in their remarks ("────", "═══",
// "▀▀▀"); read as Windows-1252 they turn into runs of "Ä", "Í", "ß". A line is
// one vote for 850, each name one vote by its umlauts: the lines of a file
// of ten examinees no longer outweigh its names.
TEST(CodePage, DrawnLinesCountForDosAndNamesDecide) {
  const char* const names[] = {"Müller, Jürgen", "Weiß, Änne", "Köhler, Uwe", "Jäger, Tom", "Schäfer, Günther",
                               "Böhm, Eva", "Krüger, Max", "Gößl, Ida", "Hübner, Jan", "Dürr, Ute"};
  const char* const remarks[] = {"────────────────────────────────────────", "═══ Nachprüfung ═══", "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"};
  CodePageVote vote;
  for (const char* t : names) {
    const QByteArray b = encode(QString::fromUtf8(t), CodePage::Oem850);
    vote.add(b.constData(), b.size());
    const QByteArray place = encode(QStringLiteral("Köln"), CodePage::Oem850);
    vote.add(place.constData(), place.size());
  }
  for (const char* t : remarks) {
    const QByteArray b = encode(QString::fromUtf8(t), CodePage::Oem850);
    vote.add(b.constData(), b.size());
    // Alone, a line reads as 850 too: its run of strokes is a line, "ÄÄÄÄ" is no word.
    CodePageVote line;
    line.add(b.constData(), b.size());
    EXPECT_EQ(line.decided(), CodePage::Oem850) << t;
  }
  EXPECT_EQ(vote.decided(), CodePage::Oem850);
  EXPECT_EQ(vote.winner(), CodePage::Oem850);
}

// A DOS file whose only characters above 127 are frames drawn with double
// lines: in 850 they are strokes, in 1252 runs of accented capitals between
// "É" and "»" ("ÉÍÍÍÍ»"), which no German word is. Each frame votes for 850 or
// not at all, a name in either page still votes for its own, and a table of
// frames in a text field and in a memo is read as DOS.
TEST(CodePage, FramesDrawnWithDoubleLinesReadAsDos) {
  const char* const frames[] = {"╔══════════╗", "╚══════════╝", "╔═╗", "╠════╣", "╔════╗\r\n║ Hinweis ║\r\n╚════╝",
                                "║ Zeugnis nachgereicht ║"};
  CodePageVote table;
  for (const char* t : frames) {
    SCOPED_TRACE(t);
    const QByteArray bytes = encode(QString::fromUtf8(t), CodePage::Oem850);
    ASSERT_TRUE(hasHighBytes(bytes));
    CodePageVote vote;
    vote.add(bytes.constData(), bytes.size());
    EXPECT_NE(vote.decided(), std::optional<CodePage>(CodePage::Ansi1252));
    EXPECT_EQ(vote.winner(), CodePage::Oem850);
    table.add(bytes.constData(), bytes.size());
  }
  EXPECT_EQ(table.decided(), CodePage::Oem850);
  // The frame's first line as 1252 reads, by hand: C9 "É", CD "Í", BB "»".
  EXPECT_EQ(decode(QByteArray("\xC9\xCD\xCD\xBB"), CodePage::Ansi1252), QString::fromUtf8("ÉÍÍ»"));
  // Quotes and accents of real text keep their votes.
  for (const char* t : {"„Café“ am Markt", "Renée", "»Zum Löwen«"})
    for (const CodePage cp : {CodePage::Oem850, CodePage::Ansi1252}) {
      const QString text = QString::fromUtf8(t);
      if (!representable(text, cp)) continue;
      SCOPED_TRACE(std::string(t) + (cp == CodePage::Oem850 ? " in 850" : " in 1252"));
      const QByteArray bytes = encode(text, cp);
      CodePageVote vote;
      vote.add(bytes.constData(), bytes.size());
      EXPECT_EQ(vote.winner(), cp);
    }
}

// Each text votes for the page it reads better in: names in capitals, names
// with a single umlaut, unit signs beside numbers, written in either page.
TEST(CodePage, EachTextVotesForThePageItWasWrittenIn) {
  const char* const texts[] = {"MÜLLER, JÜRGEN", "WEIß, ÄNNE", "KÖLN", "GÖBEL, UWE", "DÜREN", "Özil, Ali", "Jäger, Tom",
                               "Bad Tölz", "Raum 12 m², ½ Tag, 20 °C, § 5, 3 µm", "Gärtnerstraße 5"};
  for (const char* t : texts)
    for (const CodePage cp : {CodePage::Oem850, CodePage::Ansi1252}) {
      SCOPED_TRACE(std::string(t) + (cp == CodePage::Oem850 ? " in 850" : " in 1252"));
      const QByteArray bytes = encode(QString::fromUtf8(t), cp);
      CodePageVote vote;
      vote.add(bytes.constData(), bytes.size());
      EXPECT_EQ(vote.decided(), cp);
    }
}

// Names and places with "ß" alone, in the older spelling (before the
// consonant of a word's second part) and in capitals, vote for the page
// they were written in: a plain DOS file of such names asks nothing.
TEST(CodePage, SharpSBeforeAConsonantVotesForItsPage) {
  const char* const texts[] = {"Großmann", "GROßMANN, UWE", "Meißner, Ida", "Roßbach", "Schloßstraße 4", "Nußbaum",
                               "Fußweg 2", "Preuß", "Strauß, Eva"};
  for (const char* t : texts)
    for (const CodePage cp : {CodePage::Oem850, CodePage::Ansi1252}) {
      SCOPED_TRACE(std::string(t) + (cp == CodePage::Oem850 ? " in 850" : " in 1252"));
      const QByteArray bytes = encode(QString::fromUtf8(t), cp);
      CodePageVote vote;
      vote.add(bytes.constData(), bytes.size());
      EXPECT_EQ(vote.decided(), cp);
    }
}

// Texts that disagree leave the choice open, with a name to show in both
// readings; a folder's tables are judged together.
TEST(CodePage, DisagreeingTextsLeaveTheChoiceToTheClerk) {
  const QByteArray dos = encode(QStringLiteral("Müller, Hans"), CodePage::Oem850);  // "M\x81ller, Hans"
  const QByteArray windows = encode(QStringLiteral("Köln"), CodePage::Ansi1252);    // "K\xF6ln"
  const QByteArray line = encode(QStringLiteral("────"), CodePage::Oem850);
  CodePageVote first, second;
  first.add(line.constData(), line.size());
  first.add(dos.constData(), dos.size());
  second.add(windows.constData(), windows.size());
  EXPECT_EQ(first.decided(), CodePage::Oem850);
  EXPECT_EQ(second.decided(), CodePage::Ansi1252);
  CodePageVote folder;
  folder.add(first);
  folder.add(second);
  EXPECT_EQ(folder.decided(), std::nullopt);
  // The name beside the line is shown, not the line.
  EXPECT_EQ(folder.sample(), QByteArray("M\x81ller, Hans"));
}

} // namespace
