/*
 * Shows the examiners of the PRUEFER table in a list and lets the user add, edit, delete and print
 * them, and add set memberships. SETUP reads every undeleted record into _ALIST in INPRNAME order,
 * and fillList copies _ALIST to the list view. A click calls UPDATE, which loads the row into the
 * form and remembers its record number and name in _NRECNO and _CPRNAME. Save and delete reread
 * that record through stillTheSame before they write. Each write path ends in SETUP, which reloads
 * the list and resets the form. _LCHANGE gates EDITCHANGE, so that text set by the code itself
 * does not enable saving.
 */
#include "records/pruefer_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "platform/xbase/table.h"
#include "records/listprint.h"
#include "records/set_wnd.h"
#include "records/such_wnd.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/strings.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <algorithm>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace records {

namespace {
// PSHSAVE rejects a joined set text longer than this before it opens the table.
constexpr int kSetWidth = 50;  // width of the field SET

// Maps a group text to an index into the two tables below: "1" to "3" give 1 to 3 after trimming,
// so " 2 " gives 2. Anything else gives 4, including "", "0" and "x", where toInt fails or is out
// of range. Index 0 is never returned.
int groupIndex(const QString& group) {
  bool ok = false;
  const int n = group.trimmed().toInt(&ok);
  return ok && n >= 1 && n <= 3 ? n : 4;
}
const char* const kGroupNames[] = {"", "Lehrer", "Arbeitgeber", "Arbeitnehmer", "Fehler"};
const char* const kGroupCodes[] = {"", "LE", "AG", "AN", "F*"};
} // namespace

QString groupName(const QString& group) { return QString::fromUtf8(kGroupNames[groupIndex(group)]); }
QString groupCode(const QString& group) { return QString::fromUtf8(kGroupCodes[groupIndex(group)]); }

// Example: held " AB|CD " and new "EF" give "AB|CD|EF". Held "AB|" and new "EF" give "AB||EF", and
// one '|' is removed at the first "||", giving "AB|EF". An empty held text gives just the new
// name, and an empty new name leaves a trailing '|' after a non-empty held text.
QString joinedSetText(const QString& held, const QString& newSet) {
  const QString h = held.trimmed();
  QString text = h + (h.isEmpty() ? QString() : QStringLiteral("|")) + newSet;
  const qsizetype at = text.indexOf(QStringLiteral("||"));
  if (at >= 0) text.remove(at, 1);
  return text;
}

} // namespace records

using records::ExaminerRow;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
QTreeWidget* listOf(const desktop::Dialog* d) { return d->controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")); }
QLineEdit* edit(const desktop::Dialog* d, const char* name) { return d->controlAs<QLineEdit>(QLatin1String(name)); }
QLabel* label(const desktop::Dialog* d, const char* name) { return d->controlAs<QLabel>(QLatin1String(name)); }
} // namespace

// The window lives on the stack for the modal run. When SETUP fails it is ended instead of shown.
void PRUEFERDB(Window* owner) {
  PRUEFER_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG(0);
}

