#include "settings/globals.h"

namespace qv {
namespace {
Globals& instance() {
  static Globals g;
  return g;
}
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
