#pragma once
// Whether the weighting table of a period is there and current, and the copy
// of a period folder from the installation folder into the data path.
#include "grading/context.h"

#include <QDate>
#include <QString>
#include <optional>

namespace qv::grading {

// The date of last change that the table's header records; nullopt when the
// file cannot be read as a table.
std::optional<QDate> tableFileDate(const QString& path);
// 1 January of the year for a summer period, 1 June for a winter period.
QDate periodThreshold(const QString& period);
// Whether a period's weighting table dated fileDate is too old on the day
// today: made before its period's threshold, once that day has come. The
// tables of a period are delivered only some weeks before its examination,
// so before the threshold no table of the period can be newer than it: a
// table of a coming period (made early for it, or copied from an earlier
// one) is not judged yet; the check speaks up once the period has begun.
bool weightTableTooOld(const QDate& fileDate, const QString& period, const QDate& today);

// A weighting table behind a link the program does not follow (a linked
// period folder under any spelling of its name, a linked table): the gate's
// sentence naming the link, then that the table at file is not read, for the
// box of every road that meets it. The table is not missing, and a box that
// called it so would lead the clerk to replace the administrator's link.
// Empty when the table fileName of period in dataPath is there or merely
// missing.
QString linkedWeightTableText(const QString& dataPath, const QString& period, const QString& fileName);

// PRUEFGRUPPE over a context (paths, trades, age warning from it).
bool checkWeightFile(const GradingContext& context, const QString& period, bool part2, const QString& trade, bool withA);
// ZEITRAUMCOPY over a context: copies, inside the process, the period folder
// of setupPath into the data path: its weighting tables always, every other
// file only when the data path lacks it (edited task tables stay). Answers
// whether the folder was copied.
bool copyPeriodFolder(const GradingContext& context, const QString& setupPath, const QString& fileName,
                      const QString& period, const QDate& limit);

} // namespace qv::grading

namespace qv {

// cTrade empty: the program's trade.
bool PRUEFGRUPPE(desktop::Window* oOwner, const QString& cPeriod, bool lPart2 = false, const QString& cTrade = QString(),
                 bool lA = false);
void ZEITRAUMCOPY(desktop::Window* oOwner, const QString& cSetupPath, const QString& cFileName, const QString& cPeriod,
                  const QDate& dLimit);

} // namespace qv
