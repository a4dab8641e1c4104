#pragma once
// What the maintenance windows ask of the main window: opening a folder in
// the file manager, a file with its program, a web page after a question.
// The main program hands them to its main window's CALLEXPLORER; without a
// main window (tests, tools) the desktop opens them directly.
#include "platform/desktop/window.h"

#include <QString>
#include <functional>

namespace qv {

// Opens the folder or document; a failure is shown in a box.
void openPath(desktop::Window* owner, const QString& path);

// The main window installs its own opener (its CALLEXPLORER); an empty one
// restores the desktop's. Answers the previous one.
using PathOpener = std::function<void(desktop::Window* owner, const QString& path)>;
PathOpener setPathOpener(PathOpener opener);
// What openPath does without an opener: the desktop opens the folder,
// document or (after the link question) web page.
void openPathOnDesktop(desktop::Window* owner, const QString& path);

} // namespace qv
