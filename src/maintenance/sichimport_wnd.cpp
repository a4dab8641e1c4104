/*
 * Restores a complete backup into the data path in three steps. SETUP presets the data-path label
 * and the backup folder and leaves Execute disabled. Choosing a folder with PSHPFAD runs DIRINFO,
 * which lists the period folders found there and enables Execute only when some exist and
 * restoreRefusal raises no objection. PSHOK asks for confirmation, hands a RestoreRequest to
 * runRestore and, on success, moves the stored earliest period folders back where needed. The
 * exception label TXT104 doubles as state: BUTTONCLICK writes it from CHK1, and exception() reads
 * it back when the request is built.
 */
#include "maintenance/sichimport_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "maintenance/restore.h"
#include "platform/base/codepage.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/registry.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
const QString CRLF = QStringLiteral("\r\n");
// Text of TXT104 when no period is left out; PSHOK compares the label against this constant, so
// both places must use the same text.
const QString kNone = QStringLiteral("Keine");
} // namespace

SICHIMPORT_WND::SICHIMPORT_WND(Window* owner)
    : Dialog(owner, QStringLiteral("SICHIMPORT_WND"), QStringLiteral("Zurückspielung einer kompletten Datensicherung"),
             QSize(330, 200)) {
  buildControls({
      {QStringLiteral("TXT115"), 115, ControlKind::Text, 8, 6, 200, 9, QStringLiteral("Ziel-Pfad der Datensicherung"), 0, {}},
      {QStringLiteral("TXT100"), 100, ControlKind::Text, 8, 16, 314, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("TXT110"), 110, ControlKind::Text, 8, 32, 200, 9, QStringLiteral("Quell-Pfad der Datensicherung auswählen"), 0, {}},
      {QStringLiteral("MLE1"), 101, ControlKind::MultiEdit, 8, 42, 270, 24, QString(), CS::ReadOnly, {}},
      {QStringLiteral("PSHPFAD"), 102, ControlKind::Button, 284, 42, 38, 24, QStringLiteral("Auswahl des Quellpfades"), 0, {}},
      {QStringLiteral("TXT111"), 111, ControlKind::Text, 8, 68, 314, 18,
       QStringLiteral("es werden aus dem gewählten Sicherungs-Pfad folgende Zeitraum-Verzeichnisse wieder eingespielt"), CS::WordWrap, {}},
      {QStringLiteral("TXT112"), 112, ControlKind::Text, 8, 90, 16, 10, QStringLiteral("von"), 0, {}},
      {QStringLiteral("TXT101"), 105, ControlKind::Text, 26, 88, 44, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("TXT113"), 113, ControlKind::Text, 76, 90, 16, 10, QStringLiteral("bis"), 0, {}},
      {QStringLiteral("TXT102"), 106, ControlKind::Text, 94, 88, 44, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("TXT103"), 107, ControlKind::Text, 146, 88, 24, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("TXT116"), 116, ControlKind::Text, 174, 90, 30, 10, QStringLiteral("Ordner"), 0, {}},
      {QStringLiteral("TXT114"), 114, ControlKind::Text, 8, 108, 40, 10, QStringLiteral("Ausnahme"), 0, {}},
      {QStringLiteral("TXT104"), 108, ControlKind::Text, 50, 106, 44, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("CHK1"), 109, ControlKind::Check, 100, 106, 120, 12, QStringLiteral("Ausnahme durchführen"), 0, {}},
      {QStringLiteral("CHK2"), 117, ControlKind::Check, 8, 124, 200, 12, QStringLiteral("vorhandene Datenbasis nicht  löschen"), 0, {}},
      {QStringLiteral("PSHOK"), 103, ControlKind::Button, 230, 140, 44, 26, QStringLiteral("Aus&führen"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 104, ControlKind::Button, 278, 140, 44, 26, QStringLiteral("&Schließen"), 0, {}},
      {QStringLiteral("TXT9"), 118, ControlKind::Text, 8, 180, 120, 10, QStringLiteral("Hilfe mit F1-Taste"), 0, {}},
  });
  // The five value labels get the white value-box look; SETUP fills TXT100, DIRINFO fills TXT101
  // to TXT103 and BUTTONCLICK fills TXT104.
  for (const char* name : {"TXT100", "TXT101", "TXT102", "TXT103", "TXT104"})
    valueBox(controlAs<QLabel>(QLatin1String(name)), G().GOBRUSHWEISS);
  markReadOnly(control(QStringLiteral("MLE1")));
  auto* hint = controlAs<QLabel>(QStringLiteral("TXT9"));
  QFont bold = hint->font();
  bold.setBold(true);
  hint->setFont(bold);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHPFAD")), DATEI(), QStringLiteral("Datei-Pfad auswählen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Fenster schliessen - Beenden"));
  control(QStringLiteral("CHK1"))->setToolTip(QStringLiteral("Ordner des aktuellen Prüfungszeitraums nicht übernehmen"));
  control(QStringLiteral("CHK2"))->setToolTip(QStringLiteral(
      "markiert = es entsteht eine Mischung aus noch vorhandenen und den neu eingespielten Daten"));
  onClick(QStringLiteral("PSHPFAD"), [this] { PSHPFAD(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  // Only CHK1 is wired: its click rewrites the exception label, while CHK2 is simply read when
  // Execute runs.
  connect(controlAs<QCheckBox>(QStringLiteral("CHK1")), &QCheckBox::clicked, this, [this] { BUTTONCLICK(); });
  POSTINIT(this, QStringLiteral("KPLIMPORT"));
}

QString SICHIMPORT_WND::source() const {
  // Trimmed so that spaces or line breaks around the path in the multi-line box never become part
  // of the folder name.
  return controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->toPlainText().trimmed();
}

QString SICHIMPORT_WND::exception() const { return controlAs<QLabel>(QStringLiteral("TXT104"))->text(); }

// The preset backup folder is shown but not inspected here: Execute stays disabled until DIRINFO
// accepts a folder chosen through PSHPFAD.
bool SICHIMPORT_WND::SETUP(bool lAusnahme) {
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(lAusnahme);
  // setChecked does not emit QCheckBox::clicked, so BUTTONCLICK is called by hand to bring TXT104
  // in line with lAusnahme.
  BUTTONCLICK();
  controlAs<QLabel>(QStringLiteral("TXT100"))->setText(G().GCDATENPFAD);
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(G().GCSICHPFAD);
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  return true;
}

void SICHIMPORT_WND::BUTTONCLICK() {
  const bool on = controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
  // Checked gives the first six characters of the current period, which PSHOK passes on as
  // exceptPeriod; unchecked gives kNone, which PSHOK turns into an empty exceptPeriod.
  controlAs<QLabel>(QStringLiteral("TXT104"))->setText(on ? ZEITRAUM().left(6) : kNone);
}

QString SICHIMPORT_WND::FOLDER(const QString& cStart) {
  // An empty start falls back to the program path, and an empty answer from the dialog returns the
  // start unchanged, so this method never leaves the source box empty.
  const QString start = cStart.isEmpty() ? G().GCPROGRAMMPFAD : cStart;
  desktop::FileRequest req;
  req.kind = desktop::FileRequest::Folder;
  req.caption = QStringLiteral("Ursprungs-Pfad der Datensicherung auswählen");
  req.directory = start;
  QString chosen = desktop::interaction().file(this, req);
  while (chosen.endsWith(u' ')) chosen.chop(1);
  return chosen.isEmpty() ? start : BACKSLASH2PFAD(chosen);
}

void SICHIMPORT_WND::PSHPFAD() {
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(FOLDER(source()));
  DIRINFO(true);
}

void SICHIMPORT_WND::DIRINFO(bool lShow) {
  // Recomputed from the current source text on every call; the same text goes to restoreRefusal,
  // whose empty answer means the folder may be restored into GCDATENPFAD.
  _ADIRX = periodFolders(PFADNAMEEX(source()));
  const QString refusal = restoreRefusal(source(), G().GCDATENPFAD);
  if (!_ADIRX.isEmpty() && refusal.isEmpty()) {
    // The first and last list entries fill the from and to labels, and the list size fills the
    // folder count; three period folders show their first, their last and 3.
    controlAs<QLabel>(QStringLiteral("TXT101"))->setText(_ADIRX.first());
    controlAs<QLabel>(QStringLiteral("TXT102"))->setText(_ADIRX.last());
    controlAs<QLabel>(QStringLiteral("TXT103"))->setText(QString::number(_ADIRX.size()));
    // Keeps the exception label in step with CHK1 before Execute becomes available.
    BUTTONCLICK();
    control(QStringLiteral("PSHOK"))->setEnabled(true);
    // Execute shows its picture alone (a green tick) and its tooltip: the hint names it as it is seen.
    if (lShow)
      INFOBOX(this, QStringLiteral("Hinweis"),
              QStringLiteral("Sie können den Vorgang jetzt per Button mit dem grünen Haken (Daten importieren) ausführen."));
    return;
  }
  // Either failure, an empty list or a refusal, turns Execute back off, so a folder accepted
  // earlier cannot be run after a bad choice.
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  if (lShow) INFOBOX(this, QStringLiteral("Kein gültiges Datenverzeichnis"), refusal);
}

void SICHIMPORT_WND::PSHOK() {
  Globals& g = G();
  const QString dataPath = g.GCDATENPFAD;
  // The data path is checked in upper case first; a refusal there ends the run before any question
  // is asked.
  if (!PRUEFDATENPFADNAME(this, base::upperText(dataPath))) return;
  const bool keep = controlAs<QCheckBox>(QStringLiteral("CHK2"))->isChecked();
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Alle Dateien des ursprünglichen Datenpfades") + CRLF + CRLF + source() + CRLF + CRLF +
                    QStringLiteral("mitsamt den Unterverzeichnissen und deren Inhalt werden in den Pfad") + CRLF + CRLF +
                    dataPath + CRLF + CRLF + QStringLiteral("kopiert.") + CRLF +
                    (keep ? QStringLiteral("Die vorhandenen Daten bleiben erhalten, gleichnamige Dateien werden ersetzt.")
                          : QStringLiteral("Der bisherige Datenpfad wird als Sicherungs-Ordner aufbewahrt.")) +
                    CRLF + QStringLiteral("Jede Kopie wird mit dem Original verglichen.") + CRLF + CRLF +
                    QStringLiteral("Möchten Sie diesen Vorgang jetzt ausführen ?")))
    return;
  // Execute stays disabled after this point whatever runRestore reports; only another DIRINFO that
  // accepts a folder enables it again.
  control(QStringLiteral("PSHOK"))->setEnabled(false);

  RestoreRequest request;
  request.source = source();
  request.dataPath = dataPath;
  request.exceptPeriod = exception() == kNone ? QString() : exception();
  request.keepExisting = keep;
  const RestoreOutcome outcome = runRestore(this, request);
  // A failed restore returns here, leaving the period settings and registry values untouched.
  if (!outcome.ok) return;

  // The six-character start of ZEITSTART is compared as text, so each setting only moves earlier:
  // with GCZEITQV1 at 202305 and oldest at 202301, both the global and the HKCU value ZeitQV1
  // become 202301, while an earlier stored value stays.
  const QString oldest = ZEITSTART(this).left(6);
  PRUEFZEITSTRUC(this);
  if (oldest < g.GCZEITQV1) {
    g.GCZEITQV1 = oldest;
    SAVEREG_HKCU(QStringLiteral("ZeitQV1"), oldest);
  }
  if (oldest < g.GCZEITQV2) {
    g.GCZEITQV2 = oldest;
    SAVEREG_HKCU(QStringLiteral("ZeitQV2"), oldest);
  }
  // The sentence about the former data path is appended only when runRestore names a rollback
  // folder.
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Die Verzeichnisse und Dateien aus der Sicherung wurden übernommen.") + CRLF + CRLF +
              g.GCZEITQV1 + QStringLiteral(" wurde für Tel1 und ") + g.GCZEITQV2 +
              QStringLiteral(" wurde für Teil 2 als frühester Zeitraum-Ordner für Prüfungen erkannt und in den "
                             "QV-Systemeinstellungen eingetragen.") +
              CRLF + QStringLiteral("Sie können diese Einstellung der Begrenzung ggf. manuell ändern.") +
              (outcome.rollbackFolder.isEmpty()
                   ? QString()
                   : CRLF + CRLF + QStringLiteral("Der bisherige Datenpfad wurde aufbewahrt als") + CRLF +
                         outcome.rollbackFolder));
  INFOBOX(this, QStringLiteral("Zusätzlicher Hinweis"),
          QStringLiteral("Durch Einspielen einer früher gesicherten Zeitraumstruktur können notwendige Zeiträume und "
                         "deren Wichtungen fehlen.") +
              CRLF +
              QStringLiteral("Fehlende Zeiträume wurden vermutlich durch das Programm erzeugt. Sonst Neustart des "
                             "Programms ausführen.") +
              CRLF +
              QStringLiteral("Die aktuellen Wichtungen können ggf. über >Optionen-Internet-Setup-Einstellungen< "
                             "herunter geladen und importiert werden."));
}

} // namespace qv
