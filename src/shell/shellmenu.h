#pragma once
// The main menu of the main window: one QAction per command, shared by the
// menu item, its toolbar button and its accelerator, so that a greyed item
// greys its button and silences its key as well. The menu knows which items
// are switched on by the menu state (normal or reduced) and which ones have
// no window yet; an item is enabled only when both allow it.
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace qv {

class STANDARDSHELLWINDOW;

class EMPTYSHELLMENU : public QObject {
  Q_OBJECT
public:
  // Builds menu bar, toolbar and keys into the window; trigger is called with
  // the handler name of a chosen command.
  EMPTYSHELLMENU(QMainWindow* window, std::function<void(const QString& handler)> trigger);

  QAction* action(int commandId) const;
  QAction* actionFor(const QString& handler) const;
  QMenu* popup(int position) const;
  QToolBar* toolBar() const { return toolBar_; }
  // Command numbers in registration order.
  const QVector<int>& commandIds() const { return ids_; }
  QString handlerOf(int commandId) const { return handlers_.value(commandId); }

  // Switches an item on or off as the menu state wants it.
  void setItemEnabled(int commandId, bool enable);
  // What the menu state wants for the item (before the window check).
  bool itemSwitchedOn(int commandId) const { return !switchedOff_.contains(commandId); }
  // Re-applies the window check (after a window was registered).
  void refresh();

  // Nested reductions of HAUPTMENUE.
  int reductions = 0;

private:
  void apply(int commandId);

  QVector<int> ids_;
  QHash<int, QString> handlers_;
  QHash<int, QAction*> actions_;
  QVector<QMenu*> popups_;
  QToolBar* toolBar_ = nullptr;
  QSet<int> switchedOff_;
};

// Reduces (false) or restores (true) the main menu. Reductions nest: the menu
// comes back when the last reducer restores it; then RECHTE applies again.
// The reduced menu keeps FILEEXIT, STARTHILFE, HILFEMENUE, HILFEINDEX,
// HELPABOUTDIALOG and INTERNETURL.
void HAUPTMENUE(STANDARDSHELLWINDOW* shell, bool enable);
// With names: exactly those items; without: every item except those named in except.
void MENUENABLEALL(EMPTYSHELLMENU* menu, bool enable = true, const QStringList& symbols = {},
                   const QStringList& except = {});
// Command number of the first item of that handler; 0 when none.
int MENUGETID(const EMPTYSHELLMENU* menu, const QString& name);
// Greys what this installation does not offer: the print-program item while
// the print program is missing from the program folder.
void RECHTE(STANDARDSHELLWINDOW* shell);

// File name of the print program in the program folder.
QString printProgramFile();

} // namespace qv
