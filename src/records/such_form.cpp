// The record form of the examinee window: load, clear, edit changes, new
// record and save.
#include "records/such_wnd.h"

#include "grading/passdecision.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pickers.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/registry.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace qv {

using desktop::DatePicker;
using xbase::Table;

namespace {

// Line break used to join the parts of every dialog text; PSHSAVE also splits the journal protocol
// on it.
const QString kCrLf = QStringLiteral("\r\n");


// Turns a control or field name literal into a QString via Latin-1. Every name passed to the
// window's control helpers and table getters goes through it.
QString S(const char* n) { return QLatin1String(n); }

// Parses the trimmed text as an int and yields 0 for anything that isn't a whole number. For
// example " 3 " gives 3, while "3a" and "" both give 0. Callers therefore treat empty or bad input
// as zero; the 1 to 5 check in EDITCHANGE rejects an empty length this way.
int number(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// The record fields the form shows and a save writes, with their controls
// (an edit; or a date picker and its box).
struct FormField {
  // Column name in the examinee table; it is also the key of formValues and touchedFields.
  const char* field;
  // Name of the edit or date picker showing the field, or null where only the box holds the value
  // (VNEU).
  const char* control;
  // Check box paired with the control: for JAHR and JAHR_G it picks winter or summer, for GEBDATUM
  // it says a birth date is set, and for VNEU it is the value itself.
  const char* box;
};
// Sixteen fields drive the load snapshot, the touched-field detection, the typed-state capture and
// its restore. On a stored record, a field missing here is never seen as touched, so a save never
// writes it through put.
constexpr FormField kForm[] = {
    {"AVNR", "SLE1", nullptr},  {"NAME", "SLE2", nullptr},   {"STRASSE", "SLE3", nullptr}, {"PLZ", "SLE4", nullptr},
    {"ORT", "SLE5", nullptr},   {"FIRMA", "SLE6", nullptr},  {"ZUSATZ", "SLE7", nullptr},  {"PGRP", "SLE8", nullptr},
    {"PNR", "SLE9", nullptr},   {"PGRP_G", "SLE10", nullptr}, {"PNR_G", "SLE11", nullptr}, {"DATUM", "DTP2", nullptr},
    {"JAHR", "DTP5", "CHK5"},   {"JAHR_G", "DTP6", "CHK6"},   {"GEBDATUM", "DTP1", "CHK1"}, {"VNEU", nullptr, "CHK11"},
};

// Gives the field names in kForm order. A new record uses them as its full touched list, and
// UPDATE uses them for the loaded_ snapshot.
QStringList formFieldNames() {
  QStringList out;
  for (const FormField& f : kForm) out << QLatin1String(f.field);
  return out;
}

// One other record found with the same exam number by examCheck. closed is that record's ZU1 or
// ZU2 flag for the part being checked.
struct Duplicate {
  quint32 recno;
  QString number, name;
  bool closed;
};

} // namespace

// Resets the form for showing or entering a record. editable chooses yellow writable or grey
// read-only edits, and clear decides whether SLE1 to SLE11 are emptied. The birth date always ends
// disabled, without a date and with CHK1 unticked, so a birth date is set only by UPDATE or by the
// clerk.
void SUCH_WND::CLEARSLE(bool editable, bool clear) {
  enable(S("PSHNOTIZ"), false);
  enable(S("PSHEMAIL"), false);
  // Only the eleven record edits; SLE12 to SLE14 (list group and exam-number lengths) keep their
  // state.
  for (int i = 1; i <= 11; ++i) {
    auto* e = controlAs<QLineEdit>(QStringLiteral("SLE%1").arg(i));
    // An edit that isn't found is skipped rather than dereferenced.
    if (!e) continue;
    if (clear) e->clear();
    e->setReadOnly(!editable);
    desktop::setBackground(e, editable ? G().GOBRUSHGELB : G().GOBRUSHGRAU);
  }
  setText(S("TXT102"), QString());
  const char* dates[] = {"DTP2", "CHK1", "DTP5", "CHK5", "DTP6", "CHK6"};
  for (const char* n : dates) enable(S(n), editable);
  // Only the read-only case turns these off. The editable case leaves them as the caller set them,
  // which is why PSHNEU enables them before calling this.
  if (!editable) {
    enable(S("CHK11"), false);
    for (const char* n : {"CHK3", "CHK7"}) {
      enable(S(n), false);
      tick(S(n), false);
    }
    for (const char* n : {"SLE13", "SLE14", "PSHZUSATZ"}) enable(S(n), false);
  }
  enable(S("DTP1"), false);
  {
    // The window's quietDates property is raised around the programmatic date change and then put
    // back to its former value, so a caller that had already raised it keeps it raised.
    const bool quiet = property("quietDates").toBool();
    setProperty("quietDates", true);
    controlAs<DatePicker>(S("DTP1"))->setNoDate();
    setProperty("quietDates", quiet);
  }
  tick(S("CHK1"), false);
}

// Runs on an edit change of the named control. While _LLOAD is set, changes made by loading count
// for nothing. Save is offered only while AVNR, NAME and exam number part 1 (SLE1, SLE2, SLE9) are
// all filled; emptying one disables save but leaves _LCHANGE as it was.
void SUCH_WND::EDITCHANGE(const QString& name) {
  if (_LLOAD) return;
  if (!text(S("SLE1")).isEmpty() && !text(S("SLE2")).isEmpty() && !text(S("SLE9")).isEmpty()) {
    _LCHANGE = true;
    enable(S("PSHSAVE"), true);
  } else {
    enable(S("PSHSAVE"), false);
  }
  // With _LTURN raised, the save check above has run but the per-control handling below is
  // skipped.
  if (_LTURN) return;
  const QString n = name.toUpper();
  // The list group goes straight into the global GCLISTEGRUPPE. A non-empty group enables the list
  // button; emptying it does not disable the button here.
  if (n == QLatin1String("SLE12")) {
    if (!text(n).isEmpty()) enable(S("PSHLIST"), true);
    G().GCLISTEGRUPPE = text(n);
  } else if (n == QLatin1String("SLE13") || n == QLatin1String("SLE14")) {
    const bool one = n == QLatin1String("SLE13");
    const QString value = text(n);
    INFOBOX(this, QStringLiteral("Wichtiger Hinweis"),
            QStringLiteral("Die neue Eingabe >") + value +
                (one ? QStringLiteral("< wird für Teil 1 als Standard gespeichert.")
                     : QStringLiteral("< wird für Teil 2 als Standard gespeichert.")) +
                kCrLf +
                QStringLiteral("Bei erneuter Speicherung eines Prüflings wird die zugehörige Prüfnummer auf diese Länge gesetzt."));
    // The notice above still shows the value as typed. Out of range, "2" replaces it; for example
    // "7" or "" (both fail the check) become "2".
    if (number(value) < 1 || number(value) > 5) {
      INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("nur 1 bis 5 erlaubt"));
      const bool turn = _LTURN;
      _LTURN = true;  // the correction is no new user input
      setText(n, QStringLiteral("2"));
      _LTURN = turn;
    }
    // Stores the edit's current text, so after a correction the value written is "2", not the
    // rejected input.
    SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(),
                       one ? QStringLiteral("PruefNrLaengeT1") : QStringLiteral("PruefNrLaengeT2"), text(n), false);
  }
}

