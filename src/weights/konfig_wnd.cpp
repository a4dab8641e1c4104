/*
 * Shows a dialog for editing a weight table of five groups of rows, their group names and weights,
 * and two conversation percentages, chosen by period, part, variant and trade. The constructor
 * builds the widgets from a control table and wires every field and button. SETUP finds or creates
 * the table file, fills the fields, and records which table is loaded. While it fills, _LLOAD
 * keeps the fill from counting as an edit; afterwards _LCHANGE marks unsaved edits, and actions
 * that would replace the fields give a notice first. PERIODCHANGE enables saving when the loaded
 * fields would go to another period's file, and PSHSAVE writes the fields and loads the saved
 * table again.
 */
#include "weights/konfig_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/context.h"
#include "grading/weightfiles.h"
#include "grading/weights.h"
#include "maintenance/shellhooks.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "settings/tradefiles.h"
#include "tables/dat_wnd.h"
#include "tables/datpruef.h"
#include "weights/grouplist.h"
#include "weights/periodfolders.h"
#include "weights/tasktable.h"
#include "weights/windowprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

namespace qv {

using desktop::ControlKind;
using desktop::ControlSpec;
using desktop::ControlTable;
namespace CS = desktop::ControlStyle;
using namespace weights;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Builds the object name the field is found by, so field 16 is "SLE16"; sle() looks fields up
// through the same name.
QString sleName(int n) { return QStringLiteral("SLE") + QString::number(n); }

// One group box with its five rows, the name and the weight field.
void addGroup(ControlTable& t, int box, const QString& title, int x, int y, int firstField, int nameId, int weightId,
              int labelId, const QString& label) {
  // The box takes id box and its fifteen row fields take box+1 to box+15, so group 1 at 100 uses
  // 101 to 115 and group 2 starts at 116.
  t.push_back({QString(), box, ControlKind::Group, x, y, 170, 95, title, 0, {}});
  t.push_back({QString(), 0, ControlKind::Text, x + 6, y + 9, 26, 8, QStringLiteral("UG"), CS::AlignCenter, {}});
  t.push_back({QString(), 0, ControlKind::Text, x + 36, y + 9, 96, 8, QStringLiteral("Bezeichnung"), 0, {}});
  t.push_back({QString(), 0, ControlKind::Text, x + 136, y + 9, 28, 8, QStringLiteral("%"), CS::AlignCenter, {}});
  for (int r = 0; r < 5; ++r) {
    // Each row holds three consecutive fields (UG, name, percent); for group 1, row 0 is 1, 2 and
    // 3 and row 4 is 13, 14 and 15.
    const int n = firstField + 3 * r;
    const int ry = y + 18 + 12 * r;
    t.push_back({sleName(n), box + 1 + 3 * r, ControlKind::Custom, x + 6, ry, 26, 11, QString(), 0,
                 [](QWidget* parent) { return new SLETABELLE(parent); }});
    t.push_back({sleName(n + 1), box + 2 + 3 * r, ControlKind::Edit, x + 36, ry, 96, 11, QString(), 0, {}});
    t.push_back({sleName(n + 2), box + 3 + 3 * r, ControlKind::Edit, x + 136, ry, 28, 11, QString(), 0, {}});
  }
  // Recovers the group from the first field number, e.g. 46 gives (45)/15+1 = 4.
  const int group = (firstField - 1) / 15 + 1;
  t.push_back({QString(), labelId, ControlKind::Text, x + 6, y + 81, 28, 8, label, 0, {}});
  t.push_back({sleName(groupNameField(group)), nameId, ControlKind::Edit, x + 36, y + 79, 96, 11, QString(), 0, {}});
  t.push_back(
      {sleName(groupWeightField(group)), weightId, ControlKind::Edit, x + 136, y + 79, 28, 11, QString(), 0, {}});
}

// The widgets buildControls makes from this table are found later only by their names, so renaming
// an SLE, TXT, CHK, CB, DTP or PSH entry breaks the lookups in the methods below.
ControlTable konfigControls() {
  ControlTable t;
  // The five groups start at fields 1, 16, 31, 46 and 61 and so fill 1 to 75; the talks take 76
  // and 77.
  addGroup(t, 100, QStringLiteral("Gruppe 1"), 5, 2, 1, 213, 212, 211, QStringLiteral("Text"));
  addGroup(t, 116, QStringLiteral("Gruppe 2"), 180, 2, 16, 215, 214, 216, QStringLiteral("Text"));
  addGroup(t, 132, QStringLiteral("Gruppe 3"), 5, 99, 31, 218, 219, 217, QStringLiteral("Text"));
  addGroup(t, 148, QStringLiteral("Gruppe 4"), 180, 99, 46, 221, 222, 220, QStringLiteral("Gruppe"));
  addGroup(t, 164, QStringLiteral("Gruppe 5"), 5, 196, 61, 224, 223, 225, QStringLiteral("Gruppe"));
  t.append({
      {QString(), 180, ControlKind::Group, 180, 196, 170, 46, QStringLiteral("situative Gesprächsphasen % (nur Teil1)"),
       0, {}},
      {QString(), 201, ControlKind::Text, 188, 212, 60, 8, QStringLiteral("1. Gespräch"), 0, {}},
      {QStringLiteral("SLE76"), 181, ControlKind::Edit, 252, 210, 30, 11, QString(), 0, {}},
      {QString(), 202, ControlKind::Text, 188, 226, 60, 8, QStringLiteral("2. Gespräch"), 0, {}},
      {QStringLiteral("SLE77"), 182, ControlKind::Edit, 252, 224, 30, 11, QString(), 0, {}},
      // Where part 2 finds its professional discussion: the grading takes
      // row n of group 1, n its number of rows with a weight.
      {QStringLiteral("TXT105"), 242, ControlKind::Text, 182, 250, 166, 32,
       QStringLiteral("Teil 2: Das Fachgespräch muss die letzte Zeile der Gruppe 1 mit einem Gewicht (%) sein, "
                      "ohne leere Zeile davor."),
       CS::WordWrap, {}},

      {QString(), 237, ControlKind::Group, 355, 2, 161, 289, QStringLiteral("Ordner und Datei-Bearbeitung"), 0, {}},
      {QString(), 205, ControlKind::Text, 361, 14, 150, 8, QStringLiteral("aktuelle Datei"), 0, {}},
      {QStringLiteral("TXT101"), 206, ControlKind::Text, 361, 23, 150, 30, QString(), CS::WordWrap, {}},
      wrapButton(QStringLiteral("PSHJAHRESORDNER"), 236, 361, 57, 150, 20,
                 QStringLiteral("neuen Ordner für Prüfunggszeitraum erstellen")),
      {QString(), 232, ControlKind::Text, 361, 82, 45, 8, QStringLiteral("Datei-Datum"), 0, {}},
      {QStringLiteral("TXT102"), 231, ControlKind::Text, 410, 81, 100, 10, QString(), 0, {}},
      {QString(), 234, ControlKind::Text, 361, 95, 45, 8, QStringLiteral("Datei-Zeit"), 0, {}},
      {QStringLiteral("TXT103"), 235, ControlKind::Text, 410, 94, 100, 10, QString(), 0, {}},
      {QStringLiteral("PSHINFO"), 228, ControlKind::Button, 361, 110, 73, 14, QStringLiteral("Datei-Info"), 0, {}},
      {QStringLiteral("PSHREORG"), 227, ControlKind::Button, 438, 110, 73, 14, QStringLiteral("Reorganisation"), 0, {}},
      wrapButton(QStringLiteral("PSHCLEAR"), 210, 361, 127, 73, 20, QStringLiteral("Eingabefelder leeren")),
      wrapButton(QStringLiteral("PSHSTANDARD"), 226, 438, 127, 73, 20, QStringLiteral("Gruppen-Standard")),
      {QString(), 207, ControlKind::Text, 361, 152, 150, 18, QStringLiteral("Elektroniker/in der Fachrichtung auswählen"),
       CS::WordWrap, {}},
      {QStringLiteral("CB1"), 208, ControlKind::Combo, 361, 171, 150, 12, QString(), 0, {}},
      {QString(), 200, ControlKind::Text, 361, 190, 40, 8, QStringLiteral("Zeitraum"), 0, {}},
      {QStringLiteral("DTP1"), 203, ControlKind::Date, 405, 188, 50, 12, QString(), 0, {}},
      {QStringLiteral("CHK1"), 229, ControlKind::Check, 361, 205, 150, 10, QStringLiteral("SOMMER [W]"), 0, {}},
      {QStringLiteral("CHK2"), 230, ControlKind::Check, 361, 217, 150, 10, QStringLiteral("Davuzodizavirur Teil 1  [2]"),
       0, {}},
      {QStringLiteral("CHK3"), 233, ControlKind::Check, 361, 229, 150, 10, QStringLiteral("Verordnung vom Juli 2008"),
       CS::Disabled, {}},
      wrapButton(QStringLiteral("PSHHOLE"), 204, 361, 242, 150, 20,
                 QStringLiteral("Hole Gruppendatei aus dem gewählten Zeitraum")),

      {QString(), 239, ControlKind::Text, 5, 296, 150, 8, QStringLiteral("Aktuell in der Bearbeitung befindliche Datei"),
       0, {}},
      {QStringLiteral("TXT104"), 238, ControlKind::Text, 160, 294, 356, 12, QString(), CS::VCenter, {}},
      {QStringLiteral("PSHDRUCK"), 209, ControlKind::Button, 5, 312, 60, 24, QStringLiteral("Drucken"), 0, {}},
      wrapButton(QStringLiteral("PSHKONFIGLISTE"), 240, 70, 312, 70, 24, QStringLiteral("Konfigurations-Liste")),
      {QString(), 241, ControlKind::Text, 146, 320, 160, 8, QStringLiteral("Tabellen durch Dopelklick auf UG erstellen"),
       0, {}},
      {QStringLiteral("PSHSAVE"), 184, ControlKind::Button, 380, 312, 64, 24, QStringLiteral("Speichern"), CS::Disabled,
       {}},
      {QStringLiteral("PSHCANCEL"), 183, ControlKind::Button, 450, 312, 64, 24, QStringLiteral("Ende"), 0, {}},
  });
  return t;
}

// Limits, alignment and input of the 87 fields.
void shapeField(QLineEdit* e, int n) {
  // Fields 1 to 75 follow the row pattern: n%3==1 is the UG column (5 chars, centred), n%3==2 the
  // name (25, left), n%3==0 the percent (6, centred). From 78 on, even fields are group names and
  // odd ones weights; 76 and 77 keep the default. E.g. 14 gives a 25-char name field, 78 a group
  // name, 79 a weight.
  int limit = 6;
  bool centred = true;
  if (n <= 75 && n % 3 == 1) limit = 5;
  else if (n <= 75 && n % 3 == 2) limit = 25, centred = false;
  else if (n >= 78 && n % 2 == 0) limit = kGroupNameLength, centred = false;
  e->setMaxLength(limit);
  e->setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
  markWritable(e);
}

// Default names PSHSTANDARD writes: five for part 1, four for part 2.
const QStringList kStandard1 = {QStringLiteral("Planung"), QStringLiteral("Montage"), QStringLiteral("Sicherheit"),
                                QStringLiteral("Fehlersuche"), QStringLiteral("Übergabe")};
const QStringList kStandard2 = {QStringLiteral("Arbeitsauftrag"), QStringLiteral("Systementwurf"),
                                QStringLiteral("Fu/Sys-Analyse"), QStringLiteral("WiSo")};

} // namespace

