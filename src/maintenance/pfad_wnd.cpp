/*
 * Builds the system settings dialog and keeps it in step with the Globals fields and the HKCU
 * registry values. SETUP fills every control from Globals while _LTURN is set, so the change
 * handlers wired in the constructor ignore those programmatic updates. The upper block (paths,
 * program choices, period years, display switches, exam number lengths) writes each change to
 * Globals and the registry at once through BUTTONCLICK, DATETIMESELECTIONCHANGED, EDITCHANGE and
 * the PSHPFAD buttons. The lower block only enables Speichern; PSHSAVE then either switches the
 * data path through switchRun, optionally copying the old data into the new folder, or stores
 * font, print and trade values through saveRun. A replaceable StartPasswordCheck guards switching
 * the start password off.
 */
#include "maintenance/pfad_wnd.h"

#include "dialogs/controls.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "maintenance/controlaccess.h"
#include "maintenance/heldcopy.h"
#include "maintenance/shellhooks.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "tables/datpruef.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyleFactory>

#include <sys/stat.h>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace maint;

namespace {


// Function-local static, created on first use; BUTTONCLICK tests it for emptiness and calls it
// with the dialog, and setStartPasswordCheck replaces it.
StartPasswordCheck& passwordCheck() {
  static StartPasswordCheck check;
  return check;
}

// The text form in which the on/off switches of the upper block are written to the registry.
QString onOff(bool on) { return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// Writes one value under HKCU with an empty sub-key and no parent window; the upper block uses it
// so that each change is stored the moment it is made.
void save(const QString& name, const QString& value) { SAVEREG_EINZELWERT(nullptr, HKCU, QString(), name, value); }

// Spec helpers fix the height per kind: edits and check boxes are 12 high, labels 10, and buttons
// take the given height; labels get id 0 because no code looks them up by id.
desktop::ControlSpec edit(const char* name, int id, int x, int y, int w, unsigned style = 0) {
  return {QLatin1String(name), id, ControlKind::Edit, x, y, w, 12, QString(), style, {}};
}
desktop::ControlSpec label(const char* name, int x, int y, int w, const QString& text, unsigned style = 0) {
  return {QLatin1String(name), 0, ControlKind::Text, x, y, w, 10, text, style, {}};
}
desktop::ControlSpec button(const char* name, int id, int x, int y, int w, int h, const QString& text, unsigned style = 0) {
  return {QLatin1String(name), id, ControlKind::Button, x, y, w, h, text, style, {}};
}
desktop::ControlSpec check(const char* name, int id, int x, int y, int w, const QString& text, unsigned style = 0) {
  return {QLatin1String(name), id, ControlKind::Check, x, y, w, 12, text, style, {}};
}

} // namespace

// Swaps the new check into the static holder and returns the one that was there before, so a
// caller can put the previous check back with a second call.
StartPasswordCheck setStartPasswordCheck(StartPasswordCheck check) {
  std::swap(passwordCheck(), check);
  return check;
}

PFAD_WND::PFAD_WND(Window* owner)
    : Dialog(owner, QStringLiteral("PFAD_WND"), QStringLiteral("Systemeinstellungen"), QSize(547, 382)) {
  // Names, ids and geometry of every control; handlers look controls up by these names. GB1 holds
  // the settings stored at once, GB2 those stored by Speichern, and GB3 the print parameters
  // inside it. PSHEXPLORER, CHK6 and PSHRESETSERVER start disabled until SETUP or PSHPFAD1 enables
  // them.
  buildControls({
      {QStringLiteral("GB1"), 0, ControlKind::Group, 6, 4, 535, 176,
       QStringLiteral("alle Änderungen dieses Blocks werden automatisch gespeichert"), 0, {}},
      label("TXT1", 12, 16, 120, QStringLiteral("Datensicherung-Pfad")),
      edit("SLE3", 101, 12, 26, 300, CS::ReadOnly),
      button("PSHPFAD3", 102, 316, 25, 30, 14, QStringLiteral("Wahl")),
      button("PSHEXPLORERIMEX", 103, 12, 44, 130, 14, QStringLiteral("zum akt.Im-Exportpfad (Explorer)")),
      {QStringLiteral("TXT102"), 104, ControlKind::Text, 146, 45, 166, 12, QString(), CS::VCenter, {}},
      button("PSHPFAD2", 105, 316, 44, 30, 14, QStringLiteral("Wahl")),
      button("PSHEXPLORERTEMP", 106, 12, 62, 130, 14, QStringLiteral("zum akt.Temporärpfad (Explorer)")),
      edit("SLE5", 107, 146, 63, 166, CS::ReadOnly),
      button("PSHPFAD5", 108, 316, 62, 30, 14, QStringLiteral("Wahl")),
      label("TXT2", 12, 82, 130, QStringLiteral("Programm Tabellen-Darstellung")),
      edit("SLE4", 109, 146, 81, 166, CS::ReadOnly),
      button("PSHPFAD4", 110, 316, 80, 30, 14, QStringLiteral("Wahl")),
      label("TXT3", 12, 100, 130, QStringLiteral("Programm Protokoll-Ausgabe")),
      edit("SLE6", 111, 146, 99, 166, CS::ReadOnly),
      button("PSHPFAD6", 112, 316, 98, 30, 14, QStringLiteral("Wahl")),
      label("TXT4", 12, 120, 90, QStringLiteral("1.Zeitpunkt einer QV1")),
      {QStringLiteral("DTP4"), 113, ControlKind::Date, 104, 118, 50, 13, QString(), 0, {}},
      check("CHK4", 114, 158, 118, 70, kSummer),
      label("TXT5", 12, 138, 90, QStringLiteral("1.Zeitpunkt einer QV2")),
      {QStringLiteral("DTP5"), 115, ControlKind::Date, 104, 136, 50, 13, QString(), 0, {}},
      check("CHK5", 116, 158, 136, 70, kSummer),
      check("CHK1", 117, 356, 16, 180, QStringLiteral("Startfenster anzeigen")),
      check("CHK7", 118, 356, 30, 180, QStringLiteral("Visualisierung VISTA-WIN10")),
      check("CHK9", 119, 356, 44, 180, QStringLiteral("Fensterbegrenzung markiert= aus")),
      check("CHK2", 120, 356, 58, 180, QStringLiteral("Ausgabe Zahlenfelder markiert = 0, sonst leer")),
      check("CHK8", 121, 356, 72, 180, QStringLiteral("Warnung Gewichtungsdaten anzeigen")),
      check("CHK10", 122, 356, 86, 180, QStringLiteral("Passwortschutz markiert= ein")),
      label("TXT6", 240, 120, 170, QStringLiteral("Vorgabe der Stellenzahl der Prüfnummer T1")),
      edit("SLE23", 164, 412, 119, 14, CS::AlignCenter),
      label("TXT7", 432, 120, 14, QStringLiteral("T2")),
      edit("SLE24", 165, 448, 119, 14, CS::AlignCenter),
      {QStringLiteral("GB2"), 0, ControlKind::Group, 6, 184, 535, 166,
       QStringLiteral("alle Änderungen dieses Blocks müssen per Speicher-Button ausgeführt werden"), 0, {}},
      button("PSHEXPLORERSETUP", 124, 12, 196, 130, 14, QStringLiteral("zum Setup-Datenpfad (Explorer)")),
      {QStringLiteral("TXT101"), 125, ControlKind::Text, 146, 197, 200, 12, QString(), CS::VCenter, {}},
      button("PSHEXPLORER", 126, 12, 214, 130, 14, QStringLiteral("zum Nutzer-Datenpfad (Explorer)"), CS::Disabled),
      edit("SLE1", 127, 146, 215, 166, CS::ReadOnly),
      button("PSHPFAD1", 128, 316, 214, 30, 14, QStringLiteral("Wahl")),
      check("CHK6", 129, 12, 232, 240, QStringLiteral("Daten in den neu angewählten Nutzer-Datenpfad übernehmen"),
            CS::Disabled),
      button("PSHRESETSERVER", 130, 256, 231, 90, 14, QStringLiteral("Reset DB-Pfad"), CS::Disabled),
      label("TXT8", 12, 252, 130, QStringLiteral("Tabellen-Pfad")),
      edit("SLE2", 131, 146, 251, 200, CS::ReadOnly),
      {QStringLiteral("TXT200"), 160, ControlKind::Text, 12, 268, 334, 18,
       QStringLiteral("Hinweis: Bei Daten-Pfadwechsel werden die folgenden, falls geänderten Parameter nicht "
                      "gespeichert"),
       CS::WordWrap, {}},
      label("TXT9", 12, 290, 130, QStringLiteral("Elektroniker/in der Fachrichtung")),
      {QStringLiteral("CB1"), 132, ControlKind::Combo, 146, 288, 200, 14, QString(), 0, {}},
      label("TXT10", 12, 308, 130, QStringLiteral("Schriftname der Standard-Schrift")),
      edit("SLE10", 134, 146, 307, 100),
      {QStringLiteral("GB3"), 0, ControlKind::Group, 356, 196, 180, 150, QStringLiteral("Druck-Seiten-Parameter"), 0, {}},
      {QStringLiteral("TXT11"), 0, ControlKind::Text, 362, 206, 170, 20,
       QStringLiteral("Schriftgrößen- und Seitenrandangaben erfolgen in 0,1mm Punkten. 1 cm = 100 Punkte"),
       CS::WordWrap, {}},
      label("TXT12", 362, 230, 80, QStringLiteral("Überschrift")),
      edit("SLE20", 135, 446, 229, 30, CS::AlignRight),
      label("TXT13", 362, 244, 80, QStringLiteral("Schrift Normal")),
      edit("SLE21", 136, 446, 243, 30, CS::AlignRight),
      label("TXT14", 362, 258, 80, QStringLiteral("Schrift komprimiert")),
      edit("SLE22", 137, 446, 257, 30, CS::AlignRight),
      label("TXT15", 362, 274, 80, QStringLiteral("oberer Rand")),
      edit("SLE16", 138, 446, 273, 30, CS::AlignRight),
      label("TXT16", 362, 288, 80, QStringLiteral("unterer Rand")),
      edit("SLE17", 139, 446, 287, 30, CS::AlignRight),
      label("TXT17", 362, 302, 80, QStringLiteral("linker Rand")),
      edit("SLE18", 140, 446, 301, 30, CS::AlignRight),
      label("TXT18", 362, 316, 80, QStringLiteral("rechter Rand")),
      edit("SLE19", 141, 446, 315, 30, CS::AlignRight),
      button("PSHVORGABE", 142, 12, 326, 130, 16, QStringLiteral("Vorgabewerte übernehmen")),
      button("PSHSAVE", 143, 400, 354, 66, 24, QStringLiteral("&Speichern")),
      button("PSHCANCEL", 100, 472, 354, 66, 24, QStringLiteral("A&bbrechen")),
      label("TXT28", 12, 360, 160, QStringLiteral("HILFE mit F1-Taste")),
  });
  // Each name passed here must be one of the controls built above, since the result of control()
  // is used without a check.
  auto tip = [this](const char* name, const QString& t) { control(QLatin1String(name))->setToolTip(t); };
  tip("PSHPFAD3", QStringLiteral("Wählen Sie hier den Ordner in den die Datensicherung erfolgen soll"));
  tip("PSHEXPLORERIMEX", QStringLiteral("Hier können Sie direkt mit dem Windows-Explorer zum Im-Exportpfad"));
  tip("PSHPFAD2", QStringLiteral("Wählen Sie hier den Standard-Ordner für den Im- und Export von Dateien"));
  tip("PSHEXPLORERTEMP", QStringLiteral("Hier können Sie direkt mit dem Windows-Explorer zum Temporär-Pfad"));
  tip("PSHPFAD5", QStringLiteral("Wählen Sie hier einen vom Standard abweichendenTemporärpfad"));
  tip("PSHPFAD4", QStringLiteral("Wählen Sie hier ein Programm zur Darstellung der CSV-Dateien als Tabellen, z.B. Excel"));
  tip("PSHPFAD6", QStringLiteral("Wählen Sie hier ein Programm zur Ausgabe von Text- und Protokoll-Dateien"));
  tip("CHK1", QStringLiteral("zeigt ein Info-Fenster beim Programmstart"));
  tip("CHK7", QStringLiteral("zeigt die meisten Controls nach Windows 10 Visualisierung"));
  tip("CHK9", QStringLiteral("schaltet die Fensterbegrenzung bei mehr-Monitorbetrieb ein/aus"));
  tip("CHK2", QStringLiteral("Die leeren Punkte-Eingaben werden mit 0 gefüllt"));
  tip("CHK8", QStringLiteral("schaltet die Warnung für zu alte Gewichtungen in den Gruppendateien, markiert=an / aus"));
  tip("CHK10", QStringLiteral("verlangt bei Programmstart eine Passwort-Eingabe"));
  tip("PSHEXPLORERSETUP", QStringLiteral("Hier können Sie direkt mit dem Windows-Explorer zum Setup-Datenpfad"));
  tip("PSHEXPLORER", QStringLiteral("Hier können Sie direkt mit dem Windows-Explorer zum Nutzer-Datenpfad"));
  tip("PSHPFAD1", QStringLiteral("Wählen Sie hier einen vom Standard abweichenden Datenpfad"));
  tip("PSHRESETSERVER", QStringLiteral("setzt den Datenbank-Server-Pfad gleich Setup-Daten-Pfad"));
  tip("PSHVORGABE", QStringLiteral("Parameter auf die Standard-Werte zurück setzen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("Daten speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Abbrechen - Fenster schliessen"));

  // The six path fields change only through the Wahl buttons and code, so they are read-only and
  // capped at 200 characters.
  for (const char* name : {"SLE1", "SLE2", "SLE3", "SLE4", "SLE5", "SLE6"}) {
    auto* e = controlAs<QLineEdit>(QLatin1String(name));
    e->setMaxLength(200);
    markReadOnly(e);
  }
  // The installation and import/export paths are shown in labels rather than edits and are drawn
  // as value boxes.
  valueBox(controlAs<QLabel>(QStringLiteral("TXT101")), G().GOBRUSHWEISS);
  valueBox(controlAs<QLabel>(QStringLiteral("TXT102")), G().GOBRUSHWEISS);
  auto* red = controlAs<QLabel>(QStringLiteral("TXT200"));
  red->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  auto* help = controlAs<QLabel>(QStringLiteral("TXT28"));
  help->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); font-weight: bold;"));
  // The pickers show the year alone; fillPeriod sets January 1, so only the year carries meaning.
  for (const char* name : {"DTP4", "DTP5"}) {
    auto* d = controlAs<QDateEdit>(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy"));
    d->setCalendarPopup(false);
    d->setCurrentSection(QDateTimeEdit::YearSection);
    // The lambda captures a pointer to a string literal, so it remains valid after the loop ends.
    // The _LTURN test keeps SETUP and the rollback in DATETIMESELECTIONCHANGED from storing
    // anything.
    connect(d, &QDateEdit::dateChanged, this, [this, name] {
      if (!_LTURN) DATETIMESELECTIONCHANGED(QLatin1String(name));
    });
  }
  // The box is editable, so a trade name can be typed that is not in the list; saveRun and
  // PSHCANCEL map the text back to a 1-based number with findText. activated is emitted only when
  // the user picks an item.
  controlAs<QComboBox>(QStringLiteral("CB1"))->setEditable(true);
  connect(controlAs<QComboBox>(QStringLiteral("CB1")), &QComboBox::activated, this, [this] { LISTBOXSELECT(); });
  // Digits only: one for the exam-number lengths, two for font sizes, three for margins.
  auto digits = [this](const char* name, int n) {
    auto* e = controlAs<QLineEdit>(QLatin1String(name));
    // With n = 3 the pattern is "[0-9]{0,3}": "150" and an empty field are accepted, while "1500"
    // and "1a" are not. An empty field is read as 0 by toInt.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(n)), e));
    e->setMaxLength(n);
  };
  digits("SLE23", 1);
  digits("SLE24", 1);
  for (const char* n : {"SLE20", "SLE21", "SLE22"}) digits(n, 2);
  for (const char* n : {"SLE16", "SLE17", "SLE18", "SLE19"}) digits(n, 3);
  controlAs<QLineEdit>(QStringLiteral("SLE10"))->setMaxLength(50);
  // textChanged also fires on setText from code, which is why EDITCHANGE returns at once while
  // _LTURN is set.
  for (const char* n : {"SLE10", "SLE16", "SLE17", "SLE18", "SLE19", "SLE20", "SLE21", "SLE22", "SLE23", "SLE24"}) {
    const QString name = QLatin1String(n);
    connect(controlAs<QLineEdit>(name), &QLineEdit::textChanged, this, [this, name] { EDITCHANGE(name); });
  }
  // clicked is emitted only for user clicks, not for setChecked, so SETUP, PSHVORGABE and the
  // rollbacks in BUTTONCLICK do not re-enter it.
  for (const char* n : {"CHK1", "CHK2", "CHK4", "CHK5", "CHK7", "CHK8", "CHK9", "CHK10"}) {
    const QString name = QLatin1String(n);
    connect(controlAs<QCheckBox>(name), &QCheckBox::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHPFAD1"), [this] { PSHPFAD1(); });
  onClick(QStringLiteral("PSHPFAD2"), [this] { PSHPFAD2(); });
  onClick(QStringLiteral("PSHPFAD3"), [this] { PSHPFAD3(); });
  onClick(QStringLiteral("PSHPFAD4"), [this] { PSHPFAD4(); });
  onClick(QStringLiteral("PSHPFAD5"), [this] { PSHPFAD5(); });
  onClick(QStringLiteral("PSHPFAD6"), [this] { PSHPFAD6(); });
  onClick(QStringLiteral("PSHRESETSERVER"), [this] { PSHRESETSERVER(); });
  onClick(QStringLiteral("PSHVORGABE"), [this] { PSHVORGABE(); });
  onClick(QStringLiteral("PSHEXPLORER"), [this] { PSHEXPLORER(); });
  onClick(QStringLiteral("PSHEXPLORERSETUP"), [this] { PSHEXPLORERSETUP(); });
  onClick(QStringLiteral("PSHEXPLORERIMEX"), [this] { PSHEXPLORERIMEX(); });
  onClick(QStringLiteral("PSHEXPLORERTEMP"), [this] { PSHEXPLORERTEMP(); });
  POSTINIT(this, QStringLiteral("System"));
}


// Splits a period text of the form year plus season. For "2023WI" the picker gets 1 January 2023
// and the box is checked with seasonText(true); for "2023SO" the box is unchecked. Callers hold
// _LTURN, because setDate fires dateChanged.
void PFAD_WND::fillPeriod(const char* picker, const char* box, const QString& period) {
  controlAs<QDateEdit>(QLatin1String(picker))->setDate(QDate(period.left(4).toInt(), 1, 1));
  const bool winter = period.endsWith(QLatin1String("WI"));
  chk(this, box)->setChecked(winter);
  chk(this, box)->setText(seasonText(winter));
}

// Refills the whole dialog from the registry section and Globals. _LTURN stays set until just
// before the return, so no handler stores the values written here. The method returns true in
// every case.
bool PFAD_WND::SETUP() {
  Globals& g = G();
  REGDATENAUSLESEN(this, QStringLiteral("Pfad"));
  _LTURN = true;
  txt(this, "TXT101")->setText(g.GCINSTALLPFAD);
  auto* trades = controlAs<QComboBox>(QStringLiteral("CB1"));
  trades->clear();
  trades->addItems(g.GABERUFE);
  // The trade is stored as 1-based text: "3" selects index 2. A value that is not a number gives
  // toInt 0, so the index is -1 and nothing is selected.
  trades->setCurrentIndex(g.GCBERUF.toInt() - 1);
  sle(this, "SLE1")->setText(g.GCDATENPFAD);
  sle(this, "SLE2")->setText(g.GCTABPFAD);
  sle(this, "SLE3")->setText(g.GCSICHPFAD);
  sle(this, "SLE4")->setText(g.GCTABELLENPROG);
  sle(this, "SLE5")->setText(g.GCTEMPPFAD);
  sle(this, "SLE6")->setText(g.GCTEXTPROG);
  txt(this, "TXT102")->setText(g.GCIMEXPORTPFAD);
  sle(this, "SLE10")->setText(g.GCSCHRIFT);
  sle(this, "SLE16")->setText(QString::number(g.GNRANDOBEN));
  sle(this, "SLE17")->setText(QString::number(g.GNRANDUNTEN));
  sle(this, "SLE18")->setText(QString::number(g.GNRANDLINKS));
  sle(this, "SLE19")->setText(QString::number(g.GNRANDRECHTS));
  sle(this, "SLE20")->setText(QString::number(g.GNSCHRIFT1));
  sle(this, "SLE21")->setText(QString::number(g.GNSCHRIFT2));
  sle(this, "SLE22")->setText(QString::number(g.GNSCHRIFT3));
  // The copy option is offered again only after a new data path has been chosen in PSHPFAD1.
  chk(this, "CHK6")->setChecked(false);

  // The first six characters have the same year-plus-season form as the stored periods.
  const QString s = ZEITSTART(this).left(6);
  // A first period may lie ahead (a new installation is set up before its
  // first examination): the years reach as far as the entry windows' do; a
  // year without its period folder is refused when chosen.
  for (const char* p : {"DTP4", "DTP5"})
    controlAs<QDateEdit>(QLatin1String(p))->setDateRange(QDate(s.left(4).toInt(), 1, 1), base::today().addDays(3650));
  // Periods compare as text: the year comes first and "SO" sorts before "WI", so the comparison
  // follows time. With s = "2022WI" a stored "2021SO" is raised to "2022WI". The raised value is
  // kept in Globals only; it is written to the registry when a period is next stored.
  if (s > g.GCZEITQV1) g.GCZEITQV1 = s;
  if (s > g.GCZEITQV2) g.GCZEITQV2 = s;
  fillPeriod("DTP4", "CHK4", g.GCZEITQV1);
  fillPeriod("DTP5", "CHK5", g.GCZEITQV2);

  // The exam number lengths live only in the registry; a missing or empty value is shown as "2".
  for (const auto& [field, value] : {std::pair{"SLE23", "PruefNrLaengeT1"}, std::pair{"SLE24", "PruefNrLaengeT2"}}) {
    const QString stored = GETREG_EINZELWERT(this, HKCU, QString(), QLatin1String(value), false);
    sle(this, field)->setText(stored.isEmpty() ? QStringLiteral("2") : stored);
  }
  chk(this, "CHK1")->setChecked(g.GLSTARTINFO);
  chk(this, "CHK2")->setChecked(g.GLDISPLAYNULL);
  chk(this, "CHK7")->setChecked(g.GLVISUAL);
  // Applies the current look to the dialog's controls; BUTTONCLICK makes the same call when CHK7
  // changes.
  VISUALCONTROL(this, controls(), 101, 102, QStringLiteral("TXT"), g.GLVISUAL);
  chk(this, "CHK8")->setChecked(g.GLWARNGRDAT);
  chk(this, "CHK9")->setChecked(g.GLWNDMOVE);
  chk(this, "CHK10")->setChecked(g.GLPWSTART);

  // May show a warning box while the dialog is being filled.
  staleTableWarning();

  for (const char* n : {"SLE10", "SLE16", "SLE17", "SLE18", "SLE19", "SLE20", "SLE21", "SLE22"}) markWritable(sle(this, n));
  // The comparison is exact on the text, so "C:/QV/" and "C:/QV" count as different paths and
  // enable both buttons.
  const bool elsewhere = txt(this, "TXT101")->text() != sle(this, "SLE1")->text();
  control(QStringLiteral("PSHRESETSERVER"))->setEnabled(elsewhere);
  control(QStringLiteral("PSHEXPLORER"))->setEnabled(elsewhere);
  // Save starts disabled; edits in the lower block, the trade list and the data path buttons
  // enable it.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  _LTURN = false;
  return true;
}

// Warns when the data file in the current data path was modified at a time other than the stored
// "UserDate" value. The file time is formatted as "yyyyMMdd HH:mm:ss" and compared as text.
// Nothing is shown when the registry value is empty, when the file is not found, or when its facts
// cannot be read.
void PFAD_WND::staleTableWarning() {
  const QString u = GETREG_EINZELWERT(this, HKCU, QString(), QStringLiteral("UserDate"), true);
  const QString file = os::findPath(PFADNAMEEX(G().GCDATENPFAD), QStringLiteral("Devudazi.DBF"));
  if (u.isEmpty() || file.isEmpty()) return;
  os::trust::Facts st;
  if (!os::factsOfPath(file, st, true)) return;
  const QDateTime t = QDateTime::fromSecsSinceEpoch(st.mtimeSec);
  const QString f = t.toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
  if (f == u) return;
  QApplication::beep();
  INFOBOX(this, QStringLiteral("Warnung und Hinweis"),
          QStringLiteral("Die im aktuell gewählten Pfad") + CRLF + G().GCDATENPFAD + CRLF +
              QStringLiteral("vorhandene Prüflingsdatenbank wurde zuletzt am ") + DTOC(t.date()) + u' ' +
              t.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" bearbeitet.") + CRLF +
              QStringLiteral("Gespeichert wurde auf diesem Rechner aber ein letztes Änderungsdatum vom ") +
              DTOC(STOD(u.left(8))) + u' ' + u.mid(9) + CRLF + CRLF +
              QStringLiteral("Prüfen Sie, ob eine passendere Datenbank vorliegt."));
}

// Opens a folder dialog at cStart. An empty or blank choice asks a question: yes returns an empty
// string and no returns cStart. A folder whose own name is "Neuer Ordner" in any case is refused,
// Save is disabled, and cStart is returned.
QString PFAD_WND::FOLDER(const QString& cStart) {
  desktop::FileRequest req;
  req.kind = desktop::FileRequest::Folder;
  req.caption = QStringLiteral("Daten-Pfad auswählen");
  req.directory = cStart;
  QString chosen = desktop::interaction().file(this, req);
  if (chosen.trimmed().isEmpty()) {
    return FRAGEBOX(this, QStringLiteral("Anfrage"),
                    QStringLiteral("Sie haben einen leeren oder unzulässigen Ordner ausgewählt.\r\nMöchten Sie den "
                                   "Eintrag löschen [JA] oder den vorherigen Ordner übernehmen [NEIN] ?"))
               ? QString()
               : cStart;
  }
  const QString last = FILENAME(PFADNAMEEX(chosen));
  // upperText makes the comparison case-independent, so "neuer ordner" is refused as well.
  if (base::upperText(last) == QLatin1String("NEUER ORDNER")) {
    control(QStringLiteral("PSHSAVE"))->setEnabled(false);
    INFOBOX(this, QStringLiteral("Problem"), last + CRLF + QStringLiteral("ist ein ungültiger Pfadname für den Datenpfad!"));
    return cStart;
  }
  while (chosen.endsWith(u' ')) chosen.chop(1);
  // Only trailing spaces are removed beforehand; leading spaces reach BACKSLASH2PFAD unchanged.
  return BACKSLASH2PFAD(chosen);
}

// Chooses a new data path for the lower block. Nothing is stored here; PSHSAVE does that.
void PFAD_WND::PSHPFAD1() {
  auto* field = sle(this, "SLE1");
  // _OLDDATENPATH is remembered before the field changes: the refusal below restores it, and
  // switchRun uses it as the source of the copy.
  _OLDDATENPATH = field->text();
  field->setText(FOLDER(field->text().trimmed()));
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
  // A link the program would not follow at the start is refused here, with
  // what the administrator must change, before anything is stored: the data
  // path itself, and its current period folder, which the start opens next.
  if (!PRUEFDATENPFADNAME(this, field->text()) || refusedChosenDataPath(this, field->text().trimmed())) {
    field->setText(_OLDDATENPATH);
    control(QStringLiteral("PSHSAVE"))->setEnabled(false);
    return;
  }
  // The copy is offered only when the path changed and the new folder holds neither of the two
  // table files. Choosing the same path, or a folder that already contains PRUEFER.DBF, leaves
  // CHK6 disabled and unchecked.
  const QString folder = PFADNAMEEX(field->text());
  const bool empty = !os::existsNoCase(folder, QStringLiteral("DEVUDAZI.DBF")) &&
                     !os::existsNoCase(folder, QStringLiteral("PRUEFER.DBF"));
  const bool fresh = field->text() != _OLDDATENPATH && empty;
  chk(this, "CHK6")->setEnabled(fresh);
  chk(this, "CHK6")->setChecked(fresh);
}

// Puts the installation path into the data path field. As with PSHPFAD1, the field only takes
// effect when Speichern runs switchRun.
void PFAD_WND::PSHRESETSERVER() {
  // The installation path is a choice like any other: refused here when the
  // start would refuse it.
  if (refusedChosenDataPath(this, txt(this, "TXT101")->text().trimmed())) return;
  sle(this, "SLE1")->setText(txt(this, "TXT101")->text());
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
  // The field now equals the installation path, so the button stays disabled until SETUP finds the
  // two paths differing again.
  control(QStringLiteral("PSHRESETSERVER"))->setEnabled(false);
}

// Fills fields and boxes with default values; nothing here is written to Globals or the registry.
// The font and print values take effect through Speichern.
void PFAD_WND::PSHVORGABE() {
  const std::pair<const char*, const char*> values[] = {{"SLE10", "ARIAL"}, {"SLE16", "100"}, {"SLE17", "150"},
                                                        {"SLE18", "200"},   {"SLE19", "100"}, {"SLE20", "55"},
                                                        {"SLE21", "35"},    {"SLE22", "28"}};
  for (const auto& [field, value] : values) sle(this, field)->setText(QLatin1String(value));
  sle(this, "SLE3")->setText(BACKSLASH2PFAD(QDir::homePath()) + QStringLiteral("QVSicherung/"));
  chk(this, "CHK1")->setChecked(true);
  // setChecked does not emit clicked, so these boxes change without BUTTONCLICK running.
  for (const char* n : {"CHK2", "CHK4", "CHK5", "CHK6"}) chk(this, n)->setChecked(false);
  // When the date actually changes, dateChanged runs DATETIMESELECTIONCHANGED, since _LTURN is not
  // set. With CHK4 and CHK5 cleared just above, that handler checks the "2018SO" period folder and
  // either stores it or rolls the picker back.
  controlAs<QDateEdit>(QStringLiteral("DTP4"))->setDate(QDate(2018, 1, 1));
  controlAs<QDateEdit>(QStringLiteral("DTP5"))->setDate(QDate(2018, 1, 1));
}

// The folder of a field opens in the file manager; an empty field opens the program folder.
static void openFolderOf(desktop::Window* w, const QString& folder) {
  openPath(w, folder.trimmed().isEmpty() ? G().GCPROGRAMMPFAD : folder.trimmed());
}

void PFAD_WND::PSHEXPLORER() { openFolderOf(this, sle(this, "SLE1")->text()); }
void PFAD_WND::PSHEXPLORERSETUP() { openFolderOf(this, txt(this, "TXT101")->text()); }
void PFAD_WND::PSHEXPLORERIMEX() { openFolderOf(this, txt(this, "TXT102")->text()); }
void PFAD_WND::PSHEXPLORERTEMP() { openFolderOf(this, sle(this, "SLE5")->text()); }

// ---- The upper block: every change is stored at once.

void PFAD_WND::PSHPFAD3() {
  // Upper block: a valid choice is shown, put into Globals and written to the registry at once. An
  // empty choice skips PFADPRUEF and is stored as empty.
  auto* field = sle(this, "SLE3");
  const QString previous = field->text();
  const QString chosen = FOLDER(previous.trimmed());
  if (!chosen.isEmpty() && !PFADPRUEF(this, chosen)) {
    // A backup folder that can neither be found nor made: the previous one stays.
    INFOBOX(this, QStringLiteral("Warnung"), QStringLiteral("Sicherungs-Pfad konnte nicht gefunden, bzw. angelegt werden !"));
    return;
  }
  field->setText(chosen);
  G().GCSICHPFAD = chosen;
  save(QStringLiteral("SichPath"), chosen);
}

// Whatever FOLDER returns is stored at once: a new path, the unchanged previous one, or an empty
// string.
void PFAD_WND::PSHPFAD2() {
  auto* field = txt(this, "TXT102");
  field->setText(FOLDER(field->text().trimmed()));
  G().GCIMEXPORTPFAD = field->text();
  save(QStringLiteral("IMExportPath"), field->text());
}

// The dialog opens at the temp path in use, not at the text shown in SLE5.
void PFAD_WND::PSHPFAD5() {
  const QString chosen = FOLDER(G().GCTEMPPFAD);
  if (chosen.isEmpty()) {
    // Cleared: the stored value empties, the run goes on with the folder the search finds.
    save(QStringLiteral("TempPath"), QString());
    // After the stored value is cleared, TEMPPATHREG determines the folder used for the rest of
    // the run, while the field is left empty.
    G().GCTEMPPFAD = TEMPPATHREG(this);
    save(QStringLiteral("TempPath"), QString());
    sle(this, "SLE5")->setText(QString());
    return;
  }
  // A choice equal to the current temp path skips the ownership test. Any other folder must pass
  // os::isSafeFolder; otherwise the box explains why and nothing changes.
  if (chosen != G().GCTEMPPFAD && !os::isSafeFolder(PFADNAMEEX(chosen))) {
    INFOBOX(this, QStringLiteral("Problem"),
            QStringLiteral("Der Ordner") + CRLF + chosen + CRLF +
                QStringLiteral("gehört nicht Ihnen allein oder andere dürfen darin schreiben.") + CRLF +
                QStringLiteral("Wählen Sie einen eigenen Ordner für die temporären Dateien."));
    return;
  }
  sle(this, "SLE5")->setText(chosen);
  G().GCTEMPPFAD = chosen;
  save(QStringLiteral("TempPath"), chosen);
}

// Lets the user pick a program file. An empty choice asks the question: yes returns an empty
// string and no returns current. A file that os::isExecutableFile rejects is reported, and current
// is returned. Callers store the result at once.
QString PFAD_WND::programChoice(const QString& caption, const QString& current, const QString& question) {
  desktop::FileRequest req;
  req.kind = desktop::FileRequest::Open;
  req.caption = caption;
  req.directory = current;
  req.filter = QStringLiteral("Programme (*)");
  const QString chosen = desktop::interaction().file(this, req);
  if (chosen.isEmpty()) return FRAGEBOX(this, QStringLiteral("Anfrage"), question) ? QString() : current;
  if (!os::isExecutableFile(chosen)) {
    INFOBOX(this, QStringLiteral("Problem"), chosen + CRLF + QStringLiteral("ist kein ausführbares Programm."));
    return current;
  }
  return chosen;
}

void PFAD_WND::PSHPFAD4() {
  const QString p = programChoice(QStringLiteral("Tabellen-Programm auswählen"), G().GCTABELLENPROG,
                                  QStringLiteral("Sie kein Programm zum Öffnen der Tabllen ausgewählt.\r\nMöchten Sie den "
                                                 "Eintrag löschen [JA] oder den vorherigen Ordner übernehmen [NEIN] ?"));
  // Whatever programChoice returned, including an unchanged or empty value, is shown, put into
  // Globals and written to the registry.
  sle(this, "SLE4")->setText(p);
  G().GCTABELLENPROG = p;
  save(QStringLiteral("TabellenProg"), p);
}

void PFAD_WND::PSHPFAD6() {
  const QString p = programChoice(QStringLiteral("Text-Programm auswählen"), G().GCTEXTPROG,
                                  QStringLiteral("Sie kein Programm zum Öffnen der Texte oder Protokolle ausgewählt.\r\n"
                                                 "Möchten Sie den Eintrag löschen [JA] oder den vorherigen Ordner "
                                                 "übernehmen [NEIN] ?"));
  sle(this, "SLE6")->setText(p);
  G().GCTEXTPROG = p;
  save(QStringLiteral("TextProg"), p);
}

// One handler for every upper-block check box. It reads the state the click produced, and each
// branch updates Globals and the registry at once.
void PFAD_WND::BUTTONCLICK(const QString& name) {
  Globals& g = G();
  const bool on = chk(this, name.toLatin1().constData())->isChecked();
  if (name == QLatin1String("CHK1")) {
    g.GLSTARTINFO = on;
    save(QStringLiteral("StartInfo"), onOff(on));
  } else if (name == QLatin1String("CHK2")) {
    g.GLDISPLAYNULL = on;
    save(QStringLiteral("DisplayNull"), onOff(on));
  } else if (name == QLatin1String("CHK7")) {
    g.GLVISUAL = on;
    save(QStringLiteral("Visual"), onOff(on));
    // The application's look changes at once.
    if (QStyle* style = QStyleFactory::create(on ? QStringLiteral("Fusion") : QStringLiteral("Windows")))
      QApplication::setStyle(style);
    // After the application style changes, the dialog's own controls are restyled to match.
    VISUALCONTROL(this, controls(), 101, 102, QStringLiteral("TXT"), on);
  } else if (name == QLatin1String("CHK8")) {
    g.GLWARNGRDAT = on;
    // Switching the warning off stores "FALSE-" followed by today's date in DTOC form, so the off
    // state is tied to the current day, as the message below says.
    save(QStringLiteral("WarnGrDat"), on ? QStringLiteral("TRUE") : QStringLiteral("FALSE-") + DTOC(base::today()));
    if (!on)
      INFOBOX(this, QStringLiteral("Hinweis"),
              QStringLiteral("Die Warnanzeige für zu alte Gewichtungsdaten wurde für den heutigen Tag ausgeschaltet.\r\n"
                             "Bedenken Sie, alle gespeicherten Werte der Erfassungsdialoge werden ggf. falsch berechnet."));
  } else if (name == QLatin1String("CHK9")) {
    g.GLWNDMOVE = on;
    save(QStringLiteral("WndMove"), onOff(on));
  } else if (name == QLatin1String("CHK10")) {
    // Switching off needs an installed check that returns true. Otherwise the box is set back to
    // checked. The explanatory message appears only when no check is installed.
    if (!on) {
      // Only who knows the start password may switch the protection off.
      if (!passwordCheck() || !passwordCheck()(this)) {
        chk(this, "CHK10")->setChecked(true);
        if (!passwordCheck())
          INFOBOX(this, QStringLiteral("Passwort"),
                  QStringLiteral("Der Passwortschutz kann nur nach Eingabe des Start-Passworts aufgehoben werden."));
        return;
      }
      g.GLPWSTART = false;
      save(QStringLiteral("PWStart"), onOff(false));
      // Turning the protection off also clears the stored "Ident" value, and the message reports
      // the password as deleted.
      save(QStringLiteral("Ident"), QString());
      INFOBOX(this, QStringLiteral("Hinweis"),
              QStringLiteral("Der Passwortschutz des Programms wurde aufgehoben, das Passwort wurde gelöscht."));
    } else {
      g.GLPWSTART = true;
      save(QStringLiteral("PWStart"), onOff(true));
    }
  } else if (name == QLatin1String("CHK4") || name == QLatin1String("CHK5")) {
    // The period comes from the picker's year and the box's new state: year 2023 with the box
    // checked gives "2023WI".
    const bool first = name == QLatin1String("CHK4");
    const QString period = QString::number(controlAs<QDateEdit>(first ? QStringLiteral("DTP4") : QStringLiteral("DTP5"))
                                               ->date().year()) +
                           (on ? QStringLiteral("WI") : QStringLiteral("SO"));
    // The season box takes its period without looking into its folder; a
    // folder that is a link is refused all the same, as the start refuses it.
    if (refusedPeriodFolderBox(this, g.GCDATENPFAD, period, QStringLiteral("Einstellung der Zeiträume"),
                               QStringLiteral("Der Zeitraum wurde nicht übernommen."))) {
      // On refusal the box goes back to its previous state; setChecked does not emit clicked, so
      // this does not re-enter the handler.
      chk(this, name.toLatin1().constData())->setChecked(!on);
      return;
    }
    chk(this, name.toLatin1().constData())->setText(seasonText(on));
    (first ? g.GCZEITQV1 : g.GCZEITQV2) = period;
    save(first ? QStringLiteral("ZeitQV1") : QStringLiteral("ZeitQV2"), period);
  }
}

// Checks the period built from the picker and its season box before storing it. The period is
// refused when its folder is a link or lacks "<period>/Liesmich.Txt" in the data path.
void PFAD_WND::DATETIMESELECTIONCHANGED(const QString& name) {
  Globals& g = G();
  const bool first = name == QLatin1String("DTP4");
  auto* picker = controlAs<QDateEdit>(name);
  QCheckBox* box = chk(this, first ? "CHK4" : "CHK5");
  QString& stored = first ? g.GCZEITQV1 : g.GCZEITQV2;
  const QString p = QString::number(picker->date().year()) + (box->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO"));
  // A period folder that is a link is refused as the start refuses it,
  // before its content is looked at.
  const bool linked = refusedPeriodFolderBox(this, g.GCDATENPFAD, p, QStringLiteral("Einstellung der Zeiträume"),
                                             QStringLiteral("Der Zeitraum wurde nicht übernommen."));
  if (linked || !os::existsNoCase(PFADNAMEEX(g.GCDATENPFAD), p + QStringLiteral("/Liesmich.Txt"))) {
    // The rollback sets the picker again, so _LTURN is raised around it to keep dateChanged from
    // re-entering. The previous value of _LTURN is restored afterwards rather than cleared.
    const bool was = _LTURN;
    _LTURN = true;
    picker->setDate(QDate(stored.left(4).toInt(), 1, 1));
    box->setChecked(stored.endsWith(QLatin1String("WI")));
    _LTURN = was;
    // The refusal box has already been shown for a linked folder, so the second message appears
    // only when the folder or file is missing.
    if (!linked)
      INFOBOX(this, QStringLiteral("Einstellung der Zeiträume"),
              QStringLiteral("Der Pfad für ") + (first ? QStringLiteral("QV1") : QStringLiteral("QV2")) +
                  QStringLiteral(" ist nicht vorhanden oder enthält keine Wichtungen."));
  }
  // The stored period is rebuilt from the controls in both cases. After a rollback it comes back
  // to the old value: with "2022SO" stored and 2024 picked without a folder, "2022SO" is written
  // again.
  stored = QString::number(picker->date().year()) + (box->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO"));
  save(first ? QStringLiteral("ZeitQV1") : QStringLiteral("ZeitQV2"), stored);
}

// Handles typing in the lower-block fields and in the two exam number length fields.
void PFAD_WND::EDITCHANGE(const QString& name) {
  if (_LTURN) return;
  // The length fields belong to the upper block and are stored at once. Their validator admits a
  // single digit or nothing, so n ranges from 0 to 9; an empty field gives 0. For "7", both boxes
  // appear, the field is reset to "2", and that second pass stores "2".
  if (name == QLatin1String("SLE23") || name == QLatin1String("SLE24")) {
    const bool first = name == QLatin1String("SLE23");
    auto* field = controlAs<QLineEdit>(name);
    INFOBOX(this, QStringLiteral("Wichtiger Hinweis"),
            QStringLiteral("Die neue Eingabe >") + field->text() + QStringLiteral("< wird für Teil ") +
                (first ? u'1' : u'2') + QStringLiteral(" als Standard gespeichert.") + CRLF +
                QStringLiteral("Bei erneuter Speicherung eines Prüflings wird die zugehörige Prüfnummer auf diese Länge "
                               "gesetzt."));
    const int n = field->text().toInt();
    if (n < 1 || n > 5) {
      INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("nur 1 bis 5 erlaubt"));
      field->setText(QStringLiteral("2"));  // runs this handler once more
      return;
    }
    save(first ? QStringLiteral("PruefNrLaengeT1") : QStringLiteral("PruefNrLaengeT2"), field->text());
    return;
  }
  // The last two characters of the name give its number: "SLE16" gives 16. The fields wired to
  // this handler are SLE10 and SLE16 to SLE22, all of which enable Save.
  const int number = name.right(2).toInt();
  if (name.startsWith(QLatin1String("SLE")) && number >= 10 && number <= 22)
    control(QStringLiteral("PSHSAVE"))->setEnabled(true);
}

// Choosing a trade only warns and enables Save; the trade is stored by saveRun, and PSHCANCEL asks
// about it when it is left unsaved.
void PFAD_WND::LISTBOXSELECT() {
  auto* trades = controlAs<QComboBox>(QStringLiteral("CB1"));
  QString addition;
  // The index is 0-based, so the added note appears from the sixth entry of the list onward.
  if (trades->currentIndex() + 1 > 5)
    addition = CRLF + CRLF + QStringLiteral("Das Programm ist für den Fachbereich '") + trades->currentText() +
               QStringLiteral("' nur eingeschränkt geeignet.") + CRLF +
               QStringLiteral("Für diesen Fachbereich gibt es keine gestreckte Davuzodizavirur !");
  INFOBOX(this, QStringLiteral("Wichtiger Hinweis"),
          QStringLiteral("Wechseln Sie niemals den Fachbereich, wenn Sie bereits Prüflinge erfasst und bewertet haben.\r\n"
                         "Die Gruppendefinitionsdateien mit ihren unterschiedlichen Wichtungen passen nicht mehr zu den "
                         "Daten der Prüflinge.\r\nInstallieren Sie das Programm für jeden Fachbereich in einem eigenen "
                         "Verzeichnis !") +
              addition);
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
}

// ---- Abbrechen

// The trade warning comes up the moment a trade is chosen, so a quick click
// on "Speichern" right after the choice lands on the box, not on the button.
// A trade chosen in the list but not saved therefore never goes silently:
// leaving the window asks whether it is to be saved.
void PFAD_WND::PSHCANCEL() {
  auto* trades = controlAs<QComboBox>(QStringLiteral("CB1"));
  // findText returns -1 for typed text not in the list, which makes chosen 0; such text is not
  // asked about.
  const int chosen = trades->findText(trades->currentText(), Qt::MatchExactly) + 1;
  const int stored = G().GCBERUF.toInt();
  if (chosen >= 1 && chosen != stored) {
    // The stored number is shown as its list entry when it lies within the list; otherwise the raw
    // stored text is shown.
    const QString storedName =
        stored >= 1 && stored <= G().GABERUFE.size() ? G().GABERUFE.at(stored - 1) : G().GCBERUF;
    const int answer = desktop::interaction().message(
        this, QStringLiteral("Fachbereich nicht gespeichert"),
        QStringLiteral("Der gewählte Fachbereich >") + trades->currentText() +
            QStringLiteral("< ist noch nicht gespeichert; es gilt weiterhin >") + storedName +
            QStringLiteral("<.\r\nSoll der gewählte Fachbereich jetzt gespeichert werden?\r\n"
                           "(Ja = speichern, Nein = verwerfen und schließen, Abbrechen = im Fenster bleiben)"),
        desktop::Style::YesNoCancel | desktop::Style::IconQuestion);
    // Yes saves and closes only when the trade was actually stored. No closes without saving.
    // Cancel, or any other answer, keeps the window open.
    if (answer == desktop::Yes) {
      PSHSAVE();
      if (G().GCBERUF.toInt() != chosen) return;  // not saved: its box has said why
    } else if (answer != desktop::No) {
      return;
    }
  }
  ENDDIALOG(2);
}

// ---- Speichern

void PFAD_WND::PSHSAVE() {
  // Save is disabled before dispatching; the paths inside switchRun and saveRun that fail either
  // re-enable it or refill the dialog. A changed data path takes precedence: switchRun ends in
  // SETUP, which replaces unsaved font, print and trade entries with their stored values.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  const QString target = sle(this, "SLE1")->text().trimmed();
  if (target != G().GCDATENPFAD)
    switchRun(target);
  else
    saveRun();
}

// Order matters: link refusal first, then the optional copy, and only after a complete copy is the
// path adopted, the derived paths rebuilt, the registry written, and the tables checked.
void PFAD_WND::switchRun(const QString& target) {
  Globals& g = G();
  // However the path came into the field: a refused link is never stored.
  if (refusedChosenDataPath(this, target)) {
    sle(this, "SLE1")->setText(g.GCDATENPFAD);
    chk(this, "CHK6")->setChecked(false);
    return;
  }
  if (chk(this, "CHK6")->isChecked()) {
    // The source is the path remembered by PSHPFAD1. Every refusal below puts it back into the
    // field.
    const QString source = _OLDDATENPATH;
    const QString folder = PFADNAMEEX(source);
    // The upper-cased source must contain "/DATEN" and both table files: "C:/QV/Daten/" gives
    // "C:/QV/DATEN/" and passes when the files are present.
    const bool valid = base::upperText(source).contains(QStringLiteral("/DATEN")) &&
                       os::existsNoCase(folder, QStringLiteral("DEVUDAZI.DBF")) &&
                       os::existsNoCase(folder, QStringLiteral("PRUEFER.DBF"));
    if (!valid) {
      INFOBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Der Quellpfad enthält keine gültigen Daten!\r\nBitte zuerst auf einen gültigen Pfad wechseln."));
      sle(this, "SLE1")->setText(source);
      return;
    }
    // A target inside the source would receive a copy of a tree that itself contains the target,
    // so it is refused.
    if (insideFolder(target, source)) {
      INFOBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Der neue Datenpfad") + CRLF + target + CRLF +
                  QStringLiteral("liegt im bisherigen Datenpfad und kann nicht dessen Kopie aufnehmen."));
      sle(this, "SLE1")->setText(source);
      return;
    }
    if (!FRAGEBOX(this, QStringLiteral("Hinweis"),
                  QStringLiteral("Alle Dateien des ursprünglichen Datenpfades") + CRLF + source + CRLF +
                      QStringLiteral("mitsamt den Unterverzeichnissen und deren Inhalt werden in den Pfad") + CRLF +
                      target + CRLF + QStringLiteral("kopiert.") + CRLF +
                      QStringLiteral("Der freie Speicherplatz wird vorher geprüft, jede Kopie mit dem Original "
                                     "verglichen.") +
                      CRLF + CRLF + QStringLiteral("Vorgang ausführen ?"))) {
      sle(this, "SLE1")->setText(source);
      return;
    }
    // The plan for the whole tree is built first. A planning failure is returned as it is, without
    // copying. copyWhileHeld wraps the run of the plan.
    const os::OpResult r = copyWhileHeld(this, source, tables::CopyRoad::DataPathCopy, [&] {
      os::OpResult planned;
      const os::CopyPlan plan = os::planTree(folder, PFADNAMEEX(target), planned);
      return planned.ok ? runCopy(this, plan, QStringLiteral("Datenpfad kopieren"), source) : planned;
    });
    if (!r.ok) {
      // Nothing is switched over to a copy that is not whole.
      INFOBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Der Datenpfad wurde nicht gewechselt, weil das Kopieren nach") + CRLF + target + CRLF +
                  QStringLiteral("nicht vollständig gelungen ist:") + CRLF + CRLF + copyFailureText(r));
      sle(this, "SLE1")->setText(source);
      return;
    }
  }
  chk(this, "CHK6")->setEnabled(false);
  g.GCDATENPFAD = target;
  // The folder the new data path leads to is held from here on.
  os::reopenDataRoot();
  // The parts are joined without a separator, so the data path is expected to end in a slash:
  // "C:/QV/Daten/" with the period "2023WI" gives "C:/QV/Daten/2023WI/Tabellen/".
  g.GCTABPFAD = g.GCDATENPFAD + ZEITRAUM().left(6) + QStringLiteral("/Tabellen/");
  // What the start-up derives from the data path follows it.
  g.GCSTRUKTURPFAD = g.GCDATENPFAD + QStringLiteral("Struktur/");
  TREIBERWAHL();
  // Only the paths and the session time are written here; font, print and trade entries are not
  // stored by a path switch.
  SAVEREGISTRY(this, HKCU, QString(),
               {{QStringLiteral("InstallPath"), txt(this, "TXT101")->text()},
                {QStringLiteral("UserPath"), g.GCDATENPFAD},
                {QStringLiteral("TabPath"), g.GCTABPFAD},
                {QStringLiteral("LastSession"), base::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))}});
  chk(this, "CHK6")->setChecked(false);
  // When the table check fails after the switch, the dialog ends, GLBEENDEN is set, and the main
  // window is asked to close, so the program stops on the new path.
  if (!DAT_PRUEF(this)) {
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Der Server-Pfad wurde gewechselt !\r\nDas Programm wird jetzt beendet, weil die "
                           "Datei-Integritätsprüfung Fehler ermittelt hat.\r\nBitte starten Sie das Programm neu."));
    ENDDIALOG(2);
    g.GLBEENDEN = true;
    if (QWidget* main = desktop::widgetOf(owner())) main->close();
    return;
  }
  // The main window title shows the new path only when the owner has a widget and GETSHELL returns
  // true.
  if (QWidget* main = desktop::widgetOf(owner()); main && GETSHELL(this))
    main->setWindowTitle(g.GCTITEL + QStringLiteral(" * Version ") + g.GCVERSION + QStringLiteral(" * aktueller Pfad = ") +
                         g.GCDATENPFAD);
  // Refilling reads everything back from the new path's settings and recomputes which buttons are
  // enabled.
  SETUP();
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
}

