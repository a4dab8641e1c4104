/*
 * Opens a dBase/FoxPro table file in an MDI sub-window of the main shell and lets the user browse
 * and edit it in a grid or a single-record form. open() picks the memo driver, opens the table and
 * lists its tag files, then hands the table to the constructor, which builds the menus, registers
 * with the shell and shows the window. The menu commands move the table's record pointer and then
 * refresh the view and the navigation buttons. MenuSwap puts the active browser's menu bar and
 * toolbar into the shell. QUERYCLOSE runs once on close and packs, closes and reindexes.
 */
#include "tools/stddatawindow.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "platform/desktop/help.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/base/number.h"
#include "settings/globals.h"
#include "shell/shellwindow.h"
#include "tables/dat_wnd.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "tools/datagrid.h"
#include "tools/stdsuch_wnd.h"
#include "weights/windowprint.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

namespace qv {

namespace {

using namespace BrowserCommand;

// Gives the Qt widget behind a desktop window, used as the parent of the error box when open()
// fails.
QWidget* w(desktop::Window* window) { return desktop::widgetOf(window); }

// Shows the active browser's menu bar and toolbar in the main window, and the
// main window's own otherwise (Qt does not swap them by itself). One per main
// window; the browsers add and remove themselves.
class MenuSwap : public QObject {
public:
  // Looks for an existing instance by object name among the shell's direct children and creates
  // one only if none is found; the constructor sets that name, so all later calls on the same
  // shell get the same instance.
  static MenuSwap* of(STANDARDSHELLWINDOW* shell) {
    if (auto* m = shell->findChild<MenuSwap*>(QStringLiteral("qv_browsermenus"), Qt::FindDirectChildrenOnly)) return m;
    return new MenuSwap(shell);
  }
  // Does not check for duplicates; remove() uses removeAll, so it clears every copy.
  void add(STDDATAWINDOW* browser) { browsers_.append(browser); }
  // Restores the shell's own menus first if this browser's menus are the ones showing, so the
  // shell is not left holding actions of a closing window.
  void remove(STDDATAWINDOW* browser) {
    if (shown_ == browser) showOwn();
    browsers_.removeAll(browser);
  }
  // Runs on subWindowActivated and once from the browser constructor. A null window or a
  // sub-window that is not a browser leaves the shell's own menus showing. Re-activating the
  // browser already shown returns early, so its actions are not moved twice.
  void activated(QMdiSubWindow* window) {
    auto* browser = qobject_cast<STDDATAWINDOW*>(window);
    if (browser == shown_) return;
    showOwn();
    if (browser && browsers_.contains(browser)) showBrowser(browser);
  }
  STDDATAWINDOW* shown() const { return shown_; }

private:
  // Parented to the shell so it lives as long as the shell; the object name is what of() searches
  // for.
  explicit MenuSwap(STANDARDSHELLWINDOW* shell) : QObject(shell), shell_(shell) {
    setObjectName(QStringLiteral("qv_browsermenus"));
    if (QMdiArea* area = shell->mdiArea())
      connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sw) { activated(sw); });
  }
  // Expects showOwn() to have run (shown_ null), so own_ saves the shell's own actions and not
  // another browser's. Only shell toolbars that are visible are hidden and remembered, so toolbars
  // that were already hidden stay hidden when they are restored.
  void showBrowser(STDDATAWINDOW* browser) {
    QMenuBar* bar = shell_->menuBar();
    own_.clear();
    for (QAction* a : bar->actions()) own_.append(a), bar->removeAction(a);
    bar->addActions(browser->browserMenuBar()->actions());
    ownBars_.clear();
    for (QToolBar* t : shell_->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
      if (t != browser->browserToolBar() && t->isVisibleTo(shell_)) ownBars_.append(t), t->hide();
    if (QToolBar* t = browser->browserToolBar()) {
      // addToolBar moves the browser's toolbar into the shell's toolbar area; showOwn() later
      // gives it back.
      shell_->addToolBar(t);
      t->show();
    }
    shown_ = browser;
  }
  // Does nothing when no browser is shown. Saved actions that were deleted in the meantime read as
  // null through QPointer and are skipped.
  void showOwn() {
    if (!shown_) return;
    QMenuBar* bar = shell_->menuBar();
    for (QAction* a : bar->actions()) bar->removeAction(a);
    for (const QPointer<QAction>& a : own_)
      if (a) bar->addAction(a);
    if (QToolBar* t = shown_->browserToolBar()) {
      shell_->removeToolBar(t);
      t->hide();
      // Hands the toolbar back to its browser as parent, so it is no longer a child of the shell.
      t->setParent(shown_);
    }
    for (const QPointer<QToolBar>& t : ownBars_)
      if (t) t->show();
    shown_ = nullptr;
  }

  STANDARDSHELLWINDOW* shell_;
  // The shell's menu bar actions, saved while a browser's menus are in the bar.
  QList<QPointer<QAction>> own_;
  // Shell toolbars hidden by showBrowser(), shown again by showOwn().
  QList<QPointer<QToolBar>> ownBars_;
  QList<STDDATAWINDOW*> browsers_;
  // The browser whose menus are in the shell now, or null when the shell's own menus are showing.
  STDDATAWINDOW* shown_ = nullptr;
};

// Looks up the path with case-insensitive file-name matching and reports whether a file is there.
bool fileExistsNoCase(const QString& path) { return os::isFilePath(xbase::findFileNoCase(path)); }

} // namespace

