/*
 * Builds print previews around four engine windows. createEngineWindows puts a toolbar, a page
 * view and two rulers into a client widget and links them; layoutEngineWindows places them again
 * for the client's current size. The page commands forward to the page view and report true.
 * MDIDRUCKVORSCHAU uses a plain gray QWidget as its client inside an MDI subwindow, or a top-level
 * window when there is no area, and lays out again whenever that client is resized. DLG_PREVIEW
 * uses the dialog itself as the client and lays out on its own resize events.
 */
#include "printing/vorschau.h"

#include "dialogs/pictures.h"
#include "platform/print/preview.h"
#include "printing/previewhost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>

namespace qv {

namespace p = qv::print;

// --- the engine windows ---------------------------------------------------------

void PreviewFrame::createEngineWindows(QWidget* client, int w, int h) {
  // Without registered classes or a document, all four pointers stay null, so every later use
  // checks them first.
  if (!p::previewClassesRegistered() || !document_) return;
  toolbar_ = new p::PreviewToolbar(client);
  // These geometries only hold until the first layoutEngineWindows, which leaves 25 pixels on the
  // left and 55 on top for the rulers.
  toolbar_->setGeometry(0, 0, w, 30);
  view_ = new p::PreviewPage(client);
  view_->setFrameShape(QFrame::Box);
  view_->setLineWidth(1);
  view_->setGeometry(0, 30, w, h);
  view_->showDocument(document_->DOCUMENT_HANDLE());
  view_->start(1, 100);
  // Toolbar and page view are linked in both directions before the rulers are attached.
  toolbar_->setPageView(view_);
  view_->setToolbar(toolbar_);
  hRuler_ = new p::PreviewRuler(Qt::Horizontal, client);
  hRuler_->setGeometry(25, 30, w, 25);
  vRuler_ = new p::PreviewRuler(Qt::Vertical, client);
  vRuler_->setGeometry(0, 30, 25, h);
  view_->attachRuler(false, vRuler_);
  view_->attachRuler(true, hRuler_);
}

void PreviewFrame::layoutEngineWindows(QWidget* client) {
  // Example for a 100x100 client: toolbar (0,0,100,30), view (25,55,75,45), horizontal ruler
  // (24,30,76,25), vertical ruler (0,54,25,46).
  const int w = client->width(), h = client->height();
  if (toolbar_) toolbar_->setGeometry(0, 0, w, 30);
  if (view_) view_->setGeometry(25, 55, w - 25, h - 55);
  // The rulers begin one pixel before the page view.
  if (hRuler_) hRuler_->setGeometry(24, 30, w - 24, 25);
  if (vRuler_) vRuler_->setGeometry(0, 54, 25, h - 54);
  // Repaints the gray background that shows between the engine windows.
  client->update();
}

bool PreviewFrame::viewCommand(quint32 command, quint32 value) {
  // Returns true whether or not a page view exists, so callers cannot tell an empty frame apart
  // from a frame that has one.
  if (view_) view_->command(command, value);
  return true;
}

bool PreviewFrame::ERSTESEITE() { return viewCommand(p::FirstPage, 0); }
bool PreviewFrame::NAECHSTESEITE() { return viewCommand(p::NextPage, 0); }
bool PreviewFrame::VORHERIGESEITE() { return viewCommand(p::PreviousPage, 0); }
bool PreviewFrame::LETZTESEITE() { return viewCommand(p::LastPage, 0); }
bool PreviewFrame::SEITEEINPASSEN() { return viewCommand(p::FitPage, 0); }
bool PreviewFrame::BREITEEINPASSEN() { return viewCommand(p::FitWidth, 0); }
bool PreviewFrame::ZEIGESEITE(int page) {
  // Goes to the view directly rather than through a command code.
  if (view_) view_->showPage(page);
  return true;
}
bool PreviewFrame::SETZEZOOMFAKTOR(quint32 zoom) { return viewCommand(p::SetZoom, zoom); }

// --- the MDI preview ----------------------------------------------------------------

MDIDRUCKVORSCHAU::MDIDRUCKVORSCHAU(Window* owner, std::shared_ptr<AUSGABE> document, int showState)
    : QMdiSubWindow(), Window(owner), host_(printing::previewHost(owner)) {
  // The preview outlives the window that opened it: it belongs to the main window.
  if (auto* shell = dynamic_cast<desktop::Window*>(desktop::findShell(owner))) setOwner(shell);
  document_ = std::move(document);
  // Closing deletes the window and, with it, this holder of document_, so the document lives
  // exactly as long as the preview.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("MDIDRUCKVORSCHAU"));
  setWindowIcon(programIcon());
  setWindowTitle(QStringLiteral("Druckvorschau: ") + (document_ ? document_->DOKUMENTNAME() : QString()));
  client_ = new QWidget;
  client_->setAutoFillBackground(true);
  QPalette pal = client_->palette();
  pal.setColor(QPalette::Window, QColor(192, 192, 192));
  client_->setPalette(pal);
  setWidget(client_);
  // Provisional size; MOVEWINDOW below and every later resize of client_ redo the layout from the
  // real client size.
  createEngineWindows(client_, 1000, 800);
  // Resizes of client_ reach eventFilter, which lays the engine windows out again.
  client_->installEventFilter(this);
  MOVEWINDOW();
  if (toolbar_) {
    connect(toolbar_, &p::PreviewToolbar::closeRequested, this, [this] { closeFromToolbar(); });
    connect(toolbar_, &p::PreviewToolbar::printRequested, this, [this] { DRUCKEN(); });
  }

  QMdiArea* area = host_ ? host_->mdiArea() : nullptr;
  if (area) {
    area->addSubWindow(this);
    // The size follows the area less 20 pixels, clamped to 400..1000 wide and 300..830 high; an
    // area of 800x600 gives 780x580.
    resize(std::min(1000, std::max(400, area->width() - 20)), std::min(830, std::max(300, area->height() - 20)));
  } else {
    // No MDI area: a window of its own, closed with its owner's.
    setParent(desktop::widgetOf(this->owner()), Qt::Window);
    resize(1000, 830);
  }
  switch (showState) {
    case 2: showMinimized(); break;
    case 3: showMaximized(); break;
    default: show(); break;
  }
  if (view_) view_->setFocus();
  // Sent after the window is shown; only closeFromToolbar sends the matching RESIZECHILD.
  if (host_) host_->SENDTOCHILDREN(QStringLiteral("ICONIZECHILD"));
}

MDIDRUCKVORSCHAU::~MDIDRUCKVORSCHAU() = default;

MDIDRUCKVORSCHAU* MDIDRUCKVORSCHAU::MOVEWINDOW() {
  layoutEngineWindows(client_);
  return this;
}

bool MDIDRUCKVORSCHAU::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) MOVEWINDOW();
  return QMdiSubWindow::eventFilter(watched, event);
}

