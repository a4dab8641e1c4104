#pragma once
// The batch task entry "Stapelerfassung von Teilaufgaben": the points of one
// requirement row entered task by task (up to 99 tasks, three examiners,
// weights in per cent), computed in exact decimals and handed back rounded to
// the entry page; saving, loading and dropping task tables; printing them.
// Opened from an entry page (the page is the owner) or from the main menu
// (no page).
#include "platform/desktop/dialog.h"
#include "weights/tasktable.h"

#include <QString>
#include <QStringList>
#include <memory>

class QLineEdit;
class QTreeWidget;

namespace qv {

class AUSGABE;
class TaskEntryPage;
class TaskEntryWindow;
using desktop::Window;

class SLEGRP_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit SLEGRP_WND(Window* owner);
  ~SLEGRP_WND() override;

  // page: the entry page (null from the menu); controlName: the page's edit
  // ("SLE1", "SLE4", ...) or "Test". Always true.
  bool SETUP(Window* page, const QString& controlName);

  // Hands the totals back to the page; closes unless keepOpen.
  void PSHOK(bool keepOpen = false);
  void PSHCANCEL() override;
  void RECHNE();
  void PSHRECHNE();
  void SLE2DATEN();
  void DATEN2SLE();
  void NAECHSTERITEM();
  void SETSLE(bool on = true);
  void SETERFMODUS();
  // Builds the grid from task lines, or n = SLE5 new rows; false (after a
  // message) for more than 99 lines, the grid then unchanged.
  bool TABELLECREATE(const QVector<QStringList>& lines = {});
  void PSHRESET();
  void PSHAUTO();
  void PSHTEXT();
  void PSHERFMODUS();
  void BUTTONCLICK(const QString& name);
  // Leaving SLE1 to SLE5 (the window's focus-out handling calls it).
  void EDITFOCUSCHANGE(const QString& name);
  // A click on list line (1-based; 0 below the last line).
  void LISTVIEWMOUSEBUTTONDOWN(int line);

  // Task tables.
  QString TABPATHCONTROL(const QString& yearSeason);
  QString TABELLENNAME(const QString& kind);
  bool TESTNAME();
  // The task lines of the file in _CDATEI; false when it cannot be opened.
  bool TABELLELESEN(QVector<QStringList>* lines);
  bool TABELLESCHREIBEN();
  // True when a file was written.
  bool PSHSAVE();
  void PSHLADE();
  void PSHLADELEER();
  // True when the window is to stay open.
  bool WARNSAVE();
  void PSHEXPLORER();
  void DROP(const QString& controlName, const QStringList& files);

  // Printing: without files the grid in the window, with files each of them.
  // Answers the document (null when nothing was composed).
  std::shared_ptr<AUSGABE> PSHDRUCK(const QStringList* files = nullptr);
  void PSHDRUCKSERIE();

  // State, for the tests and the print.
  const weights::TaskGrid& grid() const { return _ALIST; }
  int currentRow() const { return _NITEM; }
  bool changed() const { return _LCHANGE; }
  bool complete() const { return _LOK; }
  QString activeEdits() const { return _CSLE; }
  QString currentTable() const { return _CDATEI; }
  QLineEdit* edit(int n) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TaskEntryPage* page() const;
  TaskEntryWindow* entryWindow() const;
  int rowNumber() const;  // 1 to 5 from the control name, 0 otherwise
  void setChanged(bool c) { _LCHANGE = c; }
  void FILLLISTVIEW();
  void selectLine();
  void showTableName(const QString& file);
  void takeFromDialog(const QString& file);
  // The folder of a file chosen in a dialog becomes the task-table folder (and TabPath).
  void useFolderOf(const QString& file);
  bool checked(const QString& name) const;
  bool loadLines(const QString& file, QVector<QStringList>* lines);
  void printPage(const std::shared_ptr<AUSGABE>& doc);

  Window* _OPAGE = nullptr;
  QString _CSLENAME;
  weights::TaskGrid _ALIST;
  int _NITEM = 0;
  bool _LCHANGE = false;
  bool _LOK = false;
  QString _CSLE;
  QString _CSTRING;
  QString _CDATEI;
  QStringList _ATEXTE;
};

} // namespace qv