// Picks the driver from the memo file beside the table. Example: "/d/KUNDEN.DBF" with Cdx asked,
// KUNDEN.dbt present and no .fpt, gives Ntx. With Ntx asked and a KUNDEN.FPT present, it gives
// Cdx. Any other driver comes back unchanged.
xbase::Driver STDDATAWINDOW::chooseDriver(const QString& file, xbase::Driver driver) {
  const int dot = file.lastIndexOf(u'.');
  // The dot counts as an extension only if it comes after the last slash, so "/d/data.v2/KUNDEN"
  // keeps its whole path as the stem.
  const QString stem = dot > file.lastIndexOf(u'/') ? file.left(dot) : file;
  if (driver == xbase::Driver::Cdx && fileExistsNoCase(stem + QStringLiteral(".DBT")) &&
      !fileExistsNoCase(stem + QStringLiteral(".FPT")))
    driver = xbase::Driver::Ntx;
  if (driver == xbase::Driver::Ntx && fileExistsNoCase(stem + QStringLiteral(".FPT"))) driver = xbase::Driver::Cdx;
  return driver;
}

// Returns null after showing an error box if the table cannot be opened. Otherwise the window
// deletes itself when closed (WA_DeleteOnClose), so callers need not keep the pointer.
STDDATAWINDOW* STDDATAWINDOW::open(STANDARDSHELLWINDOW* shell, const QString& file, bool readOnly) {
  // The driver is this table's own: the program's tables keep the default.
  const xbase::Driver driver = chooseDriver(file, defaultXbaseDriver());
  QString error;
  std::shared_ptr<xbase::Table> table = xbase::Table::open(file, {driver, false, readOnly}, &error);
  if (!table) {
    desktop::errorBox(w(shell), QStringLiteral("Datei Öffnungs-Fehler"),
                      file + QStringLiteral("\r\nkann nicht geöffnet werden:\r\n") + error);
    return nullptr;
  }
  // Whether deleted records are hidden follows the global DELETEDHIDDEN setting.
  table->setDeletedFilter(DELETEDHIDDEN());
  // The tag files of the program's own tables beside it, so that writes keep
  // them current. The browser shows the records in file order and reads no
  // tag: they are opened (and checked) when it first writes, so that its
  // first screen does not cost a read of every tag.
  const QString base = QFileInfo(file).completeBaseName().toUpper();
  const QString folder = QFileInfo(file).absolutePath() + u'/';
  QStringList tagFiles;
  // Each tag listed for the upper-case base name is looked up in the table's folder with the
  // driver's tag extension. Only files that exist are passed on.
  for (const TagSpec& tag : INDEXTAGS(base)) {
    const QString tagFile = xbase::findFileNoCase(folder + tag.name + xbase::tagExtension(driver));
    if (os::isFilePath(tagFile)) tagFiles << tagFile;
  }
  table->openTagsAtFirstWrite(tagFiles);
  // An empty order means natural record order, with no tag in use.
  table->setOrder(QString());
  table->goTop();
  return new STDDATAWINDOW(shell, file, std::move(table));
}

