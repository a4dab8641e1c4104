#pragma once
// The commands of the main menu: one row per command with its number, popup,
// item text, handler name, status-bar text, help topic, key and toolbar
// button, and the table of the windows that later parts of the program
// register for their commands.
//
// Registering a window: a feature module offers a function that opens its
// window (construct with the owner, SETUP, SHOW) and the program adds one row
// to its command-window table (src/apps/QV_Devudazi/commandwindows.cpp):
//
//   {"PRUEFLINGDB", [](STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList& args) { ... }},
//
// A command whose handler opens another subsystem's window stays disabled in
// menu, toolbar and key until such a row exists; nothing else changes.
#include "platform/desktop/window.h"

#include <QKeySequence>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>

namespace qv {

class STANDARDSHELLWINDOW;

struct PopupSpec {
  int id;
  QString name;
  QString text;
  QString helpTopic;
};

struct CommandSpec {
  int id = 0;             // command number; 0 for a separator
  int popup = 0;          // position of the popup (0 to 6)
  QString text;           // item text; "\t" and the key shown at the right edge
  QString handler;        // operation of the main window
  QString description;    // status-bar text
  QString helpTopic;
  QKeySequence key;       // accelerator
  bool isSeparator() const { return id == 0; }
};

struct ToolButtonSpec {
  int picture = 0;        // number in the picture strip; 0 for a separator
  int command = 0;
  QString toolTip;
};

const QVector<PopupSpec>& menuPopups();
// Items and separators of all popups, in menu order.
const QVector<CommandSpec>& menuCommands();
const QVector<ToolButtonSpec>& toolbarButtons();
// The row of a handler; null when there is none.
const CommandSpec* commandByHandler(const QString& handler);

// Opens the window of a command. owner is the window it belongs to (the main
// window from the menu, the interface chooser when it calls); args are the
// handler's own arguments.
using CommandOpener =
    std::function<void(STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList& args)>;

// The windows registered for commands. An entry may have no opener: then the
// shell's own handler serves the command and the entry only says that what it
// needs is there (the print program, for example).
void registerCommandWindow(const QString& handler, CommandOpener opener = {});
void unregisterCommandWindow(const QString& handler);
bool hasCommandWindow(const QString& handler);
CommandOpener commandWindow(const QString& handler);

// The commands whose handler needs a window or service of another part of the
// program (the others are the shell's own).
bool needsRegisteredWindow(const QString& handler);

} // namespace qv
