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

// Upper and lower case as the system changes case: character by character,
// each character of code page 1252 staying within it. A text keeps its length
// ("ß" stays "ß"; "ÿ" becomes "Ÿ"), which fixed-width exports and name
// comparisons rely on. Every change of case in the system's code goes here.
QString upperText(const QString& text);
QString lowerText(const QString& text);

} // namespace qv::base