STDDATAWINDOW::STDDATAWINDOW(STANDARDSHELLWINDOW* shell, const QString& file, std::shared_ptr<xbase::Table> table)
    : QMdiSubWindow(), Window(shell), shell_(shell), table_(std::move(table)) {
  _CDATEI = file;
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("STDDATAWINDOW"));
  setWindowTitle(QStringLiteral("Browser Datenbank: ") + file +
                 (table_->isAnsi() ? QStringLiteral(" (im ANSI-Format)") : QStringLiteral(" (im ASCII-Format)")));
  // The shell is told about the window here and told again in QUERYCLOSE through UNREGISTERCHILD.
  shell_->REGISTERCHILD(this);
  desktop::enableHelp(this, QStringLiteral("ZOL32.Hlp"), QStringLiteral("Datenbank"));
  view_ = new tools::DataWindowView(this, table_);
  setWidget(view_);
  buildMenu();
  // The browser must be in MenuSwap's list before the activation below, or activated() would keep
  // the shell's own menus.
  MenuSwap::of(shell_)->add(this);
  if (QMdiArea* area = shell_->mdiArea()) {
    area->addSubWindow(this);
    // Each side is the MDI area's size less 20, clamped to 400..900 wide and 300..600 high.
    // Example: an area of 700×500 gives 680×480, and one of 1200×300 gives 900×300.
    resize(std::min(900, std::max(400, area->width() - 20)), std::min(600, std::max(300, area->height() - 20)));
  }
  // Starts in grid view and sets the check marks of both view actions.
  VIEWTABLE();
  show();
  if (QMdiArea* area = shell_->mdiArea()) {
    area->setActiveSubWindow(this);
    // Also calls activated() directly. If the activation signal has already swapped the menus,
    // activated() returns early and nothing changes.
    MenuSwap::of(shell_)->activated(area->activeSubWindow());
  }
}

STDDATAWINDOW::~STDDATAWINDOW() {
  // Covers a window destroyed without a close event; QUERYCLOSE itself only runs once.
  if (!closed_) QUERYCLOSE();
  delete toolBar_.data();
}

