/*
 * Lets the user pick a CSV file, link its columns to fields of the examinee table and import its
 * rows. PSHDATEI reads the file into links_, which holds the columns, the rows, the links and
 * which buttons may be enabled. showLinks and showButtons only copy that state into LISTVIEW1, the
 * counters and the buttons, so every change to links_ is followed by them. PSHOK checks the links,
 * converts the rows, shows a preview through a replaceable hook and then runs the import. The
 * flags _LTURN, GLABBRUCH and closeAfterRun_ tie a running import to the Cancel button, which
 * stops the run first and closes the window later.
 */
#include "interfaces/csvin_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "checks/wieder_wnd.h"
#include "interfaces/csvrun.h"
#include "interfaces/importowner.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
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
// Builds a QString from the UTF-8 bytes of a literal, so texts with umlauts keep them.
QString S(const char* s) { return QString::fromUtf8(s); }

// Closes the examinee table on every way out of a run.
struct DevudaziScope {
  ~DevudaziScope() { DATABASECLOSE(); }
};

// The linkable fields of the examinee table; empty when its structure is unknown.
QVector<LinkField> examineeFields() { return linkableFields(DBSTRUC_DEVUDAZI()); }

// Default preview. A failed SETUP gives 2, and PSHOK reacts to 2 only: it re-enables the controls
// and starts no run. Any other value is the dialog's own result and lets the run go on.
int showPreview(CSVIN_WND& owner, const QStringList& fields, const CsvValueRows& rows, const QString& part) {
  IMPORT_WND preview(&owner);
  if (!preview.SETUP(fields, rows, part)) return 2;
  return preview.SHOW(desktop::Dialog::Modal);
}

// Maps the repeat dialog to three answers: -1 when SETUP fails, 1 when the dialog returns 1, and 0
// for any other result.
int showRepeatDialog(Window* owner, const QString& recno, const QString& pnrG, const QString& persnr, int part) {
  WIEDER_WND dialog(owner);
  if (!dialog.SETUP(recno, pnrG, persnr, part)) return -1;
  return dialog.SHOW(desktop::Dialog::Modal) == 1 ? 1 : 0;
}

// A function-local static is built on its first call, so the hook has its default before any
// caller reads it or setCsvPreview overwrites it.
CsvPreview& previewFactory() {
  static CsvPreview f = showPreview;
  return f;
}
CsvRepeatDialog& repeatFactory() {
  static CsvRepeatDialog f = showRepeatDialog;
  return f;
}

// The controls a run disables (everything but "A&bbrechen").
const char* const kRunControls[] = {"DTP3",     "DTP4",         "CHK1",      "CHK2",      "CHK3",         "CHK4",
                                    "CHK5",     "CHK6",         "SLE1",      "SLE2",      "SLE5",         "MLE1",
                                    "PSHOK",    "PSHDATEI",     "PSHOPENDATEI", "PSHFELDER", "PSHDELETE",
                                    "PSHOPENSTRUC", "PSHSAVESTRUC", "PSHPROT", "LISTVIEW1", "LISTVIEW2"};
} // namespace

// An empty function restores the default. These setters are the only writers of the two hooks, so
// neither hook is ever empty when PSHOK calls it.
void setCsvPreview(CsvPreview preview) { previewFactory() = preview ? std::move(preview) : CsvPreview(showPreview); }
void setCsvRepeatDialog(CsvRepeatDialog dialog) {
  repeatFactory() = dialog ? std::move(dialog) : CsvRepeatDialog(showRepeatDialog);
}

// The window lives on the stack for the whole modal session, and SETUP must run before SHOW to
// fill the lists and defaults.
void CSVIMPORT(Window* owner) {
  CSVIN_WND w(owner);
  w.SETUP();
  w.SHOW(desktop::Dialog::Modal);
}

