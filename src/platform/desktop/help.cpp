#include "platform/desktop/help.h"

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
} // namespace

void enableHelp(QWidget* window, const QString& file, const QString& topic) {
  if (!window) return;
  window->setProperty(kFile, file);
  window->setProperty(kTopic, topic);
  if (window->property(kShortcut).toBool()) return;
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, window, [window] { showHelp(window); });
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
