#pragma once
// The tables ESCAPE hands over in one folder (PH*.DBF with their FPT memo
// files): which files must be there, the fields the import and export read,
// the head data of the participant table, and the maps that join the roll to
// its persons, companies and participants. The tables are only ever opened
// shared and read-only with the CDX driver; nothing is written beside them.
#include "platform/xbase/table.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv::escape {

// The twelve files of an import folder in the order the folder check tests them.
const QStringList& importFiles();
// The six files the export copies, in the order it checks and copies them.
const QStringList& exportFiles();
// A folder as a window shows it, trimmed and ending with a separator (empty stays empty).
QString folderPath(const QString& shown);
// The path of name inside folder as it exists there (found without regard to
// case, as copies from Windows come with any case), else folder + name.
QString folderFile(const QString& folder, const QString& name);
// The names of the list that the folder lacks, in list order.
QStringList missingFiles(const QString& folder, const QStringList& names);

// Fields each table must have for the import to read it.
QStringList requiredFields(const QString& table);
// The first required field the open table lacks, empty when it has them all.
QString missingField(const xbase::Table& table, const QStringList& fields);

// Opens folder + table + ".DBF" shared and read-only with the CDX driver and
// checks the fields the import reads. Null with the German reason in error.
// A table without code-page mark is read as the dBASE import reads one
// (interfaces::chooseUnmarkedReading): in unmarkedAs, as chosen for the folder.
std::shared_ptr<xbase::Table> openEscapeTable(const QString& folder, const QString& table, QString* error,
                                              std::optional<base::CodePage> unmarkedAs = std::nullopt);

// A field value as the import writes it: numbers without leading blanks with
// their decimals (decimal comma), texts trimmed, dates as yyyymmdd, logicals
// "T"/"F". An empty numeric field reads as "0"; an unknown field as "".
QString valueText(const xbase::Table& table, int field);
QString valueText(const xbase::Table& table, const QString& field);

// The head data of a participant table (PHPRTEIL, PZPRTEIL): its record
// count and, from its first record, district, kind, year (as stored), season
// and trade.
struct EscapeHead {
  quint32 count = 0;
  QString kreis, art, jahr, periode, fachricht;
};
EscapeHead readHead(xbase::Table& participants);

// The company key: each part as text, padded with blanks to 15 characters.
QString companyKey(const QString& betriebsnr, const QString& vbnr);

// Key -> record number of the first record (in record order) that is not
// marked deleted and carries the key. Built with one walk of the table.
using JoinMap = QHash<QString, quint32>;
JoinMap personMap(xbase::Table& table);    // PERSNUMMER (PHADRESS, PHPRTEIL)
JoinMap companyMap(xbase::Table& table);   // BETRIEBSNR + VBNR (PHBETRIE)

} // namespace qv::escape
