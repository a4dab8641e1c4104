#pragma once
// The list picker: rows in a list view with the caller's explanation below;
// a double-click on a row hands its record number to the owner. Closing
// without a choice (Esc, close box) hands over the last row's record number.
#include "platform/desktop/dialog.h"
#include "dialogs/listview.h"

#include <QTreeWidget>
#include <cstdint>

namespace qv {

using desktop::Window;

// What the picker's owner offers: the record number of the chosen examinee.
class SuchRecNoOwner {
public:
  virtual ~SuchRecNoOwner() = default;
  virtual void setSUCHRECNO(std::uint32_t recno) = 0;
};

// The list view of pickers: reports double-clicks with the place hit.
class PickList : public QTreeWidget {
  Q_OBJECT
public:
  using QTreeWidget::QTreeWidget;
signals:
  void doubleClickedAt(const QPoint& pos);

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class AUSWAHL_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit AUSWAHL_WND(Window* owner);

  // Columns from aColumns plus the hidden record-number column; each row holds
  // one value per column and then its record number. Always true.
  bool SETUP(const LVColumns& columns, const LVRows& rows, const QString& text);
  void PSHCANCEL() override { ENDDIALOG(0); }

  PickList* list() const;
  bool chosen() const { return _LEND; }

private:
  void LISTVIEWMOUSEBUTTONDOUBLECLICK(const QPoint& pos);
  void CLOSE();
  void tellOwner(const QVariant& recno);

  LVRows _ALIST;
  bool _LEND = false;
};

} // namespace qv
