#include "platform/desktop/layoutcheck.h"

#include "platform/desktop/textwidths.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QtMath>
#include <algorithm>

namespace qv::desktop {

namespace {

// A control's name as the window's table gives it, or its class and the
// named control it sits in.
QString nameOf(const QWidget* w) {
  if (!w) return QStringLiteral("(nichts)");
  if (!w->objectName().isEmpty()) return w->objectName();
  QString name = QString::fromLatin1(w->metaObject()->className());
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) return name + QStringLiteral(" in ") + p->objectName();
  return name;
}

// Parts of a compound control (the edit of a combo box, the viewport and
// header of a list, the buttons of a tab bar): the compound is checked, not its parts.
bool isPartOfCompound(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTextEdit*>(p) ||
        qobject_cast<const QPlainTextEdit*>(p) || qobject_cast<const QLineEdit*>(p) ||
        qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p) ||
        qobject_cast<const QCalendarWidget*>(p))
      return true;
  return false;
}

bool isInputControl(const QWidget* w) {
  if (qobject_cast<const QHeaderView*>(w)) return false;
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

bool takesKeyboardInput(const QWidget* w, const QWidget* window) {
  if (!w->isEnabled() || !w->isVisibleTo(window) || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
  // A read-only edit shows a value; the user types nothing into it.
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return !s->isReadOnly();
  return true;
}

QWidget* firstInput(QWidget* window) {
  if (!window) return nullptr;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if (w->window() == window && !isPartOfCompound(w, window) && takesKeyboardInput(w, window)) return w;
  return nullptr;
}

namespace {

// An open dialog with controls to work with has the keyboard focus in one of
// them (an edit, a list, a button), so that the first key lands somewhere:
// not nowhere, not on a disabled or hidden control, not in a read-only display.
QString focusFault(QWidget* window) {
  if (!window->isWindow() || !window->isVisible() || !qobject_cast<QDialog*>(window) || !firstInput(window))
    return QString();
  QWidget* f = window->focusWidget();
  // The part of a compound control (the edit of a combo or spin box) stands for it.
  for (QWidget* p = f; p && p != window; p = p->parentWidget())
    if (takesKeyboardInput(p, window)) return QString();
  return QStringLiteral("opens with the keyboard focus ") +
         (f ? QStringLiteral("on ") + nameOf(f) + QStringLiteral(", which takes no input") : QStringLiteral("on no control"));
}

// The part of w that its ancestors up to window leave visible, in window coordinates.
QRect visiblePart(const QWidget* w, const QWidget* window) {
  QRect r = w->rect();
  for (const QWidget* p = w; p != window; p = p->parentWidget()) {
    r.translate(p->pos());
    r &= p->parentWidget()->rect();
  }
  return r;
}

QString stripMnemonic(QString text) {
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(u'\x01', u'&');
  return text;
}

QString size(int w, int h) { return QStringLiteral("%1x%2").arg(w).arg(h); }

// A label's text must fit the space inside its frame, margin and indent.
QString labelFault(const QLabel* label) {
  const QString text = label->text();
  if (text.trimmed().isEmpty() || !label->pixmap().isNull()) return QString();
  QRect cr = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
  const QFontMetrics fm(label->font());
  int indent = label->indent();
  if (indent < 0) indent = label->frameWidth() > 0 ? fm.horizontalAdvance(u'x') / 2 : 0;
  const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
  if (a & (Qt::AlignLeft | Qt::AlignRight)) cr.setWidth(cr.width() - indent);
  if (a & (Qt::AlignTop | Qt::AlignBottom)) cr.setHeight(cr.height() - indent);
  QSize need;
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label->font());
    doc.setHtml(text);
    if (label->wordWrap()) doc.setTextWidth(cr.width());
    need = QSize(qCeil(label->wordWrap() ? std::min<qreal>(doc.idealWidth(), cr.width()) : doc.idealWidth()),
                 qCeil(doc.size().height()));
    if (label->wordWrap() && doc.idealWidth() > cr.width()) need.setWidth(qCeil(doc.idealWidth()));
  } else {
    const int flags = int(a) | (label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextShowMnemonic;
    need = fm.boundingRect(QRect(0, 0, std::max(cr.width(), 1), 100000), flags, text).size();
    if (need.width() <= cr.width() && need.height() > cr.height() && !text.contains(u'\n') &&
        need.height() <= fm.height()) {
      // One line in a box lower than the font's line: it is whole when its
      // glyphs (not the line's leading) lie inside the box.
      const QRect glyphs = fm.tightBoundingRect(stripMnemonic(text));
      int baseline = cr.top() + fm.ascent();
      if (a & Qt::AlignBottom) baseline = cr.bottom() + 1 - fm.descent();
      else if (a & Qt::AlignVCenter) baseline = cr.top() + (cr.height() - fm.height()) / 2 + fm.ascent();
      if (baseline + glyphs.top() >= cr.top() && baseline + glyphs.bottom() <= cr.bottom()) return QString();
    }
  }
  if (need.width() <= cr.width() && need.height() <= cr.height()) return QString();
  return QStringLiteral("text \"%1\" needs %2, has %3").arg(text, size(need.width(), need.height()),
                                                          size(cr.width(), cr.height()));
}

// Whether a push button's text breaks into lines (the house's WrapButton).
bool wrapsText(const QAbstractButton* b) { return b->inherits("qv::WrapButton"); }

QString buttonFault(const QAbstractButton* b) {
  const QString text = b->text();
  if (text.trimmed().isEmpty() || qobject_cast<const QToolButton*>(b)) return QString();
  const QFontMetrics fm(b->font());
  const QString plain = stripMnemonic(text);
  if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
    const QSize need(b->sizeHint().width(), fm.height());
    if (need.width() <= b->width() && need.height() <= b->height()) return QString();
    return QStringLiteral("text \"%1\" needs %2, has %3").arg(plain, size(need.width(), need.height()),
                                                            size(b->width(), b->height()));
  }
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = text;
  opt.icon = b->icon();
  opt.iconSize = b->iconSize();
  QRect area = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
  QSize need;
  if (wrapsText(b)) {
    area.adjust(1, 0, -1, 0);
    need = fm.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text).size();
  } else {
    need = QSize(fm.horizontalAdvance(plain), fm.height());
    if (!b->icon().isNull()) need.rwidth() += b->iconSize().width() + 4;
  }
  if (need.width() <= area.width() && need.height() <= area.height()) return QString();
  return QStringLiteral("text \"%1\" needs %2, has %3").arg(plain, size(need.width(), need.height()),
                                                          size(area.width(), area.height()));
}

