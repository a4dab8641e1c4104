/*
 * Shows the structure of one dBASE table file in a dialog: its path, ANSI or ASCII mark, driver,
 * field and record counts, and one list row per field. The constructor builds the controls and
 * wires the two buttons and the check box. SETUP must then be called with the table's path. It
 * opens the table read-only, fills the labels, closes the table, and only then builds the list's
 * columns and rows. BUTTONCLICK scrolls the list to its first or last row, following the check
 * box.
 */
#include "tables/dat_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "platform/desktop/help.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/tabledriver.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

DAT_WND::DAT_WND(Window* owner) : Dialog(owner, QStringLiteral("DAT_WND"), QStringLiteral("Datei-Struktur-Info"), QSize(341, 168)) {
  // Title bar without close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Controls are looked up later by these names through controlAs, onClick and BUTTONCLICK. The
  // value labels TXT2 to TXT5 start empty and are filled by SETUP.
  buildControls({
      {QStringLiteral("SLE1"), 113, ControlKind::Edit, 40, 6, 293, 12, QString(), CS::ReadOnly, {}},
      {QStringLiteral("LISTVIEW1"), 101, ControlKind::ListView, 6, 24, 220, 129, QString(), 0, {}},
      {QStringLiteral("CHK1"), 102, ControlKind::Check, 6, 153, 104, 12, QStringLiteral("auf letzten Eintrag scrollen"), 0, {}},
      {QStringLiteral("TXT103"), 103, ControlKind::Text, 233, 24, 33, 12, QStringLiteral("Code"), CS::AlignCenter, {}},
      {QStringLiteral("TXT104"), 104, ControlKind::Text, 6, 6, 34, 12, QStringLiteral("Datei"), CS::AlignCenter, {}},
      {QStringLiteral("TXT2"), 105, ControlKind::Text, 266, 24, 67, 12, QString(), 0, {}},
      {QStringLiteral("TXT3"), 106, ControlKind::Text, 266, 36, 67, 13, QString(), 0, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 233, 36, 33, 13, QStringLiteral("RDD"), CS::AlignCenter, {}},
      {QStringLiteral("PSHDRUCK"), 108, ControlKind::Button, 233, 135, 27, 25, QStringLiteral("Drucken"), 0, {}},
      {QStringLiteral("TXT109"), 109, ControlKind::Text, 233, 55, 33, 12, QStringLiteral("Felder"), CS::AlignCenter, {}},
      {QStringLiteral("TXT4"), 110, ControlKind::Text, 266, 55, 27, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT111"), 111, ControlKind::Text, 233, 67, 33, 13, QStringLiteral("Sätze"), CS::AlignCenter, {}},
      {QStringLiteral("TXT5"), 112, ControlKind::Text, 266, 67, 47, 13, QString(), CS::AlignCenter, {}},
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 306, 135, 27, 25, QStringLiteral("Ende"), 0, {}},
  });
  auto* check = controlAs<QCheckBox>(QStringLiteral("CHK1"));
  check->setLayoutDirection(Qt::RightToLeft);  // text left of the box
  for (const char* name : {"TXT2", "TXT3", "TXT4", "TXT5"}) valueBox(controlAs<QLabel>(QString::fromLatin1(name)), G().GOBRUSHWEISS);
  markReadOnly(control(QStringLiteral("SLE1")));
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Erfassung beenden - Fenster schließen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), DRUCKEN(), QStringLiteral("Drucken der Liste"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  // The clicked signal fires on a user click but not on setChecked, so the list scrolls only when
  // the user ticks or clears the box.
  connect(check, &QCheckBox::clicked, this, [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  desktop::enableHelp(this, QStringLiteral("ZOL32.hlp"), QStringLiteral("DateiStruktur"));
}

void DAT_WND::CREATELISTVIEW() {
  // The five columns match the order of the values in each row that SETUP appends: name, type,
  // length, decimals and alias.
  CREATELVCOLUMNS(controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")),
                  {{QStringLiteral("Feldname"), QStringLiteral("NAME"), 15, 0},
                   {QStringLiteral("Typ"), QStringLiteral("TYP"), 4, 2},
                   {QStringLiteral("Länge"), QStringLiteral("LAENGE"), 4, 1},
                   {QStringLiteral("Dec"), QStringLiteral("DEC"), 4, 1},
                   {QStringLiteral("Alias"), QStringLiteral("ALIAS"), 10, 0}});
}

bool DAT_WND::SETUP(const QString& cFile) {
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setText(cFile);
  // The driver the table's own memo file indicates; the program's default stays.
  const QString stem = QFileInfo(cFile).path() + u'/' + QFileInfo(cFile).completeBaseName();
  // The default driver is switched only on the evidence of a memo file. If the default is Cdx and
  // both a .DBT and a .FPT exist, the first test switches to Ntx and the second switches back to
  // Cdx.
  xbase::Driver driver = defaultXbaseDriver();
  if (driver == xbase::Driver::Cdx && os::pathExists(xbase::findFileNoCase(stem + QStringLiteral(".DBT")))) driver = xbase::Driver::Ntx;
  if (driver == xbase::Driver::Ntx && os::pathExists(xbase::findFileNoCase(stem + QStringLiteral(".FPT")))) driver = xbase::Driver::Cdx;

  QString err;
  // Exclusive is off and read-only is on, the same options the structure check uses, so other
  // workstations are not blocked from the table.
  auto t = xbase::Table::open(cFile, xbase::OpenOptions{driver, false, true}, &err);
  if (!t) {
    FEHLERBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Die Struktur der Datei ") + cFile + QStringLiteral(" kann nicht gelesen werden.") + QStringLiteral("\r\n\r\n") + err);
    return false;
  }
  controlAs<QLabel>(QStringLiteral("TXT2"))->setText(t->isAnsi() ? QStringLiteral("ANSI-Format") : QStringLiteral("ASCCI-Format"));
  controlAs<QLabel>(QStringLiteral("TXT3"))->setText(xbase::driverName(driver));
  // The field list and both counts are taken before the table is closed at the next step, and the
  // list is filled from these copies.
  const auto fields = t->fields();
  controlAs<QLabel>(QStringLiteral("TXT5"))->setText(QString::number(t->recCount()));
  controlAs<QLabel>(QStringLiteral("TXT4"))->setText(QString::number(fields.size()));
  t->close();
  CREATELISTVIEW();
  LVRows rows;
  // The alias column repeats the field name, and the type is shown as its single character.
  for (const auto& f : fields) rows.append({f.name, QString(QChar(f.type)), f.length, f.decimals, f.name});
  FILLLISTVIEW(controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")), rows);
  return true;
}

void DAT_WND::BUTTONCLICK(const QString& name) {
  if (name != u"CHK1") return;
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  const int n = list->topLevelItemCount();
  // With no rows there is nothing to scroll to, and the last-row index would be -1.
  if (n == 0) return;
  // With 12 rows, a ticked box shows row 11 and a cleared box shows row 0.
  list->scrollToItem(list->topLevelItem(controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked() ? n - 1 : 0));
}

} // namespace qv
