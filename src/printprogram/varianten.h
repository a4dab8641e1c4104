#pragma once
// The print program's own forms of operations it shares with the main program.
#include "platform/desktop/window.h"

#include <QString>

namespace qv::druck {

// Free system resources below this per cent bring the warning (the main program: 40).
inline constexpr int kRessourcenWarnProzent = 50;

// Opens a file this program wrote or a template file: ".TXT" in the text
// program, ".CSV" in the spreadsheet program when configured, anything else
// with the desktop's handler; a failure shows the German error box. Only
// files are passed here, so no name is ever taken for a web link. The
// answer is the start result (above 32 means started).
int CALLEXPLORER(desktop::Window* oOwner, const QString& cFile, const QString& cDir = QString(),
                 const QString& cVerb = QString(), const QString& cParams = QString());

} // namespace qv::druck
