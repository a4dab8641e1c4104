#pragma once
// The main window of the main program: an MDI frame with the main menu,
// toolbar and keys, a status bar with the clock and the painted background.
// Every menu command is an operation of this window; other windows reach its
// services (child list, printer, shell calls, menu state) through GETSHELL.
#include "platform/desktop/window.h"
#include "printing/previewhost.h"
#include "tables/shellservices.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QMdiArea;
class QPrinter;

namespace qv {

class EMPTYSHELLMENU;
class GradientMdiArea;

class STANDARDSHELLWINDOW : public QMainWindow,
                            public desktop::Window,
                            public desktop::ShellWindow,
                            public ShellServices,
                            public printing::PreviewHost {
  Q_OBJECT
public:
  explicit STANDARDSHELLWINDOW(desktop::Window* owner = nullptr);
  ~STANDARDSHELLWINDOW() override;

  QWidget* widget() override { return this; }
  QString resourceName() const override { return QStringLiteral("STANDARDSHELLWINDOW"); }

  // Child windows ------------------------------------------------------------
  STANDARDSHELLWINDOW* REGISTERCHILD(desktop::Window* child);
  STANDARDSHELLWINDOW* UNREGISTERCHILD(desktop::Window* child);
  // Whether a registered window's name equals name (upper case both).
  bool GETCHILD(const QString& name) const;
  // Calls the named operation (ICONIZECHILD, RESIZECHILD) on every registered
  // window that offers it, in registration order.
  void SENDTOCHILDREN(const QString& method) override;
  int childCount() const;

  QPrinter* PRINTER();
  QMdiArea* mdiArea() override;
  GradientMdiArea* gradientArea() const { return area_; }
  EMPTYSHELLMENU* menu() const { return menu_.get(); }
  STANDARDSHELLWINDOW* SHELLWITHGRADIENT(const QString& text = QStringLiteral("MRAT"));

  // Services for the table maintenance ----------------------------------------
  desktop::Window* shellWindow() override { return this; }
  // Reduces (false) or restores (true) the main menu; reductions nest.
  void HAUPTMENUE(bool enable) override;
  void SETSTATUSTEXT(const QString& text) override;
  QString statusText() const;
  void SETBUSYPOINTER(bool busy) override;
  bool REINDEX(bool ask = true, const QString& table = QString(), const QString& tag = QString(),
               bool chains = true) override;
  bool INDEX_PRUEF();
  void DBFNEU();
  void TABELLENLOESCH() override;

  // Program end ------------------------------------------------------------------
  // Asked before the window closes; true lets it close.
  bool QUERYCLOSE();
  // Whether the window has been shown (a window never shown stores no geometry).
  bool wasShown() const { return everShown_; }
  // A program to start once this window has closed and left the window list
  // (the restart after a data-path switch, the print program).
  struct PendingStart {
    QString program;
    QStringList arguments;
    QString workingFolder;
    QString failCaption;  // the box shown (without owner) when the start fails
    QString failText;
  };
  void startAfterEnd(const PendingStart& start) { pendingStart_ = start; }
  std::optional<PendingStart> takePendingStart();

  // Commands -----------------------------------------------------------------------
  // Runs the handler of a menu command (by its handler name); false when the
  // name is unknown or the command has no window yet.
  bool runCommand(const QString& handler, desktop::Window* owner = nullptr, const QVariantList& args = {});
  // Whether the command can run (its own handler, or a registered window).
  bool commandAvailable(const QString& handler) const;

  void FILEEXIT();
  void FILEPRINTERSETUP();
  void HELPABOUTDIALOG();
  void HILFEMENUE();
  void HILFEINDEX();
  void STARTHILFE();
  void INTERNETURL();
  void DELETETEMP(desktop::Window* owner = nullptr);
  void DATENPFADSCHNELL();
  void KONFIG();
  void DATAWINDOW();
  void RECHERCHE();
  void FILEOPEN();
  void DOOPENFILE(const QString& file, bool readOnly);
  void DRUCKNIEDERZEUG();
  void KPLSICHIMPORT(bool flag = false);
  void KPLSICHIMPORTNOT();
  void SICHERN();
  void REORG();

  int CALLEXPLORER(desktop::Window* owner, const QString& file, const QString& dir = QString(),
                   const QString& verb = QString(), const QString& params = QString(), int show = 1);
  STANDARDSHELLWINDOW* CALLMAILCLIENT(desktop::Window* owner, const QString& address);

signals:
  // The window has closed for good (its closing check let it).
  void closed();

protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // Opens a registered window; false when none is registered.
  bool openRegistered(const QString& handler, desktop::Window* owner, const QVariantList& args = {});
  void takeOverData();

  struct Child {
    desktop::Window* window;
    QPointer<QWidget> widget;
  };
  QVector<Child> children_;
  GradientMdiArea* area_ = nullptr;
  std::unique_ptr<EMPTYSHELLMENU> menu_;
  std::unique_ptr<QPrinter> printer_;
  QLabel* clock_ = nullptr;
  QLabel* statusText_ = nullptr;
  QTimer* statusClear_ = nullptr;  // clears a status text that nothing replaced
  bool everShown_ = false;
  int busy_ = 0;
  std::optional<PendingStart> pendingStart_;
};

// The main window of a window's owner chain, or null.
STANDARDSHELLWINDOW* shellOf(desktop::Window* window);

// The title text of the painted background.
QString shellTitleText();
// Stamp of the examinee table in the data path: file date yyyymmdd, a blank
// and the file time hh:mm:ss; empty when the file is not there.
QString examineeTableStamp();

} // namespace qv
