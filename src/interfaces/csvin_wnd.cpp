#include "interfaces/csvin_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "interfaces/csvrun.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "tables/opendb.h"
#include "tables/structures.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace interfaces;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

// Closes the examinee table on every way out of a run.
struct DevudaziScope {
  ~DevudaziScope() { DATABASECLOSE(); }
};

// The linkable fields of the examinee table; empty when its structure is unknown.
QVector<LinkField> examineeFields() { return linkableFields(DBSTRUC_DEVUDAZI()); }
} // namespace

void CSVIMPORT(Window* owner) {
  CSVIN_WND w(owner);
  w.SETUP();
  w.SHOW(desktop::Dialog::Modal);
}

CSVIN_WND::CSVIN_WND(Window* owner)
    : Dialog(owner, QStringLiteral("CSVIN_WND"), S("CSV-Datei einlesen"), QSize(420, 330)),
      links_(examineeFields()) {
  const unsigned off = CS::Disabled;
  auto T = [](const char* n, int id, int x, int y, int w, const char* t = "", unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 11, QString::fromUtf8(t), st, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  auto C = [](const char* n, int id, int x, int y, int w, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, 11, QString::fromUtf8(t), st, {}};
  };
  auto E = [](const char* n, int id, int x, int y, int w, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Edit, x, y, w, 12, QString(), st, {}};
  };
  auto L = [](const char* n, int id, int x, int y, int w, int h, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::ListView, x, y, w, h, QString(), st, {}};
  };
  auto D = [](const char* n, int id, int x, int y) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Date, x, y, 40, 12, QString(), 0, {}};
  };
  buildControls({
      B("PSHDATEI", 100, 6, 6, 60, 14, "Dateiauswahl"),
      T("LBL126", 126, 72, 4, 60, "Dateiname"),
      {QStringLiteral("MLE1"), 101, ControlKind::MultiEdit, 72, 14, 250, 20, QString(), CS::ReadOnly, {}},
      B("PSHOPENDATEI", 102, 328, 6, 60, 14, "Inhalt zeigen", off),
      C("CHK2", 103, 328, 22, 90, "ANSI / markiert = ASCII"),
      {QStringLiteral("GB104"), 104, ControlKind::Group, 6, 38, 408, 150,
       S("Spalten der CSV-Import-Datei auf Felder der Prüfling-Datenbank verknüpfen"), 0, {}},
      T("LBL129", 129, 12, 48, 120, "CSV-Datei SpaltenNamen"),
      L("LISTVIEW1", 105, 12, 58, 150, 104),
      {QStringLiteral("TXT13"), 138, ControlKind::Text, 12, 164, 150, 20,
       S("dann Verknüpfung durch Doppelklick in der Zeile im Listview"), CS::WordWrap, {}},
      T("LBL137", 137, 168, 48, 120, "Interne XBase-Datenbank-Felder"),
      L("LISTVIEW2", 106, 168, 58, 110, 104, off),
      T("TXT14", 139, 168, 164, 110, "erst hier ein Feld selektieren"),
      B("PSHFELDER", 107, 284, 58, 124, 14, "automatische Verknüpfung", off),
      B("PSHDELETE", 108, 284, 76, 124, 14, "Reset Verknüpfungen", off),
      {QStringLiteral("GB109"), 109, ControlKind::Group, 284, 94, 124, 52, S("Verknüpfung über Strukturdatei"), 0, {}},
      B("PSHOPENSTRUC", 110, 290, 106, 112, 14, "Strukturdatei öffnen", off),
      B("PSHSAVESTRUC", 111, 290, 124, 112, 14, "Strukturdatei speichern", off),
      T("LBL127", 127, 6, 192, 100, "gefundene Felder im 1. Satz"), T("TXT102", 140, 108, 192, 30, "", CS::AlignCenter),
      T("LBL128", 128, 6, 204, 100, "gefundene Datensätze"), T("TXT103", 141, 108, 204, 30, "", CS::AlignCenter),
      T("LBL134", 134, 146, 192, 100, "übernommene Strukturdatei"), T("TXT104", 142, 248, 192, 166),
      T("LBL135", 135, 146, 204, 100, "verknüpfte Felder"), T("TXT105", 143, 248, 204, 30, "0", CS::AlignCenter),
      {QStringLiteral("GB112"), 112, ControlKind::Group, 6, 218, 408, 80, S("Feldbelegung"), 0, {}},
      C("CHK5", 113, 12, 230, 130, "Name, Vorname zusammenfügen", off),
      C("CHK1", 114, 12, 244, 158, "Prüfnummern automatisch vergeben, ab Nr."),
      E("SLE1", 116, 171, 243, 28, CS::AlignRight),
      E("SLE5", 118, 202, 243, 12), T("LBL136", 136, 216, 244, 30, "stellig"),
      C("CHK6", 115, 12, 258, 150, "Teil 1 /   markiert = Teil 2 einlesen"),
      T("LBL131", 131, 12, 270, 200, "nachfolgende Feldinhalte werden in jeden Satz übernommen"),
      T("LBL130", 130, 12, 282, 44, "Zusatztext"), E("SLE2", 117, 58, 281, 150),
      T("LBL132", 132, 250, 230, 110, "Jahr der Davuzodizavirur 1"), D("DTP3", 119, 250, 242),
      C("CHK3", 120, 296, 243, 60, "SOMMER [W]"),
      T("LBL133", 133, 250, 258, 110, "Jahr der Davuzodizavirur 2"), D("DTP4", 121, 250, 270),
      C("CHK4", 122, 296, 271, 60, "SOMMER [W]"),
      B("PSHPROT", 123, 6, 306, 90, 18, "letztes Import-Protokoll"),
      B("PSHOK", 124, 300, 306, 54, 18, "Aus&führen", off),
      B("PSHCANCEL", 125, 360, 306, 54, 18, "A&bbrechen"),
  });
  controlAs<QPushButton>(QStringLiteral("PSHDATEI"))->setToolTip(QStringLiteral("CSV-Datei auswählen"));
  controlAs<QPushButton>(QStringLiteral("PSHOPENDATEI"))->setToolTip(QStringLiteral("Dateiinhalt anzeigen"));
  controlAs<QPushButton>(QStringLiteral("PSHFELDER"))
      ->setToolTip(QStringLiteral("verknüpft automatisch gleichnamige Felder, wenn vorhanden"));
  controlAs<QPushButton>(QStringLiteral("PSHDELETE"))->setToolTip(S("setzt alle Verknüpfungen zurück(Reset)"));
  controlAs<QCheckBox>(QStringLiteral("CHK5"))->setToolTip(S("Fügt Name und Vorname mit , getrennt zusammen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  auto* sle1 = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  sle1->setMaxLength(5);
  sle1->setValidator(new QIntValidator(0, 99999, sle1));
  auto* sle5 = controlAs<QLineEdit>(QStringLiteral("SLE5"));
  sle5->setMaxLength(1);
  sle5->setAlignment(Qt::AlignCenter);
  sle5->setValidator(new QIntValidator(0, 9, sle5));
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(50);
  for (const char* n : {"SLE1", "SLE2", "SLE5"}) markWritable(controlAs<QLineEdit>(QLatin1String(n)));
  for (const char* n : {"TXT102", "TXT103", "TXT104", "TXT105"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  for (const char* n : {"DTP3", "DTP4"}) controlAs<QDateEdit>(QLatin1String(n))->setDisplayFormat(QStringLiteral("yyyy"));

  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  onClick(QStringLiteral("PSHOPENDATEI"), [this] { PSHOPENDATEI(); });
  onClick(QStringLiteral("PSHFELDER"), [this] { PSHFELDER(); });
  onClick(QStringLiteral("PSHDELETE"), [this] { PSHDELETE(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("CHK6"), [this] { VORGABEZEITRAUM(); });
  for (const char* n : {"CHK3", "CHK4"}) {
    auto* box = controlAs<QCheckBox>(QLatin1String(n));
    connect(box, &QCheckBox::toggled, box,
            [box](bool on) { box->setText(on ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]")); });
  }
  auto* list1 = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  auto* list2 = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  connect(list1, &QTreeWidget::itemDoubleClicked, this,
          [this, list1](QTreeWidgetItem* item) { VERBINDEN(list1->indexOfTopLevelItem(item)); });
  connect(list2, &QTreeWidget::itemDoubleClicked, this, [this, list1](QTreeWidgetItem*) {
    VERBINDEN(list1->indexOfTopLevelItem(list1->currentItem()));
  });
  connect(sle1, &QLineEdit::textEdited, this, [this] {
    const Numbering n = proposalAfterEdit(text("SLE1"), text("SLE5"), links_.rows().size());
    setText("SLE5", n.digits);
  });
}

bool CSVIN_WND::ticked(const char* name) const { return controlAs<QCheckBox>(QLatin1String(name))->isChecked(); }
void CSVIN_WND::tick(const char* name, bool on) { controlAs<QCheckBox>(QLatin1String(name))->setChecked(on); }
QString CSVIN_WND::text(const char* name) const { return controlAs<QLineEdit>(QLatin1String(name))->text(); }
void CSVIN_WND::setText(const char* name, const QString& value) {
  if (auto* e = controlAs<QLineEdit>(QLatin1String(name))) e->setText(value);
  else if (auto* l = controlAs<QLabel>(QLatin1String(name))) l->setText(value);
}

bool CSVIN_WND::SETUP() {
  G().GLABBRUCH = false;
  CREATELVCOLUMNS(controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1")),
                  {{S("FNr."), QStringLiteral("FNR1"), 4, 2}, {QStringLiteral("CSV-Spalten-Name"), QStringLiteral("FNAME1"), 17, 0},
                   {S("FNr."), QStringLiteral("FNR2"), 4, 2}, {QStringLiteral("XBase-Feld"), QStringLiteral("FNAME2"), 9, 0}});
  CREATELVCOLUMNS(controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2")),
                  {{S("FNr."), QStringLiteral("FNR1"), 4, 2}, {QStringLiteral("XBase-Feldname"), QStringLiteral("FNAME1"), 9, 0},
                   {QStringLiteral("TYP"), QStringLiteral("TYP"), 4, 2}, {QStringLiteral("Lg"), QStringLiteral("LG"), 4, 2}});
  LVRows fields;
  for (const LinkField& f : links_.fields())
    fields.append({f.number, f.name, QString(QLatin1Char(f.type)), QString::number(f.length)});
  FILLLISTVIEW(controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2")), fields);
  tick("CHK1", true);
  setText("SLE1", QStringLiteral("1"));
  setText("SLE5", QStringLiteral("2"));
  VORGABEZEITRAUM();
  return true;
}

void CSVIN_WND::VORGABEZEITRAUM(const QString& period) {
  const ImportPeriods p = interfaces::VORGABEZEITRAUM(ticked("CHK6"), period);
  controlAs<QDateEdit>(QStringLiteral("DTP3"))->setDate(QDate(p.year1, 1, 1));
  controlAs<QDateEdit>(QStringLiteral("DTP4"))->setDate(QDate(p.year2, 1, 1));
  tick("CHK3", p.winter1);
  tick("CHK4", p.winter2);
  for (const char* n : {"CHK3", "CHK4"})
    controlAs<QCheckBox>(QLatin1String(n))
        ->setText(ticked(n) ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
}

void CSVIN_WND::PSHDATEI() {
  desktop::FileRequest req{desktop::FileRequest::Open, QStringLiteral("CSV-Datei im Import-Pfad auswählen"),
                           G().GCIMEXPORTPFAD, QStringLiteral("CSV-Dateien (*.CSV *.csv)")};
  const QString chosen = desktop::interaction().file(widget(), req).trimmed();
  if (chosen.isEmpty()) return;
  if (!chosen.toUpper().endsWith(QStringLiteral(".CSV"))) {
    desktop::errorBox(widget(), QStringLiteral("Fehler"), QStringLiteral("Falsche Datei ") + chosen.toUpper());
    return;
  }
  const QString name = QFileInfo(chosen).fileName();
  const int part = partFromFileName(name.toUpper(), false);
  if (part) {
    tick("CHK6", part == 2);
    VORGABEZEITRAUM();
  }
  const QString period = periodFromFileName(name.toUpper());
  if (!period.isEmpty()) VORGABEZEITRAUM(period);
  file_ = chosen;
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(chosen);
  G().GCIMEXPORTPFAD = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()) + QDir::separator();
  SAVEREG_HKCU(QStringLiteral("ImExportPath"), G().GCIMEXPORTPFAD);
  G().GLABBRUCH = false;
  setText("TXT104", QString());

  const CsvRead read = readCsvFile(chosen, ticked("CHK2"));
  if (!read.opened) {
    desktop::errorBox(widget(), QStringLiteral("CSV-Datei"), read.message);
    return;
  }
  links_.load(read);
  setText("TXT102", QString::number(read.header.size()));
  setText("TXT103", QString::number(read.rows.size()));
  const Numbering n = proposalAfterRead(text("SLE1"), text("SLE5"), read.rows.size());
  setText("SLE1", n.start);
  setText("SLE5", n.digits);
  control(QStringLiteral("PSHOPENDATEI"))->setEnabled(true);
  if (!read.message.isEmpty()) desktop::infoBox(widget(), QStringLiteral("CSV-Datei"), read.message);
  showLinks();
  if (links_.columns().isEmpty() || links_.rows().isEmpty()) {
    controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->clear();
    showButtons();
    return;
  }
  const QString hint = links_.equalNamesHint(false);
  if (!hint.isEmpty()) desktop::infoBox(widget(), QStringLiteral("Hinweis"), hint);
  showButtons();
}

void CSVIN_WND::showLinks() {
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  const int current = list->indexOfTopLevelItem(list->currentItem());
  list->clear();
  LVRows rows;
  for (const auto& c : links_.columns()) rows.append({c.number, c.name, c.fieldNumber, c.fieldName});
  FILLLISTVIEW(list, rows);
  if (current >= 0 && current < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(current));
  setText("TXT105", links_.countText());
}

void CSVIN_WND::showButtons() {
  const auto& b = links_.buttons();
  const bool loaded = !links_.columns().isEmpty() && !links_.rows().isEmpty();
  control(QStringLiteral("LISTVIEW2"))->setEnabled(loaded);
  control(QStringLiteral("PSHOK"))->setEnabled(b.ok);
  control(QStringLiteral("PSHFELDER"))->setEnabled(b.felder);
  control(QStringLiteral("PSHDELETE"))->setEnabled(b.reset);
  control(QStringLiteral("CHK5"))->setEnabled(b.nameJoin);
}

void CSVIN_WND::VERBINDEN(int column) {
  if (column < 0) return;
  auto* list2 = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  const QString hint = links_.doubleClick(column, list2->indexOfTopLevelItem(list2->currentItem()));
  if (!hint.isEmpty()) desktop::infoBox(widget(), QStringLiteral("Hinweis"), hint);
  showLinks();
  showButtons();
}

void CSVIN_WND::PSHFELDER() {
  links_.autoLink();
  showLinks();
  showButtons();
}

void CSVIN_WND::PSHDELETE() {
  links_.reset();
  showLinks();
  showButtons();
}

void CSVIN_WND::PSHOPENDATEI() {
  if (!file_.isEmpty()) callExplorer(this, file_);
}

void CSVIN_WND::PSHPROT() {
  if (_CDATEI.isEmpty() || !QFileInfo::exists(_CDATEI)) {
    desktop::infoBox(widget(), QStringLiteral("Hinweis"), QStringLiteral("Kein Import-Protokoll vorhanden."));
    return;
  }
  callExplorer(this, _CDATEI);
}

void CSVIN_WND::CONTROLSET(bool enable) {
  for (QWidget* w : controls()) w->setEnabled(enable);
  if (enable) showButtons();
}

void CSVIN_WND::PSHOK() {
  if (_LTURN) return;
  const QString refused = csvLinkCheck(links_.columns(), ticked("CHK1"), ticked("CHK6"));
  if (!refused.isEmpty()) {
    desktop::errorBox(widget(), QStringLiteral("Fehler !"), refused);
    return;
  }
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return;
  DevudaziScope closeAtEnd;
  xbase::Table& table = *G().GODEVUDAZI;
  _LTURN = true;
  CONTROLSET(false);
  G().GLABBRUCH = false;
  auto cancelled = [] {
    desktop::pumpEvents();
    return G().GLABBRUCH;
  };
  const CsvConverted rows = csvConvert(links_.columns(), links_.rows(), table, ticked("CHK5"), cancelled);
  CsvRunOptions o;
  o.fileName = QFileInfo(file_).fileName();
  o.joinNames = ticked("CHK5");
  o.autoNumbers = ticked("CHK1");
  o.start = text("SLE1");
  o.digits = text("SLE5");
  o.part2 = ticked("CHK6");
  o.extraText = text("SLE2");
  ImportPeriods p;
  p.year1 = controlAs<QDateEdit>(QStringLiteral("DTP3"))->date().year();
  p.winter1 = ticked("CHK3");
  p.year2 = controlAs<QDateEdit>(QStringLiteral("DTP4"))->date().year();
  p.winter2 = ticked("CHK4");
  o.period1 = p.period1();
  o.period2 = p.period2();
  const CsvRunResult r = csvImportRows(this, table, rows.fields, rows.rows, o, G().GCTEMPPFAD, {}, cancelled);
  if (!r.protocol.isEmpty()) _CDATEI = r.protocol;
  _LTURN = false;
  CONTROLSET(true);
}

void CSVIN_WND::PSHCANCEL() {
  if (_LTURN) {
    G().GLABBRUCH = true;
    return;
  }
  ENDDIALOG(0);
}

} // namespace qv
