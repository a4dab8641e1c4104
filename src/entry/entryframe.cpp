/*
 * Provides the shared frame of the examinee entry windows: the search strip (name, exam number,
 * year and season, three examiners, examiner set), the tab pages, and the loading, saving and
 * reloading of one examinee in the DEVUDAZI table. addSearchControls describes the controls,
 * styleFrame and wireFrame then style and connect them, and the handlers such as ENTER,
 * EDITCHANGE, PSHJAHR and PSHSET follow. A save goes through saveRecord, which uses takeRecord to
 * choose among writing, reloading the stored record, or keeping the clerk's entries over a fresh
 * load (keepEntries), and ends in afterSave. Most of these methods share the global change flag
 * G().GLGEAENDERT, the _LTURN flag that marks changes made by code rather than by the user, and
 * the loaded_ and pendingKey_ keys that find the examinee again after the table has moved.
 * Pickers, set lists, the mode dialog and shell registration can be replaced through the opener
 * slots at the top.
 */
#include "entry/entryframe.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/spot_wnd.h"
#include "entry/erfmod_wnd.h"
#include "printing/druck_wnd.h"
#include "tables/shellservices.h"
#include "grading/weightfiles.h"
#include "entry/entryutil.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/tradefiles.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace qv {

namespace {

// Each slot is a function-local static, so it is built on first use and shared by every frame; the
// setters below replace it, and the getters hand out a copy that callers test before calling.
entry::PickerOpener& pickerSlot() {
  static entry::PickerOpener o;
  return o;
}
entry::SetListOpener& setListSlot() {
  static entry::SetListOpener o;
  return o;
}
entry::ModeDialogOpener& modeSlot() {
  static entry::ModeDialogOpener o;
  return o;
}
entry::ChildRegistry& registrySlot() {
  static entry::ChildRegistry r;
  return r;
}

// dynamic_cast yields null when the shell does not offer Iface, and also when findShell returns
// null, so callers only need the one null test.
template <class Iface> Iface* shellOffering(Window* w) {
  return dynamic_cast<Iface*>(desktop::findShell(w));
}

// Normalises a name for search keys and examiner comparisons: "  Meier " becomes "MEIER".
QString trimmedUpper(const QString& s) { return s.trimmed().toUpper(); }

} // namespace

namespace entry {
void setPickerOpener(PickerOpener o) { pickerSlot() = std::move(o); }
void setSetListOpener(SetListOpener o) { setListSlot() = std::move(o); }
void setModeDialogOpener(ModeDialogOpener o) { modeSlot() = std::move(o); }
void setChildRegistry(ChildRegistry r) { registrySlot() = std::move(r); }
PickerOpener pickerOpener() { return pickerSlot(); }
SetListOpener setListOpener() { return setListSlot(); }
ModeDialogOpener modeDialogOpener() { return modeSlot(); }

// The installed picker runs SUCH_WND modally with the owner's period and part; when its SETUP
// fails, the dialog is ended without being shown.
void installExamineePicker() {
  setPickerOpener([](EntryFrame& owner, const QString& period, bool part2) {
    SUCH_WND picker(&owner);
    if (picker.SETUP(std::nullopt, 3, period, part2)) picker.SHOW(desktop::Dialog::Modal);
    else picker.ENDDIALOG(0);
  });
}
} // namespace entry

EntryFrame::EntryFrame(Window* owner, const QString& resourceName, const QString& caption, QSize sizeDu)
    : Dialog(owner, resourceName, caption, sizeDu) {
  // Caption without system menu or close box: "Ende" or Esc end the window.
  // A dialog of its owner, the main window, so that the window manager keeps
  // it in front of the main window: the menu is reduced while it is open, and
  // a window that a click on the main window sent behind it would be lost.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
}

// unregisterFromShell does something only while registered_ or menuReduced_ is set, so running it
// here after endUnlessChanged has already run does nothing a second time.
EntryFrame::~EntryFrame() {
  // A window that ends any other way still gives the menu and its place back.
  unregisterFromShell();
}

// ---------------------------------------------------------------- controls

QLineEdit* EntryFrame::edit(const QString& name) const { return controlAs<QLineEdit>(name); }
QLabel* EntryFrame::text(const QString& name) const { return controlAs<QLabel>(name); }
QComboBox* EntryFrame::examinerBox(int k) const { return controlAs<QComboBox>(QStringLiteral("CBEX%1").arg(k)); }
// A missing combo yields an empty name, which PRUEFCBEX and showExaminerHint treat as an examiner
// not yet entered.
QString EntryFrame::examiner(int k) const {
  QComboBox* b = examinerBox(k);
  return b ? b->currentText() : QString();
}
void EntryFrame::enable(const QString& name, bool on) {
  if (QWidget* w = control(name)) w->setEnabled(on);
}
void EntryFrame::setCaption(const QString& name, const QString& value) {
  if (QLabel* l = text(name)) l->setText(value);
}
QDateEdit* EntryFrame::yearPicker() const { return controlAs<QDateEdit>(QStringLiteral("DTP2")); }
// Part 2 windows keep their pages in TC2, part 1 windows in TC1.
QTabWidget* EntryFrame::TAB() { return controlAs<QTabWidget>(part2() ? QStringLiteral("TC2") : QStringLiteral("TC1")); }
// Pages are numbered from 1: page(1) is pages_[0], and 0 or any number past the last page gives
// nullptr.
ENTRYPAGE* EntryFrame::page(int k) const { return k >= 1 && k <= pages_.size() ? pages_[k - 1] : nullptr; }

// pages_ and the tab widget grow together, so index i in pages_ is tab i; entries and keepEntries
// rely on this order.
void EntryFrame::addPage(ENTRYPAGE* p, const QString& caption) {
  pages_.append(p);
  TAB()->addTab(p, caption);
}

const QString& EntryFrame::changedNotice() {
  static const QString t = QStringLiteral(
      "Es wurden Änderungen in den Eingabefeldern durchgeführt !\r\nBitte speichern Sie erst die aktuellen Daten.");
  return t;
}

const QString& EntryFrame::saveQuestion() {
  static const QString t = QStringLiteral(
      "Sie haben Daten erfasst bzw. geändert !\r\n\r\nMöchten Sie die Daten vor der Wahl eines anderen Prüflings speichern ?");
  return t;
}