QString groupFault(const QGroupBox* g) {
  const QString title = g->title();
  if (title.trimmed().isEmpty()) return QString();
  const QFontMetrics fm(g->font());
  // The title starts one indent in and keeps one indent from the right edge.
  const int need = fm.size(Qt::TextShowMnemonic, title).width() + 2 * fm.horizontalAdvance(u'x');
  if (need <= g->width()) return QString();
  return QStringLiteral("title \"%1\" needs %2 pixels, has %3").arg(stripMnemonic(title)).arg(need).arg(g->width());
}

QHeaderView* columnHeader(const QAbstractItemView* view) {
  if (auto* t = qobject_cast<const QTableView*>(view)) return t->horizontalHeader();
  if (auto* t = qobject_cast<const QTreeView*>(view)) return t->header();
  return nullptr;
}

// Column headers and the cells of the rows in view: nothing elided.
QStringList viewFaults(const QAbstractItemView* view) {
  QStringList out;
  const QAbstractItemModel* model = view->model();
  const QHeaderView* header = columnHeader(view);
  if (!model || !header) return out;
  for (int i = 0; i < header->count(); ++i) {
    if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
    const int width = header->sectionSize(i);
    if (!header->isHidden()) {
      const QString text = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
      const int need = headerTextWidth(header, i);
      if (!text.isEmpty() && need > width)
        out << QStringLiteral("column header \"%1\" needs %2 pixels, has %3").arg(text).arg(need).arg(width);
    }
    const int cells = view->sizeHintForColumn(i);
    if (cells > width) {
      // Name the widest cell in view.
      QString widest;
      const QFontMetrics fm(view->font());
      for (int r = 0; r < std::min(model->rowCount(), 200); ++r) {
        const QString t = model->index(r, i).data(Qt::DisplayRole).toString();
        if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest)) widest = t;
      }
      out << QStringLiteral("column %1: cell \"%2\" needs %3 pixels, has %4").arg(i).arg(widest).arg(cells).arg(width);
    }
  }
  // A row whose first cell spans the list (a note in place of rows) is left
  // out of the columns' measure by the view, and the view draws it from the
  // first column to the end of the last: it must fit there and in view.
  if (auto* tree = qobject_cast<const QTreeView*>(view)) {
    const int avail = std::min(tree->viewport()->width(), tree->header()->length());
    for (int r = 0; r < std::min(model->rowCount(), 200); ++r) {
      if (!tree->isFirstColumnSpanned(r, QModelIndex())) continue;
      const QModelIndex index = model->index(r, 0);
      const int need = tree->sizeHintForIndex(index).width() + (tree->rootIsDecorated() ? tree->indentation() : 0);
      if (need > avail)
        out << QStringLiteral("row %1 across the list: \"%2\" needs %3 pixels, has %4")
                   .arg(r)
                   .arg(index.data(Qt::DisplayRole).toString())
                   .arg(need)
                   .arg(avail);
    }
  }
  return out;
}

