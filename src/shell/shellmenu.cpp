/*
 * Builds the main window's menu bar and tool bar from the command tables and keeps each item's
 * enabled state. The constructor makes one action per command, shared by its menu entry and its
 * tool button, and the action calls trigger with the handler name. An item is enabled only while
 * it is not switched off and, where its handler needs a registered window, such a window exists;
 * refresh reapplies this rule to every item. HAUPTMENUE counts nested reductions, so the full menu
 * returns only when the last reducer ends.
 */
#include "shell/shellmenu.h"
#include "platform/os/datagate.h"

#include "platform/os/files.h"
#include "settings/globals.h"
#include "shell/commands.h"
#include "shell/shellpictures.h"
#include "shell/shellwindow.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace qv {

namespace {
const QStringList& reducedKeep() {
  static const QStringList keep = {QStringLiteral("FILEEXIT"),   QStringLiteral("STARTHILFE"),
                                   QStringLiteral("HILFEMENUE"), QStringLiteral("HILFEINDEX"),
                                   QStringLiteral("HELPABOUTDIALOG"), QStringLiteral("INTERNETURL")};
  return keep;
}
} // namespace

QString printProgramFile() { return QStringLiteral("QV_Druck"); }

EMPTYSHELLMENU::EMPTYSHELLMENU(QMainWindow* window, std::function<void(const QString&)> trigger) : QObject(window) {
  QMenuBar* bar = window->menuBar();
  for (const PopupSpec& p : menuPopups()) {
    QMenu* m = bar->addMenu(p.text);
    m->setObjectName(p.name);
    m->setProperty("commandId", p.id);
    m->setToolTipsVisible(true);
    popups_.append(m);
  }
  for (const CommandSpec& c : menuCommands()) {
    // popups_ is indexed by position in menuPopups, so a command whose popup index has no menu is
    // skipped and gets no action and no id.
    QMenu* m = popups_.value(c.popup);
    if (!m) continue;
    if (c.isSeparator()) {
      m->addSeparator();
      continue;
    }
    // The key shown at the right edge comes from the action's shortcut.
    const QString text = c.text.section(QLatin1Char('\t'), 0, 0);
    auto* a = new QAction(text, window);
    a->setObjectName(c.handler);
    a->setData(c.id);
    a->setStatusTip(c.description);
    a->setProperty("helpTopic", c.helpTopic);
    if (!c.key.isEmpty()) {
      a->setShortcut(c.key);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    const QString handler = c.handler;
    // The handler name is copied into the lambda so that each action triggers its own handler.
    connect(a, &QAction::triggered, this, [trigger, handler] { trigger(handler); });
    m->addAction(a);
    ids_.append(c.id);
    handlers_.insert(c.id, c.handler);
    actions_.insert(c.id, a);
  }
  toolBar_ = window->addToolBar(QStringLiteral("Symbolleiste"));
  toolBar_->setObjectName(QStringLiteral("TOOLBQV1"));
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (const ToolButtonSpec& b : toolbarButtons()) {
    // Command 0 marks a separator. A button whose command has no action is skipped.
    if (b.command == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* a = actions_.value(b.command);
    if (!a) continue;
    // The button shares the item's action; its picture and tooltip are its own.
    a->setIcon(toolbarPicture(b.picture));
    a->setIconVisibleInMenu(false);
    a->setToolTip(b.toolTip);
    toolBar_->addAction(a);
  }
  refresh();
}

QAction* EMPTYSHELLMENU::action(int commandId) const { return actions_.value(commandId); }

QAction* EMPTYSHELLMENU::actionFor(const QString& handler) const { return action(MENUGETID(this, handler)); }

QMenu* EMPTYSHELLMENU::popup(int position) const { return popups_.value(position); }

void EMPTYSHELLMENU::setItemEnabled(int commandId, bool enable) {
  // Ids without an action are ignored.
  if (!actions_.contains(commandId)) return;
  if (enable) switchedOff_.remove(commandId);
  else switchedOff_.insert(commandId);
  apply(commandId);
}

void EMPTYSHELLMENU::apply(int commandId) {
  QAction* a = actions_.value(commandId);
  if (!a) return;
  const QString handler = handlers_.value(commandId);
  // A handler that needs no registered window counts as having one.
  const bool hasWindow = !needsRegisteredWindow(handler) || hasCommandWindow(handler);
  a->setEnabled(itemSwitchedOn(commandId) && hasWindow);
}

void EMPTYSHELLMENU::refresh() {
  for (int id : ids_) apply(id);
}

int MENUGETID(const EMPTYSHELLMENU* menu, const QString& name) {
  // Returns the first id whose handler matches, or 0 for a null menu or an unknown name. Callers
  // take 0 as "no item".
  if (!menu) return 0;
  for (int id : menu->commandIds())
    if (menu->handlerOf(id) == name) return id;
  return 0;
}

void MENUENABLEALL(EMPTYSHELLMENU* menu, bool enable, const QStringList& symbols, const QStringList& except) {
  if (!menu) return;
  // A symbol list limits the change to those handlers, and except is then ignored; unknown names
  // are skipped.
  if (!symbols.isEmpty()) {
    for (const QString& name : symbols)
      if (const int id = MENUGETID(menu, name)) menu->setItemEnabled(id, enable);
    return;
  }
  for (int id : menu->commandIds())
    if (!except.contains(menu->handlerOf(id))) menu->setItemEnabled(id, enable);
}

void RECHTE(STANDARDSHELLWINDOW* shell) {
  if (!shell || !shell->menu()) return;
  // The print program's name is appended to GCPROGRAMMPFAD with no separator added. When no such
  // file exists, item 29976 is switched off. Nothing here switches it on again; HAUPTMENUE's full
  // enable does that before calling this.
  if (!os::isFilePath(G().GCPROGRAMMPFAD + printProgramFile())) shell->menu()->setItemEnabled(29976, false);
}

void HAUPTMENUE(STANDARDSHELLWINDOW* shell, bool enable) {
  if (!shell || !shell->menu()) return;
  EMPTYSHELLMENU* menu = shell->menu();
  if (!enable) {
    // Each reducer adds one. The items in reducedKeep are excluded from disabling and keep their
    // state.
    ++menu->reductions;
    MENUENABLEALL(menu, false, {}, reducedKeep());
    return;
  }
  // Worked case: two reducers give reductions 2. The first enable leaves 1 and returns; the second
  // reaches 0, enables everything and reapplies RECHTE. An enable at 0 stays at 0 and still
  // enables all.
  if (menu->reductions > 0) --menu->reductions;
  // Another reducer (an entry window, the index rebuild) still runs.
  if (menu->reductions > 0) return;
  MENUENABLEALL(menu, true);
  RECHTE(shell);
}

} // namespace qv
