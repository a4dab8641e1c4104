#pragma once
// The fixed-column result fields of DEVUDAZI: the page records of part 1
// (G1..G5, 76 columns) and part 2 (G1_G..G4_G, 82 columns), the weighted sums
// GGW and GGW_G (105), the requirement counts ANFORD (9), the repeat flags and
// the part-1 credit in G5_G, and the number texts of PP, PP100 and PP_G.
// Every column is named here; nothing else cuts these fields apart.
// Columns are counted from 1 as in the table documentation.
#include "grading/exact.h"

#include <QString>
#include <array>
#include <optional>

namespace qv::grading {

// Point slots: 21 of three columns from column 1 (row r, examiner e at slot
// 3(r-1)+e; 16-18 conversation phase 1 or the oral examination, 19-21
// conversation phase 2).
inline constexpr int kPointSlots = 21;
inline constexpr int kPointWidth = 3;
inline constexpr int kFlag1Col = 64;       // "T": phase 1 / oral examination held
inline constexpr int kFlag2Col = 65;       // "T": phase 2 held (part 1 only)
inline constexpr int kWeightCol = 66;      // Str(weight, 3, 0)
inline constexpr int kWeightWidth = 3;
inline constexpr int kHeadWidth = 68;      // what the page itself builds
inline constexpr int kValueCol = 69;       // Str(weighted points, 7, 2)
inline constexpr int kValueWidth = 7;
inline constexpr int kGradeCol = 76;
inline constexpr int kWeightTextCol = 77;  // part 2: Str(weight, 6, 3)
inline constexpr int kWeightTextWidth = 6;
inline constexpr int kPage1Width = 76;
inline constexpr int kPage2Width = 82;
inline constexpr QChar kExemptMark = QLatin1Char('F');  // part-2 page exempt from its area
inline constexpr QChar kExemptGrade = QLatin1Char('x');

inline constexpr int kGgwWidth = 105;
inline constexpr int kGgwValueWidth = 7;
inline constexpr int kAnfordWidth = 9;
inline constexpr int kRepeatFlags = 4;      // G5_G columns 1-4
inline constexpr int kCreditCol = 66;       // G5_G " 40"
inline constexpr int kCreditValueCol = 69;  // G5_G credit value
inline constexpr int kCreditGradeCol = 76;
inline constexpr int kCreditKeep = 65;      // G5_G columns kept by a credit write

// The 23-element point array of one page: elements 1-21 as texts (right-aligned
// whole numbers as stored, or empty), 22 and 23 the two flags.
struct PointArray {
  std::array<QString, kPointSlots> points;
  bool flag1 = false;
  bool flag2 = false;
  // 1-based like the system's array.
  QString& at(int i) { return points[static_cast<size_t>(i - 1)]; }
  const QString& at(int i) const { return points[static_cast<size_t>(i - 1)]; }
};

// One page record read back, whatever its length or content: slots that hold
// anything but blanks and digits read as empty points.
struct PageRecord {
  PointArray points;
  bool exempt = false;          // column 1 is "F" (part 2)
  Exact weight;                 // columns 66-68
  Exact value;                  // columns 69-75 (0 when blank or foreign)
  QChar grade = QLatin1Char(' ');  // column 76
  QString weightText;           // columns 77-82 as stored (part 2)
  Exact weightTextValue;        // their number value
  QString head;                 // columns 1-65 as stored (padded)
};

// The sub-area rows of a page: at most five, three examiners each (slots 1-15).
inline constexpr int kSubAreaRows = 5;
// The points a page of a table with `rows` sub-area rows holds: the slots of
// the rows beyond them are blank, whatever the fields showed before (a page
// record never carries points of rows its table does not have). Slots 16-21
// (conversation phases, oral examination) are kept.
PointArray pointsOfRows(PointArray points, int rows);
// Every point of the table's `rows` sub-area rows is there: the page is
// complete (a page without rows never is). The oral row does not count.
bool rowsFilled(const PointArray& points, int rows);

PageRecord readPageRecord(const QString& record);
// The columns from 69 on alone (value, grade, part-2 weight), as
// readPageRecord reads them, for a caller that needs no points.
struct PageTail {
  Exact value;
  QChar grade = QLatin1Char(' ');
  QString weightText;
  Exact weightTextValue;
};
PageTail readPageTail(const QString& record);
// The page weight a stored page was graded with: a part-2 page's columns
// 77-82 (its three-place columns 66-68 when those are blank), a part-1
// page's columns 66-68.
Exact storedPageWeight(const QString& record, bool part2);
// One slot of a record: the three columns with trailing blanks removed, or
// empty when they hold anything but blanks and digits (with a sign).
QString pointSlot(const QString& record, int slot);
// The number of one slot, Exact::parse(pointSlot(record, slot)), read in place.
Exact pointValue(const QString& record, int slot);
// The same as a whole number (a slot holds at most three characters).
int pointWhole(const QString& record, int slot);

// Columns 1-68 of a part-1 page: the 21 slots (Str(points, 3, 0), blanks when
// empty), "T"/"F" twice, Str(weight, 3, 0).
QString buildPage1Head(const PointArray& points, const Exact& weight);
// Columns 1-68 of a part-2 page: slots 1-18, nine blanks, "T"/"F", a blank,
// Str(weight, 3, 0); the exempt form is "F" and 67 blanks.
QString buildPage2Head(const PointArray& points, const Exact& weight, bool exempt = false);
// Columns 69-76: Str(value, 7, 2) ("   0,00" when there is none) and the grade.
QString buildPageTail(const std::optional<Exact>& value, const QString& grade);
// A whole part-1 record (76) and a whole part-2 record (82, with Str(weight, 6, 3)).
QString buildPage1Record(const PointArray& points, const Exact& weight, const std::optional<Exact>& value,
                         const QString& grade);
QString buildPage2Record(const PointArray& points, const Exact& weight, const std::optional<Exact>& value,
                         const QString& grade, bool exempt = false);
// Columns 1-63 replaced by a text (padded with blanks), the rest kept (76 or more).
QString replacePoints(const QString& record, const QString& points, int width);
// Columns 69-76 replaced by Str(value, 7, 2) and the grade; shorter records are padded.
QString replaceTail(const QString& record, const Exact& value, const QString& grade, int width);
// A part-2 page record with its weight columns (66-68 the three-place number,
// 77-82 the text) replaced and, when lifting, the exemption mark of column 1
// blanked; every other column kept, the record padded to its 82 columns.
QString replacePage2Weight(const QString& record, const QString& weight, const QString& weightText, bool lift = false);

// The weighted points a page kept from an earlier attempt stores (columns
// 69-75), rounded half away from zero to the cent once: a value written with
// a third decimal (13,495) counts as 13,50 for the points shown and for the
// grade alike.
Exact keptPoints(const QString& pageRecord);

// Whether a page record holds any point (its 21 slots; an exempt page's
// mark is none).
bool holdsPoints(const QString& pageRecord);
// Whether a page record holds points and they add up to 0 (every point
// entered as 0): such a page has no result, as its tab page reports none,
// whatever weighted points an earlier save left in columns 69-75.
bool pointsAddUpToZero(const QString& pageRecord);

// Str(points, 3, 0) of one point text, blanks when empty.
QString pointText(const QString& points);
// Str(value, 7, 2) or seven blanks.
QString sumText(const std::optional<Exact>& value);

// GGW (part 1): block k (1-5) from column 21(k-1)+1, three values of seven.
// GGW_G (part 2): page 1 owns two blocks (columns 1-21 its task rows, 22-42 its
// professional discussion), pages 2-4 one block from column 43, 64, 85.
int ggwBlockColumn(int page, bool part2);
// The three values of the block starting at column (nullopt where blank).
std::array<std::optional<Exact>, 3> readGgwBlock(const QString& ggw, int column);
QString buildGgwBlock(const std::array<std::optional<Exact>, 3>& values);
// The block replaced in a 105-column text.
QString replaceGgwBlock(const QString& ggw, int column, const QString& block);
bool ggwBlockBlank(const QString& ggw, int column);

// ANFORD position p (1-9): the character, " " when short.
QChar anfordAt(const QString& anford, int position);
QString anfordSet(const QString& anford, int position, QChar digit);

// G5_G: the four repeat flags ("1" = area kept) and the part-1 credit.
bool repeatKept(const QString& g5g, int page);
struct Credit {
  Exact value;     // columns 69-75
  QChar grade = QLatin1Char(' ');
  bool present = false;  // columns 66-68 hold " 40"
};
Credit readCredit(const QString& g5g);
// The part-1 save's form: columns 1-65 kept, " 40", Str(c, 7, 2), grade.
QString buildCreditSaved(const QString& g5g, const Exact& credit, const QString& grade);
// The manual form: columns 1-65 kept, " 40", Str(c, 7, 3), the grade only when c is not 0.
QString buildCreditManual(const QString& g5g, const Exact& credit, const QString& grade);

// XHW_G: the partial results an xHandwerk registration delivers, five
// values of seven characters from columns 1, 21, 42, 63 and 84.
inline constexpr int kXhwValues = 5;
inline constexpr int kXhwWidth = 7;
// Value k (1-5) as stored (blanks when short), and its number.
QString xhwText(const QString& xhw, int k);
Exact xhwValue(const QString& xhw, int k);
// Columns 69-75 of a page record as stored (the page result).
QString pageValueText(const QString& record);

// PP, PP_G (five) and PP100 (six): the number text with two decimals.
QString shareText(const Exact& value);
// PP_G of trades 1 to 5 as the part-2 save writes it: the first five
// characters of the shown part-2 share (TXT7, three decimals).
inline constexpr int kStoredShareWidth = 5;
QString storedShareText(const QString& shownShare);
Exact readShare(const QString& text);

} // namespace qv::grading
