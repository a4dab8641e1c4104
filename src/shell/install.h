#pragma once
// The user installation that "bash scripts/run" makes: the program folder
// with the program, its notes, help pages and start help, and, on the first
// run only, the standard data path with its period folders and empty tables
// and the user's settings. A later run renews the program files only.
#include <QString>

namespace qv {

struct InstallPaths {
  QString root;          // e.g. ~/QV, with "/"
  QString programFolder; // root + "Programm/"
  QString dataFolder;    // root + "DATEN/"
};
InstallPaths installPaths(const QString& root);

// Copies the program (executable) and writes info.txt, the help pages and
// "StarthilfeQV.PDF" into the program folder. False with a German reason.
// The logo the list prints draw at the top right of each page (a BMP file).
bool writeListLogo(const QString& file);
bool installProgramFiles(const InstallPaths& paths, const QString& executable, QString* error);
// Whether the user installation exists (the data folder is there).
bool userInstallationExists(const InstallPaths& paths);
// Makes the data path (period folders from the current period through the
// following six, the empty tables DEVUDAZI, PRUEFER and VORLAGEN) and writes the
// user's settings. Refuses when the data folder exists already.
bool installUserData(const InstallPaths& paths, QString* error);
// Writes the start help as a PDF.
bool writeStartHelp(const QString& file);

} // namespace qv
