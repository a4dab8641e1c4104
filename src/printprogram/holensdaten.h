#pragma once
// The record computation of the print program: for one examinee and exam part
// every number the examination record and the certificate show, as the
// 15 x 15 result table (ERGEBNIS) that the output run, the CSV tables and the
// form fillers read at fixed rows and columns.
//
// The computation itself holds no window code: it takes the examinee's result
// fields, the chosen period and part, and a source of the weighting tables'
// group rows, so that the main dialog, the fillers and a CSV export share it.
#include "grading/context.h"
#include "grading/resultarray.h"
#include "grading/storedfigures.h"
#include "printprogram/fillers.h"

#include <QString>
#include <array>
#include <functional>

namespace qv::xbase { class Table; }

namespace qv::druck {

// The group rows of one page (HOLEGRUPPE's 8-row view); empty when the
// weighting table is missing. Arguments: page number, with "A", and whether
// the examinee is exempt from WiSo (which zeroes the weight of page 4).
using GRUPPENQUELLE = std::function<grading::TextRows(int page, bool withA, bool wisoFree)>;

// The fields of an examinee record the computation reads.
struct NSDATEN {
  bool VNEU = false;  // regulation of July 2008
  QString WH;         // repeat code: "2…" = part 2 repeated
  QString G5_G;       // columns 1-4: part-2 pages kept from the previous attempt (as the entry window reads them)
  QString G4_G;       // "F…" = exempt from the WiSo page
  // What the record stores beside its points (carried pages' examiner
  // values, the part-1 standing), as the grading engine reads it.
  grading::StoredFigures STORED;
  QString VPJAHR;     // period of the earlier attempt: the table kept pages were graded with
  QString BERUF;      // the examinee's trade (that table's name); empty: the program's
  QString JAHR_G;     // the examinee's part-2 period (the last table a kept page may have been graded with)
  QString ANFORD;     // requirement counts: positions 6-9 the rows kept pages were graded with
  // The group rows of the VPJAHR period, where a caller has them; otherwise
  // that table is read quietly from the data path.
  GRUPPENQUELLE FRUEHER;
  // The page records: G1..G5 for part 1, G1_G..G4_G for part 2.
  std::array<QString, 5> SEITE;
  // Part 2: the part-1 page records G1..G5, whose stored results give the
  // part-1 grade (grading::storedPart1Grade).
  std::array<QString, 5> TEIL1;
};


struct NSERGEBNIS {
  ERGEBNIS R;
  bool lNeu = false;            // _LNEU: computed by the 2008 regulation
  bool lWisoFrei = false;       // GLWISOFREI as the computation set it
  bool lTeil2Bestanden = false; // part 2 passed (trades 1 to 5; true otherwise)
  bool lGesamtBestanden = false;
  // Part 2 without a verdict of today (an area without points): neither
  // passed nor failed; no certificate is taken for it.
  bool lOhneEntscheidung = false;
  bool lTabelleFehlt = false;   // a page's weighting table was missing: its rows stay blank
  // The table a kept page names when none fits its stored grading (path
  // below the data path): the page shows its stored result without row
  // weights. lUebernommenVorhanden: that table exists but does not fit.
  QString cUebernommenFehlt;
  bool lUebernommenVorhanden = false;
};

// The computation. cBeruf: the trade code graded (the program's trade,
// GCBERUF), whose IT rules apply to codes above 5;
// lWisoFreiPart1: the exemption a caller set for part 1 (part 2 reads G4_G).
// Page results, part results, the credit, the share, the final value and the
// pass decision come from the grading engine (as the entry windows grade the
// same page records under the same weights views); the table lays them out.
NSERGEBNIS HOLENSDATEN(const NSDATEN& d, bool lPart2, const QString& cBeruf, bool lWisoFreiPart1,
                       const GRUPPENQUELLE& gruppen);

// Whether the page weights stored in the part-2 page records (characters
// 77-82 of G1_G..G4_G of the current record) equal the weighting table's
// rows 28 to 31 (HOLEGRUPPE's 32-row view).
bool GEWICHTEGLEICH(const grading::TextRows& all, const xbase::Table& devudazi);

// The part-2 check of the output runs before an examinee's values: the
// weighting table of the examinee's period, trade and regulation (its 32 rows
// into *rows) must exist and, unless the examinee is exempt from WiSo
// (GLWISOFREI is set from G4_G here), agree with the weights stored in its
// page records. Otherwise the box "Fehler" with the examinee's name.
enum class TEIL2WICHTUNG { Ok, TabelleFehlt, Abweichend };
TEIL2WICHTUNG TEIL2WICHTUNGEN(desktop::Window* owner, const grading::GradingContext& context,
                              const xbase::Table& devudazi, grading::TextRows* rows);

// The fields of the current record of an open examinee table.
NSDATEN nsDatenAusSatz(const xbase::Table& devudazi, bool lPart2);

// Group rows through the print program's HOLEGRUPPE: the period's weighting
// tables for the context's trade, two-line box for a missing table, the
// program-wide cancel flag untouched. The context's weight source decides
// whether a run reads each table once.
GRUPPENQUELLE gruppenQuelle(const grading::GradingContext& context, const QString& period, bool lPart2);

} // namespace qv::druck
