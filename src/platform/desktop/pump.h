#pragma once
// Long loops run on the GUI thread; they let pending window events run here
// so that the window stays responsive and a Cancel button can be pressed.
namespace qv::desktop {
void pumpEvents();
} // namespace qv::desktop