// The menu bar is never shown itself: MenuSwap moves its actions into the shell's bar. The toolbar
// stays hidden until MenuSwap places it in the shell.
void STDDATAWINDOW::buildMenu() {
  menuBar_ = new QMenuBar(this);
  menuBar_->hide();
  toolBar_ = new QToolBar(QStringLiteral("Datenbank"), this);
  toolBar_->setObjectName(QStringLiteral("STANDARDSHELLMENU"));
  toolBar_->hide();
  // Creates one menu action and keeps it in actions_ under its command id, which is also stored as
  // the action's data. Text after a tab in the caption is left out of the menu text: "Programm
  // &beenden\tALT+F4" becomes "Programm &beenden".
  auto add = [this](QMenu* menu, int id, const QString& caption, const QString& hint, std::function<void()> run,
                    const QKeySequence& key = {}) {
    QString text = caption;
    QString keyText;
    if (const int tab = caption.indexOf(u'\t'); tab >= 0) text = caption.left(tab), keyText = caption.mid(tab + 1);
    auto* a = menu->addAction(text);
    a->setStatusTip(hint);
    a->setData(id);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);  // the key works while the browser has the focus as well
    }
    connect(a, &QAction::triggered, this, std::move(run));
    actions_.insert(id, a);
    return a;
  };
  QMenu* file = menuBar_->addMenu(QStringLiteral("Daten&bank"));
  add(file, FilePrint, QStringLiteral("&Fenster-Druck"), QStringLiteral("Druckt das aktive Fenster"), [this] { FILEPRINT(); });
  add(file, FileOpen, QStringLiteral("&Neue Datei"), QStringLiteral("Öffnet eine neue Datenbank"), [this] { shell_->FILEOPEN(); });
  file->addSeparator();
  add(file, FileClose, QStringLiteral("Fenster &schließen"), QString(), [this] { FILECLOSE(); });
  file->addSeparator();
  add(file, FileExit, QStringLiteral("Programm &beenden\tALT+F4"), QStringLiteral("Programm beenden"),
      [this] { shell_->FILEEXIT(); }, QKeySequence(Qt::ALT | Qt::Key_F4));
  QMenu* edit = menuBar_->addMenu(QStringLiteral("&Datensatz"));
  add(edit, Append, QStringLiteral("&Neu"), QStringLiteral("einen neuen Satz an die Datenbank anhängen"), [this] { APPEND_SATZ(); });
  add(edit, Delete, QStringLiteral("&Löschen"), QStringLiteral("diesen Satz löschmarkieren"), [this] { DELETE_SATZ(); });
  edit->addSeparator();
  add(edit, GoTop, QStringLiteral("Datei-Anfang\tSTRG+Home"), QStringLiteral("gehe zum ersten Datensatz"), [this] { GOTOP(); },
      QKeySequence(Qt::CTRL | Qt::Key_Home));
  add(edit, SkipPrevious, QStringLiteral("vorheriger Datensatz"), QStringLiteral("ein Satz vorher"), [this] { SKIPPREVIOUS(); });
  add(edit, SkipNext, QStringLiteral("nächster Datensatz"), QStringLiteral("gehe zum nächsten Datensatz"), [this] { SKIPNEXT(); });
  add(edit, GoBottom, QStringLiteral("Datei-Ende\tSTRG+End"), QStringLiteral("zum Dateiende"), [this] { GOBOTTOM(); },
      QKeySequence(Qt::CTRL | Qt::Key_End));
  edit->addSeparator();
  add(edit, Search, QStringLiteral("Suchen/Ersetzen"), QStringLiteral("Begriff in Datensatz suchen, Inhalt ersetzen"), [this] { SUCHEN(); });
  add(edit, Replace, QStringLiteral("Replace/Ersetzen"), QStringLiteral("Begriff in allen Feldern ersetzen"), [this] { REPLACE(); });
  QMenu* view = menuBar_->addMenu(QStringLiteral("&Ansicht"));
  add(view, ViewForm, QStringLiteral("&Maske\tUMSCHALT+F2"), QStringLiteral("Einzelsatz-Anzeige in Maskenform"), [this] { VIEWFORM(); },
      QKeySequence(Qt::SHIFT | Qt::Key_F2));
  add(view, ViewTable, QStringLiteral("&Tabelle\tF2"), QStringLiteral("Zeigt Sätze in Tabellenform"), [this] { VIEWTABLE(); },
      QKeySequence(Qt::Key_F2));
  add(view, SatzInfo, QStringLiteral("&Info-Satz"), QString(), [this] { SATZINFO(); });
  QMenu* tools = menuBar_->addMenu(QStringLiteral("&Tools"));
  add(tools, Struktur, QStringLiteral("Datei-&Struktur"), QStringLiteral("Zeigt die Dateistruktur"), [this] { STRUKTUR(); });
  add(tools, AppendDbf, QStringLiteral("&Append-DBF"), QStringLiteral("Übernimmt Datensätze aus anderer Datei"), [this] { APPEND_DBF(); });
  // The two view items work as a pair: VIEWFORM and VIEWTABLE set one checked and the other
  // unchecked.
  actions_.value(ViewForm)->setCheckable(true);
  actions_.value(ViewTable)->setCheckable(true);

  // Toolbar: standard pictures of the style, the tool tips as the system has them.
  struct Button {
    QStyle::StandardPixmap picture;
    int id;
    const char* tip;
  };
  // An entry with a null tip stands for a separator.
  const Button buttons[] = {
      {QStyle::SP_DialogCloseButton, FileClose, "Fenster schließen"},
      {QStyle::SP_DialogOpenButton, FileOpen, "Open File"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_MediaSkipBackward, GoTop, "Datei-Anfang"},
      {QStyle::SP_MediaSeekBackward, SkipPrevious, "vorheriger Satz"},
      {QStyle::SP_MediaSeekForward, SkipNext, "nächster Satz"},
      {QStyle::SP_MediaSkipForward, GoBottom, "Datei-Ende"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_FileIcon, Append, "Neuer Satz"},
      {QStyle::SP_TrashIcon, Delete, "Satz löschen"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_FileDialogContentsView, ViewForm, "Maskenanzeige"},
      {QStyle::SP_FileDialogDetailedView, ViewTable, "Tabelle"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_FileDialogInfoView, Struktur, "Zeigt die Dateistruktur"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_FileDialogContentsView, Search, "Sucht Inhalte in Datensätzen"},
      {QStyle::SP_BrowserReload, Replace, "Replace/globales Ersetzen eines Feldes"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_ArrowDown, AppendDbf, "Append Daten"},
      {QStyle::SP_CustomBase, 0, nullptr},
      {QStyle::SP_MessageBoxInformation, SatzInfo, "zeigt Satzinfo"},
  };
  for (const Button& b : buttons) {
    if (!b.tip) {
      toolBar_->addSeparator();
      continue;
    }
    // Every id with a tip was added as a menu action above, so this lookup finds an action. The
    // icon also shows on the menu item.
    QAction* menuAction = actions_.value(b.id);
    // The button shares the item's action, so enabling and pressing follow it.
    menuAction->setIcon(style()->standardIcon(b.picture));
    toolBar_->addAction(menuAction);
    // The tool tip goes on the button widget, so the action's menu text stays as it is.
    if (QWidget* button = toolBar_->widgetForAction(menuAction)) button->setToolTip(QString::fromUtf8(b.tip));
  }
}

