#pragma once
// Small control variants of the system's dialogs: a date picker that can
// show "no date", a picker that shows and steps only the year, check boxes
// with the text on the left, and Enter moving on to the next control.
#include <QDateEdit>

class QCheckBox;
class QDialog;

namespace qv::desktop {

class DatePicker : public QDateEdit {
  Q_OBJECT
public:
  explicit DatePicker(QWidget* parent = nullptr);
  // Shows only the four-digit year; the arrows step whole years.
  void setYearOnly();
  // An empty field; date() is then invalid until a date is set.
  void setNoDate();
  bool hasDate() const { return !noDate_; }
  void setPickedDate(const QDate& date);
  // The picked date, invalid while no date is shown.
  QDate picked() const { return noDate_ ? QDate() : date(); }

protected:
  QString textFromDateTime(const QDateTime& dt) const override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Ends "no date" and shows the date the field holds.
  void showDate();
  bool noDate_ = false;
};

// Puts the box's text to the left of its check mark.
void textLeft(QCheckBox* box);
// Enter (and the keypad's Enter) in an edit, box or picker of the dialog
// moves the focus on to the next control instead of pressing a button.
void enterMovesOn(QDialog* dialog);

} // namespace qv::desktop
