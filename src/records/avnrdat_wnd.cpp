/*
 * Dialog that carries an examinee's points, and optionally the examinee's tables, from a record
 * with an old contract number (AVNR) to one with a new number, or couples two records. The user
 * goes step by step. PSHPRUEFLALT picks and checks the old record (_NRECNO1, oldKey_).
 * PSHPRUEFLNEU or PSHMANUELL supplies the new one, either as a record (_NRECNO2, newKey_) or as a
 * typed number with _LNEU. PSHOK or PSHDATEN then hand a records::CarryOver request to
 * records::UEBERNAHME, and PSHMERGE couples records through checkCoupling and KOPPELN. pick sets
 * _NMODUS before the picker runs, so the picker's answers through setUPDATE1 and setSUCHKEY land
 * on the right side. The labels the steps fill carry the state later steps compare and send.
 */
#include "records/avnrdat_wnd.h"
#include "grading/passdecision.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "records/avnrwechsel.h"
#include "records/examineelist.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// Empty until setAvnrPicker installs a function; while empty, pick opens the real search window.
AvnrPicker& pickerHook() {
  static AvnrPicker hook;
  return hook;
}
// The window texts contain umlauts, so literals are read as UTF-8.
QString S(const char* s) { return QString::fromUtf8(s); }
const char* const kFirstHint = "Wählen Sie zuerst den Prüflings-Datensatz mit der alten AV-Nummer.";
const char* const kOkHint = "Die Daten-Übernahme kann jetzt mit Klick auf den OK-Button ausgeführt werden.";
const char* const kTypeHint = "Tragen Sie die neue AV-Nummer (min. 4 stellig) in das Feld AVNR (gelbes Control) ein.";
const char* const kRecalc =
    "Bitte berechnen Sie vorsorglich im Teil 1- und Teil 2-Dialog des neuen Datensatzes die Werte neu, da "
    "möglicherweise andere Wichtungen greifen.";
const char* const kFailed = "Die Daten aus dem vorherigen Datensatz konnten nicht in den neuen Datensatz übernommen werden.";
// A pair differs unless the old text begins with the new one; an empty new text never differs.
// Both are trimmed: the picker hands over names padded to the field's width,
// a record loaded by number gives them trimmed, and both roads must agree.
bool differs(const QString& oldText, const QString& newText) {
  // Examples: old "Adler" with new "Adl" does not differ, with "Adlerin" it differs, and an empty
  // new text never differs. A name padded to 40 characters compares as its trimmed form.
  const QString o = oldText.trimmed(), n = newText.trimmed();
  return !n.isEmpty() && !o.startsWith(n);
}
} // namespace

// An empty function restores the real search window.
void setAvnrPicker(AvnrPicker picker) { pickerHook() = std::move(picker); }

void AVNRWECHSEL(Window* owner) {
  AVNRDAT_WND w(owner);
  // SETUP as written always answers true, so the dialog is shown modal.
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG(0);
}

