#pragma once
// The start password editor "Passwort-Editor": sets a first start password,
// or changes the stored one after the old one was typed correctly, and hands
// the new one to the lock that opened it. The password is stored as a salted
// hash of the whole text as typed: nothing is cut, padded or trimmed.
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

class PASSMIT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit PASSMIT_WND(Window* owner);

  // passwordSet: a start password is stored (the old one must be typed
  // first). Always true.
  bool SETUP(bool passwordSet);
  // Checks the old password (when the first edit is left with a text).
  void PWPRUEF();
  void PSHVIEW();
  void PSHSAVE();
  void PSHCANCEL() override;

  bool verified() const { return verified_; }
  bool viewOn() const { return view_; }
  unsigned wrongTries() const { return tries_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void EDITCHANGE(const QString& name);

  bool verified_ = false;
  bool view_ = false;
  unsigned tries_ = 0;
};

} // namespace qv
