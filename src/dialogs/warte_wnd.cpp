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

WARTE_WND::WARTE_WND(Window* owner, const QString& text, Form form)
    : Dialog(owner, QStringLiteral("WARTE_WND"), QString(), QSize(141, form == Druck ? 42 : 38)) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  buildControls({
      {QStringLiteral("TXT1"), 100, ControlKind::Text, 6, 6, 127, form == Druck ? 28 : 24, defaultText(form),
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
  if (form == Druck) {
    QFont f(QStringLiteral("Microsoft Sans Serif"), 10);
    f.setBold(true);
    f.setItalic(true);
    label->setFont(f);
  }
  if (!text.isEmpty()) label->setText(text);
  POSTINIT(this);
}

QString WARTE_WND::text() const { return controlAs<QLabel>(QStringLiteral("TXT1"))->text(); }

WarteGuard::WarteGuard(Window* owner, const QString& text, WARTE_WND::Form form)
    : box_(std::make_unique<WARTE_WND>(owner, text, form)) {
  box_->SHOW(desktop::Dialog::Modeless);
  desktop::pumpEvents();
}

WarteGuard::~WarteGuard() {
  if (box_) box_->ENDDIALOG();
}

} // namespace qv
