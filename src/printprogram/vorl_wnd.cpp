/*
 * Implements the dialog that lists, creates, edits and deletes the template records of table
 * VORLAGEN. A five-character key _CSEL holds the trade, exam part, form kind and a two-digit
 * position. The combo box, radio buttons and check boxes rewrite the key, and FILLBOX reloads the
 * list filtered by its first three characters unless "alle anzeigen" is ticked. Clicking a row
 * loads that record into the edit fields and keeps a snapshot in _geladen; "Neu" starts a blank
 * entry, and _LNEU and _LEDIT mark the active mode and hold back list reloads while it lasts.
 * PSHSAVE and PSHDEL reopen the table through OPENDB, recheck the snapshot with stillLoaded, and
 * end by reloading the list.
 */
#include "printprogram/vorl_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "printprogram/varianten.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "platform/desktop/help.h"
#include "platform/desktop/interaction.h"
#include "platform/os/process.h"
#include "platform/word/document.h"
#include "platform/xbase/table.h"
#include "printprogram/dateiname.h"
#include "printprogram/vorlagen.h"
#include "settings/globals.h"
#include "settings/tradefiles.h"
#include "tables/opendb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QRegularExpressionValidator>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The three edit fields share their read-only state, background, event filter and change handling
// through this list.
const char* const kEdits[] = {"SLE1", "SLE2", "SLE3"};

// Closes GOVORLAGEN on every way out of an action.
struct CloseVorlagen {
  // Created at the top of each table block, so every return inside it, early or late, closes and
  // releases G().GOVORLAGEN.
  ~CloseVorlagen() {
    if (G().GOVORLAGEN) {
      G().GOVORLAGEN->close();
      G().GOVORLAGEN.reset();
    }
  }
};

} // namespace

