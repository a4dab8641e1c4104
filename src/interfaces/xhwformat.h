#pragma once
// The xHandwerk files: the values the chambers' standard fixes and this
// program chose, the code-page conversion, and the result message written
// line by line (document head, one block per examinee, document end).
// Every value written is escaped, so the message is well-formed XML.
#include "grading/exact.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

namespace qv::xhw {

// Namespaces and schema of the result message.
inline const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
inline const QString kXhwkNamespace = QStringLiteral("http://www.xhandwerk.de/schema");
inline const QString kResultSchemaFile = QStringLiteral("xhwk-gesellenpruefung.xsd");

// Exam times ("art" of the result message, "zeitpunkt" of a registration):
// the intermediate examination (part 1) and the final examination (part 2).
inline const QString kTimePart1 = QStringLiteral("T1/ZP");
inline const QString kTimePart2 = QStringLiteral("T2/AP");

// The raw registration message as the chambers send it: a prefixed root
// element, known by its local name; the import form has the root "Teilnahme".
inline const QString kRawRootLocalName = QStringLiteral("Pruefungsanmeldungen");
inline const QString kImportRootName = QStringLiteral("Teilnahme");
inline const QString kRegistrationName = QStringLiteral("Pruefling");

// Fixed texts of the result message.
inline const QString kReferenceBase = QStringLiteral("urn:xhwk:Prüfung/BGBLI/2008/1413/1/PR");
inline const QString kTradeReferencePrefix = QStringLiteral("urn:xhwk:Beruf/BGBLI/2008/1413/1/fs/");
inline const QString kTaskStructurePrefix = QStringLiteral("NRW-Elektroniker/Version ");

// Windows code pages as the system names them.
inline constexpr int kAnsiCodePage = 0;
inline constexpr int kUtf8CodePage = 65001;

// Converts text bytes between the ANSI code page (1252) and UTF-8; any other
// pair, and an empty text, gives the bytes unchanged.
QByteArray CODEPAGEKONVERT(const QByteArray& text, int from, int to);
QByteArray ANSI2UTF8(const QByteArray& text);
QByteArray UTF82ANSI(const QByteArray& text);

// The text with every character XML 1.0 cannot hold replaced by a blank:
// control characters other than tab, CR and LF, U+FFFE, U+FFFF and halves of
// surrogate pairs that stand alone. *replaced (when given) counts them.
QString xmlCharacters(const QString& text, int* replaced = nullptr);
// Text and attribute values with &, <, > and " escaped (and xmlCharacters).
QString xmlEscape(const QString& text);
// Comment text in which "--" cannot occur (it becomes "- -"), and xmlCharacters.
QString commentText(const QString& text);
// Reads the finished message with an XML reader: empty when it is
// well-formed, else the reader's complaint with line and column.
QString xmlReadBack(const QString& file);

// A number as the message writes it: at least two decimals with a point,
// trailing zeros beyond them dropped; whole (raw points) without decimals.
// Zero is always "0": a display option must not change exported data.
QString resultNumber(const grading::Exact& value, bool whole = false);
// A group weight in per cent as a fraction without a minimum of decimals (20 -> 0.2).
QString weightFraction(const grading::Exact& percent);

// What the whole run shares.
struct ResultRun {
  QString period;          // "2018SO"
  bool part2 = false;
  QDate examDate;          // empty: 1 January 2000
  QString place;           // as typed
  QString trade;           // "1" to "7"
  QStringList groupWeights;  // part 1: the five group weights in per cent
};

// One examinee's values from the table.
struct ResultExaminee {
  QString name;            // NAME
  QString avnr;            // AVNR
  QString wh;              // WH
  QString g5g;             // G5_G (page flags of a repeater)
  std::array<QString, 4> pages2;  // G1_G..G4_G (the "T" of column 64)
  bool wisoFree = false;
  // The per cent of part-2 pages 1-4 as the grading engine finds it (what the
  // part-2 window shows); items 3 to 5 send it where it is given.
  std::array<std::optional<grading::Exact>, 4> pagePercent;
};

// Result rows: row 0 the part-1 total in element 0; part 1 rows 1-5 the
// weighted page results of the three examiners and the supplementary flag
// (element 3, 1 or 0); part 2 rows 1-4 the S values (0-2) and M values (3-5).
using ResultRow = std::array<grading::Exact, 6>;
using ResultRows = QVector<ResultRow>;

// The document head: file name (without folder) and creation time.
QString resultHead(const QString& fileName, const QDateTime& created, const ResultRun& run);
// One examinee block from the start level (the run passes 1).
QString resultBlock(int level, const ResultRun& run, const ResultExaminee& examinee, const ResultRows& rows);
QString resultEnd();

// The repetition number of WH for the part ("0" when none).
QString repetitionNumber(const QString& wh, bool part2);

} // namespace qv::xhw
