#pragma once
// The table browser: an MDI child that shows and edits any dBASE table in a
// grid or a form, with its own menu bar, toolbar and keys (shown by the main
// window while the browser is the active child), search and replace.
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"
#include "shell/childwindows.h"
#include "tools/stdsuch_wnd.h"

#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>
#include <memory>

class QAction;
class QMenuBar;

namespace qv {

class STANDARDSHELLWINDOW;

namespace tools {
class DataWindowView;
}

// Command ids of the browser's menu.
namespace BrowserCommand {
constexpr int FilePrint = 1238, FileOpen = 1239, FileClose = 1241, FileExit = 1243, Append = 1245, Delete = 1246,
              GoTop = 1248, SkipPrevious = 1249, SkipNext = 1250, GoBottom = 1251, Search = 1253, Replace = 1254,
              ViewForm = 1256, ViewTable = 1257, SatzInfo = 1258, Struktur = 1260, AppendDbf = 1261;
}

class STDDATAWINDOW : public QMdiSubWindow, public desktop::Window, public IconizeChild, public ResizeChild {
  Q_OBJECT
public:
  // Builds the browser on the table file, shows it in table view in the main
  // window's MDI area and answers it; null, after a German message with the
  // reason, when the table does not open.
  static STDDATAWINDOW* open(STANDARDSHELLWINDOW* shell, const QString& file, bool readOnly);
  ~STDDATAWINDOW() override;

  QWidget* widget() override { return this; }
  QString resourceName() const override { return QStringLiteral("STDDATAWINDOW"); }

  // The driver a table opens with: by the memo files beside it and the default.
  static xbase::Driver chooseDriver(const QString& file, xbase::Driver defaultDriver);

  void VIEWFORM();
  void VIEWTABLE();
  bool GOTOP();
  bool GOBOTTOM();
  bool SKIPNEXT();
  bool SKIPPREVIOUS();
  void EOF_BOF();
  void APPEND_SATZ();
  void DELETE_SATZ();
  void SATZINFO();
  void STRUKTUR();
  void APPEND_DBF();
  void FILEPRINT();
  void FILECLOSE();
  void ICONIZECHILD() override;
  void RESIZECHILD() override;
  void SUCHEN();
  void REPLACE();
  // Search and replace on the table (see the search dialogs).
  bool GO(const QString& text, const QString& field, int direction, bool caseMatters);
  bool ERSETZ(const QString& replacement, const QString& search, const QString& field, bool whole,
              bool caseMatters = true);
  bool REPLACEFELD(const QString& text, const QString& field);

  QString _CDATEI;
  xbase::Table* table() const { return table_.get(); }
  tools::DataWindowView* view() const { return view_; }
  QAction* action(int id) const { return actions_.value(id); }
  QMenuBar* browserMenuBar() const { return menuBar_; }
  QToolBar* browserToolBar() const { return toolBar_; }
  STDSUCH_WND* searchDialog() const { return search_; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  STDDATAWINDOW(STANDARDSHELLWINDOW* shell, const QString& file, std::shared_ptr<xbase::Table> table);
  void buildMenu();
  void after(bool moved);
  bool QUERYCLOSE();

  STANDARDSHELLWINDOW* shell_;
  std::shared_ptr<xbase::Table> table_;
  tools::DataWindowView* view_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QPointer<QToolBar> toolBar_;
  QHash<int, QAction*> actions_;
  QPointer<STDSUCH_WND> search_;
  bool closed_ = false;
};

// The opener of the browser command (args: file name, read-only switch).
void openDataWindow(STANDARDSHELLWINDOW* shell, const QString& file, bool readOnly);

} // namespace qv
