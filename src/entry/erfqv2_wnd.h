#pragma once
// The part-2 entry window: period choice, examinee search with the admission
// checks of part 2, the three examiners, four area pages, the result panel
// "Prüfung nach Verordnung" with the 60 % and 40 % shares and the pass
// status, the oral supplementary examination, the test examinee and the save
// into DEVUDAZI under the record lock.
#include "entry/entryframe.h"
#include "entry/tc2page.h"
#include "grading/panel.h"

#include <QSet>

#include <array>
#include <memory>

namespace qv {

class ERFQV2_WND : public EntryFrame, public Part2PageOwner, public VerordnungOwner {
  Q_OBJECT
public:
  explicit ERFQV2_WND(Window* owner);
  ~ERFQV2_WND() override;

  bool SETUP(const QString& cPeriod = QString()) override;
  void UPDATEZEIT(const QString& period) override;
  QString GETZEIT() const override { return periodText(); }
  void PSHCANCEL() override;
  void PSHCLEAR(bool lKeep = false) override;
  void CLEARALL(bool lPages = true, bool lKeep = false);
  void PSHSUCH(std::uint32_t recNo = 0) override;
  void PSHSAVE() override;
  bool tellKeptOnce(const QString& key) override {
    if (keptTold_.contains(key)) return false;
    keptTold_.insert(key);
    return true;
  }
  void KEPTRESULT(int page, const std::optional<grading::Exact>& result) override {
    if (page >= 1 && page <= 4) keptResults_[static_cast<size_t>(page - 1)] = result;
  }
  QStringList comparedFields() const override;
  void TABSELECT(int index) override;
  void DISPLAYTEXT(int page, const QString& text) override;
  void UPDATE(const QString& sum, const QString& percent, int page, const grading::Exact& weight) override;
  void PSHRECHNE(bool beep = true) override;
  void PSHWERT();
  void PSHTEST();
  void TABOK(bool value, int slot) override;
  QString NOTEN() const override;
  bool VERORDNUNG() const override { return _LNEU; }
  void setVERORDNUNG(bool regulation2008) override { _LNEU = regulation2008; }
  void CLEARCONTROL(int from, int to, const QString& prefix);
  QString FENSTER() const override { return QStringLiteral("QV2"); }
  bool part2() const override { return true; }
  // The table the period's examinees of this trade are graded by: the 2008
  // variant when any of them is examined under it, the plain table when all
  // are 2003 (or IT) examinees; a period without examinees opens on the
  // variant it has, the 2008 one first.
  bool periodWithA(const QString& period) override;

  TC2_PAGE1* tcPage(int k) const { return static_cast<TC2_PAGE1*>(page(k)); }
  // State for the callers and tests.
  bool passed() const { return _LOK; }
  bool testExaminee() const { return _LTEST; }
  bool tabOk(int slot) const { return slot >= 1 && slot <= 7 && _ATABOK[static_cast<size_t>(slot)]; }
  QString repeatFlags() const { return _CWH; }
  const grading::Part2Panel* panel() const { return panel_.get(); }

protected:
  bool saveBlocked() const override { return _LTEST || EntryFrame::saveBlocked(); }

private:
  QSet<QString> keptTold_;  // the kept-table notices given in this window
  // The search; recheck: a stored pass decision that differs may be saved
  // again (once: the reload after that save does not ask again).
  bool search(std::uint32_t recNo, bool recheck);
  // The save; reload: show what was stored afterwards. True when the entries
  // were stored (or can never be, the part being closed).
  bool save(bool reload);
  // The oral supplementary examination offered to pages 2-4.
  void oralRule();
  void configurePanel();
  // The regulation label of the trade (TXT122) while no examinee is loaded.
  void showTradeRegulation();

  bool _LOK = false;
  std::array<bool, 8> _ATABOK{};  // 1-7
  bool _LNEU = false;
  bool _LTEST = false;
  QString _CWH;
  // What the loaded examinee can reach while exempt from WiSo (the divisor
  // of share and credit), 1 otherwise.
  grading::Exact reach_ = grading::Exact(1);
  // The page records of the loaded examinee's kept areas (empty: examined
  // now): their rows show the grade the area carries.
  std::array<QString, 4> keptRecords_;
  // Their exact results under the tables they were graded with (KEPTRESULT).
  std::array<std::optional<grading::Exact>, 4> keptResults_;
  std::unique_ptr<grading::Part2Panel> panel_;
};

// The main window's F6 handler QV2ERFASSEN: construct, SETUP, show centred
// and modeless, or end unshown. The window deletes itself when it ends.
ERFQV2_WND* QV2ERFASSEN(Window* mainWindow);

} // namespace qv
