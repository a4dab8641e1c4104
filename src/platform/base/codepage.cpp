#include "platform/base/codepage.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::base {
namespace {

// Upper halves (0x80..0xFF) of the two OEM pages, as Unicode code points.
constexpr std::array<char16_t, 128> kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// 0x80..0x9F of ANSI 1252; the five unassigned bytes map to the C1 control
// of the same value, as Windows does, so that every byte survives a round trip.
constexpr std::array<char16_t, 32> kCp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char b, CodePage cp) {
  if (b < 0x80) return b;
  switch (cp) {
    case CodePage::Oem850: return kCp850[b - 0x80];
    case CodePage::Oem437: return kCp437[b - 0x80];
    case CodePage::Ansi1252: return b < 0xA0 ? kCp1252[b - 0x80] : char16_t(b);
  }
  return u'?';
}

struct Reverse {
  std::unordered_map<char16_t, unsigned char> map;
  explicit Reverse(CodePage cp) {
    for (int b = 0xFF; b >= 0x80; --b) map[toUnicode(static_cast<unsigned char>(b), cp)] = static_cast<unsigned char>(b);
  }
};

const Reverse& reverse(CodePage cp) {
  static const Reverse r850(CodePage::Oem850), r437(CodePage::Oem437), r1252(CodePage::Ansi1252);
  switch (cp) {
    case CodePage::Oem850: return r850;
    case CodePage::Oem437: return r437;
    case CodePage::Ansi1252: break;
  }
  return r1252;
}

int toByte(char16_t c, CodePage cp) {
  if (c < 0x80) return c;
  const auto& m = reverse(cp).map;
  auto it = m.find(c);
  return it == m.end() ? -1 : it->second;
}

// The characters of bytes holding at least one above 127.
void decodeHigh(const char* data, qsizetype size, CodePage cp, QChar* to) {
  char16_t* d = reinterpret_cast<char16_t*>(to);
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  for (qsizetype i = 0; i < size; ++i) d[i] = p[i] < 0x80 ? char16_t(p[i]) : toUnicode(p[i], cp);
}

} // namespace

QString decode(const char* data, qsizetype size, CodePage cp) {
  // Text fields are nearly always plain ASCII, which every page shares with Latin-1.
  if (size > 0 && !hasHighBytes(data, size)) return QString::fromLatin1(data, size);
  QString out(size, Qt::Uninitialized);
  decodeHigh(data, size, cp, out.data());
  return out;
}

void decodeInto(const char* data, qsizetype size, CodePage cp, QString& out) {
  if (size <= 0) {
    out = decode(data, size, cp);
    return;
  }
  if (out.size() != size) out.resize(size);  // the same length: data() below makes it the text's own
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // Plain ASCII widened as it is tested, sixteen bytes at a time; from the
  // first block with a byte above 127 on, the characters come from the page.
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(b) != 0) return decodeHigh(data + i, size - i, cp, out.data() + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(b, zero));
  }
#endif
  for (; i < size; ++i) {
    if (p[i] >= 0x80) return decodeHigh(data + i, size - i, cp, out.data() + i);
    d[i] = p[i];
  }
}

QString decode(const QByteArray& bytes, CodePage cp) { return decode(bytes.constData(), bytes.size(), cp); }

QByteArray encode(const QString& text, CodePage cp) {
  const qsizetype n = text.size();
  QByteArray out(n, Qt::Uninitialized);
  // Written through pointers: the texts of a protocol run to megabytes, and
  // their characters are nearly all ASCII, which needs no look-up.
  const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
  char* to = out.data();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = from[i];
    if (c < 0x80) {
      to[i] = static_cast<char>(c);
      continue;
    }
    const int b = toByte(c, cp);
    to[i] = static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

bool representable(const QString& text, CodePage cp) {
  for (QChar c : text)
    if (toByte(c.unicode(), cp) < 0) return false;
  return true;
}

bool isUtf8Text(const char* data, qsizetype size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  qsizetype i = 0;
  while (i < size) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int follow = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) follow = 1;
    else if (b == 0xE0) { follow = 2; lo = 0xA0; }
    else if (b == 0xED) { follow = 2; hi = 0x9F; }  // no surrogates
    else if (b >= 0xE1 && b <= 0xEF) follow = 2;
    else if (b == 0xF0) { follow = 3; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) follow = 3;
    else if (b == 0xF4) { follow = 3; hi = 0x8F; }
    else return false;  // a continuation byte alone, C0/C1 (overlong) or F5..FF
    if (i + follow >= size) return false;  // cut off at the end
    for (int k = 1; k <= follow; ++k) {
      const unsigned char c = p[i + k];
      if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
    }
    i += follow + 1;
  }
  return true;
}

