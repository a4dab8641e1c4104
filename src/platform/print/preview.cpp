/*
 * Shows one page of a document at a time, scaled either by a fixed zoom or by fitting the sheet to
 * the viewport, and draws it through the same replayPage used for printing. Every change of page,
 * zoom or size goes through relayout(), which recomputes the scroll ranges, reports the state to
 * the toolbar, remaps the rulers and repaints. The toolbar's buttons and zoom box call back into
 * the view's command() once setPageView has linked them. Each ruler receives the sheet's pixel
 * origin and pixels per millimetre from updateRulers().
 */
#include "platform/print/preview.h"

#include "platform/print/render.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

namespace qv::print {
namespace {
// The gap is kept on each side, so layout and fit sums always subtract 2 * kGap.
constexpr int kGap = 12;  // grey border around the sheet, in pixels
constexpr int kMinZoom = 10, kMaxZoom = 800;
} // namespace

PreviewPage::PreviewPage(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  setFrameShape(QFrame::StyledPanel);
}

void PreviewPage::showDocument(Handle doc) {
  doc_ = doc;
  // A document with pages opens on page 1; one without pages, or a null handle, shows page 0.
  page_ = pageCount() > 0 ? 1 : 0;
  relayout();
}

void PreviewPage::start(int page, int zoom) {
  // Starting always leaves any fit mode, so the given zoom takes effect.
  fit_ = None;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  // The page is clamped to 1..pageCount; without pages the current page stays as it is.
  if (pageCount() > 0) page_ = std::clamp(page, 1, pageCount());
  relayout();
}

void PreviewPage::attachRuler(bool horizontal, PreviewRuler* ruler) {
  (horizontal ? hRuler_ : vRuler_) = ruler;
  updateRulers();
}

void PreviewPage::setToolbar(PreviewToolbar* toolbar) {
  toolbar_ = toolbar;
  relayout();
}

int PreviewPage::pageCount() const {
  const Document* d = document(doc_);
  // A null handle or a freed document counts as having no pages.
  return d ? int(d->pages.size()) : 0;
}

bool PreviewPage::command(quint32 cmd, quint32 value) {
  const int n = pageCount();
  switch (cmd) {
    case SetZoom:
      fit_ = None;
      // The zoom is clamped to 10..800 per cent, so a request for 5 gives 10.
      zoom_ = std::clamp(int(value), kMinZoom, kMaxZoom);
      break;
    case FitWidth: fit_ = Width; break;
    case FitPage: fit_ = Whole; break;
    case FirstPage: page_ = n > 0 ? 1 : 0; break;
    case LastPage: page_ = n; break;
    // With no pages the lower bound is 0, so page 0 stays 0; with pages, going back never drops
    // below 1.
    case PreviousPage: page_ = std::max(n > 0 ? 1 : 0, page_ - 1); break;
    case NextPage: page_ = std::min(n, page_ + 1); break;
    default:
      // Any other value is a page number clamped to 1..n, so 7 on a five-page document shows page
      // 5; the values 0, 1 and 2 never get here, because they are the zoom and fit commands.
      if (n > 0) page_ = std::clamp(int(cmd), 1, n);
      break;
  }
  relayout();
  return true;
}

void PreviewPage::showPage(int page) {
  if (pageCount() > 0) page_ = std::clamp(page, 1, pageCount());
  relayout();
}

QSizeF PreviewPage::pageSizeTenths() const {
  const Document* d = document(doc_);
  // Without a valid page the geometry falls back to an A4 portrait sheet, so the scale and scroll
  // sums stay defined.
  if (!d || page_ < 1 || page_ > d->pages.size()) return QSizeF(2100, 2970);
  const Page& p = d->pages[page_ - 1];
  return QSizeF(p.paperWidth, p.paperHeight);
}

double PreviewPage::pixelsPerTenth() const {
  const QSizeF sheet = pageSizeTenths();
  const QSize vp = viewport()->size();
  switch (fit_) {
    // For example, an 864 px viewport and a 2100-tenth sheet give (864 - 24) / 2100 = 0.4 px per
    // tenth; the 0.01 floor keeps a collapsed viewport from giving a zero or negative scale.
    case Width: return std::max(0.01, (vp.width() - 2.0 * kGap) / sheet.width());
    case Whole:
      return std::max(0.01, std::min((vp.width() - 2.0 * kGap) / sheet.width(),
                                     (vp.height() - 2.0 * kGap) / sheet.height()));
    case None: break;
  }
  // At a fixed zoom the scale is the logical dpi per 254 tenths (one inch) times the zoom, so 96
  // dpi at 100 % gives about 0.378 px per tenth.
  return logicalDpiX() / 254.0 * zoom_ / 100.0;
}

QPointF PreviewPage::pageOrigin() const {
  const QSizeF sheet = pageSizeTenths() * pixelsPerTenth();
  const QSize vp = viewport()->size();
  // A sheet that fits with its gaps is centred; a larger one starts one gap in and moves with the
  // scroll bar.
  double x = sheet.width() + 2 * kGap <= vp.width() ? (vp.width() - sheet.width()) / 2
                                                     : kGap - horizontalScrollBar()->value();
  double y = sheet.height() + 2 * kGap <= vp.height() ? (vp.height() - sheet.height()) / 2
                                                       : kGap - verticalScrollBar()->value();
  return {x, y};
}

void PreviewPage::relayout() {
  const double scale = pixelsPerTenth();
  // In fit mode the zoom is recomputed only so the toolbar can show it: 0.4 px per tenth at 96 dpi
  // gives 105.8, shown as 106. The lower clamp is 1, so a fitted zoom can go below kMinZoom.
  if (fit_ != None) zoom_ = std::clamp(int(std::lround(scale * 254.0 / logicalDpiX() * 100)), 1, kMaxZoom);
  const QSizeF sheet = pageSizeTenths() * scale;
  const QSize vp = viewport()->size();
  // The scroll range is how far the sheet plus both gaps overflows the viewport, and 0 when it
  // fits.
  horizontalScrollBar()->setRange(0, std::max(0, int(sheet.width()) + 2 * kGap - vp.width()));
  verticalScrollBar()->setRange(0, std::max(0, int(sheet.height()) + 2 * kGap - vp.height()));
  horizontalScrollBar()->setPageStep(vp.width());
  verticalScrollBar()->setPageStep(vp.height());
  if (toolbar_) toolbar_->showState(page_, pageCount(), zoom_);
  updateRulers();
  viewport()->update();
}

void PreviewPage::updateRulers() {
  // Ten tenths make a millimetre, and the sheet's length in millimetres is its size in tenths
  // divided by ten.
  const double perMm = pixelsPerTenth() * 10;
  const QPointF origin = pageOrigin();
  const QSizeF sheet = pageSizeTenths();
  // The rulers start one pixel before the view; the view's frame adds its width.
  const QPoint inView = viewport()->mapTo(this, QPoint(0, 0));
  if (hRuler_) hRuler_->setMapping(origin.x() + inView.x() + 1, perMm, sheet.width() / 10);
  if (vRuler_) vRuler_->setMapping(origin.y() + inView.y() + 1, perMm, sheet.height() / 10);
}

void PreviewPage::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A resize changes the fitted scale and the scroll ranges, so the whole layout is redone.
  relayout();
}

