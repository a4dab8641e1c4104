#include "dialogs/warte_wnd.h"

#include "platform/desktop/pump.h"
#include "dialogs/dialogstyle.h"

#include <QLabel>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

QString WARTE_WND::defaultText() { return QStringLiteral("bitte warten, Daten werden gesucht und berechnet !"); }

WARTE_WND::WARTE_WND(Window* owner, const QString& text)
    : Dialog(owner, QStringLiteral("WARTE_WND"), QString(), QSize(141, 38)) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  buildControls({
      {QStringLiteral("TXT1"), 100, ControlKind::Text, 6, 6, 127, 24, defaultText(),
       CS::AlignCenter | CS::VCenter | CS::WordWrap, {}},
  });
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
  if (!text.isEmpty()) label->setText(text);
  POSTINIT(this);
}

QString WARTE_WND::text() const { return controlAs<QLabel>(QStringLiteral("TXT1"))->text(); }

WarteGuard::WarteGuard(Window* owner, const QString& text) : box_(std::make_unique<WARTE_WND>(owner, text)) {
  box_->SHOW(desktop::Dialog::Modeless);
  desktop::pumpEvents();
}

WarteGuard::~WarteGuard() {
  if (box_) box_->ENDDIALOG();
}

} // namespace qv