KONFIG_WND::KONFIG_WND(Window* owner)
    : Dialog(owner, QStringLiteral("KONFIG_WND"), QStringLiteral("Konfiguration der Gruppen"), QSize(521, 343)) {
  buildControls(konfigControls());
  for (int n = 1; n <= kWeightFields; ++n) {
    QLineEdit* e = sle(n);
    shapeField(e, n);
    // textChanged also fires on setText, so PSHCLEAR and PSHSTANDARD count as edits; SETUP raises
    // _LLOAD so that its own fill does not.
    connect(e, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
    // Return and the arrow keys move between the fields.
    connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    // Routes key presses to eventFilter, which moves focus on the up and down arrows.
    e->installEventFilter(this);
  }
  // The conversation weights take digits only.
  for (int n : {76, 77}) {
    // textEdited fires only on user input, so the setText here does not call itself again; typing
    // "1a2" leaves "12".
    connect(sle(n), &QLineEdit::textEdited, this, [e = sle(n)](const QString& t) {
      QString digits;
      for (QChar c : t)
        if (c.isDigit()) digits += c;
      if (digits != t) e->setText(digits);
    });
  }
  // The four labels only show values and get the white value-box look.
  for (const char* name : {"TXT101", "TXT102", "TXT103", "TXT104"})
    valueBox(controlAs<QLabel>(QLatin1String(name)), G().GOBRUSHWEISS);
  auto* dtp = controlAs<QDateEdit>(QStringLiteral("DTP1"));
  // Only the year is shown; SETUP always sets January 1 of the period's year, and chosenPeriod
  // reads the year back.
  dtp->setDisplayFormat(QStringLiteral("yyyy"));
  dtp->setCalendarPopup(false);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Beenden - Fenster schließen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("Speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), DRUCKEN(),
                   QStringLiteral("Liste der Gruppen drucken"));
  const std::pair<const char*, const char*> tips[] = {
      {"PSHCLEAR", "alle Eingabefelder der aktuell gewählten Datei leeren"},
      {"PSHSTANDARD", "Eintrag der Standardwerte in die Gruppen"},
      {"PSHREORG", "Reorganisieren der Datei-Struktur"},
      {"PSHINFO", "Informationen zur Dateistruktur"},
      {"PSHKONFIGLISTE", "erzeugt eine Liste der aktuellen Wichtungs-Gruppen und -Tabellen im CSV-Format"}};
  for (const auto& [name, tip] : tips) control(QLatin1String(name))->setToolTip(QString::fromUtf8(tip));

  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHHOLE"), [this] { PSHHOLE(); });
  onClick(QStringLiteral("PSHCLEAR"), [this] { PSHCLEAR(); });
  onClick(QStringLiteral("PSHSTANDARD"), [this] { PSHSTANDARD(); });
  onClick(QStringLiteral("PSHREORG"), [this] { PSHREORG(); });
  onClick(QStringLiteral("PSHINFO"), [this] { PSHINFO(); });
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHJAHRESORDNER"), [this] { PSHJAHRESORDNER(); });
  onClick(QStringLiteral("PSHKONFIGLISTE"), [this] { PSHKONFIGLISTE(); });
  // clicked fires only on user clicks and not on setChecked, so showPart and SETUP can set the
  // boxes without entering BUTTONCLICK.
  for (const char* box : {"CHK1", "CHK2", "CHK3"}) {
    const QString name = QLatin1String(box);
    connect(controlAs<QCheckBox>(name), &QCheckBox::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  // activated fires only on a user choice, not on setCurrentIndex.
  connect(controlAs<QComboBox>(QStringLiteral("CB1")), &QComboBox::activated, this, [this] { LISTBOXSELECT(); });
  // dateChanged fires on any change, which is why SETUP blocks it while it shows the loaded year.
  connect(dtp, &QDateEdit::dateChanged, this, [this] { PERIODCHANGE(); });
  POSTINIT(this, QStringLiteral("Konfig"));
}

// Down and Up move focus and return whether it moved, which consumes the key. Every other event
// goes on to the dialog's own filter.
bool KONFIG_WND::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down) return focusNextChild();
    if (key == Qt::Key_Up) return focusPreviousChild();
  }
  return Dialog::eventFilter(watched, event);
}

