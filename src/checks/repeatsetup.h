#pragma once
// What the repeat dialog shows and proposes for one examinee before it opens:
// the refusals, the examinee's last record (the highest repeat digit of the
// chain), the previous points and the part-2 area rows, the chain count and
// the proposed repeat number. Read-only; the table is closed on every way out.
#include "platform/desktop/window.h"
#include "tables/loadedexaminee.h"
#include <QString>
#include <QStringList>
#include <array>

namespace qv::checks {

struct RepeatSetupArgs {
  QString record;          // argument 1: record number as text
  QString examText;        // argument 3: text beside "Prüfung"
  QString deliveredRepeat; // argument 5
};

struct AreaRow {
  QString points, maximum, grade;
  // The area has no result of today (its points blank or adding up to 0,
  // whatever an earlier save left beside them): it is never proposed to be
  // kept, and nothing of it is taken over.
  bool withoutPoints = false;
};

struct RepeatSetup {
  bool show = false;       // false: refused (the box has been shown)
  bool opened = false;     // the examinee table could be read
  quint32 current = 0;     // the record the dialog works on
  // ppG: part 2's points of today (the share the pages give; the IT trades
  // their per cent), as a save of the pages stores them; empty without a
  // part-2 result of today.
  QString avnr, name, examText, repeatProposal, cwh, pp, ppG;
  double pp100 = 0;
  std::array<AreaRow, 4> areas;
  QString areaOne = QStringLiteral("Kundenauftrag");  // area 1 under the examinee's regulation
  QString trade;           // the examinee's trade code (the IT trades: above "5")
  QString period;          // the last record's part-1 period (JAHR), trimmed
  QString periodG;         // the last record's part-2 period (JAHR_G), trimmed
  int chainCount = 0;      // elements of the chain check (records + 1)
  // The record the dialog was opened on, by the key that tells an
  // examinee's attempts apart (periods and exam numbers of both parts):
  // Create finds it again by it after a colleague's pack, and names it gone
  // when it was deleted, never taking another attempt of the examinee.
  records::LoadedExaminee startKey;
};

// The period proposed for the new attempt, in every trade: the current period
// (its first six characters), unless the last attempt's latest period (of part
// 1 or part 2) is not earlier; then the period after that one (an attempt of
// 2024SO failed in 2024SO gives 2024WI, one of 2024WI failed in January 2025
// gives 2025SO). The create refuses a period identical with the last one, so
// a proposal of that period would be refused by its own check. Texts that are
// no period code count as no period.
QString proposedPeriod(const QString& current, const QStringList& lastPeriods);

// dialog carries the box of a record without points, owner the other refusals.
RepeatSetup prepareRepeat(desktop::Window* owner, desktop::Window* dialog, const RepeatSetupArgs& args);

} // namespace qv::checks
