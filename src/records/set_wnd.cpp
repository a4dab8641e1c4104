/*
 * Builds the list of examiner sets from the PRUEFER table and shows it in a dialog with one row
 * per set and one column per examiner group. `_ALIST` holds the rows in the same order as the
 * list, so a clicked list index is also an index into `_ALIST`. `_NMARKED` holds the clicked row.
 * If the owner implements `UpdateSetOwner`, a click hands it the set and ends the dialog.
 * Otherwise a click enables deletion, and `PSHDEL` strips the set name from the matching
 * examiners' SET fields and then calls `SETUP` again to rebuild the list.
 */
#include "records/set_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/strings.h"
#include "records/tablescope.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace records {

// Each record's SET text is split at "|". `index` maps a set name to its row, and `members` counts
// how many places of that row are taken. For example, records "Arndt|1|A|B" and "Bohm|2|A" give
// row A with Arndt and Bohm and row B with Arndt alone.
QVector<SetRow> examinerSetRows() {
  QVector<SetRow> rows;
  if (!OPENDB(QStringLiteral("PRUEFER"))) return rows;
  CloseSlot closer(G().GOPRUEFER);
  xbase::Table& t = *G().GOPRUEFER;
  // Per set its first three members in record order, as PRUEFERSET finds them.
  QHash<QString, int> index;
  QVector<int> members;
  // An empty order walks records by record number, so the earliest records fill a set's three
  // places.
  t.setOrder(QString());
  for (t.goTop(); !t.eof(); t.skip()) {
    const QString sets = t.getString(QStringLiteral("SET")).trimmed();
    if (sets.isEmpty()) continue;
    const QString name = t.getString(QStringLiteral("PRNAME")).trimmed();
    const QString group = t.getString(QStringLiteral("GRUPPE")).trimmed();
    QStringList seen;
    for (const QString& part : STRING2ARRAY(sets, QStringLiteral("|"))) {
      // A set named twice in one record, as in "A|A", takes only one place.
      if (part.isEmpty() || seen.contains(part)) continue;
      seen << part;
      auto it = index.find(part);
      if (it == index.end()) {
        it = index.insert(part, int(rows.size()));
        rows.push_back({QString(), QString(), QString(), part});
        members.push_back(0);
      }
      // A fourth or later member is ignored. A member whose GRUPPE is not 1, 2 or 3 still uses one
      // of the three places but fills no column.
      if (members[*it] >= 3) continue;
      ++members[*it];
      SetRow& row = rows[*it];
      if (group == u"1") row.name1 = name;
      else if (group == u"2") row.name2 = name;
      else if (group == u"3") row.name3 = name;
    }
  }
  // The comparison is by string, so set "10" sorts before "9". Set names are unique in `rows`, so
  // the stable sort only fixes the order.
  std::stable_sort(rows.begin(), rows.end(), [](const SetRow& a, const SetRow& b) { return a.set < b.set; });
  return rows;
}

// For example, setText " A|B|A " and setName "A" give text "A|B|A|". Its pieces are "A|", "B|" and
// "A|", so `out` becomes "B|" and the result is "B".
QString withoutSet(const QString& setText, const QString& setName) {
  const QString entry = setName + u'|';
  QString text = setText.trimmed() + u'|';
  QString out;
  // Entries are the pieces between separators; only whole entries match.
  qsizetype start = 0;
  while (start < text.size()) {
    // The appended "|" guarantees a separator is found, so `bar` is never -1 inside the loop.
    const qsizetype bar = text.indexOf(u'|', start);
    const QString piece = text.mid(start, bar - start + 1);
    if (piece != entry) out += piece;
    start = bar + 1;
  }
  if (out.endsWith(u'|')) out.chop(1);
  return out;
}

} // namespace records