// Frames hold other controls and may lie under them: group boxes and bare frames.
bool isFrame(const QWidget* w) {
  return qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QFrame::staticMetaObject;
}

// The controls a window's table makes: texts, edits, buttons, boxes, lists,
// tab controls, progress bars. Not the window's own parts (a size grip at its
// corner, the rulers and the page of a print preview).
bool isControl(const QWidget* w) {
  return isInputControl(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QTabWidget*>(w) ||
         qobject_cast<const QProgressBar*>(w);
}

// Two controls side by side on one parent never cover each other: the one in
// front hides an edge, a text or a part of the button behind it.
QStringList overlapFaults(const QWidget* window) {
  QStringList out;
  QList<const QWidget*> parents = {window};
  for (const QWidget* w : window->findChildren<QWidget*>())
    if (w->window() == window->window() && !w->isWindow() && w->isVisibleTo(window) && !isPartOfCompound(w, window))
      parents << w;
  for (const QWidget* parent : parents) {
    QList<const QWidget*> controls;
    for (const QObject* o : parent->children()) {
      auto* c = qobject_cast<const QWidget*>(o);
      if (!c || c->isWindow() || !c->isVisibleTo(window) || isFrame(c) || isPartOfCompound(c, window)) continue;
      if (!isControl(c)) continue;
      if (c->geometry().isEmpty()) continue;
      controls << c;
    }
    for (int i = 0; i < controls.size(); ++i)
      for (int j = i + 1; j < controls.size(); ++j)
        if (controls[i]->geometry().intersects(controls[j]->geometry())) {
          const QRect both = controls[i]->geometry() & controls[j]->geometry();
          out << nameOf(controls[i]) + QStringLiteral(": overlaps ") + nameOf(controls[j]) +
                     QStringLiteral(" by %1").arg(size(both.width(), both.height()));
        }
  }
  return out;
}

} // namespace

int headerTextWidth(const QHeaderView* header, int section) {
  const QAbstractItemModel* model = header ? header->model() : nullptr;
  if (!model) return 0;
  const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
  if (text.isEmpty()) return 0;
  const QFontMetrics fm(header->font());
  int textWidth = 0;
  for (const QString& line : text.split(u'\n')) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  int need = textWidth + 2 * margin;
  if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
    need += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
  return need;
}

namespace {

// Widens section i of the header to need when it is narrower.
void widenSection(QHeaderView* header, int i, int cells) {
  const int need = std::max(cells, header->isHidden() ? 0 : headerTextWidth(header, i));
  if (need <= header->sectionSize(i)) return;
  // A last column that fills the list would not grow past it: it keeps its
  // width and the list scrolls sideways.
  if (header->stretchLastSection() && header->visualIndex(i) == header->count() - 1 - header->hiddenSectionCount())
    header->setStretchLastSection(false);
  header->resizeSection(i, need);
}

bool shownColumn(const QHeaderView* header, int i) { return !header->isSectionHidden(i) && header->sectionSize(i) != 0; }

// The width the view gives the cell of a top-level row, as its own column
// measure counts it (the indentation of a decorated root included).
int cellWidth(const QAbstractItemView* view, int row, int column) {
  int w = view->sizeHintForIndex(view->model()->index(row, column)).width();
  if (auto* tree = qobject_cast<const QTreeView*>(view); tree && tree->rootIsDecorated()) {
    const int treeColumn = tree->treePosition() >= 0 ? tree->treePosition() : tree->header()->logicalIndex(0);
    if (column == treeColumn) w += tree->indentation();
  }
  return w;
}

// The widest cell of a column of plain texts: the widths are told from the
// characters, and the view measures only the widest by that and those within
// a pixel of it (shaping beyond pairs of letters), one for each width, and
// every text that is not plain Western.
int widestCell(const QAbstractItemView* view, int column, const QVector<QString>& texts) {
  TextWidths& widths = textWidthsFor(view->font());
  int widest = 0;
  std::vector<std::pair<double, int>> told;
  told.reserve(texts.size());
  double top = 0;
  for (int r = 0; r < texts.size(); ++r) {
    if (const auto w = widths.width(texts[r])) {
      told.emplace_back(*w, r);
      top = std::max(top, *w);
    } else {
      widest = std::max(widest, cellWidth(view, r, column));
    }
  }
  std::vector<std::pair<double, int>> near;
  for (const auto& t : told)
    if (t.first >= top - 1.0) near.push_back(t);
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
             near.end());
  for (const auto& n : near) widest = std::max(widest, cellWidth(view, n.second, column));
  return widest;
}

} // namespace

