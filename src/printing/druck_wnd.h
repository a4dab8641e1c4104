#pragma once
// The result list of the main program: the dialog DRUCK_WND (one examinee or
// every examinee of a period, part 1 or 2), its page header SEITENEU, the
// group table frame TABELLE and the run DRUCKLISTE with its group pages and
// the summary and grading block. The print program has a dialog of the same
// name; this one lives in qv::ergebnisliste.
#include "tables/loadedexaminee.h"
#include "platform/desktop/dialog.h"
#include "printing/ausgabe.h"
#include "printing/wechslegruppe.h"

#include <QDate>
#include <QVector>
#include <memory>

namespace qv::ergebnisliste {

using desktop::Window;

// Rows of a group table frame and the row of its second heading (0 = none).
struct TableShape {
  int rows = 0;
  int secondHeading = 0;
};
TableShape tableShape(int taskRows, const QString& flags, bool part2, bool extra);

class DRUCK_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit DRUCK_WND(Window* owner);

  // recNo 0: every examinee of the period; period empty: the current one.
  bool SETUP(quint32 recNo = 0, const QString& period = QString(), bool part2 = false);
  // The examinees of the period, part and trade shown, in exam-number order.
  void HOLEDATEN();
  // The record numbers of the examinees of a period and part, in exam-number order.
  static QVector<quint32> examinees(xbase::Table& t, const QString& period, bool part2);
  // Stores the place of examination, then prints.
  void PSHDRUCK();
  void DRUCKLISTE();
  void PSHCANCEL() override { ENDDIALOG(2); }

  // A new page with the full or the short header of the current examinee;
  // returns the y below it.
  int SEITENEU(AUSGABE& doc, bool full = false);
  // The frame of group table group at y; returns y.
  int TABELLE(const std::shared_ptr<AUSGABE>& doc, int y, const QString& group, int taskRows, const QString& flags,
              bool part2 = false, bool extra = false);

  lists::GroupTable groups;  // _AGRP and _LNEU
  quint32 _NRECNO = 0;
  QVector<quint32> _ALIST;
  // The one examinee of a single print, found again by its key at print time.
  records::LoadedExaminee single_;

  QString period() const;
  bool part2() const;
  // The document of the last run (null before the first).
  std::shared_ptr<AUSGABE> lastDocument() const { return last_; }

private:
  friend class ResultRun;
  bool checked(const char* name) const;
  void periodChanged();
  std::shared_ptr<AUSGABE> last_;
};

// Opens the result list dialog (the main window's DRUCKEN): the menu passes
// nothing, an entry window its record number, period and part.
void DRUCKEN(Window* shell, quint32 recNo = 0, const QString& period = QString(), bool part2 = false);

} // namespace qv::ergebnisliste
