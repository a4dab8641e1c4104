#pragma once
// Point-entry edit fields with shortcuts for fast data entry.
//
// SLEMASKE: the point fields of the entry pages and of the batch task entry.
//   "+" throws away what was typed, puts back the value the field had when it
//   got the focus (GCSLEWERT) and jumps to the next field; a double-click on
//   the first examiner's field of a requirement row (SLE1, SLE4, SLE7, SLE10,
//   SLE13) opens the batch task entry for that row. The first key typed
//   after the field got the focus (by Tab, by a click, after a search)
//   replaces its content, as an overwrite field does.
// SLEFRAGEZEICHEN: the examiner-set field; "?" opens the window's set chooser.
// SLETABELLE: the table fields of the weighting editor; a double-click on a
//   task-table entry (text with "-") has the editor write and open it.
//
// The windows offer what the fields call through the small interfaces below;
// a field whose window offers nothing behaves as a plain edit.
#include "platform/desktop/window.h"
#include "dialogs/dialogstyle.h"

#include <QLineEdit>
#include <functional>

class QTabWidget;

namespace qv {

using desktop::Window;

// The entry window that owns the page holding the point fields.
class PointEntryOwner {
public:
  virtual ~PointEntryOwner() = default;
  // True when the examiners are incomplete or two are equal (the user has been told).
  virtual bool PRUEFCBEX() = 0;
  // The window's tab control; its current page is the page in front.
  virtual QTabWidget* TAB() = 0;
};

// The window holding the examiner-set field.
class PruefersetOwner {
public:
  virtual ~PruefersetOwner() = default;
  virtual void PSHSET(bool fromField) = 0;
};

// The weighting editor holding the table fields.
class TabelleOwner {
public:
  virtual ~TabelleOwner() = default;
  virtual void TABELLESCHREIBENLEER(QLineEdit* field) = 0;
};

// Opens the batch task entry: owner is the page holding the field, page the
// tab control's page in front, fieldName the field's name ("SLE4"). The
// module of the batch task entry installs it at start-up.
using SlegrpOpener = std::function<void(Window* owner, QWidget* page, const QString& fieldName)>;
void setSlegrpOpener(SlegrpOpener opener);

class SLEMASKE : public QLineEdit {
  Q_OBJECT
public:
  explicit SLEMASKE(QWidget* parent = nullptr);
  // Opens the batch task entry for the named field, then gives the focus back.
  void SLEGRUPPE(const QString& name, SLEMASKE* field);
  // The field's number: its name from the fourth character on.
  QString number() const { return objectName().mid(3); }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  // Set when the field gets the focus or a new value from its window (a
  // search loads the points into the field that has the focus), cleared by
  // the first key.
  bool replaceNext_ = false;
  bool typing_ = false;
};

class SLEFRAGEZEICHEN : public QLineEdit {
  Q_OBJECT
public:
  explicit SLEFRAGEZEICHEN(QWidget* parent = nullptr);

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class SLETABELLE : public QLineEdit {
  Q_OBJECT
public:
  explicit SLETABELLE(QWidget* parent = nullptr);
  // Has the weighting editor write and open the task table of the field.
  void SLETAB(const QString& name, SLETABELLE* field);

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace qv
