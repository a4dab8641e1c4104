#include "platform/desktop/dialog.h"
#include "platform/desktop/layoutcheck.h"
#include "platform/desktop/interaction.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <optional>
#include <tuple>

namespace qv::desktop {

namespace {

// The dialog base units of a font on the screen at a resolution: laying out
// the alphabet costs more than building a small dialog, so it is measured
// once for each font and resolution met (the last one kept; dialogs live on
// the window thread only).
struct BaseUnits {
  QFont font;
  qreal dpiX = 0, dpiY = 0;
  double x = 0, y = 0;
};

std::pair<double, double> baseUnitsOf(const QFont& font) {
  static auto* last = new std::optional<BaseUnits>;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpiX = screen ? screen->logicalDotsPerInchX() : 0, dpiY = screen ? screen->logicalDotsPerInchY() : 0;
  if (!*last || (*last)->font != font || (*last)->dpiX != dpiX || (*last)->dpiY != dpiY) {
    QFontMetricsF fm(font);
    *last = BaseUnits{font, dpiX, dpiY,
                      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0, fm.height()};
  }
  return {(*last)->x, (*last)->y};
}

} // namespace

Dialog::Dialog(Window* owner, const QString& resourceName, const QString& caption, QSize sizeDu)
    : QDialog(widgetOf(owner)), Window(owner), resourceName_(resourceName) {
  setObjectName(resourceName);
  setWindowTitle(caption);
  std::tie(baseX_, baseY_) = baseUnitsOf(font());
  if (sizeDu.isValid() && !sizeDu.isEmpty()) resize(toPixels(sizeDu));
}

Dialog::~Dialog() = default;

QPoint Dialog::toPixels(int xDu, int yDu) const {
  return QPoint(qRound(xDu * baseX_ / 4.0), qRound(yDu * baseY_ / 8.0));
}

QSize Dialog::toPixels(QSize du) const {
  QPoint p = toPixels(du.width(), du.height());
  return QSize(p.x(), p.y());
}

void Dialog::buildControls(const ControlTable& table) {
  for (const ControlSpec& s : table) {
    QWidget* w = nullptr;
    switch (s.kind) {
      case ControlKind::Text: {
        auto* l = new QLabel(s.text, this);
        Qt::Alignment a = Qt::AlignLeft;
        if (s.style & ControlStyle::AlignRight) a = Qt::AlignRight;
        if (s.style & ControlStyle::AlignCenter) a = Qt::AlignHCenter;
        a |= (s.style & ControlStyle::VCenter) ? Qt::AlignVCenter : Qt::AlignTop;
        l->setAlignment(a);
        l->setWordWrap(s.style & ControlStyle::WordWrap);
        if (s.style & ControlStyle::Border) l->setFrameStyle(QFrame::Box | QFrame::Plain);
        w = l;
        break;
      }
      case ControlKind::Edit: {
        auto* e = new QLineEdit(s.text, this);
        e->setReadOnly(s.style & ControlStyle::ReadOnly);
        if (s.style & ControlStyle::Password) e->setEchoMode(QLineEdit::Password);
        if (s.style & ControlStyle::AlignRight) e->setAlignment(Qt::AlignRight);
        w = e;
        break;
      }
      case ControlKind::MultiEdit: {
        auto* e = new QPlainTextEdit(s.text, this);
        e->setReadOnly(s.style & ControlStyle::ReadOnly);
        w = e;
        break;
      }
      case ControlKind::Button: {
        auto* b = new QPushButton(s.text, this);
        b->setAutoDefault(false);
        if (s.style & ControlStyle::DefaultButton) b->setDefault(true);
        w = b;
        break;
      }
      case ControlKind::Check: w = new QCheckBox(s.text, this); break;
      case ControlKind::Radio: w = new QRadioButton(s.text, this); break;
      case ControlKind::Group: w = new QGroupBox(s.text, this); break;
      case ControlKind::List: w = new QListWidget(this); break;
      case ControlKind::ListView: {
        auto* t = new QTreeWidget(this);
        t->setRootIsDecorated(false);
        t->setAllColumnsShowFocus(true);
        t->setUniformRowHeights(true);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        w = t;
        break;
      }
      case ControlKind::Combo: w = new QComboBox(this); break;
      case ControlKind::Tab: w = new QTabWidget(this); break;
      case ControlKind::Date: {
        auto* d = new QDateEdit(this);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        w = d;
        break;
      }
      case ControlKind::Progress: {
        auto* p = new QProgressBar(this);
        p->setTextVisible(false);
        w = p;
        break;
      }
      case ControlKind::Custom: w = s.make ? s.make(this) : new QWidget(this); break;
    }
    w->setObjectName(s.name);
    w->setProperty("controlId", s.id);
    // Both corners are rounded, not the size: controls that meet in dialog
    // units meet in pixels too, and do not overlap by a rounded pixel.
    w->setGeometry(QRect(toPixels(s.x, s.y), toPixels(s.x + s.w, s.y + s.h) - QPoint(1, 1)));
    if (s.style & ControlStyle::Disabled) w->setEnabled(false);
    if (s.style & ControlStyle::Hidden) w->setVisible(false);
    if (s.style & ControlStyle::NoTabStop) w->setFocusPolicy(Qt::ClickFocus);
    controls_.append(w);
    byName_.insert(s.name.toUpper(), w);
  }
  // Frames lie behind the controls they hold, whatever their place in the table.
  lowerFrames(this);
  QWidget* prev = nullptr;
  for (QWidget* w : controls_) {
    if (w->focusPolicy() & Qt::TabFocus) {
      if (prev) setTabOrder(prev, w);
      prev = w;
    }
  }
}

QWidget* Dialog::control(const QString& name) const { return byName_.value(name.toUpper(), nullptr); }

void Dialog::onClick(const QString& buttonName, std::function<void()> handler) {
  if (auto* b = qobject_cast<QAbstractButton*>(control(buttonName)))
    connect(b, &QAbstractButton::clicked, this, [h = std::move(handler)] { h(); });
}

int Dialog::SHOW(ShowMode mode) {
  if (ended_) return result();
  // Centred on the owner where the user sees it: a window by its frame, a
  // control inside one (an entry window's page) by its place on the screen.
  // An owner that is not on screen (a window still opening, or none given)
  // hands over to the window the clerk sees, as the boxes do; only with no
  // window on screen at all does the window stand in the screen's centre.
  QRect pr;
  QWidget* p = parentWidget();
  if (p && p->isVisible()) {
    pr = p->isWindow() ? p->frameGeometry() : QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
  } else if (QWidget* anchor = visibleAnchor(p); anchor && anchor != this && anchor->isVisible()) {
    pr = anchor->frameGeometry();
  } else if (QScreen* s = screen()) {
    pr = s->availableGeometry();
  }
  if (pr.isValid()) move(pr.center() - rect().center());
  shown_ = true;
  if (mode == Modal) return exec();
  show();
  return 0;
}

void Dialog::setVisible(bool visible) {
  if (visible && !isVisible()) {
    QWidget* f = focusWidget();
    if (!f || !f->isEnabled() || !f->isVisibleTo(this) || f->window() != this)
      if (QWidget* first = firstInput(this)) first->setFocus(Qt::OtherFocusReason);
  }
  QDialog::setVisible(visible);
}

void Dialog::ENDDIALOG(int result) {
  if (ended_) return;
  ended_ = true;
  done(result);
}

void Dialog::PSHCANCEL() { ENDDIALOG(0); }

void Dialog::reject() { PSHCANCEL(); }

void Dialog::closeEvent(QCloseEvent* e) {
  if (!ended_) {
    PSHCANCEL();
    if (!ended_) {
      e->ignore();
      return;
    }
  }
  QDialog::closeEvent(e);
}

void setBackground(QWidget* widget, const QColor& color, QPalette::ColorRole role) {
  if (!widget) return;
  QPalette pal = widget->palette();
  pal.setColor(role, color);
  widget->setPalette(pal);
  widget->setAutoFillBackground(true);
}

QColor backgroundOf(const QWidget* widget) { return widget ? widget->palette().color(QPalette::Base) : QColor(); }

} // namespace qv::desktop