PRUEFER_WND::PRUEFER_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Pruefer_wnd"), S("Prüfer-Datenbank"), QSize(361, 173)) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Controls built with off start disabled. A row click or the New button enables them.
  const unsigned off = CS::Disabled, mid = CS::AlignCenter;
  buildControls({
      {QStringLiteral("LISTVIEW1"), 105, ControlKind::ListView, 6, 6, 167, 147, QString(), 0, {}},
      {QStringLiteral("TXT109"), 109, ControlKind::Text, 246, 6, 27, 12, QStringLiteral("Satz"), mid, {}},
      {QStringLiteral("TXT102"), 111, ControlKind::Text, 273, 6, 27, 12, QString(), mid, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 300, 6, 20, 12, QStringLiteral("von"), mid, {}},
      {QStringLiteral("TXT101"), 110, ControlKind::Text, 320, 6, 26, 12, QString(), mid, {}},
      {QStringLiteral("TXT108"), 108, ControlKind::Text, 186, 30, 60, 13, QStringLiteral("Name"), mid, {}},
      {QStringLiteral("SLE1"), 100, ControlKind::Edit, 246, 30, 100, 13, QString(), off, {}},
      {QStringLiteral("TXT113"), 113, ControlKind::Text, 186, 43, 60, 12, S("Prüfer-Gruppe"), mid, {}},
      {QStringLiteral("SLE2"), 114, ControlKind::Edit, 246, 43, 14, 12, QString(), off, {}},
      {QStringLiteral("TXT104"), 121, ControlKind::Text, 260, 43, 86, 12, QString(), mid, {}},
      {QStringLiteral("TXT115"), 115, ControlKind::Text, 186, 55, 60, 12, QStringLiteral("Set-Mitglied"), mid, {}},
      {QStringLiteral("TXT103"), 120, ControlKind::Text, 246, 55, 100, 12, QString(), mid, {}},
      {QStringLiteral("TXT119"), 119, ControlKind::Text, 186, 67, 60, 13, S("Set zufügen"), mid, {}},
      {QStringLiteral("SLE3"), 116, ControlKind::Edit, 246, 67, 27, 13, QString(), off, {}},
      {QStringLiteral("PSHSET"), 117, ControlKind::Button, 300, 67, 46, 13, QStringLiteral("zeige Set's"), off, {}},
      {QStringLiteral("GRP112"), 112, ControlKind::Group, 213, 92, 133, 43, QStringLiteral("Datensatz bearbeiten"), 0, {}},
      {QStringLiteral("PSHNEU"), 101, ControlKind::Button, 226, 104, 27, 25, QStringLiteral("Neu"), 0, {}},
      {QStringLiteral("PSHSAVE"), 102, ControlKind::Button, 266, 104, 27, 25, QStringLiteral("Speichern"), off, {}},
      {QStringLiteral("PSHDEL"), 103, ControlKind::Button, 306, 104, 27, 25, S("Löschen"), off, {}},
      {QStringLiteral("PSHDRUCK"), 118, ControlKind::Button, 186, 141, 27, 25, QStringLiteral("Drucken"), 0, {}},
      {QStringLiteral("PSHCANCEL"), 104, ControlKind::Button, 320, 141, 26, 25, QStringLiteral("Ende"), 0, {}},
      {QStringLiteral("CHK1"), 106, ControlKind::Check, 80, 153, 93, 11, QStringLiteral("auf letzten Satz scrollen"), 0, {}},
      {QStringLiteral("TXT11"), 122, ControlKind::Text, 220, 153, 86, 13, QStringLiteral("Hilfe mit F1-Taste"), mid, {}},
  });
  for (const char* name : {"TXT101", "TXT102", "TXT103", "TXT104"}) valueBox(label(this, name), G().GOBRUSHWEISS);
  auto* hint = label(this, "TXT11");
  QFont red(QStringLiteral("Liberation Sans"));
  red.setPointSize(8);
  red.setBold(true);
  hint->setFont(red);
  hint->setStyleSheet(QStringLiteral("color: red"));
  // Name up to 50 characters, group one character, set name up to 3 characters.
  edit(this, "SLE1")->setMaxLength(50);
  edit(this, "SLE2")->setMaxLength(1);
  // The validator allows only empty or one digit. The 1 to 3 range is checked later, on focus-out,
  // by EDITFOCUSCHANGE.
  edit(this, "SLE2")->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), this));
  edit(this, "SLE3")->setMaxLength(3);
  for (const char* name : {"SLE1", "SLE2", "SLE3"}) {
    markWritable(edit(this, name));
    // Every text change, including one made by the code, goes to EDITCHANGE. That is why UPDATE
    // and PSHNEU clear _LCHANGE while they fill the fields.
    connect(edit(this, name), &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  }
  // The set field takes capitals only.
  connect(edit(this, "SLE3"), &QLineEdit::textEdited, this, [this](const QString& t) {
    // textEdited fires only for user edits, so the setText below does not call this again. The
    // cursor is restored because setText moves it to the end.
    if (t != t.toUpper()) {
      QLineEdit* e = edit(this, "SLE3");
      const int pos = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(pos);
    }
  });
  // Both fields are filtered so eventFilter can check them when they lose the focus.
  edit(this, "SLE2")->installEventFilter(this);
  edit(this, "SLE3")->installEventFilter(this);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHNEU")), NEU(), QStringLiteral("neuen Datensatz erfassen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("aktuellen Datensatz speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDEL")), DELETE(), S("Löscht den markierten Datensatz"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), DRUCKEN(), S("Prüferliste drucken"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   S("Erfassung beenden - Fenster schließen"));
  onClick(QStringLiteral("PSHNEU"), [this] { PSHNEU(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHDEL"), [this] { PSHDEL(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHSET"), [this] { PSHSET(); });
  onClick(QStringLiteral("CHK1"), [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });

  auto* list = listOf(this);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each row handed over later carries five values: the four columns plus the record number.
  CREATELVCOLUMNS(list, {{QStringLiteral("Name"), QStringLiteral("NAME"), 18, 0},
                         {QStringLiteral("Gruppe"), QStringLiteral("GRUPPE"), 4, 2},
                         {QStringLiteral("Art"), QStringLiteral("ART"), 4, 2},
                         {QStringLiteral("Set"), QStringLiteral("SET"), 10, 0}},
                  RecNoColumn::With);
  // The clicked item is turned into its position, which matches the index into _ALIST because
  // fillList keeps that order.
  connect(list, &QTreeWidget::itemClicked, this,
          [this, list](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOWN(list->indexOfTopLevelItem(item)); });
  connect(list->header(), &QHeaderView::sectionClicked, this, [this](int c) { LISTVIEWCOLUMNCLICK(c); });
  POSTINIT(this, QStringLiteral("Pruefer"));
  // registered_ makes sure the window is unregistered only once, whether by the destructor,
  // PSHCANCEL or ICONIZECHILD.
  registerChild(this, true);
  registered_ = true;
}