VORL_WND::VORL_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Vorl_wnd"), QStringLiteral("Auswahl / Verwaltung der Winword-Druckvorlagen"),
             QSize(521, 184)) {
  buildControls({
      {QStringLiteral("LISTVIEW1"), 117, ControlKind::ListView, 6, 6, 267, 160, QString(), 0, {}},
      {QStringLiteral("TXT3"), 121, ControlKind::Text, 6, 166, 140, 13, QStringLiteral("Auswahl durch Mausklick auf Vorlagenzeile"), 0, {}},
      {QStringLiteral("PSHOK"), 126, ControlKind::Button, 173, 166, 100, 12, QStringLiteral("Winword-Vorlage öffnen"), CS::Disabled, {}},
      {QStringLiteral("GRP118"), 118, ControlKind::Group, 280, 6, 233, 80, QStringLiteral("Bearbeiten der Winword-Vorlagen"), 0, {}},
      {QStringLiteral("TXT120"), 120, ControlKind::Text, 286, 18, 47, 12, QStringLiteral("Beschreibung"), 0, {}},
      {QStringLiteral("SLE1"), 109, ControlKind::Edit, 333, 18, 173, 12, QString(), CS::ReadOnly, {}},
      {QStringLiteral("TXT119"), 119, ControlKind::Text, 286, 30, 47, 13, QStringLiteral("Dateiname"), 0, {}},
      {QStringLiteral("SLE2"), 110, ControlKind::Edit, 333, 30, 140, 13, QString(), CS::ReadOnly, {}},
      {QStringLiteral("PSHWAHL"), 112, ControlKind::Button, 473, 30, 33, 13, QStringLiteral("Wahl"), CS::Disabled, {}},
      {QStringLiteral("TXT125"), 125, ControlKind::Text, 286, 43, 80, 12, QStringLiteral("Position in der Liste"), 0, {}},
      {QStringLiteral("SLE3"), 111, ControlKind::Edit, 366, 43, 20, 12, QString(), CS::ReadOnly, {}},
      {QStringLiteral("CHK3"), 127, ControlKind::Check, 393, 43, 93, 11, QStringLiteral("Textübernahme bei NEU"), CS::Disabled, {}},
      {QStringLiteral("PSHNEU"), 114, ControlKind::Button, 400, 55, 26, 25, QStringLiteral("Neu"), 0, {}},
      {QStringLiteral("PSHDEL"), 116, ControlKind::Button, 440, 55, 26, 25, QStringLiteral("Del"), CS::Disabled, {}},
      {QStringLiteral("PSHSAVE"), 115, ControlKind::Button, 480, 55, 26, 25, QStringLiteral("Save"), CS::Disabled, {}},
      {QStringLiteral("TXT122"), 122, ControlKind::Text, 286, 67, 80, 13, QStringLiteral("Fachbereich/Kennung"), 0, {}},
      {QStringLiteral("TXT11"), 123, ControlKind::Text, 366, 67, 27, 13, QString(), 0, {}},
      {QStringLiteral("TXT124"), 124, ControlKind::Text, 280, 92, 193, 12, QStringLiteral("Elektroniker/in der Fachrichtung"), 0, {}},
      {QStringLiteral("CB1"), 106, ControlKind::Combo, 280, 104, 193, 13, QString(), 0, {}},
      {QStringLiteral("CHK2"), 108, ControlKind::Check, 406, 123, 67, 11, QStringLiteral("alle anzeigen"), 0, {}},
      {QStringLiteral("RBG1"), 100, ControlKind::Group, 280, 135, 66, 42, QStringLiteral("Prüfung"), 0, {}},
      {QStringLiteral("RDB1"), 101, ControlKind::Radio, 293, 147, 47, 13, QStringLiteral("Teil 1"), 0, {}},
      {QStringLiteral("RDB2"), 102, ControlKind::Radio, 293, 160, 47, 12, QStringLiteral("Teil 2"), 0, {}},
      {QStringLiteral("RBG2"), 103, ControlKind::Group, 346, 135, 127, 42, QStringLiteral("Formular"), 0, {}},
      {QStringLiteral("RDB3"), 104, ControlKind::Radio, 353, 147, 57, 13, QStringLiteral("Niederschrift"), 0, {}},
      {QStringLiteral("RDB4"), 105, ControlKind::Radio, 353, 160, 40, 12, QStringLiteral("Zeugnis"), 0, {}},
      {QStringLiteral("CHK1"), 107, ControlKind::Check, 400, 160, 68, 11, QStringLiteral("nicht bestanden"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 113, ControlKind::Button, 486, 153, 27, 25, QStringLiteral("Beenden"), 0, {}},
  });
  // Two separate choices: the part and the form.
  for (auto [a, b] : {std::pair{"RDB1", "RDB2"}, {"RDB3", "RDB4"}}) {
    // Each pair gets its own exclusive group, so choosing a form never unchecks the chosen part.
    auto* group = new QButtonGroup(this);
    group->addButton(controlAs<QRadioButton>(QString::fromLatin1(a)));
    group->addButton(controlAs<QRadioButton>(QString::fromLatin1(b)));
  }
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setMaxLength(vorlagen::kBegriffLen);
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(vorlagen::kDateiLen);
  auto* pos = controlAs<QLineEdit>(QStringLiteral("SLE3"));
  pos->setMaxLength(vorlagen::kPosLen);
  // Digits only, so the later toInt on the position reads what was typed; an empty field gives 0.
  pos->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pos));
  valueBox(controlAs<QLabel>(QStringLiteral("TXT11")), G().GOBRUSHWEISS);
  for (const char* e : kEdits) {
    QWidget* edit = control(QString::fromLatin1(e));
    desktop::setBackground(edit, G().GOBRUSHWEISS);
    // The filter catches focus-out for the duplicate check and Return/Enter for moving between
    // fields.
    edit->installEventFilter(this);
    // textChanged also fires on setText from code, so loading a row or changing the key runs
    // EDITCHANGE too.
    connect(qobject_cast<QLineEdit*>(edit), &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  }
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHNEU")), NEU(), QStringLiteral("neuen Datensatz anlegen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDEL")), DELETE(), QStringLiteral("akt. Datensatz löschen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("akt. Datensatz speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), druck::RAUS(), QStringLiteral("Fenster schliessen - Beenden"));
  control(QStringLiteral("PSHOK"))->setToolTip(QStringLiteral("gewählte Winword Vorlagendatei zur Bearbeitung öffnen"));
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHNEU"), [this] { PSHNEU(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHDEL"), [this] { PSHDEL(); });
  onClick(QStringLiteral("PSHWAHL"), [this] { PSHWAHL(); });
  for (const char* b : {"RDB1", "RDB2", "RDB3", "RDB4", "CHK1", "CHK2", "CHK3"}) {
    const QString name = QString::fromLatin1(b);
    onClick(name, [this, name] { BUTTONCLICK(name); });
  }
  connect(controlAs<QComboBox>(QStringLiteral("CB1")), &QComboBox::activated, this, [this](int i) { LISTBOXSELECT(i); });
  // Row clicks are taken from mouse releases on the viewport; see eventFilter.
  listView()->viewport()->installEventFilter(this);
  // POSTINIT: the print program's help, topic "Vorlagen".
  desktop::enableHelp(this, QStringLiteral("VAZorez.chm"), QStringLiteral("Vorlagen"));
}