bool hasHighBytes(const char* data, qsizetype size) {
  // Eight bytes at a time: one test of their top bits.
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (word & 0x8080808080808080ULL) return true;
  }
  for (; i < size; ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80) return true;
  return false;
}

namespace {

template <typename Change>
QString changeCase(const QString& text, Change change) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
      c = change(c);
      continue;
    }
    const QChar changed = change(QChar(u));
    // One character for one, and never out of the code page it came from.
    if (changed != c && (toByte(u, CodePage::Ansi1252) < 0 || toByte(changed.unicode(), CodePage::Ansi1252) >= 0))
      c = changed;
  }
  return out;
}

} // namespace

namespace {

bool isUmlaut(char16_t c) { return c == 0xE4 || c == 0xF6 || c == 0xFC || c == 0xC4 || c == 0xD6 || c == 0xDC; }

bool isVowel(QChar c) {
  const char16_t l = c.toLower().unicode();
  return l == u'a' || l == u'e' || l == u'i' || l == u'o' || l == u'u' || l == u'y' || l == 0xE4 || l == 0xF6 || l == 0xFC;
}

// "ß" stands after a vowel (or diphthong) and before a vowel, a "t" or the
// word's end; in the older spelling of names and places also before a
// consonant that begins the second part of a word ("Großmann", "Meißner",
// "Schloßstraße": two letters at least follow it). A name in capitals keeps
// the small "ß" ("GROßMANN"), there being no capital one.
bool plausibleSharpS(const QString& text, qsizetype i) {
  const qsizetype n = text.size();
  const QChar prev = i > 0 ? text[i - 1] : QChar(u' ');
  const QChar next = i + 1 < n ? text[i + 1] : QChar(u' ');
  if (!isVowel(prev)) return false;
  if (!next.isLetter() || isVowel(next) || next.toLower() == u't') return true;
  return i + 3 < n && text[i + 2].isLetter() && text[i + 3].isLetter();
}

enum class Mark { None, Opening, Closing, Either, Apostrophe, Inline, Unit };

Mark markOf(char16_t c) {
  switch (c) {
    case 0x201E: case 0x201A: case 0x00AB: case 0x2039: return Mark::Opening;   // „ ‚ « ‹
    case 0x201D: case 0x00BB: case 0x203A: return Mark::Closing;                // ” » ›
    case 0x201C: case 0x2018: return Mark::Either;                              // “ ‘
    case 0x2019: return Mark::Apostrophe;                                       // ’
    case 0x20AC: case 0x2013: case 0x2014: case 0x2026: case 0x00B7: case 0x00A0:
      return Mark::Inline;  // € – — … · and the fixed blank
    case 0x00B2: case 0x00B3: case 0x00BD: case 0x00BC: case 0x00BE: case 0x00B0: case 0x00B5: case 0x00A7:
    case 0x00B1:
      return Mark::Unit;  // ² ³ ½ ¼ ¾ ° µ § ±: beside a number or a unit
    default: return Mark::None;
  }
}

bool asciiLetter(QChar c) { return c.unicode() < 0x80 && c.isLetter(); }

// Box-drawing characters and block elements: the strokes of a drawn line.
bool isStroke(char16_t c) { return c >= 0x2500 && c <= 0x259F; }

// A drawn line: three strokes or more in a row ("────", "═══", "▀▀▀").
constexpr int kLineStrokes = 3;

} // namespace