AVNRDAT_WND::AVNRDAT_WND(Window* owner)
    : Dialog(owner, QStringLiteral("AVNRDat_wnd"), S("Datenübernahme bei Wechsel der AVNR"), QSize(395, 257)) {
  // Only the title hint is kept among the customized hints, which leaves out the default title-bar
  // buttons; closing goes through the Ende button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const unsigned off = CS::Disabled, mid = CS::AlignCenter;
  // T builds a label, C a check box that starts disabled and 12 high, and B a button with the
  // given style. The check boxes stay display-only until code enables them.
  auto T = [](const char* n, int id, int x, int y, int w, int h, unsigned st = 0, const char* t = "") {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  auto C = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, 12, QString::fromUtf8(t),
                                CS::Disabled, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  buildControls({
      {QStringLiteral("GB1"), 130, ControlKind::Group, 6, 6, 380, 104,
       S(" 1. Wählen Sie zuerst den Prüflings-Datensatz der in eine andere AV-Nummer übernommen werden soll. "), 0, {}},
      {QStringLiteral("GB2"), 131, ControlKind::Group, 6, 116, 380, 105,
       S(" 2. Wählen Sie nach Freigabe den neuen Prüflings-Datensatz mit neuer AV-Nummer.  "), 0, {}},
      T("LBL120", 120, 20, 24, 38, 12, 0, "Name"), T("TXT1", 111, 60, 24, 180, 12),
      T("LBL121", 121, 246, 24, 32, 12, 0, "AV-Nr."), T("TXT2", 112, 280, 24, 93, 12),
      T("LBL122", 122, 20, 36, 38, 12, 0, "Beruf"), T("TXT10", 114, 60, 36, 180, 13),
      T("LBL143", 143, 246, 36, 32, 12, 0, "Pers-Nr."), T("TXT4", 144, 280, 36, 93, 13),
      T("LBL139", 139, 20, 49, 38, 12, 0, "Satz-Nr."), T("TXT14", 141, 60, 49, 40, 12, mid),
      T("LBL124", 124, 246, 49, 45, 12, 0, "Zeitraum T1"), T("TXT11", 115, 293, 49, 47, 12, mid),
      T("LBL125", 125, 246, 61, 45, 12, 0, "Zeitraum T2"), T("TXT12", 116, 293, 61, 47, 12, mid),
      C("CHK7", 110, 180, 55, 60, "Wiederholer"),
      C("CHK1", 107, 20, 67, 93, "Teil 1 Daten vorhanden"),
      T("TXT9", 137, 140, 73, 86, 13, mid, "Hilfe mit F1-Taste"),
      C("CHK3", 108, 20, 80, 93, "Teil 2 Daten vorhanden"),
      C("CHK5", 109, 20, 92, 93, "Tabellen vorhanden"), T("TXT13", 136, 113, 92, 20, 12, mid),
      B("PSHMERGEDIALOG", 147, 166, 92, 100, 12, "Verknüpfungsfolge anzeigen", off),
      B("PSHPRUEFLALT", 102, 286, 92, 94, 12, "Prüfling mit alter AVNR", 0),
      T("LBL129", 129, 20, 135, 38, 12, 0, "Name"), T("TXT3", 113, 60, 135, 180, 12),
      T("LBL123", 123, 246, 135, 32, 12, 0, "AVNR"),
      {QStringLiteral("SLE1"), 133, ControlKind::Edit, 280, 135, 93, 12, QString(), 0, {}},
      T("LBL128", 128, 20, 147, 38, 12, 0, "Beruf"), T("TXT20", 117, 60, 147, 180, 13),
      T("LBL146", 146, 246, 147, 32, 12, 0, "Pers-Nr."), T("TXT5", 145, 280, 147, 93, 13),
      T("LBL140", 140, 20, 160, 38, 12, 0, "Satz-Nr."), T("TXT15", 142, 60, 160, 40, 12, mid),
      T("LBL127", 127, 246, 160, 45, 12, 0, "Zeitraum T1"), T("TXT21", 118, 293, 160, 47, 12, mid),
      T("LBL126", 126, 246, 172, 45, 12, 0, "Zeitraum T2"), T("TXT22", 119, 293, 172, 47, 12, mid),
      C("CHK2", 104, 20, 178, 100, "Teil 1 Daten übernehmen"),
      B("PSHMERGE", 138, 126, 178, 114, 12, "Zusammenfügen Prüflingsfolge", off),
      C("CHK4", 105, 20, 190, 100, "Teil 2 Daten übernehmen"),
      B("PSHMANUELL", 132, 126, 190, 127, 13, "Manuell neuen Datensatz erzeugen", off),
      C("CHK6", 106, 20, 203, 100, "Tabellen übernehmen"),
      B("PSHDATEN", 148, 126, 203, 107, 12, "nur Datenübernahme", off),
      B("PSHPRUEFLNEU", 103, 286, 203, 94, 12, "Prüfling mit neuer AVNR", off),
      T("LBL135", 135, 6, 233, 72, 12, 0, "Ausführungs-Hinweis"), T("TXT201", 134, 80, 227, 226, 25, CS::WordWrap),
      B("PSHOK", 100, 320, 227, 26, 25, "Übernahme ausführen", off),
      B("PSHCANCEL", 101, 360, 227, 26, 25, "Ende", 0),
  });
  // These labels only show values, so all of them get the white value frame.
  for (const char* n : {"TXT1", "TXT2", "TXT3", "TXT4", "TXT5", "TXT10", "TXT11", "TXT12", "TXT13", "TXT14", "TXT15",
                        "TXT20", "TXT21", "TXT22", "TXT201"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  auto* hint = controlAs<QLabel>(QStringLiteral("TXT9"));
  QFont red(QStringLiteral("Liberation Sans"));
  red.setPointSize(8);
  red.setBold(true);
  hint->setFont(red);
  hint->setStyleSheet(QStringLiteral("color: red"));
  auto* sle = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  // At most 30 characters; EDITCHANGE demands at least 4 after trimming before OK is enabled.
  sle->setMaxLength(30);
  sle->setToolTip(QStringLiteral("min. 4 Zeichen eingeben"));
  // SETUP turns the edit read-only again, so it is writable only after PSHMANUELL or a refused
  // number.
  markWritable(sle);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(),
                   QStringLiteral("Anlegen des Prüflings-Datensatzes mit neuer AV-Nummer"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   S("Erfassung beenden - Fenster schließen"));
  control(QStringLiteral("PSHPRUEFLALT"))->setToolTip(S("Ursprünglichen Datensatz mit alter AV-Nummer auswählen."));
  control(QStringLiteral("PSHPRUEFLNEU"))->setToolTip(S("Durch Import vorbereiteten Datensatz zur Übernahme auswählen "));
  control(QStringLiteral("PSHMANUELL"))
      ->setToolTip(S("Wenn kein vorbereiteter Datensatz zur Verfügung steht, kann dieser hier erzeugt werden"));
  control(QStringLiteral("PSHMERGE"))->setToolTip(S("verknüpft Prüflinge nach Wechsel von Name, Adresse, AVNr"));
  control(QStringLiteral("PSHDATEN"))->setToolTip(S("übernimmt bei bereits verkoppelten Datensätzen nur die Punkte"));
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHPRUEFLALT"), [this] { PSHPRUEFLALT(); });
  onClick(QStringLiteral("PSHPRUEFLNEU"), [this] { PSHPRUEFLNEU(); });
  onClick(QStringLiteral("PSHMANUELL"), [this] { PSHMANUELL(); });
  onClick(QStringLiteral("PSHDATEN"), [this] { PSHDATEN(); });
  onClick(QStringLiteral("PSHMERGE"), [this] { PSHMERGE(); });
  onClick(QStringLiteral("PSHMERGEDIALOG"), [this] { PSHMERGEDIALOG(); });
  // Each lambda keeps the literal's pointer, so BUTTONCLICK learns which of the three check boxes
  // was clicked.
  for (const char* n : {"CHK2", "CHK4", "CHK6"})
    onClick(QLatin1String(n), [this, n] { BUTTONCLICK(QLatin1String(n)); });
  // Every change of the typed number re-evaluates OK; code that fills SLE1 blocks this signal so a
  // picked number does not trigger it.
  connect(sle, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  POSTINIT(this, QStringLiteral("AVNRWechsel"));
}

// SLE1 is the only edit control, and every other name is read as a label.
QString AVNRDAT_WND::text(const char* name) const {
  if (auto* e = controlAs<QLineEdit>(QLatin1String(name))) return e->text();
  return controlAs<QLabel>(QLatin1String(name))->text();
}
void AVNRDAT_WND::setText(const char* name, const QString& value) {
  if (auto* e = controlAs<QLineEdit>(QLatin1String(name))) e->setText(value);
  else controlAs<QLabel>(QLatin1String(name))->setText(value);
}
bool AVNRDAT_WND::ticked(const char* name) const { return controlAs<QCheckBox>(QLatin1String(name))->isChecked(); }
void AVNRDAT_WND::tick(const char* name, bool on) { controlAs<QCheckBox>(QLatin1String(name))->setChecked(on); }
void AVNRDAT_WND::enable(const char* name, bool on) { control(QLatin1String(name))->setEnabled(on); }
void AVNRDAT_WND::setHint(const QString& hint) { setText("TXT201", hint); }
// A leading "* " in the shown number is dropped before comparing or sending: "* 4711" gives
// "4711".
QString AVNRDAT_WND::oldNumber() const {
  const QString n = text("TXT2");
  return n.startsWith(QStringLiteral("* ")) ? n.mid(2) : n;
}

// The edit: writable and yellow, or read-only and white; optionally emptied.
static void sleState(AVNRDAT_WND* w, bool writable, bool clear) {
  auto* e = w->controlAs<QLineEdit>(QStringLiteral("SLE1"));
  const QSignalBlocker quiet(e);
  if (clear) e->clear();
  e->setReadOnly(!writable);
  e->setEnabled(writable);
  if (writable) markWritable(e);
  else markReadOnly(e);
}

// Resets the edit and hint to the first step; both the constructor and a restart after a finished
// run lead here.
bool AVNRDAT_WND::SETUP() {
  sleState(this, false, true);
  setHint(S(kFirstHint));
  // The first step: the examinee with the old number.
  control(QStringLiteral("PSHPRUEFLALT"))->setFocus();
  return true;
}

// Leaves with result 2 after clearing the global abort flag.
void AVNRDAT_WND::PSHCANCEL() {
  G().GLABBRUCH = false;
  ENDDIALOG(2);
}

// The row holds name, number and record number in that order. A record number that does not parse
// becomes 0, which PSHPRUEFLNEU reads as no record chosen.
void AVNRDAT_WND::setUPDATE1(const QStringList& row) {
  if (_NMODUS == 1) {
    setText("TXT1", row.value(0));
    setText("TXT2", row.value(1));
    _NRECNO1 = row.value(2).trimmed().toUInt();
  } else {
    setText("TXT3", row.value(0));
    const QSignalBlocker quiet(control(QStringLiteral("SLE1")));
    // Filled with signals blocked, so a picked number does not enable OK the way typing does.
    setText("SLE1", row.value(1));
    _NRECNO2 = row.value(2).trimmed().toUInt();
  }
}

// The key goes to the side that pick marked in _NMODUS before the picker opened.
void AVNRDAT_WND::setSUCHKEY(const records::LoadedExaminee& key) { (_NMODUS == 1 ? pickedOld_ : pickedNew_) = key; }

// Without a key, or with a key made for another record number, the record is reached by number.
// Otherwise findLoaded looks for the examinee again, and recno follows it. A key taken at record
// 12 that now finds its record at 10 sets recno to 10. A false result means the record is gone.
bool AVNRDAT_WND::placePicked(xbase::Table& t, records::LoadedExaminee& picked, quint32& recno) {
  if (!picked.isSet() || picked.recNo() != recno) {
    t.goTo(recno);
    return true;
  }
  if (!records::findLoaded(t, picked)) return false;
  recno = picked.recNo();
  return true;
}

// Forgetting the new key makes placePicked go by number, and a non-zero _NRECNO2 makes
// PSHPRUEFLNEU skip the picker and load this record.
void AVNRDAT_WND::setFOLGESATZ(quint32 recno) {
  pickedNew_.forget();
  _NRECNO2 = recno;
  PSHPRUEFLNEU();
}

// The button stays disabled while the chain editor runs, and it comes back only when
// openChainEditor answers true.
void AVNRDAT_WND::PSHMERGEDIALOG() {
  enable("PSHMERGEDIALOG", false);
  // A double click in the editor loads that record as the new one (FOLGESATZ).
  if (openChainEditor(this, text("TXT14").toUInt())) enable("PSHMERGEDIALOG", true);
}

// _NMODUS must be set before the picker runs, because setUPDATE1 and setSUCHKEY write to the side
// it names. The search window gets the first six characters of ZEITRAUM().
void AVNRDAT_WND::pick(int mode, int listMode, bool part2) {
  _NMODUS = mode;
  if (pickerHook()) {
    pickerHook()(*this, mode);
    return;
  }
  SUCH_WND picker(this);
  if (picker.SETUP({}, listMode, ZEITRAUM().left(6), part2)) picker.SHOW(desktop::Dialog::Modal);
  else picker.ENDDIALOG(0);
}

// The field names come in the order personnel number, trade, part 1 period, part 2 period, record
// number.
void AVNRDAT_WND::showSide(const xbase::Table& t, const SideFields& f) {
  setText(f.persnr, t.getString(QStringLiteral("PERSNR")));
  setText(f.trade, records::tradeName(t.getString(QStringLiteral("BERUF"))));
  setText(f.period1, t.getString(QStringLiteral("JAHR")).trimmed());
  setText(f.period2, t.getString(QStringLiteral("JAHR_G")).trimmed());
  setText(f.recno, QString::number(t.recNo()));
}

// Example: with both name and number empty, the box lists both missing lines before the closing
// sentence.
void AVNRDAT_WND::missingChoice(const char* nameField, const char* numberField) {
  QString t = S("Der ausgewählte Prüfling hat");
  if (text(nameField).isEmpty()) t += QStringLiteral("\r\nkeinen Namenseintrag");
  if (text(numberField).isEmpty()) t += QStringLiteral("\r\nkeine Ausbildungsvertragsnummer");
  t += QStringLiteral("\r\nDer Vorgang kann nicht ausgeführt werden.");
  INFOBOX(this, QStringLiteral("Problem"), t);
}

// The list is kept in _ATABELLEN and its count shown in TXT13, and the count's sign decides
// whether CHK5 is ticked.
int AVNRDAT_WND::TABELLENFIND() {
  _ATABELLEN = records::TABELLENFIND(text("TXT1"), oldNumber(), text("TXT11"), text("TXT12"));
  setText("TXT13", QString::number(_ATABELLEN.size()));
  return int(_ATABELLEN.size());
}

void AVNRDAT_WND::PSHPRUEFLALT() {
  // Starting over clears both sides, so nothing from an earlier choice can reach the new-record
  // checks.
  for (const char* n : {"TXT1", "TXT2", "TXT3", "TXT4", "TXT5", "SLE1", "TXT10", "TXT11", "TXT12", "TXT14", "TXT15",
                        "TXT20", "TXT21", "TXT22"})
    setText(n, QString());
  enable("PSHPRUEFLNEU", false);
  for (const char* n : {"CHK1", "CHK2", "CHK3", "CHK4", "CHK5", "CHK6", "CHK7"}) {
    tick(n, false);
    enable(n, false);
  }
  // Nothing can be carried over before a new record is held again.
  enable("PSHOK", false);
  enable("PSHDATEN", false);
  // Pending events run before the picker opens, so the cleared fields and disabled buttons are in
  // effect first.
  desktop::pumpEvents();
  pick(1);
  if (text("TXT1").isEmpty() || text("TXT2").isEmpty()) {
    missingChoice("TXT1", "TXT2");
    return;
  }
  // Cleared so that the next PSHPRUEFLNEU goes through the picker rather than a record left from a
  // previous run.
  _NRECNO2 = 0;
  bool refused = false, mergeable = false;
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseSlot closer(G().GODEVUDAZI);
    xbase::Table& t = *G().GODEVUDAZI;
    // The examinee picked, wherever a colleague's pack has put it since.
    if (!placePicked(t, pickedOld_, _NRECNO1)) {
      t.close();
      INFOBOX(this, QStringLiteral("Hinweis"), records::goneText(pickedOld_));
      enable("PSHMERGEDIALOG", true);
      return;
    }
    // Remembered at the record's current position; PSHOK and PSHDATEN pass the key on only while
    // its record number still equals _NRECNO1.
    oldKey_.remember(t, {QStringLiteral("NAME")});
    showSide(t, {"TXT4", "TXT10", "TXT11", "TXT12", "TXT14"});
    if (!t.getString(QStringLiteral("WH")).trimmed().isEmpty()) tick("CHK7", true);
    enable("PSHMERGEDIALOG", true);
    const grading::StoredResults saved = grading::storedResults(t);
    const bool p1 = saved.sums1, p2 = saved.sums2;
    // Without any stored points the number can be changed in the record itself, so the carry-over
    // is refused.
    if (!p1 && !p2) {
      INFOBOX(this, QStringLiteral("Hinweis"),
              S("Es wurden im aktuell gewählten Datensatz noch keine Punkte erfasst und gespeichert.\r\n"
                "Erhält ein Prüfling eine neue Ausbildungsvertragsnummer, so kann diese direkt im ursprünglichen "
                "Datensatz geändert werden.\r\n\r\n"
                "Wären Punkte vorhanden, muss zur Übernahme ein neuer Datensatz mit der neuen AV-Nummer angelegt "
                "werden."));
      refused = true;
    }
    // Only a record closed in both parts is refused; one closed part still allows a carry-over of
    // the other.
    if (t.getLogical(QStringLiteral("ZU1")) && t.getLogical(QStringLiteral("ZU2"))) {
      INFOBOX(this, QStringLiteral("Problem"),
              S("Der gewählte Datensatz ist im Teil 1 und Teil 2 bereits gegen weitere Bearbeitung gesperrt!\r\n"
                "Eine Daten-Übernahme für eine neue AV-Nummer kann nicht ausgeführt werden.\r\n\r\n"
                "Möglicherweise existiert bereits ein Folgesatz, bzw. Wiederholersatz."));
      refused = true;
    }
    tick("CHK1", p1);
    tick("CHK3", p2);
    // Coupling is offered only for a record whose VRECNO is 0, and PSHMERGE is set from this even
    // when the carry-over is refused.
    mergeable = t.getNumber(QStringLiteral("VRECNO")) == 0;
    if (TABELLENFIND() > 0) tick("CHK5", true);
  }
  enable("PSHMERGE", mergeable);
  if (!refused) {
    enable("PSHPRUEFLNEU", true);
    enable("PSHMANUELL", true);
    const QString h = S("Wählen jetzt, wenn vorhanden, den vorbereiteten Prüflings-Datensatz mit der neuen AV-Nummer. "
                        "Ohne vorhandenen Satz klicken Sie den Button -Manuell neuen Datensatz erzeugen-.");
    setHint(h);
    INFOBOX(this, QStringLiteral("Hinweis"), h);
  }
}

void AVNRDAT_WND::PSHPRUEFLNEU() {
  // Only the new side is cleared; the old side's labels stay, since the checks below compare
  // against them.
  for (const char* n : {"TXT3", "SLE1", "TXT20", "TXT21", "TXT22"}) setText(n, QString());
  enable("PSHPRUEFLNEU", false);
  enable("PSHMANUELL", false);
  _LNEU = false;
  for (const char* n : {"CHK2", "CHK4", "CHK6"}) {
    tick(n, false);
    enable(n, false);
  }
  sleState(this, false, true);
  _NMODUS = 2;
  // A non-zero _NRECNO2 comes from setFOLGESATZ, and then the record is loaded by number without
  // the picker.
  const bool byPicker = _NRECNO2 == 0;
  if (byPicker) {
    pick(2);
    enable("PSHOK", false);
    if (text("TXT3").isEmpty() || text("SLE1").isEmpty()) {
      missingChoice("TXT3", "SLE1");
      enable("PSHPRUEFLNEU", true);
      enable("PSHMANUELL", true);
      return;
    }
  }
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseSlot closer(G().GODEVUDAZI);
    xbase::Table& t = *G().GODEVUDAZI;
    if (!placePicked(t, pickedNew_, _NRECNO2)) {
      t.close();
      INFOBOX(this, QStringLiteral("Hinweis"), records::goneText(pickedNew_));
      enable("PSHPRUEFLNEU", true);
      enable("PSHMANUELL", true);
      return;
    }
    newKey_.remember(t, {QStringLiteral("NAME")});
    // Shown after a choice through the picker too.
    setText("TXT5", t.getString(QStringLiteral("PERSNR")).trimmed());
    setText("TXT15", QString::number(_NRECNO2));
    // On the road by number the name and number come from the record, and OK stays off until the
    // checks pass.
    if (!byPicker) {
      setText("TXT3", t.getString(QStringLiteral("NAME")).trimmed());
      const QSignalBlocker quiet(control(QStringLiteral("SLE1")));
      setText("SLE1", t.getString(QStringLiteral("AVNR")).trimmed());
      enable("PSHOK", false);
    }
    setText("TXT20", records::tradeName(t.getString(QStringLiteral("BERUF"))));
    setText("TXT21", t.getString(QStringLiteral("JAHR")).trimmed());
    setText("TXT22", t.getString(QStringLiteral("JAHR_G")).trimmed());
    QString p;
    bool refused = false;
    // On the new side a single closed part already refuses, unlike the old side, which needs both
    // parts closed.
    if (t.getLogical(QStringLiteral("ZU1")) || t.getLogical(QStringLiteral("ZU2"))) {
      p = S("Der gewählte Datensatz ist im Teil 1 und/oder Teil 2 bereits gegen weitere Bearbeitung gesperrt!\r\n"
            "Möglicherweise existiert bereits ein Folgesatz, bzw. Wiederholersatz.");
      refused = true;
    }
    // Appended with +=, so a closure message and the equal-number message can stand together.
    if (oldNumber() == text("SLE1")) {
      p += S("-Die Ausbildungsvertragsnummer ist gleich- ");
      refused = true;
    }
    // The comparisons run only when nothing refused so far, so an equal number hides any name
    // difference.
    if (!refused) {
      p = S("Unterschiedlicher ");
      if (differs(text("TXT1"), text("TXT3"))) p += S("-Name- "), refused = true;
      if (differs(text("TXT10"), text("TXT20"))) p += S("-Berufs-Eintrag- "), refused = true;
      if (differs(text("TXT11"), text("TXT21"))) {
        // A new period reading 2000SO is replaced by the old record's period and only noted; it
        // does not refuse. Example: name "Adlerin" with JAHR "2000SO" reports both the name and
        // the taken-over period, and the name alone refuses.
        if (text("TXT21") == u"2000SO") {
          setText("TXT21", text("TXT11"));
          p += S("-Zeitraum T1 aus vorherigem Satz übernommen- ");
        } else {
          p += S("-Zeitraum T1- "), refused = true;
        }
      }
      if (differs(text("TXT12"), text("TXT22"))) {
        if (text("TXT22") == u"2000SO") {
          setText("TXT22", text("TXT12"));
          p += S("-Zeitraum T2 aus vorherigem Satz übernommen- ");
        } else {
          p += S("-Zeitraum T2-"), refused = true;
        }
      }
    }
    if (refused) {
      INFOBOX(this, QStringLiteral("Problem"),
              p + S("\r\n\r\nEine Daten-Übernahme für eine neue AV-Nummer kann nicht ausgeführt werden."));
      enable("PSHPRUEFLNEU", true);
      enable("PSHMANUELL", true);
      return;
    }
    // A new record without stored points simply mirrors what the old one holds; one with points
    // asks first, and the answer ticks or clears all three.
    if (const grading::StoredResults saved = grading::storedResults(t); !saved.sums1 && !saved.sums2) {
      tick("CHK2", ticked("CHK1"));
      tick("CHK4", ticked("CHK3"));
      tick("CHK6", ticked("CHK5"));
    } else {
      const bool yes = FRAGEBOX(this, QStringLiteral("Anfrage"),
                                S("Der Übernahme-Datensatz mit der neuen AVNR >") + t.getString(QStringLiteral("AVNR")) +
                                    S("< enthält bereits Daten.\r\n\r\nWünschen Sie dennoch eine Kopie der Punkte-Daten "
                                      "und Tabellen aus dem alten Datensatz in den neuen ?"));
      for (const char* n : {"CHK2", "CHK4", "CHK6"}) tick(n, yes);
    }
    enable("PSHOK", true);
    // The points-only copy is offered when the old record holds anything to copy.
    enable("PSHDATEN", ticked("CHK1") || ticked("CHK3") || ticked("CHK5"));
    setHint(S(kOkHint));
    INFOBOX(this, QStringLiteral("Ausführen"),
            S("Prüfen Sie noch einmal den angezeigten Inhalt der gewählten Datensätze.\r\n\r\n") + S(kOkHint));
  }
  // Also reached when the table could not be opened. PSHMANUELL returns only on the picker road,
  // so a record loaded by number keeps the manual button off.
  enable("PSHPRUEFLNEU", true);
  if (byPicker) enable("PSHMANUELL", true);
}

void AVNRDAT_WND::PSHMANUELL() {
  enable("PSHMANUELL", false);
  enable("PSHPRUEFLNEU", true);
  // The manual record takes the old record's name, trade and periods; only the number is typed.
  setText("TXT3", text("TXT1"));
  setText("TXT20", text("TXT10"));
  setText("TXT21", text("TXT11"));
  setText("TXT22", text("TXT12"));
  // Each carried-over part is proposed and enabled only where the old record holds it.
  const std::pair<const char*, const char*> pairs[] = {{"CHK1", "CHK2"}, {"CHK3", "CHK4"}, {"CHK5", "CHK6"}};
  for (const auto& [from, to] : pairs)
    if (ticked(from)) {
      tick(to, true);
      enable(to, true);
    }
  sleState(this, true, true);
  // _LNEU tells PSHOK to ask for a new record with the typed number rather than to use _NRECNO2.
  _LNEU = true;
  setHint(S(kTypeHint));
  control(QStringLiteral("SLE1"))->setFocus();
}

void AVNRDAT_WND::EDITCHANGE() {
  // Trimmed length decides: " 50 " gives 2 and keeps OK off, "4711" gives 4 and enables it.
  // Whether the number is already taken is checked only during the carry-over.
  const bool enough = text("SLE1").trimmed().size() >= 4;
  enable("PSHOK", enough);
  setHint(S(enough ? kOkHint : kTypeHint));
}

void AVNRDAT_WND::BUTTONCLICK(const QString& name) {
  // Ticking CHK2 or CHK4 enables OK; once neither is ticked OK goes off. CHK6 alone never enables
  // it.
  if ((name == u"CHK2" && ticked("CHK2")) || (name == u"CHK4" && ticked("CHK4"))) enable("PSHOK", true);
  if (!ticked("CHK2") && !ticked("CHK4")) enable("PSHOK", false);
}

// false locks every step while a carry-over runs; true re-enables only the first step, so the next
// run starts with a new old-record choice.
void AVNRDAT_WND::BUTTONSET(bool on) {
  if (on) {
    enable("PSHPRUEFLALT", true);
    return;
  }
  sleState(this, false, false);
  for (const char* n : {"PSHPRUEFLNEU", "PSHPRUEFLALT", "PSHMANUELL", "PSHOK", "CHK2", "CHK4", "CHK6"}) enable(n, false);
}

void AVNRDAT_WND::PSHOK() {
  // Neither a typed number nor a chosen record is held, so there is nothing to carry over.
  if (!_LNEU && _NRECNO2 == 0) return;  // no new record held
  if (!FRAGEBOX(this, S("Sicherheits-Anfrage"),
                S("Mit JA bestätigen Sie die Übernahme der Daten in den ") +
                    (_LNEU ? S("neu generierten") : S("ausgewählten")) +
                    S(" Datensatz mit der neuen AV-Nummer.\r\nDer vorherige Datensatz wird für die weitere Bearbeitung "
                      "gesperrt.\r\n\r\nVorgang ausführen ?")))
    return;
  // Locks the steps before the carry-over, so the buttons cannot start a second one while it runs.
  BUTTONSET(false);
  records::CarryOver req;
  req.oldRecNo = _NRECNO1;
  req.newRecNo = _NRECNO2;
  // The records as they were shown, wherever a colleague's pack has put them.
  if (oldKey_.recNo() == _NRECNO1) req.oldKey = oldKey_;
  if (newKey_.recNo() == _NRECNO2) req.newKey = newKey_;
  req.manual = _LNEU;
  // The typed number is sent as entered, while the copy of the tables gets it trimmed.
  req.newNumber = text("SLE1");
  req.part1 = ticked("CHK2");
  req.part2 = ticked("CHK4");
  // The tables are copied in the same noted change as the records.
  req.copyTables = ticked("CHK6");
  req.tablesName = text("TXT1");
  req.tablesPeriod1 = text("TXT11");
  req.tablesPeriod2 = text("TXT12");
  req.tablesNewAvnr = text("SLE1").trimmed();
  const records::CarryOverResult r = records::UEBERNAHME(this, req);
  // A record that vanished since it was shown ends the run, and only the first step is enabled
  // again.
  if (r.outcome == records::CarryOverResult::Gone) {
    INFOBOX(this, QStringLiteral("Hinweis"), r.refusal);
    BUTTONSET(true);
    return;
  }
  // A refused number keeps the run: the edit is emptied and writable, and OK returns through
  // EDITCHANGE once four characters are typed.
  if (r.outcome == records::CarryOverResult::NumberRefused) {
    INFOBOX(this, QStringLiteral("Fehler"), r.refusal);
    sleState(this, true, true);
    setHint(S("Tragen Sie eine andere neue AV-Nummer (min. 4 stellig) in das Feld AVNR (gelbes Control) ein."));
    control(QStringLiteral("SLE1"))->setFocus();
    return;
  }
  // After this box the result still passes through the summary checks below.
  if (r.outcome == records::CarryOverResult::AppendFailed)
    INFOBOX(this, QStringLiteral("Fehler"), S("Es konnte kein neuer Datensatz generiert werden."));
  if (r.opened())
    INFOBOX(this, QStringLiteral("Hinweis"), r.persnr + QStringLiteral("\r\n") + r.tindex);
  // Tables count only after a successful carry-over.
  const int count = r.success() ? r.tablesCopied : 0;
  if (r.success()) {
    // Each part contributes a line or an empty one. Part 1 alone with 3 tables gives the part 1
    // sentence, an empty line, the tables sentence, then the recalculation advice.
    QString t = (r.part1 ? S("Die Teil 1-Daten aus dem vorherigen Datensatz wurden in den neuen Datensatz übernommen.")
                         : QString()) +
                QStringLiteral("\r\n") +
                (r.part2 ? S("Die Teil 2-Daten aus dem vorherigen Datensatz wurden in den neuen Datensatz übernommen.")
                         : QString()) +
                QStringLiteral("\r\n") +
                (count > 0 ? S("Es wurden %1 Tabellen mit vorheriger- zu neuer AV-Nummer kopiert.").arg(count) : QString()) +
                QStringLiteral("\r\n\r\n") + S(kRecalc);
    INFOBOX(this, QStringLiteral("Hinweis"), t);
  } else {
    INFOBOX(this, QStringLiteral("Fehler"), S(kFailed));
  }
  BUTTONSET(true);
  // The part boxes are cleared for the next run; the table boxes CHK5 and CHK6 keep their state.
  for (const char* n : {"CHK1", "CHK2", "CHK3", "CHK4"}) tick(n, false);
  setHint(S("Neuer Vorgang. Wählen Sie zuerst den Prüflings-Datensatz mit der alten AV-Nummer."));
}

void AVNRDAT_WND::PSHDATEN() {
  // Disabled at once, so one click gives at most one copy.
  enable("PSHDATEN", false);
  if (_NRECNO2 == 0) return;
  // Example: CHK1 and CHK5 ticked give "- Teil1- Tabellen".
  const QString what = QString(ticked("CHK1") ? QStringLiteral("- Teil1") : QString()) +
                       (ticked("CHK3") ? QStringLiteral("- Teil2") : QString()) +
                       (ticked("CHK5") ? QStringLiteral("- Tabellen") : QString());
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                S("Soll die Kopie der Punkte-Daten ") + what +
                    S("\r\naus dem alten Datensatz in den neuen durchgeführt werden ?")))
    return;
  records::CarryOver req;
  req.oldRecNo = _NRECNO1;
  req.newRecNo = _NRECNO2;
  // The records as they were shown, wherever a colleague's pack has put them.
  if (oldKey_.recNo() == _NRECNO1) req.oldKey = oldKey_;
  if (newKey_.recNo() == _NRECNO2) req.newKey = newKey_;
  req.part1 = ticked("CHK2");
  req.part2 = ticked("CHK4");
  // Only the copy is requested; the records are not linked and the old one is not closed.
  req.linkAndClose = false;
  // The tables are copied in the same noted change as the records.
  req.copyTables = ticked("CHK6");
  req.tablesName = text("TXT1");
  req.tablesPeriod1 = text("TXT11");
  req.tablesPeriod2 = text("TXT12");
  req.tablesNewAvnr = text("SLE1").trimmed();
  const records::CarryOverResult r = records::UEBERNAHME(this, req);
  // When the tables could not be opened the step ends without a box of its own.
  if (r.outcome == records::CarryOverResult::NotOpened) return;
  if (r.outcome == records::CarryOverResult::Gone) {
    INFOBOX(this, QStringLiteral("Hinweis"), r.refusal);
    return;
  }
  const int count = r.success() ? r.tablesCopied : 0;
  if (r.success()) {
    // Example: part "1" with records 1 and 2 reads "Die Teil 1-Daten aus dem vorherigen Datensatz
    // >1< wurden in den neuen Datensatz >2< übernommen."; an uncopied part gives an empty line.
    auto line = [&](bool on, const char* part) {
      return on ? S("Die Teil %1-Daten aus dem vorherigen Datensatz >%2< wurden in den neuen Datensatz >%3< übernommen.")
                      .arg(QLatin1String(part))
                      .arg(_NRECNO1)
                      .arg(_NRECNO2)
                : QString();
    };
    INFOBOX(this, QStringLiteral("Hinweis"),
            line(r.part1, "1") + QStringLiteral("\r\n") + line(r.part2, "2") + QStringLiteral("\r\n") +
                (count > 0 ? S("Es wurden %1 Tabellen mit vorheriger- zu neuer AV-Nummer kopiert.").arg(count) : QString()) +
                QStringLiteral("\r\n\r\n") + S(kRecalc));
    for (const char* n : {"CHK2", "CHK4", "CHK6"}) tick(n, false);
  } else {
    INFOBOX(this, QStringLiteral("Fehler"), S(kFailed));
  }
  setHint(QString());
}

