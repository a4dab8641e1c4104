#pragma once
// The print previews: MDIDRUCKVORSCHAU, a child window of the main window's
// MDI area that stays open while the user works on, and DLG_PREVIEW, the same
// view as a modal dialog. Both frame the engine's toolbar, page view and two
// rulers, laid out by MOVEWINDOW, and hold their document while they live.
#include "platform/desktop/dialog.h"
#include "platform/print/preview.h"
#include "printing/ausgabe.h"

#include <QMdiSubWindow>
#include <QPointer>

namespace qv {

namespace printing {
class PreviewHost;
}

// The four engine windows of a preview frame and their layout.
class PreviewFrame {
public:
  virtual ~PreviewFrame() = default;

  bool ERSTESEITE();
  bool NAECHSTESEITE();
  bool VORHERIGESEITE();
  bool LETZTESEITE();
  bool SEITEEINPASSEN();
  bool BREITEEINPASSEN();
  bool ZEIGESEITE(int page);
  bool SETZEZOOMFAKTOR(quint32 zoom);

  print::PreviewPage* pageView() const { return view_; }
  print::PreviewToolbar* toolbar() const { return toolbar_; }
  print::PreviewRuler* horizontalRuler() const { return hRuler_; }
  print::PreviewRuler* verticalRuler() const { return vRuler_; }
  const std::shared_ptr<AUSGABE>& document() const { return document_; }

protected:
  // Creates the engine windows in client (nothing when the engine's preview
  // classes are not registered) with their first positions for a width w and
  // a height h, and wires them together.
  void createEngineWindows(QWidget* client, int w, int h);
  // Lays the engine windows out in the client area.
  void layoutEngineWindows(QWidget* client);
  bool viewCommand(quint32 command, quint32 value);

  std::shared_ptr<AUSGABE> document_;
  QPointer<print::PreviewPage> view_;
  QPointer<print::PreviewToolbar> toolbar_;
  QPointer<print::PreviewRuler> hRuler_;
  QPointer<print::PreviewRuler> vRuler_;
};

class MDIDRUCKVORSCHAU : public QMdiSubWindow, public desktop::Window, public PreviewFrame {
  Q_OBJECT
public:
  // Built and shown at once (show state 1 normal, 2 minimised, 3 maximised);
  // deletes itself when closed.
  MDIDRUCKVORSCHAU(Window* owner, std::shared_ptr<AUSGABE> document, int showState = 1);
  ~MDIDRUCKVORSCHAU() override;

  QWidget* widget() override { return this; }
  QString resourceName() const override { return QStringLiteral("MDIDRUCKVORSCHAU"); }

  QWidget* client() const { return client_; }
  MDIDRUCKVORSCHAU* MOVEWINDOW();
  // Print dialog and output from the preview; TRUE when the dialog was confirmed.
  bool DRUCKEN();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void closeFromToolbar();

  QWidget* client_ = nullptr;
  printing::PreviewHost* host_ = nullptr;
};

// Size of the modal preview on a screen: four fifths of each side.
QSize previewDialogSize(QSize screen);

class DLG_PREVIEW : public desktop::Dialog, public PreviewFrame {
  Q_OBJECT
public:
  DLG_PREVIEW(Window* owner, std::shared_ptr<AUSGABE> document);
  DLG_PREVIEW* MOVEWINDOW();

protected:
  void resizeEvent(QResizeEvent* e) override;
};

} // namespace qv
