#pragma once
// The wait box: one line of text and nothing to press, shown modeless while a
// handler works and ended by that handler. A box for a wait the user may end
// (a download) carries the button "Abbrechen" and holds the input for itself
// while it is shown; the handler asks cancelled().
#include "platform/desktop/dialog.h"

#include <memory>

namespace qv {

using desktop::Window;

class WARTE_WND : public desktop::Dialog {
  Q_OBJECT
public:
  // The main program's box, or the print program's: its own default text in
  // a taller field, 10-point bold italic.
  enum Form { Haupt, Druck };
  // An empty text keeps the default text.
  explicit WARTE_WND(Window* owner, const QString& text = QString(), Form form = Haupt, bool cancellable = false);
  static QString defaultText(Form form = Haupt);
  QString text() const;
  // "Abbrechen" (or Esc) in a box that may be cancelled: the handler ends its
  // work; the box stays until the handler ends it.
  void PSHCANCEL() override;
  bool cancelled() const { return cancelled_; }

private:
  bool cancellable_ = false;
  bool cancelled_ = false;
};

// Shows a wait box for the life of a scope: shown and painted at
// construction, ended on every way out of the scope.
class WarteGuard {
public:
  explicit WarteGuard(Window* owner, const QString& text = QString(), WARTE_WND::Form form = WARTE_WND::Haupt,
                      bool cancellable = false);
  ~WarteGuard();
  WarteGuard(const WarteGuard&) = delete;
  WarteGuard& operator=(const WarteGuard&) = delete;
  WARTE_WND* box() const { return box_.get(); }

private:
  std::unique_ptr<WARTE_WND> box_;
};

} // namespace qv
