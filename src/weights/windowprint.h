#pragma once
// The print of a window's image: one A4 page with the window as it is shown,
// on the default printer, without a printer dialog or preview.
#include "platform/desktop/window.h"
#include "printing/ausgabe.h"

#include <memory>

class QWidget;

namespace qv::weights {

// Composes the page and prints it; answers the document (its page holds the
// image), or null when the image could not be kept for the print.
std::shared_ptr<AUSGABE> printWindowImage(desktop::Window* owner, QWidget* window);

} // namespace qv::weights
