#pragma once
// The frame of the exchange windows (ODAV, ESCAPE, xHandwerk, points import
// and the interface chooser): help topic, the three forms of the cancel
// handling, the run state, and the small members that several windows carry
// alike (season and part boxes, automatic exam numbers, protocol and file
// view, export folder, exam day, the examinees of a period).
//
// Usage:
//
//   class ODAIN_WND : public EXCHANGE_WND {
//     ODAIN_WND(Window* owner)
//         : EXCHANGE_WND(owner, "ODAIN_WND", "ODAV-IRIS-Schnittstelle", QSize(323, 234), "ODAV_In",
//                        CancelForm::RunAware) {
//       buildControls({...});
//       bindSeason("CHK3");                        // caption WINTER [S] / SOMMER [W]
//       bindAutoNumbers("CHK1", "SLE1");           // ticked: start number "1", enabled
//       bindStartNumber("SLE1", "SLE5", "TXT103"); // the start-number rule while editing
//       POSTINIT();                                // F1 opens the help topic
//     }
//     void PSHOK() {
//       RunScope run(*this, {"PSHDATEI", "CHK1", ...});  // _LTURN, GLABBRUCH cleared, inputs off
//       for (...) { desktop::pumpEvents(); if (run.cancelled()) break; ... }
//     }   // end of scope: inputs back, GLABBRUCH cleared, a close asked for meanwhile happens
//   };
//
// Escape, the cancel button and the frame's close box all reach PSHCANCEL.
// During a run the first press only sets GLABBRUCH (the run stops at its next
// test); a second press closes the window as soon as the run has stopped, so
// no window closes under a running loop. Export windows describe their
// selection controls once (setSelectionControls) and call HOLEDATEN.
#include "interfaces/importowner.h"
#include "platform/desktop/dialog.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QHash>
#include <functional>
#include <initializer_list>

namespace qv::xbase {
class Table;
}

namespace qv {

using desktop::Window;

namespace exchange {

// The start number and digit count that the boxes show.
struct StartNumber {
  QString start;
  QString digits;
};
// The numeric value of a text as the system reads an edit or a number field:
// its leading digits after blanks, else 0.
qint64 leadingNumber(const QString& text);
// The number of decimal digits of value; "1" when value is 0 or less.
QString digitCount(qint64 value);
// The rule while the user edits the start number: S above 99999 - N becomes
// 99999 - N; the digit count is that of S + N. Empty texts count as 0.
StartNumber startNumberRule(const QString& startText, const QString& countText);
// The rule after a file has been read (N rows): when S + N > 99999 the start
// becomes S - N; the digit count is that of S + N with S as it then stands.
StartNumber startNumberAfterRead(const QString& startText, qint64 count);

// Period code <yyyy>WI (winter) or <yyyy>SO.
QString periodCode(int year, bool winter);
// The captions of the season and part boxes.
QString seasonCaption(bool winter);
QString partCaption(bool part2);
// The exam-day rule: the picker's date + 370 days (winter) or + 150 (summer),
// a Saturday or Sunday moved on to the Monday.
QDate examDay(const QDate& yearDate, bool winter);

// The record numbers of the examinees of a period in exam-number order (the
// order of the tag INNR for part 1, INNRG2 for part 2): trade equal to trade,
// and with a group the trimmed group field equal to the trimmed group.
// Records marked as deleted are taken too. One walk over the table.
QVector<quint32> periodSelection(xbase::Table& table, const QString& period, bool part2, const QString& trade,
                                 const QString& group);

} // namespace exchange

// The owner call-back of an import run: an owner that offers UPDATE is told
// that records came in (the interface chooser passes it on to the examinee
// window). The main window offers none.
using ImportUpdateTarget = interfaces::UpdateOwner;

class EXCHANGE_WND : public desktop::Dialog {
  Q_OBJECT
public:
  enum class CancelForm {
    RunAware,       // idle: clears GLABBRUCH and closes (result 2)
    AbortAndClose,  // idle: sets GLABBRUCH and closes
    Close           // closes
  };

  EXCHANGE_WND(Window* owner, const QString& resourceName, const QString& caption, QSize sizeDu,
               const QString& helpTopic, CancelForm form);

