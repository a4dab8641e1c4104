#pragma once
// The chain identifier editor EDIT_PERSNR_WND: lists the record chain of one
// examinee and rewrites PERSNR, VRECNO and TINDEX of every chain record in
// one step; a double click hands a row's record to an owner that takes it.
#include "platform/desktop/dialog.h"

#include <QStringList>
#include <QVector>

class QTreeWidget;

namespace qv {

using desktop::Window;

// An owner that takes a chain record picked by double click (the
// number-change window loads it as the new record).
class FolgesatzOwner {
public:
  virtual ~FolgesatzOwner() = default;
  virtual void setFOLGESATZ(quint32 recno) = 0;
};

class EDIT_PERSNR_WND : public desktop::Dialog {
  Q_OBJECT
public:
  // The columns of a chain row.
  enum Column { NAME, AVNR, PERSNR, JAHR, JAHRG, WH, RECNO, VRECNO, TINDEX, COLUMNS };

  explicit EDIT_PERSNR_WND(Window* owner);

  // Checks the chain of record recno and lists it; always true.
  bool SETUP(quint32 recno);
  void PSHOK();
  void PSHCANCEL() override { ENDDIALOG(0); }
  // row: list position from 0, -1 for a click below the rows.
  void LISTVIEWMOUSEBUTTONDOWN(int row);
  void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row);
  void EDITCHANGE();
  void BUTTONCLICK(const QString& name);
  void NUMMERWECHSEL();

  const QVector<QStringList>& rows() const { return _ALIST; }
  QTreeWidget* list() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fillList();
  QString sle() const;

  QVector<QStringList> _ALIST;
  int _NITEM = -1;  // the row of the last click, -1 none
};

// Opens the editor for the chain of recno, modal (the additional-data
// dialog's "Ändern", the number-change window's chain display); false when
// its set-up refused.
bool openChainEditor(Window* owner, quint32 recno);

} // namespace qv