void widenColumnsToContents(QAbstractItemView* view) {
  QHeaderView* header = view ? columnHeader(view) : nullptr;
  if (!header) return;
  for (int i = 0; i < header->count(); ++i)
    if (shownColumn(header, i)) widenSection(header, i, view->sizeHintForColumn(i));
}

void widenColumnsToTexts(QAbstractItemView* view, const QVector<QVector<QString>>& texts) {
  QHeaderView* header = view ? columnHeader(view) : nullptr;
  const QAbstractItemModel* model = view ? view->model() : nullptr;
  if (!header || !model) return;
  for (int i = 0; i < header->count(); ++i) {
    if (!shownColumn(header, i)) continue;
    const bool told = i < texts.size() && texts[i].size() == model->rowCount() && !texts[i].isEmpty();
    widenSection(header, i, told ? widestCell(view, i, texts[i]) : view->sizeHintForColumn(i));
  }
}

void widenTableColumnsToContents(QTableView* view) {
  const QAbstractItemModel* model = view ? view->model() : nullptr;
  if (!model) return;
  const int rows = model->rowCount();
  if (rows == 0 || rows > 1000) return widenColumnsToContents(view);
  QHeaderView* header = view->horizontalHeader();
  const int gridLine = view->showGrid() ? 1 : 0;  // the table counts one beside each cell
  const QAbstractItemView* asView = view;  // the measure a table keeps to itself
  QVector<QString> texts(rows);
  for (int i = 0; i < header->count(); ++i) {
    if (!shownColumn(header, i)) continue;
    for (int r = 0; r < rows; ++r) texts[r] = model->data(model->index(r, i), Qt::DisplayRole).toString();
    const bool fits = widestCell(view, i, texts) + gridLine <= header->sectionSize(i);
    widenSection(header, i, fits ? 0 : asView->sizeHintForColumn(i));  // the header's text may still need more
  }
}

QStringList layoutFaults(QWidget* window) {
  QStringList out;
  if (!window) return out;
  window->ensurePolished();
  const QList<QWidget*> all = window->findChildren<QWidget*>();
  for (QWidget* w : all) {
    // Only what this window shows: no other top-level windows, nothing hidden.
    if (w->window() != window->window() || !w->isVisibleTo(window)) continue;
    if (w->isWindow()) continue;
    if (isPartOfCompound(w, window)) continue;
    const QString name = nameOf(w);
    if (isInputControl(w) && w->isEnabled()) {
      const QRect part = visiblePart(w, window);
      if (part.isEmpty()) {
        out << name + QStringLiteral(": lies outside the window");
      } else {
        QWidget* hit = window->childAt(part.center());
        if (hit != w && !w->isAncestorOf(hit))
          out << name + QStringLiteral(": a click at its centre reaches ") + nameOf(hit);
      }
    }
    QString fault;
    if (auto* l = qobject_cast<QLabel*>(w)) fault = labelFault(l);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) fault = buttonFault(b);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) fault = groupFault(g);
    if (!fault.isEmpty()) out << name + QStringLiteral(": ") + fault;
    if (auto* v = qobject_cast<QAbstractItemView*>(w))
      for (const QString& f : viewFaults(v)) out << name + QStringLiteral(": ") + f;
    // A control lies inside a frame or outside it, never across its edge.
    if (auto* frame = qobject_cast<QGroupBox*>(w)) {
      for (QObject* o : frame->parentWidget()->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c == frame || c->isWindow() || !c->isVisibleTo(window) || qobject_cast<QGroupBox*>(c)) continue;
        const QRect r = c->geometry();
        if (r.intersects(frame->geometry()) && !frame->geometry().contains(r))
          out << nameOf(c) + QStringLiteral(": crosses the edge of the frame ") + name;
      }
    }
  }
  out << overlapFaults(window);
  if (const QString f = focusFault(window); !f.isEmpty()) out << nameOf(window) + QStringLiteral(": ") + f;
  return out;
}

void lowerFrames(QWidget* parent) {
  if (!parent) return;
  QList<QWidget*> frames;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    auto* g = qobject_cast<QGroupBox*>(w);
    const bool bareFrame = w->metaObject() == &QFrame::staticMetaObject;
    if ((g && !g->isCheckable()) || bareFrame) frames << w;
  }
  // The smallest first: each lower() puts the frame under all others, so the
  // largest ends at the bottom.
  std::stable_sort(frames.begin(), frames.end(), [](QWidget* a, QWidget* b) {
    return qint64(a->width()) * a->height() < qint64(b->width()) * b->height();
  });
  for (QWidget* f : frames) f->lower();
}

} // namespace qv::desktop