void AVNRDAT_WND::PSHMERGE() {
  for (const char* n : {"PSHMERGE", "PSHPRUEFLNEU", "PSHMANUELL"}) enable(n, false);
  const QString h = S("Wählen jetzt den Prüflings-Datensatz welchen Sie mit dem oben aufgeführten Prüfling verknüpfen "
                      "möchten.");
  setHint(h);
  INFOBOX(this, QStringLiteral("Hinweis"), h);
  // The record to couple is picked as the new side, in list mode 1 without the part 2 flag.
  pick(2, 1, false);
  enable("PSHOK", false);
  if (text("TXT3").isEmpty() || text("SLE1").isEmpty()) {
    missingChoice("TXT3", "SLE1");
    enable("PSHPRUEFLNEU", true);
    enable("PSHMANUELL", true);
    return;
  }
  // The old record's number is the upper record of the pair.
  const quint32 upper = text("TXT14").toUInt();
  const records::CouplingCheck c = records::checkCoupling(upper, _NRECNO2);
  // The record found is shown on the new side only when the check could open the table.
  if (c.opened) {
    if (OPENDB(QStringLiteral("DEVUDAZI"))) {
      records::CloseSlot closer(G().GODEVUDAZI);
      xbase::Table& t = *G().GODEVUDAZI;
      t.goTo(_NRECNO2);
      showSide(t, {"TXT5", "TXT20", "TXT21", "TXT22", "TXT15"});
    }
    if (c.alreadyCoupled) {
      setHint(QString());
      QString t = S(" Diese Satzfolge ist bereits verkoppelt !");
      if (c.points1) t += S("\r\nEs sind bereits Punkte-Daten in Teil 1 vorhanden.");
      if (c.points2) t += S("\r\nEs sind bereits Punkte-Daten in Teil 2 vorhanden.");
      INFOBOX(this, QStringLiteral("Problem"), t);
      // An already coupled pair without points on either part may still take a points-only copy,
      // so the parts are proposed from the old side and PSHDATEN is enabled.
      if (!c.points1 && !c.points2) {
        tick("CHK2", ticked("CHK1"));
        tick("CHK4", ticked("CHK3"));
        tick("CHK6", ticked("CHK5"));
        setHint(S("Es können Punkte-Daten aus dem Quell- in den Zielsatz übernommen werden."));
        enable("PSHDATEN", true);
      }
      return;
    }
  }
  // Example: upper 2 and lower 1 is refused, and PSHMERGE is enabled again for another choice.
  if (upper >= text("TXT15").toUInt()) {
    INFOBOX(this, QStringLiteral("Problem"),
            S(" Diese Satzfolge kann nicht verkoppelt werden !\r\nDie obere Satz-Nummer muss kleiner als die untere sein."));
    enable("PSHMERGE", true);
    return;
  }
  if (!FRAGEBOX(this, S("Sicherheits-Anfrage"),
                S("Mit JA bestätigen Sie die Verkopplung des unteren an den oberen Datensatz.\r\n\r\nVorgang ausführen ?")))
    return;
  // Only a refused lock is reported here.
  if (records::KOPPELN(this, upper, _NRECNO2) == records::Coupling::LockRefused)
    INFOBOX(this, QStringLiteral("Fehler"),
            S("Der untere Datensatz konnte nicht verriegelt werden; die Verkopplung wurde nicht gespeichert."));
}

} // namespace qv
