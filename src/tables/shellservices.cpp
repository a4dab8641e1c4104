/*
 * Keeps one process-wide requirement check that can be set and run, and finds the ShellServices
 * window by walking a window's owner chain.
 */
#include "tables/shellservices.h"

namespace qv {

namespace {
RequirementCheck& requirementCheck() {
  static RequirementCheck check;
  return check;
}
} // namespace

void SETANFORDERUNGSPRUEFUNG(RequirementCheck check) { requirementCheck() = std::move(check); }
QString ANFORDERUNGSPRUEFUNG(desktop::Window* owner) { return requirementCheck() ? requirementCheck()(owner) : QString(); }

ShellServices* SHELLSERVICES(desktop::Window* window) {
  // The walk stops after 1000 owners and then answers null.
  for (int guard = 0; window && guard < 1000; ++guard) {
    if (auto* services = dynamic_cast<ShellServices*>(window)) return services;
    window = window->owner();
  }
  return nullptr;
}

} // namespace qv
