#pragma once
// The desktop's programs for files, as its document opener finds them: the
// freedesktop.org associations (the mimeapps.list files of the configuration
// and application folders) and the applications' desktop entries. Read only:
// nothing here opens or starts anything, and no document is read here (the
// caller tells the type of what it opened).
#include <QMimeType>

namespace qv::base {

// Whether the desktop has a program for things of type (a document's type as
// its caller read it from the open file, "inode/directory" for a folder) or
// a type it is a kind of (a table in CSV is a text): an association in a
// mimeapps.list of the configuration and application folders, or an
// application's desktop entry naming the type, neither of them removed; the
// rules the desktop's opener follows. Where it has none, the opener is
// started all the same and fails out of sight. A sandboxed program (Flatpak,
// Snap) opens through the desktop portal, which asks the user: always true
// there.
bool desktopHasProgramFor(const QMimeType& type);

} // namespace qv::base
