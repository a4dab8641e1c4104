/*
 * Runs a modal dialog that imports examinee or examiner records from a DBF table. PSHDATEI picks
 * and checks a file, decides the mode from its name and compares its structure with the master
 * table. It then asks how to read texts that carry no code-page mark, loads the rows and hands
 * them to the ImportList held in list_. PSHOK gathers the controls and the marked rows into a
 * DbfImportRequest and runs the import, with running_ guarding against re-entry. refuse clears the
 * list and disables CHK1 at each failed step, so a rejected file leaves nothing to import.
 */
#include "interfaces/dbfin_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/importowner.h"
#include "interfaces/unmarkedreading.h"
#include "platform/desktop/interaction.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/tabledriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace interfaces;

namespace {
// Converts literals from UTF-8 so the umlauts in the German texts survive.
QString S(const char* s) { return QString::fromUtf8(s); }
// Line separator placed between the parts of message box texts.
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

// The dialog lives on the stack for one modal run; it is shown only if SETUP returns true, which
// it does after clearing the abort flag.
void DBFIMPORT(Window* owner) {
  DBFIN_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
}

DBFIN_WND::DBFIN_WND(Window* owner)
    : Dialog(owner, QStringLiteral("DBFIn_wnd"), S("DBASE (DBF) Import-Schnittstelle"), QSize(574, 241)) {
  // The list, both radios, CHK1 and PSHOK start disabled; CHK1 is disabled again by refuse.
  const unsigned off = CS::Disabled;
  // Builds a text label spec, centred unless another style is passed.
  auto T = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = CS::AlignCenter) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  // TXT101, TXT102 and TXT103 have ids 117, 118 and 120 and start empty; they act as value fields
  // for the counts and the sort column.
  buildControls({
      {QStringLiteral("MLE1"), 100, ControlKind::MultiEdit, 46, 6, 494, 12, QString(), CS::ReadOnly, {}},
      B("PSHDATEI", 101, 540, 6, 26, 24, "Dateiauswahl"),
      {QStringLiteral("LISTVIEW1"), 102, ControlKind::Custom, 6, 36, 380, 179, QString(), off, &ImportList::makeView},
      {QStringLiteral("CHK2"), 103, ControlKind::Check, 306, 221, 80, 12, S("zum Ende der Liste"), 0, {}},
      {QStringLiteral("RBG1"), 104, ControlKind::Group, 440, 36, 126, 62, S("Daten-Übernahme"), 0, {}},
      {QStringLiteral("RB1"), 105, ControlKind::Radio, 446, 55, 109, 14, S("alle Daten übernehmen"), off, {}},
      {QStringLiteral("RB2"), 106, ControlKind::Radio, 446, 73, 109, 15, S("nur markierte übernehmen"), off, {}},
      {QStringLiteral("CHK1"), 107, ControlKind::Check, 400, 110, 166, 14, S("bestehende Prüflings-Datenbank löschen"),
       off, {}},
      B("PSHOK", 108, 506, 209, 27, 24, "Aus&führen", off),
      B("PSHCANCEL", 109, 540, 209, 26, 24, "A&bbrechen"),
      T("TXT110", 110, 6, 6, 40, 12, "Dateiname"),
      T("TXT111", 111, 400, 141, 166, 25,
        "Dieser Dialog ermöglicht das Einlesen von Prüflings-, und Prüfer-Daten aus DBase-Datenbanken.", CS::WordWrap),
      T("TXT112", 112, 400, 172, 166, 24,
        "Die Struktur der einzulesenden Datei muss eine exakte Teilmenge der Feldnamen enthalten.", CS::WordWrap),
      T("TXT113", 113, 73, 221, 20, 12, "von"),
      T("TXT114", 114, 6, 24, 380, 12,
        "Sortierung durch Klick auf den jeweiligen Spaltenkopf  -  mehrfache Markierung für Auswahl möglich"),
      T("TXT115", 115, 6, 221, 34, 12, "markiert"),
      T("TXT116", 116, 126, 221, 47, 12, "Datensätzen"),
      T("TXT101", 117, 93, 221, 33, 12, ""),
      T("TXT102", 118, 40, 221, 33, 12, ""),
      T("TXT119", 119, 180, 221, 46, 12, "sortiert nach"),
      T("TXT103", 120, 226, 221, 80, 12, ""),
  });
  auto* mle = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  if (mle) {
    mle->setToolTip(S("wählen Sie eine Import-Datei per Button rechts"));
    markReadOnly(mle);
  }
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDATEI")), DATEI(), S("DBF-Prüflings-oder Prüfer-Datei auswählen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), S("ausgewählte Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), S("Fenster schliessen - Beenden"));
  control(QStringLiteral("CHK1"))->setToolTip(S("erzeugt vor Import eine leere Prüflings- oder Prüfer-Datei"));
  // Gives the three value labels a white background.
  for (const char* n : {"TXT101", "TXT102", "TXT103"}) valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);

  list_ = new ImportList(*this);
  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  // Routing CHK1 through BUTTONCLICK shows the delete warning as soon as the box is ticked.
  connect(controlAs<QCheckBox>(QStringLiteral("CHK1")), &QCheckBox::clicked, this, [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  POSTINIT(this, QStringLiteral("DBF_In"));
}

// Reads a plain-text edit first, then a label; any other or missing control yields an empty
// string.
QString DBFIN_WND::text(const char* name) const {
  if (auto* e = controlAs<QPlainTextEdit>(QLatin1String(name))) return e->toPlainText();
  if (auto* l = controlAs<QLabel>(QLatin1String(name))) return l->text();
  return QString();
}

// False for a missing control or one that is not a button.
bool DBFIN_WND::ticked(const char* name) const {
  auto* b = controlAs<QAbstractButton>(QLatin1String(name));
  return b && b->isChecked();
}

bool DBFIN_WND::SETUP() {
  G().GLABBRUCH = false;
  return true;
}

void DBFIN_WND::PSHCANCEL() {
  // A second Esc during a run closes nothing: the run finishes first.
  if (running_) return;
  G().GLABBRUCH = false;
  ENDDIALOG(2);
}

void DBFIN_WND::CREATELISTVIEW() { list_->CREATELISTVIEW(); }
void DBFIN_WND::CREATELISTVIEW_PRUEFER() { list_->CREATELISTVIEW_PRUEFER(); }

// Nothing of a refused or unchosen table may be imported.
void DBFIN_WND::refuse() {
  list_->clear();
  control(QStringLiteral("CHK1"))->setEnabled(false);
}

void DBFIN_WND::PSHDATEI() {
  auto* mle = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  desktop::FileRequest req{desktop::FileRequest::Open, S("DBF-Datei im Sicherungs-Pfad auswählen"),
                           G().GCSICHPFAD + QStringLiteral("*.DBF"), S("DBF-Dateien (*.DBF *.dbf)")};
  const QString chosen = desktop::interaction().file(widget(), req);
  // A cancelled picker empties the path field and the list, so no earlier file stays selectable.
  if (chosen.isEmpty()) {
    mle->clear();
    refuse();
    return;
  }
  // Only the last four characters are compared, case-insensitively: "a.dbf" passes, "a.dbt" shows
  // an error and leaves the field untouched.
  if (chosen.right(4).toUpper() != QLatin1String(".DBF")) {
    FEHLERBOX(this, QStringLiteral("Fehler"), QStringLiteral("Falsche Datei ") + chosen.toUpper());
    return;
  }
  const QString path = chosen.trimmed();
  mle->setPlainText(path);

  // The memo file the header names must lie beside the table.
  if (!checkImportFile(this, path)) {
    refuse();
    return;
  }
  // Any path containing PRUEFER.DBF selects examiner mode (false); e.g. DEVUDAZI.DBF gives true,
  // the examinee mode.
  _LMODUS = !path.toUpper().contains(QLatin1String("PRUEFER.DBF"));
  // Old columns are removed so the new mode can build its own.
  if (list_->hasColumns()) list_->removeColumns();
  bool opened = false;
  const bool ok = PRUEFDB_STRUC_FELDNAME_DEVUDAZI(this, path, _LMODUS, &opened);
  // opened false means the table could not be opened at all; ok alone only says whether the
  // structure matched.
  if (!opened) {  // the box has named the problem (damaged, held open)
    refuse();
    return;
  }
  // This notice appears in both cases, with "nicht" and a hint about another regulation inserted
  // when the structure differs.
  INFOBOX(this, QStringLiteral("Hinweis"),
          path + kCrLf + kCrLf + S("Die Struktur der einzulesenden Datei entspricht ") + (ok ? QString() : S("nicht ")) +
              S("der Struktur der Stammdatei > ") + (ok ? QString() : kCrLf + S("Vermutlich liegt eine andere Verordnung zugrunde.")));
  if (!ok) {
    // The second notice names the master table the file was compared with, chosen by the mode.
    INFOBOX(this, QStringLiteral("Hinweis"),
            path + kCrLf + kCrLf + S("Die Struktur der einzulesenden Datei entspricht nicht der Struktur der Stammdatei > ") +
                (_LMODUS ? QStringLiteral("DEVUDAZI") : QStringLiteral("PRUEFER")));
    refuse();
    return;
  }
  auto* chk1 = controlAs<QCheckBox>(QStringLiteral("CHK1"));
  if (_LMODUS) {
    CREATELISTVIEW();
    chk1->setText(S("bestehende Prüflings-Datenbank löschen"));
  } else {
    CREATELISTVIEW_PRUEFER();
    chk1->setText(S("bestehende Prüfer-Datenbank löschen"));
  }
  // A table without code-page mark whose texts do not tell OEM 850 from
  // Windows-1252: the clerk chooses before the names are listed or stored.
  const auto driver = xbase::driverFromName(GETDRIVER(this, path)).value_or(defaultXbaseDriver());
  if (!interfaces::chooseUnmarkedReading(this, {{path, driver}}, &reading_)) {
    refuse();
    return;
  }
  ImportRows rows;
  QString err;
  // On failure err carries the reader's message, which is appended to the error box.
  if (!readImportRows(path, _LMODUS, G().GABERUFE, &rows, &err, true, reading_)) {
    FEHLERBOX(this, QStringLiteral("Fehler"),
              S("Die Datei ") + path + S(" kann nicht gelesen werden.") + kCrLf + err);
    refuse();
    return;
  }
  // Texts of another code page than the header says turn into characters no
  // name holds; the user sees it before anything is stored.
  const QString strange = strangeName(rows);
  // The rows are moved into the list before the warning, so the user can inspect them while
  // reading it.
  list_->show(std::move(rows));
  if (!strange.isEmpty())
    INFOBOX(this, QStringLiteral("Hinweis"),
            S("In der Datei stehen Namen mit Zeichen, die in keinem Namen vorkommen, z. B. >") + strange + S("<.") + kCrLf +
                S("Vermutlich wurde die Datei mit einem anderen Zeichensatz gespeichert, als ihr Dateikopf angibt.") + kCrLf +
                S("Die Namen würden so übernommen. Prüfen Sie die Liste, bevor Sie die Daten einlesen."));
}

void DBFIN_WND::BUTTONCLICK(const QString& name) {
  // The comparison ignores case; the warning is shown only when the box becomes ticked, not when
  // it is cleared.
  if (name.compare(QLatin1String("CHK1"), Qt::CaseInsensitive) == 0) {
    if (ticked("CHK1"))
      INFOBOX(this, QStringLiteral("Achtung !!!"),
              S("Die Checkbox für 'alle Daten löschen' ist markiert !") + kCrLf + S("Sind Sie sicher ? Datensicherung erfolgt ?"));
    return;
  }
  // Every other control name is passed on to the list.
  list_->BUTTONCLICK(name);
}

DbfImportRequest DBFIN_WND::request() const {
  DbfImportRequest r;
  r.source = text("MLE1").trimmed();
  r.examinees = _LMODUS;
  r.allRows = ticked("RB1");
  r.recreate = ticked("CHK1");
  r.unmarkedAs = reading_;
  const ImportRows& rows = list_->_ALIST();
  // markedRows gives indices into the list's rows; recNo maps each to its record number in the
  // file.
  for (int i : list_->markedRows()) {
    const ImportRow& row = rows[i];
    DbfImportRow m;
    m.recno = list_->recNo(i);
    m.name = row.value(0);
    // Only examinee rows carry the extra fields, taken from columns 1, 2 and 4; column 3 is not
    // read.
    if (_LMODUS) {
      m.avnr = row.value(1);
      m.jahr1 = row.value(2);
      m.jahr2 = row.value(4);
    }
    r.marked.append(m);
  }
  return r;
}

void DBFIN_WND::PSHOK() {
  if (running_) return;
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  const DbfImportRequest req = request();
  // The run needs a path, loaded rows and at least one marked row, unless RB1 and CHK1 are both
  // ticked; e.g. nothing marked with RB1 ticked and CHK1 clear returns here without importing.
  if (req.source.isEmpty() || list_->_ALIST().isEmpty() || (req.marked.isEmpty() && !(req.allRows && req.recreate)))
    return;
  // While running_ is set, both PSHOK and PSHCANCEL return at once.
  running_ = true;
  lastRun_ = DBFIMPORTRUN(this, req);
  running_ = false;
  // After a successful import CHK1 is cleared, so a following run does not delete the database
  // again, and the owner window is updated.
  if (lastRun_.imported) {
    controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(false);
    updateOwner(owner());
  }
}

} // namespace qv
