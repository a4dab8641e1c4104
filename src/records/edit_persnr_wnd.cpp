/*
 * A dialog that lists the record chain of one examinee from DEVUDAZI and rewrites the identifiers
 * of all of its records in one step. SETUP builds _ALIST from the chain that FOLGENUMMER returns
 * and from the table, and fillList mirrors _ALIST into the tree widget. Clicks caught on the
 * list's viewport set _NITEM, and NUMMERWECHSEL turns that row into a proposed number in SLE1.
 * PSHOK confirms, hands every listed record number to records::rewriteChain, then rereads the
 * stored values into the list. A double click passes a row's record to a FolgesatzOwner owner and
 * ends the dialog.
 */
#include "records/edit_persnr_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "platform/xbase/table.h"
#include "records/chainids.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
// Limit for SLE1's input; it matches the 50 characters named in the TooLong message of PSHOK.
constexpr int kPersnrWidth = 50;
const char* const kChooseHint =
    "wählen Sie die Zeile deren Personalnummer und TimeIndex Sie in alle Daten übernehmen möchten.";

// Placeholder row for an empty chain; its RECNO "0" keeps it out of the record numbers that PSHOK
// collects.
QStringList emptyRow() {
  QStringList row(EDIT_PERSNR_WND::COLUMNS);
  row[EDIT_PERSNR_WND::NAME] = QStringLiteral("kein Eintrag");
  row[EDIT_PERSNR_WND::RECNO] = row[EDIT_PERSNR_WND::VRECNO] = QStringLiteral("0");
  return row;
}
} // namespace

