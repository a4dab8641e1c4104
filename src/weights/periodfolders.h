#pragma once
// The period folders that the weighting editor makes sure of when it opens:
// the six periods after the current one, each built or completed from the
// latest complete period of its season.
#include "platform/desktop/window.h"

#include <QString>

namespace qv::weights {

using desktop::Window;

// Steps six periods on from cPeriod (summer, winter of the same year, summer
// of the next) and completes every one whose folder lacks the marker.
void PRUEFZEITRAUM(Window* owner, const QString& cPeriod);
// Builds or completes the folder of cTarget from that of cSource (below the
// data path); true when it is complete afterwards.
bool PFADGEN(Window* owner, const QString& cSource, const QString& cTarget);

} // namespace qv::weights
