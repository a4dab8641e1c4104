#pragma once
// The four part-2 page weights of a period, trade and regulation, as the
// part-2 tab pages read them from the weighting table: the text a page shows
// (and GCWICHTUNGEN collects, six characters per page) and the number behind
// it, with the column texts of a page record (66-68 and 77-82). The
// additional-data dialog uses the same weights when it takes a WiSo exemption
// back, so that the restored columns agree with what the entry window stores.
#include "grading/context.h"
#include "grading/exact.h"

#include <QString>
#include <array>

namespace qv::xbase { class Table; }

namespace qv::grading {

inline constexpr int kWeightChunk = 6;  // characters per page in GCWICHTUNGEN

struct Part2PageWeights {
  bool missing = true;             // the weighting table is missing (HOLEGRUPPE has said so)
  std::array<QString, 4> text;     // as the page shows it (TXT150): "20", "12,5"
  std::array<Exact, 4> value;
  // GCWICHTUNGEN: the four texts, each trimmed and filled or cut to six characters.
  QString chunks() const;
  // Columns 66-68 (Str(weight, 3, 0)) and 77-82 (Str(weight, 6, 3)) of page k (1-4).
  QString column66(int k) const;
  QString column77(int k) const;
};

// One page's chunk of GCWICHTUNGEN.
QString weightChunk(const QString& shown);

// The weights of pages 1-4 of part 2 for the period and trade (empty: the
// program's trade), from the table of the July 2008 regulation when kunden
// (the "A" rule of HOLEGRUPPE applies). Page 4 always gets its table weight:
// the WiSo exemption of the context is not applied here.
Part2PageWeights part2PageWeights(const GradingContext& context, const QString& period, const QString& trade,
                                  bool kunden);
// The same for the current record of DEVUDAZI: its part-2 period JAHR_G, its
// trade BERUF (the program's trade when empty) and its regulation VNEU.
Part2PageWeights part2PageWeightsOf(const GradingContext& context, const qv::xbase::Table& devudazi);

} // namespace qv::grading