PRUEFER_WND::~PRUEFER_WND() {
  if (registered_) registerChild(this, false);
}

// Rows follow the current order of _ALIST, so a sort from LISTVIEWCOLUMNCLICK shows after the
// refill.
void PRUEFER_WND::fillList() {
  LVRows rows;
  rows.reserve(_ALIST.size());
  for (const ExaminerRow& r : _ALIST) rows.push_back({r.name, r.group, r.code, r.sets, r.recno});
  auto* list = listOf(this);
  list->clear();
  FILLLISTVIEW(list, rows);
  if (controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked()) list->scrollToBottom();
  else list->scrollToTop();
}

// Resets all edit state and rebuilds _ALIST from the table. It runs after every save, delete and
// set-window visit, so any unsaved form content is dropped.
bool PRUEFER_WND::SETUP() {
  _ALIST.clear();
  _LNEU = _LCHANGE = false;
  _NRECNO = 0;
  _CPRNAME.clear();
  if (OPENDB(QStringLiteral("PRUEFER"))) {
    bool rebuild = false;
    {
      // The slot is closed when closer leaves this block, so the count is taken and the table
      // released before the rebuild.
      records::CloseSlot closer(G().GOPRUEFER);
      rebuild = G().GOPRUEFER->recCount() == 0;
    }
    // The rebuild needs the table to itself: it runs with ours closed.
    if (rebuild)
      if (ShellServices* shell = SHELLSERVICES(this)) shell->REINDEX(false, QStringLiteral("PRUEFER"));
    if (OPENDB(QStringLiteral("PRUEFER"))) {
      records::CloseSlot closer(G().GOPRUEFER);
      xbase::Table& t = *G().GOPRUEFER;
      t.setOrder(QStringLiteral("INPRNAME"));
      for (t.goTop(); !t.eof(); t.skip()) {
        // Records marked deleted but not yet packed are skipped.
        if (t.deleted()) continue;
        const QString group = t.getString(QStringLiteral("GRUPPE"));
        _ALIST.push_back({t.getString(QStringLiteral("PRNAME")).trimmed(), group, records::groupCode(group),
                          t.getString(QStringLiteral("SET")).trimmed(), t.recNo()});
      }
    }
  }
  // A placeholder row with record number 0 keeps the list from being empty. Save and delete do
  // nothing while _NRECNO is 0.
  if (_ALIST.isEmpty()) _ALIST.push_back({QStringLiteral("kein Eintrag"), QString(), QString(), QString(), 0});
  fillList();
  // _NITEM survives the reload, so the previous position is reselected if it still exists. For
  // example, _NITEM 3 with only 2 rows left takes the else branch.
  if (_NITEM > 0 && _NITEM <= _ALIST.size()) {
    listOf(this)->setCurrentItem(listOf(this)->topLevelItem(_NITEM - 1));
    UPDATE(_NITEM - 1);
    // A reselected row is shown, not opened for editing: that needs a click.
    for (const char* name : {"SLE1", "SLE2", "SLE3", "PSHDEL"}) control(QLatin1String(name))->setEnabled(false);
    // UPDATE set these, but they are cleared again so save and delete do nothing until the user
    // clicks a row.
    _NRECNO = 0;
    _CPRNAME.clear();
  } else {
    edit(this, "SLE1")->clear();
    edit(this, "SLE2")->clear();
    label(this, "TXT103")->clear();
  }
  // The count includes the placeholder, so an empty table shows 1.
  label(this, "TXT101")->setText(QString::number(_ALIST.size()));
  label(this, "TXT102")->clear();
  for (const char* name : {"PSHNEU", "PSHSET"}) control(QLatin1String(name))->setEnabled(true);
  edit(this, "SLE3")->clear();
  // This comes after the clears above: clearing SLE3 with _LCHANGE still set from UPDATE can
  // enable save, and this line disables it again.
  for (const char* name : {"SLE1", "SLE2", "SLE3", "PSHSAVE", "PSHDEL"}) control(QLatin1String(name))->setEnabled(false);
  listOf(this)->setEnabled(true);
  _LCHANGE = false;
  return true;
}

