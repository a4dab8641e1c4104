#include "settings/globals.h"

#include "platform/os/datagate.h"

namespace qv {
namespace {
Globals& instance() {
  static Globals g;
  return g;
}

// The os layer's gate to the data path learns the configured data path here,
// once, for the programs and for every test that links the settings.
[[maybe_unused]] const bool gRegistered = [] {
  os::setDataRootProvider([] { return instance().GCDATENPFAD; });
  return true;
}();
} // namespace

Globals& G() { return instance(); }
void resetGlobals() { instance() = Globals{}; }

bool isItTrade(const QString& tradeCode) {
  bool ok = false;
  const int code = tradeCode.trimmed().toInt(&ok);
  return ok && code > 5;
}

bool Globals::GLITBERUF() const { return isItTrade(GCBERUF); }

} // namespace qv
