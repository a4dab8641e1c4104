#pragma once
// Grading data for a generated data path: the weighting tables of every
// period folder (part 1, part 2 and the July-2008 part-2 tables of trades 1
// to 5) and, in every examinee, points, flags, page records, weighted sums,
// credits, shares, requirement counts and the pass flag computed by the
// grading engine. Deterministic from the seed.
#include "datagen.h"

#include <QString>
#include <QStringList>

namespace qv::bench {

struct GradingOptions {
  quint32 seed = 1;
  // Every 7th record without ANFORD, every 13th with one wrong position.
  bool badAnford = false;
  // Every record without ANFORD (the first fill).
  bool blankAnford = false;
  // Bad data the windows refuse: the second conversation phase without the first.
  bool badPhases = false;
  // A fixed share of the cases the roads must agree on beside the plain ones:
  // part-2 area 1 in three layouts (five rows, 70/30 with the discussion in
  // row 5, four rows); repeaters whose kept areas were graded under an earlier
  // period's table of another layout, and repeaters whose new part 2 is not
  // complete yet; IT examinees with stored conversation phases and with VNEU
  // set; part-1 pages with the second phase alone; WiSo exemption under both
  // regulations and in the IT trades; and failed examinees, every failing reason of the pass
  // decision (see edgeCaseOf).
  bool edgeCases = false;
  // Only the examinees' grading fields, from the periods and trades they hold
  // now; the period folders and their weighting tables stay as written.
  bool regradeOnly = false;
};

// The failing reason an examinee of the edge cases is generated for (record
// number i, 1-based), or None.
enum class FailCase { None, NoOrderPoints, OrderGrade, Block2, TwoGrades, Grade6, FiftyPercent, Total, ItPartA, ItPartB };
FailCase edgeFailCase(int i, bool itTrade, bool kunden, bool exempt);

// The periods that get weighting tables: 2015 to 2024, summer and winter.
QStringList gradingPeriods();

// Writes the period folders and the grading fields of the examinees of an
// existing data path (made by generateDataPath), then builds the tags again.
bool generateGradingData(const DataPath& target, const GradingOptions& options, QString* error);

// Puts every examinee in one period (both parts) and one trade and, when the
// data path holds grading data (its period folders), grades them again under
// that period's weights, so that what is stored is what a save in the entry
// windows stores. False with a German text.
bool moveToOnePeriod(const DataPath& target, const QString& period, const QString& trade,
                     const GradingOptions& options, QString* error);

} // namespace qv::bench
