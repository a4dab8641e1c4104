#pragma once
// The dBASE import run: examinee or examiner records taken over from a table
// of this system's structure (a backup copy, a table of an earlier version, a
// swap-out table) into DEVUDAZI or PRUEFER of the data path, with its
// protocol "Prot_Dat_IMP_", the duplicate checks, the personnel numbers and
// time indexes of new examinees, the optional recreation of the target, the
// index rebuild and the copy of the examinees' task tables.
//
// A recreated target is built beside the old table and takes its place only
// when the import into it has finished, under exclusive use; on any failure
// the old table stays as it was.
#include "platform/base/codepage.h"
#include "platform/desktop/window.h"
#include "settings/periods.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace qv::interfaces {

using desktop::Window;

// The memo file a table needs: DBT for the version bytes 0x83 and 0x8B, FPT
// for 0xF5 and 0x30 (Visual FoxPro only when it has memo fields), found beside
// the table without regard to case.
struct MemoNeed {
  bool readable = false;  // the header could be read
  bool needed = false;
  QString path;           // the file that is needed (as found, or with the expected extension)
  bool present = false;
  QString error;          // why the header could not be read
};
MemoNeed memoFileOf(const QString& dbfPath);

// The protocol line of both dBASE imports for a table whose header counts
// fewer records than its file holds (xbase::Table::recordsInFile): the records
// beyond the count are not read, and the clerk learns of them.
QString uncountedRecordsNote(qint64 held, qint64 counted);

// The file checks of both dBASE imports before a table is listed: a readable
// dBASE header ("Fehler" naming the file and the reason) and the memo file
// the header needs beside it ("gravierender Fehler"). False after the box.
bool checkImportFile(Window* window, const QString& dbfPath);

// Whether two paths name the same file (after links and the case of names).
bool sameFile(const QString& a, const QString& b);

// A marked row of the window's list.
struct DbfImportRow {
  quint32 recno = 0;
  QString name, avnr, jahr1, jahr2;  // the list's texts of NAME, AVNR, JAHR1, JAHR2
};

// What the run reads of the window.
struct DbfImportRequest {
  QString source;           // path of the chosen table (MLE1, trimmed)
  bool examinees = true;    // _LMODUS: DEVUDAZI, else PRUEFER
  bool allRows = false;     // RB1 "alle Daten übernehmen"
  bool recreate = false;    // CHK1 "bestehende ... Datenbank löschen"
  QVector<DbfImportRow> marked;
  // The page a source without code-page mark is read in, as the window chose
  // it with the list (chooseUnmarkedReading); empty: the run judges (and asks).
  std::optional<base::CodePage> unmarkedAs;
};

struct DbfImportResult {
  bool started = false;     // the protocol was begun
  bool imported = false;    // the import part finished (step 7 reached)
  bool failed = false;      // a record could not be written (a full disk): the run stopped with a box
  QString protocol;         // full path of the protocol
  int found = 0, taken = 0; // rows found, records imported
  int tables1 = 0, tables2 = 0;
  QString finalText;
};

// The personnel number of a new record: whole-file path "D" + AVNR + "_000" +
// the repetition digit of WH ("0" when empty); selection path "D" + AVNR + "_000".
QString dbfImportPersNr(const QString& avnr, const QString& wh, bool wholeFile);
// TINDEX: DATUM (today when empty) as yyyymmdd, "_", the time hhmmss, "_",
// the running number in six digits, "_00".
QString dbfImportTIndex(const QDate& datum, const QDateTime& now, quint32 number);

// The examinees' own tables among the tables listed in one folder: for each
// key (records::tableNamePart), the positions of the tables whose names end
// with "_" + key + ".TAB" (records::isExamineeTable), in listing order; keys
// without a table are left out. The names are indexed once, so a run over
// many examinees does not test every name per examinee.
QHash<QString, QVector<int>> tablesOfExaminees(const QVector<DirEntry>& tables, const QStringList& keys);

// The run (steps 1 to 9). The window owns the boxes; the main window's
// services (index rebuild, task-table removal, file opening) are reached along
// its owner chain.
DbfImportResult DBFIMPORTRUN(Window* window, const DbfImportRequest& request);

} // namespace qv::interfaces