QTreeWidget* VORL_WND::listView() const { return controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")); }
void VORL_WND::setEnabled(const char* name, bool on) { control(QString::fromLatin1(name))->setEnabled(on); }
// Works for radio buttons and check boxes alike.
bool VORL_WND::checked(const char* name) const {
  return controlAs<QAbstractButton>(QString::fromLatin1(name))->isChecked();
}
// Only line edits and labels carry text here; any other control gives an empty string.
QString VORL_WND::text(const char* name) const {
  QWidget* w = control(QString::fromLatin1(name));
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return QString();
}
void VORL_WND::setText(const char* name, const QString& value) {
  QWidget* w = control(QString::fromLatin1(name));
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(value);
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(value);
}

bool VORL_WND::SETUP() {
  auto* combo = controlAs<QComboBox>(QStringLiteral("CB1"));
  combo->clear();
  combo->addItems(G().GABERUFE);
  // The combo box counts from 0 while trade numbers start at 1: trade "3" selects the third entry.
  combo->setCurrentIndex(G().GCBERUF.toInt() - 1);
  // With a one-character trade such as "2" the key is "21101": trade 2, part 1, form kind 1,
  // position 01, matching the radio buttons checked next.
  _CSEL = G().GCBERUF + QStringLiteral("1101");
  controlAs<QRadioButton>(QStringLiteral("RDB1"))->setChecked(true);
  controlAs<QRadioButton>(QStringLiteral("RDB3"))->setChecked(true);
  setText("TXT11", _CSEL.left(3));
  CREATELISTVIEW();
  FILLBOX();
  return true;
}

void VORL_WND::CREATELISTVIEW() {
  CREATELVCOLUMNS(listView(),
                  {{QStringLiteral("Beschreibung"), QStringLiteral("BEGRIFF"), 30, 0},
                   {QStringLiteral("Datei"), QStringLiteral("DATEI"), 20, 0},
                   {QStringLiteral("Fachb"), QStringLiteral("FACHB"), 4, 0},
                   {QStringLiteral("Art"), QStringLiteral("ART"), 4, 0},
                   {QStringLiteral("Pos"), QStringLiteral("POS"), 4, 0}},
                  RecNoColumn::With);
  listView()->setSelectionMode(QAbstractItemView::SingleSelection);
}

void VORL_WND::EDITSLE() {
  for (const char* e : kEdits) {
    auto* edit = controlAs<QLineEdit>(QString::fromLatin1(e));
    edit->setReadOnly(false);
    desktop::setBackground(edit, G().GOBRUSHGELB);
  }
  // While this is set, Return/Enter moves to the next field.
  _enterNav = true;
}

void VORL_WND::READSLE() {
  for (const char* e : kEdits) {
    auto* edit = controlAs<QLineEdit>(QString::fromLatin1(e));
    edit->setReadOnly(true);
    desktop::setBackground(edit, QColor(198, 198, 198));
  }
  _enterNav = false;
}

void VORL_WND::CLEARSLE() {
  for (const char* e : kEdits) setText(e, QString());
}

void VORL_WND::RESET() {
  READSLE();
  // With "Textübernahme bei NEU" ticked, the texts survive, so a new entry can start from the
  // loaded one.
  if (!checked("CHK3")) CLEARSLE();
  _LNEU = false;
  _LEDIT = false;
}

void VORL_WND::BUTTONSET() {
  // Callers switch back on only what their state allows.
  for (const char* b : {"PSHDEL", "PSHSAVE", "PSHNEU", "PSHOK"}) setEnabled(b, false);
}

bool VORL_WND::FILLBOX(bool tellEmpty) {
  // Any entry in progress is dropped first.
  RESET();
  _ALIST.clear();
  QTreeWidget* list = listView();
  // If the open fails, the list is left as it was and false is returned.
  if (!OPENDB(QStringLiteral("VORLAGEN"))) return false;
  {
    CloseVorlagen closer;
    xbase::Table& t = *G().GOVORLAGEN;
    const quint32 last = t.recCount();
    // For an empty table only "Neu" is offered.
    if (last == 0) {
      G().GOVORLAGEN->close();
      const QString none = QStringLiteral("Noch kein Datensatz in Tabelle VORLAGEN vorhanden !");
      showNone(none);
      // The first entry is made with "Neu", whatever is chosen.
      setEnabled("PSHNEU", true);
      if (tellEmpty) desktop::infoBox(this, QStringLiteral("Hinweis"), none);
      return false;
    }
    const bool all = checked("CHK2");
    // Records are read in record-number order; after sorting, this is the row order that
    // LISTVIEWMOUSEBUTTONDOWN uses to index _ALIST.
    for (quint32 rec = 1; rec <= last; ++rec) {
      t.goTo(rec);
      if (t.deleted()) continue;  // a deletion whose packing failed
      Zeile z{t.getString(QStringLiteral("BEGRIFF")), t.getString(QStringLiteral("DATEI")),
              t.getString(QStringLiteral("FACHB")),   t.getString(QStringLiteral("ART")),
              t.getString(QStringLiteral("POS")),     rec};
      // FACHB must equal the key's first character and ART its second and third; for example, key
      // "22305" keeps FACHB "2" with ART "23".
      if (!all && (z.FACHB != _CSEL.left(1) || z.ART != _CSEL.mid(1, 2))) continue;
      _ALIST.append(z);
    }
  }
  // POS is compared as text, and saving pads it to two digits, so "05" sorts before "12". The
  // stable sort keeps record order among equal positions.
  std::stable_sort(_ALIST.begin(), _ALIST.end(), [](const Zeile& a, const Zeile& b) { return a.POS < b.POS; });
  list->clear();
  if (!_ALIST.isEmpty()) {
    LVRows rows;
    for (const Zeile& z : _ALIST)
      rows.append({z.BEGRIFF.trimmed(), z.DATEI.trimmed(), z.FACHB, z.ART, z.POS, qlonglong(z.recno)});
    FILLLISTVIEW(list, rows);
    list->setEnabled(true);
  } else {
    const QString none = QStringLiteral("Kein Datensatz mit dem gewählten Begriff in Tabelle VORLAGEN vorhanden !");
    showNone(none);
    // Calls with false show the note in the list only, with no box.
    if (tellEmpty) desktop::infoBox(this, QStringLiteral("Hinweis"), none);
  }
  setEnabled("PSHNEU", true);
  return true;
}

void VORL_WND::showNone(const QString& text) {
  // Said in the empty list itself: a box on every choice of part, form or
  // trade stood in the way of the next click ("Neu" after "Zeugnis" or
  // "nicht bestanden").
  QTreeWidget* list = listView();
  list->clear();
  // The note is drawn from the first column to the end of the last, which
  // the columns of an earlier choice may leave short of the list's right
  // edge: the last column reaches it, and a note wider than the list still
  // goes on more lines, never cut.
  QHeaderView* header = list->header();
  // Before the dialog is visible the viewport has no laid-out width, so the maximum viewport size
  // gives the room instead.
  const int room = list->isVisible() ? list->viewport()->width() : list->maximumViewportSize().width();
  // Walks from the last visual section back to the first visible one and widens only that section
  // by the shortfall: with room 400 and a header of 340 it grows by 60.
  for (int v = header->count() - 1; v >= 0; --v) {
    const int section = header->logicalIndex(v);
    if (header->isSectionHidden(section)) continue;
    if (header->length() < room) header->resizeSection(section, header->sectionSize(section) + room - header->length());
    break;
  }
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  // The text width leaves the focus-frame margin on both sides, and also the indentation when root
  // items are decorated.
  const int width = std::min(room, header->length()) - 2 * margin - (list->rootIsDecorated() ? list->indentation() : 0);
  const QFontMetrics fm(list->font());
  QStringList lines;
  // Greedy wrapping: each word joins the last line while that line still fits, otherwise it starts
  // a new line. A single word wider than width gets a line of its own.
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    if (!lines.isEmpty() && fm.horizontalAdvance(lines.last() + u' ' + word) <= width) lines.last() += u' ' + word;
    else lines << word;
  }
  auto* row = new QTreeWidgetItem(QStringList{lines.join(u'\n')});
  list->addTopLevelItem(row);
  row->setFirstColumnSpanned(true);
  // Disabled so the note cannot be selected; clicks are ignored anyway while _ALIST is empty.
  list->setEnabled(false);
}