int germanPlausibility(const QString& text) {
  int score = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) continue;
    if (isStroke(c)) {
      qsizetype end = i;
      while (end < n && isStroke(text[end].unicode())) ++end;
      // A drawn line is what DOS programs put between remarks; a stroke alone
      // beside a letter stands where a letter of another code page was meant
      // ("M▄ller"). A stroke alone between blanks is the side of a drawn frame
      // ("║ Hinweis ║") and tells nothing.
      const bool besideLetter = (i > 0 && text[i - 1].isLetter()) || (end < n && text[end].isLetter());
      score += end - i >= kLineStrokes ? 3 : (besideLetter ? -3 * int(end - i) : 0);
      i = end - 1;
      continue;
    }
    const QChar prev = i > 0 ? text[i - 1] : QChar(u' ');
    const QChar next = i + 1 < n ? text[i + 1] : QChar(u' ');
    const bool letterBefore = prev.isLetter(), letterAfter = next.isLetter();
    const bool inWord = letterBefore && letterAfter;
    const QChar ch(c);
    const Mark mark = markOf(c);
    if (mark == Mark::Unit) {
      // "m²", "25°C", "1½", "§ 5", "µm": a number or a unit beside it.
      const QChar after2 = i + 2 < n ? text[i + 2] : QChar(u' ');
      const QChar before2 = i > 1 ? text[i - 2] : QChar(u' ');
      if (inWord && c != 0x00B5) score -= 3;
      else if (prev.isDigit() || next.isDigit() || asciiLetter(prev) || asciiLetter(next) || after2.isDigit() ||
               before2.isDigit())
        score += 1;
      continue;
    }
    if (ch.isLetter()) {
      if (c == 0xDF) {
        score += plausibleSharpS(text, i) ? 3 : 0;
        continue;
      }
      // A small letter right before a capital ("MšLLER") or a capital right
      // after a small letter ("RenÚe") is no spelling.
      if (ch.isLower() && next.isUpper()) score -= 3;
      else if (ch.isUpper() && prev.isLower()) score -= 3;
      // An umlaut belongs to a word of plain letters; a run of umlauts alone
      // ("ÄÄÄÄ": a line of 850 read as Windows-1252) is none.
      else if (isUmlaut(c)) score += asciiLetter(prev) || asciiLetter(next) ? 3 : 0;
      // An accented letter inside a word of plain letters ("Renée"); a run of
      // accented letters alone ("ÉÍÍÍÍ»": a frame of 850 read as 1252) is none.
      else if (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7) score += inWord && (asciiLetter(prev) || asciiLetter(next)) ? 1 : 0;
      continue;
    }
    // A quote stands beside a word: plain letters, or a letter of the page
    // beside a plain one ("„Café“"), or a number; not beside a run of
    // accented letters alone.
    const QChar before2 = i > 1 ? text[i - 2] : QChar(u' ');
    const QChar after2 = i + 2 < n ? text[i + 2] : QChar(u' ');
    const bool wordBefore = asciiLetter(prev) || prev.isDigit() || (letterBefore && asciiLetter(before2));
    const bool wordAfter = asciiLetter(next) || next.isDigit() || (letterAfter && asciiLetter(after2));
    switch (mark) {
      case Mark::Opening: score += inWord ? -3 : (!letterBefore && wordAfter ? 2 : 0); break;
      case Mark::Closing: score += inWord ? -3 : (wordBefore && !letterAfter ? 2 : 0); break;
      case Mark::Either: score += inWord ? -3 : (letterBefore != letterAfter && (wordBefore || wordAfter) ? 2 : 0); break;
      case Mark::Apostrophe: score += letterBefore ? 1 : 0; break;
      case Mark::Inline: score += inWord ? -3 : 0; break;
      case Mark::Unit: break;
      case Mark::None: score -= 3; break;  // a control, another symbol
    }
  }
  return score;
}

namespace {

// How well a text shows the clerk the difference: a high byte beside a plain
// letter (a name or a place) shows it best.
int sampleRank(const char* data, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(data[i]) < 0x80) continue;
    const auto plain = [&](qsizetype k) { return k >= 0 && k < size && std::isalpha(static_cast<unsigned char>(data[k])); };
    if (plain(i - 1) || plain(i + 1)) return 2;
  }
  return 1;
}

} // namespace

void CodePageVote::add(const char* data, qsizetype size) {
  if (!hasHighBytes(data, size)) return;
  high_ = true;
  const int oem = germanPlausibility(decode(data, size, CodePage::Oem850));
  const int ansi = germanPlausibility(decode(data, size, CodePage::Ansi1252));
  if (oem > ansi) ++oemTexts_;
  else if (ansi > oem) ++ansiTexts_;
  const int rank = (oem != ansi ? 2 : 0) + sampleRank(data, size);
  if (rank > sampleRank_) {
    sampleRank_ = rank;
    qsizetype end = size;
    while (end > 0 && (data[end - 1] == ' ' || data[end - 1] == '\0')) --end;
    sample_ = QByteArray(data, end);
  }
}

void CodePageVote::add(const CodePageVote& other) {
  high_ = high_ || other.high_;
  oemTexts_ += other.oemTexts_;
  ansiTexts_ += other.ansiTexts_;
  if (other.sampleRank_ > sampleRank_) {
    sampleRank_ = other.sampleRank_;
    sample_ = other.sample_;
  }
}

std::optional<CodePage> CodePageVote::decided() const {
  if (!high_) return CodePage::Oem850;  // nothing to tell: every reading is the same
  if (oemTexts_ > 0 && ansiTexts_ == 0) return CodePage::Oem850;
  if (ansiTexts_ > 0 && oemTexts_ == 0) return CodePage::Ansi1252;
  return std::nullopt;
}

CodePage CodePageVote::winner() const {
  if (const auto page = decided()) return *page;
  return ansiTexts_ > oemTexts_ ? CodePage::Ansi1252 : CodePage::Oem850;
}

QString upperText(const QString& text) { return changeCase(text, [](QChar c) { return c.toUpper(); }); }
QString lowerText(const QString& text) { return changeCase(text, [](QChar c) { return c.toLower(); }); }

} // namespace qv::base
