#include "settings/messages.h"

#include "platform/base/clock.h"
#include "platform/desktop/pump.h"

#include <QElapsedTimer>
#include <QThread>

namespace qv {

int MYMESSAGEBOX(Window* owner, const QString& kind, const QString& caption, const QString& text, int buttons,
                 int icon) {
  using namespace desktop::Style;
  if (icon == 0) {
    if (kind == QLatin1String("F")) icon = IconQuestion;
    else if (kind == QLatin1String("W")) icon = IconExclamation;
    else if (kind == QLatin1String("I")) icon = IconInformation;
    else if (kind == QLatin1String("E")) icon = IconHand;
  }
  return desktop::interaction().message(desktop::widgetOf(owner), caption, text, buttons + icon);
}

void INFOBOX(Window* owner, const QString& caption, const QString& text) {
  desktop::infoBox(desktop::widgetOf(owner), caption, text);
}

bool FRAGEBOX(Window* owner, const QString& caption, const QString& text) {
  return desktop::askYesNo(desktop::widgetOf(owner), caption, text);
}

void FEHLERBOX(Window* owner, const QString& caption, const QString& text) {
  desktop::errorBox(desktop::widgetOf(owner), caption, text);
}

int ZEITSCHLEIFE(int seconds) {
  // Counts whole seconds of the time of day, so a wait of n seconds lasts
  // between n - 1 and n seconds; it also ends across midnight.
  const int start = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  QElapsedTimer guard;
  guard.start();
  for (;;) {
    const int nowSec = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    int passed = nowSec - start;
    if (passed < 0) passed += 24 * 3600;
    if (passed >= seconds || guard.elapsed() >= qint64(seconds) * 1000) break;
    desktop::pumpEvents();
    QThread::msleep(10);
  }
  return seconds;
}

desktop::ShellWindow* GETSHELL(Window* window) { return desktop::findShell(window); }

} // namespace qv
