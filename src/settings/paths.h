#pragma once
// The temp folder, the data path test at start-up, the naming rule of data
// folders, folder creation and the small path-text helpers. Folder texts that
// the program keeps end with "/".
#include "platform/desktop/window.h"

#include <QString>

namespace qv {

using desktop::Window;

// Where a file the program wrote for the user lies: "Die Datei <name> liegt
// im Ordner", a line break and the folder, as the box that ends a run (and
// the box of a failed open) names it, so that the user finds the file
// whether or not a program opens it.
QString fileAndFolderText(const QString& file);

// The temp folder with a trailing "/", or an empty text when no candidate is
// usable (after the "Temporärer-Datenpfad" box).
QString TEMPPATHREG(Window* owner = nullptr);
// A data path that is itself a link the rule for links does not follow (a
// link in a folder others may write): the "Benutzer-Datenpfad" box with the
// gate's sentence naming the link and what the administrator must change,
// and true. False (no box) when the data path is no such link.
bool refusedDataPathBox(Window* owner, const QString& dataPath);
// The same for a data path the clerk has just chosen (nothing is stored yet):
// the box says the path was not switched to.
bool refusedChosenDataPathBox(Window* owner, const QString& path);
// The current period folder in dataPath that is a link (the gate follows
// none inside the data path), found as the start finds the period's folder:
// under its name as written, else under the same name in other letters' case
// ("2026wi" for 2026WI). The "Benutzer-Datenpfad" box naming the link with the
// gate's sentence and what the administrator must change, and true; false (no
// box) otherwise, a missing period folder included. Every road that takes a
// period folder (the start, the settings window, the quick switch, the
// weighting editor) asks this one check.
bool refusedPeriodFolderBox(Window* owner, const QString& dataPath, const QString& period);
// The same for a data path or a period the clerk has just chosen (nothing is
// stored yet) or a period folder a window is about to use: the box has the
// caption given and ends with closing (what was not taken; none when empty)
// in place of the end of the program. The data path need not be the one held
// for the run: a link in its place is refused all the same.
bool refusedPeriodFolderBox(Window* owner, const QString& dataPath, const QString& period, const QString& caption,
                            const QString& closing);
// A data path the clerk has chosen (typed, picked, reset or switched to) that
// the next start would refuse: itself a link the rule for links does not
// follow, or its current period folder a link. The start's box, ending with
// "Der Datenpfad wurde nicht gewechselt.", and true.
bool refusedChosenDataPath(Window* owner, const QString& path);
// The start-up test of the data path; requiredFile must exist there when given.
bool PRUEFDATENPFAD(Window* owner, const QString& dataPath, const QString& requiredFile = QString());
// Whether the last folder name of the path begins with DATEN (any case).
bool PRUEFDATENPFADNAME(Window* owner, const QString& path);
// Whether the folder exists or could be made level by level.
bool PFADPRUEF(Window* owner, const QString& path);
// Makes the one folder (no parents); false after the error box.
bool PFADGEN1(Window* owner, const QString& path);

// Trimmed, with "/" appended unless it ends with one; empty stays empty.
QString BACKSLASH2PFAD(const QString& path);
// The text after the last "/"; without one the text trimmed.
QString FILENAME(const QString& path);
// The folder part up to and including the last "/" (parent: the parent folder
// without its trailing "/").
QString PFADNAME(const QString& path, bool parent = false);
// The trimmed path without a trailing "/".
QString PFADNAMEEX(const QString& path);
// A text taken from data (a place, a name, a number, a period) made fit to be
// part of one file or folder name inside the folder chosen for it: "/", "\",
// control characters and a leading ".." become "_", so the name can neither
// leave its folder nor be cut. Every name built from data goes through it.
QString fileNamePart(const QString& text);
// Whether a stored file name (an installer, the version file, a template) is
// a bare name that stays in the folder it is put in: not empty, no "/" or
// "\", not "." or "..", no control character.
bool isBareFileName(const QString& name);

// The separator of folder texts.
inline constexpr QChar PATHSEP = QLatin1Char('/');

} // namespace qv
