#include "platform/xbase/writeguard.h"

#include <atomic>

namespace qv::xbase {

namespace {
WriteGuard& guard() {
  static WriteGuard g;
  return g;
}
std::atomic<quint64> round{0};
thread_local int off = 0;
} // namespace

void setWriteGuard(WriteGuard g) { guard() = std::move(g); }
const WriteGuard& writeGuard() { return guard(); }
bool guardAsked() { return off == 0; }
void guardsChanged() { ++round; }
quint64 guardRound() { return round; }
GuardsOff::GuardsOff() { ++off; }
GuardsOff::~GuardsOff() { --off; }

} // namespace qv::xbase