// pageOrigin() reads the scroll bars directly, so the deltas are not needed; remapping the rulers
// and repainting is enough.
void PreviewPage::scrollContentsBy(int, int) {
  updateRulers();
  viewport()->update();
}

void PreviewPage::keyPressEvent(QKeyEvent* e) {
  // The print key sequence triggers the toolbar's print action only when a toolbar is attached;
  // otherwise the key goes to the default handling.
  if (toolbar_ && e->matches(QKeySequence::Print)) {
    toolbar_->action(QStringLiteral("print"))->trigger();
    return;
  }
  switch (e->key()) {
    case Qt::Key_PageDown: command(NextPage); return;
    case Qt::Key_PageUp: command(PreviousPage); return;
    case Qt::Key_Home:
      // Home and End without Ctrl fall through to the scroll area's default handling.
      if (e->modifiers() & Qt::ControlModifier) { command(FirstPage); return; }
      break;
    case Qt::Key_End:
      if (e->modifiers() & Qt::ControlModifier) { command(LastPage); return; }
      break;
    default: break;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void PreviewPage::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  // The grey background is painted even when there is no page to draw.
  p.fillRect(viewport()->rect(), QColor(128, 128, 128));
  const Document* d = document(doc_);
  if (!d || page_ < 1 || page_ > d->pages.size()) return;
  const double scale = pixelsPerTenth();
  const QPointF origin = pageOrigin();
  const QSizeF sheet = pageSizeTenths() * scale;
  // The shadow is drawn first, offset 4 px, so the white sheet covers all of it except its right
  // and bottom edges.
  p.fillRect(QRectF(origin + QPointF(4, 4), sheet), QColor(64, 64, 64));
  p.fillRect(QRectF(origin, sheet), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Clipping to the sheet keeps operations that lie outside the paper off the grey border.
  p.setClipRect(QRectF(origin, sheet));
  p.translate(origin);
  // After the translation and the scaling, the replay draws in tenths of a millimetre measured
  // from the sheet's corner.
  p.scale(scale, scale);
  replayPage(*d, page_ - 1, p);
  // The counter only counts page repaints; nothing in this class reads it back.
  ++rendered_;
}

// --- toolbar -------------------------------------------------------------------

PreviewToolbar::PreviewToolbar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setIconSize(QSize(16, 16));
  // Each action is named so that action() can find it later; the shortcut context limits its key
  // to the toolbar and its children.
  auto add = [this](const char* name, QStyle::StandardPixmap icon, const QString& text, const QString& tip,
                    const QKeySequence& key, std::function<void()> fn) {
    QAction* a = addAction(style()->standardIcon(icon), text);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(tip);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  // Until setPageView links a view, these actions do nothing.
  auto cmd = [this](quint32 c) { return [this, c] { if (view_) view_->command(c); }; };
  add("first", QStyle::SP_MediaSkipBackward, QStringLiteral("Erste"), QStringLiteral("Erste Seite"), {}, cmd(FirstPage));
  add("previous", QStyle::SP_MediaSeekBackward, QStringLiteral("Zurück"), QStringLiteral("Vorherige Seite"),
      QKeySequence(Qt::Key_PageUp), cmd(PreviousPage));
  pageLabel_ = new QLabel(this);
  pageLabel_->setMinimumWidth(110);
  pageLabel_->setAlignment(Qt::AlignCenter);
  addWidget(pageLabel_);
  add("next", QStyle::SP_MediaSeekForward, QStringLiteral("Weiter"), QStringLiteral("Nächste Seite"),
      QKeySequence(Qt::Key_PageDown), cmd(NextPage));
  add("last", QStyle::SP_MediaSkipForward, QStringLiteral("Letzte"), QStringLiteral("Letzte Seite"), {}, cmd(LastPage));
  addSeparator();
  add("fitpage", QStyle::SP_TitleBarNormalButton, QStringLiteral("Ganze Seite"), QStringLiteral("Ganze Seite"), {},
      cmd(FitPage));
  add("fitwidth", QStyle::SP_ToolBarHorizontalExtensionButton, QStringLiteral("Seitenbreite"),
      QStringLiteral("Seitenbreite"), {}, cmd(FitWidth));
  zoom_ = new QComboBox(this);
  zoom_->setEditable(true);
  zoom_->setToolTip(QStringLiteral("Zoom in Prozent"));
  for (int z : {25, 50, 75, 100, 125, 150, 200, 300, 400}) zoom_->addItem(QStringLiteral("%1 %").arg(z), z);
  addWidget(zoom_);
  // The text is read without its percent sign, so "150 %" sets 150; text that is not a number is
  // ignored, and the view clamps the range.
  connect(zoom_, &QComboBox::activated, this, [this](int) {
    QString t = zoom_->currentText();
    t.remove(u'%');
    bool ok = false;
    int z = t.trimmed().toInt(&ok);
    if (ok && view_) view_->command(SetZoom, quint32(z));
  });
  addSeparator();
  add("print", QStyle::SP_FileDialogDetailedView, QStringLiteral("Drucken"), QStringLiteral("Drucken"),
      QKeySequence(Qt::CTRL | Qt::Key_P), [this] { emit printRequested(); });
  add("close", QStyle::SP_DialogCloseButton, QStringLiteral("Schließen"), QStringLiteral("Vorschau schließen"), {},
      [this] { emit closeRequested(); });
  // Navigation by its pictures (names in the tool tips); print and close with their words.
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Only print and close show their text beside the icon.
  for (const char* name : {"print", "close"})
    if (auto* b = qobject_cast<QToolButton*>(widgetForAction(action(QString::fromLatin1(name)))))
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void PreviewToolbar::setPageView(PreviewPage* view) {
  view_ = view;
  // The label and buttons are brought in line with the view at once, without waiting for its next
  // relayout.
  if (view) showState(view->page(), view->pageCount(), view->zoom());
}

void PreviewToolbar::showState(int page, int pages, int zoom) {
  pageLabel_->setText(QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
  zoom_->setEditText(QStringLiteral("%1 %").arg(zoom));
  // At page 0 of 0 all four navigation buttons are disabled.
  action(QStringLiteral("first"))->setEnabled(page > 1);
  action(QStringLiteral("previous"))->setEnabled(page > 1);
  action(QStringLiteral("next"))->setEnabled(page < pages);
  action(QStringLiteral("last"))->setEnabled(page < pages);
}

// The lookup goes by the object name given in the constructor's add helper; an unknown name gives
// null.
QAction* PreviewToolbar::action(const QString& name) const { return findChild<QAction*>(name); }

// --- rulers --------------------------------------------------------------------

PreviewRuler::PreviewRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
  setAutoFillBackground(true);
}

void PreviewRuler::setMapping(double originPixels, double pixelsPerMm, double lengthMm) {
  // Mapped into this ruler: the page view and the ruler share the frame.
  origin_ = originPixels;
  perMm_ = pixelsPerMm;
  length_ = lengthMm;
  update();
}

void PreviewRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(240, 240, 240));
  p.setPen(QColor(96, 96, 96));
  const bool h = orientation_ == Qt::Horizontal;
  const int depth = h ? height() : width();
  QFont f = font();
  f.setPixelSize(9);
  p.setFont(f);
  // Tick spacing that stays readable at every zoom.
  int step = perMm_ >= 4 ? 1 : perMm_ >= 1.5 ? 2 : 5;
  for (int mm = 0; mm <= int(length_); mm += step) {
    double pos = origin_ + mm * perMm_;
    // Ticks before the ruler's start are skipped, and the loop stops at the first tick past its
    // far end.
    if (pos < 0) continue;
    if (pos > (h ? width() : height())) break;
    // Centimetre ticks reach half the ruler's depth, 5 mm ticks a third and the others a fifth.
    int len = mm % 10 == 0 ? depth / 2 : mm % 5 == 0 ? depth / 3 : depth / 5;
    if (h) p.drawLine(QPointF(pos, depth - len), QPointF(pos, depth));
    else p.drawLine(QPointF(depth - len, pos), QPointF(depth, pos));
    // Labels are given in centimetres, and only when centimetres lie at least 18 px apart, so the
    // numbers do not overlap.
    if (mm % 10 == 0 && perMm_ * 10 >= 18) {
      const QString label = QString::number(mm / 10);
      if (h) p.drawText(QPointF(pos + 2, 10), label);
      else p.drawText(QPointF(2, pos + 10), label);
    }
  }
  p.drawLine(h ? QLine(0, depth - 1, width(), depth - 1) : QLine(depth - 1, 0, depth - 1, height()));
}

} // namespace qv::print