// row is -1 for a click below the rows. It gets a notice instead of a form load.
void PRUEFER_WND::LISTVIEWMOUSEBUTTONDOWN(int row) {
  auto* list = listOf(this);
  if (list->topLevelItemCount() == 0) return;
  if (row < 0 || row >= _ALIST.size()) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  list->setCurrentItem(list->topLevelItem(row));
  // _NITEM is stored 1-based, so SETUP can reselect this row after a reload.
  _NITEM = row + 1;
  UPDATE(row);
}

// _LCHANGE is false while the fields are filled, so their textChanged signals do not enable save.
// It is set true only afterwards.
void PRUEFER_WND::UPDATE(int row) {
  const ExaminerRow& r = _ALIST.at(row);
  _LCHANGE = false;
  label(this, "TXT102")->setText(QString::number(r.recno));
  _NRECNO = r.recno;
  _CPRNAME = r.name;
  // Delete is offered only for a real record, never for the placeholder.
  control(QStringLiteral("PSHDEL"))->setEnabled(r.recno > 0);
  edit(this, "SLE1")->setText(r.name);
  edit(this, "SLE1")->setEnabled(true);
  edit(this, "SLE2")->setText(r.group);
  label(this, "TXT104")->setText(records::groupName(r.group));
  edit(this, "SLE2")->setEnabled(true);
  label(this, "TXT103")->setText(r.sets);
  edit(this, "SLE3")->setEnabled(true);
  _LCHANGE = true;
  // Without a group, no set can be added, because the set checks in PSHSAVE compare within a
  // group.
  if (edit(this, "SLE2")->text().isEmpty()) edit(this, "SLE3")->setEnabled(false);
}