// --- views and moves --------------------------------------------------------------------

void STDDATAWINDOW::VIEWFORM() {
  // Unlike VIEWTABLE, this also refreshes the navigation buttons before the form is shown.
  actions_.value(ViewTable)->setChecked(false);
  actions_.value(ViewForm)->setChecked(true);
  EOF_BOF();
  view_->showForm();
}

void STDDATAWINDOW::VIEWTABLE() {
  actions_.value(ViewForm)->setChecked(false);
  actions_.value(ViewTable)->setChecked(true);
  view_->showGrid();
}

// The move's result is not used: the view always follows the table's current record, then the
// buttons are refreshed.
void STDDATAWINDOW::after(bool) {
  view_->followTable();
  EOF_BOF();
}

// Each move returns the table's own result after the view and buttons have been updated.
bool STDDATAWINDOW::GOTOP() {
  const bool r = table_->goTop();
  after(r);
  return r;
}
bool STDDATAWINDOW::GOBOTTOM() {
  const bool r = table_->goBottom();
  after(r);
  return r;
}
bool STDDATAWINDOW::SKIPNEXT() {
  const bool r = table_->skip(1);
  after(r);
  return r;
}
bool STDDATAWINDOW::SKIPPREVIOUS() {
  const bool r = table_->skip(-1);
  after(r);
  return r;
}

void STDDATAWINDOW::EOF_BOF() {
  // Probe the neighbours without letting the views follow.
  view_->setNotify(false);
  // At end of file the position is kept as recCount()+1, so the probes can go back there. Example:
  // with 10 records, back() calls goTo(11).
  const bool atEof = table_->eof();
  const quint32 here = table_->recNo();
  auto back = [&] { table_->goTo(atEof ? table_->recCount() + 1 : here); };
  // From end of file, skip(1) leaves the table at eof, so "next" and "bottom" are disabled.
  // skip(-1) reaches the last record, so "previous" stays enabled unless the table is empty.
  table_->skip(1);
  const bool noNext = table_->eof();
  back();
  table_->skip(-1);
  const bool noPrev = table_->bof();
  back();
  actions_.value(SkipNext)->setEnabled(!noNext);
  actions_.value(GoBottom)->setEnabled(!noNext);
  actions_.value(SkipPrevious)->setEnabled(!noPrev);
  actions_.value(GoTop)->setEnabled(!noPrev);
  view_->setNotify(true);
}

