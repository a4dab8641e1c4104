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
// Characters without a place in the code page become '?'.
QByteArray encode(const QString& text, CodePage cp);
// Whether every character of text has a place in the code page.
bool representable(const QString& text, CodePage cp);

} // namespace qv::base
