#pragma once
// Single-byte code pages of the tables and text files the system exchanges:
// OEM 850 (tables), OEM 437 (older foreign tables) and ANSI 1252 (protocols,
// CSV files). One byte is always one character, in both directions.
#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::base {

enum class CodePage { Oem850, Oem437, Ansi1252 };

QString decode(const QByteArray& bytes, CodePage cp);
QString decode(const char* data, qsizetype size, CodePage cp);
// The same text into out, in the room out already has where it is its own.
void decodeInto(const char* data, qsizetype size, CodePage cp, QString& out);
// Characters without a place in the code page become '?'.
QByteArray encode(const QString& text, CodePage cp);
// Whether every character of text has a place in the code page.
bool representable(const QString& text, CodePage cp);

// Whether every byte above 127 in bytes belongs to a well-formed multi-byte
// UTF-8 sequence (no overlong forms, no surrogates, nothing beyond U+10FFFF).
// A single-byte text with umlauts almost never passes; pure ASCII always does.
bool isUtf8Text(const char* data, qsizetype size);
inline bool isUtf8Text(const QByteArray& bytes) { return isUtf8Text(bytes.constData(), bytes.size()); }
// Whether bytes holds a byte above 127.
bool hasHighBytes(const char* data, qsizetype size);
inline bool hasHighBytes(const QByteArray& bytes) { return hasHighBytes(bytes.constData(), bytes.size()); }

// How much a text reads like German (or other West European) names and
// places, judged only by its characters above U+007F in their places: an
// umlaut beside a plain letter, "ß" after a vowel, an accented letter inside a
// word, typographic quotes and dashes where text puts them, a unit sign beside
// a number ("m²", "25°", "§ 5") and a drawn line (three box-drawing strokes or
// more in a row, as DOS programs put them between remarks) count for it;
// control characters, other symbols, a stroke alone, marks inside a word and
// a small letter beside a capital ("MšLLER", "RenÚe") count against it.
int germanPlausibility(const QString& text);

// The judgement of a table's texts that carry no code-page mark: each text
// (a field's value, single-byte as stored) is read in OEM 850 and in ANSI
// 1252 and votes for the reading that gives the more plausible German text
// (germanPlausibility); a text that reads alike in both does not vote. One
// text cannot outweigh the others, whatever its length: a drawn line of a
// remark is one vote, as is each name. Accumulates over several calls of add.
class CodePageVote {
public:
  void add(const char* data, qsizetype size);
  // The votes of another table (tables read together, as one folder).
  void add(const CodePageVote& other);
  // The reading the texts agree on: texts vote for one page and none for the
  // other (OEM 850, the system's own, when no text has a byte above 127).
  // Empty when they disagree or no text tells the pages apart: then the clerk
  // decides.
  std::optional<CodePage> decided() const;
  // The decided page, else the page more texts vote for (OEM 850 when even).
  CodePage winner() const;
  // A text with bytes above 127 to show in both readings: one that the pages
  // tell apart with such a byte beside a plain letter where there is one.
  QByteArray sample() const { return sample_; }

private:
  bool high_ = false;
  long long oemTexts_ = 0, ansiTexts_ = 0;
  int sampleRank_ = 0;
  QByteArray sample_;
};

// Upper and lower case as the system changes case: character by character,
// each character of code page 1252 staying within it. A text keeps its length
// ("ß" stays "ß"; "ÿ" becomes "Ÿ"), which fixed-width exports and name
// comparisons rely on. Every change of case in the system's code goes here.
QString upperText(const QString& text);
QString lowerText(const QString& text);

} // namespace qv::base
