/*
 * A modal dialog of database tools over the examinee table DEVUDAZI, for a chosen period, part and
 * trade. HOLEDATEN loads the record numbers of the matching examinees into _ALIST, sorted by exam
 * number; SETCHK, BUTTONCLICK and EDITCHANGE then switch the mass-change boxes and their inputs,
 * and PSHOK packs them into a MassChangeInput for runMassChanges. The archive, recalculation and
 * period deletion buttons hand the picked period to their routines along with SETCONTROLS as an
 * on/off callback and the flag _LTURN. When the owner is an ExamineeListOwner, the results go back
 * to its list.
 */
#include "tools/tool_wnd.h"

#include "platform/desktop/help.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "records/examineelist.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "tables/opendb.h"
#include "tools/doppelt.h"
#include "tools/archiv.h"
#include "tools/masschange.h"
#include "tools/neuberechnung.h"
#include "tools/zeitraum.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace qv {

namespace {
using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
// Decodes the UTF-8 literals, so the umlauts in the captions come out right.
QString S(const char* s) { return QString::fromUtf8(s); }
// Captions of the season boxes, picked by the tick as index: 0 unticked, 1 ticked.
const char* const kSeason[2] = {"SOMMER [W]", "WINTER [S]"};
// Captions of the part box CHK2, picked the same way by its tick.
const char* const kPart[2] = {"Davuzodizavirur Teil 1  [2]", "Davuzodizavirur Teil 2  [1]"};
// The mass-change boxes; PSHOK is enabled while at least one of them is ticked.
const char* const kMassChecks[] = {"CHK4", "CHK5", "CHK6", "CHK7", "CHK8", "CHK9", "CHK10", "CHK11", "CHK13"};
} // namespace

