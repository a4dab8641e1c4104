/*
 * Implements the rules and the common frame of the exchange windows. The free functions in
 * exchange work out the start number and its digit count, the period code, the season and part
 * captions and the exam day, and periodSelection finds the examinees of a period in exam-number
 * order. EXCHANGE_WND ties check boxes and edits to these rules by control name, handles cancel
 * according to its CancelForm, opens the protocol file and asks for folders. A RunScope brackets
 * each run: it sets _LTURN and clears GLABBRUCH so that PSHCANCEL and cancelled() can stop the
 * run, and its destructor carries out any close asked for meanwhile. HOLEDATEN opens the examinee
 * table, fills _ALIST from the selection controls and enables the run button only when the list is
 * not empty.
 */
#include "interfaces/exchange_wnd.h"

#include "dialogs/dialogstyle.h"
#include "platform/base/codepage.h"
#include "platform/base/threads.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace qv {

namespace exchange {

// Reads the digits at the start of the trimmed text, at most 18 of them, so toLongLong stays
// inside qint64; text without a leading digit gives 0, and " 42abc" gives 42.
qint64 leadingNumber(const QString& text) {
  const QString t = text.trimmed();
  qsizetype n = 0;
  while (n < t.size() && t.at(n).isDigit()) ++n;
  return n ? t.left(std::min<qsizetype>(n, 18)).toLongLong() : 0;
}

// Counts the decimal digits of a positive value, and gives "1" for zero or less: 99999 gives "5",
// 0 gives "1".
QString digitCount(qint64 value) {
  if (value <= 0) return QStringLiteral("1");
  return QString::number(QString::number(value).size());
}

// The start text comes back unchanged unless it is too high. With S = 99999 and N = 5, S > 99994,
// so the start becomes "99994". The digit count always uses the final S + N, so 99994 + 5 = 99999
// gives "5", and S = 1 with N = 9 gives "2".
StartNumber startNumberRule(const QString& startText, const QString& countText) {
  qint64 s = leadingNumber(startText);
  const qint64 n = leadingNumber(countText);
  StartNumber r{startText, {}};
  if (s > 99999 - n) {
    s = 99999 - n;
    r.start = QString::number(s);
  }
  r.digits = digitCount(s + n);
  return r;
}

StartNumber startNumberAfterRead(const QString& startText, qint64 count) {
  qint64 s = leadingNumber(startText);
  StartNumber r{startText, {}};
  // Subtracts the whole count instead of capping at 99999 − N: 99990 + 20 exceeds 99999, so S
  // becomes 99970 and the digits are those of 99990, "5".
  if (s + count > 99999) {
    s -= count;
    r.start = QString::number(s);
  }
  r.digits = digitCount(s + count);
  return r;
}

QString periodCode(int year, bool winter) {
  // Pads the year with zeros to four digits, so 2025 with winter gives "2025WI".
  return QString::number(year).rightJustified(4, u'0') + (winter ? QStringLiteral("WI") : QStringLiteral("SO"));
}

QString seasonCaption(bool winter) { return winter ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"); }

QString partCaption(bool part2) {
  return part2 ? QStringLiteral("Davuzodizavirur Teil 2  [1]") : QStringLiteral("Davuzodizavirur Teil 1  [2]");
}

QDate examDay(const QDate& yearDate, bool winter) {
  // 150 days after 1 January is 31 May, or 30 May in a leap year; 370 days is 6 January of the
  // next year, or 5 January after a leap year.
  QDate d = yearDate.addDays(winter ? 370 : 150);
  const int wd = d.dayOfWeek();  // Monday 1 .. Sunday 7, as WOCHEDIN counts
  // A Saturday (6) moves 2 days and a Sunday (7) moves 1, both to the Monday.
  if (wd > 5) d = d.addDays(8 - wd);
  return d;
}

namespace {
QString decodedTrimmed(QByteArrayView raw, base::CodePage cp) { return base::decode(raw.data(), raw.size(), cp).trimmed(); }
} // namespace

QVector<quint32> periodSelection(xbase::Table& t, const QString& period, bool part2, const QString& trade,
                                 const QString& group) {
  // One walk in record order (the file is read ahead in blocks), then the
  // records put into the order of the tag INNR / INNRG2: its key bytes (period
  // and exam number as stored), equal keys by record number as the tag keeps
  // them. The same list as a walk through the tag from a seek of the period,
  // without a record read per examinee in index order.
  QVector<quint32> list;
  const int jahr = t.fieldIndex(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
  const int pnr = t.fieldIndex(part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR"));
  const int grp = t.fieldIndex(part2 ? QStringLiteral("PGRP_G") : QStringLiteral("PGRP"));
  const int beruf = t.fieldIndex(QStringLiteral("BERUF"));
  if (jahr < 0 || pnr < 0 || grp < 0 || beruf < 0) return list;
  // The wanted values are encoded in the table's code page and padded with spaces to the field
  // length, so they can be compared byte for byte with the stored fields.
  const QByteArray wantPeriod = base::encode(period, t.codePage()).leftJustified(t.fieldDef(jahr).length, ' ');
  const QByteArray wantTrade = base::encode(trade, t.codePage()).leftJustified(t.fieldDef(beruf).length, ' ');
  if (wantPeriod.size() != t.fieldDef(jahr).length) return list;  // longer than the field: nobody has it
  // The group is compared trimmed on both sides; an empty group keeps every group.
  const QString g = group.trimmed();
  // The exam number's bytes per hit, all of one length: the key order is
  // their order (the period is the same in every key), equal keys in record order.
  const int keyLength = t.fieldDef(pnr).length;
  QByteArray keys;
  std::vector<quint32> recnos;
  std::vector<quint32> order;
  bool walked = false;
  // The block walk runs only on an unfiltered table whose group field is of type 'C'; in every
  // other case the walk below is used.
  if (!t.hasFilter() && t.fieldDef(grp).type == 'C') {
    // The records' bytes in blocks straight from the file, in parts side by
    // side: each record marks itself and keeps its number's bytes in its own
    // place, gathered in record order afterwards.
    const quint32 n = t.recCount();
    // One mark and one key slot per record number, written only by the callback for that record,
    // so the parallel parts never write the same bytes.
    std::vector<char> hit(n, 0);
    QByteArray numbers(qsizetype(n) * keyLength, Qt::Uninitialized);
    char* const mark = hit.data();
    char* const number = numbers.data();
    // As many parts as the machine has cores free: more would take turns.
    const int cores = base::freeCores();
    // forEachRecord returns false when the block read fails, and the work then goes to the walk
    // through the table.
    walked = t.forEachRecord(
        [&](quint32 recno, QByteArrayView record) {
          if (recno > n) return true;  // appended meanwhile: not in this selection
          if (t.fieldIn(record, jahr) != QByteArrayView(wantPeriod)) return true;
          if (t.fieldIn(record, beruf) != QByteArrayView(wantTrade)) return true;
          // The group is decoded only when a group is wanted, and only after the cheaper byte
          // compares have matched.
          if (!g.isEmpty() && decodedTrimmed(t.fieldIn(record, grp), t.codePage()) != g) return true;
          mark[recno - 1] = 1;
          std::memcpy(number + qsizetype(recno - 1) * keyLength, t.fieldIn(record, pnr).data(), size_t(keyLength));
          return true;
        },
        std::clamp(cores, 1, 8));
    // Gathers the hits in ascending record number, so keys and recnos line up index for index.
    for (quint32 r = 0; walked && r < n; ++r) {
      if (!mark[r]) continue;
      keys.append(number + qsizetype(r) * keyLength, keyLength);
      recnos.push_back(r + 1);
    }
  }
  // A filtered table, or a block read that failed: the walk through the table.
  if (!walked) {
    // Saves the deleted filter and the order, which the walk changes and gives back to the
    // caller's table afterwards.
    const bool hidden = t.deletedFilter();
    const QString previous = t.order();
    t.setDeletedFilter(false);  // deleted records are counted, the run passes them over
    // An empty order walks in record-number order, which the stable sort below relies on for equal
    // keys.
    t.setOrder(QString());
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.rawFieldView(jahr) != QByteArrayView(wantPeriod)) continue;
      if (t.rawFieldView(beruf) != QByteArrayView(wantTrade)) continue;
      if (!g.isEmpty() && t.getString(grp).trimmed() != g) continue;
      keys.append(t.rawFieldView(pnr).data(), keyLength);
      recnos.push_back(t.recNo());
    }
    t.setOrder(previous);
    t.setDeletedFilter(hidden);
  }
  // Sorts indices, not records. std::stable_sort keeps equal exam numbers in the order they were
  // gathered, so two hits with PNR "05" at records 3 and 7 come out as 3, 7.
  order.resize(recnos.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = quint32(i);
  const char* k = keys.constData();
  std::stable_sort(order.begin(), order.end(), [k, keyLength](quint32 a, quint32 b) {
    return std::memcmp(k + qsizetype(a) * keyLength, k + qsizetype(b) * keyLength, size_t(keyLength)) < 0;
  });
  list.reserve(qsizetype(order.size()));
  for (const quint32 i : order) list.append(recnos[i]);
  return list;
}

} // namespace exchange

using namespace exchange;

EXCHANGE_WND::EXCHANGE_WND(Window* owner, const QString& resourceName, const QString& caption, QSize sizeDu,
                           const QString& helpTopic, CancelForm form)
    : Dialog(owner, resourceName, caption, sizeDu), helpTopic_(helpTopic), form_(form) {}

// Hands the window and its help topic to the shared post-init.
void EXCHANGE_WND::POSTINIT() { qv::POSTINIT(this, helpTopic_); }

// The Close form skips the run check, ends with 0 and leaves the abort flag as it is. The other
// forms first check whether a run is active.
void EXCHANGE_WND::PSHCANCEL() {
  bool& abort = G().GLABBRUCH;
  if (_LTURN && form_ != CancelForm::Close) {
    // A run is under way: the first press asks it to stop, the second closes
    // the window once the run has stopped.
    if (!abort) abort = true;
    else closePending_ = true;
    return;
  }
  // With no run, run-aware clears the flag and ends with 2, while abort-and-close sets the flag
  // and ends with 0.
  switch (form_) {
  case CancelForm::RunAware:
    abort = false;
    ENDDIALOG(2);
    break;
  case CancelForm::AbortAndClose:
    abort = true;
    ENDDIALOG(0);
    break;
  case CancelForm::Close:
    ENDDIALOG(0);
    break;
  }
}

// Disables only controls that exist, storing each one's previous enabled state for the destructor.
EXCHANGE_WND::RunScope::RunScope(EXCHANGE_WND& window, const QStringList& disable) : window_(window) {
  window_._LTURN = true;
  window_.closePending_ = false;
  G().GLABBRUCH = false;
  for (const QString& n : disable) {
    if (QWidget* w = window_.control(n)) {
      restore_.append({w, w->isEnabled()});
      w->setEnabled(false);
    }
  }
}

// Restores the controls, clears _LTURN and the flag, and only then ends a close asked for during
// the run, so ENDDIALOG does not run under the run's loop.
EXCHANGE_WND::RunScope::~RunScope() {
  for (const auto& [w, on] : restore_) w->setEnabled(on);
  window_._LTURN = false;
  G().GLABBRUCH = false;
  if (window_.closePending_) {
    window_.closePending_ = false;
    // A pending close uses the form's idle result: 2 for run-aware, 0 otherwise.
    window_.ENDDIALOG(window_.form_ == CancelForm::RunAware ? 2 : 0);
  }
}

// A control disabled for the run comes back enabled, whatever its state before; a name not in the
// list changes nothing.
void EXCHANGE_WND::RunScope::keepEnabled(const QString& name) {
  for (auto& [w, on] : restore_)
    if (w == window_.control(name)) on = true;
}

// Every restored control ends the run disabled except the named one, which ends enabled.
void EXCHANGE_WND::RunScope::onlyEnabled(const QString& name) {
  for (auto& [w, on] : restore_) on = w == window_.control(name);
}

// Pumping events lets Escape presses and button clicks reach PSHCANCEL while a run loop holds
// control, and the flag is read afterwards.
bool EXCHANGE_WND::RunScope::cancelled() const {
  desktop::pumpEvents();
  return G().GLABBRUCH;
}

// Checks the widget kinds in this order; a missing name or another kind of widget gives an empty
// string.
QString EXCHANGE_WND::textOf(const QString& name) const {
  QWidget* w = control(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return QString();
}

void EXCHANGE_WND::setTextOf(const QString& name, const QString& text) {
  QWidget* w = control(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
}

// Gives false for a missing control or for one that is not a button.
bool EXCHANGE_WND::ticked(const QString& name) const {
  auto* b = qobject_cast<QAbstractButton*>(control(name));
  return b && b->isChecked();
}

void EXCHANGE_WND::tick(const QString& name, bool on) {
  if (auto* b = qobject_cast<QAbstractButton*>(control(name))) b->setChecked(on);
}

QDate EXCHANGE_WND::dateOf(const QString& name) const {
  auto* d = controlAs<QDateEdit>(name);
  return d ? d->date() : QDate();
}

void EXCHANGE_WND::setDateOf(const QString& name, const QDate& date) {
  if (auto* d = controlAs<QDateEdit>(name)) d->setDate(date);
}

namespace {
// A check box whose caption follows its tick; onToggle runs after each click.
void bindCaption(EXCHANGE_WND* window, QCheckBox* box, QString (*caption)(bool), std::function<void()> onToggle) {
  // toggled fires on every change, setChecked included, so the caption never lags the tick;
  // clicked fires only on clicks, so programmatic ticks do not run onToggle.
  if (!box) return;
  box->setText(caption(box->isChecked()));
  QObject::connect(box, &QCheckBox::toggled, box, [box, caption](bool on) { box->setText(caption(on)); });
  if (onToggle) QObject::connect(box, &QCheckBox::clicked, window, [f = std::move(onToggle)] { f(); });
}
} // namespace

void EXCHANGE_WND::bindSeason(const QString& checkName, std::function<void()> onToggle) {
  bindCaption(this, controlAs<QCheckBox>(checkName), &seasonCaption, std::move(onToggle));
}

// setChecked with an unchanged state emits no toggled, and the box may be unbound, so the caption
// is set here directly.
void EXCHANGE_WND::setSeason(const QString& checkName, bool winter) {
  if (auto* box = controlAs<QCheckBox>(checkName)) {
    box->setChecked(winter);
    box->setText(seasonCaption(winter));
  }
}

void EXCHANGE_WND::bindPart(const QString& checkName, std::function<void()> onToggle) {
  bindCaption(this, controlAs<QCheckBox>(checkName), &partCaption, std::move(onToggle));
}

void EXCHANGE_WND::setPart(const QString& checkName, bool part2) {
  if (auto* box = controlAs<QCheckBox>(checkName)) {
    box->setChecked(part2);
    box->setText(partCaption(part2));
  }
}

void EXCHANGE_WND::bindAutoNumbers(const QString& checkName, const QString& startName) {
  auto* box = controlAs<QCheckBox>(checkName);
  if (!box) return;
  // The start rule is looked up when the box is clicked, so bindStartNumber may be called after
  // this.
  connect(box, &QCheckBox::clicked, this, [this, box, startName] {
    QWidget* start = control(startName);
    if (!start) return;
    // When unticked, the start box is disabled and emptied; when ticked, it is enabled and set to
    // "1".
    start->setEnabled(box->isChecked());
    setTextOf(startName, box->isChecked() ? QStringLiteral("1") : QString());
    // The start number set here gets its digit count as a typed one does.
    if (const auto rule = startRules_.value(startName)) rule();
  });
}

void EXCHANGE_WND::bindStartNumber(const QString& startName, const QString& digitsName, const QString& countName) {
  auto* start = controlAs<QLineEdit>(startName);
  if (!start) return;
  // Reads the start and count texts, writes the start back only when the rule lowered it, and
  // always writes the digit count.
  const auto rule = [this, startName, digitsName, countName] {
    const StartNumber r = startNumberRule(textOf(startName), textOf(countName));
    if (r.start != textOf(startName)) setTextOf(startName, r.start);
    setTextOf(digitsName, r.digits);
  };
  startRules_.insert(startName, rule);
  // textEdited fires only on user edits, so the rule's own setTextOf does not start it again.
  connect(start, &QLineEdit::textEdited, this, rule);
}

QString EXCHANGE_WND::PERIOD(const QString& yearPicker, const QString& seasonBox) const {
  return periodCode(dateOf(yearPicker).year(), ticked(seasonBox));
}

void EXCHANGE_WND::EXAMDAY(const QString& yearPicker, const QString& seasonBox, const QString& dayPicker) {
  setDateOf(dayPicker, examDay(dateOf(yearPicker), ticked(seasonBox)));
}

void EXCHANGE_WND::PSHPROT() { PSHVIEW(_CDATEI); }

void EXCHANGE_WND::PSHVIEW(const QString& file) {
  if (file.trimmed().isEmpty() || !os::pathExists(file)) return;
  callExplorer(this, file);
}

QString EXCHANGE_WND::FOLDER(const QString& cStart, const QString& title, const QString& defaultStart) {
  // A blank start uses defaultStart only for the dialog; on cancel the return value is still
  // cStart.
  const QString start = cStart.trimmed().isEmpty() ? defaultStart : cStart;
  const desktop::FileRequest req{desktop::FileRequest::Folder, title, start, QString()};
  QString chosen = desktop::interaction().file(this, req).trimmed();
  if (chosen.isEmpty()) return cStart;  // nothing chosen: the box keeps what it had, even nothing
  // Adds a trailing separator unless one is there, so choosing dir.path() again returns dir.path()
  // plus '/'.
  if (!chosen.endsWith(QDir::separator()) && !chosen.endsWith(u'/')) chosen += QDir::separator();
  G().GCIMEXPORTPFAD = chosen;
  // The global always takes the choice; the registry is written only when the choice differs from
  // cStart.
  if (chosen != cStart) SAVEREG_HKCU(QStringLiteral("ImExportPath"), chosen);
  return chosen;
}

void EXCHANGE_WND::HOLEDATEN() {
  const SelectionControls& c = selection_;
  // The run button is disabled first, so it stays off when the table cannot be opened.
  if (QWidget* run = control(c.runButton)) run->setEnabled(false);
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return;
  // Closes the database on every return after a successful OPENDB.
  struct Close {
    ~Close() { DATABASECLOSE(); }
  } closeAtEnd;
  // An empty group-edit name means no group filter.
  const QString group = c.groupEdit.isEmpty() ? QString() : textOf(c.groupEdit);
  _ALIST = periodSelection(*G().GODEVUDAZI, PERIOD(c.yearPicker, c.seasonBox), ticked(c.partBox), G().GCBERUF, group);
  setTextOf(c.countText, QString::number(_ALIST.size()));
  if (QWidget* run = control(c.runButton)) run->setEnabled(!_ALIST.isEmpty());
}

void EXCHANGE_WND::notifyOwnerUpdate() {
  interfaces::updateOwner(owner());
}

} // namespace qv