void MDIDRUCKVORSCHAU::closeFromToolbar() {
  // Taken into a local before close(), which, with WA_DeleteOnClose, schedules this window's
  // deletion.
  printing::PreviewHost* host = host_;
  close();
  // Only a close through the toolbar brings the minimised windows back.
  if (host) host->SENDTOCHILDREN(QStringLiteral("RESIZECHILD"));
}

bool MDIDRUCKVORSCHAU::DRUCKEN() {
  if (!document_) return false;
  p::PrintDialogRecord record;
  record.owner = this;
  record.document = document_->DOCUMENT_HANDLE();
  record.extra = reinterpret_cast<quintptr>(view_.data());
  // Mode 1 preselects the printer in the dialog; on return, mode holds the user's choice.
  record.mode = 1;
  record.reserved1 = 1;
  record.count = 1;
  record.options = 1021;
  record.reserved2 = 19;
  // Any answer other than 1 counts as cancelled and prints nothing.
  if (p::printDialog(record) != 1) return false;
  // The document's stored choice stays as it is; the preview stays open.
  Window* owner = this->owner();
  // Only printer (1) and file (2) produce output; any other confirmed choice, such as the preview,
  // prints nothing yet still returns true.
  if (record.mode == 1) document_->DOC_DRUCKEN(record.selection, record.count, owner);
  else if (record.mode == 2) document_->DOC_DRUCKEN_DATEI(record.fileName, record.selection, record.count, owner);
  return true;
}

// --- the modal preview ------------------------------------------------------------------

QSize previewDialogSize(QSize screen) {
  // Subtracting an integer fifth keeps four fifths of each side: 1366x768 gives 1093x615.
  return {screen.width() - screen.width() / 5, screen.height() - screen.height() / 5};
}

DLG_PREVIEW::DLG_PREVIEW(Window* owner, std::shared_ptr<AUSGABE> document)
    : desktop::Dialog(owner, QStringLiteral("_DLG_Preview"), QStringLiteral("Vorschau-Dialog"), QSize()) {
  document_ = std::move(document);
  // Without a primary screen, the fallback of 1024x768 gives a dialog of 820x615.
  QSize screen(1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry().size();
  const QSize size = previewDialogSize(screen);
  // The dialog itself is the client, so its resizes drive the layout directly.
  createEngineWindows(this, size.width(), size.height());
  if (toolbar_) {
    connect(toolbar_, &p::PreviewToolbar::closeRequested, this, [this] { ENDDIALOG(0); });
    // Prints at once, without a print dialog.
    connect(toolbar_, &p::PreviewToolbar::printRequested, this,
            [this] { document_->DOC_DRUCKEN(QString(), 1, this); });
  }
  resize(size);
  setSizeGripEnabled(true);
  MOVEWINDOW();
}

DLG_PREVIEW* DLG_PREVIEW::MOVEWINDOW() {
  layoutEngineWindows(this);
  return this;
}

void DLG_PREVIEW::resizeEvent(QResizeEvent* e) {
  desktop::Dialog::resizeEvent(e);
  // The base handler runs first, so the dialog already has its new size when the layout reads it.
  MOVEWINDOW();
}

} // namespace qv
