/*
 * Runs the start password editor, which has three password edits and buttons to save, quit and
 * show the text. SETUP chooses between checking the old password first, with only the first edit
 * open, and setting a first password, with only the two new edits open. Leaving the first edit
 * with text runs PWPRUEF against the stored hash, and a match opens the new edits. Each change to
 * the third edit decides whether saving is allowed. Saving stores a fresh hash, hands the clear
 * text to an owner that is a PasswordTaker, and ends through PSHCANCEL.
 */
#include "shell/passmit_wnd.h"

#include "dialogs/controls.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "settings/messages.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// Finds an edit by its control name; every call in this file passes SLE1, SLE2 or SLE3.
QLineEdit* edit(const PASSMIT_WND* w, const char* name) { return w->controlAs<QLineEdit>(QLatin1String(name)); }
} // namespace

PASSMIT_WND::PASSMIT_WND(Window* owner)
    : Dialog(owner, QStringLiteral("PASSMIT_WND"), QStringLiteral("Passwort-Editor"), QSize(190, 102)) {
  buildControls({
      {QStringLiteral("SLE1"), 100, ControlKind::Edit, 8, 17, 110, 13, QString(), CS::Password, {}},
      {QStringLiteral("SLE2"), 101, ControlKind::Edit, 8, 45, 110, 13, QString(), CS::Password, {}},
      {QStringLiteral("SLE3"), 102, ControlKind::Edit, 8, 73, 110, 13, QString(), CS::Password, {}},
      {QStringLiteral("PSHCANCEL"), 103, ControlKind::Button, 156, 66, 28, 24, QStringLiteral("Beenden"), 0, {}},
      {QStringLiteral("PSHSAVE"), 104, ControlKind::Button, 156, 36, 28, 24, QStringLiteral("Speichern"),
       CS::Disabled, {}},
      {QStringLiteral("TXT105"), 105, ControlKind::Text, 8, 7, 110, 9, QStringLiteral("ALTES Passwort eingeben"),
       CS::AlignCenter, {}},
      {QStringLiteral("TXT106"), 106, ControlKind::Text, 8, 35, 110, 9, QStringLiteral("NEUES Passwort eingeben"),
       CS::AlignCenter, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 8, 63, 110, 9, QStringLiteral("NEUES Passwort eingeben"),
       CS::AlignCenter, {}},
      {QStringLiteral("PSHVIEW"), 108, ControlKind::Button, 122, 45, 16, 13, QStringLiteral("Klar"), 0, {}},
      {QStringLiteral("TXT4"), 109, ControlKind::Text, 8, 89, 110, 10, QString(), 0, {}},
  });
  // All three edits get the 15-character limit, and this dialog filters their events, which is how
  // eventFilter sees Enter and focus leaving the first edit.
  for (const char* name : {"SLE1", "SLE2", "SLE3"}) {
    QLineEdit* e = edit(this, name);
    e->setMaxLength(15);
    markWritable(e);
    e->installEventFilter(this);
  }
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Abbrechen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(),
                   QStringLiteral("neues Passwort speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHVIEW")), AUGE(),
                   QStringLiteral("macht den Eintrag sichtbar"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHVIEW"), [this] { PSHVIEW(); });
  // Only the two new edits react to each keystroke; the first edit is checked when focus leaves
  // it.
  connect(edit(this, "SLE2"), &QLineEdit::textChanged, this, [this] { EDITCHANGE(QStringLiteral("SLE2")); });
  connect(edit(this, "SLE3"), &QLineEdit::textChanged, this, [this] { EDITCHANGE(QStringLiteral("SLE3")); });
  POSTINIT(this, QStringLiteral("Passwort"));
}

// Resets the view, the wrong-try count and the verified flag so that a reused dialog starts fresh.
bool PASSMIT_WND::SETUP(bool passwordSet) {
  view_ = false;
  tries_ = 0;
  verified_ = false;
  for (const char* name : {"SLE1", "SLE2", "SLE3"}) edit(this, name)->clear();
  edit(this, "SLE1")->setEnabled(passwordSet);
  edit(this, "SLE2")->setEnabled(!passwordSet);
  edit(this, "SLE3")->setEnabled(!passwordSet);
  (passwordSet ? edit(this, "SLE1") : edit(this, "SLE2"))->setFocus();
  return true;
}

void PASSMIT_WND::PWPRUEF() {
  QLineEdit* old = edit(this, "SLE1");
  // An empty first edit runs no check and counts no try, and no check runs once the dialog has
  // ended.
  if (old->text().isEmpty() || isEnded()) return;
  // A new attempt first withdraws an earlier success, so a right then a wrong old password leaves
  // verified_ false while the new edits stay enabled.
  verified_ = false;
  // The stored password is read again; it is compared as typed.
  if (verifyCode(storedStartPassword(), old->text())) {
    verified_ = true;
    for (const char* name : {"SLE2", "SLE3"}) {
      edit(this, name)->clear();
      edit(this, name)->setEnabled(true);
    }
    edit(this, "SLE2")->setFocus();
    return;
  }
  // A wrong try clears the edit, and the third one ends the dialog with 2 because verified_ is
  // false at that point.
  ++tries_;
  old->clear();
  if (tries_ >= 3) {
    INFOBOX(this, QStringLiteral("Fatal"),
            QStringLiteral("Sie hatten 3 Versuche, die Eingabe eines neuen Passworts wird abgelehnt!"));
    PSHCANCEL();
    return;
  }
  INFOBOX(this, QStringLiteral("Passwort"), QStringLiteral("Sie haben ein falsches Passwort eingegeben !"));
  old->setFocus();
}

void PASSMIT_WND::EDITCHANGE(const QString& name) {
  auto* view = controlAs<QLabel>(QStringLiteral("TXT4"));
  view->setText(view_ ? edit(this, name == QLatin1String("SLE2") ? "SLE2" : "SLE3")->text() : QString());
  if (name == QLatin1String("SLE3")) {
    const QString a = edit(this, "SLE2")->text(), b = edit(this, "SLE3")->text();
    // Saving needs two equal texts that are not blank after trimming, but the blanks are kept: "
    // neu " twice enables it, "   " twice does not.
    control(QStringLiteral("PSHSAVE"))->setEnabled(!a.trimmed().isEmpty() && a == b);
  }
}

void PASSMIT_WND::PSHVIEW() {
  view_ = !view_;
  controlAs<QLabel>(QStringLiteral("TXT4"))->setText(view_ ? edit(this, "SLE2")->text() : QString());
}

void PASSMIT_WND::PSHSAVE() {
  const QString password = edit(this, "SLE3")->text();
  storeStartPassword(password);
  INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("das neue Passwort wurde gespeichert !"));
  // The clear text goes to the owner only when the owner implements PasswordTaker; a null owner or
  // one of another type gets nothing.
  if (auto* taker = dynamic_cast<PasswordTaker*>(owner())) taker->GETPASS(password);
  PSHCANCEL();
}

// The result is 1 only after the old password matched, otherwise 2, which includes saving a first
// password that had no old one.
void PASSMIT_WND::PSHCANCEL() { ENDDIALOG(verified_ ? 1 : 2); }

bool PASSMIT_WND::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows Enter so the dialog's default handling never sees it; moving focus
    // off the first edit is what triggers its check.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves on to the next field.
      focusNextChild();
      return true;
    }
  }
  if (event->type() == QEvent::FocusOut && watched == edit(this, "SLE1") && !isEnded()) PWPRUEF();
  return Dialog::eventFilter(watched, event);
}

} // namespace qv