void PRUEFER_WND::PSHNEU() {
  // The list is disabled so a click cannot load another row into the form during entry. PSHCANCEL
  // or the SETUP after saving re-enables it.
  for (const char* name : {"PSHNEU", "PSHSAVE", "PSHDEL", "LISTVIEW1"}) control(QLatin1String(name))->setEnabled(false);
  _LCHANGE = false;
  for (const char* name : {"SLE1", "SLE2", "SLE3"}) {
    edit(this, name)->clear();
    edit(this, name)->setEnabled(true);
  }
  _NRECNO = 0;
  // _NITEM 0 keeps SETUP from reselecting an old row after the new record is saved.
  _NITEM = 0;
  _CPRNAME.clear();
  label(this, "TXT102")->clear();
  label(this, "TXT103")->clear();
  _LNEU = true;
  edit(this, "SLE1")->setFocus();
  _LCHANGE = true;
}

// Rereads the record by the stored number and compares its trimmed name with the name the row
// showed. If another workstation renamed or deleted the record, this shows the notice and returns
// false; the caller's SETUP then reloads the list.
bool PRUEFER_WND::stillTheSame(xbase::Table& t) {
  if (t.goTo(_NRECNO) && !t.eof() && !t.deleted() && t.getString(QStringLiteral("PRNAME")).trimmed() == _CPRNAME)
    return true;
  INFOBOX(this, QStringLiteral("Hinweis"),
          S("Der Prüfer-Satz wurde inzwischen an einem anderen Arbeitsplatz geändert oder gelöscht.\r\n"
            "Die Liste wird neu geladen; bitte den Prüfer erneut wählen."));
  return false;
}

void PRUEFER_WND::PSHSAVE() {
  QLineEdit* group = edit(this, "SLE2");
  QLineEdit* setEdit = edit(this, "SLE3");
  if (group->text().isEmpty()) {
    INFOBOX(this, QStringLiteral("Fehler"), S("Dem Prüfer wurde keine Gruppe zugeordnet!\r\nBitte unbedingt eingeben."));
    return;
  }
  // The placeholder row names no record: nothing to write.
  if (!_LNEU && _NRECNO == 0) return;
  const QString held = label(this, "TXT103")->text();
  const QString newSet = setEdit->text().trimmed();
  if (!newSet.isEmpty()) {
    // Checks every listed row of the same group, this examiner's own row included: a set name may
    // belong to only one member of a group.
    for (const ExaminerRow& r : _ALIST) {
      if (r.group == group->text() && STRING2ARRAY(r.sets, QStringLiteral("|")).contains(newSet)) {
        INFOBOX(this, QStringLiteral("Fehler"),
                S("Ein Mitglied von Gruppe >") + records::groupName(group->text()) + S("< ist bereits im 'Set' >") +
                    newSet + S("< der Prüfer vorhanden !"));
        return;
      }
    }
    // A '|' is added so the search matches a name followed by its separator: "AB" becomes "AB|"
    // and is found by "AB" + "|".
    QString h = held.trimmed();
    if (!h.endsWith(u'|')) h += u'|';
    if (h.contains(newSet + u'|')) {
      INFOBOX(this, QStringLiteral("Fehler"),
              S("Kürzel ") + setEdit->text() + S(" ist bereits im 'Set' des Prüfers vorhanden !"));
      setEdit->clear();
      setEdit->setFocus();
      return;
    }
    const QString g = group->text();
    // The group's set texts are joined, each followed by '|'. The save is refused when the result
    // is exactly the new name plus '|', for example one group-2 row holding "AB" and new name
    // "AB".
    if (g == u"1" || g == u"2" || g == u"3") {
      QString joint;
      for (const ExaminerRow& r : _ALIST)
        if (r.group == g) joint += r.sets + u'|';
      if (joint == newSet + u'|') {
        INFOBOX(this, QStringLiteral("Fehler"),
                S("In der Prüfer-Gruppe ") + g + S(" ist das Kürzel ") + setEdit->text() + S(" bereits vorhanden !"));
        setEdit->clear();
        setEdit->setFocus();
        return;
      }
    }
  }
  const QString sets = records::joinedSetText(held, newSet);
  if (sets.size() > records::kSetWidth) {
    INFOBOX(this, QStringLiteral("Fehler"),
            S("Die Set-Angabe des Prüfers wäre länger als 50 Zeichen und kann nicht gespeichert werden !"));
    return;
  }
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  // reported starts true, so no failure box follows when the table does not open. It becomes false
  // once the table is open.
  bool written = false, reported = true;
  if (OPENDB(QStringLiteral("PRUEFER"))) {
    records::CloseSlot closer(G().GOPRUEFER);
    xbase::Table& t = *G().GOPRUEFER;
    t.setOrder(QStringLiteral("INPRNAME"));
    // The name is written through PROPERB. The chain stops at the first put that fails.
    auto putAll = [&] {
      return t.putString(QStringLiteral("PRNAME"), PROPERB(edit(this, "SLE1")->text())) &&
             t.putString(QStringLiteral("GRUPPE"), group->text()) && t.putString(QStringLiteral("SET"), sets);
    };
    reported = false;
    if (_LNEU) {
      // The new examiner is appended and written under one file lock: a
      // record that cannot be written does not stay behind blank.
      if (LOCK(this, &t, QStringLiteral("F"))) {
        if (t.appendBlank()) {
          written = putAll();
          if (!written) t.deleteRecord();
        }
        // The file lock is released whether the append and write worked or not.
        t.unlock();
      }
    } else if (!stillTheSame(t)) {
      // stillTheSame has already shown its notice, so no second error box follows.
      reported = true;
    } else {
      // An existing record needs only a record lock. The file lock is used for appends.
      if (LOCK(this, &t, QStringLiteral("R"))) {
        written = putAll();
        t.unlock();
      }
    }
  }
  if (!written && !reported)
    FEHLERBOX(this, QStringLiteral("Fehler"), S("Der Prüfer konnte nicht gespeichert werden !"));
  // The list reloads after every outcome. GLDATENGEAENDERT is raised only when the write
  // succeeded.
  SETUP();
  if (written) G().GLDATENGEAENDERT = true;
}