QLineEdit* KONFIG_WND::sle(int n) const { return controlAs<QLineEdit>(sleName(n)); }

// Slot n of the result holds field n, so index 0 is never written.
WeightFields KONFIG_WND::fields() const {
  WeightFields f;
  for (int n = 1; n <= kWeightFields; ++n) f[size_t(n)] = sle(n)->text();
  return f;
}

bool KONFIG_WND::part2() const { return controlAs<QCheckBox>(QStringLiteral("CHK2"))->isChecked(); }
bool KONFIG_WND::variantA() const { return controlAs<QCheckBox>(QStringLiteral("CHK3"))->isChecked(); }

// Builds the period from the year and the season box, e.g. 2024 with CHK1 checked gives "2024WI".
// SETUP maps it back: anything but "SO" checks the box.
QString KONFIG_WND::chosenPeriod() const {
  return QString::number(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year()) +
         (controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO"));
}

// Edits made while SETUP fills the fields are ignored; any other change marks the fields unsaved
// and enables saving.
void KONFIG_WND::EDITCHANGE() {
  if (_LLOAD) return;
  _LCHANGE = true;
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
}

// Clearing _LCHANGE after the notice means it is given once: repeating the same action goes ahead,
// and save stays enabled for the pending edits.
void KONFIG_WND::unsavedNotice() {
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Es wurden Änderungen in den Eingabefeldern durchgeführt !") + kCrLf +
              QStringLiteral("Bitte speichern Sie erst die aktuellen Daten."));
  control(QStringLiteral("PSHSAVE"))->setEnabled(true);
  _LCHANGE = false;
}