  QString helpTopic() const { return helpTopic_; }
  // Switches the window's help on (F1 opens its topic); call after buildControls.
  void POSTINIT();

  // The cancel button, Escape and the close box (see the header comment).
  void PSHCANCEL() override;
  // Whether a run is under way (_LTURN).
  bool running() const { return _LTURN; }
  // Whether a close was asked for during the run; it happens when the run ends.
  bool closePending() const { return closePending_; }

  // The run of a window: sets _LTURN, clears GLABBRUCH and disables the
  // named controls; on leaving the scope restores them, clears _LTURN and
  // GLABBRUCH, and closes the window when that was asked for meanwhile.
  class RunScope {
  public:
    RunScope(EXCHANGE_WND& window, const QStringList& disable);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    // Lets pending events run and answers whether the user asked to stop.
    bool cancelled() const;
    // The named control is enabled at the end of the run, whatever it was before.
    void keepEnabled(const QString& name);
    // At the end of the run only the named control is enabled of those the run disabled.
    void onlyEnabled(const QString& name);

  private:
    EXCHANGE_WND& window_;
    QVector<QPair<QWidget*, bool>> restore_;
  };

  // Season box: caption follows the tick; onToggle runs after each click.
  void bindSeason(const QString& checkName, std::function<void()> onToggle = {});
  void setSeason(const QString& checkName, bool winter);
  // Part box: caption follows the tick.
  void bindPart(const QString& checkName, std::function<void()> onToggle = {});
  void setPart(const QString& checkName, bool part2);
  // Automatic-numbers box: ticked enables the start box with "1", not ticked
  // disables and empties it.
  void bindAutoNumbers(const QString& checkName, const QString& startName);
  // The start-number rule while the start box is edited (count: the label of
  // the found-records count).
  void bindStartNumber(const QString& startName, const QString& digitsName, const QString& countName);

  // The period of a year picker and a season box.
  QString PERIOD(const QString& yearPicker, const QString& seasonBox) const;
  // Sets the day picker by the exam-day rule from the year picker and season box.
  void EXAMDAY(const QString& yearPicker, const QString& seasonBox, const QString& dayPicker);

  // Opens the protocol of the last run through the main window when it exists.
  void PSHPROT();
  // Opens a file through the main window when it exists.
  void PSHVIEW(const QString& file);
  // The export-folder choice: the folder dialog with title starting at cStart
  // (defaultStart when empty); a chosen folder becomes GCIMEXPORTPFAD and, when
  // it differs from cStart, the registry value ImExportPath. Cancel: cStart.
  QString FOLDER(const QString& cStart, const QString& title, const QString& defaultStart);

  // The controls of an export selection (names; group may be empty).
  struct SelectionControls {
    QString yearPicker, seasonBox, partBox, groupEdit, countText, runButton;
  };
  void setSelectionControls(const SelectionControls& c) { selection_ = c; }
  // Builds _ALIST from DEVUDAZI for the chosen period, part, trade and group,
  // shows its size and enables the run button when it is not empty. A table
  // that cannot be opened leaves the run button disabled.
  void HOLEDATEN();
  const QVector<quint32>& selectionList() const { return _ALIST; }

  // Tells the owner that an import run has finished, when it wants to know.
  void notifyOwnerUpdate();

  QString protocolFile() const { return _CDATEI; }

protected:
  // Text of an edit or label, and whether a check box is ticked.
  QString textOf(const QString& name) const;
  void setTextOf(const QString& name, const QString& text);
  bool ticked(const QString& name) const;
  void tick(const QString& name, bool on);
  QDate dateOf(const QString& name) const;
  void setDateOf(const QString& name, const QDate& date);

  QString _CDATEI;         // protocol of the last run
  bool _LTURN = false;     // run under way
  QVector<quint32> _ALIST; // export selection

private:
  QString helpTopic_;
  CancelForm form_;
  bool closePending_ = false;
  SelectionControls selection_;
  // The start-number rule of each start box bound by bindStartNumber.
  QHash<QString, std::function<void()>> startRules_;
};

} // namespace qv
