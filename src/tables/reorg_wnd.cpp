/*
 * A dialog for reorganising one of two tables, whose picks travel through labels. A click in LST1
 * writes the table name into TXT2, fills LST2 with the table's field names and enables OK, Info
 * and the physical-sort check. A click in LST2 writes the sort field into TXT4. PSHOK hands TXT2
 * and TXT4 to REORG, then clears the pick and disables those controls again, so each run needs a
 * fresh table pick. The import button ends the dialog with 1 and a flag; cancel ends it with 2
 * after asking the owning shell to reindex.
 */
#include "tables/reorg_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/dat_wnd.h"
#include "tables/datpruef.h"
#include "tables/shellservices.h"
#include "tables/tabledriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// This is the initial text of TXT4 and also what each table pick resets it to; PSHOK passes TXT4's
// text to REORG unchanged, so this text stands for no sort field.
const QString kNoSort = QStringLiteral("keine Sortierung");
}

REORG_WND::REORG_WND(Window* owner)
    : Dialog(owner, QStringLiteral("REORG_WND"), QStringLiteral("Datei-Reorganisation"), QSize(319, 163)) {
  // OK, Info, the physical-sort check and the import button start disabled; a table pick enables
  // the first three, and setImportAvailable enables the last.
  buildControls({
      {QStringLiteral("LST1"), 102, ControlKind::List, 12, 36, 90, 40, QString(), 0, {}},
      {QStringLiteral("LST2"), 103, ControlKind::List, 112, 36, 90, 88, QString(), 0, {}},
      {QStringLiteral("CHK1"), 112, ControlKind::Check, 12, 112, 95, 12, QStringLiteral("Physikalisch sortieren"), CS::Disabled, {}},
      {QStringLiteral("PSHOK"), 101, ControlKind::Button, 250, 132, 27, 25, QStringLiteral("OK"), CS::Disabled, {}},
      {QStringLiteral("PSHINFO"), 110, ControlKind::Button, 210, 96, 50, 14, QStringLiteral("Datei-Info"), CS::Disabled, {}},
      wrapButton(QStringLiteral("PSHDATEI"), 104, 12, 132, 200, 25,
                 QStringLiteral("Einzel-Datei aus Datensicherung einlesen, oder für Übernahme einer Datei aus früheren Versionen"),
                 CS::Disabled),
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 284, 132, 27, 25, QStringLiteral("&Abbrechen"), 0, {}},
      {QStringLiteral("TXT105"), 105, ControlKind::Text, 210, 36, 100, 10, QStringLiteral("zu reorganisierende Datei"), 0, {}},
      {QStringLiteral("TXT2"), 106, ControlKind::Text, 210, 48, 100, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("TXT107"), 107, ControlKind::Text, 210, 64, 100, 26,
       QStringLiteral("Doppelklick auf Dateiname in Listbox übernimmt die zu reorganisierende Datei."), CS::WordWrap, {}},
      {QStringLiteral("FRM1"), 108, ControlKind::Group, 6, 6, 307, 122,
       QStringLiteral("Bestehende Datei reorganisieren (notwendig bei Änderung der Dateistruktur)"), 0, {}},
      {QStringLiteral("TXT4"), 109, ControlKind::Text, 112, 18, 90, 12, kNoSort, CS::VCenter, {}},
      {QStringLiteral("TXT9"), 111, ControlKind::Text, 210, 114, 100, 10, QStringLiteral("Hilfe mit F1-Taste"), 0, {}},
  });
  valueBox(controlAs<QLabel>(QStringLiteral("TXT2")), G().GOBRUSHWEISS);
  valueBox(controlAs<QLabel>(QStringLiteral("TXT4")), G().GOBRUSHWEISS);
  auto* help = controlAs<QLabel>(QStringLiteral("TXT9"));
  QFont bold(QStringLiteral("Microsoft Sans Serif"), 8);
  bold.setBold(true);
  help->setFont(bold);
  help->setStyleSheet(QStringLiteral("color: red"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Abbrechen - Fenster schließen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Reorganisation ausführen"));
  control(QStringLiteral("CHK1"))->setToolTip(QStringLiteral("Sortiert die Datensätze physikalisch neu nach Zeitraum, AV-Nummer und Wiederholer"));
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHINFO"), [this] { PSHINFO(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  // A single click and an activation both go to LISTBOXCLICK with the list's name, copied into
  // each lambda so either list reports its own.
  for (const char* name : {"LST1", "LST2"}) {
    auto* list = controlAs<QListWidget>(QString::fromLatin1(name));
    const QString n = QString::fromLatin1(name);
    connect(list, &QListWidget::itemClicked, this, [this, n] { LISTBOXCLICK(n); });
    connect(list, &QListWidget::itemActivated, this, [this, n] { LISTBOXCLICK(n); });
  }
  POSTINIT(this, QStringLiteral("Reorg"));
}

bool REORG_WND::SETUP() {
  controlAs<QListWidget>(QStringLiteral("LST1"))->addItems({QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")});
  return true;
}

void REORG_WND::LISTBOXCLICK(const QString& listName) {
  auto* list = controlAs<QListWidget>(listName);
  // With no current item nothing changes.
  if (!list || !list->currentItem()) return;
  const QString picked = list->currentItem()->text();
  // A field pick only sets the sort label; everything below handles a table pick.
  if (listName == u"LST2") {
    controlAs<QLabel>(QStringLiteral("TXT4"))->setText(picked);
    return;
  }
  controlAs<QLabel>(QStringLiteral("TXT2"))->setText(picked);
  for (const char* name : {"PSHOK", "PSHINFO", "CHK1"}) control(QString::fromLatin1(name))->setEnabled(true);
  auto* fields = controlAs<QListWidget>(QStringLiteral("LST2"));
  QString err;
  // The path is the data folder, the picked name and ".DBF": picking "PRUEFER" gives the data
  // folder plus "PRUEFER.DBF", resolved by findFileNoCase.
  const QString file = xbase::findFileNoCase(G().GCDATENPFAD + picked + QStringLiteral(".DBF"));
  if (auto t = xbase::Table::open(file, xbase::OpenOptions{defaultXbaseDriver(), false, true}, &err)) {
    const auto defs = t->fields();
    // A table without fields leaves LST2 holding the previous table's names.
    if (!defs.isEmpty()) {
      fields->clear();
      for (const auto& f : defs) fields->addItem(f.name.toUpper());
    }
  } else {
    FEHLERBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Die Struktur der Datei ") + file + QStringLiteral(" kann nicht gelesen werden.") + QStringLiteral("\r\n\r\n") + err);
  }
  // This is reset for every table pick, readable or not, so no sort field of an earlier table is
  // carried over.
  controlAs<QLabel>(QStringLiteral("TXT4"))->setText(kNoSort);
}

void REORG_WND::PSHOK() {
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  control(QStringLiteral("PSHINFO"))->setEnabled(false);
  auto* physical = controlAs<QCheckBox>(QStringLiteral("CHK1"));
  // The table name is trimmed; the sort label is passed as shown.
  REORG(this, controlAs<QLabel>(QStringLiteral("TXT2"))->text().trimmed(), controlAs<QLabel>(QStringLiteral("TXT4"))->text(), false,
        physical->isChecked());
  controlAs<QLabel>(QStringLiteral("TXT2"))->clear();
  physical->setChecked(false);
  physical->setEnabled(false);
  auto* tables = controlAs<QListWidget>(QStringLiteral("LST1"));
  tables->clearSelection();
  tables->setCurrentItem(nullptr);
}

void REORG_WND::PSHINFO() {
  DAT_WND info(this);
  if (info.SETUP(G().GCDATENPFAD + controlAs<QLabel>(QStringLiteral("TXT2"))->text() + QStringLiteral(".DBF"))) info.SHOW();
  else info.ENDDIALOG();
}

void REORG_WND::setImportAvailable(bool available) { control(QStringLiteral("PSHDATEI"))->setEnabled(available); }

void REORG_WND::PSHDATEI() {
  // Guards against a second end once the dialog has ended.
  if (isEnded()) return;
  // Set before ENDDIALOG so the caller can read importRequested() once the dialog returns 1.
  importRequested_ = true;
  ENDDIALOG(1);
}

void REORG_WND::PSHCANCEL() {
  if (isEnded()) return;
  // Without a ShellServices window among the owners no reindex is asked for, and the dialog still
  // ends with 2.
  if (ShellServices* shell = SHELLSERVICES(owner())) shell->REINDEX(false);
  ENDDIALOG(2);
}

} // namespace qv
