#pragma once
// Message boxes with the system's kind letters and answer codes, the main
// window from any window, and the wait that keeps the window responsive.
#include "platform/desktop/interaction.h"
#include "platform/desktop/window.h"

#include <QString>

namespace qv {

using desktop::Window;

// Kind "F" question, "W" warning, "I" information, "E" error choose the icon
// when icon is 0; answers the system's codes (Yes 6, No 3, OK 4, ...).
int MYMESSAGEBOX(Window* owner, const QString& kind, const QString& caption, const QString& text, int buttons = 0,
                 int icon = 0);

// Information box (OK, information icon) and Yes/No question (question icon).
void INFOBOX(Window* owner, const QString& caption, const QString& text);
bool FRAGEBOX(Window* owner, const QString& caption, const QString& text);  // true for Yes
void FEHLERBOX(Window* owner, const QString& caption, const QString& text);

// Waits the given seconds while pending window events run; returns seconds.
int ZEITSCHLEIFE(int seconds);

// The main window reached through the owner chain (null when there is none).
desktop::ShellWindow* GETSHELL(Window* window);

} // namespace qv
