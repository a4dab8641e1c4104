#include "settings/globals.h"

#include "platform/desktop/interaction.h"
#include "platform/desktop/window.h"
#include "platform/os/datagate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

namespace qv {
namespace {
Globals& instance() {
  static Globals g;
  return g;
}

// The gate's notice that the data path leads to another folder now: a box,
// at once on the GUI thread, else as soon as the GUI thread is free. Without
// an application (the program ending: its run's record is forgotten through
// the gate after the windows are gone) no box can be shown; the notice goes
// to the error output.
int gGateNotices = 0;

void showGateNotice(const QString& text) {
  auto show = [text] {
    ++gGateNotices;
    desktop::warnBox(nullptr, QStringLiteral("Datenpfad"), text);
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) qWarning().noquote() << text;
  else if (QThread::currentThread() == app->thread()) show();
  else QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

// The os layer's gate to the data path learns the configured data path here,
// once, for the programs and for every test that links the settings, and
// how its notice reaches a box.
[[maybe_unused]] const bool gRegistered = [] {
  os::setDataRootProvider([] { return instance().GCDATENPFAD; });
  os::setDataRootNotice(showGateNotice);
  return true;
}();
} // namespace

Globals& G() { return instance(); }

bool dataFolderReplacedBox(desktop::Window* owner) {
  const int before = gGateNotices;
  const QString text = os::dataRootReplacedText();
  if (text.isEmpty()) return false;
  // Found just now: the gate's notice has said it.
  if (gGateNotices == before) desktop::warnBox(desktop::widgetOf(owner), QStringLiteral("Datenpfad"), text);
  return true;
}
void resetGlobals() {
  instance() = Globals{};
  // A new run: the gate holds no data folder until one is set.
  os::reopenDataRoot();
}

bool isItTrade(const QString& tradeCode) {
  // A code of one character (the usual case) without reading it as a number.
  if (tradeCode.size() == 1) return tradeCode[0] >= u'6' && tradeCode[0] <= u'9';
  bool ok = false;
  const int code = tradeCode.trimmed().toInt(&ok);
  return ok && code > 5;
}

bool Globals::GLITBERUF() const { return isItTrade(GCBERUF); }

} // namespace qv
