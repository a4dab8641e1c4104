/*
 * A modal-style option dialog for the plausibility check of the examinee table, built from a
 * control table and preset by SETUP from the current period. BUTTONCLICK keeps the scope, year and
 * order controls consistent, and options() turns the controls into a checks::PlausOptions. PSHOK
 * locks the controls, runs checks::runPlausibility with a progress callback that pumps events and
 * a cancel callback that reads cancelRequested_, then reports and opens the protocol. PSHCANCEL
 * either ends the dialog or, during a run, only raises the flag that PSHOK checks after the engine
 * returns. _CPROTOKOLL links a run to PSHPROT, which clears it after opening.
 */
#include "checks/plaus_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/protocol.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
// Captions carry umlauts, so literals are read as UTF-8 rather than Latin-1.
QString S(const char* s) { return QString::fromUtf8(s); }
// The controls RESETBUTTON switches as one block; RDB5 is handled on its own there because its
// state depends on the scope choice.
const char* const kOptionControls[] = {"RDB1", "RDB2", "RDB3", "RDB4", "RDB6", "CHK1", "CHK2", "CHK3", "DTP1"};
} // namespace

PLAUS_WND::PLAUS_WND(desktop::Window* owner)
    : Dialog(owner, QStringLiteral("PLAUS_WND"), S("Plausibilitätsprüfung der Prüflingsdatenbank"), QSize(282, 192)) {
  // The code below reaches every control through the name in the first field of its entry.
  buildControls({
      {S("RBG1"), 100, ControlKind::Group, 6, 36, 187, 50, S("Datenbereich wählen"), 0, {}},
      {S("RDB1"), 101, ControlKind::Radio, 11, 49, 67, 12, S("nur Zeitraum"), 0, {}},
      {S("RDB2"), 102, ControlKind::Radio, 11, 61, 67, 14, S("alle Datensätze"), 0, {}},
      {S("DTP1"), 103, ControlKind::Date, 84, 49, 34, 12, QString(), 0, {}},
      {S("CHK3"), 104, ControlKind::Check, 118, 49, 60, 12, S("SOMMER [W]"), 0, {}},
      {S("GB1"), 105, ControlKind::Group, 6, 86, 187, 80, S("Prüfbereich"), 0, {}},
      {S("CHK1"), 106, ControlKind::Check, 20, 98, 80, 12, S("Prüfungsdaten Teil 1"), 0, {}},
      {S("CHK2"), 107, ControlKind::Check, 20, 110, 80, 13, S("Prüfungsdaten Teil 2"), 0, {}},
      {S("RBG2"), 108, ControlKind::Group, 200, 36, 73, 99, S("Listfolge nach"), 0, {}},
      {S("RDB3"), 109, ControlKind::Radio, 206, 55, 60, 12, S("AV-Nummer"), 0, {}},
      {S("RDB4"), 110, ControlKind::Radio, 206, 67, 60, 13, S("Name alphab."), 0, {}},
      {S("RDB5"), 111, ControlKind::Radio, 206, 80, 60, 12, S("Zeitraum"), 0, {}},
      {S("RDB6"), 112, ControlKind::Radio, 206, 92, 60, 12, S("Satzfolge"), 0, {}},
      {S("PSHPROT"), 113, ControlKind::Button, 106, 172, 67, 13, S("Protokoll"), 0, {}},
      {S("PSHCANCEL"), 114, ControlKind::Button, 246, 160, 27, 24, S("Ende"), 0, {}},
      {S("PSHOK"), 115, ControlKind::Button, 200, 160, 26, 24, S("Ausführen"), CS::DefaultButton, {}},
      {S("TXT1"), 116, ControlKind::Text, 6, 6, 267, 24,
       S("Prüfung auf: Ausbildungsvertragsnummer, Name, Zeitraum, Prüfnummern"), CS::AlignCenter, {}},
      {S("TXT2"), 117, ControlKind::Text, 6, 172, 27, 12, S("Satz"), CS::AlignCenter, {}},
      {S("TXT3"), 118, ControlKind::Text, 33, 172, 40, 12, QString(), CS::AlignCenter, {}},
      {S("CHK4"), 119, ControlKind::Check, 20, 129, 160, 12, S("Doppelte AV-Nummern (immer alle)"), 0, {}},
      {S("CHK5"), 120, ControlKind::Check, 20, 147, 160, 13, S("Wiederholer-Verknüpfung listen (immer alle)"), 0, {}},
  });
  // The two radio groups, as their frames group them.
  auto* scope = new QButtonGroup(this);
  // Each QButtonGroup is exclusive on its own, so picking a list order does not clear the scope
  // choice and vice versa.
  scope->addButton(controlAs<QRadioButton>(S("RDB1")));
  scope->addButton(controlAs<QRadioButton>(S("RDB2")));
  auto* order = new QButtonGroup(this);
  for (const char* n : {"RDB3", "RDB4", "RDB5", "RDB6"}) order->addButton(controlAs<QRadioButton>(S(n)));
  // Only the year of DTP1 matters: SETUP sets 1 January and options() reads date().year() alone.
  auto* year = controlAs<QDateEdit>(S("DTP1"));
  year->setDisplayFormat(QStringLiteral("yyyy"));
  year->setCalendarPopup(false);
  // Right-to-left puts the box to the right of its text, beside the year field.
  control(S("CHK3"))->setLayoutDirection(Qt::RightToLeft);
  valueBox(controlAs<QLabel>(S("TXT3")), G().GOBRUSHWEISS);
  controlAs<QLabel>(S("TXT1"))->setWordWrap(true);
  setButtonPicture(controlAs<QPushButton>(S("PSHCANCEL")), RAUS(), S("Erfassung beenden - Fenster schließen"));
  setButtonPicture(controlAs<QPushButton>(S("PSHOK")), OK(), S("Prüfung ausführen"));
  control(S("PSHCANCEL"))->setAccessibleDescription(S("Fenster schließen - Beenden"));
  control(S("CHK4"))->setToolTip(S("prüft die gesamte Datenbank auf doppelt vergebene Ausbildungsvertragsnummern"));
  control(S("CHK5"))->setToolTip(
      S("listet die Satzfolge der Wiederholungsprüfungen auf, ggf. werden diese korrigiert"));
  // Every checkable control reports its name to BUTTONCLICK; clicks on names other than RDB1, RDB2
  // and CHK3 only run its first line.
  for (const char* n : {"RDB1", "RDB2", "RDB3", "RDB4", "RDB5", "RDB6", "CHK1", "CHK2", "CHK3", "CHK4", "CHK5"}) {
    const QString name = S(n);
    connect(controlAs<QAbstractButton>(name), &QAbstractButton::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  onClick(S("PSHOK"), [this] { PSHOK(); });
  onClick(S("PSHPROT"), [this] { PSHPROT(); });
  onClick(S("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT(this, QStringLiteral("Plausibilitaet"));
}

bool PLAUS_WND::pressed(const char* name) const { return controlAs<QAbstractButton>(S(name))->isChecked(); }
void PLAUS_WND::setChecked(const char* name, bool on) { controlAs<QAbstractButton>(S(name))->setChecked(on); }
void PLAUS_WND::setEnabledNamed(const char* name, bool on) { control(S(name))->setEnabled(on); }

// A ticked CHK3 means winter, matching the "WI"/"SO" suffix that SETUP reads and options() writes.
void PLAUS_WND::seasonText() {
  controlAs<QAbstractButton>(S("CHK3"))->setText(pressed("CHK3") ? S("WINTER [S]") : S("SOMMER [W]"));
}

bool PLAUS_WND::SETUP() {
  setChecked("RDB1", true);
  setChecked("RDB3", true);
  setEnabledNamed("RDB5", false);
  setChecked("CHK1", true);
  setChecked("CHK2", true);
  // The period starts with a four-digit year and a two-letter season: "2024WI" gives DTP1 = 1
  // January 2024 and CHK3 ticked, "2024SO" leaves CHK3 clear.
  const QString period = ZEITRAUM().left(6);
  controlAs<QDateEdit>(S("DTP1"))->setDate(QDate(period.left(4).toInt(), 1, 1));
  setChecked("CHK3", period.mid(4, 2) == QLatin1String("WI"));
  seasonText();
  // With no path, PSHPROT asks for a file until a run has written a protocol.
  _CPROTOKOLL.clear();
  return true;
}

void PLAUS_WND::BUTTONCLICK(const QString& name) {
  // Any click while "alle Datensätze" is chosen makes the period order available again.
  if (!pressed("RDB1")) setEnabledNamed("RDB5", true);
  if (name == QLatin1String("RDB1")) {
    // The period order is offered only for all records.
    if (pressed("RDB5")) setChecked("RDB3", true);
    // Back to the period scope: the order returns to RDB3 and the year and season controls become
    // usable again.
    setEnabledNamed("RDB5", false);
    setChecked("RDB3", true);
    setEnabledNamed("DTP1", true);
    setEnabledNamed("CHK3", true);
  } else if (name == QLatin1String("RDB2")) {
    setEnabledNamed("DTP1", false);
    setEnabledNamed("CHK3", false);
  } else if (name == QLatin1String("CHK3")) {
    seasonText();
  }
}

// Called with false before a run so no option changes mid-run; with true, RDB5 comes back only
// when all records are chosen.
void PLAUS_WND::RESETBUTTON(bool enable) {
  for (const char* n : kOptionControls) setEnabledNamed(n, enable);
  setEnabledNamed("RDB5", enable && !pressed("RDB1"));
  setEnabledNamed("PSHOK", enable);
  setEnabledNamed("PSHPROT", enable);
}

checks::PlausOptions PLAUS_WND::options() const {
  checks::PlausOptions o;
  o.allRecords = !pressed("RDB1");
  // Example: year 2024 with CHK3 clear gives "2024SO".
  o.period = QString::number(controlAs<QDateEdit>(S("DTP1"))->date().year()) +
             (pressed("CHK3") ? QStringLiteral("WI") : QStringLiteral("SO"));
  o.part1 = pressed("CHK1");
  o.part2 = pressed("CHK2");
  // With none of RDB4 to RDB6 pressed, RDB3 is the one chosen, so AvNumber is the fallback.
  o.order = pressed("RDB4")   ? checks::ListOrder::Name
            : pressed("RDB5") ? checks::ListOrder::Period
            : pressed("RDB6") ? checks::ListOrder::Records
                              : checks::ListOrder::AvNumber;
  o.duplicateAvNumbers = pressed("CHK4");
  o.repeatLinks = pressed("CHK5");
  return o;
}

void PLAUS_WND::PSHOK() {
  // The progress callback pumps events, so a second click on "Ausführen" can arrive during a run;
  // this returns at once then.
  if (running_) return;
  auto* counter = controlAs<QLabel>(S("TXT3"));
  counter->clear();
  RESETBUTTON(false);
  running_ = true;
  cancelRequested_ = false;
  checks::PlausCallbacks callbacks;
  callbacks.owner = this;
  // Pumping here lets the counter repaint and lets a click on "Ende" reach PSHCANCEL while the
  // engine is still working.
  callbacks.progress = [counter](int n) {
    counter->setText(QString::number(n));
    desktop::pumpEvents();
  };
  // The engine polls this between records; PSHCANCEL sets the flag.
  callbacks.cancelled = [this] { return cancelRequested_; };
  const QString path = protocolFileName(QStringLiteral("Prot_Plaus_"));
  result_ = checks::runPlausibility(options(), callbacks, path);
  running_ = false;
  // The path is kept only when the engine reports a written protocol, so PSHPROT never opens a
  // file that was not created.
  if (result_.protocolWritten) _CPROTOKOLL = path;
  // A cancelled run ends the dialog with 2 whatever the engine returned, clearing GLABBRUCH as the
  // plain "Ende" does.
  if (cancelRequested_) {
    G().GLABBRUCH = false;
    ENDDIALOG(2);
    return;
  }
  // Nothing was written: the controls are released again without a message.
  if (!result_.protocolWritten) {
    RESETBUTTON(true);
    return;
  }
  if (result_.protocolFailed) {
    // No "Fertig" after a failed write: the box names the cause.
    INFOBOX(this, S("Fehler"),
            S("Die Plausibilitätsprüfung wurde wegen eines Fehlers abgebrochen: ") + result_.protocolFailure +
                QStringLiteral("\r\n") + S("Das Protokoll ist unvollständig.") + QStringLiteral("\r\n") +
                S("Es wurden ") + QString::number(result_.checked) + S(" von ") + QString::number(result_.recordCount) +
                S(" Datensätzen geprüft.") + QStringLiteral("\r\n") +
                (result_.requirementsFilled > 0
                     ? QString::number(result_.requirementsFilled) + S(" fehlende Anforderungszahlen wurden eingetragen.")
                     : S("Es wurden keine Datensätze geändert.")));
    RESETBUTTON(true);
    return;
  }
  INFOBOX(this, S("Fertig"),
          S("Es wurden ") + QString::number(result_.checked) + S(" von ") + QString::number(result_.recordCount) +
              S(" Datensätzen geprüft.") + QStringLiteral("\r\n") + S("Werten Sie das Protokoll aus ! "));
  // A finished run opens its protocol at once; PSHPROT then clears the path, so a later press asks
  // for a file.
  PSHPROT();
  RESETBUTTON(true);
}

void PLAUS_WND::PSHPROT() {
  // The last run's protocol is reused only while the path names a file; otherwise the user picks
  // one of the Prot_Plaus_ files in the temporary folder, and a cancelled choice does nothing.
  if (_CPROTOKOLL.isEmpty() || !os::isFilePath(_CPROTOKOLL)) {
    desktop::FileRequest request;
    request.kind = desktop::FileRequest::Open;
    request.caption = S("Protokoll auswählen");
    request.directory = G().GCTEMPPFAD;
    request.filter = S("Protokolle (Prot_Plaus_*.TXT)");
    const QString chosen = desktop::interaction().file(this, request);
    if (chosen.isEmpty()) return;
    _CPROTOKOLL = chosen;
  }
  callExplorer(this, _CPROTOKOLL);
  // Cleared after each opening, so the next press offers the file choice.
  _CPROTOKOLL.clear();
}

void PLAUS_WND::PSHCANCEL() {
  if (running_) {
    // Stops after the current record; PSHOK ends the dialog then.
    cancelRequested_ = true;
    return;
  }
  // Outside a run "Ende" closes the dialog directly with the same result 2 a cancelled run gives.
  G().GLABBRUCH = false;
  ENDDIALOG(2);
}

void PLAUSIBILITAET(desktop::Window* shell) {
  // SETUP always returns true, so the dialog is always shown.
  PLAUS_WND w(shell);
  if (w.SETUP()) w.SHOW();
}

} // namespace qv
