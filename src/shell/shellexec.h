#pragma once
// Opening things outside the program: web links after a safety question,
// text and table files in the programs chosen in the system settings,
// folders in the file manager, documents with the desktop's handler and
// programs by an argument list. The answer keeps the system's convention: a
// value above 32 means started; 32 or less is an error code with a German
// message (SHELLEXECUTEERRMESSAGE).
#include "platform/desktop/window.h"

#include <QString>

namespace qv {

using desktop::Window;

// The result of a successful start.
inline constexpr int kShellStarted = 42;
// The result where the desktop started a program for the file or folder and
// that program ended with an error (no code of the classic table says that).
inline constexpr int kShellProgramFailed = -1;

int SHELLEXECUTE(Window* owner, const QString& file, const QString& dir = QString(), const QString& verb = QString(),
                 const QString& params = QString(), int show = 1);
// SHELLEXECUTE for a file, never taken for a web link: the text and
// spreadsheet programs, the desktop's handler or a program start, with the
// error box.
int SHELLEXECUTEFILE(Window* owner, const QString& file, const QString& dir = QString(),
                     const QString& verb = QString(), const QString& params = QString());
// The German message of a result of 32 or less, shown in a box ("Fehler bei
// Ausführung einer Datei"); empty and nothing shown for a result above 32.
// document: the file that was to be opened (file itself when empty; the
// table where file is the spreadsheet program): where it stands, the box
// names it and its folder, so that the user finds what he asked for.
QString SHELLEXECUTEERRMESSAGE(Window* owner, int result, const QString& file = QString(),
                               const QString& document = QString());
// The message text alone.
QString shellErrorText(int result);
// Opens a new mail to the address; a failure only beeps.
void MAILCLIENT(Window* owner, const QString& address);

} // namespace qv