// Stores the lower block when the data path has not changed, writing all its registry values in
// one call.
void PFAD_WND::saveRun() {
  Globals& g = G();
  auto* trades = controlAs<QComboBox>(QStringLiteral("CB1"));
  // The trade is taken from the text, not the index, so a typed name must match a list entry
  // exactly; otherwise nothing is stored and Save is enabled again.
  const int trade = trades->findText(trades->currentText(), Qt::MatchExactly) + 1;
  if (trade < 1 || trade > g.GABERUFE.size()) {
    INFOBOX(this, QStringLiteral("Fehler"),
            QStringLiteral("Die Fachrichtung >") + trades->currentText() +
                QStringLiteral("< steht nicht in der Liste.\r\nBitte wählen Sie eine Fachrichtung aus der Liste. Es "
                               "wurde nichts gespeichert."));
    control(QStringLiteral("PSHSAVE"))->setEnabled(true);
    return;
  }
  // Numbers are read with toInt, so an empty field is stored as 0.
  auto number = [this](const char* n) { return sle(this, n)->text().toInt(); };
  g.GCTABPFAD = BACKSLASH2PFAD(sle(this, "SLE2")->text().trimmed());
  QString font = sle(this, "SLE10")->text();
  while (font.endsWith(u' ')) font.chop(1);
  g.GCSCHRIFT = base::upperText(font);
  g.GNRANDOBEN = number("SLE16");
  g.GNRANDUNTEN = number("SLE17");
  g.GNRANDLINKS = number("SLE18");
  g.GNRANDRECHTS = number("SLE19");
  g.GNSCHRIFT1 = number("SLE20");
  g.GNSCHRIFT2 = number("SLE21");
  g.GNSCHRIFT3 = number("SLE22");
  g.GCBERUF = QString::number(trade);
  SAVEREGISTRY(this, HKCU, QString(),
               {{QStringLiteral("InstallPath"), txt(this, "TXT101")->text()},
                {QStringLiteral("UserPath"), g.GCDATENPFAD},
                {QStringLiteral("TabPath"), g.GCTABPFAD},
                {QStringLiteral("SName"), g.GCSCHRIFT},
                {QStringLiteral("OSR"), QString::number(g.GNRANDOBEN)},
                {QStringLiteral("USR"), QString::number(g.GNRANDUNTEN)},
                {QStringLiteral("LSR"), QString::number(g.GNRANDLINKS)},
                {QStringLiteral("RSR"), QString::number(g.GNRANDRECHTS)},
                {QStringLiteral("SG1"), QString::number(g.GNSCHRIFT1)},
                {QStringLiteral("SG2"), QString::number(g.GNSCHRIFT2)},
                {QStringLiteral("SG3"), QString::number(g.GNSCHRIFT3)},
                {QStringLiteral("Beruf"), g.GCBERUF},
                {QStringLiteral("LastSession"), base::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))}});
  // SETUP refills the dialog from what was just stored and disables Save, so the dialog shows the
  // stored state before the confirmation appears.
  SETUP();
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  // The window stays open, refilled with what was stored: a word says that it was.
  INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Die Einstellungen wurden gespeichert."));
}

} // namespace qv