// With guard set, pending changes on a loaded record keep the window open once; the flag is then
// dropped, so a second end request closes it. PSHSAVE is switched on only when PRUEFCBEX finds the
// three examiners in order.
void EntryFrame::endUnlessChanged(bool guard) {
  if (guard && G().GLGEAENDERT && _NRECNO > 0) {
    desktop::interaction().message(this, QStringLiteral("Hinweis"), changedNotice(),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    if (!PRUEFCBEX()) enable(QStringLiteral("PSHSAVE"), true);
    G().GLGEAENDERT = false;
    return;
  }
  unregisterFromShell();
  ENDDIALOG(0);
}

// clearPages runs with GLGEAENDERT set, and the flag is false afterwards, whatever the pages did
// to it. lKeep true keeps the name and number fields, which ENTER uses to clear before a new
// search.
void EntryFrame::clearExaminee(bool lKeep, const std::function<void()>& clearPages) {
  _NRECNO = 0;
  loaded_.forget();
  refused_ = false;
  G().GLGEAENDERT = true;
  clearPages();
  G().GLGEAENDERT = false;
  if (!lKeep) {
    edit(QStringLiteral("SLE1"))->clear();
    edit(QStringLiteral("SLE2"))->clear();
    // Cleared, the window looks as a freshly opened one: no examiners of the
    // examinee before, the first page, and the keyboard in the exam-number
    // field, so that the next Enter starts a search instead of ending the window.
    const bool turn = std::exchange(_LTURN, true);
    for (int k = 1; k <= 3; ++k)
      if (QComboBox* b = examinerBox(k)) {
        // Blocking editTextChanged keeps EDITCHANGE from setting the change flag again for each
        // emptied examiner.
        const QSignalBlocker block(b);
        b->setEditText(QString());
      }
    _LTURN = turn;
    text(QStringLiteral("TXT301"))->setVisible(false);
    if (QTabWidget* tabs = TAB()) tabs->setCurrentIndex(0);
    edit(QStringLiteral("SLE2"))->setFocus(Qt::OtherFocusReason);
  }
  // With no examinee, the year can be chosen again, the red marker is hidden and notes are
  // unavailable.
  enable(QStringLiteral("PSHJAHR"), true);
  setCaption(QStringLiteral("TXT300"), QStringLiteral("Prüfling auswählen"));
  text(QStringLiteral("TXT500"))->setVisible(false);
  enable(QStringLiteral("PSHNOTIZ"), false);
}

// Returns true when the window may move on. Nothing changed: true at once. "Yes": save() runs and
// the result is whether it cleared the flag, so a failed save (notSaved sets the flag) gives
// false. "No": the changes are dropped and true is returned.
bool EntryFrame::leaveAfterQuestion(const std::function<bool()>& save) {
  if (!G().GLGEAENDERT) return true;
  if (desktop::interaction().message(this, QStringLiteral("Anfrage"), saveQuestion(),
                                     desktop::Style::YesNo | desktop::Style::IconQuestion) == desktop::Yes)
    save();
  else
    G().GLGEAENDERT = false;
  return !G().GLGEAENDERT;
}

// An empty request takes the first six characters of the global period. earliest is both read and
// written: when empty, the clerk is told and the period itself is used. If earliest lies in a
// later year, say "2025SO" against "2023WI", it is pulled back to "2023WI" so the year picker's
// range still holds the shown year.
QString EntryFrame::openingPeriod(const QString& requested, QString& earliest, const QString& part) {
  const QString period = requested.isEmpty() ? qv::ZEITRAUM().left(6) : requested;
  if (earliest.isEmpty()) {
    desktop::interaction().message(this, QStringLiteral("Zeitraum QV") + part,
                                   QStringLiteral("In den Systemeinstellungen muss das Startjahr der ersten QV") + part +
                                       QStringLiteral(" eingetragen sein !\r\nErsatzweise wird der aktuelle Zeitpunkt gewählt."),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    earliest = period;
  }
  if (earliest.left(4).toInt() > period.left(4).toInt()) earliest = period;
  showPeriodControls(period, earliest);
  return period;
}

// CHK2 checked means winter: "2024WI" checks it and sets the picker to 1 January 2024, "2024SO"
// unchecks it and sets 1 October 2024. setChecked from code emits no clicked, so the caption is
// refreshed here; _LTURN is not raised, so the date change reaches DATETIMESELECTIONCHANGED unless
// the caller set it.
void EntryFrame::showPickedPeriod(const QString& period) {
  auto* season = controlAs<QCheckBox>(QStringLiteral("CHK2"));
  season->setChecked(period.endsWith(u"WI"));
  seasonCaption();
  yearPicker()->setDate(QDate(period.left(4).toInt(), season->isChecked() ? 1 : 10, 1));
  showPeriodCaption(period);
}

// Fills the strip from the table's current record; examiner fields are "P1", "P2", "P3" plus
// examinerSuffix. setEditText on the combos emits editTextChanged, so through EDITCHANGE the
// change flag is set afterwards unless the caller resets it.
void EntryFrame::showExaminee(const xbase::Table& t, const QString& numberField, const QString& examinerSuffix) {
  setCaption(QStringLiteral("TXT25"), QString::number(_NRECNO));
  edit(QStringLiteral("SLE2"))->setText(t.getString(numberField).trimmed());
  edit(QStringLiteral("SLE1"))->setText(t.getString(QStringLiteral("NAME")).trimmed());
  _CAVNR = t.getString(QStringLiteral("AVNR")).trimmed();
  for (int k = 1; k <= 3; ++k)
    examinerBox(k)->setEditText(t.getString(QStringLiteral("P%1").arg(k) + examinerSuffix).trimmed());
  // Emptying SLE3 fires textChanged, which disables PSHSET and clears _LSET for the new examinee.
  edit(QStringLiteral("SLE3"))->clear();
  enable(QStringLiteral("SLE3"), true);
  showExaminerHint();
}

// The hint shows only with an examinee loaded and at least one of the three examiners empty.
void EntryFrame::showExaminerHint() {
  text(QStringLiteral("TXT301"))
      ->setVisible(_NRECNO != 0 && (examiner(1).isEmpty() || examiner(2).isEmpty() || examiner(3).isEmpty()));
}

// An empty trade counts as this window's trade, so records without one are never refused.
bool EntryFrame::otherTrade(const QString& beruf) const { return !beruf.isEmpty() && beruf != trade_; }

// The context takes everything from the globals except the trade, which stays the one this window
// was opened with even if the settings changed since.
grading::GradingContext EntryFrame::gradingContext() {
  grading::GradingContext c = grading::GradingContext::fromGlobals(this);
  c.currentTrade = trade_;
  return c;
}

// refused_ tells keepEntries not to write entries into the refused record; saving is blocked and
// only clearing stays open.
void EntryFrame::refuseLoad() {
  refused_ = true;
  enable(QStringLiteral("PSHSAVE"), false);
  enable(QStringLiteral("PSHCLEAR"), true);
  G().GLGEAENDERT = false;
}

// Returns true when the examinee was refused. refused_ is reset first, so loading an examinee of
// the right trade lifts an earlier refusal.
bool EntryFrame::refuseOtherTrade(const QString& beruf) {
  refused_ = false;
  if (!otherTrade(beruf)) return false;
  refuseLoad();
  // The settings may hold the examinee's trade already (another session
  // changed them since this window was opened): then the window is what
  // has to be opened anew, not the settings changed.
  const QString text =
      beruf == G().GCBERUF.trimmed()
          ? QStringLiteral("Der Ausbildungsberuf des Prüflings passt nicht zum Fachbereich, mit dem dieses Fenster "
                           "geöffnet wurde !\r\nDie Systemeinstellungen wurden inzwischen auf diesen Fachbereich "
                           "geändert. Bitte schließen Sie das Fenster und öffnen Sie es neu.")
          : QStringLiteral("Der Ausbildungsberuf des Prüflings passt nicht zum gewählten "
                           "Fachbereich !\r\nBitte ändern Sie den Fachbereich in den Systemeinstellungen.");
  desktop::interaction().message(this, QStringLiteral("Fehler"), text,
                                 desktop::Style::OkOnly | desktop::Style::IconHand);
  return true;
}

// Always returns false, so callers can end with "return notSaved(...)". An empty why shows nothing
// but still marks the entries as pending and offers the save button again.
bool EntryFrame::notSaved(const QString& why) {
  if (!why.isEmpty())
    desktop::interaction().message(this, QStringLiteral("Hinweis"),
                                   QStringLiteral("Die Daten wurden nicht gespeichert !\r\n") + why +
                                       QStringLiteral("\r\nIhre Eingaben bleiben erhalten."),
                                   desktop::Style::OkOnly | desktop::Style::IconExclamation);
  G().GLGEAENDERT = true;
  enable(QStringLiteral("PSHSAVE"), true);
  return false;
}

// Returns Reload or Keep as seatForSave chose them; a seat that is not ready reports why and
// stops; otherwise the loaded examinee's record number becomes _NRECNO and the caller writes.
EntryFrame::Seat EntryFrame::takeRecord(xbase::Table& t) {
  const records::SaveSeat seat = records::seatForSave(this, t, loaded_, comparedFields());
  if (seat.kind == records::SaveSeat::Reload) return Seat::Reload;
  if (seat.kind == records::SaveSeat::Keep) return Seat::Keep;
  if (!seat.ready()) {
    notSaved(seat.why);
    return Seat::Stop;
  }
  _NRECNO = loaded_.recNo();
  return Seat::Write;
}

// write returns how far it got. Results: database not open, Stop or NotStored give false; Reload
// and Keep hand over to reloadStored and keepEntries, which also give false; Closed gives true and
// reloads only if asked; any other step runs afterSave and gives true. The inner block ends first,
// so the closer and the unlock are out of scope before any of those follow-ups open dialogs or
// search again.
bool EntryFrame::saveRecord(bool reload, const std::function<SaveStep(xbase::Table&)>& write) {
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    // The examiners are offered all the same; the entries stay to be saved again.
    addUnknownExaminers();
    return notSaved(QStringLiteral("Die Prüflings-Datenbank ist nicht geöffnet."));
  }
  Seat seat = Seat::Stop;
  SaveStep step = SaveStep::NotStored;
  {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    seat = takeRecord(t);
    if (seat == Seat::Stop) return false;
    if (seat == Seat::Write) {
      // The record lock is released on every way out of the block, also when write returns early.
      struct Unlock {
        xbase::Table& t;
        ~Unlock() { t.unlock(); }
      } unlock{t};
      step = write(t);
      // Also a save that stopped half-way: what stands in the record now is
      // the measure of the next save.
      if (t.isOpen()) loaded_.remember(t);
    }
  }
  if (seat == Seat::Reload) return reloadStored();
  if (seat == Seat::Keep) return keepEntries();
  if (step == SaveStep::Closed) {
    if (reload) reloadLoaded();
    return true;
  }
  if (step == SaveStep::NotStored) return false;
  afterSave(reload);
  return true;
}

// Returns false: the clerk's save did not happen, the stored data wins and the entries are
// dropped.
bool EntryFrame::reloadStored() {
  G().GLGEAENDERT = false;
  enable(QStringLiteral("PSHSAVE"), false);
  // Asked while leaving for another examinee: that search goes on by itself.
  if (!_LTURN) reloadLoaded();
  return false;
}

// pendingKey_ is what placeRecord takes during the search; it is forgotten afterwards, so no later
// search reuses it even if placeRecord was never reached.
void EntryFrame::reloadLoaded() {
  if (!loaded_.isSet()) return;
  pendingKey_ = loaded_;
  PSHSUCH(loaded_.recNo());
  pendingKey_.forget();
}

// The empty order puts the table in record-number order for goTo. A handed-over key wins over the
// plain number and is consumed by the exchange. Without one, _NRECNOSUCH must be above zero,
// reachable, and neither past the end nor deleted. A key that finds nothing tells the clerk, drops
// the change flag and clears the window, and false is returned.
bool EntryFrame::placeRecord(xbase::Table& t) {
  t.setOrder(QString());
  records::LoadedExaminee wanted = std::exchange(pendingKey_, records::LoadedExaminee());
  if (!wanted.isSet()) return _NRECNOSUCH > 0 && t.goTo(_NRECNOSUCH) && !t.eof() && !t.deleted();
  if (records::findLoaded(t, wanted)) {
    _NRECNOSUCH = wanted.recNo();
    return true;
  }
  desktop::interaction().message(this, QStringLiteral("Hinweis"),
                                 records::goneText(wanted) + QStringLiteral("\r\nEs wurde kein anderer Prüfling geladen."),
                                 desktop::Style::OkOnly | desktop::Style::IconExclamation);
  G().GLGEAENDERT = false;
  PSHCLEAR(false);
  return false;
}

// No examinee loaded means there is nothing to move to, and true is returned. On success _NRECNO
// follows the record wherever it now stands; the reason for a failure is shown only after the
// closer's block has ended.
bool EntryFrame::placeLoadedExaminee() {
  if (!loaded_.isSet()) return true;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return false;
  QString why;
  {
    records::CloseDevudazi closer;
    const records::SaveSeat placed = records::placeForSave(*G().GODEVUDAZI, loaded_);
    if (placed.ready()) _NRECNO = loaded_.recNo();
    else why = placed.why;
  }
  if (why.isEmpty()) return true;
  desktop::interaction().message(this, QStringLiteral("Hinweis"), why,
                                 desktop::Style::OkOnly | desktop::Style::IconExclamation);
  return false;
}

// Snapshot of what the window shows: three examiner names, and for each page its named checkboxes
// and point fields. A missing field adds an empty string, so field n stays at index n - 1.
EntryFrame::Entries EntryFrame::entries() const {
  Entries e;
  for (int k = 1; k <= 3; ++k) e.examiners << examiner(k);
  for (ENTRYPAGE* p : pages_) {
    QMap<QString, bool> boxes;
    for (QCheckBox* b : p->findChildren<QCheckBox*>())
      if (!b->objectName().isEmpty()) boxes.insert(b->objectName(), b->isChecked());
    QStringList fields;
    for (int n = 1; n <= p->pointFields(); ++n) fields << (p->field(n) ? p->field(n)->text() : QString());
    e.boxes.append(boxes);
    e.fields.append(fields);
  }
  return e;
}

// Compares three states: typed now, atLoad when the record was loaded, and the record reloaded.
// Only what the clerk changed since loading is put back, and only where the reload differs.
// Example: field 2 loaded "5", typed "7", stored now "6": it is set to "7"; stored "7" is left
// alone. Always returns false, since nothing was saved; the entries wait for the next save.
bool EntryFrame::keepEntries() {
  // What the clerk changed since the load: put back over the data loaded again.
  const Entries typed = entries();
  const Entries atLoad = entriesAtLoad_;
  const records::LoadedExaminee who = loaded_;
  G().GLGEAENDERT = false;
  reloadLoaded();
  // A different name or AVNR after the reload means the record went to another examinee, and
  // nothing is written.
  if (!loaded_.isSet() || loaded_.name() != who.name() || loaded_.avnr() != who.avnr())
    return false;  // gone: the window said so
  // The record is now of another trade: the window refused it (and said so);
  // entries computed with this trade's weights are never saved into it.
  if (refused_) return false;
  // _LTURN keeps PRUEFCHANGE out while examiners are written back.
  const bool turn = _LTURN;
  _LTURN = true;
  for (int k = 1; k <= 3; ++k)
    if (typed.examiners.value(k - 1) != atLoad.examiners.value(k - 1)) examinerBox(k)->setEditText(typed.examiners[k - 1]);
  _LTURN = turn;
  for (qsizetype i = 0; i < pages_.size() && i < typed.fields.size() && i < atLoad.fields.size(); ++i) {
    ENTRYPAGE* p = pages_[i];
    bool changed = false;
    // A box is clicked instead of set so that the page's own click handling runs; boxes now
    // disabled are skipped.
    for (auto it = typed.boxes[i].begin(); it != typed.boxes[i].end(); ++it)
      if (atLoad.boxes[i].value(it.key()) != it.value())
        if (QCheckBox* b = p->box(it.key()); b && b->isEnabled() && b->isChecked() != it.value()) {
          b->click();
          changed = true;
        }
    for (int n = 1; n <= p->pointFields() && n <= typed.fields[i].size(); ++n) {
      QLineEdit* f = p->field(n);
      const QString& value = typed.fields[i][n - 1];
      if (!f || value == atLoad.fields[i].value(n - 1) || f->text() == value) continue;
      // The field alone: the neighbours the page writes with it keep their text.
      p->SLEUPDATE(QStringLiteral("SLE%1").arg(n), {value, p->field(n + 1) ? p->field(n + 1)->text() : QString(),
                                                    p->field(n + 2) ? p->field(n + 2)->text() : QString()});
      changed = true;
    }
    // Only pages that took a value recompute, with their edit handling first.
    if (changed) {
      p->EDITCHANGE();
      p->RECHNENEU(true);
    }
  }
  G().GLGEAENDERT = true;
  enable(QStringLiteral("PSHSAVE"), !saveBlocked());
  return false;
}

// The notice is modal, so the record may be moved while it is shown; the reload finds it again.
// The flag is cleared a second time because the reload and the examiner step run code that can set
// it.
void EntryFrame::afterSave(bool reload) {
  SPOT_WND spot(this, QStringLiteral("Speichern"), QStringLiteral("Geänderte Daten wurden gespeichert !"));
  spot.SHOW(desktop::Dialog::Modal);
  G().GLGEAENDERT = false;
  _LCLEAR = false;
  // The examinee saved, wherever a colleague's pack during the notice put it.
  if (reload) reloadLoaded();
  addUnknownExaminers();
  G().GLGEAENDERT = false;
  G().GLDATENGEAENDERT = true;
  enable(QStringLiteral("PSHSUCH"), true);
}

// Appends the search strip's controls to t in creation order. Labels get no name and id -1.
// Examiner combos use ids cbex1, cbex1+1 and cbex1+2 and sit 13 units apart; they accept typing
// without adding it to the list. SLE3 and PSHSET start disabled; PSHSET becomes active through the
// SLE3 handlers in wireFrame.
void EntryFrame::addSearchControls(desktop::ControlTable& t, const FrameControlIds& ids) {
  using desktop::ControlKind;
  namespace CS = desktop::ControlStyle;
  auto add = [&](const QString& name, int id, ControlKind kind, int x, int y, int w, int h, const QString& text = QString(),
                 unsigned style = 0, std::function<QWidget*(QWidget*)> make = {}) {
    t.append({name, id, kind, x, y, w, h, text, style, std::move(make)});
  };
  auto label = [&](int x, int y, int w, const QString& text) {
    add(QString(), -1, ControlKind::Text, x, y, w, 11, text, CS::VCenter);
  };
  add(QStringLiteral("GRPPRUEFLING"), -1, ControlKind::Group, 4, 1, 268, 46, QStringLiteral("Prüfling"));
  label(8, 10, 30, QStringLiteral("Name"));
  add(QStringLiteral("SLE1"), ids.sle1, ControlKind::Edit, 40, 10, 120, 12);
  label(8, 26, 30, QStringLiteral("Prüf-Nr."));
  add(QStringLiteral("SLE2"), ids.sle2, ControlKind::Edit, 40, 26, 34, 12);
  label(80, 26, 18, QStringLiteral("Jahr"));
  add(QStringLiteral("DTP2"), ids.dtp2, ControlKind::Date, 98, 26, 40, 12);
  add(QStringLiteral("CHK2"), ids.chk2, ControlKind::Check, 142, 26, 60, 12, QStringLiteral("SOMMER [W]"));
  add(QStringLiteral("PSHJAHR"), ids.pshjahr, ControlKind::Button, 204, 26, 24, 12, QStringLiteral("Jahr"));
  add(QStringLiteral("PSHSUCH"), ids.pshsuch, ControlKind::Button, 232, 8, 36, 32, QStringLiteral("Suchen"));
  add(QStringLiteral("GRPPRUEFER"), -1, ControlKind::Group, 276, 1, 240, 46, QStringLiteral("Prüfer 1-3"));
  label(280, 10, 22, QStringLiteral("Name"));
  auto combo = [](QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
  };
  for (int k = 0; k < 3; ++k)
    add(QStringLiteral("CBEX%1").arg(k + 1), ids.cbex1 + k, ControlKind::Custom, 302, 8 + 13 * k, 112, 12, QString(), 0,
        combo);
  add(QStringLiteral("SLE3"), ids.sle3, ControlKind::Custom, 420, 8, 30, 12, QString(), CS::Disabled,
      [](QWidget* parent) { return new SLEFRAGEZEICHEN(parent); });
  add(QStringLiteral("PSHSET"), ids.pshset, ControlKind::Button, 454, 8, 58, 12, QStringLiteral("Prüfer-Set"), CS::Disabled);
}

// Requires the controls from addSearchControls and the captions TXT300, TXT301 and TXT119 to
// exist, since their pointers are used unchecked. The number and set-code fields take at most 5
// characters, the name 50; the year picker shows only the year.
void EntryFrame::styleFrame() {
  for (const char* name : {"SLE1", "SLE2", "SLE3"}) markWritable(control(QLatin1String(name)));
  edit(QStringLiteral("SLE1"))->setMaxLength(50);
  edit(QStringLiteral("SLE2"))->setMaxLength(5);
  edit(QStringLiteral("SLE3"))->setMaxLength(5);
  edit(QStringLiteral("SLE3"))->setToolTip(QStringLiteral("? = Liste der Prüfergruppen"));
  for (int k = 1; k <= 3; ++k) desktop::setBackground(examinerBox(k), G().GOBRUSHGELB);
  yearPicker()->setDisplayFormat(QStringLiteral("yyyy"));
  yearPicker()->setCalendarPopup(false);
  for (const char* n : {"TXT300", "TXT301", "TXT119"}) {
    QPalette p = text(QLatin1String(n))->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    text(QLatin1String(n))->setPalette(p);
  }
  QFont bold(QStringLiteral("Arial"), 8);
  bold.setBold(true);
  text(QStringLiteral("TXT119"))->setFont(bold);
  setCaption(QStringLiteral("TXT300"), QStringLiteral("Prüfling auswählen"));
  setCaption(QStringLiteral("TXT301"), QStringLiteral("Prüfer auswählen/eingeben"));
}

// textEdited and clicked fire only on user input, so filling from code does not set _NWAHL or run
// BUTTONCLICK; SLE3's textChanged is the one signal that also follows code. Date changes while
// _LTURN is set are ignored.
void EntryFrame::wireFrame() {
  for (const char* name : {"SLE1", "SLE2", "SLE3"})
    if (QLineEdit* e = edit(QLatin1String(name)))
      connect(e, &QLineEdit::textEdited, this, [this, n = QString::fromLatin1(name)] { EDITCHANGE(n); });
  for (int k = 1; k <= 3; ++k)
    if (QComboBox* b = examinerBox(k))
      connect(b, &QComboBox::editTextChanged, this, [this, k] { EDITCHANGE(QStringLiteral("CBEX%1").arg(k)); });
  // SLE3 emptied or filled from code switches the set button as typing does.
  if (QLineEdit* e = edit(QStringLiteral("SLE3")))
    connect(e, &QLineEdit::textChanged, this, [this](const QString& t) {
      enable(QStringLiteral("PSHSET"), !t.isEmpty());
      _LSET = !t.isEmpty();
    });
  for (const char* name : {"CHK1", "CHK2"})
    if (auto* c = controlAs<QCheckBox>(QLatin1String(name)))
      connect(c, &QCheckBox::clicked, this, [this, n = QString::fromLatin1(name)] { BUTTONCLICK(n); });
  if (QDateEdit* d = yearPicker())
    connect(d, &QDateEdit::dateChanged, this, [this] {
      if (!_LTURN) DATETIMESELECTIONCHANGED();
    });
  connect(TAB(), &QTabWidget::currentChanged, this, [this](int i) { TABSELECT(i); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHSUCH"), [this] { PSHSUCH(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHCLEAR"), [this] { PSHCLEAR(false); });
  onClick(QStringLiteral("PSHJAHR"), [this] { PSHJAHR(); });
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHNOTIZ"), [this] { PSHNOTIZ(); });
  onClick(QStringLiteral("PSHERFMODUS"), [this] { PSHERFMODUS(); });
  onClick(QStringLiteral("PSHSET"), [this] { PSHSET(false); });
}

// ---------------------------------------------------------------- shell

namespace {
// A shell offering ChildWindowHost takes the child itself; otherwise the installed registry, if
// any, is told, provided the shell is a Window.
void registerChild(EntryFrame* child, bool add) {
  if (auto* host = shellOffering<ChildWindowHost>(child)) {
    if (add) host->REGISTERCHILD(child);
    else host->UNREGISTERCHILD(child);
  } else if (registrySlot()) {
    if (auto* shell = dynamic_cast<Window*>(desktop::findShell(child))) registrySlot()(shell, child, add);
  }
}
} // namespace

// Both steps are guarded by their own flag, so repeated calls register once and reduce the main
// menu once.
void EntryFrame::registerWithShell() {
  if (!registered_) {
    registerChild(this, true);
    registered_ = true;
  }
  if (!menuReduced_) {
    if (ShellServices* shell = SHELLSERVICES(this)) shell->HAUPTMENUE(false);
    menuReduced_ = true;
  }
}

void EntryFrame::unregisterFromShell() {
  if (registered_) {
    registerChild(this, false);
    registered_ = false;
  }
  if (menuReduced_) {
    if (ShellServices* shell = SHELLSERVICES(this)) shell->HAUPTMENUE(true);
    menuReduced_ = false;
  }
}

// ---------------------------------------------------------------- period

QString EntryFrame::periodText() const {
  // Year from the picker, or today's when it is missing, plus the season: 2024 with CHK2 checked
  // gives "2024WI".
  const QDateEdit* d = yearPicker();
  const auto* season = controlAs<QCheckBox>(QStringLiteral("CHK2"));
  return QString::number(d ? d->date().year() : base::today().year()) +
         (season && season->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO"));
}

void EntryFrame::seasonCaption() {
  if (auto* c = controlAs<QCheckBox>(QStringLiteral("CHK2")))
    c->setText(c->isChecked() ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
}

// The range runs from 1 January of the earliest year to 3650 days after today. Any period not
// ending in "SO" checks the winter box.
void EntryFrame::showPeriodControls(const QString& period, const QString& earliest) {
  const bool turn = _LTURN;
  _LTURN = true;  // the picker's change signal is no user's choice
  if (QDateEdit* d = yearPicker()) {
    d->setDateRange(QDate(earliest.left(4).toInt(), 1, 1), base::today().addDays(3650));
    d->setDate(QDate(period.left(4).toInt(), 1, 1));
  }
  if (auto* c = controlAs<QCheckBox>(QStringLiteral("CHK2"))) c->setChecked(period.right(2) != u"SO");
  seasonCaption();
  _LTURN = turn;
}

// "2023SO" shows "SOMMER 2023"; every other suffix shows "WINTER 2023".
void EntryFrame::showPeriodCaption(const QString& period) {
  setCaption(QStringLiteral("TXT100"),
             (period.endsWith(u"SO") ? QStringLiteral("SOMMER") : QStringLiteral("WINTER")) + u' ' + period.left(4));
}

void EntryFrame::showRecordCount() {
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return;
  records::CloseDevudazi closer;
  setCaption(QStringLiteral("TXT26"), QString::number(G().GODEVUDAZI->recCount()));
}

// The shown caption such as "SOMMER 2023", not the six-character code that the global qv::ZEITRAUM
// in openingPeriod gives.
QString EntryFrame::ZEITRAUM() const {
  const QLabel* l = text(QStringLiteral("TXT100"));
  return l ? l->text() : QString();
}

// Seven values in this order: name, exam number, examiners 1 to 3, shown period caption, AVNR.
QStringList EntryFrame::DEVUDAZI() const {
  return {edit(QStringLiteral("SLE1"))->text(), edit(QStringLiteral("SLE2"))->text(), examiner(1), examiner(2),
          examiner(3), ZEITRAUM(), _CAVNR};
}

void EntryFrame::DATETIMESELECTIONCHANGED() { enable(QStringLiteral("PSHJAHR"), true); }

// The period is checked against its weighting file before the window is cleared. On failure the
// controls go back to the caption's period: "WINTER 2022" gives section "2022" plus "WI" =
// "2022WI". An empty caption gives just "SO", whose size is not 6, so nothing is reset then.
// _LTURN stays set through the clear and SETUP, and is dropped on both exits.
void EntryFrame::PSHJAHR() {
  const QString period = periodText();
  // A period without weighting file is refused before anything is cleared:
  // the check has said why, the previous period comes back.
  if (!grading::checkWeightFile(gradingContext(), period, part2(), QString(), periodWithA(period))) {
    const QString shown = ZEITRAUM();
    const QString previous = shown.section(u' ', 1, 1) + (shown.startsWith(u"WINTER") ? QStringLiteral("WI") : QStringLiteral("SO"));
    if (previous.size() == 6) {
      const bool turn = _LTURN;
      _LTURN = true;
      if (QDateEdit* d = yearPicker()) d->setDate(QDate(previous.left(4).toInt(), 1, 1));
      if (auto* c = controlAs<QCheckBox>(QStringLiteral("CHK2"))) c->setChecked(previous.endsWith(u"WI"));
      seasonCaption();
      _LTURN = turn;
    }
    return;
  }
  _LTURN = true;
  enable(QStringLiteral("PSHJAHR"), false);
  PSHCLEAR(false);
  if (G().GLGEAENDERT) {
    // The entries could not be saved: they stay, and so does the period.
    enable(QStringLiteral("PSHJAHR"), true);
    _LTURN = false;
    return;
  }
  // periodChecked_ is true only while SETUP runs with the period already checked above.
  periodChecked_ = true;
  SETUP(period);
  periodChecked_ = false;
  if (QLineEdit* e = edit(QStringLiteral("SLE2"))) e->setFocus(Qt::OtherFocusReason);
  _LTURN = false;
}

// ---------------------------------------------------------------- events

void EntryFrame::keyPressEvent(QKeyEvent* event) {
  // Return and Enter both go to ENTER and are accepted, so Dialog::keyPressEvent never sees them.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    ENTER();
    event->accept();
    return;
  }
  Dialog::keyPressEvent(event);  // Esc: PSHCANCEL
}

// A typed set code comes first. Otherwise a search runs only after a search field was edited
// (_NWAHL set by EDITCHANGE): the window is cleared keeping the typed criterion, then searched. A
// plain Enter with nothing edited does nothing.
void EntryFrame::ENTER() {
  if (_LSET && !edit(QStringLiteral("SLE3"))->text().isEmpty()) {
    PSHSET(false);
    return;
  }
  if (_NWAHL != 0) {
    PSHCLEAR(true);
    PSHSUCH();
    _NWAHL = 0;
  }
}

// The first character typed into name or number empties the other field, so a search uses one
// criterion; findExaminee searches by name only while the number is empty. Every examiner edit
// marks the entries as changed.
void EntryFrame::EDITCHANGE(const QString& name) {
  if (name == u"SLE1") {
    _NWAHL = 1;
    if (edit(QStringLiteral("SLE1"))->text().size() == 1) edit(QStringLiteral("SLE2"))->clear();
  } else if (name == u"SLE2") {
    _NWAHL = 2;
    if (edit(QStringLiteral("SLE2"))->text().size() == 1) edit(QStringLiteral("SLE1"))->clear();
  } else if (name == u"SLE3") {
    const bool filled = !edit(QStringLiteral("SLE3"))->text().isEmpty();
    enable(QStringLiteral("PSHSET"), filled);
    _LSET = filled;
  } else if (name.startsWith(u"CBEX")) {
    G().GLGEAENDERT = true;
    PRUEFCHANGE();
    showExaminerHint();
  }
}

// CHK1 sets the global GLRECHNEN; a season click only offers the Jahr button again, and the period
// changes only when it is pressed.
void EntryFrame::BUTTONCLICK(const QString& name) {
  if (name == u"CHK1") {
    G().GLRECHNEN = controlAs<QCheckBox>(name)->isChecked();
  } else if (name == u"CHK2") {
    seasonCaption();
    enable(QStringLiteral("PSHJAHR"), true);
  }
}

void EntryFrame::changeEvent(QEvent* event) { Dialog::changeEvent(event); }

// Printing is refused while entries are pending, and the loaded examinee is first found again so
// _NRECNO is current. A shell offering DruckenHost prints; otherwise the shell window is passed to
// ergebnisliste::DRUCKEN.
void EntryFrame::PSHDRUCK() {
  if (G().GLGEAENDERT) {
    desktop::interaction().message(this, QStringLiteral("Hinweis"), changedNotice(),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    return;
  }
  // The examinee loaded, wherever a colleague's pack has put it.
  if (!placeLoadedExaminee()) return;
  if (auto* host = shellOffering<DruckenHost>(this)) host->DRUCKEN(_NRECNO, periodText(), part2());
  else if (auto* shell = dynamic_cast<Window*>(desktop::findShell(this))) qv::ergebnisliste::DRUCKEN(shell, _NRECNO, periodText(), part2());
}

// The memo is set up by key when an examinee is loaded, else by _NRECNO; a positive record number
// from the memo replaces _NRECNO.
void EntryFrame::PSHNOTIZ() {
  // The note of the examinee loaded, wherever a colleague's pack has put it.
  MEMO_WND memo(this);
  const bool ready = loaded_.isSet() ? memo.SETUP(loaded_) : memo.SETUP(_NRECNO);
  if (loaded_.isSet() && memo.recordNumber() > 0) _NRECNO = memo.recordNumber();
  if (ready) memo.SHOW(desktop::Dialog::Modal);
  else memo.ENDDIALOG(0);
}

// n 0 hides the marker; any other value shows it red. autoFillBackground is needed because a
// QLabel does not paint its Window colour otherwise.
void EntryFrame::MACHROT(int n) {
  QLabel* marker = text(QStringLiteral("TXT500"));
  if (!marker) return;
  if (n == 0) {
    marker->setVisible(false);
    return;
  }
  desktop::setBackground(marker, G().GOBRUSHROT, QPalette::Window);
  marker->setAutoFillBackground(true);
  marker->setVisible(true);
}

// An installed opener replaces ERFMOD_WND. Either way the mode caption is refreshed and the
// keyboard goes back to the current page.
void EntryFrame::PSHERFMODUS() {
  if (auto open = entry::modeDialogOpener()) {
    open(this);
  } else {
    ERFMOD_WND mode(this);
    if (mode.SETUP()) mode.SHOW(desktop::Dialog::Modal);
    else mode.ENDDIALOG(0);
  }
  UPDATEERFMODUS();
  if (auto* p = qobject_cast<ENTRYPAGE*>(TAB()->currentWidget())) p->SETTABFOCUS();
}

void EntryFrame::UPDATEERFMODUS() { setCaption(QStringLiteral("TXT50"), G().GCERFASSMODUS); }

void EntryFrame::ICONIZECHILD() { showMinimized(); }
void EntryFrame::RESIZECHILD() { showNormal(); }

void EntryFrame::setUPDATESLE2(const QString& examNumber) { edit(QStringLiteral("SLE2"))->setText(examNumber); }
// A plain number drops any key; setSUCHKEY sets both, so placeRecord searches by key and uses the
// number only when no key is set.
void EntryFrame::setSUCHRECNO(std::uint32_t recno) {
  _NRECNOSUCH = recno;
  pendingKey_.forget();
}
void EntryFrame::setSUCHKEY(const records::LoadedExaminee& key) {
  pendingKey_ = key;
  _NRECNOSUCH = key.recNo();
}

void EntryFrame::ENABLERECHNE() { enable(QStringLiteral("PSHRECHNE"), true); }

// ---------------------------------------------------------------- examiners

void EntryFrame::LADEPRUEFER() {
  // Group 1 to 3 fills that examiner's list; any other group value puts the name into all three.
  // Records are read in INPRNAME order. Typed text survives the refill, and signals are blocked so
  // the refill marks nothing as changed.
  QStringList lists[3];
  if (OPENDB(QStringLiteral("PRUEFER"))) {
    records::CloseSlot closer(G().GOPRUEFER);
    xbase::Table& t = *G().GOPRUEFER;
    t.openTag(G().GCDATENPFAD + QStringLiteral("INPRNAME"));
    t.setOrder(QStringLiteral("INPRNAME"));
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.deleted()) continue;
      const QString name = t.getString(QStringLiteral("PRNAME")).trimmed();
      const QString group = t.getString(QStringLiteral("GRUPPE")).trimmed();
      if (group == u"1") lists[0] << name;
      else if (group == u"2") lists[1] << name;
      else if (group == u"3") lists[2] << name;
      else for (auto& l : lists) l << name;
    }
  }
  const bool turn = _LTURN;
  _LTURN = true;
  for (int k = 1; k <= 3; ++k) {
    QComboBox* b = examinerBox(k);
    if (!b) continue;
    const QString keep = b->currentText();
    const QSignalBlocker block(b);
    b->clear();
    b->addItems(lists[k - 1]);
    b->setEditText(keep);
  }
  _LTURN = turn;
}

void EntryFrame::SETCB(bool on) {
  for (int k = 1; k <= 3; ++k) enable(QStringLiteral("CBEX%1").arg(k), on);
}

// Returns true when something is wrong: fewer than three names, or a duplicate pair. Each
// duplicate pair gets its own message; "Meier" and " MEIER " count as the same.
bool EntryFrame::PRUEFCBEX() {
  auto say = [this](const QString& t) {
    desktop::interaction().message(this, QStringLiteral("Prüfer"), t,
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
  };
  const QString p1 = examiner(1), p2 = examiner(2), p3 = examiner(3);
  if (p1.trimmed().isEmpty() || p2.trimmed().isEmpty() || p3.trimmed().isEmpty()) {
    say(QStringLiteral("Es müssen 3 Prüfer erfasst sein !"));
    return true;
  }
  // The same examiner in another case is still the same examiner.
  auto same = [](const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; };
  bool bad = false;
  if (same(p1, p2)) say(QStringLiteral("Prüfernamen 1 und 2 sind identisch !")), bad = true;
  if (same(p2, p3)) say(QStringLiteral("Prüfernamen 2 und 3 sind identisch !")), bad = true;
  if (same(p1, p3)) say(QStringLiteral("Prüfernamen 1 und 3 sind identisch !")), bad = true;
  return bad;
}

// Ignored while _LTURN is set. Save is offered only with a search criterion, three examiners,
// pending changes, a loaded record and no block. Otherwise the button is switched off only when
// nothing is pending.
void EntryFrame::PRUEFCHANGE() {
  if (_LTURN) return;
  const bool search = !edit(QStringLiteral("SLE1"))->text().isEmpty() || !edit(QStringLiteral("SLE2"))->text().isEmpty();
  const bool examiners = !examiner(1).isEmpty() && !examiner(2).isEmpty() && !examiner(3).isEmpty();
  if (search && examiners) {
    enable(QStringLiteral("PSHSAVE"), G().GLGEAENDERT && _NRECNO != 0 && !saveBlocked());
    return;
  }
  if (!G().GLGEAENDERT) enable(QStringLiteral("PSHSAVE"), false);
}

// fromField true opens the installed set list, if any; false looks up the code typed in SLE3 and
// applies it. Part 2 drops _LSET each time.
void EntryFrame::PSHSET(bool fromField) {
  enable(QStringLiteral("PSHSET"), false);
  if (part2()) _LSET = false;
  if (fromField) {
    if (auto open = entry::setListOpener()) open(*this);
    return;
  }
  UPDATESET(PRUEFERSET(edit(QStringLiteral("SLE3"))->text()));
}

// Each row holds a name and its group. The examiners are emptied first and the flag reset; with no
// name at all the clerk is told, SLE3 emptied and the set list opened. Rows whose group is outside
// 1 to 3 are skipped.
void EntryFrame::UPDATESET(const QVector<QStringList>& set) {
  for (int k = 1; k <= 3; ++k)
    if (QComboBox* b = examinerBox(k)) b->setEditText(QString());
  G().GLGEAENDERT = false;
  bool any = false;
  for (const QStringList& row : set) any = any || !row.value(0).isEmpty();
  if (!any) {
    desktop::interaction().message(this, QStringLiteral("Hinweis"),
                                   QStringLiteral("keine Prüfer mit dieser SET-Kennung gefunden !"),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    edit(QStringLiteral("SLE3"))->clear();
    PSHSET(true);
    return;
  }
  for (const QStringList& row : set) {
    const int group = row.value(1).toInt();
    if (group >= 1 && group <= 3)
      if (QComboBox* b = examinerBox(group)) b->setEditText(row.value(0));
  }
  G().GLGEAENDERT = true;
  PRUEFCHANGE();
}

// ---------------------------------------------------------------- search

bool EntryFrame::pickExaminee(const QString& period) {
  // A typed name or number skips the picker and returns true. Otherwise the picker runs and the
  // result is whether it left an exam number in SLE2.
  if (!edit(QStringLiteral("SLE1"))->text().isEmpty() || !edit(QStringLiteral("SLE2"))->text().isEmpty())
    return true;
  pendingKey_.forget();
  if (auto open = entry::pickerOpener()) open(*this, period, part2());
  return !edit(QStringLiteral("SLE2"))->text().isEmpty();
}

// The key is the upper-cased name, or period plus number, for example "2023SO" and "123" give
// "2023SO123". Rows are read from the seek onward until the first record whose value no longer
// matches. A name is a prefix: "MEI" matches "MEIER" and "MEISTER". Name hits from another period
// are skipped; closed records get a leading '*'. One hit is returned directly; several open a
// list, and the last row is taken unless the list leaves _NRECNOSUCH nonzero. Zero means nothing
// found, and the fields are emptied.
std::uint32_t EntryFrame::findExaminee(xbase::Table& t, const SearchPart& part, const QString& period) {
  // A search of this moment in the open table: no key handed over counts.
  pendingKey_.forget();
  const bool byName = edit(QStringLiteral("SLE2"))->text().isEmpty();
  const QString key = byName ? trimmedUpper(edit(QStringLiteral("SLE1"))->text())
                             : period + edit(QStringLiteral("SLE2"))->text().trimmed();
  auto notFound = [this](const QString& message) {
    desktop::interaction().message(this, QStringLiteral("Suche"), message,
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
    edit(QStringLiteral("SLE1"))->clear();
    edit(QStringLiteral("SLE2"))->clear();
  };
  t.setOrder(byName ? QStringLiteral("INNAME") : part.tag);
  if (key.isEmpty() || !t.seek(key)) {
    notFound(QStringLiteral("Datensatz mit Suchbegriff >") + key + QStringLiteral("< nicht gefunden !"));
    return 0;
  }
  LVRows rows;
  for (; !t.eof(); t.skip()) {
    const QString value = byName ? trimmedUpper(t.getString(QStringLiteral("NAME"))).left(key.size())
                                 : t.getString(part.periodField) + t.getString(part.numberField).trimmed();
    if (value != key) break;
    if (byName && t.getString(part.periodField) != period) continue;
    const QString avnr = t.getString(QStringLiteral("AVNR")).trimmed();
    const QString wh = t.getString(QStringLiteral("WH"));
    rows.append({t.getLogical(part.closedField) ? u'*' + avnr : avnr, t.getString(QStringLiteral("NAME")).trimmed(),
                 t.getString(part.numberField).trimmed(), wh.right(1), wh.left(1), QString::number(t.recNo())});
  }
  if (rows.isEmpty()) {
    notFound(QStringLiteral("Editierbaren Datensatz mit Suchbegriff >") + key + QStringLiteral("< im Zeitraum ") +
             period + QStringLiteral(" nicht gefunden !\r\nSuchen Sie ggf. über den Suchbutton im Prüflings-Dialog."));
    return 0;
  }
  if (rows.size() == 1) return rows.first().last().toUInt();
  const LVColumns columns = {{QStringLiteral("AVNr"), QStringLiteral("AVNR"), 6},
                             {QStringLiteral("Name"), QStringLiteral("NAME"), 16},
                             {QStringLiteral("Prüfnr."), QStringLiteral("PNR"), 4},
                             {QStringLiteral("WH"), QStringLiteral("WH"), 4},
                             {QStringLiteral("Teil"), QStringLiteral("TL"), 4}};
  AUSWAHL_WND list(this);
  _NRECNOSUCH = 0;
  list.SETUP(columns, rows,
             QStringLiteral("Prüflinge mit Suchbegriff >") + key + QStringLiteral("< ") +
                 (byName ? QStringLiteral("mit gleichem Namensteil")
                         : QStringLiteral("mit der selben Prüfnummer im selben Zeitraum")) +
                 QStringLiteral(" gefunden\r\nBei ESC oder Window-schließen wird der letzte Eintrag gewählt\r\n"
                                "* = Datensatz gesperrt, editieren nicht mehr möglich"));
  list.SHOW(desktop::Dialog::Modal);
  return _NRECNOSUCH != 0 ? _NRECNOSUCH : rows.last().last().toUInt();
}

int EntryFrame::countTaskTables(const QString& part, const QString& period) const {
  // The folder is data path, period, "/Tabellen/", trade, "_", TAB_BERUF and a trailing slash.
  const QString folder = G().GCDATENPFAD + period + QStringLiteral("/Tabellen/") + G().GCBERUF + u'_' + TAB_BERUF() + u'/';
  const QVector<DirEntry> files = HOLETABELLEN(part, period, folder);
  if (files.isEmpty()) return 0;
  // The examinee's tables by the rule that renaming and deletion use: the name
  // ends in "_" + name and training-contract number joined by Chr(127), so a
  // namesake whose number merely begins with the same digits is not counted.
  const QString stem = records::tableNamePart(edit(QStringLiteral("SLE1"))->text(), _CAVNR);
  int n = 0;
  for (const DirEntry& f : files)
    if (records::isExamineeTable(f.name, stem)) ++n;
  return n;
}

// ---------------------------------------------------------------- examiners after a save

bool EntryFrame::knownExaminer(xbase::Table& pruefer, const QString& name) {
  if (name.isEmpty()) return true;
  if (!pruefer.seek(name)) return false;
  const QString found = trimmedUpper(pruefer.getString(QStringLiteral("PRNAME")));
  // A name cut to the 20 characters of an examiner field stands for the
  // known name it begins.
  constexpr int kExaminerWidth = 20;
  return found == name || name.size() >= kExaminerWidth;
}

// Each examiner not found is offered for adding under group k, so examiner 2 is stored with GRUPPE
// "2". Returns true when at least one was added, and then reloads the combo lists; false also when
// the database cannot be opened.
bool EntryFrame::addUnknownExaminers() {
  bool added = false;
  if (!OPENDB(QStringLiteral("PRUEFER"))) return false;
  {
    records::CloseSlot closer(G().GOPRUEFER);
    xbase::Table& t = *G().GOPRUEFER;
    t.openTag(G().GCDATENPFAD + QStringLiteral("INPRNAME"));
    t.setOrder(QStringLiteral("INPRNAME"));
    for (int k = 1; k <= 3; ++k) {
      const QString typed = examiner(k);
      const QString name = trimmedUpper(typed);
      if (knownExaminer(t, name)) continue;
      if (desktop::interaction().message(
              this, QStringLiteral("Anfrage"),
              QStringLiteral("Es soll ein in der Prüfer-Datenbank nicht bekannter Prüfer >\r\n") + name +
                  QStringLiteral("\r\ngespeichert werden.\r\nMöchten Sie diesen Prüfer in die Datenbank übernehmen ?"),
              desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes)
        continue;
      // The new record is filled under the lock of its append, so that no
      // empty examiner stays behind.
      bool ok = false;
      if (LOCK(this, &t, QStringLiteral("F"))) {
        if (t.appendBlank()) {
          ok = t.putString(QStringLiteral("PRNAME"), typed.trimmed()) &&
               t.putString(QStringLiteral("GRUPPE"), QString::number(k));
          if (!ok) t.deleteRecord();
        }
        t.unlock();
      }
      if (ok) added = true;
      else
        desktop::interaction().message(this, QStringLiteral("Prüfer"),
                                       QStringLiteral("Der Prüfer >") + name +
                                           QStringLiteral("< konnte nicht in die Prüfer-Datenbank übernommen werden !"),
                                       desktop::Style::OkOnly | desktop::Style::IconExclamation);
    }
  }
  if (added) LADEPRUEFER();
  return added;
}

} // namespace qv
