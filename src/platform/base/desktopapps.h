#pragma once
// The desktop's programs for files, as its document opener finds them: the
// freedesktop.org associations (the mimeapps.list files of the configuration
// and application folders) and the applications' desktop entries. Read only:
// nothing here opens or starts anything.
#include <QString>

namespace qv::base {

// Whether the desktop has a program for the file or folder at path: for its
// type (by name and content) or a type it is a kind of (a table in CSV is a
// text), an association in a mimeapps.list of the configuration and
// application folders, or an application's desktop entry naming the type,
// neither of them removed; the rules the desktop's opener follows. Where it
// has none, the opener is started all the same and fails out of sight. A
// sandboxed program (Flatpak, Snap) opens through the desktop portal, which
// asks the user: always true there.
bool desktopHasProgramFor(const QString& path);

} // namespace qv::base
