/*
 * The dialog shows and edits the extra fields of one DEVUDAZI examinee record: salutation, company
 * data, phone, guild, admission code, the two apprenticeship dates and the WiSo exemption. SETUP
 * copies the record into the controls while _LFILLING keeps the change handlers silent. After
 * that, edits, date picks and the check box set _LCHANGE or a date flag and enable Save. PSHSAVE
 * reopens the table and finds the examinee again through loaded_. It lets records::seatForSave
 * choose between writing, reloading and keeping the edits, then writes only the flagged field
 * groups in one update. Save, cancel, info and chain edit all locate the examinee by loaded_
 * rather than by the stored record number, because that number can move.
 */
#include "records/przu_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/infomle_wnd.h"
#include "dialogs/pictures.h"
#include "grading/pagerecords.h"
#include "grading/pageweights.h"
#include "platform/desktop/pickers.h"
#include "platform/xbase/table.h"
#include "records/edit_persnr_wnd.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/strings.h"
#include "tables/opendb.h"
#include "settings/usual.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <optional>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

// Maps a one-character code to its text by subtracting '1', so "3" gives index 2, "Vorzeitige
// Zulassung". Any other length, any character outside 1 to 5, and the empty string all give an
// empty QString.
QString ODAV_ZULASSUNG(const QString& code) {
  static const char* const texts[] = {"Externer Prüfling", "Außerbetrieblicher Prüfling", "Vorzeitige Zulassung",
                                      "Normaler Prüfling", "nach verlängerter Ausbildung"};
  if (code.size() == 1 && code[0] >= u'1' && code[0] <= u'5') return QString::fromUtf8(texts[code[0].unicode() - '1']);
  return QString();
}

namespace {
// The nine line edits that get the yellow background and a textEdited connection to EDITCHANGE;
// the date pickers and the check box are wired separately.
const char* const kEdits[] = {"SLE6", "SLE5", "SLE1", "SLE2", "SLE3", "SLE4", "SLE8", "SLE9", "SLE7"};
// A WiSo page record holding anything past the exemption column.
bool holdsPoints(const QString& page) { return !page.mid(1).trimmed().isEmpty(); }
// Weights of all four pages were found.
bool readable(const std::optional<grading::Part2PageWeights>& w) {
  // An absent result or one marked missing is unreadable, and so is any page text that is blank
  // after trimming; a lift goes ahead only when every text is present.
  if (!w || w->missing) return false;
  for (const QString& text : w->text)
    if (text.trimmed().isEmpty()) return false;
  return true;
}
} // namespace