EDIT_PERSNR_WND::EDIT_PERSNR_WND(Window* owner)
    : Dialog(owner, QStringLiteral("EDIT_PERSNR_wnd"), QString(), QSize(295, 173)) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // SLE1, both check boxes and OK start disabled; SETUP and the click handlers enable them.
  const unsigned off = CS::Disabled, mid = CS::AlignCenter;
  buildControls({
      {QStringLiteral("LISTVIEW1"), 101, ControlKind::ListView, 6, 6, 280, 86, QString(), 0, {}},
      {QStringLiteral("TXT103"), 103, ControlKind::Text, 6, 98, 60, 12, QStringLiteral("Personalnummer"), mid, {}},
      {QStringLiteral("SLE1"), 102, ControlKind::Edit, 66, 98, 80, 12, QString(), off, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 149, 98, 145, 12,
       QStringLiteral("mit Praefix F und Suffix Folge _000 bis n"), CS::VCenter, {}},
      {QStringLiteral("CHK1"), 108, ControlKind::Check, 6, 116, 280, 12,
       S("Ausbildungsvertragsnummer als Personalnummer übernehmen"), off, {}},
      {QStringLiteral("CHK2"), 109, ControlKind::Check, 6, 129, 280, 11,
       S("Personalnummer nicht ändern, nur den Timestring setzen"), off, {}},
      {QStringLiteral("TXT106"), 106, ControlKind::Text, 6, 147, 38, 13, QStringLiteral("Hinweis"), mid, {}},
      {QStringLiteral("TXT101"), 105, ControlKind::Text, 44, 141, 172, 26, QString(), CS::WordWrap, {}},
      {QStringLiteral("PSHOK"), 104, ControlKind::Button, 220, 141, 26, 25, QStringLiteral("OK"), off, {}},
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 260, 141, 26, 25, QStringLiteral("A&bbrechen"), 0, {}},
  });
  valueBox(controlAs<QLabel>(QStringLiteral("TXT101")), Qt::white);
  auto* sleEdit = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  sleEdit->setMaxLength(kPersnrWidth);
  markWritable(sleEdit);
  control(QStringLiteral("CHK2"))
      ->setToolTip(S("koppelt die Prüflingsdaten uber den Zeitpunkt des ersten angelegten Datensatzes eines Prüflings"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(),
                   S("Verknüpfung auf gleiche Personalnummer ausführen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), S("Abbrechen - Fenster schliessen"));
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("CHK1"), [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  onClick(QStringLiteral("CHK2"), [this] { BUTTONCLICK(QStringLiteral("CHK2")); });
  // textEdited fires only on user edits, so the setText calls in SETUP and NUMMERWECHSEL do not
  // reach EDITCHANGE.
  connect(sleEdit, &QLineEdit::textEdited, this, [this] { EDITCHANGE(); });

  QTreeWidget* l = list();
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  // Caption, key, width and alignment per column; the order must follow the Column enum, because
  // rows are filled by enum index.
  const QVector<std::tuple<const char*, const char*, int, int>> columns = {
      {"Name", "NAME", 16, 0},  {"AVNr.", "AVNR", 15, 0},        {"Pers.Nr.", "PERSNR", 15, 0},
      {"JahrT1", "JAHR", 6, 0}, {"JahrT2", "JAHRG", 6, 0},       {"WH", "WH", 4, 2},
      {"SatzNr.", "RECNO", 6, 2}, {"VSatzNr.", "VRECNO", 6, 2}, {"TimeIndex", "TINDEX", 20, 0}};
  LVColumns lv;
  for (const auto& [caption, key, width, align] : columns)
    lv.push_back({QString::fromUtf8(caption), QLatin1String(key), width, align});
  CREATELVCOLUMNS(l, lv);
  // Mouse events of a tree widget arrive at its viewport, so the filter sits there.
  l->viewport()->installEventFilter(this);
  POSTINIT(this, QStringLiteral("EDIT_PERSNR"));
}

QTreeWidget* EDIT_PERSNR_WND::list() const { return controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")); }
QString EDIT_PERSNR_WND::sle() const { return controlAs<QLineEdit>(QStringLiteral("SLE1"))->text(); }

// Every refill forgets the chosen row (_NITEM -1), so enabling OK again needs a new click.
void EDIT_PERSNR_WND::fillList() {
  LVRows rows;
  rows.reserve(_ALIST.size());
  for (const QStringList& r : _ALIST) rows.push_back(LVRow(r.begin(), r.end()));
  list()->clear();
  FILLLISTVIEW(list(), rows);
  _NITEM = -1;
}

bool EDIT_PERSNR_WND::SETUP(quint32 recno) {
  _ALIST.clear();
  // The chain check repairs the chain where needed and returns its records,
  // then a closing row.
  const UsualArray chain = FOLGENUMMER(this, false, recno);
  // An empty chain still counts as success: the list shows the placeholder, and the list and the
  // edit are disabled.
  if (chain.isEmpty()) {
    _ALIST.push_back(emptyRow());
    fillList();
    list()->setEnabled(false);
    control(QStringLiteral("SLE1"))->setEnabled(false);
    return true;
  }
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    t.setOrder(QString());
    // The last chain element is the closing row and is skipped; a chain of 4 elements yields at
    // most 3 records.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
      const Usual& c = chain[i];
      const auto r = quint32(c[6].toInteger());
      // Element 6 holds the record number; zero, an unreachable record or eof drops the element
      // without a row.
      if (r == 0 || !t.goTo(r) || t.eof()) continue;
      auto s = [&t](const char* f) { return t.getString(QLatin1String(f)).trimmed(); };
      // Only the first record read sets the title and the initial text of SLE1.
      if (_ALIST.isEmpty()) {
        setWindowTitle(S("Änderung der Personalnummer für ") + s("NAME"));
        const QString persnr = s("PERSNR"), avnr = s("AVNR");
        // Example: PERSNR "F1234_001" with AVNR "1234" starts with F and mid(1, 4) is "1234", so
        // SLE1 shows "1234" rather than the full PERSNR.
        const bool origin = !persnr.isEmpty() && QStringLiteral("FCDOX").contains(persnr.at(0));
        controlAs<QLineEdit>(QStringLiteral("SLE1"))
            ->setText(origin && persnr.mid(1, avnr.size()) == avnr ? avnr : persnr);
      }
      QStringList row(COLUMNS);
      row[NAME] = s("NAME");
      row[AVNR] = s("AVNR");
      row[PERSNR] = s("PERSNR");
      row[JAHR] = t.getString(QStringLiteral("JAHR"));
      row[JAHRG] = t.getString(QStringLiteral("JAHR_G"));
      // Only the last character of WH is shown.
      row[WH] = t.getString(QStringLiteral("WH")).right(1);
      row[RECNO] = QString::number(r);
      row[VRECNO] = QString::number(qint64(t.getNumber(QStringLiteral("VRECNO"))));
      row[TINDEX] = t.getString(QStringLiteral("TINDEX"));
      _ALIST.push_back(row);
      // CHK2 becomes usable only when at least one record's TINDEX differs from the text in chain
      // element 8.
      if (row[TINDEX] != c[8].toText()) control(QStringLiteral("CHK2"))->setEnabled(true);
    }
  }
  fillList();
  list()->setEnabled(true);
  control(QStringLiteral("SLE1"))->setEnabled(true);
  // If OPENDB failed or no record was readable, the list is empty but enabled, and CHK1 stays
  // disabled.
  if (!_ALIST.isEmpty()) {
    control(QStringLiteral("CHK1"))->setEnabled(true);
    controlAs<QLabel>(QStringLiteral("TXT101"))->setText(S(kChooseHint));
  } else {
    controlAs<QLabel>(QStringLiteral("TXT101"))->clear();
  }
  return true;
}

void EDIT_PERSNR_WND::LISTVIEWMOUSEBUTTONDOWN(int row) {
  QTreeWidget* l = list();
  // A disabled list (placeholder case) or an empty one ignores clicks.
  if (l->topLevelItemCount() == 0 || !l->isEnabled()) return;
  if (row >= 0 && row < _ALIST.size()) {
    l->setCurrentItem(l->topLevelItem(row));
    _NITEM = row;
    NUMMERWECHSEL();
    return;
  }
  // A click below the rows drops the choice, so OK is disabled until a row is clicked again.
  l->clearSelection();
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  _NITEM = -1;
  INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
}

// Replaces any typed text with the number proposed for the chosen row; CHK1 decides whether the
// AVNR is used.
void EDIT_PERSNR_WND::NUMMERWECHSEL() {
  if (_NITEM < 0 || _NITEM >= _ALIST.size()) return;
  const QStringList& row = _ALIST.at(_NITEM);
  const bool asAvnr = controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setText(records::proposedNumber(row[PERSNR], row[AVNR], asAvnr));
  control(QStringLiteral("PSHOK"))->setEnabled(true);
}

void EDIT_PERSNR_WND::BUTTONCLICK(const QString& name) {
  // CHK2 needs no reaction here; its state is read only in PSHOK.
  if (name.compare(QStringLiteral("CHK1"), Qt::CaseInsensitive) == 0) NUMMERWECHSEL();
}

void EDIT_PERSNR_WND::EDITCHANGE() {
  // Clearing the text does not disable OK again; this only enables it.
  if (!sle().isEmpty() && _NITEM >= 0) control(QStringLiteral("PSHOK"))->setEnabled(true);
}

void EDIT_PERSNR_WND::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row) {
  if (list()->topLevelItemCount() == 0 || row < 0 || row >= _ALIST.size()) return;
  // Owners that do not implement FolgesatzOwner ignore double clicks.
  auto* taker = dynamic_cast<FolgesatzOwner*>(owner());
  if (!taker) return;
  const quint32 recno = _ALIST.at(row)[RECNO].toUInt();
  // The owner loads the record (with its own boxes) while the editor is still open.
  taker->setFOLGESATZ(recno);
  ENDDIALOG(0);
}

// Only SLE1's text and CHK2 go into the rewrite; the chosen row matters only through the number it
// put into SLE1.
void EDIT_PERSNR_WND::PSHOK() {
  const bool keepPersnr = controlAs<QCheckBox>(QStringLiteral("CHK2"))->isChecked();
  QString question = S("Soll aus dem gewählten Datensatz ");
  if (!keepPersnr)
    question += S("die Personalnummer\r\n") + sle() + S("\r\nmit zusätzlichem Praefix 'F' und Suffix '_00n'  und");
  question += S(" der Timestring in alle Datensätze des Prüflings übernommen werden ?");
  if (!FRAGEBOX(this, S("Bestätigung"), question)) return;
  // OK is disabled before writing. After TooLong or LockRefused it comes back only if a row is
  // chosen; after NotOpened or Nothing it stays off.
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  QVector<quint32> recnos;
  for (const QStringList& r : _ALIST)
    if (r[RECNO].toUInt() > 0) recnos.push_back(r[RECNO].toUInt());
  QString closings;
  switch (records::rewriteChain(this, recnos, sle(), keepPersnr, &closings)) {
  case records::ChainRewrite::Written: break;
  case records::ChainRewrite::NotOpened:
  case records::ChainRewrite::Nothing: return;
  case records::ChainRewrite::TooLong:
    INFOBOX(this, QStringLiteral("Hinweis"),
            S("Die Personalnummer ist zu lang: mit Praefix 'F' und Suffix '_00n' darf sie höchstens 50 Zeichen "
              "haben.\r\nEs wurde nichts geschrieben."));
    control(QStringLiteral("PSHOK"))->setEnabled(_NITEM >= 0);
    return;
  case records::ChainRewrite::LockRefused:
    INFOBOX(this, QStringLiteral("Hinweis"),
            S("Ein Datensatz des Prüflings konnte nicht verriegelt werden.\r\nEs wurde nichts geschrieben."));
    control(QStringLiteral("PSHOK"))->setEnabled(_NITEM >= 0);
    return;
  }
  // The list shows what is stored now.
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    t.setOrder(QString());
    // Only PERSNR and TINDEX are reread; the other columns keep the values that SETUP read.
    for (QStringList& r : _ALIST) {
      if (!t.goTo(r[RECNO].toUInt()) || t.eof()) continue;
      r[PERSNR] = t.getString(QStringLiteral("PERSNR")).trimmed();
      r[TINDEX] = t.getString(QStringLiteral("TINDEX")).trimmed();
    }
  }
  // fillList resets _NITEM, so OK, disabled above, stays off until the next click.
  fillList();
  // The attempts the rewrite closed are named after the message, in the
  // chain check's protocol lines.
  INFOBOX(this, QStringLiteral("Hinweis"),
          (keepPersnr ? S("Der") : S("Die Personalnummer und der")) + S(" TimeIndex wurden geschrieben.") +
              (closings.isEmpty() ? QString() : S("\r\n\r\n") + closings));
}

bool EDIT_PERSNR_WND::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* l = list();
  // Once the dialog has ended, list events go straight to the base filter without running a
  // handler.
  if (l && watched == l->viewport() && !isEnded() &&
      (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
    // The list handles the click first (selection), then the handler runs.
    const bool handled = Dialog::eventFilter(watched, event);
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    // A point below the rows gives a null item, which indexOfTopLevelItem maps to -1.
    const int row = l->indexOfTopLevelItem(l->itemAt(pos));
    // The release, not the press, triggers the single-click handler, so the selection already
    // reflects the click.
    if (event->type() == QEvent::MouseButtonRelease) LISTVIEWMOUSEBUTTONDOWN(row);
    else LISTVIEWMOUSEBUTTONDOUBLECLICK(row);
    return handled;
  }
  return Dialog::eventFilter(watched, event);
}

// The dialog lives on the stack; SETUP must fill it before the modal SHOW, which returns once the
// dialog ends.
bool openChainEditor(Window* owner, quint32 recno) {
  EDIT_PERSNR_WND w(owner);
  if (!w.SETUP(recno)) {
    w.ENDDIALOG(0);
    return false;
  }
  w.SHOW(desktop::Dialog::Modal);
  return true;
}

} // namespace qv
