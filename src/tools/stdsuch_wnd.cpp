/*
 * Two dialogs that gather input for the table browser and leave the work to it. The modeless
 * search dialog takes a field from the sorted combo, a search text, a direction and a case switch,
 * moves the browser's record pointer and calls GO, then ERSETZ to replace, once or over the rest
 * of the table. The field replace dialog hands one field name and value to REPLACEFELD. Each SETUP
 * must run before the dialog is used, as it fills the combo. Both share the global abort flag
 * G().GLABBRUCH, which Beenden sets to stop a running walk.
 */
#include "tools/stdsuch_wnd.h"

#include "platform/desktop/help.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "settings/globals.h"
#include "tools/stddatawindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qv {

namespace {
using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

// Decodes the UTF-8 literals, so the umlauts in the German captions come out right.
QString S(const char* s) { return QString::fromUtf8(s); }
// Text of only spaces counts as empty, so a search for spaces alone is not offered.
bool blank(const QString& s) { return s.trimmed().isEmpty(); }
// A name with no control behind it is ignored.
void enable(desktop::Dialog* d, const char* name, bool on) {
  if (QWidget* c = d->control(QLatin1String(name))) c->setEnabled(on);
}
} // namespace

void fillFieldCombo(QComboBox* combo, STDDATAWINDOW* browser) {
  // Starts empty, so a repeated SETUP does not add the fields twice.
  combo->clear();
  xbase::Table* t = browser->table();
  // Without a table the list stays empty; the sort works on this copy, not on the table's field
  // order.
  QVector<xbase::FieldDef> fields = t ? t->fields() : QVector<xbase::FieldDef>();
  std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const xbase::FieldDef& f : fields) combo->addItem(f.name, QString(QChar::fromLatin1(f.type)));
  // Nothing is chosen afterwards, so the user must pick a field before the search text is enabled.
  combo->setCurrentIndex(-1);
}

// --- search dialog ------------------------------------------------------------------------

