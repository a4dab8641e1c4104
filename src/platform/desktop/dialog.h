#pragma once
// Dialogs built from control tables in dialog units, as the system's dialog
// resources describe them. A dialog is shown modal or modeless, ends once
// through ENDDIALOG, and routes Esc to its PSHCANCEL.
#include "platform/desktop/window.h"

#include <QDialog>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QVector>
#include <functional>

namespace qv::desktop {

enum class ControlKind {
  Text,       // fixed text (QLabel)
  Edit,       // single-line edit
  MultiEdit,  // multi-line edit
  Button,     // push button
  Check,      // check box
  Radio,      // radio button
  Group,      // group frame
  List,       // list box
  ListView,   // report list view with columns
  Combo,      // drop-down list
  Tab,        // tab control
  Date,       // date picker
  Progress,   // progress bar
  Custom      // made by the control's factory
};

namespace ControlStyle {
constexpr unsigned Disabled = 1u << 0, ReadOnly = 1u << 1, Password = 1u << 2, DefaultButton = 1u << 3,
                   Hidden = 1u << 4, Border = 1u << 5, AlignRight = 1u << 6, AlignCenter = 1u << 7,
                   NoTabStop = 1u << 8, WordWrap = 1u << 9, VCenter = 1u << 10;
}

struct ControlSpec {
  QString name;     // kind prefix and number: "SLE1", "PSHOK", "TXT101"
  int id = 0;
  ControlKind kind = ControlKind::Text;
  int x = 0, y = 0, w = 0, h = 0;  // dialog units
  QString text;
  unsigned style = 0;
  std::function<QWidget*(QWidget* parent)> make;  // for ControlKind::Custom
};
using ControlTable = QVector<ControlSpec>;

class Dialog : public QDialog, public Window {
  Q_OBJECT
public:
  enum ShowMode { Modal, Modeless };

  // sizeDu: client size in dialog units.
  Dialog(Window* owner, const QString& resourceName, const QString& caption, QSize sizeDu);
  ~Dialog() override;

  QWidget* widget() override { return this; }
  QString resourceName() const override { return resourceName_; }

  // Builds the controls of the table, in table order (which is the tab order).
  void buildControls(const ControlTable& table);
  QWidget* control(const QString& name) const;  // name without regard to case
  template <class T> T* controlAs(const QString& name) const { return qobject_cast<T*>(control(name)); }
  // The controls in creation order (the dialog's control list).
  const QVector<QWidget*>& controls() const { return controls_; }
  // Calls handler when the named button is clicked.
  void onClick(const QString& buttonName, std::function<void()> handler);

  // Shows the dialog centred on its owner; modal returns the ENDDIALOG result.
  int SHOW(ShowMode mode = Modal);
  // Ends the dialog with a result; a second call does nothing.
  void ENDDIALOG(int result = 0);
  bool isEnded() const { return ended_; }

  // Esc and the close box end here; dialogs override it with their cancel handling.
  virtual void PSHCANCEL();

  QPoint toPixels(int xDu, int yDu) const;
  QSize toPixels(QSize du) const;

  // Opens with the keyboard focus in the control the window gave it, or,
  // when that is none (or one since disabled or hidden), in the first input
  // of the tab order: the first key the user types lands there.
  void setVisible(bool visible) override;

protected:
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

private:
  QString resourceName_;
  QVector<QWidget*> controls_;
  QHash<QString, QWidget*> byName_;
  double baseX_ = 6, baseY_ = 13;
  bool ended_ = false;
  bool shown_ = false;
};

// Background of a control (the Base role for edits, the Window role for
// labels): yellow marks a writable edit, white a read-only one.
void setBackground(QWidget* widget, const QColor& color, QPalette::ColorRole role = QPalette::Base);
QColor backgroundOf(const QWidget* widget);

} // namespace qv::desktop
