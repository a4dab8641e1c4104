#pragma once
// The main dialog of the print program: the examinees of one period, part and
// trade that have a result, the choice of examinees and form kind, and the
// output run FORMULARDRUCK. Not the main program's result-list dialog of the
// same name (that one lives in qv::ergebnisliste).
#include "platform/desktop/dialog.h"
#include "printing/wechslegruppe.h"
#include "printprogram/csvtabelle.h"
#include "printprogram/fillers.h"
#include "printprogram/vba_word.h"

#include <QStringList>
#include <QVector>
#include <memory>

namespace qv::druck {

using desktop::Window;

// One listed examinee: period, exam number, name, group, repetition number,
// repeated part (texts) and the record number.
struct LISTZEILE {
  QString jahr, prnr, name, pgrp, wh, teil;
  quint32 recNo = 0;
};

class DRUCK_WND : public desktop::Dialog, public FORMULARQUELLE {
  Q_OBJECT
public:
  explicit DRUCK_WND(Window* owner);
  ~DRUCK_WND() override;

  bool SETUP();
  void HOLEDATEN();
  void LISTVIEWCOLUMNCLICK(int column);   // 0-based column of the list view
  void LISTVIEWMOUSEBUTTONDOWN();         // after a click into the list
  void PSHDRUCK();
  void PSHCANCEL() override;
  void PSHHELPABOUT();
  void FORMULARDRUCK();
  void PSHFORM();

  QString period() const;
  bool part2() const;

  // FORMULARQUELLE
  Window* fenster() override { return this; }
  VBA_WORD* _OWORD() override { return oword_.get(); }
  bool _LQV() const override { return lqv_; }
  bool _LBESTANDEN() const override { return lbestanden_; }
  PRUEFLING pruefling() const override;
  ERGEBNIS HOLENSDATENNEU(bool lPart2) override;

  QVector<LISTZEILE> _ALIST;
  lists::GroupTable groups;  // _AGRP
  bool _LNEU = false;
  bool _LTURN = false;
  // The files this program wrote in this session (offered for deletion on close).
  const QStringList& eigeneDateien() const { return eigene_; }
  // Notes a file this program wrote.
  void eigeneDatei(const QString& file) { eigene_ << file; }
  // The clerk asked on closing to start the main program: the start of the
  // print program starts it once this program has left the window list.
  bool hauptprogrammStarten() const { return hauptprogramm_; }

private:
  bool checked(const char* name) const;
  void periodChanged();
  // The year's spin arrow passes through periods the clerk does not mean
  // (2026 WINTER to 2027 SOMMER passes 2027 WINTER): a period it reaches that
  // lists no examinee loads its group table without boxes.
  void yearChanged();
  void fillList();
  void setRunning(bool running);
  void resetProgress();
  // Says once per run which table a kept page was graded with is missing.
  void keptTableMissing(const QString& table, bool present);
  QStringList keptToldOf_;
  bool quietGroups_ = false;  // yearChanged is at work
  bool drucklauf_ = false;     // PSHDRUCK's run, its hand-over included, is under way
  bool hauptprogramm_ = false;
  bool lqv_ = false;
  bool lbestanden_ = false;
  QStringList eigene_;
  std::unique_ptr<VBA_WORD> oword_;
};

} // namespace qv::druck
