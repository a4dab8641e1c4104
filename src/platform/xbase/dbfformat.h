#pragma once
// The DBF file layout: the 32-byte header, the field descriptors and the
// coding of field values in a record. Pure functions on bytes, so that the
// table, the tests and the fuzz target share one reader.
#include "platform/base/codepage.h"
#include "platform/xbase/record.h"

#include <QByteArray>
#include <QDate>
#include <QVector>
#include <optional>

namespace qv::xbase {

// Version bytes this layer writes and reads.
namespace Version {
constexpr quint8 Dbase3 = 0x03;         // dBASE III / FoxPro without memo
constexpr quint8 Dbase3Memo = 0x83;     // dBASE III with DBT memo (Clipper)
constexpr quint8 Dbase4Memo = 0x8B;     // dBASE IV with DBT memo
constexpr quint8 VisualFoxPro = 0x30;   // Visual FoxPro (263-byte backlink after the descriptors)
constexpr quint8 FoxProMemo = 0xF5;     // FoxPro 2.x with FPT memo
} // namespace Version

// Language-driver byte (offset 29) and the code page it names.
namespace LanguageDriver {
constexpr quint8 None = 0x00, Cp437 = 0x01, Cp850 = 0x02, Cp1252 = 0x03, Ansi = 0x57;
} // namespace LanguageDriver

struct FieldLayout {
  FieldDef def;
  int offset = 0;   // position in the record, the deleted flag being byte 0
  quint8 flags = 0; // Visual FoxPro field flags
};

struct DbfHeader {
  quint8 version = Version::Dbase3;
  QDate lastUpdate;
  quint32 recordCount = 0;
  quint16 headerLength = 0;
  quint16 recordLength = 0;
  quint8 tableFlags = 0;      // byte 28
  quint8 languageDriver = LanguageDriver::Cp850;
  QVector<FieldLayout> fields;
};

constexpr int kHeaderPrefix = 32;
constexpr char kEndOfFile = 0x1A;
constexpr char kDeletedMark = '*';

// Reads the fixed part (the first 32 bytes) and answers the full header length,
// or an error text when the bytes cannot be a DBF header.
std::optional<DbfHeader> parsePrefix(const QByteArray& first32, QString* error);
// Reads the whole header (prefix and descriptors, headerLength bytes) and checks
// that the field layout agrees with the record length.
std::optional<DbfHeader> parseHeader(const QByteArray& header, QString* error);

// Header for a new table: version, lengths and offsets are computed from the
// field list. Field names are upper-cased and cut to 10 characters.
std::optional<DbfHeader> makeHeader(const QVector<FieldDef>& fields, bool foxpro, qv::base::CodePage cp, QString* error);
QByteArray serializeHeader(const DbfHeader& header);
// The bytes 1..7 (date and record count) alone, for the in-place updates.
QByteArray serializeDateAndCount(const QDate& date, quint32 count);

qv::base::CodePage codePageOf(quint8 languageDriver);
quint8 languageDriverOf(qv::base::CodePage cp);
bool hasMemoFields(const QVector<FieldLayout>& fields);
bool isMemoType(char type);  // M (and the FoxPro G, P stored the same way)
bool isMemoField(const FieldLayout& f);  // a memo type, or dBASE's 10-byte B: its bytes point into the memo file

// Field values. `raw` is exactly the field's bytes.
QString textOf(const FieldLayout& f, const QByteArray& raw, qv::base::CodePage cp);  // C and other textual forms
double numberOf(const FieldLayout& f, const QByteArray& raw);
QDate dateOf(const FieldLayout& f, const QByteArray& raw);
bool logicalOf(const QByteArray& raw);
// Block number of a memo field, 0 when empty; nullopt when the field holds no number.
std::optional<quint32> memoBlockOf(const FieldLayout& f, const QByteArray& raw);

// Encoders answer exactly f.def.length bytes. Texts are padded with blanks or
// cut; numbers that do not fit answer nullopt.
QByteArray encodeText(const FieldLayout& f, const QString& text, qv::base::CodePage cp);
std::optional<QByteArray> encodeNumber(const FieldLayout& f, double value);
QByteArray encodeDate(const FieldLayout& f, const QDate& date);
QByteArray encodeLogical(bool value);
QByteArray encodeMemoBlock(const FieldLayout& f, quint32 block);
QByteArray blankField(const FieldLayout& f);

} // namespace qv::xbase
