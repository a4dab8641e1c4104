#pragma once
// The pass decision of the journeyman's examination (part 2 with the part-1
// credit) under the regulation of the examinee, its recomputation from a
// stored record, and the warning about examinees of the 2021 regulation.
#include "grading/context.h"
#include "grading/exact.h"

#include <QHash>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace qv::xbase { class Table; }

namespace qv::grading {

// The 11 numbers ERGEBNIS judges, elements 1-11.
struct PassArray {
  std::array<Exact, 12> e{};
  Exact& operator[](int i) { return e[static_cast<size_t>(i)]; }
  const Exact& operator[](int i) const { return e[static_cast<size_t>(i)]; }
};

struct PassOutcome {
  bool passed = true;
  QString text;  // what ERGEBNIS returns as text
  // The criteria one by one (all true when met): the work or customer order
  // (area 1: points entered, grade at most 4; part A for the IT trades), the
  // grades of areas 2 to 4, the threshold of block 2 or of part 2 (measured
  // against what can be reached while exempt from WiSo; part B for the IT
  // trades) and the sum with the part-1 credit. Part 2 is passed when the
  // first three hold.
  bool order = true, grades = true, threshold = true, total = true;
  bool part2Passed() const { return order && grades && threshold; }
};

// ERGEBNIS over a context (IT rules and WiSo exemption from it; boxes on
// context.owner unless silent). extraArea1: row 1 cell 1 of the caller's
// area table (area 1 on the 300-point scale), when it has one.
PassOutcome judgePass(const GradingContext& context, const PassArray& pass, bool silent, bool kunden,
                      const std::optional<Exact>& extraArea1 = std::nullopt);

// The grade of one part-2 area on every road (window, print table,
// certificate, result list, committee report, CSV and ODAV exports); made by
// examinedAreaGrade and keptAreaGrade (panel.h).
struct AreaGrade {
  QString grade = QStringLiteral(" ");  // the grade shown, sent and counted; " " without a result
  QChar stored = QLatin1Char(' ');      // the grade the record stores (column 76)
  // The stored grade no longer follows the area's points: the roads that
  // send or count it name it, and the grade above is today's.
  bool stale = false;
};

// The pass array of a stored examinee (current record of the table), as the
// part-2 window builds it: grades from column 76 and weighted points from
// columns 69-75 of G1_G..G4_G (a kept page: its carried-over result), element
// 9 the part-2 share (see storedVerdict), element 10 PP (0 for the IT trades;
// divided by 0.9 and shown with three decimals while exempt from WiSo, as the
// part-2 window shows it), element 11 the sum of the page maxima, three times
// the page weights of columns 77-82 (G4_G left out while exempt). The context
// is the record's own (GradingContext::forRecord).
PassArray storedPassArray(const GradingContext& recordContext, const qv::xbase::Table& devudazi);

// Each examiner's values of one part-2 area as the grading of today counts
// them: what the part-2 window shows on the area's tab page and what a save
// of the pages would store in GGW_G. The roads that send or print an
// examiner's value (xHandwerk, the CSV result export) take them from here.
struct AreaExaminers {
  // Pages 2-4: each examiner's weighted S row (without the oral
  // examination); page 1: each examiner's task rows without the
  // professional discussion (70 %). An area examined in this attempt with
  // examiner points: under today's table; a kept area, or one read by its
  // stored figures (no table of today, foreign data): as GGW_G stores them.
  std::array<Exact, 3> written{};
  // Page 1: each examiner's points of the professional discussion (its last
  // row); pages 2-4: of the oral examination (0 without one).
  std::array<Exact, 3> spoken{};
  // The page's sum of 300 and its per cent as its tab page reports them (an
  // oral examination included); 0 without points.
  Exact sum, percent;
  // GGW_G's values of the area as stored (page 1: its task block), and
  // whether they differ from the written values above (a save under
  // another table or by hand: stale, never sent).
  std::array<Exact, 3> stored{};
  bool stale = false;
};

// A stored record without today's totals has no verdict of today: every
// road says so in its own words, counts it neither as passed nor as failed,
// and names a stored OK beside, never using it. This is the one rule of it.
// Incomplete: an area of block 2 (2 to 4) whose points are blank (no
// weighted points stored) or add up to 0 (every point entered as 0, whatever
// an earlier save stored beside them), so that the part-2 window shows no
// totals (the WiSo page of an exempt examinee has none to have); or area 1
// without points, for which the window shows no part-2 result ("keine
// Punkte erfasst ... Berechnung des Gesamtergebnisses nicht möglich") and
// its save stores no points sum, so that the save changes no road's answer.
// An area (any of 1 to 4) is without points when its page's examiner
// points add up to 0, or it holds none and stores no weighted points, or it
// holds none in a record entered in the part-2 window (another page examined
// in this attempt holds examiner points) while today's table is at hand: the
// window shows such a page without a result and its save stores none,
// whatever weighted points stand beside. A page with examiner points is read
// by them (examiner points beside stored zeros have points); only a page
// without any, in a record of stored figures only (an import, foreign data)
// or without today's table, by its stored weighted points. An area whose
// points no table weighs (StoredVerdict::unweighed) has no result either.
// NoSum: the record holds no part-2 points sum (PP_G empty).
enum class NoVerdict { None, Incomplete, NoSum };
// The reason of a record whose areas 2 to 4 give totals (or not), whose
// area 1 holds points (or not) and whose part-2 points sum is ppg.
NoVerdict noVerdictOf(bool totals, bool area1, const QString& ppg);

// The part-2 verdict of a stored examinee as the part-2 window showed it when
// the record was saved: the pass array, the part-2 share (TXT7; TXT6 for the
// IT trades), the part-1 credit (TXT27), the final value (TXT28) and the pass
// decision. Every road that judges a stored record takes it from here.
//
// PP_G holds only the first five characters of the three-decimal share. The
// share is found again from the page results as the window added them up
// (columns 69-75 of the examined pages, the carried-over results of kept
// pages): when its first five characters are PP_G, the verdict takes it, so
// that final value and pass decision equal the window's also where the credit
// has three decimals (WiSo exemption: PP / 0,9). Otherwise (changed or
// imported by hand, stored by an earlier version) the pages' share counts
// and the stored one is kept for the roads that name it (storedShare).
struct StoredVerdict {
  PassArray pass;
  // The part-2 result (TXT6; exempt from WiSo: the per cent of what can be
  // reached), when the pages have totals.
  Exact percent;
  // Its points (TXT19): the areas' points as the window shows them, added
  // up; 0 without a part-2 result.
  Exact points;
  // The grade of that result: the grade of its points over what can be
  // reached (part2GradeOf), whatever per cent is printed beside it; empty
  // without a part-2 result.
  QString grade;
  // The grade of each area (1-4) as the window's row shows it: the grade of
  // the page's exact result of 300 that its save stored beside the weighted
  // points (a kept page: of its carried-over result), not of the weighted
  // points rounded to two decimals (a page result of 200,99 is grade 4
  // beside 100,50 of 150, which would be 67,00 %); without a stored grade the
  // grade of the points over the maximum (part2GradeOf). " " without points.
  std::array<QString, 5> pageGrades;
  // The same with the stored grade beside it and whether it is stale
  // (panel.h: examinedAreaGrade, keptAreaGrade): pageGrades[k] is areas[k].grade.
  std::array<AreaGrade, 5> areas;
  // The page weight each area (1-4) counts with: an area examined in this
  // attempt whose page holds examiner points the weight of today's table,
  // whatever its record stores beside them (without today's table the one it
  // stores); a kept page the one it was graded with (keptWeight); a page
  // without examiner points the one its record stores, today's table's where
  // it stores 0 or none.
  std::array<Exact, 5> weights{};
  // The areas (1-4) examined in this attempt whose examiner points count,
  // under today's table, other weighted points or another weight than the
  // page stores beside them (stale stored figures, never counted).
  std::array<bool, 5> recounted{};
  // The areas (1-4) whose points no table weighs: a stored weight of 0 or
  // none beside points where the page has no table (today's, or a kept
  // page's own) to take its weight from. Such an area has no result, so the
  // record has no verdict (NoVerdict::Incomplete); the plausibility check
  // names it.
  std::array<bool, 5> unweighed{};
  // Each examiner's values of each area (1-4) as today's grading counts them.
  std::array<AreaExaminers, 5> examiners;
  // The part-1 result of 100 the part-1 credit stands for: PP100 where it is
  // stored, else the credit PP divided by 0,4 (what the part-2 roads send as
  // part 1's total); 0 without either.
  Exact part1Percent;
  bool part1PercentStored = false;  // PP100 holds it (else it came from PP)
  // The part-1 credit as its save stored it (PP, the text as it stands):
  // what the lists print as part 1's points.
  QString storedCredit;
  // The grade of block 2 (areas 2-4): of its points over its maxima
  // (part2GradeOf), whatever per cent is printed beside it; empty without totals.
  QString block2Grade;
  // What the examinee can reach (exemptReach): the divisor of share and
  // credit while exempt from WiSo, 1 otherwise.
  Exact reach = Exact(1);
  // Element 9: the share the pages give where they have totals (the IT
  // trades: their per cent); else the stored PP_G.
  Exact share;
  Exact credit;      // element 10
  Exact finalValue;  // share + credit to two decimals; the IT trades: the share (their part-2 per cent)
  Exact storedShare; // PP_G as stored (the IT trades: the stored final value)
  bool storedOk = false;  // OK as stored
  // The share as the pages give it (TXT7; the IT trades: TXT6); 0 without totals.
  Exact pagesShare;
  // The stored PP_G is the first five characters of the pages' share (the IT
  // trades: their per cent); false when it no longer follows from the pages.
  bool shareFollows = true;
  // The grade of the final value: the IT trades the grade of the part-2
  // points (grade) where the pages have totals, else of the stored per cent;
  // trades 1 to 5 the grade of the final value.
  QString finalGrade;
  // The final value and its grade as the pages give them today (share of the
  // pages plus credit; the IT trades: the pages' per cent and the grade of
  // their points); with totals the final value and its grade above.
  Exact todayValue;
  QString todayGrade;
  bool totals = false;  // pages 2 to 4 have results (the window shows totals)
  bool judged = false;  // a final value to judge: what the save asks ERGEBNIS for
  bool criteriaMet = false;  // ERGEBNIS's silent verdict on the pass array
  bool passed = false;  // today's verdict: judged and criteriaMet, with a verdict of today (today())
  QString text;         // ERGEBNIS's silent text
  // Why the record has no verdict of today (NoVerdict::None: it has one).
  NoVerdict missing = NoVerdict::None;
  bool today() const { return missing == NoVerdict::None; }
};
StoredVerdict storedVerdict(const GradingContext& recordContext, const qv::xbase::Table& devudazi);

// Part-2 page k (1-4) of a stored record as its verdict counts it, for a copy
// that keeps the area (the repeat record's kept areas): where the page stores
// no weighted points or no weight beside a result of today (examiner points
// beside stored zeros or a weight of 0), its weighted points, grade and
// weight (columns 66-68, 69-76 and 77-82) those the verdict counts, so that
// the kept page carries the result every road gave it; the same where the
// page's examiner points count other weighted points or another weight than
// it stores (StoredVerdict::recounted); its points and every other column as
// stored. Any other page as it stands.
QString countedPageRecord(const StoredVerdict& verdict, int k, const QString& pageRecord);

// Part 2's points as a road shows them beside a verdict (the repeat
// dialog's "bisherige Punkte", the ranking's "Teil2", the examinee list):
// the verdict's share to two decimals, so that it and the part-1 credit add
// up to the final value printed beside them; nothing without a verdict of
// today, as after a save of the same pages (which stores none), never a sum
// an earlier save left beside pages that no longer give it.
QString part2PointsText(const StoredVerdict& verdict);
// PP_G as a save of the record's pages stores it today (a copy that keeps
// part 2, the repeat record of part 1): trades 1 to 5 the first five
// characters of the three-decimal share, the IT trades their per cent;
// empty without a verdict of today.
QString part2PointsStored(const StoredVerdict& verdict, bool itTrade);

// Part 1's result of 100 as its save or an import stored it: PP100, else the
// credit PP over 0,4 (0 without either); and the credit as it stands.
struct Part1Result {
  Exact percent;
  bool percentStored = false;  // PP100 holds it (else it came from PP)
  QString credit;
};
Part1Result storedPart1Result(const QString& pp100, const QString& pp);

// Which results a save or an import stored in the current record, for the
// roads that ask whether points were saved at all (the number change, the
// repeat dialog, the search form's guard, the mass change, the duplicate
// check), never for a figure: figures come from the verdict.
struct StoredResults {
  bool sums1 = false, sums2 = false;  // the examiners' weighted sums of part 1, of part 2 (GGW, GGW_G)
  bool credit = false;                // part 1's credit (PP)
  bool share = false;                 // part 2's points sum (PP_G)
  bool part1Points = false, part2Points = false;  // credit, points sum above 0
};
StoredResults storedResults(const qv::xbase::Table& devudazi);

// The fields of the examinee table a stored record's verdict reads, looked
// up once: a run that takes the verdicts of many records of one table reads
// them by their positions instead of by name for every record.
class VerdictFields {
public:
  static constexpr int kCount = 15;
  explicit VerdictFields(const qv::xbase::Table& devudazi);
  // GradingContext::forRecord of the table's current record.
  GradingContext recordContext(const GradingContext& context, const qv::xbase::Table& devudazi) const;
  // storedVerdict of the table's current record.
  StoredVerdict verdict(const GradingContext& recordContext, const qv::xbase::Table& devudazi) const;
  // The fields' positions (-1: a field the table lacks).
  const std::array<int, kCount>& indexes() const { return index_; }

private:
  std::array<int, kCount> index_{};
};

// The fields of a stored record that its verdict reads (G1_G..G4_G, G5_G,
// GGW_G, PP, PP100, PP_G, JAHR_G, VPJAHR, ANFORD, BERUF and VNEU as "T"/"F"), by name, for a caller
// that read them apart from the table (a run that works examinees out on
// worker threads). Such a caller gives the context a weight source that is
// safe to ask from its threads.
class StoredFields {
public:
  void set(const QString& name, const QString& value);
  void reserve(size_t names) {
    values_.reserve(names);
    keys_.reserve(names);
  }
  QString getString(const QString& name) const;
  bool getLogical(const QString& name) const;

private:
  // A dozen names at most, compared without regard to case where they are
  // looked up (no upper-case copy per call).
  qsizetype indexOf(const QString& name) const;  // -1: not set
  std::vector<std::pair<QString, QString>> values_;
  // Per name its ASCII characters upper-cased (size -1: a longer name, or one
  // with other characters, compared character by character instead).
  struct Key {
    int size = -1;
    char upper[16];
  };
  std::vector<Key> keys_;
};
StoredVerdict storedVerdict(const GradingContext& recordContext, const StoredFields& fields);

// ERGEBNISOKIMPORT over a table: recomputes OK of record recNo under its record
// lock (taken unless the caller holds it). False when nothing was done: not
// open, no such record, no repeater, or the lock refused.
bool recomputeStoredPass(const GradingContext& context, qv::xbase::Table* devudazi, quint32 recNo);

} // namespace qv::grading

namespace qv {

using grading::Exact;
using grading::PassArray;

// Returns the text; ERGEBNISLOGIC returns the pass flag (lReturnLogic).
QString ERGEBNIS(desktop::Window* oOwner, const PassArray& aPass, bool lSilent = false, bool lKunden = false,
                 const std::optional<Exact>& aExtra = std::nullopt);
bool ERGEBNISLOGIC(desktop::Window* oOwner, const PassArray& aPass, bool lSilent = false, bool lKunden = false,
                   const std::optional<Exact>& aExtra = std::nullopt);
bool ERGEBNISOKIMPORT(desktop::Window* oOwner, quint32 nRecNo);
void ANDEREVO(desktop::Window* oOwner);
// The check of ANDEREVO on a table's current record: whether the box is due, and its text.
bool anderevoDue(const qv::xbase::Table& devudazi, QString* text = nullptr);

} // namespace qv