namespace {
QTreeWidget* listOf(const desktop::Dialog* d) { return d->controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")); }
} // namespace

SET_WND::SET_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Set_wnd"), QStringLiteral("Prüfer-Set's"), QSize(300, 155)) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto spinner = [](QWidget* p) -> QWidget* {
    auto* s = new QScrollBar(Qt::Vertical, p);
    // The range 1 to 3 matches the three group columns. `PSHDEL` reads the value through TXT1 to
    // pick name1, name2 or name3.
    s->setRange(1, 3);
    s->setPageStep(1);
    s->setInvertedControls(true);
    s->setInvertedAppearance(true);  // the upper arrow counts up
    return s;
  };
  // PSHDEL and CHK2 start disabled. Only a row click outside pick mode enables them.
  buildControls({
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 266, 123, 27, 24, QStringLiteral("Ende"), 0, {}},
      {QStringLiteral("LISTVIEW1"), 101, ControlKind::ListView, 6, 6, 287, 110, QString(), 0, {}},
      {QStringLiteral("CHK1"), 102, ControlKind::Check, 160, 123, 93, 10, QStringLiteral("auf letzten Satz scrollen"), 0, {}},
      {QStringLiteral("PSHDEL"), 103, ControlKind::Button, 6, 123, 27, 24, QStringLiteral("Löschen"), CS::Disabled, {}},
      {QStringLiteral("CHK2"), 104, ControlKind::Check, 40, 129, 46, 10, QStringLiteral("nur Prüfer"), CS::Disabled, {}},
      {QStringLiteral("VSPIN1"), 105, ControlKind::Custom, 106, 123, 12, 24, QString(), 0, spinner},
      {QStringLiteral("TXT1"), 106, ControlKind::Text, 93, 129, 13, 12, QString(), CS::AlignCenter, {}},
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Erfassung beenden - Fenster schließen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDEL")), DELETE(),
                   QStringLiteral("Löscht den markierten Set-Datensatz"));
  control(QStringLiteral("CHK2"))->setToolTip(QStringLiteral("markieren, wenn einzelne Prüfer gelöscht werden sollen"));
  control(QStringLiteral("VSPIN1"))->setToolTip(QStringLiteral("Wählt den zu löschenden Prüfer aus"));
  valueBox(controlAs<QLabel>(QStringLiteral("TXT1")), G().GOBRUSHWEISS);
  auto* list = listOf(this);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  CREATELVCOLUMNS(list, {{QStringLiteral("1.Lehrer"), QStringLiteral("NAME1"), 14, 0},
                         {QStringLiteral("2.Arbeitgeber"), QStringLiteral("NAME2"), 14, 0},
                         {QStringLiteral("3.Arbeitnehmer"), QStringLiteral("NAME3"), 14, 0},
                         {QStringLiteral("Set"), QStringLiteral("SET"), 5, 2}});
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHDEL"), [this] { PSHDEL(); });
  onClick(QStringLiteral("CHK1"), [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  connect(controlAs<QScrollBar>(QStringLiteral("VSPIN1")), &QScrollBar::valueChanged, this,
          [this](int v) { VERTICALSPIN(v); });
  // An item that is not top level yields -1, which `LISTVIEWMOUSEBUTTONDOWN` treats as a click
  // beside the rows.
  connect(list, &QTreeWidget::itemClicked, this,
          [this, list](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOWN(list->indexOfTopLevelItem(item)); });
  POSTINIT(this, QStringLiteral("Pruefer"));
}

bool SET_WND::SETUP() {
  auto* list = listOf(this);
  // Rebuilt on every call, so after a deletion the rows and the mark match the table again.
  _ALIST = records::examinerSetRows();
  _NMARKED = -1;
  if (_ALIST.isEmpty()) {
    list->clear();
    INFOBOX(this, QStringLiteral("Teufel !"), QStringLiteral("es sind keine Prüfer-Set's angelegt !"));
    return false;
  }
  LVRows rows;
  rows.reserve(_ALIST.size());
  for (const records::SetRow& r : _ALIST) rows.push_back({r.name1, r.name2, r.name3, r.set});
  FILLLISTVIEW(list, rows);
  // The examiner selector goes back to group 1 with each refill.
  controlAs<QLabel>(QStringLiteral("TXT1"))->setText(QStringLiteral("1"));
  controlAs<QScrollBar>(QStringLiteral("VSPIN1"))->setValue(1);
  return true;
}

void SET_WND::BUTTONCLICK(const QString& name) {
  // Only CHK1 is acted on. Every other name returns without effect.
  if (name.compare(QStringLiteral("CHK1"), Qt::CaseInsensitive) != 0) return;
  auto* list = listOf(this);
  if (controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked()) list->scrollToBottom();
  else list->scrollToTop();
}

void SET_WND::VERTICALSPIN(int value) {
  controlAs<QLabel>(QStringLiteral("TXT1"))->setText(QString::number(value));
}

void SET_WND::LISTVIEWMOUSEBUTTONDOWN(int row) {
  auto* list = listOf(this);
  if (list->topLevelItemCount() == 0) return;
  // Any index outside `_ALIST` drops the mark, so a later `PSHDEL` finds nothing to remove.
  if (row < 0 || row >= _ALIST.size()) {
    list->clearSelection();
    _NMARKED = -1;
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  list->setCurrentItem(list->topLevelItem(row));
  _NMARKED = row;
  // In pick mode the owner gets `PRUEFERSET`'s result for the set name and the dialog ends with 0,
  // leaving the delete controls untouched.
  if (auto* picker = dynamic_cast<UpdateSetOwner*>(owner())) {
    picker->UPDATESET(PRUEFERSET(_ALIST[row].set));
    ENDDIALOG(0);
    return;
  }
  control(QStringLiteral("PSHDEL"))->setEnabled(true);
  control(QStringLiteral("CHK2"))->setEnabled(true);
}

void SET_WND::PSHDEL() {
  // Disabling first means another deletion needs a fresh row click.
  control(QStringLiteral("PSHDEL"))->setEnabled(false);
  // A click beside the rows has cleared the mark: nothing to remove.
  if (_NMARKED < 0 || _NMARKED >= _ALIST.size()) return;
  const records::SetRow marked = _ALIST[_NMARKED];
  const bool oneExaminer = controlAs<QCheckBox>(QStringLiteral("CHK2"))->isChecked();
  const QString spin = controlAs<QLabel>(QStringLiteral("TXT1"))->text();
  // The trimmed name is both the one shown in the question and the one matched against the split
  // SET entries.
  const QString setName = marked.set.trimmed();
  QString question = QStringLiteral("Möchten Sie den ");
  if (oneExaminer) question += QStringLiteral("Prüfer ") + spin + QStringLiteral(" in ");
  question += QStringLiteral("Set-Satz ") + setName + QStringLiteral(" wirklich löschen ?");
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"), question)) return;

  if (OPENDB(QStringLiteral("PRUEFER"), false)) {
    records::CloseSlot closer(G().GOPRUEFER);
    xbase::Table& t = *G().GOPRUEFER;
    const QString chosen =
        (spin == u"1" ? marked.name1 : spin == u"2" ? marked.name2 : spin == u"3" ? marked.name3 : QString()).trimmed();
    bool changed = false, failed = false;
    t.setOrder(QString());
    t.setDeletedFilter(false);
    for (t.goTop(); !t.eof(); t.skip()) {
      const QString sets = t.getString(QStringLiteral("SET")).trimmed();
      // Matching is by whole entry, so set "1" does not match a record holding only "11".
      if (!STRING2ARRAY(sets, QStringLiteral("|")).contains(setName)) continue;
      const QString name = t.getString(QStringLiteral("PRNAME")).trimmed();
      // Without CHK2, every named examiner in the set loses it. With CHK2, only records whose
      // PRNAME equals `chosen` do.
      if (oneExaminer ? name != chosen || chosen.isEmpty() : name.isEmpty()) continue;
      // A refused write is reported once after the walk, and the records already written keep
      // their change.
      if (t.putString(QStringLiteral("SET"), records::withoutSet(sets, setName))) changed = true;
      else failed = true;
    }
    if (failed)
      FEHLERBOX(this, QStringLiteral("Fehler"), QStringLiteral("Der Set-Satz konnte nicht bei allen Prüfern gelöscht werden !"));
    // The global changed-data flag is set only when at least one write succeeded.
    if (changed) G().GLDATENGEAENDERT = true;
  }
  // The refill runs after a confirmed deletion even if the table did not open. When no set is
  // left, `SETUP` shows its notice.
  SETUP();
}

} // namespace qv
