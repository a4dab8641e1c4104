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

} // namespace qv
