#include "platform/desktop/help.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

namespace qv::desktop {
namespace {
HelpHandler& handler() {
  static HelpHandler h;
  return h;
}
constexpr char kFile[] = "qvHelpFile";
constexpr char kTopic[] = "qvHelpTopic";
constexpr char kShortcut[] = "qvHelpShortcut";

bool namesHelp(const QWidget* w) { return w && !w->property(kFile).toString().isEmpty(); }

// The nearest widget from w upwards, inside w's own top-level window, that
// names a help; null when none does.
QWidget* helpAround(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (namesHelp(w)) return w;
    if (w->isWindow()) break;
  }
  return nullptr;
}

// The window whose help F1 shows in the top-level window of owner. A window
// inside another one (a child of the main window's work area) has an F1 of
// its own in the same top-level window: Qt sees two shortcuts for one key
// there and hands the key to either of them. So every F1 of a top-level
// window asks the same question: the innermost window with help around the
// focus, else the active child of a work area, else the shortcut's own.
QWidget* helpTarget(QWidget* owner) {
  QWidget* top = owner->window();
  if (QWidget* f = QApplication::focusWidget(); f && f->window() == top)
    if (QWidget* w = helpAround(f)) return w;
  for (QMdiArea* area : top->findChildren<QMdiArea*>())
    if (QMdiSubWindow* sub = area->activeSubWindow(); sub && sub->window() == top)
      if (QWidget* w = helpAround(sub->widget())) return w;
  return owner;
}
} // namespace

void enableHelp(QWidget* window, const QString& file, const QString& topic) {
  if (!window) return;
  window->setProperty(kFile, file);
  window->setProperty(kTopic, topic);
  if (window->property(kShortcut).toBool()) return;
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setContext(Qt::WindowShortcut);
  const auto dispatch = [window] { showHelp(helpTarget(window)); };
  QObject::connect(f1, &QShortcut::activated, window, dispatch);
  // Two windows with help in one top-level window make F1 ambiguous to Qt:
  // it then reports the key as ambiguous to one of the two shortcuts, and the
  // dispatch above still finds the window the clerk works in.
  QObject::connect(f1, &QShortcut::activatedAmbiguously, window, dispatch);
  window->setProperty(kShortcut, true);
}

HelpRequest helpOf(const QWidget* window) {
  if (!window) return {};
  return {window->property(kFile).toString(), window->property(kTopic).toString()};
}

void setHelpHandler(HelpHandler h) { handler() = std::move(h); }

void showHelp(QWidget* window) {
  const HelpRequest r = helpOf(window);
  if (r.file.isEmpty() || !handler()) return;
  handler()(window, r);
}

} // namespace qv::desktop
