#include "platform/desktop/tone.h"

#include <QApplication>

namespace qv::desktop {

namespace {
ToneHook& hook() {
  static ToneHook h;
  return h;
}
} // namespace

void tone(int hz, int ms) {
  if (hook()) {
    hook()(hz, ms);
    return;
  }
  QApplication::beep();
}

ToneHook setToneHook(ToneHook h) {
  ToneHook old = std::move(hook());
  hook() = std::move(h);
  return old;
}

} // namespace qv::desktop
