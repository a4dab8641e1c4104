#pragma once
// The access lock "Prüfer-Passwort-Abfrage" in front of a protected
// function: it asks for a code and ends with 1 (go on) or 2 (refused or
// cancelled). It is handed a verifier, never the code in clear. Opened with
// SETUP(true) by the start-up, it lets the user set or change the start
// password through the start password editor.
#include "platform/desktop/dialog.h"
#include "shell/passwords.h"

namespace qv {

using desktop::Window;

// What the start password editor calls on its owner after it saved a new
// password: the lock then compares with the new password.
class PasswordTaker {
public:
  virtual ~PasswordTaker() = default;
  virtual void GETPASS(const QString& password) = 0;
};

class PASSW_WND : public desktop::Dialog, public PasswordTaker {
  Q_OBJECT
public:
  enum Result { Granted = 1, Refused = 2 };

  // Without a code the default code "~" applies.
  explicit PASSW_WND(Window* owner);
  PASSW_WND(Window* owner, CodeVerifier code);

  // change: the password may be set or changed from here. Always true.
  bool SETUP(bool change = false);
  void GETPASS(const QString& password) override;

  // Enter: grants or counts a wrong try.
  void OK();
  void PSHCANCEL() override;
  void PSHNEU();

  bool granted() const { return granted_; }
  unsigned failedTries() const { return tries_; }

private:
  void build();
  void EDITCHANGE();

  CodeVerifier code_;
  bool granted_ = false;
  bool change_ = false;
  unsigned tries_ = 0;
};

} // namespace qv
