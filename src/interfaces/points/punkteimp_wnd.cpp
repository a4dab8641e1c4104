/*
 * Builds the points-import dialog and drives its three buttons. PSHDATEI takes a chosen .DBF
 * through a chain of checks: extension, memo file beside it, "_T1" or "_T2" in the name, opening
 * and structure against DEVUDAZI, then reading the rows. Each check after the extension that fails
 * clears the file field and the list through refuse and leaves "Ausführen" disabled. Only when
 * rows were read are they all marked and the button enabled. PSHOK turns the marked rows into
 * record numbers, runs the import with running_ set, writes the protocol file and shows the
 * protocol.
 */
#include "interfaces/points/punkteimp_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/infomle_wnd.h"
#include "dialogs/pictures.h"
#include "interfaces/dbfimport.h"
#include "interfaces/importlist.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/protocol.h"
#include "settings/tradefiles.h"
#include "tables/tabledriver.h"

#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace interfaces;

namespace {
// The German texts hold umlauts in the UTF-8 source, so they go through fromUtf8 rather than a
// Latin-1 view.
QString S(const char* s) { return QString::fromUtf8(s); }
// Line breaks inside message texts are CR LF.
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

// SETUP always returns true, so the dialog is always shown modally and this returns only after it
// has been closed.
void PUNKTEIMPORT(desktop::Window* owner) {
  PUNKTEIMP_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
}

PUNKTEIMP_WND::PUNKTEIMP_WND(desktop::Window* owner)
    : Dialog(owner, QStringLiteral("PunkteImp_wnd"), QStringLiteral("Punkte-Import"), QSize(577, 241)) {
  // The list view, both radio buttons and "Ausführen" start disabled, until a file passes the
  // checks.
  const unsigned off = CS::Disabled;
  // T makes a centred text label unless a style is given; B makes a button with no style.
  auto T = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = CS::AlignCenter) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, h, QString::fromUtf8(t), st, {}};
  };
  // Controls are looked up by name later on, so a name need not match its id: "TXT101" to "TXT105"
  // carry the ids 115 to 121.
  buildControls({
      {QStringLiteral("MLE1"), 100, ControlKind::MultiEdit, 46, 6, 494, 12, QString(), CS::ReadOnly, {}},
      B("PSHDATEI", 101, 540, 6, 26, 24, "Dateiauswahl"),
      {QStringLiteral("LISTVIEW1"), 102, ControlKind::Custom, 6, 36, 380, 179, QString(), off, &ImportList::makeView},
      {QStringLiteral("CHK2"), 103, ControlKind::Check, 306, 221, 80, 12, S("zum Ende der Liste"), 0, {}},
      {QStringLiteral("RBG1"), 104, ControlKind::Group, 440, 61, 126, 62, S("Daten-Übernahme"), 0, {}},
      {QStringLiteral("RB1"), 105, ControlKind::Radio, 446, 80, 109, 14, S("alle Daten übernehmen"), off, {}},
      {QStringLiteral("RB2"), 106, ControlKind::Radio, 446, 98, 109, 14, S("nur markierte übernehmen"), off, {}},
      B("PSHOK", 107, 506, 209, 27, 24, "Aus&führen", off),
      B("PSHCANCEL", 108, 540, 209, 26, 24, "A&bbrechen"),
      T("TXT109", 109, 6, 6, 40, 12, "Dateiname"),
      T("TXT110", 110, 400, 141, 166, 25,
        "Dieser Dialog ermöglicht das Einlesen von Prüflings-Punkten und den zugehörigen Tabellen", CS::WordWrap),
      T("TXT111", 111, 73, 221, 20, 12, "von"),
      T("TXT112", 112, 6, 24, 380, 12,
        "Sortierung durch Klick auf den jeweiligen Spaltenkopf  -  mehrfache Markierung für Auswahl möglich"),
      T("TXT113", 113, 6, 221, 34, 12, "markiert"),
      T("TXT114", 114, 126, 221, 47, 12, "Datensätzen"),
      T("TXT101", 115, 93, 221, 33, 12, ""),
      T("TXT102", 116, 40, 221, 33, 12, ""),
      T("TXT117", 117, 180, 221, 46, 12, "sortiert nach"),
      T("TXT103", 118, 226, 221, 80, 12, ""),
      T("TXT9", 119, 433, 178, 87, 12, "Hilfe mit F1-Taste"),
      T("TXT104", 120, 400, 36, 166, 13, ""),
      T("TXT105", 121, 446, 221, 34, 12, ""),
      T("TXT122", 122, 400, 221, 46, 12, "übernommen"),
  });
  // The path field is read-only; only PSHDATEI fills it, and PSHOK reads the path to import back
  // from it.
  auto* mle = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  mle->setToolTip(S("wählen Sie eine Import-Datei per Button rechts"));
  markReadOnly(mle);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDATEI")), DATEI(), S("DBF-Prüflings-oder Prüfer-Datei auswählen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), S("ausgewählte Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), S("Fenster schliessen - Beenden"));
  // The value labels get a white box: TXT104 shows the recognised part, TXT105 the count written
  // by a run, and TXT101 the record count of a file without rows.
  for (const char* n : {"TXT101", "TXT102", "TXT103", "TXT104", "TXT105"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  auto* hint = controlAs<QLabel>(QStringLiteral("TXT9"));
  QFont f(QStringLiteral("Microsoft Sans Serif"), 8);
  f.setBold(true);
  hint->setFont(f);
  hint->setStyleSheet(QStringLiteral("color: red"));

  // The list is made with the dialog after buildControls, and every later step reaches the view
  // through it.
  list_ = new ImportList(*this);
  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT(this, QStringLiteral("PunkteImport"));
}

// A name is tried first as a multi-line edit, then as a label; any other name gives an empty text.
QString PUNKTEIMP_WND::text(const char* name) const {
  if (auto* e = controlAs<QPlainTextEdit>(QLatin1String(name))) return e->toPlainText();
  if (auto* l = controlAs<QLabel>(QLatin1String(name))) return l->text();
  return QString();
}

// Names of other kinds of control are passed over without a change.
void PUNKTEIMP_WND::setText(const char* name, const QString& value) {
  if (auto* e = controlAs<QPlainTextEdit>(QLatin1String(name))) e->setPlainText(value);
  else if (auto* l = controlAs<QLabel>(QLatin1String(name))) l->setText(value);
}

// Clearing the path field as well keeps PSHOK from picking up a refused file.
void PUNKTEIMP_WND::refuse() {
  setText("MLE1", QString());
  list_->clear();
  control(QStringLiteral("PSHOK"))->setEnabled(false);  // nothing listed, nothing to run
}

// The run's abort check pumps events, so this button can be pressed during a run; it is ignored
// then and closes with result 2 otherwise.
void PUNKTEIMP_WND::PSHCANCEL() {
  if (running_) return;  // the run finishes first
  ENDDIALOG(2);
}

// The file dialog starts in the backup path G().GCSICHPFAD with the pattern "*.DBF".
void PUNKTEIMP_WND::PSHDATEI() {
  desktop::FileRequest req{desktop::FileRequest::Open, S("DBF-Prüferpunkte-Datei im Sicherungs-Pfad auswählen"),
                           G().GCSICHPFAD + QStringLiteral("*.DBF"), S("DBF-Dateien (*.DBF *.dbf)")};
  const QString chosen = desktop::interaction().file(widget(), req);
  // A cancelled choice keeps the file, the list with its marks and the buttons as they were.
  if (chosen.isEmpty()) return;
  // The written count of an earlier run goes as soon as any file is chosen, even one that is
  // refused later.
  setText("TXT105", QString());
  // The last four characters are compared in upper case, so "x.dbf" passes and "x.dbfx" does not;
  // a wrong extension keeps the earlier file, list and button.
  if (chosen.right(4).toUpper() != QLatin1String(".DBF")) {
    FEHLERBOX(this, QStringLiteral("Fehler"), QStringLiteral("Falsche Datei ") + chosen.toUpper());
    return;
  }
  const QString path = chosen.trimmed();
  setText("MLE1", path);
  // The memo file the header announces (".DBT" or ".FPT") must lie beside the table.
  if (!checkImportFile(this, path)) {
    refuse();
    return;
  }
  // The file name decides which part is imported, e.g. "AUS_ALLE_T1.DBF" gives "Punkte-Import aus
  // Teil1 erkannt", and a name with both gives "Teil1Teil2".
  const QString name = DELEXPRESSION(QFileInfo(path).fileName());
  setText("TXT104", QString());
  if (!name.contains(QLatin1String("_T1")) && !name.contains(QLatin1String("_T2"))) {
    control(QStringLiteral("PSHOK"))->setEnabled(false);
    INFOBOX(this, QStringLiteral("Problem"),
            S("Keine Datei zum Punkte-Import erkannt.") + kCrLf + S("Dateiname muss _T1 oder _T2 enthalten."));
    refuse();
    return;
  }
  // This label text is handed to the run as its part text in PSHOK.
  setText("TXT104", S("Punkte-Import aus ") + (name.contains(QLatin1String("_T1")) ? S("Teil1") : QString()) +
                        (name.contains(QLatin1String("_T2")) ? S("Teil2") : QString()) + S(" erkannt"));
  // Columns of an earlier file go before the new file is checked, so a refused file leaves no
  // columns behind.
  if (list_->hasColumns()) list_->removeColumns();
  bool opened = false;
  // opened tells whether the table could be opened at all, and fits whether its structure matches;
  // a failed open has already shown its box.
  const bool fits = PRUEFDB_STRUC_FELDNAME_DEVUDAZI(this, path, true, &opened);
  if (!opened) {  // the box has named the problem (damaged, held open)
    control(QStringLiteral("PSHOK"))->setEnabled(false);
    refuse();
    return;
  }
  if (!fits) {
    INFOBOX(this, QStringLiteral("Hinweis"),
            path + kCrLf + kCrLf + S("Die Struktur der einzulesenden Datei entspricht nicht der Struktur der Stammdatei > DEVUDAZI"));
    control(QStringLiteral("PSHOK"))->setEnabled(false);
    refuse();
    return;
  }
  // Columns are built only once the structure is confirmed.
  list_->CREATELISTVIEW();
  ImportRows rows;
  QString err;
  if (!readImportRows(path, true, G().GABERUFE, &rows, &err)) {
    FEHLERBOX(this, QStringLiteral("Fehler"), S("Die Datei ") + path + S(" kann nicht gelesen werden.") + kCrLf + err);
    refuse();
    return;
  }
  // Computed before the rows are moved into the list.
  const bool any = !rows.isEmpty();
  list_->show(std::move(rows));
  // With no rows to list, TXT101 shows how many records the file still holds; the driver comes
  // from GETDRIVER's name, else the default.
  if (!any) {
    // The record count of the file, deleted records included.
    const auto driver = xbase::driverFromName(GETDRIVER(this, path)).value_or(defaultXbaseDriver());
    if (auto t = xbase::Table::open(path, xbase::OpenOptions{driver, true, true})) setText("TXT101", QString::number(t->recCount()));
    return;
  }
  // Every row starts marked, so "Ausführen" takes all of them unless the marks are changed.
  list_->markAll();
  control(QStringLiteral("PSHOK"))->setEnabled(true);
  list_->view()->setFocus();
}

void PUNKTEIMP_WND::PSHOK() {
  if (running_) return;
  // Disabled before the run and still disabled after it, so a new run needs the file to be chosen
  // again.
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  points::PointsRequest rq;
  rq.file = text("MLE1").trimmed();
  rq.partText = text("TXT104");
  // View rows become the table's record numbers through recNo.
  for (int i : list_->markedRows()) rq.records << list_->recNo(i);
  running_ = true;
  // The progress callback shows the written count in TXT105; the abort callback keeps the window
  // responsive and returns the global abort flag on each poll.
  lastRun_ = points::runPointsImport(
      this, rq, [this](int written) { setText("TXT105", QString::number(written)); },
      [] {
        desktop::pumpEvents();
        return G().GLABBRUCH;
      });
  running_ = false;
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  // When the run did not start, there is no protocol to write or show.
  if (!lastRun_.ran) return;
  const QString file = points::pointsProtocolFile();
  // The protocol goes to the points protocol file; a failed write shows the reason from
  // lastWriteFailure.
  if (!WRITE_STREAM(this, lastRun_.protocol, file, true, true))
    INFOBOX(this, QStringLiteral("Punkte Import"),
            QStringLiteral("Die Tabelle konnte nicht erzeugt werden !") + kCrLf + lastWriteFailure());
  // The protocol text is shown also when its file could not be written.
  INFOMLE_WND viewer(this);
  viewer.SETUP(S("Import beendet. Beachten Sie die Angaben des nach diesem Hinweis erscheinenden Protokolls !") + kCrLf +
               lastRun_.protocol);
  viewer.SHOW(desktop::Dialog::Modal);
  // The file is shown in the file explorer only when it exists.
  if (os::pathExists(file)) callExplorer(this, file);
}

} // namespace qv
