#pragma once
// The about box "über dieses Programm": program, version, installation and
// system, the logo, a mail button, and the memory and screen figures,
// refreshed every second while the box is open. Modeless; each call opens
// another box with its own timer.
#include "platform/desktop/dialog.h"

class QTimer;

namespace qv {

using desktop::Window;

// The contact of the about box: neutral placeholders.
inline constexpr char kMakerMail[] = "support@example.org";

class HELPABOUT : public desktop::Dialog {
  Q_OBJECT
public:
  explicit HELPABOUT(Window* owner);

  void POSTINIT();
  void VIEWMEMORY();
  void PSHEMAIL();
  void PSHCANCEL() override;
  // The operating-system line from the system's own description ("" when none).
  static QString GETWINOSREG();
  QString fieldText(const QString& name) const;
  bool timerRunning() const;

private:
  QTimer* timer_ = nullptr;
};

// The information text of the about box (lines separated by CR).
QString aboutText(const QString& mail);

} // namespace qv
