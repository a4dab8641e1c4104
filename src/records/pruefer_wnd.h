#pragma once
// The examiner window PRUEFER_WND ("Prüfer-Datenbank"): the examiners of
// PRUEFER with group and set memberships; new, save, delete, the set window.
#include "platform/desktop/dialog.h"
#include "shell/childwindows.h"

#include <QStringList>
#include <QVector>

namespace qv {

using desktop::Window;
namespace xbase { class Table; }
class AUSGABE;

namespace records {
// One list row: name, group, group short code, set text, record number.
struct ExaminerRow {
  QString name, group, code, sets;
  quint32 recno = 0;
};
// The long name and short code of a group text ("1" to "3"; else "Fehler", "F*").
QString groupName(const QString& group);
QString groupCode(const QString& group);
// The set text a save writes: the held text, "|", the new name; a doubled
// separator reduced once at its first place.
QString joinedSetText(const QString& held, const QString& newSet);
} // namespace records

// Opens the examiner-set window for an owner (pick mode when the owner
// offers UPDATESET, as the entry windows do).
void openSetList(Window* owner);

// The main window's F8 handler: creates the window, SETUP, shows it modal.
void PRUEFERDB(Window* owner);

class PRUEFER_WND : public desktop::Dialog, public IconizeChild {
  Q_OBJECT
public:
  explicit PRUEFER_WND(Window* owner);
  ~PRUEFER_WND() override;

  bool SETUP();
  void UPDATE(int row);  // row: list position from 0
  void PSHNEU();
  void PSHSAVE();
  void PSHDEL();
  void PSHCANCEL() override;
  void PSHSET();
  // The examiner list print, and its page header (set headers: the set
  // section's columns); returns the first row's y.
  void PSHDRUCK();
  int SEITENEU(AUSGABE& doc, bool setHeaders = false);
  void EDITCHANGE();
  // field: "SLE2" or "SLE3" losing the focus
  void EDITFOCUSCHANGE(const QString& field);
  void BUTTONCLICK(const QString& name);
  void LISTVIEWMOUSEBUTTONDOWN(int row);  // -1: below the rows
  void LISTVIEWCOLUMNCLICK(int column);
  void ICONIZECHILD() override;

  const QVector<records::ExaminerRow>& rows() const { return _ALIST; }
  bool isNew() const { return _LNEU; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fillList();
  // The record of the form still holds the examiner the list showed; else a
  // notice and a reload.
  bool stillTheSame(xbase::Table& t);

  bool _LNEU = false;
  bool _LCHANGE = false;
  quint32 _NRECNO = 0;
  int _NITEM = 0;          // 1-based, 0 none
  QString _CPRNAME;        // the name the clicked row showed
  QVector<records::ExaminerRow> _ALIST;
  bool registered_ = false;
};

} // namespace qv
