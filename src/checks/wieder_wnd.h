#pragma once
// The repeat dialog: shows an examinee's last record, proposes the mode, the
// period and the repeat number, keeps its controls consistent with the chosen
// mode, forecasts the pass, and creates the repeat record.
#include "checks/repeatsetup.h"
#include "platform/desktop/dialog.h"

#include <array>

namespace qv {

class WIEDER_WND : public desktop::Dialog {
public:
  explicit WIEDER_WND(desktop::Window* owner);
  // record: record number as text; mode 1 part 1, 2 part 2, else none.
  // False when the dialog refuses (its box has been shown).
  bool SETUP(const QString& record, const QString& examNumber = {}, const QString& examText = {}, int mode = 0,
             const QString& deliveredRepeat = {});
  void BUTTONCLICK(const QString& name);
  void EDITCHANGE(const QString& name);
  bool CONTROLCHANGE() const;
  void RECHNE();
  void CLEARSLE(bool editable = false, bool clear = false, int first = 1, int last = 2);
  // The pass forecast as shown in its box.
  QString prognosis() const;
  void PSHPROGNOSE();
  void PSHOK();
  void PSHCANCEL() override;

private:
  bool ticked(const QString& name) const;
  void setTicked(const QString& name, bool on);
  QString text(const QString& name) const;
  void setText(const QString& name, const QString& text);
  bool anyArea() const;
  void followRule(bool hint);

  QString _CPRUEFNR, _CWH;
  records::LoadedExaminee previous_;  // the record opened on, by its key (see RepeatSetup::startKey)
  QString areaOne_ = QStringLiteral("Kundenauftrag");  // area 1's name under the examinee's regulation
  QString trade_;  // the examinee's trade code
  QString itPrognosis() const;
  // The IT trades: whether part A (area 1) falls below 75 of 150 points, so
  // that it must be repeated; then its box stays ticked.
  bool itPartAFails() const;
  bool _LTURN = false;
  // The areas without a result of today: repeated, never kept (their boxes
  // ticked and fixed), nothing of them taken over.
  std::array<bool, 4> withoutPoints_{};
};

// Opens the dialog over the examinee window for the record shown there.
void openWIEDER_WND(desktop::Window* owner, const QString& recnoText);

} // namespace qv
