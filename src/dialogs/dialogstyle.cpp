/*
 * Supplies helpers for the common dialogs: finding the enclosing window, switching on help with
 * the program's help file, colouring value boxes and edits, and a push button that paints its own
 * wrapped text. The edit colours come from the GOBRUSHGELB and GOBRUSHWEISS brushes, the same ones
 * CLEARCONTROL uses.
 */
#include "dialogs/dialogstyle.h"

#include "platform/desktop/help.h"
#include "settings/globals.h"

#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace qv {

desktop::Window* windowOf(QWidget* widget) {
  // The search starts at the parent, so the widget itself is never returned even when it is a
  // Window. A null widget gives nullptr.
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* window = dynamic_cast<desktop::Window*>(w)) return window;
  return nullptr;
}

void POSTINIT(desktop::Dialog* dialog, const QString& topic) {
  desktop::enableHelp(dialog, QString::fromLatin1(kHelpFile), topic);
}

void valueBox(QLabel* label, const QColor& background) {
  if (!label) return;
  desktop::setBackground(label, background, QPalette::Window);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(1);
}

void markWritable(QWidget* edit) { desktop::setBackground(edit, G().GOBRUSHGELB); }
void markReadOnly(QWidget* edit) { desktop::setBackground(edit, G().GOBRUSHWEISS); }

void WrapButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QString text = opt.text;
  // The text is cleared so the style draws only the frame and background; the text is then drawn
  // wrapped inside the contents rect, one pixel in from each side.
  opt.text.clear();
  p.drawControl(QStyle::CE_PushButton, opt);
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(1, 0, -1, 0);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text);
}

desktop::ControlSpec wrapButton(const QString& name, int id, int x, int y, int w, int h, const QString& text,
                                unsigned style) {
  desktop::ControlSpec s{name, id, desktop::ControlKind::Custom, x, y, w, h, text, style, {}};
  s.make = [text](QWidget* parent) -> QWidget* {
    auto* b = new WrapButton(text, parent);
    // Without autoDefault the button does not become the default button when it takes the focus,
    // so Enter does not press it.
    b->setAutoDefault(false);
    return b;
  };
  return s;
}

} // namespace qv