// links_ is built in the initialiser list from the examinee fields, so it is ready before any
// handler below can reach it.
CSVIN_WND::CSVIN_WND(Window* owner)
    : Dialog(owner, QStringLiteral("CSVIN_WND"), S("CSV-Datei einlesen"), QSize(420, 330)),
      links_(examineeFields()) {
  // Controls built with this style start disabled. showButtons, CONTROLSET or PSHDATEI enable them
  // once a file is read.
  const unsigned off = CS::Disabled;
  // Each helper below fixes the height for its kind of control: 10 for plain text, 11 for value
  // boxes and check boxes, 12 for edits and dates. Only position, width and text are left to the
  // caller.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t = "", unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 10, QString::fromUtf8(t), st, {}};
  };
  // The framed value boxes: a line of text and their frame.
  auto V = [](const char* n, int id, int x, int y, int w, const char* t = "", unsigned st = 0) {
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
  // PSHOPENDATEI, LISTVIEW2, PSHFELDER, PSHDELETE, both link-file buttons, CHK5 and PSHOK start
  // disabled, so nothing can be linked or run before a file is read.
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
      T("LBL137", 137, 168, 48, 116, "Interne XBase-Datenbank-Felder"),
      L("LISTVIEW2", 106, 168, 58, 110, 104, off),
      T("TXT14", 139, 168, 164, 110, "erst hier ein Feld selektieren"),
      B("PSHFELDER", 107, 284, 58, 124, 14, "automatische Verknüpfung", off),
      B("PSHDELETE", 108, 284, 76, 124, 14, "Reset Verknüpfungen", off),
      {QStringLiteral("GB109"), 109, ControlKind::Group, 284, 94, 124, 52, S("Verknüpfung über Strukturdatei"), 0, {}},
      B("PSHOPENSTRUC", 110, 290, 106, 112, 14, "Strukturdatei öffnen", off),
      B("PSHSAVESTRUC", 111, 290, 124, 112, 14, "Strukturdatei speichern", off),
      T("LBL127", 127, 6, 192, 100, "gefundene Felder im 1. Satz"), V("TXT102", 140, 108, 192, 30, "", CS::AlignCenter),
      T("LBL128", 128, 6, 204, 100, "gefundene Datensätze"), V("TXT103", 141, 108, 204, 30, "", CS::AlignCenter),
      T("LBL134", 134, 146, 192, 100, "übernommene Strukturdatei"), V("TXT104", 142, 248, 192, 166),
      T("LBL135", 135, 146, 204, 100, "verknüpfte Felder"), V("TXT105", 143, 248, 204, 30, "0", CS::AlignCenter),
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
  // The length limit and the validator together keep the start number to at most five digits, from
  // 0 to 99999.
  sle1->setMaxLength(5);
  sle1->setValidator(new QIntValidator(0, 99999, sle1));
  auto* sle5 = controlAs<QLineEdit>(QStringLiteral("SLE5"));
  // The digit count is one character from 0 to 9.
  sle5->setMaxLength(1);
  sle5->setAlignment(Qt::AlignCenter);
  sle5->setValidator(new QIntValidator(0, 9, sle5));
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(50);
  for (const char* n : {"SLE1", "SLE2", "SLE5"}) markWritable(controlAs<QLineEdit>(QLatin1String(n)));
  for (const char* n : {"TXT102", "TXT103", "TXT104", "TXT105"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  // Only the year is shown. VORGABEZEITRAUM sets January 1 of a year, and PSHOK reads only year().
  for (const char* n : {"DTP3", "DTP4"}) controlAs<QDateEdit>(QLatin1String(n))->setDisplayFormat(QStringLiteral("yyyy"));

  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  onClick(QStringLiteral("PSHOPENDATEI"), [this] { PSHOPENDATEI(); });
  onClick(QStringLiteral("PSHFELDER"), [this] { PSHFELDER(); });
  onClick(QStringLiteral("PSHDELETE"), [this] { PSHDELETE(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHOPENSTRUC"), [this] { PSHOPENSTRUC(); });
  onClick(QStringLiteral("PSHSAVESTRUC"), [this] { PSHSAVESTRUC(); });
  // Switching the part derives the default periods again, with no period text.
  onClick(QStringLiteral("CHK6"), [this] { VORGABEZEITRAUM(); });
  // The season label follows the box. VORGABEZEITRAUM also sets these texts itself, because
  // setChecked emits toggled only when the state really changes.
  for (const char* n : {"CHK3", "CHK4"}) {
    auto* box = controlAs<QCheckBox>(QLatin1String(n));
    connect(box, &QCheckBox::toggled, box,
            [box](bool on) { box->setText(on ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]")); });
  }
  auto* list1 = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  auto* list2 = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  // Double-clicking a CSV column links it with the field that is current in LISTVIEW2.
  connect(list1, &QTreeWidget::itemDoubleClicked, this,
          [this, list1](QTreeWidgetItem* item) { VERBINDEN(list1->indexOfTopLevelItem(item)); });
  // Double-clicking a field links it with the current CSV column. With no current column the index
  // is -1, and VERBINDEN returns at once.
  connect(list2, &QTreeWidget::itemDoubleClicked, this, [this, list1](QTreeWidgetItem*) {
    VERBINDEN(list1->indexOfTopLevelItem(list1->currentItem()));
  });
  // textEdited fires only on typing, not on setText, so the numbers PSHDATEI writes do not trigger
  // a second proposal.
  connect(sle1, &QLineEdit::textEdited, this, [this] {
    const Numbering n = proposalAfterEdit(text("SLE1"), text("SLE5"), links_.rows().size());
    setText("SLE5", n.digits);
  });
  POSTINIT(this, QStringLiteral("CSV_In"));
}

// These helpers find a control by its name. setText tries a line edit first, then a label, and
// does nothing for a name that is neither.
bool CSVIN_WND::ticked(const char* name) const { return controlAs<QCheckBox>(QLatin1String(name))->isChecked(); }
void CSVIN_WND::tick(const char* name, bool on) { controlAs<QCheckBox>(QLatin1String(name))->setChecked(on); }
QString CSVIN_WND::text(const char* name) const { return controlAs<QLineEdit>(QLatin1String(name))->text(); }
void CSVIN_WND::setText(const char* name, const QString& value) {
  if (auto* e = controlAs<QLineEdit>(QLatin1String(name))) e->setText(value);
  else if (auto* l = controlAs<QLabel>(QLatin1String(name))) l->setText(value);
}

// Resets the cancel flag and builds both list views. It fills LISTVIEW2 once from links_.fields(),
// because the examinee fields do not change while the window is open. It also sets numbering to
// start at 1 with 2 digits and sets the default periods. It always returns true.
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

// An empty period takes the defaults for the part chosen in CHK6. The labels are set by hand
// because tick may leave a box unchanged, and then no toggled signal arrives.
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

// Chooses a CSV file, applies any part or period found in its name, then reads it into links_. It
// offers a link file named after it and finally sets up the buttons.
void CSVIN_WND::PSHDATEI() {
  desktop::FileRequest req{desktop::FileRequest::Open, QStringLiteral("CSV-Datei im Import-Pfad auswählen"),
                           G().GCIMEXPORTPFAD, QStringLiteral("CSV-Dateien (*.CSV *.csv)")};
  const QString chosen = desktop::interaction().file(widget(), req).trimmed();
  // A cancelled file dialog gives an empty name, and nothing changes.
  if (chosen.isEmpty()) return;
  // The extension is compared in upper case, so ".csv" and ".CSV" both pass.
  if (!chosen.toUpper().endsWith(QStringLiteral(".CSV"))) {
    desktop::errorBox(widget(), QStringLiteral("Fehler"), QStringLiteral("Falsche Datei ") + chosen.toUpper());
    return;
  }
  const QString name = QFileInfo(chosen).fileName();
  // 0 means the name carries no part, and then CHK6 and the periods stay as they are.
  const int part = partFromFileName(name.toUpper(), false);
  if (part) {
    tick("CHK6", part == 2);
    VORGABEZEITRAUM();
  }
  // The period is applied after the part, so a period in the name overrides the defaults the part
  // has just set.
  const QString period = periodFromFileName(name.toUpper());
  if (!period.isEmpty()) VORGABEZEITRAUM(period);
  file_ = chosen;
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(chosen);
  // The folder is kept with a trailing separator and stored, so the next file dialog opens there.
  G().GCIMEXPORTPFAD = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()) + QDir::separator();
  SAVEREG_HKCU(QStringLiteral("ImExportPath"), G().GCIMEXPORTPFAD);
  G().GLABBRUCH = false;
  // The previous link-file name and links are cleared before reading, so a failed read leaves an
  // empty state and the buttons that links_ allows for it.
  setText("TXT104", QString());
  links_.load({});
  showLinks();
  showButtons();

  // CHK2 picks how the file's text is decoded, as its label says.
  const CsvRead read = readCsvFile(chosen, ticked("CHK2"));
  if (!read.opened) {
    desktop::errorBox(widget(), QStringLiteral("CSV-Datei"), read.message);
    return;
  }
  links_.load(read);
  setText("TXT102", QString::number(read.header.size()));
  setText("TXT103", QString::number(read.rows.size()));
  // The start and digit proposal gets the current entries and the number of rows read.
  const Numbering n = proposalAfterRead(text("SLE1"), text("SLE5"), read.rows.size());
  setText("SLE1", n.start);
  setText("SLE5", n.digits);
  control(QStringLiteral("PSHOPENDATEI"))->setEnabled(true);
  if (!read.message.isEmpty()) desktop::infoBox(widget(), QStringLiteral("CSV-Datei"), read.message);
  showLinks();
  // Without columns or rows there is nothing to link, so no link file is offered and no hint is
  // shown.
  if (links_.columns().isEmpty() || links_.rows().isEmpty()) {
    controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->clear();
    showButtons();
    return;
  }
  showButtons();
  // The link file named after this CSV file is offered at once, where there is one.
  const QString linkFile = STRUKDATEINAME(chosen);
  if (!linkFile.isEmpty() && os::existsNoCase(G().GCSTRUKTURPFAD, linkFile)) PSHOPENSTRUC(linkFile);
  // The hint depends on whether a link file was taken over, which PSHOPENSTRUC marks by filling
  // TXT104.
  const QString hint = links_.equalNamesHint(!controlAs<QLabel>(QStringLiteral("TXT104"))->text().isEmpty());
  if (!hint.isEmpty()) desktop::infoBox(widget(), QStringLiteral("Hinweis"), hint);
  showButtons();
  // Enabled after showButtons, so a link file can always be opened once a file with columns and
  // rows has been read.
  control(QStringLiteral("PSHOPENSTRUC"))->setEnabled(true);
}

// An empty file lets the dialog start on "*.STU" in the link-file folder. A given name is only
// proposed, and the user still confirms it.
void CSVIN_WND::PSHOPENSTRUC(const QString& file) {
  desktop::FileRequest req{desktop::FileRequest::Open, QStringLiteral("Strukturdatei öffnen"),
                           G().GCSTRUKTURPFAD + (file.isEmpty() ? QStringLiteral("*.STU") : file),
                           QStringLiteral("*.STU (*.STU *.stu);;Alle Dateien (*)")};
  const QString chosen = desktop::interaction().file(widget(), req).trimmed();
  if (chosen.isEmpty()) return;
  if (!chosen.toUpper().endsWith(QStringLiteral(".STU"))) {
    desktop::errorBox(widget(), QStringLiteral("Fehler"), QStringLiteral("Falsche Datei ") + chosen.toUpper());
    return;
  }
  const QString name = QFileInfo(chosen).fileName();
  setText("TXT104", name);
  // The part token in the link file's name counts only as written ("_t1" switches nothing).
  if (const int part = partFromFileName(name, false)) {
    tick("CHK6", part == 2);
    VORGABEZEITRAUM();
  }
  BinHandle handle = BIN_OPEN(this, chosen, false);
  if (!handle) return;
  // Reads as many characters as the file has bytes. qMax keeps a failing size from going below 0.
  const QByteArray bytes = BIN_LES(this, handle, int(qMax<qint64>(0, os::fileSizeOf(chosen)))).toLatin1();
  BIN_CLOSE(handle);
  // A non-empty result is the reason the link file was refused. The column list is then emptied
  // after showLinks.
  const QString fault = links_.applyStu(bytes);
  showLinks();
  if (!fault.isEmpty()) {
    controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->clear();
    desktop::infoBox(widget(), QStringLiteral("Fehler"), fault);
  }
  showButtons();
}

// The proposed name is the link file taken over, else one derived from the CSV file name, else a
// fixed default.
void CSVIN_WND::PSHSAVESTRUC() {
  QString proposal = controlAs<QLabel>(QStringLiteral("TXT104"))->text();
  if (proposal.isEmpty()) proposal = STRUKDATEINAME(file_);
  if (proposal.isEmpty()) proposal = QStringLiteral("StrukturCSV.STU");
  desktop::FileRequest req{desktop::FileRequest::Save, QStringLiteral("Struktur speichern"),
                           G().GCSTRUKTURPFAD + proposal, QStringLiteral("*.STU (*.STU *.stu);;Alle Dateien (*)")};
  const QString chosen = desktop::interaction().file(widget(), req).trimmed();
  if (chosen.isEmpty()) return;
  // The button stays disabled while writing, and showButtons then sets it again from links_.
  control(QStringLiteral("PSHSAVESTRUC"))->setEnabled(false);
  const bool written = WRITE_STREAM(this, QString::fromLatin1(links_.stuBytes()), chosen, true, true);
  desktop::infoBox(widget(), QStringLiteral("Struktur schreiben"),
                   written ? QStringLiteral("die Strukturdatei wurde geschrieben !")
                           : QStringLiteral("die Strukturdatei konnte nicht geschrieben werden !"));
  if (written) links_.stuWritten();  // a link file that failed is still to be saved
  showButtons();
}

// Rebuilds LISTVIEW1 from links_ and keeps the selected row by position. If the list is now
// shorter than that position, no row is selected.
void CSVIN_WND::showLinks() {
  auto* list = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"));
  const int current = list->indexOfTopLevelItem(list->currentItem());
  list->clear();
  LVRows rows;
  for (const auto& c : links_.columns()) rows.append({c.number, c.name, c.fieldNumber, c.fieldName});
  FILLLISTVIEW(list, rows);
  if (current >= 0 && current < list->topLevelItemCount()) {
    list->setCurrentItem(list->topLevelItem(current));
    list->scrollToItem(list->topLevelItem(current));
  }
  setText("TXT105", links_.countText());
}

// Which buttons may be used is decided inside links_; this method only copies the flags to the
// controls.
void CSVIN_WND::showButtons() {
  const auto& b = links_.buttons();
  control(QStringLiteral("LISTVIEW2"))->setEnabled(b.list2);
  control(QStringLiteral("PSHOK"))->setEnabled(b.ok);
  control(QStringLiteral("PSHFELDER"))->setEnabled(b.felder);
  control(QStringLiteral("PSHDELETE"))->setEnabled(b.reset);
  control(QStringLiteral("PSHOPENSTRUC"))->setEnabled(b.openStruc);
  control(QStringLiteral("PSHSAVESTRUC"))->setEnabled(b.saveStruc);
  control(QStringLiteral("CHK5"))->setEnabled(b.nameJoin);
}

// column is -1 when no CSV row is selected. The field index from LISTVIEW2 may be -1 too, and
// links_.doubleClick receives it as it is.
void CSVIN_WND::VERBINDEN(int column) {
  if (column < 0) return;
  auto* list2 = controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  const QString hint = links_.doubleClick(column, list2->indexOfTopLevelItem(list2->currentItem()));
  if (!hint.isEmpty()) desktop::infoBox(widget(), QStringLiteral("Hinweis"), hint);
  showLinks();
  showButtons();
}

void CSVIN_WND::PSHFELDER() {
  // The button is disabled before the question so it cannot be pressed again while the question is
  // open. On No it stays as links_ now has it.
  links_.disable(CsvLinks::Button::AutoLink);
  showButtons();
  if (!desktop::askYesNo(widget(), QStringLiteral("Anfrage"),
                         QStringLiteral("Sie haben den Verknüpfungs-Button für alle gleichnamigen Spalten betätigt.\r\n"
                                        "Möchten Sie diesen Vorgang wirklich ausführen ?")))
    return;
  links_.autoLink();
  showLinks();
  showButtons();
}

void CSVIN_WND::PSHDELETE() {
  // Like PSHFELDER: the button is disabled before the question, and links_ decides when it comes
  // back.
  links_.disable(CsvLinks::Button::Reset);
  showButtons();
  if (!desktop::askYesNo(widget(), QStringLiteral("Anfrage"),
                         QStringLiteral("Sie haben den Lösch-Button für alle Spalten-Verknüpfungen betätigt.\r\n"
                                        "Möchten Sie diesen Vorgang wirklich ausführen ?")))
    return;
  links_.reset();
  showLinks();
  showButtons();
}

void CSVIN_WND::PSHOPENDATEI() {
  // The CSV file is opened only when a name is set and the path still exists.
  if (!file_.isEmpty() && os::pathExists(file_)) callExplorer(this, file_);
}

void CSVIN_WND::PSHPROT() {
  // _CDATEI holds the last import protocol, set by a run or by an earlier choice. Once it is set,
  // no dialog asks for a file.
  if (_CDATEI.isEmpty()) {
    desktop::FileRequest req{desktop::FileRequest::Open, QStringLiteral("Protokoll auswählen"), G().GCTEMPPFAD,
                             QStringLiteral("Prot_CSV_IMP_*.TXT (Prot_CSV_IMP_*.TXT Prot_CSV_IMP_*.txt)")};
    const QString chosen = desktop::interaction().file(widget(), req).trimmed();
    if (chosen.isEmpty()) return;
    _CDATEI = chosen;
  }
  if (os::pathExists(_CDATEI)) callExplorer(this, _CDATEI);
}

// With false, every control in kRunControls is disabled and the three edits turn read-only,
// leaving only Cancel. With true they all come back, and the four link buttons are then turned off
// in both links_ and the window.
void CSVIN_WND::CONTROLSET(bool enable) {
  for (const char* name : kRunControls)
    if (QWidget* w = control(QLatin1String(name))) w->setEnabled(enable);
  for (const char* name : {"SLE1", "SLE2", "SLE5"}) {
    auto* edit = controlAs<QLineEdit>(QLatin1String(name));
    edit->setReadOnly(!enable);
    enable ? markWritable(edit) : markReadOnly(edit);
  }
  if (!enable) return;
  // Reading a file or changing links enables these again.
  links_.disable(CsvLinks::Button::AutoLink);
  links_.disable(CsvLinks::Button::Reset);
  links_.disable(CsvLinks::Button::OpenStruc);
  links_.disable(CsvLinks::Button::SaveStruc);
  for (const char* name : {"PSHFELDER", "PSHDELETE", "PSHOPENSTRUC", "PSHSAVESTRUC"})
    control(QLatin1String(name))->setEnabled(false);
  // The name-joining box is enabled only as links_.ruleH() allows.
  control(QStringLiteral("CHK5"))->setEnabled(links_.ruleH());
  // Disabling the controls left the keyboard on "A&bbrechen", where Enter or
  // the space bar would close the window: it goes back to the file choice, the
  // first step of the next run.
  control(QStringLiteral("PSHDATEI"))->setFocus(Qt::OtherFocusReason);
}

// Checks the links, converts the rows, shows the preview and, unless it is refused, runs the
// import. It then shows the protocol and restores the controls.
void CSVIN_WND::PSHOK() {
  // _LTURN stays set while work runs with events pumped, so a second Execute arriving through
  // those events returns at once.
  if (_LTURN) return;
  CONTROLSET(false);
  G().GLABBRUCH = false;
  // The row count is taken from the rows as read, before any conversion.
  const int rowCount = int(links_.rows().size());
  const QString refused = csvLinkCheck(links_.columns(), ticked("CHK1"), ticked("CHK6"));
  if (!refused.isEmpty()) {
    desktop::infoBox(widget(), QStringLiteral("Fehler !"), refused);
    CONTROLSET(true);
    return;
  }
  _LTURN = true;
  // Pumps events so a Cancel click is handled during the work, then reports whether GLABBRUCH was
  // set.
  auto cancelled = [] {
    desktop::pumpEvents();
    return G().GLABBRUCH;
  };
  // Only the way to convert each row is made here: the preview converts the
  // rows it shows and checks, the run each row it writes.
  CsvConverted rows;
  // If the table cannot be opened, rows stays empty, and the preview gets no fields and no rows.
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    DevudaziScope closeAtEnd;
    rows = csvConvert(links_.columns(), links_.rows(), *G().GODEVUDAZI, ticked("CHK5"));
  }
  _LTURN = false;
  if (closeAfterRun_) {  // Cancel pressed twice meanwhile
    CONTROLSET(true);
    closeWindow();
    return;
  }
  const bool part2 = ticked("CHK6");
  // The preview is told the part as "1" or "2". A result of 2 stops here with the controls
  // restored, and closes the window if Cancel was pressed twice meanwhile.
  if (previewFactory()(*this, rows.fields, rows.rows, part2 ? QStringLiteral("2") : QStringLiteral("1")) == 2) {
    CONTROLSET(true);
    if (closeAfterRun_) closeWindow();
    return;
  }

  // The run options are gathered from the controls at this moment; the run does not read the
  // window again.
  CsvRunOptions o;
  o.fileName = file_.trimmed();
  o.joinNames = ticked("CHK5");
  o.autoNumbers = ticked("CHK1");
  o.start = text("SLE1");
  o.digits = text("SLE5");
  o.part2 = part2;
  o.extraText = text("SLE2");
  o.rowCount = rowCount;
  ImportPeriods p;
  p.year1 = controlAs<QDateEdit>(QStringLiteral("DTP3"))->date().year();
  p.winter1 = ticked("CHK3");
  p.year2 = controlAs<QDateEdit>(QStringLiteral("DTP4"))->date().year();
  p.winter2 = ticked("CHK4");
  // Each period is built from a year and its season box.
  o.period1 = p.period1();
  o.period2 = p.period2();

  CsvRunHooks hooks;
  // After the summary the cancel flag is cleared, the table is closed and the owning window is
  // brought up to date.
  hooks.afterSummary = [this] {
    G().GLABBRUCH = false;
    DATABASECLOSE();
    interfaces::updateOwner(owner());
  };
  hooks.afterRepeaters = [this, part2] {
    // Opened from the interface chooser of the examinee window: that window
    // (the owner's owner) shows the new records.
    Window* second = owner() ? owner()->owner() : nullptr;
    if (second && second->resourceName() == QLatin1String("SUCH_WND"))
      if (auto* list = dynamic_cast<ExamineeListOwner*>(second))
        list->SETUP(true, std::nullopt, std::nullopt, part2, false);
  };
  // Each call goes through repeatFactory(), so a dialog set with setCsvRepeatDialog is used even
  // during a run.
  const RepeatDialog repeat = [this](const QString& recno, const QString& pnrG, const QString& persnr, int part) {
    return repeatFactory()(this, recno, pnrG, persnr, part);
  };
  CsvRunResult r;
  {
    // A table that fails to open reaches the run as null, and the guard still closes it on leaving
    // the block.
    const bool opened = OPENDB(QStringLiteral("DEVUDAZI"));
    DevudaziScope closeAtEnd;
    _LTURN = true;
    r = csvImportRows(this, opened ? G().GODEVUDAZI.get() : nullptr, rows.fields, _ADATENDB, o, G().GCTEMPPFAD,
                      repeat, cancelled, hooks);
    _LTURN = false;
    // The chosen rows share the file's rows as read: a file read next is not held beside them.
    _ADATENDB = CsvValueRows();
  }
  G().GLABBRUCH = false;
  // A protocol is remembered whenever one was written. Reindexing follows only a run that did not
  // fail. The protocol is shown after success, or when the run found no table.
  if (!r.protocol.isEmpty()) {
    _CDATEI = r.protocol;
    if (!r.failed) {
      if (ShellServices* shell = SHELLSERVICES(this)) shell->REINDEX(false);
    }
    if (!r.failed || r.noTable) PSHPROT();
  }
  // Controls come back before any close asked for during the run.
  CONTROLSET(true);
  if (closeAfterRun_) closeWindow();
}

void CSVIN_WND::PSHCANCEL() {
  if (_LTURN) {
    // The first press stops the run; a second one closes the window once the run has returned.
    if (!G().GLABBRUCH) G().GLABBRUCH = true;
    else closeAfterRun_ = true;
    return;
  }
  // With no run active, Cancel closes at once.
  closeWindow();
}

void CSVIN_WND::closeWindow() {
  // Cleared first, so a later Cancel starts with no pending close left over from a run.
  closeAfterRun_ = false;
  // One closing asks once: a further Cancel, Esc or close box while the
  // question or the save dialog is open, or after the window has ended, neither
  // asks again nor opens the save dialog again, whatever became of the save.
  if (closing_ || isEnded()) return;
  closing_ = true;
  G().GLABBRUCH = false;
  // Changed links are offered for saving. A save cancelled or refused in its own dialog still ends
  // the window.
  if (links_.changed() &&
      desktop::askYesNo(widget(), QStringLiteral("Anfrage"),
                        QStringLiteral("Sie haben die Verknüpfungsstruktur geändert aber noch nicht gespeichert.\r\n"
                                       "Möchten Sie diese jetzt abspeichern ?")))
    PSHSAVESTRUC();
  // The window ends with result 2, whatever became of the question.
  ENDDIALOG(2);
}

} // namespace qv
