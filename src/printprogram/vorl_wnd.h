#pragma once
// "Auswahl / Verwaltung der Winword-Druckvorlagen": the list of the template
// table VORLAGEN for a trade, part and form kind, and the entry of new,
// changed and deleted entries. The table is opened for each action only and
// written under locks; before an entry is saved or deleted, its record is
// read again, and when another workstation changed or packed the table in
// between, nothing is written and the list is loaded anew.
#include "platform/desktop/dialog.h"

#include <QString>
#include <QVector>
#include <cstdint>

class QTreeWidget;

namespace qv::xbase { class Table; }

namespace qv {

using desktop::Window;

class VORL_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit VORL_WND(Window* owner);

  // One row of the list: the fields as read (padded) and the record number.
  struct Zeile {
    QString BEGRIFF, DATEI, FACHB, ART, POS;
    std::uint32_t recno = 0;
    bool operator==(const Zeile&) const = default;
  };

  bool SETUP();
  void PSHOK();
  void PSHCANCEL() override;
  void PSHNEU();
  void PSHSAVE();
  void PSHDEL();
  void PSHWAHL();
  // A click on a radio button or check box (by name), or a trade chosen.
  void BUTTONCLICK(const QString& control);
  void LISTBOXSELECT(int tradeIndex);
  void EDITCHANGE();
  // An edit lost (or got) the focus.
  void EDITFOCUSCHANGE(QWidget* edit, bool gotFocus);
  // A mouse click in the list on the row (-1: below the rows).
  void LISTVIEWMOUSEBUTTONDOWN(int row);
  // tellEmpty: say so in a box when the table holds no entry at all, or none
  // for the chosen code (the list says it in every case).
  bool FILLBOX(bool tellEmpty = true);

  // State for tests.
  bool neu() const { return _LNEU; }
  bool edit() const { return _LEDIT; }
  QString auswahl() const { return _CSEL; }
  const QVector<Zeile>& liste() const { return _ALIST; }
  QTreeWidget* listView() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void RESET();
  void BUTTONSET();
  void EDITSLE();
  void READSLE();
  void CLEARSLE();
  void CREATELISTVIEW();
  // The list empty and disabled, with the note why.
  void showNone(const QString& text);
  void setEnabled(const char* name, bool on);
  QString text(const char* name) const;
  void setText(const char* name, const QString& value);
  bool checked(const char* name) const;
  // Whether record _NRECNO of the open table still holds the loaded entry;
  // otherwise the box, and the caller writes nothing.
  bool stillLoaded(xbase::Table& table);

  bool _LNEU = false;
  bool _LEDIT = false;
  std::uint32_t _NRECNO = 0;
  QVector<Zeile> _ALIST;
  QString _CSEL;
  QString _COLDSEL;
  Zeile _geladen;       // the entry as it was loaded
  bool _enterNav = false;
};

} // namespace qv