// listOwner_ is non-null only when the owner is an ExamineeListOwner, and fromExamineeWindow_
// follows from that.
TOOL_WND::TOOL_WND(Window* owner)
    : Dialog(owner, QStringLiteral("TOOL_WND"), S("Prüfling-Datenbank-Werkzeuge"), QSize(370, 290)),
      listOwner_(dynamic_cast<ExamineeListOwner*>(owner)), fromExamineeWindow_(listOwner_ != nullptr) {
  // The dependent inputs and most buttons start disabled; SETUP, HOLEDATEN, SETCHK and BUTTONCLICK
  // enable them.
  buildControls({
      {S("GRP1"), 0, ControlKind::Group, 4, 2, 362, 54, S("zu ändernde Prüfung"), 0, {}},
      {S("CHK9"), 100, ControlKind::Check, 10, 12, 150, 10, S("Datensätze ohne Zeitraum ändern"), 0, {}},
      {S("TXT131"), 0, ControlKind::Text, 10, 26, 36, 9, S("Zeitraum"), 0, {}},
      {S("DTP1"), 101, ControlKind::Date, 48, 24, 40, 12, QString(), 0, {}},
      {S("CHK1"), 102, ControlKind::Check, 94, 26, 60, 10, S(kSeason[0]), 0, {}},
      {S("CHK2"), 103, ControlKind::Check, 160, 26, 110, 10, S(kPart[0]), 0, {}},
      {S("TXT132"), 0, ControlKind::Text, 10, 40, 40, 9, S("nur Gruppe"), 0, {}},
      {S("SLE9"), 104, ControlKind::Edit, 52, 38, 16, 11, QString(), CS::Disabled, {}},
      {S("TXT133"), 0, ControlKind::Text, 159, 40, 53, 9, S("Die Prüfung hat"), 0, {}},
      {S("TXT1"), 106, ControlKind::Text, 212, 39, 30, 10, QString(), CS::Border, {}},
      {S("TXT134"), 0, ControlKind::Text, 246, 40, 40, 9, S("Personen"), 0, {}},
      {S("GRP2"), 0, ControlKind::Group, 4, 58, 362, 130, S("bei den Prüflingen der gewählten Prüfung"), 0, {}},
      {S("CHK4"), 107, ControlKind::Check, 10, 68, 146, 10, S("Zeitraum/Periode ändern ... nach"), 0, {}},
      {S("DTP2"), 108, ControlKind::Date, 160, 66, 40, 12, QString(), CS::Disabled, {}},
      {S("CHK3"), 109, ControlKind::Check, 210, 68, 60, 10, S(kSeason[0]), CS::Disabled, {}},
      {S("CHK5"), 110, ControlKind::Check, 10, 82, 146, 10, S("neue Prüfnummer vergeben"), 0, {}},
      {S("SLE1"), 111, ControlKind::Edit, 160, 80, 30, 11, QString(), CS::Disabled, {}},
      {S("SLE2"), 112, ControlKind::Edit, 210, 80, 12, 11, QString(), CS::Disabled, {}},
      {S("CHK6"), 113, ControlKind::Check, 10, 96, 90, 10, S("in Gruppen aufteilen"), 0, {}},
      {S("CHK14"), 114, ControlKind::Check, 104, 96, 34, 10, S("Alpha"), CS::Disabled, {}},
      {S("SLE3"), 115, ControlKind::Edit, 160, 94, 16, 11, QString(), CS::Disabled, {}},
      {S("SLE8"), 116, ControlKind::Edit, 210, 94, 16, 11, QString(), CS::Disabled, {}},
      {S("CHK12"), 117, ControlKind::Check, 232, 96, 133, 10, S("bestehende Gruppen überschreiben"), CS::Disabled, {}},
      {S("CHK11"), 118, ControlKind::Check, 10, 110, 146, 10, S("Prüfer-Set einer Gruppe zuteilen"), 0, {}},
      {S("SLE7"), 119, ControlKind::Edit, 160, 108, 16, 11, QString(), CS::Disabled, {}},
      {S("SLE6"), 120, ControlKind::Edit, 210, 108, 30, 11, QString(), CS::Disabled, {}},
      {S("CHK7"), 121, ControlKind::Check, 10, 124, 100, 10, S("Eintrag in Feld Zusatztext"), 0, {}},
      {S("SLE4"), 122, ControlKind::Edit, 160, 122, 200, 11, QString(), CS::Disabled, {}},
      {S("CHK8"), 123, ControlKind::Check, 10, 138, 146, 10, S("einen (anderen) Fachbereich zuordnen"), 0, {}},
      {S("SLE5"), 124, ControlKind::Edit, 160, 136, 12, 11, QString(), CS::Disabled, {}},
      {S("CHK10"), 125, ControlKind::Check, 10, 152, 250, 10, S("die akt. Prüfung abschließen (kein Speichern mehr möglich)"), 0, {}},
      {S("CHK13"), 126, ControlKind::Check, 10, 166, 200, 10, S("Prüfungsart invertieren (VO2003/2008)"), 0, {}},
      {S("PSHDELFINISH"), 105, ControlKind::Button, 4, 192, 180, 14, S("abgeschlossene Prüfungen auslagern"), CS::Disabled, {}},
      {S("PSHERGEBNISSE"), 144, ControlKind::Button, 186, 192, 180, 14, S("ErgebnisseT1 / T2 neu berechnen"), CS::Disabled, {}},
      {S("PSHDOPPELT"), 127, ControlKind::Button, 4, 208, 180, 14, S("Doppelt erfasste Prüflinge löschen"), CS::Disabled, {}},
      {S("PSHAVNR"), 128, ControlKind::Button, 186, 208, 180, 14, S("Prüflinge ohne Ausbildungsvertragsnummer listen"), CS::Disabled, {}},
      {S("PSHDELZEITRAUM"), 146, ControlKind::Button, 4, 224, 180, 14, S("nicht mehr benötigte Zeiträume (Prüflinge)  löschen"), CS::Disabled, {}},
      {S("TXT135"), 0, ControlKind::Text, 4, 262, 100, 10, S("Hilfe mit F1-Taste"), 0, {}},
      {S("PSHOK"), 129, ControlKind::Button, 220, 256, 70, 16, S("OK"), CS::Disabled, {}},
      {S("PSHCANCEL"), 130, ControlKind::Button, 296, 256, 70, 16, S("A&bbrechen"), 0, {}},
  });
  desktop::enableHelp(this, QStringLiteral("QV1.chm"), S("Tools"));
  const struct { const char* name; const char* tip; } tips[] = {
      {"PSHDELFINISH", "alle abgeschlossenen Prüfungen bis zum eingestellten Zeitraum werden ausgelagert und  gelöscht."},
      {"CHK7", "der Zusatztext wird in alle Prüflinge des gewählten Zeitraums übernommen"},
      {"CHK10", "nur wenn T1 bereits abgeschlossen, kann T2 abgeschlossen werden. Keine weitere Bearbeitung des Datensatzes mehr möglich"},
      {"CHK13", "alle Prüflinge des gewählten Zeitraums in andere Prüfungsart übernehmen"},
      {"PSHAVNR", "Freigabe nur aus dem Prüflings-Dialog"},
      {"PSHOK", "Vorgang ausführen"},
      {"PSHCANCEL", "Abbrechen - Fenster schliessen"},
      {"PSHERGEBNISSE", "berechnet die prüflings-Ergebnisse von T1 oder T2  im gewählten Zeitraum neu"},
      {"PSHDELZEITRAUM", "Löscht alle Prüflinge und Zeiträume inklusive und unterhalb des gewählten Startzeitraums"},
  };
  // Each tip name must exist among the controls, since control() is used without a check.
  for (const auto& t : tips) control(QLatin1String(t.name))->setToolTip(S(t.tip));
  auto* hint = controlAs<QLabel>(S("TXT135"));
  QFont f(QStringLiteral("Microsoft Sans Serif"), 8);
  f.setBold(true);
  hint->setFont(f);
  QPalette red = hint->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  hint->setPalette(red);
  // The date pickers show only the year; the season comes from the CHK1 and CHK3 boxes.
  for (const char* d : {"DTP1", "DTP2"}) controlAs<QDateEdit>(QLatin1String(d))->setDisplayFormat(QStringLiteral("yyyy"));
  const struct { const char* name; int limit; } limits[] = {{"SLE9", 2}, {"SLE1", 5}, {"SLE2", 1}, {"SLE3", 2},
                                                            {"SLE8", 2}, {"SLE7", 2}, {"SLE6", 5}, {"SLE4", 50}, {"SLE5", 1}};
  for (const auto& l : limits) {
    auto* e = controlAs<QLineEdit>(QLatin1String(l.name));
    e->setMaxLength(l.limit);
    // textEdited fires only on user input, so the setText calls in EDITCHANGE do not run it again.
    connect(e, &QLineEdit::textEdited, this, [this, n = l.name] { EDITCHANGE(QLatin1String(n)); });
  }
  for (const char* c : {"CHK1", "CHK2", "CHK3", "CHK4", "CHK5", "CHK6", "CHK7", "CHK8", "CHK9", "CHK10", "CHK11", "CHK12", "CHK13", "CHK14"})
    connect(controlAs<QCheckBox>(QLatin1String(c)), &QCheckBox::clicked, this, [this, c] { BUTTONCLICK(QLatin1String(c)); });
  for (const char* e : {"SLE3", "SLE8"})
    connect(controlAs<QLineEdit>(QLatin1String(e)), &QLineEdit::editingFinished, this, [this, e] { EDITFOCUSCHANGE(QLatin1String(e)); });
  // Each change of the year reloads the examinee list.
  connect(controlAs<QDateEdit>(S("DTP1")), &QDateEdit::dateChanged, this, [this] { HOLEDATEN(); });
  onClick(S("PSHOK"), [this] { PSHOK(); });
  onClick(S("PSHDOPPELT"), [this] { PSHDOPPELT(); });
  onClick(S("PSHERGEBNISSE"), [this] { PSHERGEBNISSE(); });
  onClick(S("PSHDELFINISH"), [this] { PSHDELFINISH(); });
  onClick(S("PSHAVNR"), [this] { PSHAVNR(); });
  onClick(S("PSHDELZEITRAUM"), [this] { PSHDELZEITRAUM(); });
  onClick(S("PSHCANCEL"), [this] { PSHCANCEL(); });
}