// Fields 61 to 77 are group 5 and the two talks; 86 and 87 are locked with them. Part 2 greys and
// empties them, so a part 2 save writes them blank; part 1 makes them yellow and editable again.
void KONFIG_WND::setPart2Fields(bool p2) {
  QVector<int> locked;
  for (int n = 61; n <= 77; ++n) locked << n;
  locked << 86 << 87;
  for (int n : locked) {
    QLineEdit* e = sle(n);
    e->setReadOnly(p2);
    e->setEnabled(!p2);
    desktop::setBackground(e, p2 ? G().GOBRUSHGRAU : G().GOBRUSHGELB);
    if (p2) e->clear();
  }
}

// Loads the table for a period, or for the current period if the argument is empty, and returns
// false when no table is loaded. Part, variant and trade come from the boxes and _CBERUF, not from
// the argument.
bool KONFIG_WND::SETUP(const QString& cPeriodIn) {
  QString cPeriod = cPeriodIn;
  auto* dtp = controlAs<QDateEdit>(QStringLiteral("DTP1"));
  if (cPeriod.isEmpty()) {
    // The first call passes no period, so it takes the first six characters of ZEITRAUM() and
    // limits the year box from the year in GCZEITQV1 (1990 if that is not a positive number) to
    // 730 days ahead.
    cPeriod = ZEITRAUM().left(6);
    const int firstYear = G().GCZEITQV1.left(4).toInt();
    dtp->setDateRange(QDate(firstYear > 0 ? firstYear : 1990, 1, 1), base::today().addDays(730));
  }
  // A period folder that is a link is named as such first: its tables are
  // not missing, they are not read.
  if (refusedPeriodFolderBox(this, G().GCDATENPFAD, cPeriod, QStringLiteral("Zeitraum-Ordner"), QString())) return false;
  if (cPeriodIn.isEmpty()) weights::PRUEFZEITRAUM(this, cPeriod);
  // Each load sets GLWISOFREI to false and disables save until fields change.
  G().GLWISOFREI = false;
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  {
    // Showing the period to load is no choice of the user's.
    const QSignalBlocker quiet(dtp);
    dtp->setDate(QDate(cPeriod.left(4).toInt(), 1, 1));
  }
  auto* season = controlAs<QCheckBox>(QStringLiteral("CHK1"));
  // "2024SO" leaves the box unchecked with the summer label; any other season text checks it.
  season->setChecked(cPeriod.mid(4, 2) != QLatin1String("SO"));
  season->setText(season->isChecked() ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
  // Only the first load takes the global trade; afterwards the trade chosen in this window stays.
  if (_CBERUF.isEmpty()) _CBERUF = G().GCBERUF;
  auto* cb = controlAs<QComboBox>(QStringLiteral("CB1"));
  {
    const QSignalBlocker quiet(cb);
    cb->clear();
    cb->addItems(G().GABERUFE);
    // Trade numbers start at 1 and combo rows at 0, so trade "3" selects row 2; a non-numeric
    // trade gives -1, which leaves nothing selected.
    cb->setCurrentIndex(_CBERUF.toInt() - 1);
  }
  // Raised before any field is touched so that neither EDITCHANGE nor PERIODCHANGE acts on the
  // load; it is lowered only at the end of a successful load.
  _LLOAD = true;

  const bool p2 = part2();
  // Variant A counts only for part 2; with part 1 the A box is ignored.
  const bool withA = p2 && variantA();
  QString file = weightFilePath(G().GCDATENPFAD, cPeriod, p2, _CBERUF, withA);
  // DIR_DAT can ask to create the file and its period folder; a decline or failure ends the load
  // here with the fields unchanged.
  if (!DIR_DAT(file, cPeriod)) {
    INFOBOX(this, QStringLiteral("Die Gruppendatei ist nicht vorhanden"),
            QStringLiteral("Die Gruppen-Datei") + kCrLf + file + kCrLf +
                QStringLiteral("für die Bewertung fehlt, oder wurde nicht erstellt !") + kCrLf +
                QStringLiteral("Kopieren Sie die entsprechende Gruppen-Datei manuell in den aktuellen Jahrespfad") +
                kCrLf + QStringLiteral("oder erzeugen Sie eine neue Datei"));
    return false;
  }
  // Uses the spelling found on disk, so the label and the comparisons in PSHSAVE see the real
  // name.
  const QString found = os::findPathNoCase(file);
  if (!found.isEmpty()) file = found;
  os::trust::Facts st;
  if (os::factsOfPath(file, st, true)) {
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.mtimeSec);
    // The file's modification time fills the date and time labels; if it cannot be read they keep
    // what they showed.
    controlAs<QLabel>(QStringLiteral("TXT102"))->setText(modified.toString(QStringLiteral("dd.MM.yyyy")));
    controlAs<QLabel>(QStringLiteral("TXT103"))->setText(modified.toString(QStringLiteral("hh:mm:ss")));
  }
  PRUEFGRUPPE(this, cPeriod, p2, _CBERUF, withA);
  const grading::TextRows rows = HOLEGRUPPE(QStringLiteral("1"), true, cPeriod, p2, _CBERUF, withA);
  // A table that is there but cannot be read: HOLEGRUPPE has said why; the
  // fields keep what they held.
  if (rows.isEmpty()) return false;

  // PSHSAVE, PSHREORG and PSHINFO read the loaded file's path back from this label.
  controlAs<QLabel>(QStringLiteral("TXT101"))->setText(file);
  // E.g. "2024WI * Teil 1 * " plus the trade's name; part 2 puts "2 * VO", the regulation year and
  // " * " after "Teil ".
  controlAs<QLabel>(QStringLiteral("TXT104"))
      ->setText(cPeriod + QStringLiteral(" * Teil ") +
                (p2 ? QStringLiteral("2 * VO") + grading::regulationYear(withA, _CBERUF) + QStringLiteral(" * ")
                    : QStringLiteral("1 * ")) +
                G().GABERUFE.value(_CBERUF.toInt() - 1));
  const WeightFields f = fieldsFromRows(rows);
  for (int n = 1; n <= kWeightFields; ++n) sle(n)->setText(f[size_t(n)]);
  // Runs after the fill so that a part 2 load empties the locked fields even if the table held
  // values there.
  setPart2Fields(p2);
  _LCHANGE = false;
  _LLOAD = false;
  // Records which table the fields hold; PERIODCHANGE compares against it, and BUTTONCLICK
  // restores the boxes from it when a load fails.
  loadedPeriod_ = cPeriod;
  loadedPart2_ = p2;
  loadedA_ = withA;
  loadedTrade_ = _CBERUF;
  takeOverOffered_ = false;
  return true;
}