// Switches the form to entering a new examinee. _NRECNO 0 together with _LNEU tells PSHSAVE to
// append instead of rewriting, and the list is disabled and deselected so no row can be loaded
// over the entry.
void SUCH_WND::PSHNEU() {
  for (const char* n : {"PSHNEU", "PSHSAVE", "PSHDEL", "LISTVIEW1", "PSHZUSATZ", "PSHWIEDER", "PSHEMAIL"})
    enable(S(n), false);
  listView()->clearSelection();
  _LCHANGE = false;
  _NRECNO = 0;
  _LNEU = true;
  tick(S("CHK11"), true);
  // VNEU starts ticked, except under a trade code above 5, where it is unticked and locked. This
  // matches UPDATE's move, which writes VNEU as code below 6.
  if (number(G().GCBERUF) > 5) {
    tick(S("CHK11"), false);
    enable(S("CHK11"), false);
  }
  for (const char* n : {"CHK3", "CHK7", "SLE13", "SLE14"}) enable(S(n), true);
  CLEARSLE(true, true);
  // Defaults: birth date 1 January twenty years back (left disabled, CHK1 unticked), entry date
  // and part-1 period today, part-2 period 550 days later.
  const QDate today = base::today();
  {
    setProperty("quietDates", true);
    controlAs<DatePicker>(S("DTP1"))->setPickedDate(QDate(today.year() - 20, 1, 1));
    controlAs<DatePicker>(S("DTP2"))->setPickedDate(today);
    controlAs<DatePicker>(S("DTP5"))->setPickedDate(today);
    const QDate two = today.addDays(550);
    controlAs<DatePicker>(S("DTP6"))->setPickedDate(two);
    setProperty("quietDates", false);
    // Only months 10 to 12 count as winter. A record made in month 3 gets summer for part 1, and
    // its part-2 date lands near month 9 of the next year, so summer again.
    tick(S("CHK5"), today.month() > 9);
    tick(S("CHK6"), two.month() > 9);
    for (const char* n : {"CHK5", "CHK6"})
      controlAs<QAbstractButton>(S(n))->setText(ticked(S(n)) ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
  }
  control(S("SLE1"))->setFocus();
  // Cleared again after all the programmatic changes above, so the blank new form starts
  // unchanged.
  _LCHANGE = false;
}

// Loads the record whose number is in recnoText into the form. It takes the load snapshot
// (loaded_, formAtLoad_) that PSHSAVE later compares against, and it sets the buttons from the
// record's state. Both snapshots are forgotten first, so a load that fails leaves none behind.
void SUCH_WND::UPDATE(const QString& recnoText, bool versionCheck, const ExamineeRow* expected) {
  loaded_.forget();
  formAtLoad_.clear();
  CLEARSLE(true);
  for (const char* n : {"PSHSAVE", "PSHZUSATZ", "PSHDEL", "PSHWIEDER", "PSHEMAIL", "PSHALLPRUEFLING"}) enable(S(n), false);
  setText(S("TXT102"), recnoText);
  // Raised so EDITCHANGE ignores every field filled below; it is lowered on each exit path.
  _LLOAD = true;
  for (const char* n : {"CHK3", "CHK7"}) {
    enable(S(n), false);
    tick(S(n), false);
  }
  QString repeatDigit;
  bool closed = false, passed = false, loaded = false;
  // The load writes only BERUF and VNEU (the trade move), which no tag holds.
  if (OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) {
    records::CloseDevudazi closer;
    Table& t = *G().GODEVUDAZI;
    // A non-numeric text gives record 0.
    quint32 recno = quint32(number(recnoText));
    t.goTo(recno);
    // A row of the list is found again by its key where another workstation's
    // pack moved it; gone, the notice says so and the list is rebuilt.
    records::LoadedExaminee row = std::exchange(reloadKey_, records::LoadedExaminee());
    if (expected) row = records::rowKey(*expected, ticked(S("CHK8")));
    if (row.isSet()) {
      // The record is gone: the form is emptied and read-only, and formAtLoad_ stays empty.
      if (!records::findLoaded(t, row)) {
        G().GODEVUDAZI->close();
        _LLOAD = false;
        CLEARSLE(false, true);
        staleNotice();
        return;
      }
      recno = row.recNo();
      setText(S("TXT102"), QString::number(recno));
      // List entries still holding the old number with the same name are given the number the
      // record was found at, so later selections point to it.
      if (expected)
        for (ExamineeRow& r : _ALIST)
          if (r.recno == expected->recno && r[ExamineeRow::NAME] == (*expected)[ExamineeRow::NAME]) r.recno = recno;
    }
    _NRECNO = recno;
    closed = t.getLogical(S("ZU1")) && t.getLogical(S("ZU2"));
    const QString trade = t.getString(S("BERUF"));
    // A record closed in both parts is finished: it is never moved to another trade.
    if (!closed && !trade.trimmed().isEmpty() && trade != G().GCBERUF) {
      const bool move = FRAGEBOX(
          this, QStringLiteral("Hinweis"),
          QStringLiteral("Der Ausbildungsberuf des Prüflings") + kCrLf + records::tradeName(trade) + kCrLf +
              QStringLiteral("passt nicht zum gewählten Fachbereich") + kCrLf + records::tradeName(G().GCBERUF) + kCrLf +
              kCrLf + QStringLiteral("Soll dieser Prüfling in den aktuellen Fachbereich übernommen werden ?"));
      bool moved = false;
      if (move) {
        if (LOCK(this, &t, QStringLiteral("R"))) {
          moved = t.putString(S("BERUF"), G().GCBERUF) && t.putLogical(S("VNEU"), number(G().GCBERUF) < 6);
          t.unlock();
        }
        if (!moved)
          INFOBOX(this, QStringLiteral("Hinweis"),
                  QStringLiteral("Der Prüfling konnte nicht in den aktuellen Fachbereich übernommen werden,") + kCrLf +
                      QStringLiteral("weil der Datensatz nicht verriegelt werden konnte. Es wurde nichts geändert."));
      }
      // Declined or not written: the table is closed and the form left read-only as it stood, with
      // nothing loaded or changed.
      if (!moved) {
        G().GODEVUDAZI->close();
        CLEARSLE(false);
        enable(S("PSHSAVE"), false);
        _LLOAD = false;
        _LCHANGE = false;
        G().GLGEAENDERT = false;
        return;
      }
      INFOBOX(this, QStringLiteral("Achtung !!"),
              QStringLiteral("Der Prüfling wurde aus dem Fachbereich ") + records::tradeName(trade) + kCrLf +
                  QStringLiteral("in den aktuellen Fachbereich ") + records::tradeName(G().GCBERUF) +
                  QStringLiteral(" übernommen.") + kCrLf + QStringLiteral("Bitte prüfen Sie alle Daten auf Plausibilität.") +
                  kCrLf +
                  QStringLiteral("Es kann zu Problemen z.B. mit der Prüfnummer oder anderen Daten in der aktuellen Datenbank kommen.") +
                  kCrLf +
                  QStringLiteral("Falls bereits vorhanden, müssen die Punkte der T1- T2-Tabs, aufgrund anderer Wichtungen, neu berechnet werden."));
      // After a move the form is not filled; the function returns with _LSETUP raised.
      _LSETUP = true;
      _LLOAD = false;
      _LCHANGE = false;
      return;
    }
    setProperty("quietDates", true);
    setText(S("SLE1"), t.getString(S("AVNR")).trimmed());
    // The loaded AVNR and name are kept apart from the edits; PSHSAVE hands them on as the old
    // values when task tables follow a change.
    _CAVNR = text(S("SLE1"));
    setText(S("SLE2"), t.getString(S("NAME")).trimmed());
    _CNAME = text(S("SLE2"));
    setText(S("SLE3"), t.getString(S("STRASSE")).trimmed());
    setText(S("SLE4"), t.getString(S("PLZ")).trimmed());
    setText(S("SLE5"), t.getString(S("ORT")).trimmed());
    setText(S("SLE6"), t.getString(S("FIRMA")).trimmed());
    setText(S("SLE7"), t.getString(S("ZUSATZ")).trimmed());
    // Shows a stored period code: its first four characters give the year, and a code ending in
    // "WI" ticks winter. A year that isn't a number puts the picker on 1 January 2000.
    auto showPeriod = [&](const QString& code, const char* picker, const char* box) {
      const int year = number(code.left(4));
      controlAs<DatePicker>(S(picker))->setPickedDate(QDate(year > 0 ? year : 2000, 1, 1));
      tick(S(box), code.endsWith(QLatin1String("WI")));
      controlAs<QAbstractButton>(S(box))->setText(ticked(S(box)) ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
    };
    showPeriod(t.getString(S("JAHR")), "DTP5", "CHK5");
    setText(S("SLE9"), t.getString(S("PNR")).trimmed());
    // Period plus exam number as loaded. It needs the period shown first, and examCheck skips the
    // duplicate search when the entered key still equals it.
    _CPRNR = periodOf(S("DTP5"), S("CHK5")) + text(S("SLE9"));
    setText(S("SLE8"), t.getString(S("PGRP")).trimmed());
    showPeriod(t.getString(S("JAHR_G")), "DTP6", "CHK6");
    for (const char* n : {"CHK5", "CHK6", "DTP5", "DTP6"}) enable(S(n), true);
    // A part already closed keeps its period fixed.
    if (t.getLogical(S("ZU1"))) {
      enable(S("DTP5"), false);
      enable(S("CHK5"), false);
    }
    if (t.getLogical(S("ZU2"))) {
      enable(S("DTP6"), false);
      enable(S("CHK6"), false);
    }
    if (versionCheck) ANDEREVO(this);
    tick(S("CHK11"), t.getLogical(S("VNEU")));
    // Warns only when both the current trade code and the record's are below 6 and VNEU is not
    // set.
    if (number(G().GCBERUF) < 6 && number(trade) < 6 && !ticked(S("CHK11")))
      INFOBOX(this, QStringLiteral("Achtung !!"),
              QStringLiteral("Bitte entfernen Sie alle Prüflinge mit Verordnung von VO 2003 aus der Datenbank.") + kCrLf +
                  QStringLiteral("Die Berechnung nach VO 2003 wird in einer der nächsten Programm-Versionen entfernt."));
    setText(S("SLE11"), t.getString(S("PNR_G")).trimmed());
    _CPRNR_G = periodOf(S("DTP6"), S("CHK6")) + text(S("SLE11"));
    setText(S("SLE10"), t.getString(S("PGRP_G")).trimmed());
    const QDate birthday = t.getDate(S("GEBDATUM"));
    auto* dtp1 = controlAs<DatePicker>(S("DTP1"));
    // No stored birth date: the picker gets the default but stays disabled and unticked.
    // formValues then reports GEBDATUM empty, so a save writes none unless the clerk ticks CHK1.
    if (!birthday.isValid()) {
      enable(S("DTP1"), false);
      tick(S("CHK1"), false);
      dtp1->setPickedDate(QDate(base::today().year() - 20, 1, 1));
    } else {
      dtp1->setPickedDate(birthday);
      enable(S("DTP1"), true);
      tick(S("CHK1"), true);
    }
    const QDate entry = t.getDate(S("DATUM"));
    // Without a stored entry date the picker is disabled and keeps whatever date it held.
    if (!entry.isValid()) enable(S("DTP2"), false);
    else {
      controlAs<DatePicker>(S("DTP2"))->setPickedDate(entry);
      enable(S("DTP2"), true);
    }
    setProperty("quietDates", false);
    // Flags the note button when either the note text or the attached file name is stored.
    MACHROT(t.getString(S("NOTIZ")).trimmed().isEmpty() && t.getString(S("DATEI")).trimmed().isEmpty() ? 0 : 1);
    enable(S("PSHNOTIZ"), true);
    // Only the last character of the repeat mark counts; an empty mark gives 0 below.
    repeatDigit = t.getString(S("WH")).trimmed().right(1);
    // The repeat is offered by today's verdict of the record (the grading
    // engine's), not by the OK stored: a failed examinee stored as passed
    // can be repeated, a passed one stored as failed not. Without a verdict
    // of today (an area without points) he has not passed.
    const grading::GradingContext context = records::listContext();
    passed = grading::storedVerdict(context.forRecord(t), t).passed;
    loaded = true;
    // Snapshot of the stored fields; PSHSAVE uses it to find this examinee again and to seat the
    // save.
    loaded_.remember(t, formFieldNames());
  }
  _LLOAD = false;
  // Taken after _LLOAD is lowered and only for a successful load. touchedFields compares the form
  // against exactly these values.
  if (loaded) formAtLoad_ = formValues();
  _LCHANGE = false;
  enable(S("CHK10"), true);
  enable(S("PSHZUSATZ"), loaded);
  // In edit mode, a repeat is offered only when the repeat digit is below 2, the record is neither
  // closed in both parts nor passed, CHK8 is ticked and the window allows repeats. For example, a
  // mark ending in "2" disables it.
  if (_LMODUS) {
    enable(S("PSHDEL"), true);
    enable(S("PSHWIEDER"), number(repeatDigit) < 2 && !closed && !passed && ticked(S("CHK8")) &&
                                 property("wiederAvailable").toBool());
    enable(S("PSHEMAIL"), true);
    enable(S("PSHALLPRUEFLING"), !_LALL);
  }
  // Save always starts disabled after a load; the first qualifying edit enables it.
  enable(S("PSHSAVE"), false);
}

// ---------------------------------------------------------------- save

namespace {

// The fields of record at that the change before -> after meant to write and
// that hold another value now (left to a colleague who changed them meanwhile).
QStringList keptFields(xbase::Table& t, quint32 at, const QByteArray& before, const QByteArray& after) {
  // Walks the raw record images field by field. A field is listed when the save meant to change it
  // (after differs from before) but the record now holds something other than after. For example,
  // NAME with before "A", after "B" and now "C" is listed; with now "B" it isn't. The call moves
  // the table to record at, and an unreachable record gives an empty list.
  QStringList out;
  if (!t.goTo(at) || t.eof()) return out;
  const QByteArray now = t.recordImage();
  qsizetype off = 1;  // after the deletion mark
  for (int i = 0; i < t.fieldCount(); ++i) {
    const qsizetype len = t.fieldDef(i).length;
    const QByteArray meant = after.mid(off, len);
    if (meant != before.mid(off, len) && now.mid(off, len) != meant) out << t.fieldDef(i).name;
    off += len;
  }
  return out;
}

} // namespace

// Saves the form as a new or changed examinee. The order is: input checks, finding the record
// again, duplicate checks on AVNR, name and exam numbers, then seating the save and writing. Save
// is disabled at once; only the paths that leave the input worth retrying enable it again.
void SUCH_WND::PSHSAVE() {
  enable(S("PSHSAVE"), false);
  const QString avnrText = text(S("SLE1"));
  // The AVNR check uses the raw text, so a leading or trailing space is refused too.
  if (avnrText.trimmed().isEmpty()) {
    INFOBOX(this, QStringLiteral("Fehler"), QStringLiteral("Es ist keine Ausbildungsvertragsnummer erfasst !"));
    return;
  }
  if (avnrText.contains(QLatin1Char(' '))) {
    INFOBOX(this, QStringLiteral("Fehler"), QStringLiteral("Es ist ein unzulässiges Lerrzeichen in der Ausbildungsvertragsnummer !"));
    return;
  }
  // Read before anything changes, so the list is rebuilt with the same mode and period at the end.
  const int mode = listMode();
  const QString period = listPeriod();
  // A save that wrote nothing keeps the input and stays usable.
  auto notSaved = [this](const QString& why) {
    INFOBOX(this, QStringLiteral("Fehler"),
            QStringLiteral("Die Daten wurden nicht gespeichert !") + kCrLf + why + kCrLf +
                QStringLiteral("Die Eingaben bleiben erhalten; bitte später erneut speichern."));
    enable(S("PSHSAVE"), true);
  };
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    notSaved(QStringLiteral("Die Prüflingsdatei konnte nicht geöffnet werden."));
    return;
  }
  records::CloseDevudazi closer;
  Table& t = *G().GODEVUDAZI;
  // Every return after the open closes the table through this.
  auto end = [&] { t.close(); };

  if (_NRECNO > 0) {
    t.goTo(_NRECNO);
    // The examinee of the form, wherever a colleague's pack has put it.
    if (!_LNEU) {
      // The examinee can't be found again. With no holder known, the stale notice is shown;
      // otherwise the reason is given and the input kept.
      if (!records::findLoaded(t, loaded_)) {
        const QString held = records::heldSince(t, loaded_);
        end();
        if (held.isEmpty()) staleNotice();
        else notSaved(held);
        return;
      }
      _NRECNO = loaded_.recNo();
    }
    const grading::StoredResults saved = grading::storedResults(t);
    const bool points = saved.part1Points || saved.part2Points;
    // Once points exist in either part, the AVNR may not change here; the comparison is trimmed
    // and case-blind, so "ab12" against "AB12" passes. A refused change puts the stored AVNR back
    // into the edit.
    if (points && avnrText.trimmed().toUpper() != t.getString(S("AVNR")).trimmed().toUpper()) {
      INFOBOX(this, QStringLiteral("Problem- Das geht so nicht !"),
              QStringLiteral("Sie haben die Ausbildungsvertrags-Nummer von") + kCrLf + t.getString(S("NAME")).trimmed() +
                  kCrLf + QStringLiteral("geändert, obwohl bereits Punkte für diesen Prüfling erfasst wurden.") + kCrLf +
                  QStringLiteral("Die Nummer des Ausbildungsvertrags kann nur noch über -Menü-Optionen-Änderung der AVNR- umgeschrieben werden."));
      setText(S("SLE1"), t.getString(S("AVNR")).trimmed());
      end();
      return;
    }
  }
  const QString N = avnrText.trimmed();
  // For example "123" is refused; four characters is the minimum after trimming.
  if (N.size() < 4) {
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Die AVNR (Nr. des Ausbildungsvertrags) muss mindestens 4 Zeichen beinhalten."));
    end();
    control(S("SLE1"))->setFocus();
    return;
  }
  // Another record blocks only if it isn't closed in both parts, carries no repeat mark and isn't
  // the record being saved. Finished and repeat records may share the AVNR or name.
  auto rival = [&] {
    return !(t.getLogical(S("ZU1")) && t.getLogical(S("ZU2"))) && t.getString(S("WH")).trimmed().isEmpty() &&
           t.recNo() != _NRECNO;
  };
  t.setOrder(S("INAVNR"));
  bool hit = false;
  // Walks every record with this exact AVNR in the AVNR index and stops at the first rival. A
  // duplicate AVNR is refused outright.
  if (t.seek(N))
    for (; !t.eof() && t.getString(S("AVNR")).trimmed() == N; t.skip())
      if (rival()) {
        hit = true;
        break;
      }
  if (hit) {
    INFOBOX(this, QStringLiteral("Suche"),
            QStringLiteral("Ein Datensatz mit der AVNR : ") + N + QStringLiteral(" ist bereits vorhanden !") + kCrLf +
                QStringLiteral("Die AVNR (Nr. des Ausbildungsvertrags) muss mindestens 4 stellig und eindeutig sein."));
    end();
    control(S("SLE1"))->setFocus();
    return;
  }
  const QString M = text(S("SLE2")).trimmed().toUpper();
  t.setOrder(S("INNAME"));
  hit = false;
  // The name check is upper-case and only asks. The table stays on the rival, so its AVNR can be
  // named in the question.
  if (!M.isEmpty() && t.seek(M))
    for (; !t.eof() && t.getString(S("NAME")).trimmed().toUpper() == M; t.skip())
      if (rival()) {
        hit = true;
        break;
      }
  if (hit) {
    const QString other = t.getString(S("AVNR")).trimmed();
    const QString x = N != other ? QStringLiteral(", aber anderer AVNr. (") + other + QStringLiteral(")")
                                 : QStringLiteral(" und gleicher AVNr. (") + N + QStringLiteral(")");
    if (!FRAGEBOX(this, QStringLiteral("Hinweis und Anfrage"),
                  QStringLiteral("Es ist noch mindestens ein weiterer Datensatz mit dem Namen : ") + M + x +
                      QStringLiteral(" vorhanden !") + kCrLf + kCrLf +
                      QStringLiteral("Soll die Speicherung fortgesetzt werden ?  Nein = Abbruch, zwecks Prüfung der Namensgleichheit"))) {
      end();
      control(S("SLE2"))->setFocus();
      return;
    }
  }
  // For a new examinee with automatic numbering ticked and the number still empty, the number
  // comes from the record count plus one and the length in SLE13 or SLE14.
  if (_LNEU) {
    const qint64 next = qint64(t.recCount()) + 1;
    if (ticked(S("CHK3")) && text(S("SLE9")).isEmpty()) setText(S("SLE9"), records::autoExamNumber(next, text(S("SLE13"))));
    if (ticked(S("CHK7")) && text(S("SLE11")).isEmpty()) setText(S("SLE11"), records::autoExamNumber(next, text(S("SLE14"))));
  }
  // Exam-number duplicates: the number as entered and as it will be stored.
  auto examCheck = [&](bool two) -> bool {
    const QString edit = two ? S("SLE11") : S("SLE9");
    const QString places = two ? S("SLE14") : S("SLE13");
    const QString per = two ? periodOf(S("DTP6"), S("CHK6")) : periodOf(S("DTP5"), S("CHK5"));
    const QString entered = text(edit).trimmed().toUpper();
    const QString K = per + entered;
    if (!_LNEU && K == (two ? _CPRNR_G : _CPRNR)) return true;
    QStringList keys{K.leftJustified(11, QLatin1Char(' '), true)};
    const QString K2 = (per + records::paddedExamNumber(entered, number(text(places)))).leftJustified(11, QLatin1Char(' '), true);
    if (K2 != keys.first()) keys << K2;
    const QString jahr = two ? S("JAHR_G") : S("JAHR"), pnr = two ? S("PNR_G") : S("PNR");
    QVector<Duplicate> rows;
    t.setOrder(two ? S("INNRG2") : S("INNR"));
    for (const QString& key : keys)
      if (t.seek(key))
        for (; !t.eof() && (t.getString(jahr) + t.getString(pnr)) == key; t.skip())
          if (!t.getString(pnr).trimmed().isEmpty() && t.recNo() != _NRECNO)
            rows.push_back({t.recNo(), t.getString(pnr).trimmed(), t.getString(S("NAME")).trimmed(),
                            t.getLogical(two ? S("ZU2") : S("ZU1"))});
    if (rows.isEmpty()) return true;
    QString msg = QStringLiteral("WARNUNG ! Es ") + (rows.size() > 1 ? QStringLiteral("sind") : QStringLiteral("ist")) +
                  QStringLiteral(" bereits ") + QString::number(rows.size()) +
                  (two ? QStringLiteral(" Prüflingsdaten mit gleicher Prüfnummer im Teil2 ")
                       : QStringLiteral(" Prüflingsdaten mit gleicher Prüfnummer im Teil1 ")) +
                  K.left(6) + QStringLiteral(" vorhanden.") + kCrLf;
    for (const Duplicate& d : rows)
      msg += QStringLiteral("Satz: ") + QString::number(d.recno) + QStringLiteral(" - Prüfnr: ") + d.number +
             QStringLiteral(" - Satz ") + (d.closed ? QStringLiteral(" gesperrt") : QStringLiteral(" aktiv")) + kCrLf +
             QStringLiteral("Name: ") + d.name + kCrLf;
    msg += two ? kCrLf + QStringLiteral("Soll die Prüfnummer Teil 2 >") + text(edit).trimmed() +
                     QStringLiteral("< trotzdem dem aktuell gewählten Prüfling zugeordnet werden ?")
               : kCrLf + kCrLf + QStringLiteral("Soll die Prüfnummer Teil 1 > ") + text(edit).trimmed() +
                     QStringLiteral("< trotzdem dem aktuell gewählten Prüfling zugeordnet werden ?");
    if (FRAGEBOX(this, two ? QStringLiteral("Suche im Index QV2") : QStringLiteral("Suche im Index QV1"), msg)) return true;
    QString stored;
    if (_NRECNO > 0 && t.goTo(_NRECNO) && !t.eof()) stored = t.getString(pnr).trimmed();
    setText(edit, stored);
    end();
    _LCHANGE = false;
    enable(S("PSHSAVE"), false);
    control(edit)->setFocus();
    return false;
  };
  // Part 2 is checked only after part 1 passed.
  if (!examCheck(false) || !examCheck(true)) return;

  // A new examinee is appended whole below (no colleague sees a blank
  // record); until then the table stands behind its last record, so that
  // what is read of "the record" is blank, and the number it will get
  // (the count + 1 under the file lock of its append) is the proposal.
  bool fresh = false;
  if (_LNEU) {
    t.setOrder(QString());
    fresh = true;
    t.goTo(t.recCount() + 1);
  } else {
    t.setOrder(QString());
    t.goTo(_NRECNO);
  }
  // The proposed number of a new record, or the number of the stored one. It fills an empty exam
  // number only while it has at most five digits, so record 123456 gets none.
  const QString rec = QString::number(fresh ? t.recCount() + 1 : t.recNo());
  if (ticked(S("CHK3")) && text(S("SLE9")).isEmpty() && rec.size() <= 5) setText(S("SLE9"), rec);
  if (ticked(S("CHK7")) && text(S("SLE11")).isEmpty() && rec.size() <= 5) setText(S("SLE11"), rec);
  // A new record reads blank flags here, so only a stored record closed in both parts is refused.
  if (t.getLogical(S("ZU1")) && t.getLogical(S("ZU2"))) {
    end();
    INFOBOX(this, QStringLiteral("Prüfungsabschluss"),
            QStringLiteral("QV1 und QV2 sind abgeschlossen !") + kCrLf + QStringLiteral("Daten können nicht mehr gespeichert werden !"));
    return;
  }
  // Exam numbers and their length questions, decided before the lock is taken.
  auto newNumber = [&](const QString& field, const QString& edit, const QString& places, QString* out) {
    const QString stored = t.getString(field).trimmed();
    if (stored == text(edit).trimmed()) return false;
    const QString n = records::paddedExamNumber(text(edit), number(text(places)));
    if (stored.isEmpty() || stored.size() == n.size()) {
      *out = n;
      return true;
    }
    if (FRAGEBOX(this, QStringLiteral("Hinweis und Anfrage"),
                 QStringLiteral("Die ursprüngliche Prüfnummer >") + stored +
                     QStringLiteral("< hat eine andere Länge als die neue Prüfnummer >") + n + QStringLiteral("<") + kCrLf +
                     kCrLf + QStringLiteral("Soll die Speicherung der neuen Prüfnummer dennoch durchgeführt werden ?"))) {
      *out = n;
      return true;
    }
    return false;
  };
  // A field the clerk did not touch stays as stored (a colleague's change of
  // it too); a touched one changed elsewhere since the load is a conflict.
  const QStringList touched = fresh ? formFieldNames() : touchedFields();
  auto writes = [&](const char* f) { return touched.contains(S(f)); };
  QString pnr1, pnr2;
  // The length question is asked only when the number field was touched.
  const bool write1 = writes("PNR") && newNumber(S("PNR"), S("SLE9"), S("SLE13"), &pnr1);
  const bool write2 = writes("PNR_G") && newNumber(S("PNR_G"), S("SLE11"), S("SLE14"), &pnr2);

  records::TableChange change;
  QStringList keptFromColleague;  // fields whose colleague's value the save left standing
  bool tablesNoted = false;  // the task tables went with the record's noted change
  bool written = false;
  bool seated = false;
  if (fresh) {
    seated = true;  // the append takes the file lock
  } else {
    // With nothing touched, NAME is handed over as the field to seat on.
    const records::SaveSeat seat = records::seatForSave(this, t, loaded_, touched.isEmpty() ? QStringList{S("NAME")} : touched);
    // Reload or Keep: the record is loaded again through reloadKey_. For Keep, the clerk's touched
    // entries are laid over the stored values and left unsaved, with save enabled.
    if (seat.kind == records::SaveSeat::Reload || seat.kind == records::SaveSeat::Keep) {
      end();
      const FormState typed = formState();
      reloadKey_ = loaded_;
      UPDATE(QString::number(loaded_.recNo()));
      if (seat.kind == records::SaveSeat::Keep && loaded_.isSet()) {
        // The rest as stored now, the clerk's entries over it, to be saved.
        restoreForm(typed, touched);
        _LCHANGE = true;
        enable(S("PSHSAVE"), true);
      }
      return;
    }
    // Not ready: the reason is shown with the input kept, or, without a reason, save is simply
    // offered again.
    if (!seat.ready()) {
      end();
      if (!seat.why.isEmpty()) notSaved(seat.why);
      else enable(S("PSHSAVE"), true);
      return;
    }
    _NRECNO = loaded_.recNo();
    seated = true;
  }
  if (seated) {
    // Every field goes into the record in memory: a new record is appended
    // whole with its keys, a stored one written in one write.
    bool ok = true;
    // Puts the form into the record in memory. ok collects every put, but each put still runs
    // after a failure. put writes only touched fields, putAlways writes regardless.
    const auto fill = [&](xbase::Table& t, quint32 recno) {
      auto putAlways = [&](const char* f, const QString& v) { ok = t.putString(S(f), v) && ok; };
      auto put = [&](const char* f, const QString& v) {
        if (writes(f)) putAlways(f, v);
    };
    if (fresh) {
      const QDateTime now = base::now();
      // For a new record, PERSNR is "A", the AVNR and "_000". TINDEX is the time stamp, the record
      // number padded to six digits (42 gives 000042) and "_00".
      putAlways("PERSNR", QStringLiteral("A") + avnrText + QStringLiteral("_000"));
      putAlways("TINDEX", now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + now.toString(QStringLiteral("HHmmss")) +
                        QLatin1Char('_') + QStringLiteral("%1").arg(recno, 6, 10, QLatin1Char('0')) + QStringLiteral("_00"));
    }
    put("AVNR", avnrText);
    put("NAME", text(S("SLE2")).trimmed());
    put("STRASSE", text(S("SLE3")).trimmed());
    put("PLZ", text(S("SLE4")));
    put("ORT", text(S("SLE5")).trimmed());
    put("FIRMA", text(S("SLE6")).trimmed());
    put("ZUSATZ", text(S("SLE7")).trimmed());
    if (writes("DATUM")) ok = t.putDate(S("DATUM"), controlAs<DatePicker>(S("DTP2"))->date()) && ok;
    put("PGRP", text(S("SLE8")));
    if (write1) put("PNR", pnr1);
    // Old and new periods go into the change so the task tables can follow; a period counts as
    // changed only when touched and different.
    change.oldPeriod1 = t.getString(S("JAHR"));
    change.newPeriod1 = periodOf(S("DTP5"), S("CHK5"));
    change.period1Changed = writes("JAHR") && change.newPeriod1 != change.oldPeriod1;
    if (change.period1Changed) put("JAHR", change.newPeriod1);
    change.oldPeriod2 = t.getString(S("JAHR_G"));
    change.newPeriod2 = periodOf(S("DTP6"), S("CHK6"));
    change.period2Changed = writes("JAHR_G") && change.newPeriod2 != change.oldPeriod2;
    if (change.period2Changed) put("JAHR_G", change.newPeriod2);
    put("PGRP_G", text(S("SLE10")));
    if (write2) put("PNR_G", pnr2);
    if (writes("GEBDATUM") && ticked(S("CHK1"))) ok = t.putDate(S("GEBDATUM"), controlAs<DatePicker>(S("DTP1"))->date()) && ok;
    // A blank trade gets the current one, which a new record always has.
    if (t.getString(S("BERUF")).trimmed().isEmpty()) putAlways("BERUF", G().GCBERUF);
    if (writes("VNEU")) ok = t.putLogical(S("VNEU"), ticked(S("CHK11"))) && ok;
    return ok;
    };
    if (fresh) {
      ok = ADD_REC_WITH(this, &t, fill);
      if (ok) {
        // On a successful append, the record number and count labels show the new state.
        _NRECNO = t.recNo();
        setText(S("TXT102"), QString::number(_NRECNO));
        setText(S("TXT101"), QString::number(t.recCount()));
      }
    } else {
      // The record and its task tables (moved with a changed period, renamed
      // with a changed name or number) go into one noted change: computed
      // and asked first, then written together, so that a program stopped
      // anywhere leaves the old record with its tables or the note that the
      // next holder of the table applies.
      QByteArray before, after;
      ok = t.stageUpdate([&](xbase::Table& r) { return fill(r, r.recNo()); }, &before, &after);
      if (ok) {
        change.newRecord = false;
        change.oldName = _CNAME;
        change.oldAvnr = _CAVNR;
        // An untouched name or AVNR is taken as stored, so the task-table plan sees the values
        // that will stand.
        change.newName = writes("NAME") ? text(S("SLE2")).trimmed() : t.getString(S("NAME")).trimmed();
        change.newAvnr = writes("AVNR") ? avnrText.trimmed() : t.getString(S("AVNR")).trimmed();
        const records::TaskTablePlan plan = records::planTaskTables(this, change);
        const quint32 at = t.recNo();
        tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Speichern eines Prüflings"));
        note.change(at, before, after);
        for (const auto& [from, to] : plan.moves) note.move(from, to);
        QString why, protocol;
        // Written as a note, the change is saved: what could not be taken
        // now (a task table held, a full disk) the next holder finishes.
        bool pending = false;
        // An empty note writes nothing, and ok keeps the staging result.
        if (!note.isEmpty()) {
          ok = note.write(t, &why);
          pending = ok && note.apply(t, &protocol) != tables::ChangeOutcome::Applied;
        }
        if (pending)
          INFOBOX(this, QStringLiteral("Hinweis"),
                  QStringLiteral("Die Änderung des Prüflings konnte noch nicht ganz ausgeführt werden.") + kCrLf +
                      tables::kChangeFinishedLater);
        tablesNoted = true;
        // The journal leaves a field a colleague changed meanwhile to him:
        // those fields are said apart from the tables, and the form shows
        // the stored values afterwards.
        if (ok && !protocol.isEmpty()) keptFromColleague = keptFields(t, at, before, after);
        QStringList tableLines;
        // When fields were left to a colleague, the protocol's record lines ("Satz ...") are
        // dropped here, because the message at the end reports those fields.
        for (const QString& line : protocol.split(kCrLf, Qt::SkipEmptyParts))
          if (keptFromColleague.isEmpty() || !line.startsWith(QStringLiteral("Satz "))) tableLines << line;
        const QStringList problems = plan.problems + tableLines;
        // A write error is shown instead of the table problems.
        if (!why.isEmpty()) INFOBOX(this, QStringLiteral("Fehler"), why);
        else if (!problems.isEmpty())
          INFOBOX(this, QStringLiteral("Problem"),
                  QStringLiteral("Die Tabellen des Prüflings") + kCrLf + change.oldName.trimmed() + kCrLf +
                      QStringLiteral("wurden nicht alle verschoben, umbenannt bzw. gelöscht:") + kCrLf + problems.join(kCrLf));
      }
    }
    t.unlock();
    written = ok;
    // Read back from the record, so the final names are the stored ones even where a colleague's
    // value stayed.
    change.newName = t.getString(S("NAME")).trimmed();
    change.newAvnr = t.getString(S("AVNR")).trimmed();
  }
  if (!written) {
    end();
    // A failed append resets the number, so a retry appends again.
    if (fresh) _NRECNO = 0;
    notSaved(QStringLiteral("Der Datensatz konnte nicht verriegelt oder nicht geschrieben werden."));
    return;
  }
  change.newRecord = _LNEU;
  change.oldName = _CNAME;
  change.oldAvnr = _CAVNR;
  // Only an appended record gets here without a noted change; its task tables follow directly.
  if (!tablesNoted) records::followTaskTables(this, change);
  end();
  enable(S("LISTVIEW1"), true);
  SETUP(_LMODUS, mode, period, ticked(S("CHK8")));
  G().GLDATENGEAENDERT = true;
  if (!keptFromColleague.isEmpty()) {
    // What stands in the record now, not the clerk's entry as if it were saved.
    UPDATE(QString::number(_NRECNO));
    INFOBOX(this, QStringLiteral("Inzwischen geändert"),
            QStringLiteral("Der Prüfling ") + change.newName + QStringLiteral(" wurde gespeichert, bis auf ") +
                (keptFromColleague.size() == 1 ? QStringLiteral("das Feld ") : QStringLiteral("die Felder ")) +
                keptFromColleague.join(QStringLiteral(", ")) + QStringLiteral(":") + kCrLf +
                QStringLiteral("An einem anderen Arbeitsplatz wurde es inzwischen geändert; dieser Wert bleibt gespeichert "
                               "und wird jetzt angezeigt.") +
                kCrLf +
                QStringLiteral("Soll Ihr Wert gelten, tragen Sie ihn erneut ein und speichern Sie noch einmal."));
  }
}

// Builds the comparable value of each form field. Dates are yyyyMMdd, periods come from periodOf,
// GEBDATUM is empty unless CHK1 is ticked, VNEU is "T" or "F", and edits are trimmed, so a change
// in spaces alone is not a change.
QMap<QString, QString> SUCH_WND::formValues() const {
  QMap<QString, QString> out;
  auto day = [this](const char* picker) { return controlAs<DatePicker>(S(picker))->date().toString(QStringLiteral("yyyyMMdd")); };
  for (const FormField& f : kForm) {
    const QString field = S(f.field);
    if (field == u"DATUM") out[field] = day(f.control);
    else if (field == u"JAHR" || field == u"JAHR_G") out[field] = periodOf(S(f.control), S(f.box));
    else if (field == u"GEBDATUM") out[field] = ticked(S(f.box)) ? day(f.control) : QString();
    else if (field == u"VNEU") out[field] = ticked(S(f.box)) ? QStringLiteral("T") : QStringLiteral("F");
    else out[field] = text(S(f.control)).trimmed();
  }
  return out;
}

// With formAtLoad_ empty, every field with a non-empty form value counts as touched; VNEU always
// does.
QStringList SUCH_WND::touchedFields() const {
  const QMap<QString, QString> now = formValues();
  QStringList out;
  for (const FormField& f : kForm)
    if (now.value(S(f.field)) != formAtLoad_.value(S(f.field))) out << S(f.field);
  return out;
}

// Captures the typed state by control name: edits (names starting with SLE) as text, the other
// controls as picker dates, and boxes as ticks. VNEU has only its box.
SUCH_WND::FormState SUCH_WND::formState() const {
  FormState s;
  for (const FormField& f : kForm) {
    if (f.control && QLatin1String(f.control).startsWith(QLatin1String("SLE"))) s.texts[S(f.control)] = text(S(f.control));
    else if (f.control) s.dates[S(f.control)] = controlAs<DatePicker>(S(f.control))->date();
    if (f.box) s.ticks[S(f.box)] = ticked(S(f.box));
  }
  return s;
}

// Puts back only the listed fields. _LLOAD is raised so EDITCHANGE ignores the changes. Season
// boxes get their caption again via seasonCaption. _LLOAD returns to its earlier value, while
// quietDates ends lowered.
void SUCH_WND::restoreForm(const FormState& state, const QStringList& fields) {
  const bool load = _LLOAD;
  _LLOAD = true;  // no change marks from code
  setProperty("quietDates", true);
  for (const FormField& f : kForm) {
    if (!fields.contains(S(f.field))) continue;
    if (f.control && state.texts.contains(S(f.control))) setText(S(f.control), state.texts[S(f.control)]);
    if (f.control && state.dates.contains(S(f.control))) controlAs<DatePicker>(S(f.control))->setPickedDate(state.dates[S(f.control)]);
    if (f.box && state.ticks.contains(S(f.box))) {
      tick(S(f.box), state.ticks[S(f.box)]);
      if (QLatin1String(f.box) == QLatin1String("CHK5") || QLatin1String(f.box) == QLatin1String("CHK6")) seasonCaption(S(f.box));
    }
  }
  setProperty("quietDates", false);
  _LLOAD = load;
}

bool SUCH_WND::placeLoaded() {
  // With no loaded snapshot, the answer is just whether a record number is set.
  if (!loaded_.isSet()) return _NRECNO > 0;
  // If the table can't be opened, no search is made and the result is true with _NRECNO as it was.
  if (OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) {
    records::CloseDevudazi closer;
    // The examinee has gone: the form is emptied and read-only, the stale notice is shown, and the
    // result is false.
    if (!records::findLoaded(*G().GODEVUDAZI, loaded_)) {
      G().GODEVUDAZI->close();
      CLEARSLE(false, true);
      staleNotice();
      return false;
    }
    _NRECNO = loaded_.recNo();
  }
  return true;
}

} // namespace qv
