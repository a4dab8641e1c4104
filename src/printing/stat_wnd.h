#pragma once
// The committee report: the dialog STAT_WND (period and part of the current
// trade), the grades of its examinees (HOLERESULT) and the report sheet
// "Berichtsbogen" with the grade distribution, the totals, the free texts of
// the data path's folder "Formular" and, optionally, an examination overview.
#include "platform/desktop/dialog.h"
#include "printing/ausgabe.h"

#include <QVector>
#include <array>
#include <memory>

namespace qv::xbase { class Table; }

namespace qv::lists {

using desktop::Window;

// One examinee of the overview.
struct ExamineeGrades {
  QString number;           // exam number padded to 5, then " W" or two blanks
  QVector<int> areas;       // grades 0-6 of areas 1..n (index 0 = area 1)
  int overall = 0;
  QString result;           // part 2 only
  // Part 2: the stored value where today's grading of the pages gives
  // another (the overall grade is today's): the IT trades their final value,
  // trades 1 to 5 their share ("Anteil T2 18,00"), and the stored pass
  // decision where today's is the other ("bestanden"); empty otherwise.
  QString stored;
};

// Counts per grade: columns 1-6 and 7 = "X"; row 0 the whole examination,
// row a area a.
struct GradeStatistics {
  std::array<std::array<int, 8>, 6> counts{};
  int passed = 0;           // part 2
  int withoutFiveOrSix = 0; // part 1
  // Part 2: one line per examinee whose stored final value (trades 1 to 5:
  // share), stored area grade or stored pass decision the pages no longer
  // give (stored under an older reading or changed by hand): number, stored
  // and today's value.
  QStringList storedDiffers;
};

class STAT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit STAT_WND(Window* owner);

  bool SETUP();
  void HOLEDATEN();
  // The examinees of a period and part counted in the report, on the open
  // table in the period's tag order; counted: the count shown (and a trade
  // mismatch told), null for a quiet read.
  QVector<quint32> examinees(xbase::Table& t, const QString& period, bool part2, int* counted);
  // The examinees of _ALIST graded, and their statistics.
  QVector<ExamineeGrades> HOLERESULT_LISTE(const QString& period);
  GradeStatistics HOLERESULT(const QString& period);
  void PSHDRUCK();
  void PSHCANCEL() override;

  QString period() const;
  bool part2() const;
  QVector<quint32> _ALIST;
  std::shared_ptr<AUSGABE> lastDocument() const { return last_; }

private:
  bool checked(const char* name) const;
  void compute(const QString& period, QVector<ExamineeGrades>* rows, GradeStatistics* stats);
  void report(const std::shared_ptr<AUSGABE>& doc, const QString& period, bool part2);
  std::shared_ptr<AUSGABE> last_;
};

// The main window's STATISTIK.
void STATISTIK(Window* shell);

} // namespace qv::lists