// --- records --------------------------------------------------------------------------------

void STDDATAWINDOW::APPEND_SATZ() {
  // Asks before checking for read-only, so a read-only table still asks and then explains.
  if (!desktop::askYesNo(this, QStringLiteral("Anfrage"), QStringLiteral("Soll wirklich ein neuer Satz angehängt werden ?")))
    return;
  if (table_->isReadOnly()) {
    desktop::infoBox(this, QStringLiteral("Datensatz"), QStringLiteral("Die Tabelle ist schreibgeschützt geöffnet; nichts wurde geändert."));
    return;
  }
  if (!ADD_REC(this, table_.get())) {
    desktop::errorBox(this, QStringLiteral("Datensatz"),
                      QStringLiteral("Der neue Satz konnte nicht angehängt werden.\r\n") + table_->lastError());
    return;
  }
  // The number is taken before reload(), and goTo() afterwards makes the new record current again.
  const quint32 recno = table_->recNo();
  view_->reload();
  table_->goTo(recno);
  after(true);
}

void STDDATAWINDOW::DELETE_SATZ() {
  if (!desktop::askYesNo(this, QStringLiteral("Anfrage"), QStringLiteral("Soll dieser Satz zur Löschung markiert werden ?")))
    return;
  // At end of file there is no current record, so nothing is deleted and no message is shown.
  if (table_->eof()) return;
  if (table_->isReadOnly()) {
    desktop::infoBox(this, QStringLiteral("Datensatz"), QStringLiteral("Die Tabelle ist schreibgeschützt geöffnet; nichts wurde geändert."));
    return;
  }
  if (!LOCK(this, table_.get(), QStringLiteral("R"))) {
    desktop::infoBox(this, QStringLiteral("Datensatz"),
                     QStringLiteral("Der Datensatz wird gerade an einem anderen Platz bearbeitet; er wurde nicht gelöscht."));
    return;
  }
  const quint32 recno = table_->recNo();
  const bool ok = table_->deleteRecord();
  // The lock is released whether or not the delete worked.
  table_->unlock();
  if (!ok) desktop::errorBox(this, QStringLiteral("Datensatz"), table_->lastError());
  view_->reload();
  // The deleted record is hidden: the next visible one becomes current.
  table_->goTo(recno);
  // If deleted records are not hidden, the marked record stays current. Otherwise the next visible
  // record becomes current, or the last one if the deleted record was at the end.
  if (table_->deletedFilter()) {
    table_->skip(1);
    if (table_->eof()) table_->goBottom();
  }
  after(true);
}

void STDDATAWINDOW::SATZINFO() {
  // At end of file the shown number is one past the count. Example: with 10 records it shows
  // ">11<".
  const quint32 recno = table_->eof() ? table_->recCount() + 1 : table_->recNo();
  desktop::infoBox(this, QStringLiteral("SatzInfo"),
                   QStringLiteral("Der aktuell selektierte Datensatz ist >") + QString::number(recno) +
                       QStringLiteral("<\r\nDie Gesamtzahl der Datensätze ist >") + QString::number(table_->recCount()) +
                       u'<');
}

void STDDATAWINDOW::STRUKTUR() {
  // If SETUP fails, the dialog is ended with 0 and not shown.
  DAT_WND dat(this);
  if (dat.SETUP(_CDATEI)) dat.SHOW(desktop::Dialog::Modal);
  else dat.ENDDIALOG(0);
}

