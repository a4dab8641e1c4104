/*
 * Provides a modal picker that lists rows in a PickList, shows the caller's explanation below them
 * and hands one record number to its owner. SETUP fills the list and keeps the raw rows in _ALIST.
 * A double-click reaches LISTVIEWMOUSEBUTTONDOUBLECLICK through PickList's doubleClickedAt signal;
 * that method hands over the hit row's RECNO value and sets _LEND before ending the dialog. CLOSE
 * is connected to QDialog::finished and hands over the last row's record number only when _LEND is
 * still false. tellOwner delivers only to owners that implement SuchRecNoOwner.
 */
#include "dialogs/auswahl_wnd.h"

#include "dialogs/dialogstyle.h"
#include "settings/globals.h"
#include "settings/messages.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextOption>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

// The base handler runs first, so selection and the usual double-click handling still happen. The
// position is then emitted in viewport coordinates, which is what itemAt at the receiver expects.
void PickList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  emit doubleClickedAt(event->position().toPoint());
}

AUSWAHL_WND::AUSWAHL_WND(Window* owner)
    : Dialog(owner, QStringLiteral("AUSWAHL_WND"), QStringLiteral("Auswahl-Dialog"), QSize(235, 123)) {
  // CustomizeWindowHint together with only the title and close hints keeps the close box and
  // leaves out the other title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  // A Custom control, so make can build a PickList in place of a standard control; its id is 100
  // and it sits at 6,6 with size 220x61 in dialog units.
  desktop::ControlSpec listSpec{QStringLiteral("LISTVIEW1"), 100, ControlKind::Custom, 6, 6, 220, 61, QString(), 0, {}};
  listSpec.make = [](QWidget* parent) -> QWidget* {
    auto* l = new PickList(parent);
    l->setRootIsDecorated(false);
    l->setAllColumnsShowFocus(true);
    l->setUniformRowHeights(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Grid lines between the cells.
    l->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    // The selection stays visible when the list loses the focus.
    QPalette pal = l->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    l->setPalette(pal);
    return l;
  };
  buildControls({
      listSpec,
      {QStringLiteral("TXT101"), 101, ControlKind::Text, 6, 67, 220, 13,
       QStringLiteral("Auswahl durch Maus-Doppelklick auf eine Zeile  "), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("MLE1"), 102, ControlKind::MultiEdit, 6, 80, 220, 36, QString(), CS::ReadOnly, {}},
  });
  auto* mle = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  mle->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  markReadOnly(mle);
  connect(list(), &PickList::doubleClickedAt, this, &AUSWAHL_WND::LISTVIEWMOUSEBUTTONDOUBLECLICK);
  // QDialog emits finished however the dialog ends, so CLOSE is the single place where the
  // no-choice fallback hands over a number.
  connect(this, &QDialog::finished, this, &AUSWAHL_WND::CLOSE);
  POSTINIT(this);
}

PickList* AUSWAHL_WND::list() const { return controlAs<PickList>(QStringLiteral("LISTVIEW1")); }

bool AUSWAHL_WND::SETUP(const LVColumns& columns, const LVRows& rows, const QString& text) {
  // The raw rows are kept because CLOSE reads the fallback record number from them, not from the
  // list view.
  _ALIST = rows;
  CREATELVCOLUMNS(list(), columns, RecNoColumn::With);
  FILLLISTVIEW(list(), rows);
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  list()->setFocus();
  // Reset so that a picker that is set up again can once more hand over its fallback through
  // CLOSE.
  _LEND = false;
  return true;
}

void AUSWAHL_WND::LISTVIEWMOUSEBUTTONDOUBLECLICK(const QPoint& pos) {
  // Once the picker has ended, or when the list is empty, a double-click is ignored.
  if (isEnded() || list()->topLevelItemCount() == 0) return;
  QTreeWidgetItem* item = list()->itemAt(pos);
  if (!item) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  tellOwner(lvValue(item, QStringLiteral("RECNO")));
  // Set before ending because CLOSE, run on finished, returns when _LEND is true. The owner thus
  // gets only the clicked row's number, not the last row's as well.
  _LEND = true;
  ENDDIALOG(1);
}

void AUSWAHL_WND::CLOSE() {
  // With no rows, or with an empty first row, there is no index to take the record number from, so
  // nothing is handed over.
  if (_LEND || _ALIST.isEmpty() || _ALIST.first().isEmpty()) return;
  // Without a choice the owner gets the last row's record number: the value
  // after the visible columns.
  const LVRow& last = _ALIST.last();
  // The record number's index comes from the first row's size. With kRows' five values it is 4,
  // and last[4] is 311. A last row shorter than the first hands over nothing.
  const qsizetype at = _ALIST.first().size() - 1;
  if (at < last.size()) tellOwner(last[at]);
}

void AUSWAHL_WND::tellOwner(const QVariant& recno) {
  // A null owner, or an owner that is not a SuchRecNoOwner, makes dynamic_cast yield null, and the
  // number is dropped.
  if (auto* target = dynamic_cast<SuchRecNoOwner*>(owner())) target->setSUCHRECNO(recno.toUInt());
}

} // namespace qv