void VORL_WND::BUTTONCLICK(const QString& name) {
  auto* chk1 = controlAs<QCheckBox>(QStringLiteral("CHK1"));
  // Index 2 of the key is the form kind: 1 for Niederschrift, 2 for Zeugnis, 3 for Zeugnis with
  // "nicht bestanden".
  auto setKind = [&](QChar c) { _CSEL[2] = c; };
  auto untickChk1 = [&] {
    chk1->setChecked(false);
    chk1->setEnabled(false);
  };
  if (name == u"RDB1") {
    // Acts only when the clicked radio button ends up checked.
    if (!checked("RDB1")) return;
    _CSEL[1] = u'1';
    // "nicht bestanden" counts only for part 2 with Zeugnis, so part 1 unticks and disables it.
    untickChk1();
    setKind(checked("RDB3") ? u'1' : u'2');
  } else if (name == u"RDB2") {
    if (!checked("RDB2")) return;
    _CSEL[1] = u'2';
    if (checked("RDB4")) {
      chk1->setEnabled(true);
      // With Niederschrift chosen, the kind stays as it was.
      setKind(chk1->isChecked() ? u'3' : u'2');
    }
  } else if (name == u"RDB3") {
    if (!checked("RDB3")) return;
    setKind(u'1');
    untickChk1();
  } else if (name == u"RDB4") {
    if (!checked("RDB4")) return;
    setKind(u'2');
    if (checked("RDB2")) {
      chk1->setEnabled(true);
      setKind(chk1->isChecked() ? u'3' : u'2');
    }
  } else if (name == u"CHK1") {
    // Example: part 2 with Zeugnis and the box ticked gives kind 3, so TXT11 reads "223" for trade
    // 2.
    if (checked("RDB4")) setKind(chk1->isChecked() ? u'3' : u'2');
  }
  setText("TXT11", _CSEL.left(3));
  // The change in SLE3 disables opening through EDITCHANGE.
  setText("SLE3", _CSEL.right(2));
  // Said once on opening: an empty table is no news on every choice.
  if (!_LNEU && !_LEDIT) FILLBOX(false);
}