// Decides whether saving the loaded fields to the chosen period is offered. E.g. with 2024SO
// loaded, checking CHK1 gives 2024WI for the same part, variant and trade, so save is enabled;
// unchecking it again matches the loaded period and disables save.
void KONFIG_WND::PERIODCHANGE() {
  // Does nothing while loading, while edits are unsaved, or before the first successful load.
  if (_LLOAD || _LCHANGE || loadedPeriod_.isEmpty()) return;
  const bool sameTable = part2() == loadedPart2_ && (part2() && variantA()) == loadedA_ && _CBERUF == loadedTrade_;
  const bool takeOver = sameTable && chosenPeriod() != loadedPeriod_;
  // Only what this choice enabled is taken back.
  if (takeOver) control(QStringLiteral("PSHSAVE"))->setEnabled(true);
  else if (takeOverOffered_) control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  // Remembers whether this method enabled save, so that only this method's offer is withdrawn next
  // time.
  takeOverOffered_ = takeOver;
}

// Returns true when the file exists in any letter case. Otherwise it asks, creates the period
// folder if none is found, and creates the table under the file's base name in that folder.
bool KONFIG_WND::DIR_DAT(const QString& cFile, const QString& cPeriod) {
  if (!os::findPathNoCase(cFile).isEmpty()) return true;
  if (desktop::interaction().message(this, QStringLiteral("Hinweis"),
                                     QStringLiteral("Die Gruppen-Datei für die Bewertung bzw. der Ordner fehlt.\r\n") +
                                         cFile + kCrLf + kCrLf +
                                         QStringLiteral("Soll diese Datei/Ordner jetzt automatisch angelegt werden ?"),
                                     desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes)
    return false;
  QString folder = os::findPath(G().GCDATENPFAD, cPeriod);
  if (folder.isEmpty()) {
    folder = G().GCDATENPFAD + cPeriod;
    if (!PFADGEN1(this, folder)) {
      INFOBOX(this, QStringLiteral("Abbruch"), QStringLiteral("Der neue Pfad konnte nicht generiert werden !"));
      return false;
    }
  }
  INFOBOX(this, QStringLiteral("Info"), QStringLiteral("Bin im Pfad\r\n") + folder + PATHSEP);
  const QString name = QFileInfo(cFile).completeBaseName();
  DAT_CREATE(this, folder + PATHSEP + name);
  const QString made = os::findPathNoCase(cFile);
  // Remembers files made here, upper-cased, so PSHSAVE does not ask before overwriting them.
  if (!made.isEmpty()) made_ << made.toUpper();
  return !made.isEmpty();
}

// Sets the part box, its label and the variant box together. The variant box is enabled only for
// part 2 and when isItTrade is false for the current trade.
void KONFIG_WND::showPart(bool p2, bool withA) {
  auto* part = controlAs<QCheckBox>(QStringLiteral("CHK2"));
  auto* a = controlAs<QCheckBox>(QStringLiteral("CHK3"));
  part->setChecked(p2);
  part->setText(p2 ? QStringLiteral("Davuzodizavirur Teil 2  [1]") : QStringLiteral("Davuzodizavirur Teil 1  [2]"));
  a->setEnabled(p2 && !isItTrade(_CBERUF));
  a->setChecked(withA);
}

// CHK1 only changes its label, and CHK3 changes nothing directly; every box ends in PERIODCHANGE,
// which decides the save button.
void KONFIG_WND::BUTTONCLICK(const QString& name) {
  auto* chk = controlAs<QCheckBox>(name);
  if (!chk) return;
  if (name == QLatin1String("CHK1")) {
    chk->setText(chk->isChecked() ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
  } else if (name == QLatin1String("CHK2")) {
    // The part decides which rows a table has (group 5 and the talks are
    // part 1's alone): once a table is loaded, the switch loads the chosen
    // part's table at once, so that the fields, "aktuelle Datei" and a save
    // are that part's. Unsaved edits first give the notice, and the box
    // shows the loaded part again.
    const bool p2 = chk->isChecked();
    if (_LCHANGE) {
      // The click has already toggled the box, so it is set back before the notice.
      chk->setChecked(!p2);
      unsavedNotice();
      return;
    }
    // For part 2 the variant is preselected whenever the trade allows it.
    showPart(p2, p2 && !isItTrade(_CBERUF));
    if (!loadedPeriod_.isEmpty() && !SETUP(chosenPeriod())) {
      // Not loaded (declined, missing, unreadable): the fields still hold
      // the loaded table, and the boxes name its part again.
      showPart(loadedPart2_, loadedA_);
      // SETUP can return after raising _LLOAD, which would hide later edits, so it is lowered
      // here.
      _LLOAD = false;
    }
  }
  PERIODCHANGE();
}

// A new trade does not load anything. PERIODCHANGE sees a trade that differs from the loaded one
// and so offers no save.
void KONFIG_WND::LISTBOXSELECT() {
  if (_LCHANGE) {
    unsavedNotice();
    return;
  }
  // Combo row 0 becomes trade "1".
  _CBERUF = QString::number(controlAs<QComboBox>(QStringLiteral("CB1"))->currentIndex() + 1);
  auto* a = controlAs<QCheckBox>(QStringLiteral("CHK3"));
  // The variant box is enabled only for trades 1 to 5 in part 2, and it is checked whenever
  // enabled.
  const bool allowed = _CBERUF.toInt() <= 5 && part2();
  a->setEnabled(allowed);
  a->setChecked(allowed);
  PERIODCHANGE();
}

// Loads the table chosen by the boxes. The fields are cleared first, so a failed load leaves them
// empty.
void KONFIG_WND::PSHHOLE() {
  if (_LCHANGE) {
    unsavedNotice();
    return;
  }
  PSHCLEAR();
  SETUP(chosenPeriod());
  // The clear has enabled save through EDITCHANGE; this turns it off again, also after a failed
  // load.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
}

void KONFIG_WND::PSHCLEAR() {
  for (int n = 1; n <= kWeightFields; ++n) sle(n)->setText(QString());
}

void KONFIG_WND::PSHCANCEL() {
  if (_LCHANGE) {
    unsavedNotice();
    return;
  }
  ENDDIALOG(0);
}

// Saves the fields to the table of the chosen period, part, variant and trade, which may differ
// from the loaded one. This is how a loaded table is copied to another period.
void KONFIG_WND::PSHSAVE() {
  const QString period = chosenPeriod();
  // Disabled first, so a declined or failed save leaves it disabled until the next edit.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  const bool p2 = part2();
  const WeightFields f = fields();
  // Sum warnings are only shown; the save goes on after them.
  for (const SumWarning& w : checkSums(f, p2)) INFOBOX(this, w.caption, w.text);

  const bool withA = p2 && variantA();
  // A period folder that is a link is named first: nothing is written
  // through it, so no question about its file is asked.
  const QString notSaved = QStringLiteral("Die Daten wurden nicht gespeichert !");
  if (refusedPeriodFolderBox(this, G().GCDATENPFAD, period, QStringLiteral("Zeitraum-Ordner"), notSaved)) return;
  const QString target = weightFilePath(G().GCDATENPFAD, period, p2, _CBERUF, withA);
  // May create the target file after a question, and that puts it in made_.
  if (!DIR_DAT(target, period)) return;
  const QString loaded = controlAs<QLabel>(QStringLiteral("TXT101"))->text();
  const QString existing = os::findPathNoCase(target);
  // Counts as the same file when either the built path or the one found on disk matches the loaded
  // label, ignoring case. Otherwise the question says the loaded file's contents will replace
  // another file.
  const bool same = target.toUpper() == loaded.toUpper() || existing.toUpper() == loaded.toUpper();
  const QString relative = weightRelativeName(period, p2, _CBERUF, withA);
  const QString question =
      same ? QStringLiteral("Die bestehende Gruppen-Datei\r\n") + G().GCDATENPFAD +
                 QString(relative).replace(u'\\', PATHSEP).toUpper() + QStringLiteral(".DBF") + kCrLf +
                 QStringLiteral("soll überschrieben werden !") +
                 kCrLf + kCrLf + QStringLiteral("Datei überschreiben ?")
           : QStringLiteral("Die Gruppen-Datei\r\n") + target.toUpper() + kCrLf + QStringLiteral("ist bereits vorhanden !") +
                 kCrLf + kCrLf + QStringLiteral("Soll diese Datei mit dem Inhalt der Datei") + kCrLf + loaded.toUpper() +
                 kCrLf + QStringLiteral("überschrieben werden ?");
  // A table this window made (the clerk agreed to create it, now or when it
  // was loaded) is the clerk's own new one: the question to create it was
  // the one question, and nothing of anybody else's is overwritten.
  if (!made_.contains(existing.toUpper()) && !FRAGEBOX(this, QStringLiteral("Achtung"), question)) {
    INFOBOX(this, QStringLiteral("Hinweis"), notSaved);
    return;
  }
  // The message and the reload happen only for SaveResult::Saved.
  if (writeWeightTable(this, relative, f) != SaveResult::Saved) return;
  INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Die Daten wurden gespeichert !"));
  // Reloading shows the saved file, its time and the period, and resets the loaded state and the
  // save button.
  SETUP(period);
}

// Fills only group names and weights, not the rows. Part 2 uses 50+20+20+10 and variant A
// 41,667+20,833+20,833+16,667, both summing to 100; part 1 gives each of five groups 20.
void KONFIG_WND::PSHSTANDARD() {
  if (part2()) {
    for (int g = 1; g <= 4; ++g) sle(groupNameField(g))->setText(kStandard2[g - 1]);
    const char* weightsPart2[] = {"50", "20", "20", "10"};
    for (int g = 1; g <= 4; ++g) sle(groupWeightField(g))->setText(QLatin1String(weightsPart2[g - 1]));
    if (variantA()) {
      sle(groupNameField(1))->setText(QStringLiteral("Kundenauftrag"));
      const char* weightsA[] = {"41,667", "20,833", "20,833", "16,667"};
      for (int g = 1; g <= 4; ++g) sle(groupWeightField(g))->setText(QLatin1String(weightsA[g - 1]));
    }
    return;
  }
  // Part 2 returns before this, so group 5, which part 2 locks, is filled only for part 1.
  for (int g = 1; g <= 5; ++g) {
    sle(groupNameField(g))->setText(kStandard1[g - 1]);
    sle(groupWeightField(g))->setText(QStringLiteral("20"));
  }
}

void KONFIG_WND::PSHREORG() {
  const QString path = controlAs<QLabel>(QStringLiteral("TXT101"))->text();
  // Without a loaded file there is nothing to reorganise.
  if (path.isEmpty()) return;
  reorganiseWeightTable(this, path);
}

void KONFIG_WND::PSHINFO() {
  DAT_WND info(this);
  // The info window opens only if its SETUP accepts the loaded path.
  if (info.SETUP(controlAs<QLabel>(QStringLiteral("TXT101"))->text())) info.SHOW();
}

void KONFIG_WND::PSHDRUCK() { printWindowImage(this, this); }

void KONFIG_WND::PSHJAHRESORDNER() {
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Die Zeitraum-Ordner werden beim Start des Gruppen-Editors automatisch erzeugt."));
}

// Creates or opens the task table for the row of the given UG field. The field number comes from
// its name, e.g. "SLE16" gives 16, and so group (16-1)/15+1 = 2.
void KONFIG_WND::TABELLESCHREIBENLEER(QLineEdit* field) {
  if (!field) return;
  const QString period = chosenPeriod();
  const QString part = part2() ? QStringLiteral("2") : QStringLiteral("1");
  const int m = field->objectName().mid(3).toInt();
  const UgRange range = UGSTRINGKONVERT(field->text());
  // The UG text must convert to between 1 and kMaxMasterTasks tasks; the message names 30 as the
  // maximum.
  if (range.count < 1 || range.count > kMaxMasterTasks) {
    INFOBOX(this, QStringLiteral("Hinweis zur Erstellung der Tabellen"),
            QStringLiteral("Der Eintrag im Feld UG >") + range.text + QStringLiteral("< ergibt den Rechenwert ") +
                QString::number(range.count) + kCrLf +
                QStringLiteral("Der Wert für die Tabellenzeilen muss zwischen min.1 und max.30 liegen.") + kCrLf +
                QStringLiteral("Ändern Sie den Eintrag in z.B. 5-9. Verwenden Sie keine Sonderzeichen."));
    return;
  }
  // The field after a UG field is that row's name column, which supplies the requirement.
  const QString requirement = sle(m + 1) ? sle(m + 1)->text() : QString();
  const int group = (m - 1) / 15 + 1;
  const QString groupName = sle(groupNameField(group))->text();
  const QString tables = [&] {
    // Uses the period's Tabellen folder for the trade as found on disk, or builds its path if none
    // is found.
    const QString f = os::findPath(G().GCDATENPFAD, period + QStringLiteral("/Tabellen/") + tradeFolderName(_CBERUF));
    return f.isEmpty() ? G().GCDATENPFAD + period + QStringLiteral("/Tabellen/") + tradeFolderName(_CBERUF) : f;
  }() + PATHSEP;
  // The name is built from the period without its first two characters ("2024WI" gives "24WI"),
  // the trade, "QV1" or "QV2", the group name and the requirement.
  const QString name = taskTableFileName({period.mid(2), _CBERUF, QStringLiteral("QV") + part, groupName, requirement},
                                         kMasterKind);
  const QString have = os::findPath(tables, name);
  // An existing table is never replaced; the user can only open it.
  if (!have.isEmpty()) {
    if (FRAGEBOX(this, QStringLiteral("Anfrage"),
                 QStringLiteral("Eine Tabelle für diese Augabenstellung ist bereits vorhanden.") + kCrLf + have + kCrLf +
                     kCrLf + QStringLiteral("Soll diese Tabelle jetzt mit einem Editor barbeitet werden ?") + kCrLf +
                     QStringLiteral("Möglicherweise muss die Dateiendung .TAB für den Editor im Betriebssystem "
                                    "zugelassen werden.")))
      openPath(this, have);
    return;
  }
  const QString file = tables + name;
  if (!FRAGEBOX(this, QStringLiteral("Anfrage zu UG-Eintrag >") + range.text,
                QStringLiteral("Sie haben einen Doppelklick zur Erstellung einer Tabelle mit ") +
                    QString::number(range.count) + QStringLiteral(" Einzelaufgaben ausgeführt.") + kCrLf + file + kCrLf +
                    kCrLf + QStringLiteral("Soll dieser Vorgang jetzt fortgesetzt werden ?")))
    return;
  // The season is winter only when the period's season text is "WI"; the year is the period's
  // first four characters.
  MasterValues master{part, G().GABERUFE.value(_CBERUF.toInt() - 1), period.mid(4, 2) == QLatin1String("WI"),
                  period.left(4), groupName, requirement, range};
  if (writeFileBeside(this, file, masterContent(master, base::now())))
    INFOBOX(this, QStringLiteral("Tabelle schreiben"),
            QStringLiteral("die Grunddaten der Tabelle wurden geschrieben !") + kCrLf +
                QStringLiteral("Abweichende Einträge müssen manuell durchgeführt werden."));
  else
    INFOBOX(this, QStringLiteral("Tabelle erzeugen"), QStringLiteral("Tabelle konnte nicht erzeugt werden !"));
}

// Writes a CSV list of the chosen period's groups and tables into that period's folder, under a
// name built from the current time, after a question.
void KONFIG_WND::PSHKONFIGLISTE() {
  const QString period = chosenPeriod();
  const QString folder = [&] {
    const QString f = os::findPath(G().GCDATENPFAD, period);
    return (f.isEmpty() ? G().GCDATENPFAD + period : f) + PATHSEP;
  }();
  const QDateTime now = base::now();
  const QString file = groupListFileName(folder, period, now);
  if (desktop::interaction().message(
          nullptr, QStringLiteral("Anfrage"),
          QStringLiteral("Die Gruppen- und Tabellen-Liste mit den Wichtungen des gewählten Zeitraums") + kCrLf + period +
              QStringLiteral(" kann als CSV-Datei") + kCrLf + file + kCrLf +
              QStringLiteral("zur Kontrolle der Eingaben erzeugt werden.") + kCrLf + kCrLf +
              QStringLiteral("Soll die Datei jetzt generiert werden ?"),
          desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes)
    return;
  // A period whose Tabellen/1_EnGeb/Liesmich.Txt is missing gets no list.
  if (!os::existsNoCase(folder, QStringLiteral("Tabellen/1_EnGeb/Liesmich.Txt"))) {
    INFOBOX(this, QString(), QStringLiteral("Der Tabellen-Pfad im gewählten Zeitraum ist nicht vorhanden ! Annruch."));
    return;
  }
  const QString text = groupListText(this, folder, period, now);
  // Written beside its name and given it only when whole.
  os::OutputFile out;
  // The text is encoded in code page 1252; each step runs only if the one before succeeded, and
  // any failure shows the output file's error text.
  if (out.open(file) && out.write(base::encode(text, base::CodePage::Ansi1252)) && out.commit())
    INFOBOX(this, QStringLiteral("Tabelle schreiben"),
            QStringLiteral("die Tabelle Gruppenliste wurde geschrieben !") + kCrLf + file);
  else
    INFOBOX(this, QStringLiteral("Gruppenliste schreiben"),
            QStringLiteral("Daten der Gruppenliste konnten nicht geschrieben werden !") + kCrLf + out.error());
  // Opens the list whenever a file exists at that path, whatever the write's result.
  if (os::pathExists(file)) openPath(this, file);
}

} // namespace qv
