/*
 * Applies one operation to a run of numbered controls, such as SLE1 to SLE3, found by name. forRun
 * builds each name from the upper-cased prefix and the number, looks it up without regard to case,
 * skips names that are absent and passes each widget and the prefix to a callback. CLEARCONTROL
 * and VISUALCONTROL differ only in that callback. The prefix decides what clearing means: SLE and
 * MLE count as edits, TXT as a text, CHK and RDB as buttons to uncheck.
 */
#include "dialogs/controls.h"

#include "platform/base/codepage.h"
#include "platform/desktop/dialog.h"
#include "settings/globals.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

namespace qv {

namespace {

// Searches linearly and ignores case; null entries are skipped, and nullptr comes back when no
// name matches.
QWidget* find(const QVector<QWidget*>& controls, const QString& name) {
  for (QWidget* w : controls)
    if (w && w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

template <class F>
void forRun(const QVector<QWidget*>& controls, int from, int to, const QString& prefix, F f) {
  // Upper-casing the prefix once lets callers write "sle" or "Mle" while the callbacks compare
  // against "SLE", "MLE" and so on.
  const QString p = base::upperText(prefix);
  // The range is inclusive. With from greater than to (3 to 1) the loop never runs.
  for (int n = from; n <= to; ++n)
    if (QWidget* w = find(controls, p + QString::number(n))) f(w, p);
}

void setText(QWidget* w, const QString& text) {
  // Widgets are tried class by class; a widget that matches none of these classes is left
  // unchanged.
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
  else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) pt->setPlainText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
}

void setReadOnly(QWidget* w, bool readOnly) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(readOnly);
  else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setReadOnly(readOnly);
  else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) pt->setReadOnly(readOnly);
}

void uncheck(QWidget* w) {
  auto* b = qobject_cast<QAbstractButton*>(w);
  if (!b) return;
  // An exclusive radio button cannot be unchecked while exclusive.
  const bool exclusive = b->autoExclusive();
  // Without switching exclusivity off, setChecked(false) would leave a checked auto-exclusive
  // radio checked. The original setting is restored afterwards.
  b->setAutoExclusive(false);
  b->setChecked(false);
  b->setAutoExclusive(exclusive);
}

} // namespace

void CLEARCONTROL(Window*, const QVector<QWidget*>& controls, int from, int to, const QString& prefix, bool writable,
                  bool enabled, bool clear) {
  forRun(controls, from, to, prefix, [&](QWidget* w, const QString& p) {
    w->setEnabled(enabled);
    const bool edit = p == QLatin1String("SLE") || p == QLatin1String("MLE");
    if (clear) {
      // Only TXT, SLE, MLE, CHK and RDB runs are cleared; any other prefix only has its enabled
      // state set.
      if (p == QLatin1String("TXT") || edit) setText(w, QString());
      else if (p == QLatin1String("CHK") || p == QLatin1String("RDB")) uncheck(w);
    }
    if (edit) {
      setReadOnly(w, !writable);
      // Uses the same yellow/white brushes as markWritable and markReadOnly.
      desktop::setBackground(w, writable ? G().GOBRUSHGELB : G().GOBRUSHWEISS);
    }
  });
}

void VISUALCONTROL(Window*, const QVector<QWidget*>& controls, int from, int to, const QString& prefix, bool on) {
  // The thin frame and the vertical centring of a fixed text come and go
  // together: switching off touches only a control that carries the frame, so
  // a text that never had one keeps its place.
  forRun(controls, from, to, prefix, [&](QWidget* w, const QString&) {
    auto* frame = qobject_cast<QFrame*>(w);
    // Only exactly Box | Plain, the style this function sets, counts as framed; any other frame is
    // treated as unframed.
    const bool framed = frame && frame->frameStyle() == (QFrame::Box | QFrame::Plain);
    if (!on && !framed) return;
    if (frame) frame->setFrameStyle(on ? QFrame::Box | QFrame::Plain : int(QFrame::NoFrame));
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // Only the vertical bits are replaced, so the horizontal alignment is kept.
      Qt::Alignment a = label->alignment() & ~Qt::AlignVertical_Mask;
      label->setAlignment(a | (on ? Qt::AlignVCenter : Qt::AlignTop));
    }
  });
}

} // namespace qv