void VORL_WND::LISTBOXSELECT(int tradeIndex) {
  if (tradeIndex < 0) return;
  // Combo index 0 gives trade '1', and index 2 gives '3'.
  _CSEL[0] = QChar(u'1' + tradeIndex);
  setText("TXT11", _CSEL.left(3));
  setText("SLE3", _CSEL.right(2));
  // Said once on opening: an empty table is no news on every choice.
  if (!_LNEU && !_LEDIT) FILLBOX(false);
}

void VORL_WND::EDITCHANGE() {
  // Any change may name another file, so opening waits for a fresh row click.
  setEnabled("PSHOK", false);
  // Saving belongs to an entry being entered or edited.
  setEnabled("PSHSAVE", (_LNEU || _LEDIT) && !text("SLE1").isEmpty() && !text("SLE2").isEmpty());
}

void VORL_WND::EDITFOCUSCHANGE(QWidget* edit, bool gotFocus) {
  // Only SLE1 losing focus during an entry is checked.
  if (gotFocus || edit != control(QStringLiteral("SLE1")) || !(_LNEU || _LEDIT)) return;
  // A description names one entry: it must differ from every other listed entry's.
  const QString begriff = text("SLE1").trimmed();
  if (begriff.isEmpty()) return;
  // Only the listed entries are compared, that is those of the current key unless all are shown.
  for (const Zeile& z : _ALIST) {
    // The edited record may keep its own description.
    if (_LEDIT && z.recno == _NRECNO) continue;
    if (z.BEGRIFF.trimmed() == begriff) {
      desktop::infoBox(this, QStringLiteral("Fehler"), QStringLiteral("Der Begriff ") + begriff + QStringLiteral(" ist bereits vergeben !"));
      setText("SLE1", QString());
      setEnabled("PSHSAVE", false);
      edit->setFocus();
      return;
    }
  }
}

