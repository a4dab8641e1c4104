#include "dialogs/slemaske.h"

#include "settings/globals.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>

namespace qv {
namespace {

SlegrpOpener& opener() {
  static SlegrpOpener o;
  return o;
}

bool opensBatchEntry(const QString& number) {
  static const QStringList rows = {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("7"),
                                   QStringLiteral("10"), QStringLiteral("13")};
  return rows.contains(number);
}

template <class Iface> Iface* ownerOffering(Window* window) {
  return window ? dynamic_cast<Iface*>(window->owner()) : nullptr;
}

bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// A key that puts a character into the field (not a shortcut, not a move).
bool typesCharacter(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

void setSlegrpOpener(SlegrpOpener o) { opener() = std::move(o); }

SLEMASKE::SLEMASKE(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!typing_) replaceNext_ = true;
  });
}

void SLEMASKE::focusInEvent(QFocusEvent* event) {
  replaceNext_ = true;
  QLineEdit::focusInEvent(event);
}

void SLEMASKE::keyPressEvent(QKeyEvent* event) {
  const bool first = replaceNext_;
  // Shift and the other modifier keys alone are no key typed.
  if (!isModifierKey(event->key())) replaceNext_ = false;
  if (event->text() == QLatin1String("+")) {
    // The "+" itself never goes into the field.
    setText(G().GCSLEWERT.trimmed());
    deselect();
    setCursorPosition(text().size());
    focusNextChild();
    event->accept();
    return;
  }
  // The first character typed replaces what the field holds; stored points
  // come right-aligned to the field's full length, so a field that only
  // inserted would take nothing until the user erased it.
  if (first && typesCharacter(event) && !isReadOnly()) selectAll();
  typing_ = true;
  QLineEdit::keyPressEvent(event);
  typing_ = false;
}

void SLEMASKE::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The batch task entry's own fields lie on a page without an entry window: plain edit.
    if (auto* entry = ownerOffering<PointEntryOwner>(windowOf(this))) {
      if (entry->PRUEFCBEX()) {
        event->accept();
        return;
      }
      if (opensBatchEntry(number())) {
        SLEGRUPPE(objectName(), this);
        event->accept();
        return;
      }
    }
  }
  QLineEdit::mouseDoubleClickEvent(event);
}

void SLEMASKE::SLEGRUPPE(const QString& name, SLEMASKE*) {
  Window* page = windowOf(this);
  auto* entry = ownerOffering<PointEntryOwner>(page);
  QTabWidget* tab = entry ? entry->TAB() : nullptr;
  if (opener()) opener()(page, tab ? tab->currentWidget() : nullptr, name);
  setFocus(Qt::OtherFocusReason);
}

SLEFRAGEZEICHEN::SLEFRAGEZEICHEN(QWidget* parent) : QLineEdit(parent) {}

void SLEFRAGEZEICHEN::keyPressEvent(QKeyEvent* event) {
  if (event->text() == QLatin1String("?")) {
    if (auto* owner = dynamic_cast<PruefersetOwner*>(windowOf(this))) {
      owner->PSHSET(true);
      // The chooser has filled the field; the "?" does not go into it.
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

SLETABELLE::SLETABELLE(QWidget* parent) : QLineEdit(parent) {}

void SLETABELLE::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && text().contains(QLatin1Char('-'))) {
    SLETAB(objectName(), this);
    event->accept();
    return;
  }
  QLineEdit::mouseDoubleClickEvent(event);
}

void SLETABELLE::SLETAB(const QString&, SLETABELLE* field) {
  if (auto* owner = dynamic_cast<TabelleOwner*>(windowOf(this))) owner->TABELLESCHREIBENLEER(field);
  setFocus(Qt::OtherFocusReason);
}

} // namespace qv
