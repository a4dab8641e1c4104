#pragma once
// The group weighting table as the editor sees it: the 87 entry fields and
// the 32 records they map to by position, the sum checks in exact decimals,
// the save under one file lock, the reorganisation in place, and the test
// whether a file name is a weighting table's.
#include "grading/exact.h"
#include "grading/resultarray.h"
#include "platform/desktop/window.h"

#include <QString>
#include <QVector>
#include <array>
#include <functional>

namespace qv::xbase { class Table; }

namespace qv::weights {

using desktop::Window;

inline constexpr int kWeightRecords = 32;
inline constexpr int kWeightFields = 87;
inline constexpr int kGroupNameLength = 15;
inline const QString kTalkPhase = QStringLiteral("situative Gesprächsphase");

// The texts of the fields SLE1 to SLE87 (index 0 unused).
using WeightFields = std::array<QString, kWeightFields + 1>;

// The record's three values and whether the save writes its UG (records 26
// and 27 keep theirs).
struct WeightRecord {
  QString ug, bg, gg;
  bool writeUg = true;
};
// Record k (1 to 32) as the save writes it from the fields.
WeightRecord recordFromFields(const WeightFields& fields, int k);
// The fields from the 32 rows {UG, BG, GG} that HOLEGRUPPE returns (fewer
// rows leave the rest empty).
WeightFields fieldsFromRows(const grading::TextRows& rows);

// The weight field numbers of group g (1 to 5): its five rows.
std::array<int, 5> rowWeightFields(int group);
// The field of group g's weight (79, 81, ... 87) and name (78, ... 86).
inline int groupWeightField(int group) { return 2 * group + 77; }
inline int groupNameField(int group) { return 2 * group + 76; }

// A weight text as a number: decimal comma or point, empty is 0.
grading::Exact weightValue(const QString& text);
// A sum as the warnings show it: up to three decimals, trailing zeros dropped.
QString sumText(const grading::Exact& sum);

// The warnings of the sum checks, in the order they are shown: all groups,
// then groups 1 to 4 and, in part 1, group 5. Each sum must be exactly 100.
struct SumWarning {
  QString caption, text;
};
QVector<SumWarning> checkSums(const WeightFields& fields, bool part2);

// "2024SO\G22024SO3A": the name OPENDB takes; "A" only for part 2.
QString weightRelativeName(const QString& period, bool part2, const QString& trade, bool withA);
// The full path with extension below the data path (which ends with "/").
QString weightFilePath(const QString& dataPath, const QString& period, bool part2, const QString& trade, bool withA);

// Writes the fields into the weighting table named relativeName (opened
// through OPENDB into GOGRUPPE, shared). One file lock covers the whole save:
// missing records are appended first, in ascending order; fields are written
// only when all 32 records exist. A refused lock or a failed append shows a
// German message and "Die Daten wurden nicht gespeichert !"; no field is
// then written.
enum class SaveResult { Saved, NotOpened, LockRefused, AppendFailed, WriteFailed };
SaveResult writeWeightTable(Window* owner, const QString& relativeName, const WeightFields& fields);
// Tests: replaces the append of one record (under the held file lock); an
// empty function restores the table's own.
using RecordAppender = std::function<bool(xbase::Table& table)>;
void setRecordAppender(RecordAppender appender);

// Rebuilds the table at path with the standard weighting structure (the
// group name 25 wide, whatever the old table had): opened exclusively, every
// record not marked deleted written in its order into "TEMP.DBF" beside it,
// checked, and renamed over it while the exclusive hold lasts. A refused open
// shows the path with "konnte zur Reorganisation nicht umbenannt werden !" and
// changes nothing; a value the standard structure cannot hold, or a failed
// write, leaves the old table as it was. Shows the closing "Hinweis" or
// "ACHTUNG !" box; answers whether it succeeded.
bool reorganiseWeightTable(Window* owner, const QString& path);

// "G12024SO1.DBF", "G22024SO3A.dbf": G1 or G2, four digits, SO or WI, a
// trade code 1 to 7, an optional "A", ".DBF" (any case).
bool isWeightTableName(const QString& fileName);

} // namespace qv::weights
