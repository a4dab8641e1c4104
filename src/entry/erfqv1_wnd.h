#pragma once
// The part-1 entry window: period choice, examinee search and load, the three
// examiners, five area pages, the result block with the 40 % credit, and the
// save into DEVUDAZI under the record lock.
#include "entry/entryframe.h"
#include "grading/panel.h"

#include <memory>

namespace qv {

class ERFQV1_WND : public EntryFrame {
  Q_OBJECT
public:
  explicit ERFQV1_WND(Window* owner);
  ~ERFQV1_WND() override;

  bool SETUP(const QString& cPeriod = QString()) override;
  void UPDATEZEIT(const QString& period) override;
  void PSHCANCEL() override;
  void PSHCLEAR(bool lKeep = false) override;
  void CLEARALL(bool lEnable = true, bool lKeep = false);
  void PSHSUCH(std::uint32_t recNo = 0) override;
  void PSHSAVE() override;
  QStringList comparedFields() const override;
  void TABSELECT(int index) override;
  void DISPLAYTEXT(int page, const QString& text) override;
  void UPDATE(const QString& sum, const QString& percent, int page, const grading::Exact& weight) override;
  void PSHRECHNE();
  QString FENSTER() const override { return QStringLiteral("QV1"); }
  bool part2() const override { return false; }

  TC1_PAGE1* tcPage(int k) const { return static_cast<TC1_PAGE1*>(page(k)); }

private:
  // The save; reload: the button's save shows what was stored afterwards. True
  // when the entries were stored (or can never be, the part being closed).
  bool save(bool reload);
  std::unique_ptr<grading::Part1Panel> panel_;
};

// The main window's F5 handler QV1ERFASSEN: construct, SETUP, show centred
// and modeless, or end unshown. The window deletes itself when it ends.
ERFQV1_WND* QV1ERFASSEN(Window* mainWindow);

} // namespace qv
