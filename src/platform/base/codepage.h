#pragma once
// Single-byte code pages of the tables and text files the system exchanges:
// OEM 850 (tables), OEM 437 (older foreign tables) and ANSI 1252 (protocols,
// CSV files). One byte is always one character, in both directions.
#include <QByteArray>
#include <QString>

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

// How much a text reads like German (or other West European) text, judged
// only by its characters above U+007F in their places: an umlaut or "ß" next
// to a letter, an accented letter inside a word, typographic quotes, dashes
// and the euro sign where text puts them count for it; control characters,
// box-drawing characters and other symbols, marks inside a word and a capital
// right after a small letter count against it. Texts of a table without a
// code-page mark are read in each code page in question and the higher sum
// decides (a file of Windows-1252 shows "Hähnel" where OEM 850 shows "Hõhnel").
int germanPlausibility(const QString& text);

// Of OEM 850 and ANSI 1252, the code page in which the texts (single-byte,
// as stored) read more plausibly (germanPlausibility summed over all texts);
// OEM 850, the system's own, when the readings are even. Accumulates over
// several calls of add.
class CodePageVote {
public:
  void add(const char* data, qsizetype size);
  CodePage winner() const { return ansi_ > oem_ ? CodePage::Ansi1252 : CodePage::Oem850; }

private:
  long long oem_ = 0, ansi_ = 0;
};

// Upper and lower case as the system changes case: character by character,
// each character of code page 1252 staying within it. A text keeps its length
// ("ß" stays "ß"; "ÿ" becomes "Ÿ"), which fixed-width exports and name
// comparisons rely on. Every change of case in the system's code goes here.
QString upperText(const QString& text);
QString lowerText(const QString& text);

} // namespace qv::base
