#pragma once
// The ODAV registration file (AZUBI-*.TXT) and its import into the examinee
// table: the reader with the named field positions of the 74-field line, the
// record key, and the run that writes the rows with its protocol.
#include "interfaces/textrows.h"
#include "platform/desktop/window.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace qv::xbase {
class Table;
}

namespace qv::odav {

// The AZUBI line: 74 fields separated by ";", positions 1-based.
namespace Azubi {
constexpr int kFields = 74;
constexpr int kMaxLine = 1000;  // a longer line is a bad line
constexpr int AVNR = 2;         // training-contract number (a key when exactly 16 characters)
constexpr int BETRNR = 3;       // company number
constexpr int GEBDATUM = 4;     // ddmmyyyy
constexpr int NAME = 5;         // first names before the surname
constexpr int STRASSE = 7;
constexpr int ORT = 11;
constexpr int ANREDE = 12;      // "1" a man
constexpr int LZ1DATUM = 26;    // ddmmyyyy
constexpr int LZ2DATUM = 27;    // ddmmyyyy
constexpr int PLZ = 32;
constexpr int kKeyLength = 16;
} // namespace Azubi

// The rows of an AZUBI file as the import needs them: of each row only its
// fields that hold something (few of the 74 once the reading has dropped
// what the import never reads), with their positions.
class AzubiRows {
public:
  qsizetype size() const { return kept_.size(); }
  bool isEmpty() const { return kept_.isEmpty(); }
  // The 74 fields of row i (those not held are empty).
  QStringList operator[](qsizetype i) const;
  void append(const QStringList& row);
  void clear() { kept_.clear(); }
  void squeeze() { kept_.squeeze(); }

private:
  // Per row: the positions of the fields held (one character each), then those fields.
  interfaces::TextRows kept_;
};

// What the reading found.
struct AzubiRead {
  int headerFields = 0;        // fields of line 1 (0: nothing read)
  // 74 fields each, in file order. Only what the import reads is held: the
  // fields it takes over, and of the others those with a control character
  // (the protocol names them); any other field reads empty.
  AzubiRows rows;
  bool badLine = false;        // header or a data line without 74 fields: reading stopped there
  bool outOfMemory = false;    // the memory did not suffice: rows is empty, failedAt the line it ran out at
  qsizetype failedAt = 0;
};
// Reads the file's bytes (code page 1252, lines ending CR LF or LF). cancelled
// is tested before each data line.
AzubiRead readAzubi(const QByteArray& bytes, const std::function<bool()>& cancelled = {});
// The same from the file, read line by line: no more than a line of at most
// kMaxLine characters is held beside the rows. False when it cannot be opened.
bool readAzubiFile(const QString& path, AzubiRead* read, const std::function<bool()>& cancelled = {});
// The box text of a reading that ran out of memory.
QString outOfMemoryText(const AzubiRead& read);
// The text of the box shown for a bad header or data line.
QString badLineText();

// Field pos (1-based) of a row; empty when the row is shorter.
QString field(const QStringList& row, int pos);
// A ddmmyyyy text as a date; invalid (an empty date) when it is none.
QDate azubiDate(const QString& text);
// The record key of row n (1-based): field 2 when it is 16 characters long,
// else field 3 + "_" + n with leading zeros to digits (all digits kept).
QString recordKey(const QStringList& row, int n, int digits);
// A number with leading zeros to digits; a wider number keeps all its digits.
QString padNumber(qint64 number, int digits);

struct OdavImportOptions {
  bool turnNames = true;     // "Hausname mit Vorname drehen"
  bool autoNumbers = true;   // "Prüfnummern automatisch vergeben, ab Nr."
  bool samePart2 = true;     // "gleiche Prüfnummer automatisch vergeben für Teil 2"
  qint64 start = 1;
  int digits = 2;
  QString period1, period2;  // JAHR, JAHR_G
  QString trade;             // BERUF
};

struct OdavImportResult {
  bool protocolMade = false; // the protocol head could be written (else nothing was written)
  bool protocolComplete = false;
  int rowsDone = 0;          // rows gone through before the run ended
  int written = 0, created = 0, skipped = 0, refused = 0;
  bool cancelled = false;
  bool outOfMemory = false;  // stopped because the memory did not suffice
};

// Writes the rows into the open examinee table (shared, with its tags; the
// order INAVNR is chosen here). The protocol file is created with its head
// before the first write and gets one line per decision as it goes. Questions
// and lock retries go to owner; cancelled is tested before each row.
OdavImportResult odavImport(desktop::Window* owner, xbase::Table& table, const AzubiRows& rows,
                            const OdavImportOptions& options, const QString& protocolFile,
                            const std::function<bool()>& cancelled = {});

} // namespace qv::odav
