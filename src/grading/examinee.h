#pragma once
// One examinee graded from the stored points and the weighting tables, as
// the entry windows compute it: part-1 areas, total and credit; part-2 areas
// (kept areas with their carried-over values), block, total, shares, final
// value and the pass decision. Trade and WiSo exemption come from the record.
#include "grading/context.h"
#include "grading/panel.h"

#include <QString>

namespace qv::xbase { class Table; }

namespace qv::grading {

struct PageOutcome {
  bool missing = false;  // no weighting table, or no period: nothing computed
  Exact weight;          // the page weight as the page shows it
  QString sum, percent;  // what the page reports to its window
};

struct ExamineeGrade {
  quint32 recNo = 0;
  QString name, trade;
  bool exempt = false, kunden = false;
  bool part1 = false, part2 = false;  // the part has a period and its weighting tables
  std::array<PageOutcome, 5> pages1;
  std::array<PageOutcome, 4> pages2;
  Part1Panel panel1;
  Part2Panel panel2;
  QString credit;     // the part-1 credit: 40 % (the per-cent result for the IT trades)
  QString text;       // the pass decision's silent text
  explicit ExamineeGrade(const GradingContext& c) : panel1(c), panel2(c, false, QString()) {}
};

// The current record of the table. The context's weight source serves the
// tables (a cached one for a run over many examinees).
ExamineeGrade gradeExaminee(const GradingContext& context, const qv::xbase::Table& devudazi);

// One tab-separated line per examinee (line breaks of the text as " | ") and its header.
QString gradeHeader();
QString gradeLine(const ExamineeGrade& g);

} // namespace qv::grading
