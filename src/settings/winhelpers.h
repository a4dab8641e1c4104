#pragma once
// Process start, folder copies and removals with German reports, the list of
// the open program windows of both programs, the open-file check, the
// low-memory warning, the user name, the operating system's name, and the
// preview class registration of the print engine.
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

using desktop::Window;

// Starts command with arguments followed by parameters (an argument list,
// never a shell) and waits for its end. With question the user is asked
// first; No gives the empty value and starts nothing. With report the
// outcome is shown. true when the program was started.
std::optional<bool> APP_CREATEPROCESS(Window* owner, const QString& command, const QStringList& arguments,
                                      const QStringList& parameters = {}, bool report = false, bool question = false);

// The folder copy and removal of the program (in place of xcopy and rd):
// true only when everything was copied or removed; with report a failure is
// shown with what was left undone.
bool ORDNERKOPIEREN(Window* owner, const QString& source, const QString& target, bool report = true);
// Removes folder, which must lie strictly inside within (refused otherwise,
// as is a link under its name); every folder from within down is reached
// without a link, and links inside the tree are removed as links. The error
// code of a refusal or failure is os::lastErrorCode().
bool ORDNERENTFERNEN(Window* owner, const QString& folder, const QString& within, bool report = true);

// One open program window: {handle, caption}.
struct WindowListEntry {
  QString handle;
  QString caption;
};
QVector<WindowListEntry> GETALLTOPWINDOWSCAPTIONS();
QStringList GETALLTOPLEVELWINDOWS();
// The windows registered by this program run.
QStringList GETALLTHREADWINDOWS();
QString GETWINDOWCAPTION(const QString& handle);
// Registers a program's main window in the shared list for as long as the
// widget lives; its caption follows the widget's title.
void REGISTERPROGRAMWINDOW(QWidget* window);

// true when an open program window's caption contains fileName (one box each).
bool DATEI_OFFEN(Window* owner, const QString& fileName, const QString& kind = QString());
// Per cent of free memory; asks below minFreePercent (the main program 40,
// the print program 50) whether to keep warning.
int RESSOURCENINFO(Window* owner, int minFreePercent = 40);
QString GETUSER();
QString OSVERSION(bool show = false);

// The print engine's preview class: registered at start, released at the end.
// They are the print engine's two operations (answering 0 on success) unless
// others are installed; empty operations bring the engine's back.
void setPreviewClassOperations(std::function<int()> registerClass, std::function<int()> unregisterClass);
bool VORSCHAUANMELDEN();
bool VORSCHAUABMELDEN();

} // namespace qv
