/*
 * Runs the access lock, which checks a single password edit against a CodeVerifier on every
 * keystroke. EDITCHANGE keeps granted_ current, and OK, fired by Enter, ends with Granted when the
 * text matches and with Refused at the third miss. PSHNEU opens the start password editor modally,
 * and that editor can replace the verifier through GETPASS.
 */
#include "shell/passw_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "settings/messages.h"
#include "shell/passmit_wnd.h"

#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

// Delegates with an in-memory verifier that compares plainly with "~"; no hash is involved.
PASSW_WND::PASSW_WND(Window* owner) : PASSW_WND(owner, CodeVerifier::ofCode(QStringLiteral("~"))) {}

PASSW_WND::PASSW_WND(Window* owner, CodeVerifier code)
    : Dialog(owner, QStringLiteral("PASSW_WND"), QStringLiteral("Prüfer-Passwort-Abfrage"), QSize(177, 89)),
      code_(std::move(code)) {
  build();
}

void PASSW_WND::build() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  buildControls({
      {QStringLiteral("SLE1"), 100, ControlKind::Edit, 50, 38, 76, 13, QString(), CS::Password, {}},
      {QStringLiteral("PSHCANCEL"), 101, ControlKind::Button, 141, 52, 28, 24, QStringLiteral("Beenden"), 0, {}},
      {QStringLiteral("TXT1"), 102, ControlKind::Text, 50, 28, 76, 9, QStringLiteral("Passwort"), CS::AlignCenter, {}},
      {QStringLiteral("TXT3"), 103, ControlKind::Text, 8, 6, 161, 18,
       QStringLiteral("Sie müssen zur Ausführung dieses Programms bzw.Programmteils autorisiert sein !"),
       CS::AlignCenter | CS::WordWrap, {}},
      {QStringLiteral("PSHNEU"), 104, ControlKind::Button, 8, 56, 66, 14, QStringLiteral("Passwort ändern"),
       CS::Disabled, {}},
      {QStringLiteral("TXT2"), 105, ControlKind::Text, 8, 78, 161, 9,
       QStringLiteral("Passwort eingeben und mit ENTER bestätigen"), 0, {}},
  });
  auto* edit = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  edit->setMaxLength(15);
  markWritable(edit);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schließen - Beenden"));
  control(QStringLiteral("PSHNEU"))->setToolTip(QStringLiteral("Neues Passwort eintragen oder bestehendes Passwort ändern"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHNEU"), [this] { PSHNEU(); });
  connect(edit, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  connect(edit, &QLineEdit::returnPressed, this, [this] { OK(); });
  POSTINIT(this, QStringLiteral("Passwort"));
  edit->setFocus();
}

bool PASSW_WND::SETUP(bool change) {
  change_ = change;
  // With no code set and changes allowed, the change button opens at once, since there is nothing
  // to verify first.
  if (change && code_.empty()) control(QStringLiteral("PSHNEU"))->setEnabled(true);
  tries_ = 0;
  return true;
}

void PASSW_WND::GETPASS(const QString& password) { code_ = CodeVerifier::ofCode(password); }

void PASSW_WND::EDITCHANGE() {
  const QString typed = controlAs<QLineEdit>(QStringLiteral("SLE1"))->text();
  // This is recomputed on every text change, so granted_ follows the current text, and an empty
  // verifier never grants whatever is typed.
  granted_ = !code_.empty() && code_.matches(typed);
  // The button is only ever enabled here, never disabled, so it stays open after the text stops
  // matching.
  if (granted_ && change_) control(QStringLiteral("PSHNEU"))->setEnabled(true);
}

void PASSW_WND::OK() {
  if (isEnded()) return;
  if (granted_) {
    ENDDIALOG(Granted);
    return;
  }
  ++tries_;
  // Of three misses, the first two show the "Passwort" box and clear the edit; the third shows
  // "Fatal" and ends with Refused.
  if (tries_ >= 3) {
    INFOBOX(this, QStringLiteral("Fatal"), QStringLiteral("Sie hatten 3 Versuche, der Zugang wurde abgelehnt!"));
    ENDDIALOG(Refused);
    return;
  }
  INFOBOX(this, QStringLiteral("Passwort"), QStringLiteral("Sie haben ein falsches Passwort eingegeben !"));
  auto* edit = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  edit->clear();
  edit->setFocus();
}

void PASSW_WND::PSHCANCEL() { ENDDIALOG(Refused); }

void PASSW_WND::PSHNEU() {
  control(QStringLiteral("PSHNEU"))->setEnabled(false);
  // The editor is owned by this lock, so its save reaches GETPASS here, and it asks for the old
  // password only when a code is set.
  PASSMIT_WND editor(this);
  if (editor.SETUP(!code_.empty())) editor.SHOW(Modal);
  else editor.ENDDIALOG(0);
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setFocus();
}

} // namespace qv
