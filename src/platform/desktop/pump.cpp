#include "platform/desktop/pump.h"

#include <QCoreApplication>

namespace qv::desktop {
void pumpEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
} // namespace qv::desktop