void VORL_WND::LISTVIEWMOUSEBUTTONDOWN(int row) {
  QTreeWidget* list = listView();
  if (_ALIST.isEmpty()) return;  // nothing listed (at most the note that nothing is)
  // -1 comes from a click on empty space below the rows.
  if (row < 0 || row >= _ALIST.size()) {
    setEnabled("CHK3", false);
    desktop::infoBox(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  list->setCurrentItem(list->topLevelItem(row));
  // A copy, because the calls below run handlers that may touch the list.
  const Zeile z = _ALIST.at(row);
  setEnabled("CHK3", true);
  _LNEU = false;
  EDITSLE();
  _LEDIT = true;
  setEnabled("PSHWAHL", true);
  // These setText calls run EDITCHANGE, which already treats them as an edit and enables saving;
  // saving is switched off again below.
  setText("SLE1", z.BEGRIFF.trimmed());
  setText("SLE2", z.DATEI.trimmed());
  setText("TXT11", z.FACHB + z.ART);
  setText("SLE3", z.POS.trimmed());
  _NRECNO = z.recno;
  _geladen = z;
  // Example: TXT11 "223" with position "5" gives "22305".
  _CSEL = text("TXT11") + text("SLE3").rightJustified(2, u'0');  // the key keeps its five characters
  // Kept so that saving can ask when the trade or kind was changed.
  _COLDSEL = _CSEL;
  controlAs<QComboBox>(QStringLiteral("CB1"))->setCurrentIndex(z.FACHB.toInt() - 1);
  auto* chk1 = controlAs<QCheckBox>(QStringLiteral("CHK1"));
  chk1->setChecked(false);
  chk1->setEnabled(false);
  // The first ART digit picks the part and the second the form; kind 3 also picks Zeugnis and
  // ticks CHK1.
  controlAs<QRadioButton>(z.ART.left(1) == u"1" ? QStringLiteral("RDB1") : QStringLiteral("RDB2"))->setChecked(true);
  controlAs<QRadioButton>(z.ART.mid(1, 1) == u"1" ? QStringLiteral("RDB3") : QStringLiteral("RDB4"))->setChecked(true);
  if (z.ART.mid(1, 1) == u"3") {
    chk1->setChecked(true);
    chk1->setEnabled(true);
  }
  setEnabled("PSHSAVE", false);
  const bool there = os::isFilePath(xbase::findFileNoCase(VORLAGENPFAD() + z.DATEI.trimmed()));
  // Set after the field updates, because their EDITCHANGE runs disabled the button.
  setEnabled("PSHOK", there);
  if (!there)
    desktop::errorBox(this, QString(),
                      QStringLiteral("Diese Winword-Datei steht Ihnen nicht zur Verfügung !\r\nKontaktieren Sie den Administrator !"));
  setEnabled("PSHDEL", true);
  setEnabled("PSHNEU", true);
}

void VORL_WND::PSHNEU() {
  // RESET keeps the texts only when CHK3 is ticked. BUTTONSET keeps saving off until EDITCHANGE
  // sees both fields filled.
  RESET();
  BUTTONSET();
  _LEDIT = false;
  _LNEU = true;
  EDITSLE();
  setEnabled("PSHWAHL", true);
  // _CSEL is left as it is, so the new entry takes the trade and kind currently chosen.
  control(QStringLiteral("SLE1"))->setFocus();
}

bool VORL_WND::stillLoaded(xbase::Table& t) {
  Zeile now;
  // A missing, past-the-end or deleted record leaves now empty, and an empty now never matches the
  // snapshot.
  if (t.goTo(_NRECNO) && !t.eof() && !t.deleted())
    now = {t.getString(QStringLiteral("BEGRIFF")), t.getString(QStringLiteral("DATEI")), t.getString(QStringLiteral("FACHB")),
           t.getString(QStringLiteral("ART")), t.getString(QStringLiteral("POS")), _NRECNO};
  // _NRECNO 0, as after a deletion, always fails, so nothing is saved or deleted without a fresh
  // row click.
  if (_NRECNO > 0 && now == _geladen) return true;
  desktop::infoBox(this, QStringLiteral("Hinweis"),
                   QStringLiteral("Der Eintrag wurde inzwischen an einem anderen Arbeitsplatz geändert oder gelöscht.") +
                       kCrLf + QStringLiteral("Es wurde nichts gespeichert; die Liste wird neu geladen."));
  return false;
}

void VORL_WND::PSHSAVE() {
  // Disabled first, so a second click cannot start the save again.
  setEnabled("PSHSAVE", false);
  auto* chk3 = controlAs<QCheckBox>(QStringLiteral("CHK3"));
  // The carry-over choice applies to one new entry only.
  chk3->setChecked(false);
  chk3->setEnabled(false);
  if (!_LNEU && !_LEDIT) return;  // nothing is being entered or edited

  const QString datei = text("SLE2").trimmed();
  if (!datei.isEmpty() && !VORLAGEN_NAME_OK(datei)) {
    // The character named is '/' if the name has one, else '\' if it has one, else '.'.
    const QChar bad = datei.contains(u'/') ? u'/' : (datei.contains(u'\\') ? u'\\' : u'.');
    desktop::infoBox(this, QStringLiteral("Dateiname"), QStringLiteral("nicht zulässiges Zeichen ") + bad + QStringLiteral(" im Dateinamen !"));
    control(QStringLiteral("SLE2"))->setFocus();
    return;
  }
  const QString path = xbase::findFileNoCase(VORLAGENPFAD() + datei);
  // An empty name, or a name with no file under the template path, ends the entry: the fields are
  // reset and only "Neu" stays on.
  if (datei.isEmpty() || !os::isFilePath(path)) {
    desktop::errorBox(this, QString(),
                      QStringLiteral("Diese Winword-Datei ist noch nicht vorhanden !\r\nBitte erstellen Sie diese zuerst mit Winword !"));
    setEnabled("PSHNEU", true);
    setEnabled("PSHWAHL", false);
    RESET();
    return;
  }
  if (word::isOldWordFormat(path)) {
    // The print run reads templates as .dotx/.docx only.
    desktop::errorBox(this, QString(), word::oldFormatMessage(path));
    control(QStringLiteral("SLE2"))->setFocus();
    return;
  }
  // Example: for a loaded "22105" with Zeugnis now chosen the key is "22205", so the question is
  // asked, and "No" leaves the entry open.
  if (_LEDIT && _COLDSEL.left(3) != _CSEL.left(3) &&
      !desktop::askYesNo(this, QStringLiteral("Hinweis"),
                         QStringLiteral("Sie haben die Parameter der Vorlagendatei verändert.\r\nIst das so gewünscht ?")))
    return;
  // A position of "" or "00" reads as 0 and counts as unfilled.
  if (text("SLE1").isEmpty() || text("SLE2").isEmpty() || text("SLE3").toInt() == 0) {
    desktop::infoBox(this, QStringLiteral("Fehler"), QStringLiteral("Alle Felder müssen gefüllt sein !"));
    control(QStringLiteral("SLE1"))->setFocus();
    return;
  }
  if (!druck::DATEINAMENTEXT(this, DELEXPRESSION(datei))) {
    control(QStringLiteral("SLE2"))->setFocus();
    return;
  }
  // Buttons and fields are switched off before the table is touched.
  BUTTONSET();
  READSLE();
  if (!OPENDB(QStringLiteral("VORLAGEN"))) return;
  // TXT11 holds trade and kind; for example "223" is written as FACHB "2" and ART "23".
  const QString code = text("TXT11");
  bool refresh = false;
  {
    CloseVorlagen closer;
    xbase::Table& t = *G().GOVORLAGEN;
    if (_LNEU) {
      const quint32 last = t.recCount();
      // One template per trade and kind: any undeleted record with the same FACHB and ART blocks a
      // new one.
      for (quint32 rec = 1; rec <= last; ++rec) {
        t.goTo(rec);
        if (!t.deleted() && t.getString(QStringLiteral("FACHB")) == code.left(1) &&
            t.getString(QStringLiteral("ART")) == code.right(2)) {
          G().GOVORLAGEN->close();
          desktop::infoBox(this, QStringLiteral("Fehler"),
                           QStringLiteral("Für diesen Fachbereich ist bereits ein solches Dokument gespeichert!"));
          return;
        }
      }
      // The new record is added and locked before its fields are written.
      if (!ADD_REC(this, &t) || !LOCK(this, &t, QStringLiteral("R"))) {
        G().GOVORLAGEN->close();
        desktop::infoBox(this, QStringLiteral("Hinweis"), QStringLiteral("Eine neue Vorlagendatei konnte nicht gespeichert werden !"));
        return;
      }
    } else {
      // The record is read again under its lock: another workstation may
      // have changed it, or packed the table and so renumbered its records.
      if (!stillLoaded(t)) {
        // If the record changed or vanished before locking, nothing is written and the list is
        // reloaded.
        refresh = true;
      } else if (!LOCK(this, &t, QStringLiteral("R"))) {
        G().GOVORLAGEN->close();
        desktop::infoBox(this, QStringLiteral("Hinweis"), QStringLiteral("Die Vorlage konnte nicht gespeichert werden !"));
        return;
      } else if (!stillLoaded(t)) {
        // If it changed between the first check and the lock, the lock is released unused.
        t.unlock();
        refresh = true;
      }
    }
    if (!refresh) {
      // The && chain stops at the first field that fails to write; the lock is released either
      // way.
      const bool written = t.putString(QStringLiteral("BEGRIFF"), text("SLE1")) &&
                           t.putString(QStringLiteral("DATEI"), text("SLE2")) &&
                           t.putString(QStringLiteral("FACHB"), code.left(1)) &&
                           t.putString(QStringLiteral("ART"), code.right(2)) &&
                           t.putString(QStringLiteral("POS"), text("SLE3").rightJustified(2, u'0'));
      t.unlock();
      if (!written)
        desktop::infoBox(this, QStringLiteral("Hinweis"),
                         QStringLiteral("Die Vorlage konnte nicht gespeichert werden !") + kCrLf + t.lastError());
    }
  }
  _LNEU = false;
  _LEDIT = false;
  // Every path that reaches here reloads the list, a refused save included.
  FILLBOX();
}

void VORL_WND::PSHDEL() {
  if (!desktop::askYesNo(this, QStringLiteral("Anfrage"),
                         QStringLiteral("Soll die Datei ") + text("SLE1") + QStringLiteral(" wirklich gelöscht werden ?")))
    return;
  setEnabled("PSHDEL", false);
  if (!OPENDB(QStringLiteral("VORLAGEN"), false)) return;
  {
    CloseVorlagen closer;
    xbase::Table& t = *G().GOVORLAGEN;
    // Only a record still equal to the loaded one is deleted. Packing renumbers the records that
    // remain, which stillLoaded on other workstations then detects.
    if (stillLoaded(t)) {
      if (t.deleteRecord()) t.pack();
      else desktop::infoBox(this, QStringLiteral("Hinweis"), QStringLiteral("Die Vorlage konnte nicht gelöscht werden !"));
    }
  }
  // No record is loaded after this, so saving or deleting needs a new row click.
  _NRECNO = 0;
  FILLBOX();
}

void VORL_WND::PSHWAHL() {
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Open;
  request.caption = QStringLiteral("Vorlagen-Pfad auswählen");
  request.directory = G().GCDATENPFAD + QStringLiteral("Formular");
  // Patterns in both cases: the names come from Windows.
  // The print run reads Word documents as templates too, so they are offered first with them.
  request.filter = QStringLiteral(
      "Word-Vorlagen und -Dokumente (*.DOTX *.dotx *.DOTM *.dotm *.DOCX *.docx *.DOT *.dot);;"
      "*.DOT (*.DOT *.dot);;*.DOTX (*.DOTX *.dotx);;*.DOCX (*.DOCX *.docx);;Alle DOT Dateien (*.DOT? *.dot?)");
  const QString chosen = desktop::interaction().file(this, request);
  if (chosen.isEmpty()) return;
  QString name = chosen;
  // Only the file name is kept, because records store names relative to VORLAGENPFAD. lastIndexOf
  // gives -1 when there is no separator, so the whole name stays; ".../Formular/Z.dotx" gives
  // "Z.dotx".
  name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
  setText("SLE2", name);
}

void VORL_WND::PSHOK() {
  const QString path = VORLAGENPFAD() + text("SLE2");
  // Looked up without regard to case, then handed to the shell call.
  druck::CALLEXPLORER(this, xbase::findFileNoCase(path));
}

void VORL_WND::PSHCANCEL() {
  // During an entry the first press cancels it and keeps the dialog open; with no entry in
  // progress the press closes the dialog.
  if (_LNEU || _LEDIT) {
    BUTTONSET();
    RESET();
    setEnabled("PSHNEU", true);
    return;
  }
  ENDDIALOG(0);
}

bool VORL_WND::eventFilter(QObject* watched, QEvent* event) {
  if (watched == listView()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = listView()->itemAt(me->position().toPoint());
    // The row under the cursor at release is passed on, or -1 for empty space.
    LISTVIEWMOUSEBUTTONDOWN(item ? listView()->indexOfTopLevelItem(item) : -1);
  } else if (auto* w = qobject_cast<QWidget*>(watched); w && event->type() == QEvent::FocusOut) {
    EDITFOCUSCHANGE(w, false);
  } else if (event->type() == QEvent::KeyPress && _enterNav) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
      focusNextChild();
      // Consumed, so the key never reaches the edit or the dialog; focus moves to the next control
      // instead.
      return true;
    }
  }
  return Dialog::eventFilter(watched, event);
}

} // namespace qv
