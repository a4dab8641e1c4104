#pragma once
// The browser's search and replace dialog (modeless) and its field replace
// dialog (modal). They collect the input; the browser does the work.
#include "platform/desktop/dialog.h"

class QComboBox;

namespace qv {

class STDDATAWINDOW;

class STDSUCH_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit STDSUCH_WND(STDDATAWINDOW* browser);
  bool SETUP();
  void LISTBOXSELECT();
  void EDITCHANGE(const QString& control);
  void PSHOK();
  void PSHWEITER();
  void PSHERSETZ();
  void PSHCANCEL() override;
  bool _LOK = false;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void search(bool fromEnd);
  QString fieldName() const;
  STDDATAWINDOW* browser_;
};

class REPLACE_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit REPLACE_WND(STDDATAWINDOW* browser);
  bool SETUP();
  void LISTBOXSELECT();
  void EDITCHANGE(const QString& control);
  void PSHOK();
  void PSHCANCEL() override;
  bool _LOK = false;

private:
  STDDATAWINDOW* browser_;
};

// The fields of the table for the combo box: name sorted, type letter as value.
void fillFieldCombo(QComboBox* combo, STDDATAWINDOW* browser);

} // namespace qv
