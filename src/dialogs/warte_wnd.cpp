/*
 * Builds the wait box: a frameless red dialog with a yellow label, with a taller label for the
 * print form, and 18 units taller when it carries the cancel button. In a box that may be
 * cancelled, the button only records the wish and disables itself; ending the box stays with the
 * handler. WarteGuard shows the box modeless, lets it paint, and ends it when the guard is
 * destroyed.
 */
#include "dialogs/warte_wnd.h"

#include "platform/desktop/pump.h"
#include "dialogs/dialogstyle.h"

#include <QLabel>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

QString WARTE_WND::defaultText(Form form) {
  return form == Druck ? QStringLiteral("bitte warten  Herunterladen der Daten")
                       : QStringLiteral("bitte warten, Daten werden gesucht und berechnet !");
}

// The height follows form and button: Haupt without the button gives 38, and Druck with the button
// gives 42 + 18 = 60.
WARTE_WND::WARTE_WND(Window* owner, const QString& text, Form form, bool cancellable)
    : Dialog(owner, QStringLiteral("WARTE_WND"), QString(),
             QSize(141, (form == Druck ? 42 : 38) + (cancellable ? 18 : 0))),
      cancellable_(cancellable) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  const int textHeight = form == Druck ? 28 : 24;
  QVector<desktop::ControlSpec> specs = {
      {QStringLiteral("TXT1"), 100, ControlKind::Text, 6, 6, 127, textHeight, defaultText(form),
       CS::AlignCenter | CS::VCenter | CS::WordWrap, {}},
  };
  if (cancellable)
    specs.append({QStringLiteral("PSHABBRUCH"), 101, ControlKind::Button, 45, textHeight + 12, 50, 14,
                  QStringLiteral("Abbrechen"), 0, {}});
  buildControls(specs);
  if (cancellable) {
    // While the user may cancel, the box alone takes the input: the rest of
    // the program waits for the handler.
    setWindowModality(Qt::ApplicationModal);
    onClick(QStringLiteral("PSHABBRUCH"), [this] { PSHCANCEL(); });
  }
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 0, 0));
  setPalette(pal);
  setAutoFillBackground(true);
  auto* label = controlAs<QLabel>(QStringLiteral("TXT1"));
  QPalette lp = label->palette();
  lp.setColor(QPalette::Window, QColor(255, 255, 0));
  lp.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(lp);
  label->setAutoFillBackground(true);
  if (form == Druck) {
    QFont f(QStringLiteral("Microsoft Sans Serif"), 10);
    f.setBold(true);
    f.setItalic(true);
    label->setFont(f);
  }
  // The label was built with the default text, so an empty text leaves that default in place.
  if (!text.isEmpty()) label->setText(text);
  POSTINIT(this);
}

QString WARTE_WND::text() const { return controlAs<QLabel>(QStringLiteral("TXT1"))->text(); }

void WARTE_WND::PSHCANCEL() {
  // A box that may not be cancelled keeps the base behaviour. Otherwise the box stays open, and
  // the disabled button keeps the cancel from being pressed twice.
  if (!cancellable_) return Dialog::PSHCANCEL();
  cancelled_ = true;
  control(QStringLiteral("PSHABBRUCH"))->setEnabled(false);
}

WarteGuard::WarteGuard(Window* owner, const QString& text, WARTE_WND::Form form, bool cancellable)
    : box_(std::make_unique<WARTE_WND>(owner, text, form, cancellable)) {
  box_->SHOW(desktop::Dialog::Modeless);
  // Events are processed once so the box is painted before the caller's work takes over the
  // thread.
  desktop::pumpEvents();
}

WarteGuard::~WarteGuard() {
  if (box_) box_->ENDDIALOG();
}

} // namespace qv
