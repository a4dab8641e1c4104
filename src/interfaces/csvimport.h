#pragma once
// CSV import of examinees, the engine under the window "CSV-Datei einlesen":
// reading the file, the column links with their link files (".STU"), the period
// defaults and the numbering proposals. No widgets here; the window shows the
// state and the messages this engine returns.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include "interfaces/textrows.h"
#include "tables/structures.h"

namespace qv::interfaces {

using CsvRows = TextRows;

// A CSV file as read: the header's column names (upper case) and the data rows.
struct CsvRead {
  bool opened = false;      // the file could be opened (reading a file only)
  QStringList header;
  CsvRows rows;
  QString message;          // the German box text ("CSV-Datei"), empty when none
  bool utf8 = false;        // the file was read as UTF-8
};

// Reads the bytes of a CSV file: UTF-8 when it begins with the UTF-8 byte-order
// mark (dropped) or when every byte above 127 belongs to a UTF-8 sequence, else
// CP1252, or CP850 when oem is set. Fields are separated by ";"; a field that
// begins with a double quote is a quoted field (RFC 4180). Reading stops at
// the first row whose field count differs from the header's.
CsvRead readCsvBytes(const QByteArray& bytes, bool oem);
// The text of a CSV file's bytes as readCsvBytes decodes it; *utf8 tells whether as UTF-8.
QString decodeCsv(const QByteArray& bytes, bool oem, bool* utf8 = nullptr);
// The records of a CSV text: a line break (LF or CR LF) ends a record unless it
// stands inside a quoted field; a final line break starts no further record.
QVector<QString> csvRecords(const QString& text);
// The fields of one record, split at ";" outside quotes. Unquoted fields are
// taken as written, blanks included; a quoted field loses its quotes and reads
// "" as one quote. Blanks at the end of the record are dropped first; a final
// ";" leaves an empty last field.
QStringList csvFields(const QString& record);
// The same from a file, opened read-only and read in windows of a bounded
// size: of a record only what readCsvBytes keeps of it is held (the header's
// first 1000 characters, a data row's first 2000), never the whole file or
// its whole text. When memory runs out, nothing is read and the message says
// how far the reading got.
CsvRead readCsvFile(const QString& path, bool oem);
// The size of the window readCsvFile reads in (tests shorten it); 0 restores the default.
void setCsvReadWindow(qsizetype bytes);

// One linkable field of the examinee table (two-digit number, name, type, length).
struct LinkField {
  QString number;
  QString name;
  char type = 'C';
  int length = 0;
};
// The fields of DEVUDAZI that may receive CSV data, numbered "01" upward.
QVector<LinkField> linkableFields(const FieldList& structure);

// The default link file name for a CSV path, or an empty text.
QString STRUKDATEINAME(const QString& csvFile);

// The two periods of the window: year and winter flag of part 1 and part 2.
struct ImportPeriods {
  int year1 = 0;
  bool winter1 = false;
  int year2 = 0;
  bool winter2 = false;
  QString period1() const;
  QString period2() const;
};
// Defaults of today (period empty) or those of a period code, for part 2 when part2 is set.
ImportPeriods VORGABEZEITRAUM(bool part2, const QString& period = QString());
// The period text a CSV file name proposes ("_20" followed by six characters
// when the name holds "SO" or "WI"), else empty; and its part token: 1, 2 or 0.
QString periodFromFileName(const QString& csvFile);
int partFromFileName(const QString& fileName, bool anyCase);

// Numbering proposals: start and digits after reading, and after typing a start.
struct Numbering {
  QString start;
  QString digits;
};
Numbering proposalAfterRead(const QString& start, const QString& digits, int rows);
Numbering proposalAfterEdit(const QString& start, const QString& digits, int rows);

// The links between CSV columns and linkable fields with the button states
// that follow from them.
class CsvLinks {
public:
  struct Column {
    QString number;      // "01", "02", ...
    QString name;        // header text in upper case
    QString fieldNumber; // as held (two digits, or as a link file wrote it)
    QString fieldName;   // empty: not linked
  };
  struct Buttons {
    bool ok = false, felder = false, reset = false, openStruc = false, saveStruc = false,
         nameJoin = false, list2 = false;
  };

  explicit CsvLinks(QVector<LinkField> fields) : fields_(std::move(fields)) {}

  // Takes a file as read (header and rows); returns the box text of reading
  // (the column-count or no-data message) and, when more than two columns are
  // named like fields, the hint. usedLinkFile: a link file was applied meanwhile.
  void load(const CsvRead& read);
  // After the default link file was offered: the hint text about equally named
  // columns ("Hinweis") or empty; sets the automatic-link button.
  QString equalNamesHint(bool linkFileApplied);
  int equalNames() const;

  // Double-click: links column (0-based) to field (0-based, -1 none selected) or
  // unlinks it. Returns the hint text, empty when none.
  QString doubleClick(int column, int field);
  void autoLink();
  void reset();
  // A link file's text applied; returns the error text ("Fehler"), empty when none.
  QString applyStu(const QByteArray& bytes);
  // The link file's bytes for the current links.
  QByteArray stuBytes() const;
  void stuWritten() { changed_ = false; buttons_.saveStruc = false; }
  // A button the window disables on its own (its press, the end of a run).
  enum class Button { AutoLink, Reset, OpenStruc, SaveStruc };
  void disable(Button button);
  void stuApplied() { buttons_.saveStruc = false; }

  bool ruleH() const;

  const QVector<Column>& columns() const { return columns_; }
  const CsvRows& rows() const { return rows_; }
  const QVector<LinkField>& fields() const { return fields_; }
  int count() const { return count_; }
  QString countText() const { return countText_; }
  bool changed() const { return changed_; }
  const Buttons& buttons() const { return buttons_; }
  // The column linked to a field name, -1 when none.
  int columnOf(const QString& fieldName) const;

private:
  QVector<LinkField> fields_;
  QVector<Column> columns_;
  CsvRows rows_;
  int count_ = 0;
  QString countText_ = QStringLiteral("0");
  bool changed_ = false;
  Buttons buttons_;
};

} // namespace qv::interfaces
