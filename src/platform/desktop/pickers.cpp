#include "platform/desktop/pickers.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

namespace qv::desktop {

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  // A date picked from the calendar ends "no date" and shows the date.
  connect(this, &QDateEdit::dateChanged, this, [this] {
    if (noDate_) showDate();
  });
}

void DatePicker::showDate() {
  noDate_ = false;
  lineEdit()->setText(textFromDateTime(dateTime()));
  update();
}

void DatePicker::setYearOnly() {
  setCalendarPopup(false);
  setDisplayFormat(QStringLiteral("yyyy"));
  setCurrentSection(QDateTimeEdit::YearSection);
}

void DatePicker::setNoDate() {
  noDate_ = true;
  lineEdit()->setText(QString());
  update();
}

void DatePicker::setPickedDate(const QDate& d) {
  // The flag goes first: the field draws its text while the date is set,
  // and a field still flagged "no date" would draw it empty.
  const bool wasEmpty = noDate_;
  noDate_ = false;
  setDate(d);
  if (wasEmpty) showDate();
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
  // Typing into an empty field edits the date it holds, not an empty text.
  if (noDate_ && !event->text().isEmpty() && isEnabled() && !isReadOnly()) showDate();
  QDateEdit::keyPressEvent(event);
}

QString DatePicker::textFromDateTime(const QDateTime& dt) const {
  return noDate_ ? QString() : QDateEdit::textFromDateTime(dt);
}

void textLeft(QCheckBox* box) {
  if (box) box->setLayoutDirection(Qt::RightToLeft);
}

namespace {
class EnterFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QCheckBox*>(w)))
      return false;
    auto* dialog = qobject_cast<QDialog*>(parent());
    if (!dialog) return false;
    dialog->focusWidget() ? dialog->focusWidget()->nextInFocusChain()->setFocus(Qt::TabFocusReason) : void();
    return true;
  }
};
} // namespace

void enterMovesOn(QDialog* dialog) {
  auto* filter = new EnterFilter(dialog);
  for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(filter);
}

} // namespace qv::desktop
