#pragma once
// The plausibility check of the examinee table: one protocol line per record
// with every inconsistency found, then the whole-table passes (duplicate exam
// numbers, missing time indexes, duplicate training-contract numbers,
// requirement counts, repeat chains). The engine knows no window: options in,
// protocol out, progress and cancel through callbacks.
#include "platform/desktop/window.h"
#include <QString>
#include <cstddef>
#include <functional>

namespace qv::checks {

// The list order of the walk.
enum class ListOrder { AvNumber, Name, Period, Records };

struct PlausOptions {
  bool allRecords = false;  // "alle Datensätze", else "nur Zeitraum"
  QString period;           // the chosen period, e.g. "2024SO"
  bool part1 = true;
  bool part2 = true;
  ListOrder order = ListOrder::AvNumber;
  bool duplicateAvNumbers = false;  // CHK4
  bool repeatLinks = false;         // CHK5
};

struct PlausCallbacks {
  desktop::Window* owner = nullptr;
  // After each record in scope, with the checked-record counter (the dialog
  // shows it and lets pending events run).
  std::function<void(int checked)> progress;
  // The user's cancel, polled before each record.
  std::function<bool()> cancelled;
};

struct PlausResult {
  bool opened = false;         // the examinee table could be opened
  bool protocolWritten = false;  // the header was written
  bool protocolFailed = false;   // a later piece failed: the protocol is incomplete (cut back and marked, or removed)
  QString protocolFailure;       // its cause ("Die Datei … kann nicht geschrieben werden (…).")
  bool userCancelled = false;
  bool seriousError = false;   // a weighting table was missing (GLABBRUCH)
  int checked = 0;
  quint32 recordCount = 0;
  int weightTableLoads = 0;    // weighting tables read (each at most once per run)
  int requirementsFilled = 0;  // requirement counts (ANFORD positions) never stored that were filled in
  QString protocol;            // the protocol's path (named even when unwritable)
};

// The text of the protocol's mode line and of the passes' headings.
QString listOrderText(ListOrder order);

// Runs the check over DEVUDAZI of the data path into the protocol file
// (protocolFileName("Prot_Plaus_") when empty). Opens the table shared and
// only reads it; passes 4 and 5 are the services that correct under their own
// questions.
PlausResult runPlausibility(const PlausOptions& options, const PlausCallbacks& callbacks,
                            QString protocolPath = QString());

namespace testing {
// Tests: the number of full walks over the table the last run made.
int lastRunTableWalks();
// Tests: the personnel-number scan as a walk over every record per checked
// record instead of the stem map (both must write the same protocol).
void setPersonnelScanByWalk(bool walk);
// Tests: the record numbers put in key order by a stable comparison sort
// instead of the radix sort of their key bytes (both must write the same protocol).
void setSortByComparison(bool compare);
// Tests: records per chunk that the walk reads ahead (1024 by default); 0:
// none, each record read when its turn comes (both must write the same protocol).
void setReadAheadChunk(size_t records);
} // namespace testing

} // namespace qv::checks