STDSUCH_WND::STDSUCH_WND(STDDATAWINDOW* browser)
    : Dialog(browser, QStringLiteral("STDSUCH_WND"), QStringLiteral("Suche"), QSize(250, 196)), browser_(browser) {
  // The search text, the replace parts and all action buttons except Beenden start disabled;
  // LISTBOXSELECT and EDITCHANGE enable them step by step.
  buildControls({
      {S("GRP114"), 114, ControlKind::Group, 4, 2, 242, 112, S("Suchen"), 0, {}},
      {S("TXT1"), 0, ControlKind::Text, 10, 14, 80, 10, S("Feldname auswählen"), 0, {}},
      {S("CMB1"), 100, ControlKind::Combo, 10, 25, 100, 13, QString(), 0, {}},
      {S("TXT2"), 0, ControlKind::Text, 116, 14, 20, 10, S("Typ"), 0, {}},
      {S("TXT5"), 118, ControlKind::Text, 116, 25, 16, 12, QString(), CS::Border | CS::AlignCenter, {}},
      {S("TXT3"), 0, ControlKind::Text, 10, 42, 80, 10, S("Suchbegriff"), 0, {}},
      {S("SLE1"), 101, ControlKind::Edit, 10, 53, 150, 12, QString(), CS::Disabled, {}},
      {S("RDB1"), 102, ControlKind::Radio, 10, 70, 70, 10, S("nach unten"), 0, {}},
      {S("RDB2"), 103, ControlKind::Radio, 84, 70, 70, 10, S("nach oben"), 0, {}},
      {S("CHK1"), 104, ControlKind::Check, 10, 84, 150, 10, S("Groß-/Kleinschreibung beachten"), 0, {}},
      {S("PSHOK"), 105, ControlKind::Button, 170, 20, 70, 16, S("Suchen"), CS::Disabled, {}},
      {S("PSHWEITER"), 106, ControlKind::Button, 170, 42, 70, 16, S("Weitersuchen"), CS::Disabled, {}},
      {S("GRP115"), 115, ControlKind::Group, 4, 116, 242, 58, S("Ersetzen"), 0, {}},
      {S("TXT4"), 0, ControlKind::Text, 10, 128, 80, 10, S("Ersetzen"), 0, {}},
      {S("SLE2"), 111, ControlKind::Edit, 10, 139, 150, 12, QString(), CS::Disabled, {}},
      {S("CHK2"), 112, ControlKind::Check, 10, 156, 100, 10, S("Begriff kpl. austauschen"), CS::Disabled, {}},
      {S("PSHERSETZ"), 113, ControlKind::Button, 170, 136, 70, 16, S("Ersetzen"), CS::Disabled, {}},
      {S("CHK3"), 116, ControlKind::Check, 112, 156, 130, 10, S("Durchlauf und generell ersetzen"), CS::Disabled, {}},
      {S("PSHCANCEL"), 107, ControlKind::Button, 170, 178, 70, 16, S("Beenden"), 0, {}},
  });
  desktop::enableHelp(this, QStringLiteral("ZOL32.hlp"), QStringLiteral("SucheErsetze"));
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  // Editable, so a name can be typed, but only a chosen entry counts as the field (see fieldName).
  cmb->setEditable(true);
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setMaxLength(50);
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(50);
  // Both input lines get a yellow background.
  desktop::setBackground(control(QStringLiteral("SLE1")), QColor(255, 255, 0));
  desktop::setBackground(control(QStringLiteral("SLE2")), QColor(255, 255, 0));
  control(QStringLiteral("PSHOK"))->setToolTip(S("Suche starten"));
  control(QStringLiteral("PSHCANCEL"))->setToolTip(S("Fenster schließen - Beenden"));
  // activated fires only when an entry is picked; editTextChanged also fires on each typed
  // character.
  connect(cmb, qOverload<int>(&QComboBox::activated), this, [this] { LISTBOXSELECT(); });
  connect(cmb, &QComboBox::editTextChanged, this, [this] { EDITCHANGE(QStringLiteral("CMB1")); });
  connect(controlAs<QLineEdit>(QStringLiteral("SLE1")), &QLineEdit::textChanged, this, [this] { EDITCHANGE(QStringLiteral("SLE1")); });
  connect(controlAs<QLineEdit>(QStringLiteral("SLE2")), &QLineEdit::textChanged, this, [this] { EDITCHANGE(QStringLiteral("SLE2")); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHWEITER"), [this] { PSHWEITER(); });
  onClick(QStringLiteral("PSHERSETZ"), [this] { PSHERSETZ(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
}

bool STDSUCH_WND::SETUP() {
  // Forward is the default direction; the abort flag is reset so an earlier Beenden does not stop
  // the first walk.
  controlAs<QRadioButton>(QStringLiteral("RDB1"))->setChecked(true);
  G().GLABBRUCH = false;
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  {
    // Blocks editTextChanged while the combo is cleared and filled, so EDITCHANGE("CMB1") does not
    // run on it.
    const QSignalBlocker block(cmb);
    fillFieldCombo(cmb, browser_);
    cmb->setEditText(QString());
  }
  cmb->setFocus();
  // No search can start from Enter until a field and a search text are given.
  _LOK = false;
  return true;
}

QString STDSUCH_WND::fieldName() const {
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  // Empty unless an entry is chosen, so typed text that matches no item gives an empty field name.
  return cmb->currentIndex() >= 0 ? cmb->currentText() : QString();
}

void STDSUCH_WND::LISTBOXSELECT() {
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  if (cmb->currentIndex() < 0) return;
  // Shows the chosen field's type letter stored as the item's data by fillFieldCombo.
  controlAs<QLabel>(QStringLiteral("TXT5"))->setText(cmb->currentData().toString());
  control(QStringLiteral("SLE1"))->setEnabled(true);
  control(QStringLiteral("SLE1"))->setFocus();
}

void STDSUCH_WND::EDITCHANGE(const QString& name) {
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  auto* sle1 = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  if (name == QLatin1String("SLE1")) {
    // _LOK needs a chosen entry plus a non-blank search text and field text; for example a chosen
    // field with "  " typed gives false and disables Suchen, the replace text and Weitersuchen.
    _LOK = cmb->currentIndex() >= 0 && !blank(sle1->text()) && !blank(cmb->currentText());
    enable(this, "PSHOK", _LOK);
    enable(this, "SLE2", _LOK);
    if (!_LOK) enable(this, "PSHWEITER", false);
  } else if (name == QLatin1String("SLE2")) {
    // The two replace options make sense only with a replacement text.
    const bool any = !controlAs<QLineEdit>(QStringLiteral("SLE2"))->text().isEmpty();
    enable(this, "CHK2", any);
    enable(this, "CHK3", any);
  } else if (name == QLatin1String("CMB1")) {
    // Typing into the field name (not choosing an entry) starts anew.
    if (cmb->currentIndex() >= 0 && cmb->currentText() == cmb->itemText(cmb->currentIndex())) return;
    // Clearing fires textChanged, so EDITCHANGE("SLE1") runs as well and keeps the buttons in
    // step.
    sle1->clear();
    enable(this, "PSHOK", false);
    enable(this, "PSHWEITER", false);
    _LOK = false;
  }
}

void STDSUCH_WND::search(bool restart) {
  // RDB1 ticked means forward, otherwise backward.
  const bool forward = controlAs<QRadioButton>(QStringLiteral("RDB1"))->isChecked();
  // All starting controls are disabled while the walk runs, so a second click cannot start
  // another.
  enable(this, "PSHOK", false);
  _LOK = false;
  enable(this, "RDB1", false);
  enable(this, "RDB2", false);
  enable(this, "PSHWEITER", false);
  // A new search starts at the first or last record; a further search first steps one record, so
  // the current match is not found again.
  if (restart) forward ? browser_->GOTOP() : browser_->GOBOTTOM();
  else forward ? browser_->SKIPNEXT() : browser_->SKIPPREVIOUS();
  G().GLABBRUCH = false;  // a walk starts afresh
  // The direction is passed as 1 for forward and 0 for backward.
  const bool ok = browser_->GO(controlAs<QLineEdit>(QStringLiteral("SLE1"))->text(), fieldName(), forward ? 1 : 0,
                               controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked());
  // If the dialog was ended while GO ran, its controls are left alone.
  if (isEnded()) return;
  // On a miss the direction buttons and Weitersuchen stay disabled; only editing the search text
  // enables Suchen again.
  if (ok) {
    enable(this, "RDB1", true);
    enable(this, "RDB2", true);
    enable(this, "PSHWEITER", true);
    if (!controlAs<QLineEdit>(QStringLiteral("SLE2"))->text().isEmpty()) enable(this, "PSHERSETZ", true);
  }
}

void STDSUCH_WND::PSHOK() { search(true); }
void STDSUCH_WND::PSHWEITER() { search(false); }

void STDSUCH_WND::PSHERSETZ() {
  const QString replacement = controlAs<QLineEdit>(QStringLiteral("SLE2"))->text();
  const QString text = controlAs<QLineEdit>(QStringLiteral("SLE1"))->text();
  const QString field = fieldName();
  const bool whole = controlAs<QCheckBox>(QStringLiteral("CHK2"))->isChecked();
  const bool caseMatters = controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
  // A successful replace disables Ersetzen until the next found record enables it.
  if (browser_->ERSETZ(replacement, text, field, whole, caseMatters)) enable(this, "PSHERSETZ", false);
  auto* chk3 = controlAs<QCheckBox>(QStringLiteral("CHK3"));
  // Without CHK3 only the current record is replaced.
  if (!chk3->isChecked()) return;
  const bool forward = controlAs<QRadioButton>(QStringLiteral("RDB1"))->isChecked();
  xbase::Table* t = browser_->table();
  G().GLABBRUCH = false;  // a walk starts afresh
  // Walks the rest of the table in the search direction, replacing in every record.
  for (;;) {
    // Lets queued clicks run, so Beenden can set the abort flag during the walk.
    desktop::pumpEvents();
    if (G().GLABBRUCH || !t || !t->isOpen()) break;
    t->skip(forward ? 1 : -1);
    // Stops at the table's end going forward or its start going backward.
    if (forward ? t->eof() : t->bof()) break;
    // The result is not checked here; the walk goes on through each record.
    browser_->ERSETZ(replacement, text, field, whole, caseMatters);
  }
  // Unticks CHK3, so the next click replaces in one record only.
  if (!isEnded()) chk3->setChecked(false);
}

void STDSUCH_WND::PSHCANCEL() {
  // Stops a running GO or replace walk before the dialog ends with 2.
  G().GLABBRUCH = true;
  ENDDIALOG(2);
}

void STDSUCH_WND::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Enter starts a new search only when _LOK allows it, and is never passed to the base dialog.
    if (_LOK) PSHOK();
    event->accept();
    return;
  }
  Dialog::keyPressEvent(event);
}

// --- field replace dialog -----------------------------------------------------------------

REPLACE_WND::REPLACE_WND(STDDATAWINDOW* browser)
    : Dialog(browser, QStringLiteral("REPLACE_WND"), QStringLiteral("Replace-Ersetzen "), QSize(250, 90)),
      browser_(browser) {
  // Only Beenden starts enabled; choosing a field enables the value line.
  buildControls({
      {S("TXT1"), 0, ControlKind::Text, 10, 6, 80, 10, S("Feldname auswählen"), 0, {}},
      {S("CMB1"), 100, ControlKind::Combo, 10, 17, 100, 13, QString(), 0, {}},
      {S("TXT2"), 0, ControlKind::Text, 116, 6, 20, 10, S("Typ"), 0, {}},
      {S("TXT5"), 105, ControlKind::Text, 116, 17, 16, 12, QString(), CS::Border | CS::AlignCenter, {}},
      {S("TXT3"), 0, ControlKind::Text, 10, 36, 80, 10, S("Replace (Ersetzen)"), 0, {}},
      {S("SLE1"), 101, ControlKind::Edit, 10, 47, 150, 12, QString(), CS::Disabled, {}},
      {S("PSHOK"), 107, ControlKind::Button, 170, 14, 70, 16, S("Feldinhalt ersetzen"), CS::Disabled, {}},
      {S("PSHCANCEL"), 106, ControlKind::Button, 170, 68, 70, 16, S("Beenden"), 0, {}},
  });
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setMaxLength(50);
  desktop::setBackground(control(QStringLiteral("SLE1")), QColor(255, 255, 0));
  control(QStringLiteral("PSHCANCEL"))->setToolTip(S("Fenster schließen - Beenden"));
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  // The combo is not editable here, so picking an entry is the only way to choose a field.
  connect(cmb, qOverload<int>(&QComboBox::activated), this, [this] { LISTBOXSELECT(); });
  connect(controlAs<QLineEdit>(QStringLiteral("SLE1")), &QLineEdit::textChanged, this, [this] { EDITCHANGE(QStringLiteral("SLE1")); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
}

bool REPLACE_WND::SETUP() {
  G().GLABBRUCH = false;
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  fillFieldCombo(cmb, browser_);
  cmb->setFocus();
  _LOK = false;
  return true;
}

void REPLACE_WND::LISTBOXSELECT() {
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  if (cmb->currentIndex() < 0) return;
  desktop::infoBox(this, QString(),
                   cmb->currentText() + QStringLiteral("\r\n") + cmb->itemText(cmb->currentIndex()) +
                       QStringLiteral("\r\n") + cmb->currentData().toString());
  // Shows the chosen field's type letter.
  controlAs<QLabel>(QStringLiteral("TXT5"))->setText(cmb->currentData().toString());
  auto* sle = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  {
    // The blocker keeps EDITCHANGE from running on the clear, so OK and _LOK are reset by hand
    // just below.
    const QSignalBlocker block(sle);
    sle->clear();
  }
  enable(this, "PSHOK", false);
  _LOK = false;
  sle->setEnabled(true);
  sle->setFocus();
}

void REPLACE_WND::EDITCHANGE(const QString& name) {
  auto* cmb = controlAs<QComboBox>(QStringLiteral("CMB1"));
  if (name != QLatin1String("SLE1")) return;
  // OK needs a chosen entry and a value; unlike the search dialog, a value of only spaces is
  // accepted.
  _LOK = cmb->currentIndex() >= 0 && !controlAs<QLineEdit>(QStringLiteral("SLE1"))->text().isEmpty() &&
         !cmb->currentText().isEmpty();
  enable(this, "PSHOK", _LOK);
}

void REPLACE_WND::PSHOK() {
  // The dialog stays open with OK still enabled, so more records can be given the same value.
  browser_->REPLACEFELD(controlAs<QLineEdit>(QStringLiteral("SLE1"))->text(),
                        controlAs<QComboBox>(QStringLiteral("CMB1"))->currentText());
}

void REPLACE_WND::PSHCANCEL() {
  // Sets the abort flag and ends the dialog with 2.
  G().GLABBRUCH = true;
  ENDDIALOG(2);
}

} // namespace qv
