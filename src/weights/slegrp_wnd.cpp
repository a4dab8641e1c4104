/*
 * Implements a dialog for entering the points of up to 99 sub-tasks, each with a percentage
 * weight, and turning them into three weighted totals for one row of a task-entry page. A task
 * table is created fresh or loaded from a file, by button or by drag and drop, into `_ALIST`.
 * `_NITEM` is the 1-based current row and `_CSLE` is the string of digits naming the point and
 * weight edits that are open. Leaving the last open edit writes the edits back, recomputes every
 * row and moves to the next row. `PSHOK` hands the rounded totals to the page, and `PSHSAVE`
 * writes the grid under the examinee's name or as an empty master table.
 */
#include "weights/slegrp_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "dialogs/slemaske.h"
#include "entry/batchentry.h"
#include "entry/erfmod_wnd.h"
#include "grading/exact.h"
#include "grading/grades.h"
#include "maintenance/shellhooks.h"
#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>

namespace qv {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;
using namespace weights;

namespace {

// Line break used between the lines of every message box text.
const QString kCrLf = QStringLiteral("\r\n");

// Parses after trimming, so an edit holding " 80 " reads as 80.
Exact num(const QString& text) { return Exact::parse(text.trimmed()); }
// Renders a value with three decimals, the form every weighted cell and the weight total are
// stored in.
QString three(const Exact& v) { return v.text(3); }

// The weight total that allows handing back and saving under the examinee's name.
bool inRange(const Exact& total) {
  // Worked bounds: a total of 99.995 or 100.009 passes, while 99.98 or 100.01 fails.
  return total >= Exact::fraction(9999, 100) && total <= Exact::fraction(100009, 1000);
}


// Looks the path up without regard to case and returns the path actually found, or an empty
// string; an empty path is never looked up.
QString existing(const QString& path) { return path.isEmpty() ? QString() : os::findPathNoCase(path); }

// Lets pending events, such as repaints or checkbox changes, run before the following step.
void pump() { QApplication::processEvents(); }

// The open dialog of the task tables: in the task-table folder, the caption
// naming it.
desktop::FileRequest tableRequest(const QString& caption, const QString& filter) {
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Open;
  // The caption ends with the folder's own caption text, so the user sees which table folder the
  // dialog starts in.
  request.caption = caption + tableFolderCaption(G().GCTABPFAD);
  request.directory = G().GCTABPFAD;
  request.filter = filter;
  return request;
}

// Declares every control with its name, id, kind, geometry, caption and style. `SLE1` to `SLE3`
// are built by the factory as `SLEMASKE` widgets, and most input controls start disabled until a
// grid exists.
desktop::ControlTable slegrpControls() {
  return {
      {QStringLiteral("LISTVIEW1"), 106, ControlKind::ListView, 5, 5, 290, 256, QString(), 0, {}},
      {QString(), 126, ControlKind::Text, 5, 278, 40, 8, QStringLiteral("Summen"), 0, {}},
      {QString(), 123, ControlKind::Text, 50, 266, 35, 8, QStringLiteral("P1"), CS::AlignCenter, {}},
      {QString(), 124, ControlKind::Text, 90, 266, 35, 8, QStringLiteral("P2"), CS::AlignCenter, {}},
      {QString(), 125, ControlKind::Text, 130, 266, 35, 8, QStringLiteral("P3"), CS::AlignCenter, {}},
      {QString(), 127, ControlKind::Text, 175, 266, 55, 8, QStringLiteral("Wichtung %"), CS::AlignCenter, {}},
      {QStringLiteral("TXT1"), 117, ControlKind::Text, 50, 276, 35, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT2"), 118, ControlKind::Text, 90, 276, 35, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT3"), 119, ControlKind::Text, 130, 276, 35, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT4"), 120, ControlKind::Text, 175, 276, 55, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QString(), 128, ControlKind::Text, 5, 294, 80, 8, QStringLiteral("geladene Tabelle"), 0, {}},
      {QStringLiteral("TXT5"), 121, ControlKind::Text, 5, 303, 290, 28, QString(), CS::WordWrap, {}},

      {QStringLiteral("GROUPBOX1"), 129, ControlKind::Group, 300, 2, 178, 140, QStringLiteral("Aufgaben-Tabellen "), 0,
       {}},
      {QString(), 122, ControlKind::Text, 305, 12, 125, 26,
       QStringLiteral("Generieren der Tabelle - Wieviele Aufgaben sollen erfasst werden ? (02-99)"), CS::WordWrap, {}},
      {QStringLiteral("SLE5"), 100, ControlKind::Edit, 435, 18, 25, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("PSHLADE"), 114, ControlKind::Button, 305, 42, 157, 14, QStringLiteral("Tabelle des Prüflings laden"),
       0, {}},
      {QStringLiteral("PSHLADELEER"), 134, ControlKind::Button, 305, 58, 157, 14, QStringLiteral("leere Tabelle laden"), 0,
       {}},
      {QStringLiteral("PSHSAVE"), 115, ControlKind::Button, 305, 74, 76, 14, QStringLiteral("Tabelle speichern"),
       CS::Disabled, {}},
      {QStringLiteral("PSHEXPLORER"), 136, ControlKind::Button, 386, 74, 76, 14, QStringLiteral("Windows-Explorer "), 0,
       {}},
      wrapButton(QStringLiteral("PSHDRUCK"), 116, 305, 90, 76, 20, QStringLiteral("aktuelle Tabelle drucken"),
                 CS::Disabled),
      wrapButton(QStringLiteral("PSHDRUCKSERIE"), 139, 386, 90, 76, 20, QStringLiteral("zu wählende Tabelle/n drucken"),
                 CS::Disabled),
      {QStringLiteral("CHK6"), 138, ControlKind::Check, 305, 114, 157, 10, QStringLiteral("Fenster nach Druck schließen"),
       0, {}},
      {QStringLiteral("CHK5"), 111, ControlKind::Check, 305, 126, 173, 12,
       QStringLiteral("alle erfassten Daten der Tabelle laden/speichern"), CS::WordWrap, {}},

      {QStringLiteral("GROUPBOX2"), 130, ControlKind::Group, 300, 145, 178, 150, QStringLiteral("Daten erfassen/ändern"),
       0, {}},
      {QString(), 131, ControlKind::Text, 305, 155, 157, 8, QStringLiteral("Bewertung 0-100 Pkt. je Aufgabe"), 0, {}},
      {QStringLiteral("CHK1"), 107, ControlKind::Check, 305, 166, 70, 10, QStringLiteral("Prüfer 1 aktiv"), 0, {}},
      {QStringLiteral("SLE1"), 101, ControlKind::Custom, 385, 165, 30, 11, QString(), CS::Disabled,
       [](QWidget* p) { return new SLEMASKE(p); }},
      {QStringLiteral("CHK2"), 108, ControlKind::Check, 305, 179, 70, 10, QStringLiteral("Prüfer 2 aktiv"), 0, {}},
      {QStringLiteral("SLE2"), 102, ControlKind::Custom, 385, 178, 30, 11, QString(), CS::Disabled,
       [](QWidget* p) { return new SLEMASKE(p); }},
      {QStringLiteral("CHK3"), 109, ControlKind::Check, 305, 192, 70, 10, QStringLiteral("Prüfer 3 aktiv"), 0, {}},
      {QStringLiteral("SLE3"), 103, ControlKind::Custom, 385, 191, 30, 11, QString(), CS::Disabled,
       [](QWidget* p) { return new SLEMASKE(p); }},
      {QStringLiteral("CHK4"), 110, ControlKind::Check, 305, 207, 83, 10, QStringLiteral("Wichtung % ändern?"), 0, {}},
      {QStringLiteral("SLE4"), 104, ControlKind::Edit, 390, 206, 35, 11, QString(), CS::Disabled | CS::AlignCenter, {}},
      {QStringLiteral("SLE6"), 132, ControlKind::Edit, 305, 222, 157, 12, QString(), CS::Disabled, {}},
      {QStringLiteral("PSHTEXT"), 133, ControlKind::Button, 305, 237, 50, 14, QStringLiteral("Text"), CS::Disabled, {}},
      {QStringLiteral("PSHAUTO"), 137, ControlKind::Button, 360, 237, 102, 14, QStringLiteral("Texte automatisch"),
       CS::Disabled, {}},
      {QStringLiteral("PSHRECHNE"), 105, ControlKind::Button, 305, 255, 50, 14, QStringLiteral("Rechne"), CS::Disabled, {}},
      {QStringLiteral("PSHRESET"), 135, ControlKind::Button, 360, 255, 102, 14, QStringLiteral("Tabelle löschen"),
       CS::Disabled, {}},
      {QStringLiteral("PSHERFMODUS"), 140, ControlKind::Button, 305, 274, 80, 14, QStringLiteral("Erfassungsmodus"), 0, {}},
      {QStringLiteral("TXT50"), 141, ControlKind::Text, 390, 275, 20, 12, QString(), CS::AlignCenter | CS::VCenter, {}},

      {QStringLiteral("PSHOK"), 112, ControlKind::Button, 330, 302, 62, 28, QStringLiteral("Öffnen"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 113, ControlKind::Button, 400, 302, 62, 28, QStringLiteral("&Abbrechen"), 0, {}},
  };
}

} // namespace

// Wires the dialog. `SETUP` must run afterwards to bind it to a page row and load a table.
SLEGRP_WND::SLEGRP_WND(Window* owner)
    : Dialog(owner, QStringLiteral("SLEGRP_WND"), QStringLiteral("Stapelerfassung von Teilaufgaben"), QSize(482, 336)) {
  buildControls(slegrpControls());
  // The total labels, the table name and the mode label are shown as white value boxes.
  for (const char* t : {"TXT1", "TXT2", "TXT3", "TXT4", "TXT5", "TXT50"})
    valueBox(controlAs<QLabel>(QLatin1String(t)), G().GOBRUSHWEISS);
  // Points per examiner are 0-100, so three digits are enough; the weight takes six characters
  // (such as "12.345"), the task count two, and the text 25.
  for (int n : {1, 2, 3}) edit(n)->setMaxLength(3);
  edit(4)->setMaxLength(6);
  edit(5)->setMaxLength(2);
  edit(6)->setMaxLength(25);
  markWritable(edit(5));
  markWritable(edit(6));
  for (int n = 1; n <= 4; ++n) desktop::setBackground(edit(n), G().GOBRUSHGRAU);
  // Only edits 1-5 get the filter, because leaving one of them is what drives validation, row
  // creation and auto-advance in `EDITFOCUSCHANGE`.
  for (int n = 1; n <= 5; ++n) edit(n)->installEventFilter(this);
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Drops are accepted on the list, on its viewport (which receives the actual drag events) and on
  // the table-name label.
  for (QWidget* target : {static_cast<QWidget*>(list), control(QStringLiteral("TXT5"))}) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
  }
  list->viewport()->setAcceptDrops(true);
  list->viewport()->installEventFilter(this);
  // The item index is 0-based while `_NITEM` is 1-based; an item that is not top-level gives -1
  // and so 0, which `LISTVIEWMOUSEBUTTONDOWN` rejects.
  connect(list, &QTreeWidget::itemClicked, this,
          [this, list](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOWN(list->indexOfTopLevelItem(item) + 1); });

  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(),
                   QStringLiteral("Berechnete Werte in den Erfassungsdialog übernehmen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Abbrechen - Fenster schließen"));
  control(QStringLiteral("PSHEXPLORER"))->setToolTip(QStringLiteral("Ruft den Windows-Explorer auf"));
  control(QStringLiteral("PSHEXPLORER"))
      ->setStatusTip(QStringLiteral("Ruft den Windows-Explorer auf, um Tabellen zu suchen"));

  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHRECHNE"), [this] { PSHRECHNE(); });
  onClick(QStringLiteral("PSHRESET"), [this] { PSHRESET(); });
  onClick(QStringLiteral("PSHAUTO"), [this] { PSHAUTO(); });
  onClick(QStringLiteral("PSHTEXT"), [this] { PSHTEXT(); });
  onClick(QStringLiteral("PSHERFMODUS"), [this] { PSHERFMODUS(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHLADE"), [this] { PSHLADE(); });
  onClick(QStringLiteral("PSHLADELEER"), [this] { PSHLADELEER(); });
  onClick(QStringLiteral("PSHEXPLORER"), [this] { PSHEXPLORER(); });
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHDRUCKSERIE"), [this] { PSHDRUCKSERIE(); });
  // Only these checkboxes route through `BUTTONCLICK`; `CHK5` just records whether points are
  // loaded and saved.
  for (const char* box : {"CHK1", "CHK2", "CHK3", "CHK4", "CHK6"}) {
    const QString name = QLatin1String(box);
    connect(controlAs<QCheckBox>(name), &QCheckBox::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  POSTINIT(this, QStringLiteral("Stapel"));
}

SLEGRP_WND::~SLEGRP_WND() = default;

QLineEdit* SLEGRP_WND::edit(int n) const { return controlAs<QLineEdit>(QStringLiteral("SLE") + QString::number(n)); }

bool SLEGRP_WND::checked(const QString& name) const {
  auto* box = controlAs<QCheckBox>(name);
  return box && box->isChecked();
}

TaskEntryPage* SLEGRP_WND::page() const { return dynamic_cast<TaskEntryPage*>(_OPAGE); }

TaskEntryWindow* SLEGRP_WND::entryWindow() const {
  return _OPAGE ? dynamic_cast<TaskEntryWindow*>(_OPAGE->owner()) : nullptr;
}

// Maps the bound edit name to its row on the page. For example, "SLE7" gives the suffix "7", index
// 2, so row 3. An unknown name gives 0.
int SLEGRP_WND::rowNumber() const {
  static const QStringList fields = {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("7"),
                                     QStringLiteral("10"), QStringLiteral("13")};
  return int(fields.indexOf(_CSLENAME.mid(3))) + 1;
}

// Binds the dialog to a page control, resets all state and loads the matching table. It always
// returns true.
bool SLEGRP_WND::SETUP(Window* pageWindow, const QString& controlName) {
  _CSLENAME = controlName;
  _NITEM = 0;
  _OPAGE = pageWindow;
  const int row = rowNumber();
  setWindowTitle(QStringLiteral("Stapelerfassung zu ") +
                 (row > 0 ? QStringLiteral("Zeile ") + QString::number(row) : QStringLiteral("unbekannter Anforderung")) +
                 QStringLiteral(" aus ") + (page() ? page()->pageCaption() : QStringLiteral("unbekanntem Prüfungsteil")));
  TABPATHCONTROL(ZEITRAUM().mid(2, 4));
  for (const char* t : {"TXT1", "TXT2", "TXT3"}) controlAs<QLabel>(QLatin1String(t))->clear();
  _LCHANGE = false;
  // Starts with all three examiners active, points included in loads and saves, and the weight
  // mode off.
  for (const char* c : {"CHK1", "CHK2", "CHK3", "CHK5"}) controlAs<QCheckBox>(QLatin1String(c))->setChecked(true);
  controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(false);
  _CSLE = QStringLiteral("123");
  _LOK = false;
  controlAs<QLabel>(QStringLiteral("TXT50"))->setText(G().GCERFASSMODUS);
  controlAs<QCheckBox>(QStringLiteral("CHK6"))->setChecked(G().GLFENSTERZU);
  // Without a page there is no row to fill, so loading, saving and entry are disabled and only
  // printing of chosen tables stays available.
  if (!page()) {
    controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(false);
    for (const char* c : {"CHK5", "PSHSAVE", "PSHRECHNE", "PSHLADE", "SLE5", "PSHERFMODUS"})
      control(QLatin1String(c))->setEnabled(false);
    for (const char* c : {"CHK1", "CHK2", "CHK3"}) {
      controlAs<QCheckBox>(QLatin1String(c))->setChecked(false);
      control(QLatin1String(c))->setEnabled(false);
    }
    control(QStringLiteral("PSHDRUCKSERIE"))->setEnabled(true);
    control(QStringLiteral("CHK6"))->setEnabled(true);
  } else {
    control(QStringLiteral("CHK6"))->setEnabled(false);
    // Loads the examinee's table if one exists under the current or older name, otherwise the
    // empty master table.
    if (TESTNAME())
      PSHLADE();
    else
      PSHLADELEER();
    // Loading is not an edit by the user, so the unsaved-changes flag raised by `TABELLECREATE` is
    // cleared again.
    _LCHANGE = false;
  }
  return true;
}

// ---- the grid -------------------------------------------------------------------------

bool SLEGRP_WND::TABELLECREATE(const QVector<QStringList>& lines) {
  // Builds the grid from file lines or, when `lines` is empty, from the count typed in `SLE5` with
  // default weights. On success it selects row 1, recomputes and returns true.
  if (lines.size() > kMaxTasks) {
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Die Tabelle enthält ") + QString::number(lines.size()) +
                QStringLiteral(" Aufgaben; erlaubt sind höchstens 99.") + kCrLf +
                QStringLiteral("Die Tabelle wird nicht geladen."));
    return false;
  }
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  // Columns are created only once, the first time a grid is built.
  if (list->columnCount() < TaskColumns) {
    CREATELVCOLUMNS(list, {{QStringLiteral("Nr."), QStringLiteral("NR"), 3, 1},
                           {QStringLiteral("P1"), QStringLiteral("P1"), 4, 1},
                           {QStringLiteral("P2"), QStringLiteral("P2"), 4, 1},
                           {QStringLiteral("P3"), QStringLiteral("P3"), 4, 1},
                           {QStringLiteral("%"), QStringLiteral("PROZ"), 5, 1},
                           {QStringLiteral("Summe"), QStringLiteral("SUMME"), 6, 1},
                           {QStringLiteral("P1%"), QStringLiteral("P1PROZ"), 6, 1},
                           {QStringLiteral("P2%"), QStringLiteral("P2PROZ"), 6, 1},
                           {QStringLiteral("P3%"), QStringLiteral("P3PROZ"), 6, 1},
                           {QStringLiteral("Aufgabe"), QStringLiteral("AUFG"), 10, 0}});
  }
  // With no lines the count comes from the count edit, where "12" gives 12 rows; a count below 1
  // builds nothing.
  const int n = lines.isEmpty() ? int(num(edit(5)->text()).whole()) : int(lines.size());
  if (n < 1) return false;
  const bool points = checked(QStringLiteral("CHK5"));
  // Default weight texts from `equalShares`, used only when no file lines are given.
  const QStringList shares = equalShares(n, 3);
  TaskGrid grid;
  for (int i = 1; i <= n; ++i) {
    TaskRow row;
    // Numbers are zero-padded only when there are ten or more rows, so with 12 rows the third is
    // "03", while with 9 rows it is "3".
    row[Nr] = n > 9 ? QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) : QString::number(i);
    if (!lines.isEmpty()) {
      const QStringList& line = lines[i - 1];
      row[Weight] = linePart(line, 6);
      // When `CHK5` is off, only weights and texts are taken from the file and all point and
      // result cells stay empty.
      if (points) {
        for (int c : {P1, P2, P3}) row[c] = linePart(line, c + 2);
        for (int c : {Sum, P1w, P2w, P3w}) row[c] = linePart(line, c + 2);
      }
      // The task text is read only when the line has more than ten fields.
      if (line.size() > 10) row[Text] = linePart(line, 11);
    } else {
      row[Weight] = shares[i - 1];
    }
    grid.push_back(row);
  }
  _ALIST = grid;
  _NITEM = 1;
  DATEN2SLE();
  RECHNE();
  if (page()) {
    control(QStringLiteral("PSHSAVE"))->setEnabled(true);
    // A new or reloaded grid counts as unsaved only when a page is bound.
    _LCHANGE = true;
  }
  return true;
}

// Mirrors `_ALIST` into the list, one column per row field in order; an empty grid just clears the
// list.
void SLEGRP_WND::FILLLISTVIEW() {
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  if (_ALIST.isEmpty()) {
    list->clear();
    return;
  }
  LVRows rows;
  for (const TaskRow& r : _ALIST) {
    LVRow row;
    for (const QString& v : r) row << v;
    rows << row;
  }
  qv::FILLLISTVIEW(list, rows);
}

void SLEGRP_WND::selectLine() {
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  // `_NITEM` is 1-based; 0 or a row past the end yields no item, and nothing is selected.
  if (QTreeWidgetItem* item = list->topLevelItem(_NITEM - 1)) {
    list->setCurrentItem(item);
    list->scrollToItem(item);
  }
}

// Recomputes every row. Each weighted cell is points times weight / 100 as three-decimal text, so
// 80 points at weight 12.5 give "10.000". The row sum adds the three weighted cells. The column
// totals add the stored texts and are shown rounded to whole numbers.
void SLEGRP_WND::RECHNE() {
  _LOK = true;
  Exact t1, t2, t3, tw;
  for (TaskRow& r : _ALIST) {
    const Exact w = num(r[Weight]);
    r[P1w] = three(num(r[P1]) * w / Exact(100));
    r[P2w] = three(num(r[P2]) * w / Exact(100));
    r[P3w] = three(num(r[P3]) * w / Exact(100));
    t1 += num(r[P1w]);
    t2 += num(r[P2w]);
    t3 += num(r[P3w]);
    tw += w;
    r[Sum] = three(num(r[P1w]) + num(r[P2w]) + num(r[P3w]));
    // Any row without examiner 1 points marks the table incomplete, which blocks `PSHOK` and
    // saving under the examinee's name.
    if (r[P1].trimmed().isEmpty()) _LOK = false;
  }
  const auto whole = [](const Exact& v) { return QString::number(v.rounded(0).whole()); };
  controlAs<QLabel>(QStringLiteral("TXT1"))->setText(whole(t1));
  controlAs<QLabel>(QStringLiteral("TXT2"))->setText(whole(t2));
  controlAs<QLabel>(QStringLiteral("TXT3"))->setText(whole(t3));
  auto* weight = controlAs<QLabel>(QStringLiteral("TXT4"));
  weight->setText(three(tw));
  const bool ok = inRange(tw);
  for (const auto role : {QPalette::Window, QPalette::Base})
    desktop::setBackground(weight, ok ? G().GOBRUSHWEISS : G().GOBRUSHROT, role);
  // Handing values back needs both a complete table and a weight total in range.
  control(QStringLiteral("PSHOK"))->setEnabled(_LOK && ok);
  control(QStringLiteral("PSHDRUCK"))->setEnabled(true);
  FILLLISTVIEW();
  const bool rows = !_ALIST.isEmpty();
  for (const char* b : {"PSHTEXT", "PSHRESET", "PSHAUTO", "PSHRECHNE"}) control(QLatin1String(b))->setEnabled(rows);
  selectLine();
}

void SLEGRP_WND::SETSLE(bool on) {
  // Without a current row nothing takes input (before a grid exists and after emptying it).
  if (on && (_NITEM < 1 || _NITEM > _ALIST.size())) on = false;
  // Opens edits 1-3 for each checked examiner box, and edit 4 too when `CHK4` is checked. `_CSLE`
  // records the open ones, so examiners 1 and 3 give "13".
  if (on) {
    _CSLE.clear();
    const int last = checked(QStringLiteral("CHK4")) ? 4 : 3;
    for (int i = 1; i <= last; ++i) {
      if (!checked(QStringLiteral("CHK") + QString::number(i))) continue;
      desktop::setBackground(edit(i), G().GOBRUSHGELB);
      edit(i)->setEnabled(true);
      _CSLE += QString::number(i);
    }
    if (!_CSLE.isEmpty()) edit(_CSLE.left(1).toInt())->setFocus();
    return;
  }
  // Switching off closes and empties all four edits.
  for (int i = 1; i <= 4; ++i) {
    desktop::setBackground(edit(i), G().GOBRUSHGRAU);
    edit(i)->setEnabled(false);
    edit(i)->clear();
  }
  _CSLE.clear();
}

// Applies the global entry mode to the point edits. In mode "1" only examiner 1 is typed and
// copied to the others. In mode "2" examiner 2 is copied and examiner 3 is optional. In mode "3"
// each checked examiner is typed. Any other mode leaves the edits as they are.
void SLEGRP_WND::SETERFMODUS() {
  const QString mode = G().GCERFASSMODUS;
  const auto off = [this](int n) {
    edit(n)->setEnabled(false);
    desktop::setBackground(edit(n), G().GOBRUSHGRAU);
  };
  const auto on = [this](int n) {
    edit(n)->setEnabled(true);
    desktop::setBackground(edit(n), G().GOBRUSHGELB);
  };
  if (mode == QLatin1String("1")) {
    control(QStringLiteral("CHK2"))->setEnabled(false);
    control(QStringLiteral("CHK3"))->setEnabled(false);
    off(2);
    off(3);
    _CSLE = QStringLiteral("1");
  } else if (mode == QLatin1String("2")) {
    control(QStringLiteral("CHK2"))->setEnabled(false);
    control(QStringLiteral("CHK3"))->setEnabled(true);
    off(2);
    _CSLE = QStringLiteral("1");
    if (checked(QStringLiteral("CHK3"))) {
      on(3);
      _CSLE = QStringLiteral("13");
    }
  } else if (mode == QLatin1String("3")) {
    _CSLE.clear();
    for (int i = 1; i <= 3; ++i) {
      control(QStringLiteral("CHK") + QString::number(i))->setEnabled(true);
      if (!checked(QStringLiteral("CHK") + QString::number(i))) continue;
      on(i);
      _CSLE += QString::number(i);
    }
  }
}

// Loads the current row into the edits and focuses the first open one. With a page and the weight
// mode off, the entry mode may override the set of open edits chosen by `SETSLE`.
void SLEGRP_WND::DATEN2SLE() {
  if (_NITEM < 1 || _NITEM > _ALIST.size()) return;
  SETSLE(true);
  const TaskRow& r = _ALIST[_NITEM - 1];
  if (checked(QStringLiteral("CHK4")))
    edit(4)->setText(r[Weight]);
  else if (page())
    SETERFMODUS();
  edit(1)->setText(r[P1]);
  edit(2)->setText(r[P2]);
  edit(3)->setText(r[P3]);
  edit(6)->setText(r[Text]);
  edit(6)->setEnabled(true);
  // GOFOCUS
  if (!_CSLE.isEmpty()) {
    QLineEdit* first = edit(_CSLE.left(1).toInt());
    first->setFocus();
    first->selectAll();
    // `_CSTRING` keeps the starting text of a single open edit; `EDITFOCUSCHANGE` compares against
    // it to tell whether leaving the edit changed anything.
    if (_CSLE.size() == 1) _CSTRING = first->text();
  }
}

// Writes only the edits whose checkbox is checked: 1-3 to the three point columns, 4 to the
// weight.
void SLEGRP_WND::SLE2DATEN() {
  if (_NITEM < 1 || _NITEM > _ALIST.size()) return;
  TaskRow& r = _ALIST[_NITEM - 1];
  const int columns[] = {P1, P2, P3, Weight};
  for (int i = 1; i <= 4; ++i)
    if (checked(QStringLiteral("CHK") + QString::number(i))) r[columns[i - 1]] = edit(i)->text();
  _LCHANGE = true;
}

// Stores the current edits, recomputes all rows and moves on; the order matters because `RECHNE`
// reads the stored cells.
void SLEGRP_WND::PSHRECHNE() {
  if (_NITEM < 1 || _NITEM > _ALIST.size()) return;
  SLE2DATEN();
  RECHNE();
  NAECHSTERITEM();
}

// Steps to the next row; on the last row it beeps and moves focus to the save button instead.
void SLEGRP_WND::NAECHSTERITEM() {
  if (_NITEM < 1 || _NITEM > _ALIST.size()) return;
  if (_NITEM < _ALIST.size()) {
    ++_NITEM;
    selectLine();
    DATEN2SLE();
    return;
  }
  QApplication::beep();
  control(QStringLiteral("PSHSAVE"))->setFocus();
}

// Handles leaving edit `SLE`n. Point edits are checked by `MAXCONTROL` and copied per entry mode.
// A weight over 100 is rejected. A positive count in `SLE5` with no table loaded builds a fresh
// grid.
void SLEGRP_WND::EDITFOCUSCHANGE(const QString& name) {
  const int n = name.mid(3).toInt();
  QLineEdit* e = edit(n);
  if (!e) return;
  const QString text = e->text();
  if (n >= 1 && n <= 3) {
    G().GCSLEWERT = text;
    // A rejected value is cleared and focus is put back, so the user must correct it before going
    // on.
    if (MAXCONTROL(text)) {
      e->clear();
      e->setFocus();
      return;
    }
    if (n == 1 && G().GCERFASSMODUS == QLatin1String("2")) edit(2)->setText(text);
    if (n == 1 && G().GCERFASSMODUS == QLatin1String("1")) {
      edit(2)->setText(text);
      edit(3)->setText(text);
      pump();
    }
  } else if (n == 4) {
    G().GCSLEWERT = text;
    if (num(text) > Exact(100)) {
      e->clear();
      e->setFocus();
      return;
    }
  } else if (n == 5) {
    if (num(text) > Exact(0) && controlAs<QLabel>(QStringLiteral("TXT5"))->text().isEmpty()) TABELLECREATE();
    return;
  } else {
    return;
  }
  // Auto-advance runs only on leaving the last open edit (the last digit of `_CSLE`) with text
  // that differs from `_CSTRING`, and only when a current row exists.
  if (!_CSLE.isEmpty() && name.endsWith(_CSLE.right(1)) && text != _CSTRING && _NITEM >= 1 &&
      _NITEM <= _ALIST.size()) {
    PSHRECHNE();
    controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(true);
    pump();
  }
}

// `line` is 1-based; a click outside the rows of a non-empty grid only shows a hint.
void SLEGRP_WND::LISTVIEWMOUSEBUTTONDOWN(int line) {
  if (_ALIST.isEmpty()) return;
  if (line < 1 || line > _ALIST.size()) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  _NITEM = line;
  DATEN2SLE();
}

// `CHK6` only stores the close-after-print choice. `CHK4` switches between entering weights and
// entering points. `CHK1`-`CHK3` change which examiner edits are open, which sends entry back to
// row 1.
void SLEGRP_WND::BUTTONCLICK(const QString& name) {
  if (name == QLatin1String("CHK6")) {
    G().GLFENSTERZU = checked(name);
    return;
  }
  // Leaving weight mode re-checks and re-enables all three examiners before reopening the edits.
  if (name == QLatin1String("CHK4") && !checked(name)) {
    edit(4)->clear();
    edit(4)->setEnabled(false);
    desktop::setBackground(edit(4), G().GOBRUSHGRAU);
    for (const char* c : {"CHK1", "CHK2", "CHK3"}) {
      controlAs<QCheckBox>(QLatin1String(c))->setChecked(true);
      control(QLatin1String(c))->setEnabled(true);
    }
    SETSLE(true);
    if (page()) SETERFMODUS();
    return;
  }
  if (name == QLatin1String("CHK4")) {
    // In weight mode the examiner boxes are unchecked, so `SETSLE` opens only the weight edit and
    // `SLE2DATEN` writes only the weight.
    for (const char* c : {"CHK1", "CHK2", "CHK3"}) {
      controlAs<QCheckBox>(QLatin1String(c))->setChecked(false);
      control(QLatin1String(c))->setEnabled(false);
    }
  } else if (!QStringList{"CHK1", "CHK2", "CHK3"}.contains(name)) {
    return;
  }
  SETSLE(false);
  if (_NITEM >= 1 && _NITEM <= _ALIST.size()) {
    if (_NITEM > 1) {
      _NITEM = 1;
      selectLine();
    }
    SETSLE(true);
    pump();
    if (checked(QStringLiteral("CHK4"))) DATEN2SLE();
  }
}

// Stores the text edit into the current row, then advances and keeps focus on the text edit for
// the next row.
void SLEGRP_WND::PSHTEXT() {
  if (_NITEM < 1 || _NITEM > _ALIST.size()) return;
  _ALIST[_NITEM - 1][Text] = edit(6)->text();
  FILLLISTVIEW();
  selectLine();
  NAECHSTERITEM();
  edit(6)->setFocus();
  _LCHANGE = true;
}

void SLEGRP_WND::PSHAUTO() {
  if (_ALIST.isEmpty()) return;
  const QString prefix = edit(6)->text().isEmpty() ? QStringLiteral("Aufgabe ") : edit(6)->text();
  // Numbers every row with a two-digit suffix, so with an empty text edit row 7 becomes "Aufgabe
  // 07".
  for (int i = 0; i < _ALIST.size(); ++i) _ALIST[i][Text] = prefix + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
  FILLLISTVIEW();
  selectLine();
  _LCHANGE = true;
}

// Empties the grid and returns the dialog to its state before any table, with only the count edit
// taking input.
void SLEGRP_WND::PSHRESET() {
  _ALIST.clear();
  FILLLISTVIEW();
  for (const char* b : {"PSHRESET", "PSHTEXT", "PSHAUTO", "PSHDRUCK", "PSHRECHNE", "PSHSAVE"})
    control(QLatin1String(b))->setEnabled(false);
  edit(5)->setEnabled(true);
  edit(5)->clear();
  edit(5)->setFocus();
  controlAs<QLabel>(QStringLiteral("TXT4"))->clear();
  controlAs<QLabel>(QStringLiteral("TXT5"))->clear();
  _CDATEI.clear();
  // No current row: the point, weight and text edits take nothing.
  _NITEM = 0;
  SETSLE(false);
  edit(6)->setEnabled(false);
}

// Sends the three shown totals (whole numbers) to the page row named `_CSLENAME`. With `keepOpen`
// it stops there; otherwise unsaved changes are offered for saving first, and the dialog stays
// open when `WARNSAVE` returns true.
void SLEGRP_WND::PSHOK(bool keepOpen) {
  const QStringList values = {controlAs<QLabel>(QStringLiteral("TXT1"))->text(),
                              controlAs<QLabel>(QStringLiteral("TXT2"))->text(),
                              controlAs<QLabel>(QStringLiteral("TXT3"))->text()};
  if (TaskEntryPage* p = page()) p->SLEUPDATE(_CSLENAME, values);
  if (keepOpen) return;
  if (_LCHANGE && WARNSAVE()) return;
  ENDDIALOG(1);
}

void SLEGRP_WND::PSHCANCEL() {
  if (_LCHANGE && WARNSAVE()) return;
  // Cancelling always sets the close-after-print flag.
  G().GLFENSTERZU = true;
  ENDDIALOG(0);
}

// Runs the mode dialog modally, then applies the possibly new mode here and in the entry window.
void SLEGRP_WND::PSHERFMODUS() {
  ERFMOD_WND dialog(this);
  if (dialog.SETUP()) dialog.SHOW();
  controlAs<QLabel>(QStringLiteral("TXT50"))->setText(G().GCERFASSMODUS);
  SETERFMODUS();
  if (TaskEntryWindow* w = entryWindow()) w->UPDATEERFMODUS();
  edit(1)->setFocus();
}

// Focus-out on edits 1-5 runs their validation and then still passes to the base filter.
// Drag-enter and drop are consumed here when they carry URLs.
bool SLEGRP_WND::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (int n = 1; n <= 5; ++n)
      if (watched == edit(n)) {
        EDITFOCUSCHANGE(QStringLiteral("SLE") + QString::number(n));
        break;
      }
  } else if (event->type() == QEvent::DragEnter) {
    auto* e = static_cast<QDragEnterEvent*>(event);
    if (e->mimeData()->hasUrls()) {
      e->acceptProposedAction();
      return true;
    }
  } else if (event->type() == QEvent::Drop) {
    auto* e = static_cast<QDropEvent*>(event);
    QStringList files;
    // Only local files are passed on; other URLs are dropped silently.
    for (const QUrl& url : e->mimeData()->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
    const bool onText = watched == control(QStringLiteral("TXT5"));
    DROP(onText ? QStringLiteral("TXT5") : QStringLiteral("LISTVIEW1"), files);
    e->acceptProposedAction();
    return true;
  }
  return Dialog::eventFilter(watched, event);
}

// ---- task tables -------------------------------------------------------------------------

QString SLEGRP_WND::TABPATHCONTROL(const QString& yearSeason) {
  G().GCTABPFAD = taskTableFolder(G().GCDATENPFAD, yearSeason, G().GCBERUF);
  return G().GCTABPFAD;
}

// Builds the full table path for this row from period, profession, window, page and requirement.
// `kMasterKind` yields the empty master name, and any other kind yields the examinee's name from
// the person fields.
QString SLEGRP_WND::TABELLENNAME(const QString& kind) {
  TaskEntryWindow* w = entryWindow();
  TaskEntryPage* p = page();
  const QString caption = w ? w->ZEITRAUM() : QString();
  // Swaps the two-character ends of the window's period text, so a text "ab..cd" gives "cdab".
  const QString yearSeason = caption.right(2) + caption.left(2);
  TABPATHCONTROL(yearSeason);
  const QString requirement = p ? p->GRUPPE().value(rowNumber() - 1).value(1) : QString();
  const QStringList person = w ? w->DEVUDAZI() : QStringList();
  const TaskTableKey key{yearSeason, G().GCBERUF, w ? w->FENSTER() : QString(), p ? p->pageCaption() : QString(),
                         requirement};
  const QString k = kind == kMasterKind ? kMasterKind : examineeKind(person.value(0), person.value(6).trimmed());
  return G().GCTABPFAD + taskTableFileName(key, k);
}

// True when the examinee's table exists under the current or the older file name.
bool SLEGRP_WND::TESTNAME() {
  const QString name = TABELLENNAME(QStringLiteral("NAME"));
  return !existing(name).isEmpty() || !existing(legacyTaskTableName(name)).isEmpty();
}

// Reads `_CDATEI` into `lines`, keeping the header lines in `_ATEXTE` and showing the count in
// `SLE5`. `lines` is cleared first, so a failed read leaves it empty.
bool SLEGRP_WND::TABELLELESEN(QVector<QStringList>* lines) {
  TaskTableContent content;
  lines->clear();
  if (!readTaskTable(this, _CDATEI, &content)) return false;
  _ATEXTE = content.headers;
  *lines = content.lines;
  edit(5)->setText(QString::number(lines->size()));
  return true;
}

// Writes `_ALIST` to `_CDATEI` behind three header lines: date, then window, profession and
// period, then page, row and requirement. A fourth line with the first five person fields is added
// only when points are written.
bool SLEGRP_WND::TABELLESCHREIBEN() {
  TaskEntryWindow* w = entryWindow();
  TaskEntryPage* p = page();
  const QStringList person = w ? w->DEVUDAZI() : QStringList();
  pump();
  const bool points = checked(QStringLiteral("CHK5"));
  const int row = rowNumber();
  QStringList headers{tableDateLine(base::now()),
                      (w ? w->FENSTER() : QString()) + u';' + G().GABERUFE.value(G().GCBERUF.toInt() - 1) + u';' +
                          (w ? w->ZEITRAUM() : QString()),
                      (p ? p->pageCaption() : QString()) + QStringLiteral(" Zeile ") + QString::number(row) +
                          QStringLiteral(": ") + (p ? p->GRUPPE().value(row - 1).value(1) : QString())};
  if (points) headers << person.mid(0, 5).join(u';');
  const bool ok = writeFileBeside(this, _CDATEI, encodeTaskTable(headers, _ALIST, points));
  if (ok) {
    INFOBOX(this, QStringLiteral("Tabelle schreiben"), QStringLiteral("die Tabelle wurde geschrieben !"));
    if (points) _LCHANGE = false;
  } else {
    INFOBOX(this, QStringLiteral("Tabelle erzeugen"), QStringLiteral("Tabelle konnte nicht erzeugt werden !"));
  }
  return ok;
}

void SLEGRP_WND::showTableName(const QString& file) {
  // Long paths keep only their last 100 characters behind "...", so a 130-character path shows its
  // final 100.
  controlAs<QLabel>(QStringLiteral("TXT5"))->setText(file.size() > 100 ? QStringLiteral("...") + file.right(100) : file);
}

// Remembers the folder of a chosen file as the table folder and stores it in the registry only
// when it actually changed.
void SLEGRP_WND::useFolderOf(const QString& file) {
  const QString folder = PFADNAME(file);
  if (folder == G().GCTABPFAD) return;
  G().GCTABPFAD = folder;
  SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("TabPath"), folder);
}

void SLEGRP_WND::takeFromDialog(const QString& file) {
  _CDATEI = file;
  edit(5)->setEnabled(false);
  useFolderOf(file);
}

// Saves under the examinee's name only when every row has examiner 1 points and the weight total
// is in range. Otherwise it saves as the master table without points and asks before overwriting
// an existing master. It returns true only after a successful write.
bool SLEGRP_WND::PSHSAVE() {
  const Exact total = num(controlAs<QLabel>(QStringLiteral("TXT4"))->text());
  QString target;
  if (_LOK && inRange(total)) {
    target = TABELLENNAME(QStringLiteral("NAME"));
  } else {
    if (!inRange(total))
      INFOBOX(this, QStringLiteral("Wichtiger Hinweis"),
              QStringLiteral("Die Summe der Wichtungen muss im Bereich 99.99 bis 100.009 liegen.") + kCrLf +
                  QStringLiteral("Andernfalls kann die Tabelle nur als temporäre LEER-Tabelle gespeichert werden."));
    target = TABELLENNAME(kMasterKind);
    controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(false);
    if (!existing(target).isEmpty() &&
        !FRAGEBOX(this, QStringLiteral("Wichtiger Hinweis !"),
                  QStringLiteral("Die Tabelle kann erst unter dem Namen des Prüflings gespeichert werden, wenn alle "
                                 "Eingabe-Zeilen gefüllt sind !") +
                      kCrLf + QStringLiteral("Die leere Master-Tabelle ist bereits vorhanden !") + kCrLf + kCrLf +
                      QStringLiteral("Soll die leere Datei erneut gespeichert werden ?")))
      return false;
  }
  pump();
  // The grid is put back to its state from before the file dialog, so changes made while the
  // dialog was open, such as by focus-leave handling, do not reach the file.
  const TaskGrid kept = _ALIST;
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Save;
  request.caption = QStringLiteral("Tabelle speichern in Pfad: ") + tableFolderCaption(G().GCTABPFAD);
  // The proposed file path serves as the dialog's starting point.
  request.directory = target;
  request.filter = QStringLiteral("*.TAB (*.TAB *.tab);;Alle Dateien (*)");
  const QString chosen = desktop::interaction().file(this, request);
  _ALIST = kept;
  FILLLISTVIEW();
  if (chosen.isEmpty()) return false;
  _CDATEI = chosen;
  useFolderOf(chosen);
  if (!TABELLESCHREIBEN()) return false;  // the changes stay marked as unsaved
  _LCHANGE = false;
  control(QStringLiteral("PSHRECHNE"))->setEnabled(false);
  return true;
}

// Loads the examinee's table from the current name, then the older name, then a file the user
// picks. `_CDATEI` holds the expected name even when no file was found.
void SLEGRP_WND::PSHLADE() {
  const QString name = TABELLENNAME(QStringLiteral("NAME"));
  QString file = existing(name);
  bool legacy = false;
  if (file.isEmpty()) {
    file = existing(legacyTaskTableName(name));
    legacy = !file.isEmpty();
  }
  _CDATEI = file.isEmpty() ? name : file;
  if (file.isEmpty()) {
    if (!FRAGEBOX(this, QStringLiteral("Hinweis !"),
                  QStringLiteral("Unter dem Namen des Prüflings ist in diesem Pfad noch keine Tabelle gespeichert !") +
                      kCrLf + kCrLf + QStringLiteral("Soll eine Datei aus einem anderen Pfad geladen werden ?")))
      return;
    const QString chosen = desktop::interaction().file(
        this, tableRequest(QStringLiteral("Prüfling-Tabelle auswählen-Pfad: "),
                           QStringLiteral("Aufgaben-Tabellen *.TAB (*.TAB *.tab);;Alle Dateien (*)")));
    if (chosen.isEmpty()) {
      edit(5)->setFocus();
      return;
    }
    takeFromDialog(chosen);
  }
  QVector<QStringList> lines;
  if (legacy) {
    // A table under the older name may belong to another examinee of the same
    // name: it loads silently only without a person line or with this examinee's.
    if (!TABELLELESEN(&lines)) return;
    const QStringList person = entryWindow() ? entryWindow()->DEVUDAZI() : QStringList();
    // The fourth header line holds the person only when it is not the column header line starting
    // with "Nr;".
    const QString line = _ATEXTE.size() > 3 && !_ATEXTE[3].startsWith(QLatin1String("Nr;")) ? _ATEXTE[3] : QString();
    const QStringList parts = line.split(u';');
    if (!line.isEmpty() && (parts.value(0) != person.value(0) || parts.value(1).trimmed() != person.value(1).trimmed()) &&
        desktop::interaction().message(
            this, QStringLiteral("Hinweis !"),
            QStringLiteral("Die Tabelle") + kCrLf + _CDATEI + kCrLf +
                QStringLiteral("wurde unter dem älteren Namen ohne Ausbildungsvertrags-Nummer gefunden und gehört zu ") +
                parts.value(0) + QStringLiteral(" (Prüf-Nr. ") + parts.value(1) + QStringLiteral(").") + kCrLf + kCrLf +
                QStringLiteral("Soll sie trotzdem geladen werden ?"),
            desktop::Style::YesNo | desktop::Style::IconQuestion | desktop::Style::DefButton2) != desktop::Yes)
      return;
  }
  showTableName(_CDATEI);
  controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(true);
  pump();
  if (_CDATEI.isEmpty()) return;
  // A table under the older name was already read for the person check and is not read again.
  if (legacy || TABELLELESEN(&lines)) {
    if (!lines.isEmpty()) TABELLECREATE(lines);
  }
}

// Loads the empty master table. With a page a missing master must first be generated through the
// count edit; without a page the user picks a `*LEER.TAB` file.
void SLEGRP_WND::PSHLADELEER() {
  controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(false);
  const QString target = page() ? TABELLENNAME(kMasterKind) : QString();
  const QString found = existing(target);
  _CDATEI = found.isEmpty() ? target : found;
  if (found.isEmpty()) {
    if (page()) {
      INFOBOX(this, QStringLiteral("Hinweis"),
              QStringLiteral("Die Tabelle") + kCrLf + target + kCrLf + QStringLiteral("gibt es nocht nicht !") + kCrLf +
                  QStringLiteral("Die leere Tabelle muss erst einmal generiert werden."));
      edit(5)->setFocus();
      return;
    }
    const QString chosen = desktop::interaction().file(
        this, tableRequest(QStringLiteral("Leere Tabelle auswählen-Pfad: "),
                           QStringLiteral("Aufgaben-Tabellen *LEER.TAB (*LEER.TAB *leer.tab *Leer.tab);;Alle Dateien (*)")));
    if (chosen.isEmpty()) return;
    takeFromDialog(chosen);
  }
  showTableName(_CDATEI);
  QVector<QStringList> lines;
  if (TABELLELESEN(&lines) && !lines.isEmpty()) TABELLECREATE(lines);
  // A freshly loaded empty table is not a change to save.
  _LCHANGE = false;
}

// Returns true when the caller must keep the window open. "Yes" saves and keeps it open only if
// saving failed, "No" discards the unsaved flag, and "Cancel" keeps it open. Without a page it
// never asks.
bool SLEGRP_WND::WARNSAVE() {
  if (!page()) return false;
  const int answer = desktop::interaction().message(
      this, QStringLiteral("Wichtige Warnung !"),
      QStringLiteral("Sie haben die Tabelle") + kCrLf + _CDATEI + kCrLf +
          QStringLiteral("seit letztem Aufruf nicht erneut gespeichert!") + kCrLf + kCrLf +
          QStringLiteral("Soll dieser Vorgang jetzt durchgeführt werden ?") + kCrLf + kCrLf +
          QStringLiteral("Hinweis: Bei Abbrechen bleibt das Fenster offen."),
      desktop::Style::YesNoCancel | desktop::Style::IconQuestion);
  if (answer == desktop::Yes) return !PSHSAVE();  // nothing written: the window stays open
  if (answer == desktop::No) {
    _LCHANGE = false;
    return false;
  }
  return true;
}

// Opens the table folder, or the data folder when no table folder is set.
void SLEGRP_WND::PSHEXPLORER() { openPath(this, G().GCTABPFAD.isEmpty() ? G().GCDATENPFAD : G().GCTABPFAD); }

// Loads only the first dropped file. An unreadable or empty table shows an error and resets the
// grid, while a table with too many tasks is refused by `TABELLECREATE` without a reset.
void SLEGRP_WND::DROP(const QString& controlName, const QStringList& files) {
  if (controlName.compare(QLatin1String("LISTVIEW1"), Qt::CaseInsensitive) != 0 &&
      controlName.compare(QLatin1String("TXT5"), Qt::CaseInsensitive) != 0)
    return;
  if (files.isEmpty() || !os::isFilePath(files.first())) return;
  _CDATEI = files.first();
  QVector<QStringList> lines;
  TABELLELESEN(&lines);
  if (!lines.isEmpty()) {
    if (!TABELLECREATE(lines)) return;
    controlAs<QLabel>(QStringLiteral("TXT5"))->setText(_CDATEI);
    edit(5)->setEnabled(false);
    return;
  }
  INFOBOX(this, QStringLiteral("Fehler"), QStringLiteral("Keine gültige Tabelle !"));
  PSHRESET();
}

} // namespace qv