// Part two is chosen by ticking CHK2.
bool TOOL_WND::partTwo() const { return controlAs<QCheckBox>(S("CHK2"))->isChecked(); }

QString TOOL_WND::periodKey() const {
  // Six spaces select the records without a period.
  if (controlAs<QCheckBox>(S("CHK9"))->isChecked()) return QString(6, u' ');
  return pickedPeriod("DTP1", "CHK1");
}

QString TOOL_WND::pickedPeriod(const char* picker, const char* season) const {
  // Year padded to four digits plus the season, e.g. 2023 with the box ticked gives "2023WI",
  // unticked "2023SO".
  return QString::number(controlAs<QDateEdit>(QLatin1String(picker))->date().year()).rightJustified(4, u'0') +
         (controlAs<QCheckBox>(QLatin1String(season))->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO"));
}

bool TOOL_WND::SETUP() {
  // The first six characters are the current period, e.g. "2023WI", year then season.
  const QString period = ZEITRAUM().left(6);
  auto* dtp1 = controlAs<QDateEdit>(S("DTP1"));
  // The earliest year comes from G().GCZEITQV1; if it gives no number above 0, the range starts in
  // 1900.
  const int earliest = G().GCZEITQV1.left(4).toInt();
  // Keeps the date change from reloading before the season box is set; HOLEDATEN then runs once
  // below.
  const QSignalBlocker block(dtp1);
  // The range ends 3650 days from today.
  dtp1->setDateRange(QDate(earliest > 0 ? earliest : 1900, 1, 1), QDate::currentDate().addDays(3650));
  dtp1->setDate(QDate(period.left(4).toInt(), 1, 1));
  auto* chk1 = controlAs<QCheckBox>(S("CHK1"));
  // A period ending in "WI" ticks CHK1 and gives it the second caption.
  chk1->setChecked(period.mid(4, 2) == QLatin1String("WI"));
  chk1->setText(S(kSeason[chk1->isChecked()]));
  HOLEDATEN();
  // The list tool only from the examinee window, duplicate and period deletion only from the main window.
  if (fromExamineeWindow_) control(S("PSHAVNR"))->setEnabled(true);
  else
    for (const char* c : {"PSHDOPPELT", "PSHDELZEITRAUM"}) control(QLatin1String(c))->setEnabled(true);
  // The warning appears on every opening, before the dialog is shown.
  desktop::infoBox(this, S("Wichtiger Hinweis"),
                   S("Einige Methoden dieser Datenbank-Tools entfernen Daten unwiederbringlich.\r\n"
                     "Bitte machen Sie daher unbedingt vor der Ausführung eine komplette Datensicherung!"));
  return true;
}

void TOOL_WND::HOLEDATEN() {
  // OK stays disabled after each reload until a mass-change box is ticked.
  control(S("PSHOK"))->setEnabled(false);
  const QString key = periodKey();
  const bool two = partTwo();
  // If the table does not open, the list and controls keep their previous state.
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return;
  xbase::Table& t = *G().GODEVUDAZI;
  // Part two reads the fields with the _G suffix: period, exam number and group.
  const int jahr = t.fieldIndex(two ? S("JAHR_G") : S("JAHR"));
  const int pnr = t.fieldIndex(two ? S("PNR_G") : S("PNR"));
  const int grp = t.fieldIndex(two ? S("PGRP_G") : S("PGRP"));
  const int beruf = t.fieldIndex(S("BERUF"));
  const QString filter = controlAs<QLineEdit>(S("SLE9"))->text().trimmed();
  const int filterValue = filter.toInt();
  _ALIST.clear();
  int all = 0, wrongGroup = 0;
  // In exam-number order, as the period+number index gives them.
  std::vector<std::pair<QString, quint32>> found;
  for (t.goTop(); !t.eof(); t.skip()) {
    // Keeps only records whose period field equals the key exactly and whose trade matches
    // G().GCBERUF, both trimmed for the trade.
    if (t.getString(jahr) != key || t.getString(beruf).trimmed() != G().GCBERUF.trimmed()) continue;
    ++all;
    // A group filter in SLE9 compares as numbers, so "05" and "5" match; records of other groups
    // are only counted.
    if (!filter.isEmpty() && t.getString(grp).trimmed().toInt() != filterValue) {
      ++wrongGroup;
      continue;
    }
    found.emplace_back(t.getString(pnr), t.recNo());
  }
  // The table is closed before sorting; only exam numbers and record numbers are kept.
  DATABASECLOSE();
  // Sorts by exam number text; equal numbers keep their table order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& f : found) _ALIST.push_back(f.second);
  const bool any = !_ALIST.empty();
  controlAs<QLabel>(S("TXT1"))->setText(QString::number(_ALIST.size()));
  control(S("PSHAVNR"))->setEnabled(any && fromExamineeWindow_);
  control(S("PSHERGEBNISSE"))->setEnabled(any);
  control(S("PSHDELFINISH"))->setEnabled(any);
  // The hint is shown only when examinees exist but all of them fall in other groups than the
  // filter.
  if (all != 0 && all == wrongGroup)
    desktop::infoBox(this, S("Hinweis"), S("Die Gruppe ") + filter + S(" gibt es nicht in diesem Prüfzeitraum !"));
  // Enables or disables the mass-change boxes by whether the list has entries, and resets their
  // inputs.
  SETCHK(any);
  if (any) {
    control(S("SLE9"))->setEnabled(true);
  } else {
    // With an empty list the no-period mode is switched off; setChecked does not emit clicked, so
    // BUTTONCLICK does not run.
    controlAs<QCheckBox>(S("CHK9"))->setChecked(false);
    auto* sle9 = controlAs<QLineEdit>(S("SLE9"));
    sle9->deselect();
    sle9->setCursorPosition(sle9->text().size());
  }
  // Splitting into groups is offered only for more than 6 examinees.
  control(S("CHK6"))->setEnabled(_ALIST.size() > 6);
}

void TOOL_WND::SETCHK(bool offer) {
  if (offer) {
    for (const char* c : {"CHK4", "CHK5", "CHK7", "CHK8", "CHK9", "CHK10", "CHK11"}) control(QLatin1String(c))->setEnabled(true);
    // CHK13 applies only to part two.
    control(S("CHK13"))->setEnabled(partTwo());
    for (const char* c : {"DTP1", "CHK1", "CHK2"}) control(QLatin1String(c))->setEnabled(true);
  } else {
    for (const char* c : {"PSHOK", "CHK4", "CHK5", "CHK6", "CHK7", "CHK8", "CHK10", "CHK11", "CHK12", "CHK13"})
      control(QLatin1String(c))->setEnabled(false);
  }
  // Each dependent input is cleared and disabled on both paths; its box enables it again when
  // ticked.
  for (const char* c : {"DTP2", "CHK3", "SLE1", "SLE2", "SLE3", "SLE8", "CHK12", "SLE6", "SLE7", "SLE4", "SLE5"}) {
    QWidget* w = control(QLatin1String(c));
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
    w->setEnabled(false);
  }
  // CHK9, CHK1 and CHK2 keep their ticks, as they choose the list itself.
  for (const char* c : {"CHK4", "CHK5", "CHK6", "CHK7", "CHK8", "CHK10", "CHK11", "CHK12", "CHK13"})
    controlAs<QCheckBox>(QLatin1String(c))->setChecked(false);
}

void TOOL_WND::BUTTONCLICK(const QString& name) {
  auto checked = [this](const char* c) { return controlAs<QCheckBox>(QLatin1String(c))->isChecked(); };
  // Enables or disables a control, and clears it when it is an input line and clear is set.
  auto field = [this](const char* c, bool on, bool clear) {
    QWidget* w = control(QLatin1String(c));
    w->setEnabled(on);
    if (clear)
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
  };
  const QString n = name.toUpper();
  // Season boxes swap caption with their tick; only CHK1 changes the list, CHK3 is the move
  // target.
  if (n == QLatin1String("CHK1") || n == QLatin1String("CHK3")) {
    auto* c = controlAs<QCheckBox>(n);
    c->setText(S(kSeason[c->isChecked()]));
    if (n == QLatin1String("CHK1")) HOLEDATEN();
  } else if (n == QLatin1String("CHK2")) {
    // The part change reloads, since the list is read from other fields.
    controlAs<QCheckBox>(n)->setText(S(kPart[partTwo()]));
    HOLEDATEN();
  } else if (n == QLatin1String("CHK4")) {
    field("DTP2", checked("CHK4"), false);
    field("CHK3", checked("CHK4"), false);
  } else if (n == QLatin1String("CHK5")) {
    // Unticking clears the new number inputs; ticking enables them.
    field("SLE1", checked("CHK5"), !checked("CHK5"));
    field("SLE2", checked("CHK5"), !checked("CHK5"));
  } else if (n == QLatin1String("CHK6")) {
    const bool on = checked("CHK6");
    for (const char* c : {"CHK12", "CHK14", "SLE3", "SLE8"}) field(c, on, false);
    // Unticking splitting also drops the letters option and the group count.
    if (!on) {
      controlAs<QCheckBox>(S("CHK14"))->setChecked(false);
      controlAs<QLineEdit>(S("SLE3"))->clear();
    }
  } else if (n == QLatin1String("CHK7")) {
    field("SLE4", checked("CHK7"), !checked("CHK7"));
  } else if (n == QLatin1String("CHK8")) {
    if (checked("CHK8")) {
      desktop::infoBox(this, S("Warnung"),
                       S("Eine Änderung der Zugehörigkeit zu einem anderen Fachbereich setzt voraus,\r\n"
                         "dass noch keine Prüferpunkte vergeben sind. Sonst stimmen wegen anderer\r\n"
                         "Gruppendefinitionen die Rechenergebnisse nicht mehr !"));
      // The trade line is filled with the current trade, G().GCBERUF.
      controlAs<QLineEdit>(S("SLE5"))->setText(G().GCBERUF);
    }
    field("SLE5", checked("CHK8"), !checked("CHK8"));
  } else if (n == QLatin1String("CHK9")) {
    // Reloads first, since the list differs with and without a period; HOLEDATEN resets the other
    // boxes.
    HOLEDATEN();
    const bool none = checked("CHK9");
    control(S("DTP1"))->setEnabled(!none);
    control(S("CHK1"))->setEnabled(!none);
    // With examinees without a period, the move box is ticked to match and its target enabled.
    if (!_ALIST.empty()) {
      controlAs<QCheckBox>(S("CHK4"))->setChecked(none);
      field("DTP2", none, false);
      field("CHK3", none, false);
    }
  } else if (n == QLatin1String("CHK10")) {
    if (checked("CHK10"))
      desktop::infoBox(this, S("Warnung"),
                       S("Nach Abschluss einer Prüfung im Teil 1 oder 2 können jeweils keine Änderungen\r\n"
                         "mehr in den Punkte-Daten der zugehörigen Prüflinge durchgeführt werden.\r\n"
                         "Der Abschluss kann nicht rückgängig gemacht werden !"));
  } else if (n == QLatin1String("CHK11")) {
    field("SLE6", checked("CHK11"), !checked("CHK11"));
    field("SLE7", checked("CHK11"), !checked("CHK11"));
  } else if (n == QLatin1String("CHK13")) {
    desktop::infoBox(this, S("Wichtiger Hinweis !"),
                     S("nach einer Änderung der Prüfungsverordnung bei bereits erfassten Daten, müssen die Prüflinge "
                       "in der Teil2-Erfassungsmaske neu berechnet und gespeichert werden."));
  }
  // PSHOK follows whether any mass-change box is ticked, after every click.
  bool any = false;
  for (const char* c : kMassChecks) any = any || checked(c);
  control(S("PSHOK"))->setEnabled(any);
}

void TOOL_WND::EDITCHANGE(const QString& name) {
  const QString n = name.toUpper();
  if (n == QLatin1String("SLE9")) {
    HOLEDATEN();
  } else if (n == QLatin1String("SLE1")) {
    auto* e = controlAs<QLineEdit>(n);
    // The new numbers run from start to start plus count and must stay within five digits.
    const qint64 count = qint64(_ALIST.size());
    qint64 start = e->text().toLongLong();
    // Example: 120 examinees and 99950 typed gives 99879 as the start, since 99879 plus 120 is
    // 99999.
    if (start > 99999 - count) {
      start = 99999 - count;
      e->setText(QString::number(start));
    }
    // The digit field gets the length of the highest number, e.g. start 100 with 20 examinees
    // gives 120 and so "3".
    if (start + count != 0)
      controlAs<QLineEdit>(S("SLE2"))->setText(QString::number(QString::number(start + count).size()));
  } else if (n == QLatin1String("SLE2")) {
    auto* e = controlAs<QLineEdit>(n);
    // More than 5 digits is cut back to 5.
    if (e->text().toInt() > 5) e->setText(QStringLiteral("5"));
  } else if (n == QLatin1String("SLE3") && controlAs<QCheckBox>(S("CHK6"))->isChecked()) {
    auto* e = controlAs<QLineEdit>(n);
    // With splitting on, a group count below 1 becomes 1.
    if (e->text().toInt() < 1) e->setText(QStringLiteral("1"));
  }
}

void TOOL_WND::EDITFOCUSCHANGE(const QString& name) {
  auto* groups = controlAs<QLineEdit>(S("SLE3"));
  auto* offset = controlAs<QLineEdit>(S("SLE8"));
  // Group numbers are two digits: the count stays within 1 to 99 and offset
  // plus count at most 99, also for exams of more than 99 examinees.
  const int count = std::clamp(int(_ALIST.size()), 1, 99);
  // Sum of group count and offset, read once before any change below.
  const int sum = groups->text().toInt() + offset->text().toInt();
  if (name.toUpper() == QLatin1String("SLE3")) {
    // Example: 30 examinees, 50 groups and offset 60 give sum 110; the count becomes 30 and the
    // offset is cleared, then the sum over 99 sets the offset to 69.
    if (sum > count) {
      groups->setText(QString::number(count));
      offset->clear();
    }
    if (sum > 99) {
      groups->setText(QString::number(count));
      offset->setText(QString::number(99 - count));
    }
  } else if (sum > 99) {
    // For the offset, only the total of 99 is kept, e.g. 40 groups and offset 70 give offset 59.
    offset->setText(QString::number(99 - groups->text().toInt()));
  }
}

void TOOL_WND::SETCONTROLS(bool enable) {
  // Disables each check box, date picker, input line and button except Abbrechen, by name prefix.
  for (QWidget* w : controls()) {
    const QString n = w->objectName().toUpper();
    if (n.startsWith(QLatin1String("CHK")) || n.startsWith(QLatin1String("DTP")) || n.startsWith(QLatin1String("SLE")) ||
        (n.startsWith(QLatin1String("PSH")) && n != QLatin1String("PSHCANCEL")))
      w->setEnabled(false);
  }
  // Disabling only leaves Abbrechen usable while a routine runs.
  if (!enable) return;
  for (const char* c : {"DTP1", "CHK1", "CHK2", "CHK9"}) control(QLatin1String(c))->setEnabled(true);
  // Duplicate and period deletion only return when opened outside the examinee window.
  if (!fromExamineeWindow_)
    for (const char* c : {"PSHDOPPELT", "PSHDELZEITRAUM"}) control(QLatin1String(c))->setEnabled(true);
  // The reload restores the list and the boxes for the current choice.
  HOLEDATEN();
}

// Runs the duplicate deletion routine with this dialog.
void TOOL_WND::PSHDOPPELT() { qv::PSHDOPPELT(this); }

void TOOL_WND::PSHOK() {
  auto checked = [this](const char* c) { return controlAs<QCheckBox>(QLatin1String(c))->isChecked(); };
  auto text = [this](const char* c) { return controlAs<QLineEdit>(QLatin1String(c))->text(); };
  MassChangeInput in;
  in.part2 = partTwo();
  in.period = periodKey();
  in.target = pickedPeriod("DTP2", "CHK3");
  in.noPeriod = checked("CHK9");
  in.move = checked("CHK4");
  in.renumber = checked("CHK5");
  in.split = checked("CHK6");
  in.extraText = checked("CHK7");
  in.trade = checked("CHK8");
  in.close = checked("CHK10");
  in.examinerSet = checked("CHK11");
  // A change of regulation counts only for part two.
  in.regulation = checked("CHK13") && in.part2;
  in.start = text("SLE1").trimmed().toInt();
  in.digits = text("SLE2").trimmed().toInt();
  in.groups = text("SLE3").trimmed().toInt();
  in.offset = text("SLE8").trimmed().toInt();
  // The count is the number shown in TXT1, i.e. the size of the list.
  in.count = controlAs<QLabel>(S("TXT1"))->text().trimmed().toInt();
  in.letters = checked("CHK14");
  in.overwrite = checked("CHK12");
  in.setGroup = text("SLE7");
  in.setName = text("SLE6");
  in.text = text("SLE4");
  in.tradeCode = text("SLE5");
  // Disabled during the run, so a second click cannot start it twice.
  control(S("PSHOK"))->setEnabled(false);
  const MassChangeResult r = runMassChanges(this, in, _ALIST);
  if (r.refused) {
    // A bad entry keeps the ticks for correction; a missing set clears them.
    if (r.setMissing) SETCHK(true);
    else control(S("PSHOK"))->setEnabled(true);
    return;
  }
  // The examinee window is shown the target period after a move, otherwise the changed period.
  const QString show = in.move ? in.target : in.period;
  // Without a period (no-period mode, no move) the examinee window keeps its own.
  if (listOwner_)
    listOwner_->SETUP(true, 1, show.trimmed().isEmpty() ? std::optional<QString>() : std::optional<QString>(show),
                      in.part2);
  // Reports the outcome, then resets all boxes for a further run.
  desktop::infoBox(this, r.failed ? S("Fehler") : S("Fertig"), r.message);
  SETCHK(true);
}

void TOOL_WND::PSHDELZEITRAUM() {
  // The button is disabled while the deletion runs; the list tool disables it for the examinee
  // window.
  QWidget* button = control(S("PSHDELZEITRAUM"));
  button->setEnabled(false);
  // The limit is the period from the year picker and CHK1.
  const QString limit = pickedPeriod("DTP1", "CHK1");
  qv::PSHDELZEITRAUM(this, limit, [this](bool on) { SETCONTROLS(on); }, _LTURN);
  if (!fromExamineeWindow_) button->setEnabled(true);
}

void TOOL_WND::PSHERGEBNISSE() {
  // Recalculates for the picked period and part.
  qv::PSHERGEBNISSE(this, pickedPeriod("DTP1", "CHK1"), partTwo(), [this](bool on) { SETCONTROLS(on); }, _LTURN);
}

void TOOL_WND::PSHDELFINISH() {
  const ArchiveRun r = qv::PSHDELFINISH(this, pickedPeriod("DTP1", "CHK1"), listOwner_,
                                        [this](bool on) { SETCONTROLS(on); }, _LTURN);
  // A period too recent to archive leaves the button disabled until the next choice.
  if (r.tooRecent) control(S("PSHDELFINISH"))->setEnabled(false);
}

ExamineeRows examineesWithoutNumber(qint64* total) {
  ExamineeRows rows;
  // The total stays 0 when the table does not open.
  if (total) *total = 0;
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    xbase::Table& t = *G().GODEVUDAZI;
    // The total given to the list is the table's record count.
    if (total) *total = t.recCount();
    const int name = t.fieldIndex(S("NAME")), jahr = t.fieldIndex(S("JAHR_G")), pnr = t.fieldIndex(S("PNR_G")),
              grp = t.fieldIndex(S("PGRP_G")), wh = t.fieldIndex(S("WH")), avnr = t.fieldIndex(S("AVNR")),
              beruf = t.fieldIndex(S("BERUF"));
    for (t.goTop(); !t.eof(); t.skip()) {
      // Skips deleted records and those with a contract number.
      if (t.deleted() || !t.getString(avnr).trimmed().isEmpty()) continue;
      const QString n = t.getString(name), w = t.getString(wh);
      ExamineeRow r;
      // The alpha column is the first three characters of the name.
      r.set(ExamineeRow::ALPHA, n.left(3));
      r.set(ExamineeRow::JAHR, t.getString(jahr));
      r.set(ExamineeRow::PRNR, t.getString(pnr));
      r.set(ExamineeRow::NAME, n);
      r.set(ExamineeRow::PGRP, t.getString(grp));
      // The last character of WH fills the WH column, the first the part column.
      r.set(ExamineeRow::WH, w.right(1));
      r.set(ExamineeRow::TEIL, w.left(1));
      r.set(ExamineeRow::BERUF, records::tradeName(t.getString(beruf)));
      r.recno = t.recNo();
      rows << r;
    }
    DATABASECLOSE();
  }
  // A single row "kein Eintrag" keeps the list from being empty.
  if (rows.isEmpty()) {
    ExamineeRow r;
    r.set(ExamineeRow::NAME, S("kein Eintrag"));
    rows << r;
  }
  return rows;
}

void TOOL_WND::PSHAVNR() {
  qint64 total = 0;
  const ExamineeRows rows = examineesWithoutNumber(&total);
  if (listOwner_) {
    // Fills the examinee window's list and total, then ends the dialog.
    listOwner_->FILLLISTVIEW(rows);
    listOwner_->ZEIGLENARRAY({}, total);
  }
  ENDDIALOG(0);
}

void TOOL_WND::PSHCANCEL() {
  // The list is cleared on every click.
  _ALIST.clear();
  // While _LTURN is set, the first click only sets the abort flag and the dialog stays open; a
  // second click closes it.
  if (_LTURN && !G().GLABBRUCH) {
    G().GLABBRUCH = true;
    return;
  }
  // The flag is reset on closing, so it does not stop the next run.
  G().GLABBRUCH = false;
  ENDDIALOG(0);
}

void openTOOL_WND(Window* owner) {
  // Lives on the stack; the modal SHOW returns when the dialog ends.
  TOOL_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG(0);
}

} // namespace qv
