#pragma once
// The examinee list: the dialog PLISTE_WND (all examinees or those of one
// period and part, repeaters only, locked records too, sort order, print
// parameters), its count, and the printed list "Prüflinge": a block of rows
// per examinee or a ranking by total points.
#include "grading/exact.h"
#include "platform/desktop/dialog.h"
#include "printing/ausgabe.h"

#include <QVector>
#include <memory>
#include <optional>

namespace qv::lists {

using desktop::Window;

// One entry of the ranking.
struct RankEntry {
  QString name, pp, ppg;
  grading::Exact total;
  bool ok = false;  // passed today
  QString company;
  bool decided = true;    // a verdict of today (ok is it)
  bool storedOk = false;  // the stored OK, named where there is no verdict of today
  QString totalText, grade;  // the total as printed and its grade
};
// Sorted by total from high to low; equal totals keep the walk order.
void sortRanking(QVector<RankEntry>& entries);
// The worker threads that grade the examinees of a ranking while the walk
// goes on: -1 as many as the machine has free (none for a small table), 0
// none (the walk grades each examinee itself). Answers the number set before.
int setRankingThreads(int workers);

class PLISTE_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit PLISTE_WND(Window* owner);

  bool SETUP();
  // Counts the examinees of the choice; an empty period counts all records.
  void HOLEDATEN(const QString& period);
  void PSHMARK();
  void PSHDRUCK();
  void PSHCANCEL() override;

  QString period() const;
  std::shared_ptr<AUSGABE> lastDocument() const { return last_; }
  // The page start: header on the first page and, with CHK10, on every page.
  int SEITENEU(AUSGABE& doc, bool header = false);

private:
  friend class ExamineeListRun;
  bool checked(const char* name) const;
  void clicked(const QString& name);
  std::shared_ptr<AUSGABE> last_;
  // The texts of a print run's page header, made at its first page (the
  // choices do not change while it runs).
  struct HeadTexts {
    QString title, season, trade, dateAndOrder;
    bool ranking = false;
  };
  HeadTexts headTexts() const;
  std::optional<HeadTexts> head_;
};

// The main window's PLISTE.
void PLISTE(Window* shell);

} // namespace qv::lists