void PRUEFER_WND::PSHDEL() {
  if (_NRECNO == 0) return;  // the placeholder row
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"), S("Möchten Sie den Satz wirklich löschen ?"))) return;
  control(QStringLiteral("PSHDEL"))->setEnabled(false);
  bool deleted = false;
  if (OPENDB(QStringLiteral("PRUEFER"), false)) {
    records::CloseSlot closer(G().GOPRUEFER);
    xbase::Table& t = *G().GOPRUEFER;
    t.setOrder(QStringLiteral("INPRNAME"));
    if (stillTheSame(t)) {
      // The pack runs only if the delete worked. It removes deleted records from the file, and the
      // SETUP below rereads all record numbers afterwards.
      deleted = t.deleteRecord() && t.pack();
      if (!deleted) FEHLERBOX(this, QStringLiteral("Fehler"), S("Der Prüfer konnte nicht gelöscht werden !"));
    }
  }
  SETUP();
  if (deleted) G().GLDATENGEAENDERT = true;
}

// During new entry the button only abandons that entry and keeps the window open. Otherwise it
// closes the window.
void PRUEFER_WND::PSHCANCEL() {
  if (_LNEU) {
    INFOBOX(this, QStringLiteral("Neuer Datensatz"),
            S("Der Erfassungs-Vorgang eines neuen Satzes wurde abgebrochen !"));
    control(QStringLiteral("PSHNEU"))->setEnabled(true);
    control(QStringLiteral("PSHSAVE"))->setEnabled(false);
    _LNEU = false;
    _LCHANGE = false;
    for (const char* name : {"SLE1", "SLE2", "SLE3"}) {
      edit(this, name)->clear();
      edit(this, name)->setEnabled(false);
    }
    listOf(this)->setEnabled(true);
    return;
  }
  _ALIST.clear();
  if (registered_) registerChild(this, false);
  registered_ = false;
  ENDDIALOG(0);
}

void PRUEFER_WND::PSHDRUCK() {
  records::printList(this, QStringLiteral("Prüfer"), QStringLiteral("PRUEFER"), [](AUSGABE& doc) {
    records::printExaminerRows(doc, [](AUSGABE& d, bool setHeaders) { return records::examinerListHeader(d, setHeaders); });
  });
}

