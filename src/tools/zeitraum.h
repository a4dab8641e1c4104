#pragma once
// Deleting old exam periods: the examinee records whose periods all lie at or
// before a limit period, and, one by one after a question each, the period
// folders up to and including it. Afterwards the earliest period of both
// parts follows the first period folder that stays.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

namespace xbase {
class Table;
}

// A record goes when at least one of its periods (JAHR, JAHR_G) is set and
// every set one is at or before the limit (period codes compare as text).
// A record with one old and one recent period stays: deleting it would take
// the recent part's data (an examinee whose part 1 lies back before the limit
// and whose part 2 is still running) with it.
bool periodRecordExpired(const QString& jahr, const QString& jahrG, const QString& limit);
// Such a record: one set period at or before the limit, the other after it.
bool periodRecordKeptForRecent(const QString& jahr, const QString& jahrG, const QString& limit);

struct PeriodDeletion {
  bool ran = false;  // false: refused, declined or the table was not free
  int records = 0, folders = 0;
  int keptRecent = 0;  // records with an old period kept for their recent one
};

// The tool of the database tools window. setControls disables/enables the
// window around the run; busy is up while the table is walked (the window's
// cancel button then sets the cancel flag).
PeriodDeletion PSHDELZEITRAUM(desktop::Window* owner, const QString& period,
                              const std::function<void(bool)>& setControls, bool& busy);

} // namespace qv
