#pragma once
// The examiner-set window SET_WND ("Prüfer-Set's"): every set of PRUEFER with
// its examiner of each group. An owner that offers UPDATESET gets the set the
// user clicks (pick mode, the entry windows); any other owner manages the
// sets: a set, or one examiner's membership in it, is removed from PRUEFER.
#include "platform/desktop/dialog.h"
#include "records/setowner.h"

#include <QStringList>
#include <QVector>

namespace qv {

using desktop::Window;

namespace records {
// One row of the set list: the examiner of group 1, 2 and 3, the set name.
struct SetRow {
  QString name1, name2, name3, set;
  bool operator==(const SetRow&) const = default;
};
// Every set of the examiner table in one walk, as HOLEPRSET names the sets
// and PRUEFERSET finds their first three members; sorted by set name. Empty
// when the table cannot be opened or holds no set.
QVector<SetRow> examinerSetRows();
// The set text with every entry equal to setName removed (the trimmed text
// with one "|" added, each "setName|" dropped, then one trailing "|" removed).
QString withoutSet(const QString& setText, const QString& setName);
} // namespace records

class SET_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit SET_WND(Window* owner);

  // Fills the list; false (after a notice) when there is no set.
  bool SETUP();
  void PSHCANCEL() override { ENDDIALOG(0); }
  void BUTTONCLICK(const QString& name);
  void VERTICALSPIN(int value);
  // row: position in the list from 0; -1 for a click below the rows.
  void LISTVIEWMOUSEBUTTONDOWN(int row);
  void PSHDEL();

  const QVector<records::SetRow>& rows() const { return _ALIST; }

private:
  QVector<records::SetRow> _ALIST;
  int _NMARKED = -1;  // the row the last click marked
};

} // namespace qv
