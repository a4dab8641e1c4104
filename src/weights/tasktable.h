#pragma once
// Task tables (".TAB"): the folder of a period and trade, the name rule that
// every subsystem uses to find an examinee's table or a row's empty master,
// the text format ("T;" header lines, "W;" task lines, code page 1252, CR LF),
// the reader and the writer, the UG range rule of the masters and the equal
// weight shares of generated grids and masters.
#include "platform/desktop/window.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace qv::weights {

using desktop::Window;

// The character between an examinee's name and the training-contract number.
inline constexpr QChar kAvSeparator = QChar(127);
// A task grid holds at most this many tasks.
inline constexpr int kMaxTasks = 99;
// A task line is read up to this many characters; the rest is dropped.
inline constexpr int kMaxLineLength = 1000;

// Columns of a grid row and of a task line after its "W".
enum TaskColumn { Nr = 0, P1, P2, P3, Weight, Sum, P1w, P2w, P3w, Text, TaskColumns };
using TaskRow = std::array<QString, TaskColumns>;
using TaskGrid = QVector<TaskRow>;

// "1_EnGeb" ... "7_ITBuero"; empty for another code.
QString tradeFolderName(const QString& trade);
// "EnGeb" ... "ITBuero"; empty for another code.
QString tradeShortName(const QString& trade);

// The folder of the period's task tables (yearSeason "23SO") for the trade,
// ending with "/": the trade folder "<code>_<short>" when it holds the marker
// "Liesmich.txt", else the folder "<short>" when that holds it, else the
// period's "Tabellen" folder. Folders are found without regard to case.
QString taskTableFolder(const QString& dataPath, const QString& yearSeason, const QString& trade);

// What names the task table of one requirement row.
struct TaskTableKey {
  QString yearSeason;   // "23SO"
  QString trade;        // "1"
  QString part;         // "QV1" or "QV2"
  QString page;         // the page's caption, "Montage"
  QString requirement;  // the row's requirement, "Schaltplan lesen"
};
// The kind of the master.
inline const QString kMasterKind = QStringLiteral("LEER");
// The kind of an examinee's table: name, character 127, training-contract number.
QString examineeKind(const QString& name, const QString& avnr);
// The cleaned file name (without folder) of the table of that kind:
// "23SO1QV1_Montage_Schaltplanlesen_LEER.TAB".
QString taskTableFileName(const TaskTableKey& key, const QString& kind);
// The older name of an examinee's table (without the training-contract
// number): everything before the last character 127, then ".TAB"; empty when
// the name holds no character 127.
QString legacyTaskTableName(const QString& fileName);

// The header texts of a table: line 1 date and time, line 2 part, trade and
// period, line 3 page, row and requirement; line 4 (with points) examinee,
// exam number and examiners.
QString tableDateLine(const QDateTime& when);

// The file content: the header lines (without their "T;"), the column line
// and one task line per row; with points false only weight and text are
// written. Code page 1252, CR LF.
QByteArray encodeTaskTable(const QStringList& headers, const TaskGrid& grid, bool withPoints);

// A table as read: the header texts (without "T;") and the task lines, each
// split at ";" with the leading "W" as first part.
struct TaskTableContent {
  QStringList headers;
  QVector<QStringList> lines;
};
// Reads the bytes: an empty line or one holding only character 26 ends the
// reading; lines beginning with neither "T" nor "W" are skipped.
TaskTableContent parseTaskTable(const QByteArray& bytes);
// Reads the file (shared, read-only); false after the open error box.
bool readTaskTable(Window* owner, const QString& path, TaskTableContent* content);
// One part of a task line by its position (1 "W", 2 Nr ... 11 Aufgabe); a
// missing part reads as empty.
QString linePart(const QStringList& line, int position);

// A folder as the captions of the file dialogs show it: ".." and the folder
// from the separator before its last "DATEN/" on (found in capitals); empty
// when it holds no "DATEN/".
QString tableFolderCaption(const QString& folder);

// Writes the whole file beside the target and renames it over it, so that a
// failed write never leaves a half-written or empty table. False after the
// write error box.
bool writeFileBeside(Window* owner, const QString& path, const QByteArray& bytes);

// The UG range of a weighting row: cleaned text, task count, first and last
// task number. "1 - 5" and "1.1-5" give 5 tasks; a lone "-" gives one; a text
// without "-" gives 0; a last number below the first gives 0 (refused like a
// count outside 1 to 30).
struct UgRange {
  QString text;
  int count = 0;
  int first = 0;
  int last = 0;
};
UgRange UGSTRINGKONVERT(const QString& ug);
inline constexpr int kMaxMasterTasks = 30;

// Equal shares of 100 for n tasks with the decimals given: each the share
// rounded, the last one taking the remainder, so that they add up to exactly
// 100. A whole share is written without decimals ("25").
QStringList equalShares(int n, int decimals);

// The content of an empty master: n task lines with weights of two
// decimals and the task names "Aufgabe 1" (or "Aufgabe 5.1" for a range
// starting above 1; two digits from ten tasks on).
struct MasterValues {
  QString part;        // "1" or "2"
  QString tradeName;   // long trade name
  bool winter = false;
  QString year;        // four digits
  QString groupName;
  QString requirement;
  UgRange range;
};
QByteArray masterContent(const MasterValues& master, const QDateTime& when);

} // namespace qv::weights
