#pragma once
// A signal tone of a given pitch and length. Linux has no portable tone
// generator of a given pitch, so the tone sounds the desktop's beep; tests
// install a hook that records the calls instead.
#include <functional>

namespace qv::desktop {

void tone(int hz, int ms);

// Tests: receives every tone instead of the beep; an empty hook restores the beep.
using ToneHook = std::function<void(int hz, int ms)>;
ToneHook setToneHook(ToneHook hook);

} // namespace qv::desktop
