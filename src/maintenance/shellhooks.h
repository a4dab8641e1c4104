#pragma once
// What the maintenance windows ask of the main window: opening a folder in
// the file manager or a file with its program. Until the main window offers
// its CALLEXPLORER here, the desktop opens them directly.
#include "platform/desktop/window.h"

#include <QString>
#include <functional>

namespace qv {

// Opens the folder or document; a failure is shown in a box.
void openPath(desktop::Window* owner, const QString& path);
// The desktop's own opening, whatever opener is installed.
void openPathOnDesktop(desktop::Window* owner, const QString& path);

// The main window installs its own opener (its CALLEXPLORER); an empty one
// restores the desktop's. Answers the previous one.
using PathOpener = std::function<void(desktop::Window* owner, const QString& path)>;
PathOpener setPathOpener(PathOpener opener);

} // namespace qv