// Uses the same page header as the print in PSHDRUCK.
int PRUEFER_WND::SEITENEU(AUSGABE& doc, bool setHeaders) { return records::examinerListHeader(doc, setHeaders); }

void PRUEFER_WND::ICONIZECHILD() {
  if (registered_) registerChild(this, false);
  registered_ = false;
  ENDDIALOG(0);
}

void openSetList(Window* owner) {
  SET_WND sets(owner);
  if (sets.SETUP()) sets.SHOW(desktop::Dialog::Modal);
  else sets.ENDDIALOG(0);
}

// The set window can change the stored sets, so the list is reloaded afterwards.
void PRUEFER_WND::PSHSET() {
  openSetList(this);
  SETUP();
}

// Save is enabled by a change only while _LCHANGE is set, and it stays disabled while the name is
// blank.
void PRUEFER_WND::EDITCHANGE() {
  if (_LCHANGE) control(QStringLiteral("PSHSAVE"))->setEnabled(true);
  if (edit(this, "SLE1")->text().trimmed().isEmpty()) control(QStringLiteral("PSHSAVE"))->setEnabled(false);
}

void PRUEFER_WND::EDITFOCUSCHANGE(const QString& field) {
  if (field == u"SLE2") {
    QLineEdit* group = edit(this, "SLE2");
    const QString g = group->text();
    // Only a first character from '1' to '3' passes. For example "7" or an empty field shows the
    // notice, clears the group name and returns the focus to the field.
    if (g.isEmpty() || g.at(0) < u'1' || g.at(0) > u'3') {
      INFOBOX(this, QString(), S("es sind nur Prüfergruppen 1 bis 3 zugelassen !"));
      label(this, "TXT104")->clear();
      group->clear();
      group->setFocus();
    } else {
      label(this, "TXT104")->setText(records::groupName(g));
    }
  } else if (field == u"SLE3") {
    QLineEdit* e = edit(this, "SLE3");
    // '|' separates set names in the stored set text, so it is removed from the entered name.
    if (e->text().contains(u'|')) e->setText(QString(e->text()).remove(u'|'));
  }
}

bool PRUEFER_WND::eventFilter(QObject* watched, QEvent* event) {
  // Only a field the user leaves is checked: not one that loses the focus
  // because a message box comes up (the notice of an abandoned entry would
  // get the group message on top of it), nor one the window clears and
  // disables itself.
  const auto leftByUser = [&] {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    auto* w = qobject_cast<QWidget*>(watched);
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && w && w->isEnabled();
  };
  // No checks run once the dialog has ended.
  if (event->type() == QEvent::FocusOut && !isEnded() && leftByUser()) {
    if (watched == control(QStringLiteral("SLE2"))) EDITFOCUSCHANGE(QStringLiteral("SLE2"));
    else if (watched == control(QStringLiteral("SLE3"))) EDITFOCUSCHANGE(QStringLiteral("SLE3"));
  }
  // The event is always passed on and never consumed here.
  return Dialog::eventFilter(watched, event);
}

void PRUEFER_WND::BUTTONCLICK(const QString& name) {
  // Only the scroll check box is handled. The comparison ignores case.
  if (name.compare(QStringLiteral("CHK1"), Qt::CaseInsensitive) != 0) return;
  if (controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked()) listOf(this)->scrollToBottom();
  else listOf(this)->scrollToTop();
}

void PRUEFER_WND::LISTVIEWCOLUMNCLICK(int column) {
  // With one row or none there is nothing to sort.
  if (_ALIST.size() <= 1) return;
  // Strict orders; rows with equal keys keep their order.
  if (column == 0)
    std::stable_sort(_ALIST.begin(), _ALIST.end(), [](const ExaminerRow& a, const ExaminerRow& b) { return a.name < b.name; });
  else if (column == 1)
    std::stable_sort(_ALIST.begin(), _ALIST.end(),
                     [](const ExaminerRow& a, const ExaminerRow& b) { return a.group.toInt() < b.group.toInt(); });
  fillList();
}

} // namespace qv