void STDDATAWINDOW::APPEND_DBF() {
  if (!desktop::askYesNo(this, QStringLiteral("Anfrage"),
                         QStringLiteral("Sollen wirklich neue Datensätze aus einer anderen Datei angehängt werden ?")))
    return;
  desktop::FileRequest request;
  request.caption = QStringLiteral("DBase/Foxpro-Datei auswählen");
  request.directory = G().GCDATENPFAD;
  request.filter = QStringLiteral("DBase *.DBF (*.DBF *.dbf);;Foxpro *.DBF (*.DBF *.dbf)");
  // An empty path means no file was chosen, which is reported and stops the append.
  const QString source = desktop::interaction().file(this, request);
  if (source.isEmpty()) {
    desktop::infoBox(this, QStringLiteral("Fehler"), QStringLiteral("Keine Datei für Append ausgewählt"));
    return;
  }
  if (desktop::askYesNo(this, QStringLiteral("Anfrage"), QStringLiteral("Sollen die vorhandenen Datensätze gelöscht werden ?"))) {
    // Zap needs the table for this window alone; a refused zap stops here,
    // so that the new records never land behind the old ones.
    if (!table_->zap()) {
      desktop::errorBox(this, QStringLiteral("Fehler"),
                        QStringLiteral("Die vorhandenen Datensätze konnten nicht gelöscht werden, weil die Tabelle "
                                       "noch an anderer Stelle geöffnet ist.\r\nEs wurde nichts angehängt.\r\n") +
                            table_->lastError());
      return;
    }
  }
  // A refused file lock leaves ok false, so it is reported like a failed append with the table's
  // lastError.
  bool ok = false;
  if (table_->lockFile()) {
    // The source file's driver is picked the same way as for the browsed table.
    ok = table_->appendFrom(source, chooseDriver(source, defaultXbaseDriver()));
    table_->unlock();
  }
  if (!ok)
    desktop::errorBox(this, QStringLiteral("Fehler"),
                      QStringLiteral("Die Datensätze konnten nicht angehängt werden.\r\n") + table_->lastError());
  view_->reload();
  // After an append the view starts again at the first record.
  table_->goTop();
  after(true);
}

void STDDATAWINDOW::FILEPRINT() { weights::printWindowImage(this, this); }

void STDDATAWINDOW::FILECLOSE() { close(); }

void STDDATAWINDOW::ICONIZECHILD() { showMinimized(); }
void STDDATAWINDOW::RESIZECHILD() { showNormal(); }

void STDDATAWINDOW::SUCHEN() {
  // While a search dialog is recorded, it is raised to the front and no second one is opened.
  if (search_) {
    search_->raise();
    return;
  }
  auto* dlg = new STDSUCH_WND(this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  search_ = dlg;
  // The search dialog is modeless, so browsing continues while it is open.
  if (dlg->SETUP()) dlg->SHOW(desktop::Dialog::Modeless);
  else dlg->ENDDIALOG(0);
}

void STDDATAWINDOW::REPLACE() {
  REPLACE_WND dlg(this);
  if (dlg.SETUP()) dlg.SHOW(desktop::Dialog::Modal);
  else dlg.ENDDIALOG(0);
}

// --- closing ----------------------------------------------------------------------------------

void STDDATAWINDOW::closeEvent(QCloseEvent* event) {
  // The event is never ignored, so closing always goes ahead once the table is closed.
  QUERYCLOSE();
  QMdiSubWindow::closeEvent(event);
}

bool STDDATAWINDOW::QUERYCLOSE() {
  // closed_ makes the shutdown run once, whether it starts from closeEvent or from the destructor.
  if (closed_) return true;
  closed_ = true;
  if (search_) search_->PSHCANCEL();
  // An edit still open in the grid or form is written first.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  // Gives the shell back its own menus before the table goes away.
  MenuSwap::of(shell_)->remove(this);
  // The grid's own read handle goes first: pack and rebuild need the file alone.
  if (view_) view_->model()->closeReader();
  table_->pack();  // only with the table to itself; otherwise the marks stay
  table_->close();
  // Asks the shell to rebuild the indexes after the pack and close.
  shell_->REINDEX(false);
  shell_->UNREGISTERCHILD(this);
  // Always returns true: closing is never refused.
  return true;
}

void openDataWindow(STANDARDSHELLWINDOW* shell, const QString& file, bool readOnly) {
  // The window is not kept here: it deletes itself on close, and a failed open has already shown
  // its error.
  STDDATAWINDOW::open(shell, file, readOnly);
}

} // namespace qv