// Builds the fixed layout from one control table (name, id, kind, position, size, caption, style,
// factory). Save starts disabled through CS::Disabled and is enabled only by the change handlers.
PRZU_WND::PRZU_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Przu_wnd"), QStringLiteral("Prüfling Zusatzdaten"), QSize(282, 278)) {
  // Factory for the Custom controls DTP1 and DTP2, so that later controlAs<desktop::DatePicker>
  // calls find that type.
  auto picker = [](QWidget* p) -> QWidget* { return new desktop::DatePicker(p); };
  // CustomizeWindowHint with only WindowTitleHint leaves the title bar without close or minimize
  // buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  buildControls({
      {QStringLiteral("GRP1"), 103, ControlKind::Group, 6, 6, 267, 43, QStringLiteral("Prüfling"), 0, {}},
      {QStringLiteral("TXT123"), 123, ControlKind::Text, 12, 18, 40, 12, QStringLiteral("Anrede"), 0, {}},
      {QStringLiteral("SLE6"), 100, ControlKind::Edit, 53, 18, 213, 12, QString(), 0, {}},
      {QStringLiteral("TXT118"), 118, ControlKind::Text, 12, 30, 72, 12, QStringLiteral("Beginn der Lehrzeit"), 0, {}},
      {QStringLiteral("DTP1"), 101, ControlKind::Custom, 86, 30, 54, 13, QString(), 0, picker},
      {QStringLiteral("TXT119"), 119, ControlKind::Text, 145, 30, 66, 12, QStringLiteral("Ende der Lehrzeit"), 0, {}},
      {QStringLiteral("DTP2"), 102, ControlKind::Custom, 213, 30, 53, 13, QString(), 0, picker},
      {QStringLiteral("GRP2"), 111, ControlKind::Group, 6, 49, 267, 104, QStringLiteral("Firmendaten"), 0, {}},
      {QStringLiteral("TXT130"), 130, ControlKind::Text, 12, 61, 46, 12, QStringLiteral("Betriebsnr"), 0, {}},
      {QStringLiteral("TXT104"), 131, ControlKind::Text, 60, 61, 66, 12, QString(), 0, {}},
      {QStringLiteral("TXT117"), 117, ControlKind::Text, 12, 73, 46, 12, QStringLiteral("Name 1"), 0, {}},
      {QStringLiteral("TXT101"), 121, ControlKind::Text, 60, 73, 206, 13, QString(), 0, {}},
      {QStringLiteral("TXT122"), 122, ControlKind::Text, 12, 86, 46, 12, QStringLiteral("Name2"), 0, {}},
      {QStringLiteral("SLE5"), 104, ControlKind::Edit, 60, 86, 206, 12, QString(), 0, {}},
      {QStringLiteral("TXT120"), 120, ControlKind::Text, 12, 98, 46, 12, QStringLiteral("Inhaber"), 0, {}},
      {QStringLiteral("SLE1"), 105, ControlKind::Edit, 60, 98, 206, 12, QString(), 0, {}},
      {QStringLiteral("TXT114"), 114, ControlKind::Text, 12, 110, 46, 12, QStringLiteral("Straße"), 0, {}},
      {QStringLiteral("SLE2"), 106, ControlKind::Edit, 60, 110, 206, 13, QString(), 0, {}},
      {QStringLiteral("TXT115"), 115, ControlKind::Text, 12, 123, 46, 12, QStringLiteral("Plz"), 0, {}},
      {QStringLiteral("SLE3"), 107, ControlKind::Edit, 60, 123, 40, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT116"), 116, ControlKind::Text, 104, 123, 14, 12, QStringLiteral("Ort"), 0, {}},
      {QStringLiteral("SLE4"), 108, ControlKind::Edit, 120, 123, 146, 12, QString(), 0, {}},
      {QStringLiteral("TXT136"), 136, ControlKind::Text, 12, 135, 46, 12, QStringLiteral("Telefon"), 0, {}},
      {QStringLiteral("SLE8"), 109, ControlKind::Edit, 60, 135, 80, 12, QString(), 0, {}},
      {QStringLiteral("TXT137"), 137, ControlKind::Text, 12, 160, 46, 12, QStringLiteral("Innung"), 0, {}},
      {QStringLiteral("SLE9"), 110, ControlKind::Edit, 60, 160, 206, 12, QString(), 0, {}},
      {QStringLiteral("GRP3"), 126, ControlKind::Group, 6, 178, 267, 55,
       QStringLiteral("zusätzliche ESCAPE-/ ODAV-/ xHandwerk-Daten"), 0, {}},
      {QStringLiteral("TXT124"), 124, ControlKind::Text, 12, 190, 72, 12, QStringLiteral("Personal-Nummer"), 0, {}},
      {QStringLiteral("TXT102"), 127, ControlKind::Text, 86, 190, 154, 13, QString(), 0, {}},
      {QStringLiteral("PSHEDIT"), 138, ControlKind::Button, 240, 190, 24, 21, QStringLiteral("Ändern"), 0, {}},
      {QStringLiteral("TXT132"), 132, ControlKind::Text, 12, 203, 72, 12, QStringLiteral("Zulassung"), 0, {}},
      {QStringLiteral("SLE7"), 133, ControlKind::Edit, 86, 203, 20, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT106"), 134, ControlKind::Text, 153, 215, 113, 12, QString(), 0, {}},
      {QStringLiteral("TXT125"), 125, ControlKind::Text, 12, 215, 72, 12, QStringLiteral("Prüfungs-Nummer"), 0, {}},
      {QStringLiteral("TXT103"), 128, ControlKind::Text, 86, 215, 62, 12, QString(), 0, {}},
      {QStringLiteral("CHK1"), 129, ControlKind::Check, 6, 240, 94, 12, QStringLiteral("Prüfling ist WISO befreit"), 0, {}},
      {QStringLiteral("PSHINFO"), 135, ControlKind::Button, 120, 258, 60, 12, QStringLiteral("Daten-Info"), 0, {}},
      {QStringLiteral("PSHSAVE"), 112, ControlKind::Button, 200, 246, 27, 24, QStringLiteral("S&peichern"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 113, ControlKind::Button, 245, 246, 27, 24, QStringLiteral("&Schließen"), 0, {}},
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHEDIT")), EDIT12(),
                   QStringLiteral("Personalnummer für Verknüpfung ändern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("akt. Text speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  // Right-to-left layout puts the box after its caption.
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setLayoutDirection(Qt::RightToLeft);
  // "[0-9]*" also accepts the empty string, so postal code, phone and admission code can be
  // cleared.
  const auto digits = QRegularExpression(QStringLiteral("[0-9]*"));
  for (const char* n : kEdits) {
    auto* e = controlAs<QLineEdit>(QLatin1String(n));
    desktop::setBackground(e, QColor(255, 255, 0));
    const QString name = QLatin1String(n);
    // The name is captured by value, so each connection reports its own edit; textEdited fires on
    // user typing but not on setText.
    connect(e, &QLineEdit::textEdited, this, [this, name] { EDITCHANGE(name); });
  }
  // Typing limits; the stored text is shown and written back whole.
  for (auto [n, len] : {std::pair{"SLE6", 40}, {"SLE5", 40}, {"SLE1", 40}, {"SLE2", 40}, {"SLE4", 40}})
    controlAs<QLineEdit>(QLatin1String(n))->setMaxLength(len);
  controlAs<QLineEdit>(QStringLiteral("SLE3"))->setMaxLength(5);
  controlAs<QLineEdit>(QStringLiteral("SLE8"))->setMaxLength(25);
  controlAs<QLineEdit>(QStringLiteral("SLE9"))->setMaxLength(150);
  // One character matches the single-digit codes that ODAV_ZULASSUNG turns into text.
  controlAs<QLineEdit>(QStringLiteral("SLE7"))->setMaxLength(1);
  for (const char* n : {"SLE3", "SLE8", "SLE7"})
    controlAs<QLineEdit>(QLatin1String(n))->setValidator(new QRegularExpressionValidator(digits, this));
  for (const char* n : {"TXT101", "TXT102", "TXT103", "TXT104", "TXT106"})
    desktop::setBackground(control(QLatin1String(n)), Qt::white, QPalette::Window);
  for (const char* n : {"DTP1", "DTP2"}) {
    auto* d = controlAs<desktop::DatePicker>(QLatin1String(n));
    d->setCalendarPopup(true);
    const QString name = QLatin1String(n);
    // dateChanged also fires when SETUP sets a date in code, which is why DATETIMESELECTIONCHANGED
    // returns early while _LFILLING is set.
    connect(d, &QDateEdit::dateChanged, this, [this, name] { DATETIMESELECTIONCHANGED(name); });
  }
  // clicked fires only on user interaction, so setChecked in SETUP never marks a change.
  connect(controlAs<QCheckBox>(QStringLiteral("CHK1")), &QCheckBox::clicked, this, [this] { BUTTONCLICK("CHK1"); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHINFO"), [this] { PSHINFO(); });
  onClick(QStringLiteral("PSHEDIT"), [this] { PSHEDIT(); });
  POSTINIT(this, QStringLiteral("PRZU"));
}

// Every call, including the reloads after save and cancel, ends by clearing all change flags and
// disabling Save, which drops any unsaved edits. When the table cannot be opened, the controls
// keep whatever they already showed and true is still returned.
bool PRZU_WND::SETUP(quint32 recno) {
  _NRECNO = recno;
  _LFILLING = true;
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    t.goTo(recno);
    // Remembers the examinee as stored now; save, info, chain edit and reload later find it again
    // and compare against this snapshot.
    loaded_.remember(t);
    // Every field shown through s is trimmed of surrounding blanks.
    auto s = [&t](const char* f) { return t.getString(QLatin1String(f)).trimmed(); };
    setWindowTitle(QStringLiteral("Erweiterte Daten für ") + s("NAME"));
    controlAs<QLabel>(QStringLiteral("TXT101"))->setText(s("FIRMA"));
    const std::pair<const char*, const char*> edits[] = {{"SLE5", "FIRMA2"}, {"SLE1", "FINH"}, {"SLE2", "FSTRASSE"},
                                                        {"SLE3", "FPLZ"},   {"SLE4", "FORT"}, {"SLE8", "FTEL"},
                                                        {"SLE6", "ANREDE"}, {"SLE7", "ZULASS"}, {"SLE9", "INNUNG"}};
    for (auto [c, f] : edits) controlAs<QLineEdit>(QLatin1String(c))->setText(s(f));
    // An empty stored date shows as no date and stays empty unless a date is picked.
    for (auto [c, f] : {std::pair{"DTP1", "LZ1DATUM"}, {"DTP2", "LZ2DATUM"}}) {
      auto* d = controlAs<desktop::DatePicker>(QLatin1String(c));
      const QDate stored = t.get(QLatin1String(f)).toDate();
      if (stored.isValid()) d->setPickedDate(stored);
      else d->setNoDate();
    }
    auto* chk = controlAs<QCheckBox>(QStringLiteral("CHK1"));
    // The box is checked when the WiSo page field G4_G starts with 'F'.
    chk->setChecked(t.getString(QStringLiteral("G4_G")).startsWith(u'F'));
    // A record whose part 2 is done keeps its exemption as it stands, and so
    // does a WiSo area kept from an earlier attempt.
    chk->setEnabled(!t.get(QStringLiteral("ZU2")).toBool() && !grading::repeatKept(t.getString(QStringLiteral("G5_G")), 4));
    const QString persnr = t.getString(QStringLiteral("PERSNR"));
    // PERSNR is split at its last underscore: "A_12_7" shows "A_12" as personnel number and "7" as
    // exam number. Without an underscore both labels stay empty.
    const qsizetype bar = persnr.lastIndexOf(u'_');
    controlAs<QLabel>(QStringLiteral("TXT102"))->setText(bar < 0 ? QString() : persnr.left(bar).trimmed());
    controlAs<QLabel>(QStringLiteral("TXT103"))->setText(bar < 0 ? QString() : persnr.mid(bar + 1).trimmed());
    controlAs<QLabel>(QStringLiteral("TXT104"))->setText(s("BETRNR"));
    controlAs<QLabel>(QStringLiteral("TXT106"))->setText(ODAV_ZULASSUNG(s("ZULASS")));
  }
  // _LFILLING is cleared only after all controls are filled; then Save is disabled and the flags
  // are reset, so nothing set during filling counts as a change.
  _LFILLING = false;
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  _LCHANGE = _LDATECHANGE1 = _LDATECHANGE2 = false;
  return true;
}

// Any of the nine edits sets _LCHANGE, which makes PSHSAVE write the whole text group and not just
// the edited field. SLE7 also refreshes the admission text as the user types.
void PRZU_WND::EDITCHANGE(const QString& name) {
  if (_LFILLING) return;
  if (name == u"SLE7")
    controlAs<QLabel>(QStringLiteral("TXT106"))->setText(ODAV_ZULASSUNG(controlAs<QLineEdit>(name)->text()));
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
  _LCHANGE = true;
}

// Each date has its own flag, so only a picked date is listed for the conflict check and written.
// DTP1 sets flag 1, and any other name sets flag 2.
void PRZU_WND::DATETIMESELECTIONCHANGED(const QString& name) {
  if (_LFILLING) return;
  (name == u"DTP1" ? _LDATECHANGE1 : _LDATECHANGE2) = true;
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
}

// The exemption is saved with the text group, so the check box sets _LCHANGE rather than a flag of
// its own.
void PRZU_WND::BUTTONCLICK(const QString& name) {
  if (_LFILLING || name != u"CHK1") return;
  _LCHANGE = true;
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
}

void PRZU_WND::PSHSAVE() {
  // Save is disabled up front; every path through refuse enables it again.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  auto refuse = [this](const QString& why) {
    // The edits, their marks and Save stay: nothing was written.
    control(QStringLiteral("PSHSAVE"))->setEnabled(true);
    INFOBOX(this, QStringLiteral("Daten"), why + QStringLiteral("\r\ngeänderte Daten wurden NICHT geschrieben !"));
  };
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return refuse(QStringLiteral("Die Prüflingsdatei konnte nicht geöffnet werden."));
  {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    const bool exempt = controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
    // Only into the examinee set up, and never over changes made elsewhere since.
    if (const records::SaveSeat placed = records::placeForSave(t, loaded_); !placed.ready()) return refuse(placed.why);
    // Lifting the exemption gives the pages back the weights of the record's
    // own part-2 period, trade and regulation, read before the lock is taken.
    std::optional<grading::Part2PageWeights> weights;
    // Weights are read only when a lift is possible: something changed, the box is unchecked and
    // the stored page carries the exemption mark.
    if (_LCHANGE && !exempt && t.getString(QStringLiteral("G4_G")).startsWith(grading::kExemptMark))
      weights = grading::part2PageWeightsOf(grading::GradingContext::fromGlobals(this), t);
    // What this save writes must stand as it was loaded; other fields may
    // have changed elsewhere meanwhile, the save leaves them alone.
    QStringList writes{QStringLiteral("NAME")};
    // With text changes, G1_G to G4_G are listed too, because a lift can rewrite each of the four
    // pages and setting the exemption rewrites G4_G.
    if (_LCHANGE)
      writes << QStringList{"ANREDE", "FIRMA2", "FINH", "FSTRASSE", "FPLZ", "FORT", "FTEL", "ZULASS", "INNUNG",
                            "G1_G", "G2_G", "G3_G", "G4_G"};
    if (_LDATECHANGE1) writes << QStringLiteral("LZ1DATUM");
    if (_LDATECHANGE2) writes << QStringLiteral("LZ2DATUM");
    // seatForSave receives the dialog, so it can ask the user; it answers Reload, Keep, ready, or
    // a refusal with an optional reason.
    const records::SaveSeat seat = records::seatForSave(this, t, loaded_, writes);
    // Reload: the table is closed, then the record as stored is read back into the controls,
    // dropping the edits.
    if (seat.kind == records::SaveSeat::Reload) {
      t.close();
      reloadLoaded();  // the data as stored now; the edits are dropped at the user's wish
      return;
    }
    // Keep: the snapshot is refreshed from the stored record, so the next save is checked against
    // it, and Save stays available.
    if (seat.kind == records::SaveSeat::Keep) {
      // The edits stay and are written by the next save over what is stored now.
      if (records::findLoaded(t, loaded_)) loaded_.remember(t);
      control(QStringLiteral("PSHSAVE"))->setEnabled(true);
      return;
    }
    if (!seat.ready())
      return refuse(seat.why.isEmpty() ? QStringLiteral("Der Datensatz wurde an einem anderen Arbeitsplatz geändert.") : seat.why);
    // A pack may have renumbered the examinee; from here on its current number is used.
    _NRECNO = loaded_.recNo();
    const QString g4 = t.getString(QStringLiteral("G4_G"));
    // Pages kept from an earlier attempt stand as they were graded: neither
    // the exemption nor today's weights are written into them.
    const QString g5g = t.getString(QStringLiteral("G5_G"));
    // With the WiSo page kept from an earlier attempt, neither setting nor lifting the exemption
    // touches G4_G.
    const bool keptWiso = grading::repeatKept(g5g, 4);
    // Example: the text changed, the box is unchecked, the stored G4_G starts with the mark and
    // page 4 is not kept, so lift is true and all pages not kept get weights.
    const bool lift = _LCHANGE && !exempt && g4.startsWith(grading::kExemptMark) && !keptWiso;
    if (lift && !readable(weights)) {
      // The record is unlocked before refusing, so the stored exemption stays as it is.
      t.unlock();
      return refuse(QStringLiteral("Die Seitengewichte des Teils 2 (Zeitraum ") + t.getString(QStringLiteral("JAHR_G")).trimmed() +
                    QStringLiteral(") konnten nicht gelesen werden; die WISO-Befreiung wird nicht aufgehoben."));
    }
    // Asks only when the exemption is being newly set and the WiSo page has something past its
    // first column; answering no unlocks and writes nothing.
    if (_LCHANGE && exempt && !g4.startsWith(u'F') && holdsPoints(g4) &&
        !FRAGEBOX(this, QStringLiteral("Frage"),
                  QStringLiteral("Die WISO-Seite enthält bereits Punkte. Soll der Prüfling trotzdem befreit werden ?"))) {
      t.unlock();
      return refuse(QStringLiteral("Die WISO-Befreiung wurde nicht gesetzt."));
    }
    // Every field, and every page whose weight the lifted exemption gives
    // back, goes into the record in memory and reaches the file in one write.
    bool ok = true;
    const bool stored = t.updateWith([&](xbase::Table& t) {
      // ok is combined after the put, so every put runs even after an earlier one fails.
      auto put = [&](const char* f, const QVariant& v) { ok = t.put(QLatin1String(f), v) && ok; };
      auto text = [this](const char* c) { return controlAs<QLineEdit>(QLatin1String(c))->text(); };
      if (_LCHANGE) {
        put("ANREDE", text("SLE6"));
        put("FIRMA2", text("SLE5"));
        // Owner, street and city are trimmed before they are written; the other edits are written
        // as typed.
        put("FINH", text("SLE1").trimmed());
        put("FSTRASSE", text("SLE2").trimmed());
        put("FPLZ", text("SLE3"));
        put("FORT", text("SLE4").trimmed());
        put("FTEL", text("SLE8"));
        put("ZULASS", text("SLE7"));
        put("INNUNG", text("SLE9"));
        // An exempt page stays as it is stored; only a new exemption is written.
        if (exempt && !g4.startsWith(grading::kExemptMark) && !keptWiso) put("G4_G", QStringLiteral("F").leftJustified(68));
        // Runs only when lifting; each page kept from an earlier attempt is skipped, and page 4 is
        // passed with the last flag set.
        for (int k = 1; lift && k <= 4; ++k) {
          if (grading::repeatKept(g5g, k)) continue;
          const QString field = QStringLiteral("G%1_G").arg(k);
          put(qPrintable(field), grading::replacePage2Weight(t.getString(field), weights->column66(k), weights->column77(k), k == 4));
        }
      }
      if (_LDATECHANGE1) put("LZ1DATUM", controlAs<desktop::DatePicker>(QStringLiteral("DTP1"))->picked());
      if (_LDATECHANGE2) put("LZ2DATUM", controlAs<desktop::DatePicker>(QStringLiteral("DTP2"))->picked());
      return ok;
    });
    ok = stored;
    // The snapshot is taken from the record as it now stands, so a later save compares against
    // what this save wrote.
    loaded_.remember(t);
    t.unlock();
    if (!ok) return refuse(QStringLiteral("Der Datensatz konnte nicht geschrieben werden."));
    // "NICHT" appears in the message only when no change flag is set.
    if (changed()) G().GLDATENGEAENDERT = true;  // the end-of-program backup offer follows written data
    INFOBOX(this, QStringLiteral("Daten"),
            QStringLiteral("geänderte Daten wurden ") + (changed() ? QString() : QStringLiteral("NICHT ")) +
                QStringLiteral("geschrieben !"));
  }
  // Rereading resets the flags and disables Save; if the examinee is gone, the dialog ends.
  reloadLoaded();
}

bool PRZU_WND::placeLoaded() {
  // A table that cannot be opened counts as success, and _NRECNO keeps its old value.
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return true;
  {
    records::CloseDevudazi closer;
    if (records::findLoaded(*G().GODEVUDAZI, loaded_)) {
      _NRECNO = loaded_.recNo();
      return true;
    }
  }
  INFOBOX(this, QStringLiteral("Hinweis"), records::goneText(loaded_));
  return false;
}

bool PRZU_WND::reloadLoaded() {
  if (!placeLoaded()) {
    // The examinee is gone: the dialog ends with result 0 after placeLoaded's notice.
    ENDDIALOG(0);
    return false;
  }
  return SETUP(_NRECNO);
}

void PRZU_WND::PSHCANCEL() {
  // With unsaved changes the first click does not close the dialog. It shows the notice and
  // reloads, which clears the flags, so a second click closes it.
  if (changed()) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Es wurden Daten geändert, aber nicht gespeichert !"));
    reloadLoaded();
    return;
  }
  ENDDIALOG(0);
}

void PRZU_WND::PSHINFO() {
  // Shared: the report only reads, other workstations keep working.
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return;
  QString lines;
  {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    // The report is of the examinee set up, wherever a pack put it.
    if (!records::findLoaded(t, loaded_)) {
      t.close();
      INFOBOX(this, QStringLiteral("Hinweis"), records::goneText(loaded_));
      return;
    }
    _NRECNO = loaded_.recNo();
    // One "NAME: value" line per field. The value is converted by field type: 'D' as a date, 'L'
    // as a bool, 'N' as a double with its decimals or as a whole number, and anything else as
    // text.
    for (const auto& f : t.fields()) {
      const QVariant v = t.get(f.name);
      Usual u;
      if (f.type == 'D') u = Usual(v.toDate());
      else if (f.type == 'L') u = Usual(v.toBool());
      else if (f.type == 'N') u = f.decimals ? Usual(v.toDouble(), f.decimals) : Usual(v.toLongLong());
      else u = Usual(v.toString());
      lines += f.name + QStringLiteral(": ") + USUALTEXT(u).trimmed() + QStringLiteral("\r\n");
    }
  }
  INFOMLE_WND report(this);
  // The report is captioned with the examinee's current record number.
  if (report.SETUP(lines, QString::number(_NRECNO))) report.SHOW();
}

void PRZU_WND::PSHEDIT() {
  // The button is enabled again only when the chain editor returns true; a missing examinee or a
  // false result leaves it disabled.
  control(QStringLiteral("PSHEDIT"))->setEnabled(false);
  // The dialog keeps the personnel number it read at set-up.
  if (!placeLoaded()) return;
  if (openChainEditor(this, _NRECNO)) control(QStringLiteral("PSHEDIT"))->setEnabled(true);
}

void openPRZU_WND(Window* owner, quint32 recno) {
  // The dialog lives on the stack and is destroyed when SHOW returns.
  PRZU_WND w(owner);
  if (w.SETUP(recno)) w.SHOW();
}

} // namespace qv
