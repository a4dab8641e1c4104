#pragma once
// The preview windows of the engine: the page view, its toolbar and the two
// rulers. A frame (the program's preview windows) creates them, wires them
// together and lays them out; the toolbar tells the frame when the user asks
// to close or to print. The page view draws only the page in view.
#include "platform/print/engine.h"

#include <QAbstractScrollArea>
#include <QToolBar>
#include <QWidget>

class QComboBox;
class QLabel;

namespace qv::print {

class PreviewRuler;
class PreviewToolbar;

// View commands of the page view (the second value is the zoom factor of SetZoom).
enum ViewCommand : quint32 {
  SetZoom = 0,
  FitWidth = 1,
  FitPage = 2,
  LastPage = 0xFFFC,
  FirstPage = 0xFFFD,
  PreviousPage = 0xFFFE,
  NextPage = 0xFFFF
};

class PreviewPage : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit PreviewPage(QWidget* parent = nullptr);

  // Shows a document (it must outlive the view or be freed first: a freed
  // document shows an empty view).
  void showDocument(Handle doc);
  // Start with page `page` at `zoom` per cent.
  void start(int page, int zoom);
  void attachRuler(bool horizontal, PreviewRuler* ruler);
  void setToolbar(PreviewToolbar* toolbar);
  bool command(quint32 command, quint32 value = 0);
  // Shows a page by its number (1-based; clamped to the document). Kept apart
  // from command(), where the numbers 1 and 2 are the fit commands.
  void showPage(int page);

  int page() const { return page_; }      // 1-based; 0 without pages
  int pageCount() const;
  int zoom() const { return zoom_; }      // per cent
  int pagesRendered() const { return rendered_; }  // for tests: pages drawn so far

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  Handle doc_ = 0;
  int page_ = 0;
  int zoom_ = 100;
  enum Fit { None, Width, Whole } fit_ = None;
  int rendered_ = 0;
  PreviewRuler* hRuler_ = nullptr;
  PreviewRuler* vRuler_ = nullptr;
  PreviewToolbar* toolbar_ = nullptr;

  QSizeF pageSizeTenths() const;
  double pixelsPerTenth() const;
  QPointF pageOrigin() const;  // top left corner of the sheet in viewport pixels
  void relayout();
  void updateRulers();
};

class PreviewToolbar : public QToolBar {
  Q_OBJECT
public:
  explicit PreviewToolbar(QWidget* parent = nullptr);
  void setPageView(PreviewPage* view);
  // The page view reports where it is.
  void showState(int page, int pages, int zoom);
  QAction* action(const QString& name) const;  // "first", "previous", "next", "last", "fitpage",
                                               // "fitwidth", "print", "close"

signals:
  void closeRequested();
  void printRequested();

private:
  PreviewPage* view_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QComboBox* zoom_ = nullptr;
};

// A ruler in millimetres along the page view's sheet.
class PreviewRuler : public QWidget {
  Q_OBJECT
public:
  PreviewRuler(Qt::Orientation orientation, QWidget* parent = nullptr);
  // Where the sheet's edge lies in the ruler's pixels and how many pixels a millimetre takes.
  void setMapping(double originPixels, double pixelsPerMm, double lengthMm);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  Qt::Orientation orientation_;
  double origin_ = 0, perMm_ = 1, length_ = 0;
};

} // namespace qv::print
