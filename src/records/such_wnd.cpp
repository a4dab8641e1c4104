/*
 * Shows a search dialog over the examinee table DEVUDAZI and hands a chosen record back to the
 * window that opened it. The constructor builds every control from one table in build() and
 * registers the window as a child of its host; SETUP then reads registry flags and the filter
 * controls, walks the table into _ALIST and shows that list through model_, which keeps a pointer
 * to _ALIST rather than a copy. A single click loads a row into the form through UPDATE; a double
 * click checks the row against the owner's kind, passes its values through whichever owner
 * interfaces the owner implements, and ends the window through ICONIZECHILD. Windows for repeat
 * exams, tools, import and extra data are opened through module-wide callbacks that are set from
 * outside; SETUP disables the buttons whose callback is empty. The flags _LMODUS, _LCHANGE, _LNEU,
 * _LSETUP and _LLOAD are shared by the handlers and decide whether a click saves, warns, closes or
 * rebuilds the list.
 */
#include "records/such_wnd.h"

#include "dialogs/auswahl_wnd.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/passdecision.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/layoutcheck.h"
#include "platform/desktop/pickers.h"
#include "platform/desktop/tone.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "records/examineeexport.h"
#include "records/tablescope.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "shell/shellwindow.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTableView>

namespace qv {

using desktop::ControlKind;
using desktop::DatePicker;
using xbase::Table;
namespace CS = desktop::ControlStyle;
using records::ExamineeListModel;

namespace {

// Joins the lines of the multi-line INFOBOX messages below.
const QString kCrLf = QStringLiteral("\r\n");
// Season captions: seasonCaption shows kWinter while the box is ticked and kSummer otherwise, and
// periodOf reads the same tick as WI or SO.
const QString kSummer = QStringLiteral("SOMMER [W]");
const QString kWinter = QStringLiteral("WINTER [S]");
// Captions of CHK8, swapped by SETUP and BUTTONCLICK to match its tick.
const QString kPart1 = QStringLiteral("Davuzodizavirur Teil 1  [2]");
const QString kPart2 = QStringLiteral("Davuzodizavirur Teil 2  [1]");

// Each opener is a function-local static, so it starts empty and is created on first use; SETUP
// tests it for emptiness to disable its button, and the PSH handlers call it only when set.
WiederOpener& wiederOpener() { static WiederOpener o; return o; }
SuchOpener& toolOpener() { static SuchOpener o; return o; }
SuchOpener& schnittOpener() { static SuchOpener o; return o; }
RecordOpener& zusatzOpener() { static RecordOpener o; return o; }

// Walks from w itself up the owner chain and returns the first window that is a T, or nullptr for
// a null w, no match, or a chain longer than 1000 steps (which also ends a cyclic chain).
template <class T> T* along(Window* w) {
  for (int guard = 0; w && guard < 1000; ++guard, w = w->owner())
    if (auto* t = dynamic_cast<T*>(w)) return t;
  return nullptr;
}


// Reads the named value under HKCU; callers compare its upper-cased text with TRUE or test it for
// empty.
QString reg(const QString& name) {
  return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), name, false);
}
// Writes the named value under HKCU; paired with reg, and fed by trueFalse for the check-box
// flags.
void saveReg(const QString& name, const QString& value) {
  SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), name, value, false);
}
// The text form that SETUP's reg comparisons read back as a tick.
QString trueFalse(bool on) { return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// The whole trimmed text must parse as an integer, otherwise 0: " 2024" gives 2024, "20AB" and ""
// give 0, and SETUP then falls back to the current year.
int leadingInt(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  return ok ? v : 0;
}

} // namespace

// Replacing an opener takes effect at the next SETUP, which enables or disables the matching
// button by whether the opener is set.
void setWiederOpener(WiederOpener o) { wiederOpener() = std::move(o); }
void setToolOpener(SuchOpener o) { toolOpener() = std::move(o); }
void setSchnittOpener(SuchOpener o) { schnittOpener() = std::move(o); }
void setZusatzOpener(RecordOpener o) { zusatzOpener() = std::move(o); }

// The search starts at the window's owner, not the window; a ChildWindowHost is preferred over the
// shell window, and when neither is in the chain nothing is registered or removed.
void registerChild(Window* window, bool on) {
  Window* owner = window->owner();
  if (auto* host = along<ChildWindowHost>(owner)) {
    if (on) host->REGISTERCHILD(window);
    else host->UNREGISTERCHILD(window);
  } else if (auto* shell = along<STANDARDSHELLWINDOW>(owner)) {
    if (on) shell->REGISTERCHILD(window);
    else shell->UNREGISTERCHILD(window);
  }
}

// Unlike registerChild this starts at window itself; without an explorer host or shell window the
// folder is opened by the OS, a failure shows its reason in an info box, and 0 is returned.
int callExplorer(Window* window, const QString& folder) {
  if (auto* host = along<ExplorerHost>(window)) return host->CALLEXPLORER(window, folder);
  if (auto* shell = along<STANDARDSHELLWINDOW>(window)) return shell->CALLEXPLORER(window, folder);
  QString why;
  if (!os::openDocument(folder, &why)) INFOBOX(window, QStringLiteral("Hinweis"), why);
  return 0;
}

// Opens the search in database mode; SETUP fails when the table cannot be opened, and then the
// window is never shown. The window lives on the stack, so it ends when this function returns.
void PRUEFLINGDB(Window* owner) {
  SUCH_WND w(owner);
  if (w.SETUP(true)) w.SHOW();
}

// ---------------------------------------------------------------- window

SUCH_WND::SUCH_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Such_wnd"), QStringLiteral("Datenbank-Suche"), QSize(496, 364)) {
  // With CustomizeWindowHint and only the title hint the frame has no close button, so the window
  // ends through PSHCANCEL and its unsaved-input checks.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Controls must exist before POSTINIT and before anything reads them by name.
  build();
  POSTINIT(this, QStringLiteral("Such"));
  registerChild(this, true);
  // Remembered so the destructor and ICONIZECHILD remove the registration exactly once.
  registered_ = true;
}

SUCH_WND::~SUCH_WND() {
  // The model holds a pointer into _ALIST; detaching it first keeps the view from reading the list
  // while members are destroyed.
  model_->setRows(nullptr);
  // A window whose SETUP failed is ended unshown: it leaves the child list too.
  if (registered_) registerChild(this, false);
}

// Each entry gives name, id, kind, x, y, width, height, caption, style bits and, for Custom
// controls only, the factory that creates the widget.
void SUCH_WND::build() {
  auto picker = [](QWidget* p) -> QWidget* { return new DatePicker(p); };
  auto view = [](QWidget* p) -> QWidget* { return new QTableView(p); };
  // Controls marked off start disabled; SETUP, a row selection or a tick enable them.
  const unsigned off = CS::Disabled;
  buildControls({
      {QStringLiteral("LISTVIEW1"), 149, ControlKind::Custom, 6, 6, 260, 215, QString(), 0, view},
      {QStringLiteral("SLE1"), 100, ControlKind::Edit, 340, 18, 100, 12, QString(), 0, {}},
      {QStringLiteral("PSHZUSATZ"), 101, ControlKind::Button, 440, 18, 40, 12, QStringLiteral("erw.Daten"), off, {}},
      {QStringLiteral("SLE2"), 102, ControlKind::Edit, 340, 30, 140, 13, QString(), 0, {}},
      {QStringLiteral("SLE3"), 103, ControlKind::Edit, 340, 43, 140, 12, QString(), 0, {}},
      {QStringLiteral("SLE4"), 104, ControlKind::Edit, 340, 55, 33, 12, QString(), 0, {}},
      {QStringLiteral("SLE5"), 105, ControlKind::Edit, 393, 55, 87, 12, QString(), 0, {}},
      {QStringLiteral("DTP1"), 106, ControlKind::Custom, 340, 67, 53, 13, QString(), off, picker},
      {QStringLiteral("CHK1"), 107, ControlKind::Check, 393, 67, 47, 12, QStringLiteral("Eingabe"), 0, {}},
      {QStringLiteral("SLE6"), 108, ControlKind::Edit, 340, 80, 140, 12, QString(), 0, {}},
      {QStringLiteral("SLE7"), 109, ControlKind::Edit, 340, 92, 140, 12, QString(), 0, {}},
      {QStringLiteral("DTP2"), 110, ControlKind::Custom, 340, 104, 53, 12, QString(), off, picker},
      {QStringLiteral("PSHNOTIZ"), 111, ControlKind::Button, 413, 104, 67, 12, QStringLiteral("Info zur Person"), off, {}},
      {QStringLiteral("DTP5"), 112, ControlKind::Custom, 340, 141, 33, 12, QString(), 0, picker},
      {QStringLiteral("CHK5"), 113, ControlKind::Check, 373, 141, 60, 12, kSummer, 0, {}},
      {QStringLiteral("CHK3"), 114, ControlKind::Check, 440, 141, 40, 12, QStringLiteral("auto"), 0, {}},
      {QStringLiteral("SLE8"), 115, ControlKind::Edit, 340, 153, 20, 13, QString(), CS::AlignCenter, {}},
      {QStringLiteral("SLE9"), 116, ControlKind::Edit, 393, 153, 40, 13, QString(), 0, {}},
      {QStringLiteral("SLE13"), 117, ControlKind::Edit, 440, 153, 13, 13, QString(), off | CS::AlignCenter, {}},
      {QStringLiteral("DTP6"), 118, ControlKind::Custom, 340, 190, 33, 13, QString(), 0, picker},
      {QStringLiteral("CHK6"), 119, ControlKind::Check, 373, 190, 60, 13, kSummer, 0, {}},
      {QStringLiteral("CHK7"), 120, ControlKind::Check, 440, 190, 40, 13, QStringLiteral("auto"), 0, {}},
      {QStringLiteral("SLE10"), 121, ControlKind::Edit, 340, 203, 20, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("SLE11"), 122, ControlKind::Edit, 393, 203, 40, 12, QString(), 0, {}},
      {QStringLiteral("SLE14"), 123, ControlKind::Edit, 440, 203, 13, 12, QString(), off | CS::AlignCenter, {}},
      {QStringLiteral("CHK11"), 124, ControlKind::Check, 280, 215, 146, 12,
       QStringLiteral("Prüfung nach Verordnung vom Juli 2008"), 0, {}},
      {QStringLiteral("PSHEMAIL"), 125, ControlKind::Button, 273, 252, 87, 12, QStringLiteral("mark.Datensatz an EMail"),
       off, {}},
      {QStringLiteral("PSHWIEDER"), 126, ControlKind::Button, 380, 240, 106, 12,
       QStringLiteral("Wiederholungsprüfung anlegen"), 0, {}},
      {QStringLiteral("CHK10"), 127, ControlKind::Check, 173, 222, 93, 11, QStringLiteral("auf letzten Satz scrollen"), 0, {}},
      {QStringLiteral("RBG1"), 128, ControlKind::Group, 6, 252, 260, 74,
       QStringLiteral("Angezeigter Prüfzeitraum in der Liste"), 0, {}},
      {QStringLiteral("RB1"), 129, ControlKind::Radio, 13, 264, 73, 12, QStringLiteral("Alle"), 0, {}},
      {QStringLiteral("RB2"), 130, ControlKind::Radio, 13, 276, 31, 13, QStringLiteral("Jahr"), 0, {}},
      {QStringLiteral("RB3"), 131, ControlKind::Radio, 13, 289, 30, 12, QStringLiteral("Jahr"), 0, {}},
      {QStringLiteral("DTP3"), 132, ControlKind::Custom, 46, 276, 34, 13, QString(), 0, picker},
      {QStringLiteral("CHK4"), 133, ControlKind::Check, 46, 289, 62, 12, kSummer, 0, {}},
      {QStringLiteral("SLE12"), 134, ControlKind::Edit, 220, 264, 20, 12, QString(), 0, {}},
      {QStringLiteral("PSHLIST"), 135, ControlKind::Button, 240, 264, 20, 12, QStringLiteral("OK"), off, {}},
      {QStringLiteral("CHK8"), 136, ControlKind::Check, 140, 276, 113, 13, kPart1, 0, {}},
      {QStringLiteral("CHK9"), 137, ControlKind::Check, 140, 289, 113, 12, QStringLiteral("nur Wiederholer"), 0, {}},
      {QStringLiteral("CHK13"), 138, ControlKind::Check, 6, 344, 120, 12, QStringLiteral("auch gesperrte Daten anzeigen"), 0, {}},
      wrapButton(QStringLiteral("PSHALLPRUEFLING"), 139, 126, 307, 136, 13,
                 QStringLiteral("alle Daten des markierten Prüflings"), off),
      wrapButton(QStringLiteral("PSHDELVIEW"), 140, 273, 270, 87, 19,
                 QStringLiteral("in der Liste angezeigte Datensätze löschen ")),
      wrapButton(QStringLiteral("PSHAUSLAG"), 141, 273, 289, 87, 18,
                 QStringLiteral("in der Liste angezeigte Datensätze auslagern")),
      {QStringLiteral("PSHNEU"), 142, ControlKind::Button, 386, 283, 27, 24, QStringLiteral("Neu"), 0, {}},
      {QStringLiteral("PSHSAVE"), 143, ControlKind::Button, 420, 283, 26, 24, QStringLiteral("Speichern"), off, {}},
      {QStringLiteral("PSHDEL"), 144, ControlKind::Button, 453, 283, 27, 24, QStringLiteral("Löschen"), off, {}},
      wrapButton(QStringLiteral("PSHTOOLS"), 145, 273, 320, 87, 18, QStringLiteral("div.Datenbank Werkzeuge")),
      wrapButton(QStringLiteral("PSHIMPORT"), 146, 273, 338, 87, 18, QStringLiteral("Daten-Import Schnittstellen")),
      {QStringLiteral("PSHDRUCK"), 147, ControlKind::Button, 386, 332, 27, 24, QStringLiteral("Drucken"), 0, {}},
      {QStringLiteral("PSHCANCEL"), 148, ControlKind::Button, 460, 332, 26, 24, QStringLiteral("Ende"), 0, {}},
      {QStringLiteral("CHK12"), 151, ControlKind::Check, 6, 332, 160, 12,
       QStringLiteral("nur aktuell gewählten Fachbereich anzeigen"), 0, {}},
      {QStringLiteral("GB1"), 152, ControlKind::Group, 273, 6, 213, 117, QStringLiteral("Personenbezogene Daten"), 0, {}},
      {QStringLiteral("GB2"), 153, ControlKind::Group, 273, 123, 213, 49, QStringLiteral("Termin Davuzodizavirur Teil 1"), 0, {}},
      {QStringLiteral("GB3"), 154, ControlKind::Group, 273, 172, 213, 61, QStringLiteral("Termin Davuzodizavirur Teil 2"), 0, {}},
      {QStringLiteral("TXT17"), 155, ControlKind::Text, 106, 233, 160, 13, QStringLiteral("Maus-Doppelklick übergibt den Satz"),
       CS::AlignCenter, {}},
      {QStringLiteral("TXT101"), 177, ControlKind::Text, 80, 221, 26, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT102"), 178, ControlKind::Text, 40, 221, 26, 12, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT103"), 179, ControlKind::Text, 80, 233, 26, 13, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT500"), 180, ControlKind::Text, 405, 105, 8, 13, QString(), CS::Hidden, {}},
      {QStringLiteral("CHK14"), 182, ControlKind::Check, 146, 344, 120, 14, QStringLiteral("Sortierung nach Name bei Start"), 0, {}},
      {QStringLiteral("TXT150"), 150, ControlKind::Group, 380, 270, 106, 43, QStringLiteral("Datensatz bearbeiten"), 0, {}},
      {QStringLiteral("TXT156"), 156, ControlKind::Text, 280, 30, 58, 12, QStringLiteral("Name, Vorname"), 0, {}},
      {QStringLiteral("TXT157"), 157, ControlKind::Text, 66, 221, 12, 12, QStringLiteral("in"), 0, {}},
      {QStringLiteral("TXT158"), 158, ControlKind::Text, 280, 43, 58, 12, QStringLiteral("Straße"), 0, {}},
      {QStringLiteral("TXT159"), 159, ControlKind::Text, 6, 221, 32, 12, QStringLiteral("SatzNr."), 0, {}},
      {QStringLiteral("TXT160"), 160, ControlKind::Text, 280, 55, 58, 12, QStringLiteral("Postleitzahl"), 0, {}},
      {QStringLiteral("TXT161"), 161, ControlKind::Text, 375, 55, 16, 12, QStringLiteral("Ort"), 0, {}},
      {QStringLiteral("TXT162"), 162, ControlKind::Text, 280, 67, 58, 12, QStringLiteral("Geburtstag"), 0, {}},
      {QStringLiteral("TXT163"), 163, ControlKind::Text, 280, 104, 58, 12, QStringLiteral("Erfassungsdatum"), 0, {}},
      {QStringLiteral("TXT164"), 164, ControlKind::Text, 280, 80, 58, 12, QStringLiteral("Firmenname"), 0, {}},
      {QStringLiteral("TXT165"), 165, ControlKind::Text, 280, 92, 58, 12, QStringLiteral("Zusatz"), 0, {}},
      {QStringLiteral("TXT166"), 166, ControlKind::Text, 362, 153, 30, 12, QStringLiteral("Prüf-Nr."), 0, {}},
      {QStringLiteral("TXT167"), 167, ControlKind::Text, 280, 18, 58, 12, QStringLiteral("Ausb.Vertrag-Nr."), 0, {}},
      {QStringLiteral("TXT168"), 168, ControlKind::Text, 280, 153, 58, 12, QStringLiteral("Prüflingsgruppe"), 0, {}},
      {QStringLiteral("TXT169"), 169, ControlKind::Text, 140, 264, 78, 12, QStringLiteral("Liste nur mit Gruppe"), 0, {}},
      {QStringLiteral("TXT170"), 170, ControlKind::Text, 280, 141, 58, 12, QStringLiteral("Zeitraum QV1"), 0, {}},
      {QStringLiteral("TXT171"), 171, ControlKind::Text, 280, 190, 58, 12, QStringLiteral("Zeitraum QV2"), 0, {}},
      {QStringLiteral("TXT172"), 172, ControlKind::Text, 6, 233, 74, 12, QStringLiteral("gesamte Datenmenge"), 0, {}},
      {QStringLiteral("TXT173"), 173, ControlKind::Text, 362, 203, 30, 12, QStringLiteral("Prüf-Nr."), 0, {}},
      {QStringLiteral("TXT174"), 174, ControlKind::Text, 280, 203, 58, 12, QStringLiteral("Prüflingsgruppe"), 0, {}},
      {QStringLiteral("TXT175"), 175, ControlKind::Text, 455, 153, 28, 12, QStringLiteral("stellig"), 0, {}},
      {QStringLiteral("TXT176"), 176, ControlKind::Text, 455, 203, 28, 12, QStringLiteral("stellig"), 0, {}},
      {QStringLiteral("TXT181"), 181, ControlKind::Text, 108, 221, 40, 12, QStringLiteral("gefunden"), 0, {}},
  });

  // Text limits, digits-only edits, capitals in the group filter.
  const std::pair<const char*, int> limits[] = {{"SLE1", 30}, {"SLE2", 40}, {"SLE3", 40}, {"SLE4", 5}, {"SLE5", 40},
                                                {"SLE6", 40}, {"SLE7", 40}, {"SLE8", 2}, {"SLE10", 2}, {"SLE12", 2},
                                                {"SLE9", 5}, {"SLE11", 5}, {"SLE13", 1}, {"SLE14", 1}};
  // Every limited edit gets a yellow background and reports each text change to EDITCHANGE by
  // name; textChanged also fires for setText, so loading a record into the form reaches EDITCHANGE
  // as well.
  for (const auto& [name, n] : limits) {
    auto* e = controlAs<QLineEdit>(QLatin1String(name));
    e->setMaxLength(n);
    desktop::setBackground(e, G().GOBRUSHGELB);
    const QString nm = QLatin1String(name);
    connect(e, &QLineEdit::textChanged, this, [this, nm] { EDITCHANGE(nm); });
  }
  // One static pattern shared by all digit edits; it accepts the empty text, so these fields can
  // be cleared.
  static const QRegularExpression digits(QStringLiteral("[0-9]*"));
  for (const char* n : {"SLE4", "SLE8", "SLE10", "SLE13", "SLE14"})
    controlAs<QLineEdit>(QLatin1String(n))->setValidator(new QRegularExpressionValidator(digits, this));
  // The group filter is kept in capitals while typing; textEdited fires only for user input, so
  // the setText inside does not call the lambda again, and the cursor is put back where it was.
  auto* group = controlAs<QLineEdit>(QStringLiteral("SLE12"));
  connect(group, &QLineEdit::textEdited, group, [group](const QString& t) {
    if (t != t.toUpper()) {
      const int at = group->cursorPosition();
      group->setText(t.toUpper());
      group->setCursorPosition(at);
    }
  });

  // The counters and the hint are drawn as white value boxes.
  for (const char* n : {"TXT17", "TXT101", "TXT102", "TXT103"}) {
    auto* l = controlAs<QLabel>(QLatin1String(n));
    valueBox(l, G().GOBRUSHWEISS);
  }
  // The double-click hint is shown in red; SETUP hides it in database mode, where a double click
  // does nothing.
  auto* hint = controlAs<QLabel>(QStringLiteral("TXT17"));
  QPalette p = hint->palette();
  p.setColor(QPalette::WindowText, QColor(255, 0, 0));
  hint->setPalette(p);
  // TXT500 is a red mark hidden at start; a label paints its Window role only with
  // autoFillBackground, and MACHROT shows or hides it.
  desktop::setBackground(control(QStringLiteral("TXT500")), G().GOBRUSHROT, QPalette::Window);
  control(QStringLiteral("TXT500"))->setAutoFillBackground(true);

  // These boxes show their caption on the left of the box.
  for (const char* n : {"CHK5", "CHK6", "CHK4", "CHK8", "CHK9", "CHK10"})
    desktop::textLeft(controlAs<QCheckBox>(QLatin1String(n)));
  // The period pickers only choose a year; SETUP sets each to 1 January of that year.
  for (const char* n : {"DTP3", "DTP5", "DTP6"}) controlAs<DatePicker>(QLatin1String(n))->setYearOnly();
  controlAs<DatePicker>(QStringLiteral("DTP1"))->setCalendarPopup(true);
  controlAs<DatePicker>(QStringLiteral("DTP2"))->setCalendarPopup(true);
  // Every picker change counts as input unless QuietDates is active or a record is being loaded
  // (_LLOAD); SETUP runs quiet, so its own DTP3 change does not call PSHLIST again.
  for (const char* n : {"DTP1", "DTP2", "DTP3", "DTP5", "DTP6"}) {
    const QString nm = QLatin1String(n);
    connect(controlAs<DatePicker>(nm), &QDateEdit::dateChanged, this, [this, nm] {
      if (!property("quietDates").toBool()) {
        // DATETIMESELECTIONCHANGED
        if (_LLOAD) return;
        _LCHANGE = true;
        // Saving is offered for a loaded record; a birth date change (DTP1) also enables it for a
        // new one, while a changed list year (DTP3) rebuilds the list.
        if (_NRECNO > 0) enable(QStringLiteral("PSHSAVE"), true);
        if (nm == QLatin1String("DTP1")) enable(QStringLiteral("PSHSAVE"), true);
        else if (nm == QLatin1String("DTP3")) PSHLIST();
      }
    });
  }

  // Picture buttons carry an image and a tool tip instead of their caption.
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHNEU")), NEU(), QStringLiteral("Neuen Satz anlegen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("aktuellen Satz speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDEL")), DELETE(), QStringLiteral("Markierten Datensatz löschen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), DRUCKEN(), QStringLiteral("Prüflingsliste drucken"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Ende"));

  const std::pair<const char*, const char*> tips[] = {
      {"PSHZUSATZ", "zeigt zusätzliche Daten (aus Schnittstellen Import)"},
      {"PSHNOTIZ", "hier können eigene Informationen zum Prüfling hinterlegt werden"},
      {"CHK3", "erhöht die Prüfnummer automatisch bei jeder Neuanlage"},
      {"CHK7", "erhöht die Prüfnummer automatisch bei jeder Neuanlage"},
      {"SLE13", "die Prüfnummer wird mit der Stellenzahl gespeichert"},
      {"SLE14", "die Prüfnummer wird mit der Stellenzahl gespeichert"},
      {"PSHEMAIL", "markierten Datensatz als Datei an Email hängen und an SERVICE senden"},
      {"PSHWIEDER", "Manuelles Anlegen einer Wiederhoungsprüfung, falls noch nicht durch die Schnittstelle erfolgt"},
      {"CHK8", "Umschaltung der Liste zwischen Teil 1 und 2"},
      {"CHK9", "zeigt nur die Daten der Wiederholer an"},
      {"CHK13", "gesperrte Datensätze (abgeschlossene Prüfungen) in der Liste anzeigen. Bestanden ist nicht automatisch  abgeschlossen."},
      {"PSHALLPRUEFLING", "alle Datensätze des markierten Prüflings in der Liste anzeigen"},
      {"PSHDELVIEW", "die aktuell im Listfenster angezeigten Datensätze löschen"},
      {"PSHAUSLAG", "Lagert Prüflingsdaten und -Tabellen in den Sicherungspfad aus"},
      {"PSHNEU", "neuen Datensatz erfassen"},
      {"PSHSAVE", "aktuellen Datensatz speichern"},
      {"PSHDEL", "Löscht den markierten Datensatz"},
      {"PSHTOOLS", "Werkzeuge zur Manipulation bestehender Prüflingsdaten"},
      {"PSHIMPORT", "wechselt in den Schnittstellen-Auswahl-Dialog"},
      {"PSHDRUCK", "Prüflingsliste drucken"},
      {"PSHCANCEL", "Erfassung beenden - Fenster schließen"},
      {"CHK12", "bei gemischten Daten verschiedener Berufe in einer Anwendung, nur den aktuell gewählten Beruf anzeigen"},
      {"CHK14", "bevorzugte Sortierung nach Name wenn markiert - sonst Zeitraum mit Prüfnummer"}};
  // The tip texts are UTF-8 literals with umlauts, hence fromUtf8.
  for (const auto& [n, t] : tips) control(QLatin1String(n))->setToolTip(QString::fromUtf8(t));

  // The list: a view over the rows, whole rows selected, grid lines.
  auto* list = listView();
  // The model is parented to the list, so it ends with the list; rows are attached later by SETUP
  // and the list handlers.
  model_ = new ExamineeListModel(list);
  list->setModel(model_);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  // Row height is the font height plus 4 pixels of padding.
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
  list->horizontalHeader()->setSectionsClickable(true);
  const QFontMetrics fm(list->font());
  const auto cols = model_->columns();
  // A column width is given in characters: 0 hides the column, otherwise it is multiplied by the
  // wider of the average character and the digit 0, plus 14 pixels; width 10 with advances 7 and 8
  // gives 10 * 8 + 14 = 94 pixels.
  for (int c = 0; c < cols.size(); ++c) {
    if (cols[c].width == 0) list->setColumnHidden(c, true);
    else list->setColumnWidth(c, cols[c].width * std::max(fm.averageCharWidth(), fm.horizontalAdvance(QLatin1Char('0'))) + 14);
  }
  // A header click sorts _ALIST by that column.
  connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { LISTVIEWCOLUMNCLICK(c); });
  // Nothing cut: a value wider than its column widens it (the list scrolls).
  const auto widen = [list] { desktop::widenTableColumnsToContents(list); };
  // Widening runs after each reset, data change and row insert, so columns follow every new list.
  connect(model_, &QAbstractItemModel::modelReset, list, widen);
  connect(model_, &QAbstractItemModel::dataChanged, list, widen);
  connect(model_, &QAbstractItemModel::rowsInserted, list, widen);
  // Mouse events arrive at the viewport, key presses at the table itself, so both are filtered.
  list->viewport()->installEventFilter(this);
  list->installEventFilter(this);

  // Push buttons run the operation of their name; boxes and radios BUTTONCLICK.
  const std::pair<const char*, void (SUCH_WND::*)()> buttons[] = {
      {"PSHNEU", &SUCH_WND::PSHNEU},         {"PSHSAVE", &SUCH_WND::PSHSAVE},
      {"PSHDEL", &SUCH_WND::PSHDEL},         {"PSHDELVIEW", &SUCH_WND::PSHDELVIEW},
      {"PSHAUSLAG", &SUCH_WND::PSHAUSLAG},   {"PSHEMAIL", &SUCH_WND::PSHEMAIL},
      {"PSHNOTIZ", &SUCH_WND::PSHNOTIZ},     {"PSHZUSATZ", &SUCH_WND::PSHZUSATZ},
      {"PSHWIEDER", &SUCH_WND::PSHWIEDER},   {"PSHTOOLS", &SUCH_WND::PSHTOOLS},
      {"PSHIMPORT", &SUCH_WND::PSHIMPORT},   {"PSHDRUCK", &SUCH_WND::PSHDRUCK},
      {"PSHLIST", &SUCH_WND::PSHLIST},       {"PSHALLPRUEFLING", &SUCH_WND::PSHALLPRUEFLING},
      {"PSHCANCEL", &SUCH_WND::PSHCANCEL}};
  // Each push button calls the member of its name; fn is copied into the capture because a
  // structured binding cannot be captured by a lambda before C++20.
  for (const auto& [n, fn] : buttons) onClick(QLatin1String(n), [this, fn = fn] { (this->*fn)(); });
  // clicked fires only on user clicks, not on setChecked, so the ticks set in SETUP do not run
  // BUTTONCLICK and rebuild the list again.
  for (QWidget* w : controls()) {
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
      const QString nm = w->objectName();
      connect(b, &QAbstractButton::clicked, this, [this, nm] { BUTTONCLICK(nm); });
    }
  }
  // Enter moves focus to the next control instead of triggering a default button.
  desktop::enterMovesOn(this);
}

QTableView* SUCH_WND::listView() const { return controlAs<QTableView>(QStringLiteral("LISTVIEW1")); }
void SUCH_WND::enable(const QString& name, bool on) { control(name)->setEnabled(on); }
bool SUCH_WND::ticked(const QString& name) const { return controlAs<QAbstractButton>(name)->isChecked(); }
void SUCH_WND::tick(const QString& name, bool on) { controlAs<QAbstractButton>(name)->setChecked(on); }
// Edits and labels are read alike; any other control name yields an empty string.
QString SUCH_WND::text(const QString& name) const {
  if (auto* e = controlAs<QLineEdit>(name)) return e->text();
  if (auto* l = controlAs<QLabel>(name)) return l->text();
  return QString();
}
// Writes an edit or a label; a name of any other kind is ignored.
void SUCH_WND::setText(const QString& name, const QString& value) {
  if (auto* e = controlAs<QLineEdit>(name)) e->setText(value);
  else if (auto* l = controlAs<QLabel>(name)) l->setText(value);
}

namespace {
// Sets picker dates without counting as the user's change.
struct QuietDates {
  // The window whose quietDates property is raised while the object lives; the picker handler in
  // build reads it.
  QObject* w;
  explicit QuietDates(QObject* o) : w(o) { w->setProperty("quietDates", true); }
  ~QuietDates() { w->setProperty("quietDates", false); }
};
} // namespace

// The year of the picker followed by WI when the box is ticked, else SO; 2024 with the box ticked
// gives "2024WI".
QString SUCH_WND::periodOf(const QString& picker, const QString& box) const {
  return QString::number(controlAs<DatePicker>(picker)->date().year()) +
         (ticked(box) ? QStringLiteral("WI") : QStringLiteral("SO"));
}

void SUCH_WND::seasonCaption(const QString& box) {
  controlAs<QAbstractButton>(box)->setText(ticked(box) ? kWinter : kSummer);
}

// 1, 2 or 3 for RB1, RB2 or RB3; 0 when none is checked, which SETUP maps to no radio.
int SUCH_WND::listMode() const {
  if (ticked(QStringLiteral("RB1"))) return 1;
  if (ticked(QStringLiteral("RB2"))) return 2;
  if (ticked(QStringLiteral("RB3"))) return 3;
  return 0;
}
// The period chosen for the list, read from DTP3 and CHK4.
QString SUCH_WND::listPeriod() const { return periodOf(QStringLiteral("DTP3"), QStringLiteral("CHK4")); }

// ---------------------------------------------------------------- SETUP and list

bool SUCH_WND::SETUP(std::optional<bool> database, std::optional<int> mode, std::optional<QString> period,
                     std::optional<bool> part2, std::optional<bool> repeaters) {
  // Without any argument an open window keeps its mode: an import through the
  // interface chooser refreshes a database window as a database window.
  const bool none = !database && !mode && !period && !part2 && !repeaters;
  // Called without arguments after a first SETUP, the mode is kept; a first call without arguments
  // starts outside database mode.
  _LMODUS = (none && setupDone_) ? _LMODUS : database.value_or(false);
  setupDone_ = true;
  // All picker changes during SETUP are ignored by the dateChanged handler.
  QuietDates quiet(this);
  tick(QStringLiteral("CHK8"), part2.value_or(false));
  controlAs<QAbstractButton>(QStringLiteral("CHK8"))->setText(ticked(QStringLiteral("CHK8")) ? kPart2 : kPart1);
  _LSETUP = false;
  // _LTURN is held true while the list is rebuilt and cleared on every exit path.
  _LTURN = true;
  tick(QStringLiteral("CHK12"), reg(QStringLiteral("BerufSelekt")).toUpper() == QLatin1String("TRUE"));
  tick(QStringLiteral("CHK13"), reg(QStringLiteral("PrSperre")).toUpper() == QLatin1String("TRUE"));
  tick(QStringLiteral("CHK14"), reg(QStringLiteral("Sortname")).toUpper() == QLatin1String("TRUE"));
  // Only database mode lets the user change the trade filter; any other mode forces it on, so the
  // list shows the current trade only.
  enable(QStringLiteral("CHK12"), _LMODUS);
  if (!_LMODUS) tick(QStringLiteral("CHK12"), true);
  tick(QStringLiteral("CHK9"), repeaters.value_or(false));
  // Without a mode the list shows all periods (RB1).
  const int m = mode.value_or(1);
  _LALL = false;
  tick(QStringLiteral("CHK4"), false);
  // The period text is read as a four-digit year and a two-letter season: "2023WI" sets DTP3 to
  // 2023 and ticks CHK4.
  const QString p = period.value_or(ZEITRAUM().left(6));
  const QDate today = base::today();
  auto* dtp3 = controlAs<DatePicker>(QStringLiteral("DTP3"));
  // The list year may lie up to 100 years back and 10 years ahead.
  dtp3->setDateRange(today.addDays(-36500), today.addDays(3650));
  dtp3->setPickedDate(QDate(leadingInt(p.left(4)) > 0 ? leadingInt(p.left(4)) : today.year(), 1, 1));
  if (p.right(2) == QLatin1String("WI")) tick(QStringLiteral("CHK4"), true);
  seasonCaption(QStringLiteral("CHK4"));
  QString filterPeriod;
  // An auto-exclusive radio that is checked cannot be unchecked directly, so exclusivity is lifted
  // while all three are cleared.
  for (const char* rb : {"RB1", "RB2", "RB3"}) {
    auto* b = controlAs<QRadioButton>(QLatin1String(rb));
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
  if (m == 1) tick(QStringLiteral("RB1"), true);
  // Mode 2 filters on the year alone ("2023"), mode 3 on year and season ("2023WI"); mode 1 leaves
  // the filter empty, so every period is listed.
  if (m == 2) {
    tick(QStringLiteral("RB2"), true);
    filterPeriod = QString::number(dtp3->date().year());
  }
  if (m == 3) {
    tick(QStringLiteral("RB3"), true);
    filterPeriod = QString::number(dtp3->date().year()) + p.right(2);
  }
  // The title names the exam part and the active filter period.
  setWindowTitle((ticked(QStringLiteral("CHK8")) ? QStringLiteral("Datenbank-Suche nach Prüflingen QV2 ")
                                                 : QStringLiteral("Datenbank-Suche nach Prüflingen QV1 ")) +
                 filterPeriod);
  setText(QStringLiteral("SLE12"), G().GCLISTEGRUPPE);
  // The form is emptied before the new list is built, so no record of the old list stays loaded.
  CLEARSLE(false, true);
  // A birth date lies between 100 and 10 years back; the picker stays without a date until a
  // record or the user sets one.
  controlAs<DatePicker>(QStringLiteral("DTP1"))->setDateRange(today.addDays(-36500), today.addDays(-3650));
  controlAs<DatePicker>(QStringLiteral("DTP1"))->setNoDate();
  controlAs<DatePicker>(QStringLiteral("DTP5"))->setDateRange(QDate(2000, 1, 1), today.addDays(1825));
  controlAs<DatePicker>(QStringLiteral("DTP6"))->setDateRange(QDate(2000, 1, 1), today.addDays(3650));
  // Number lengths default to 2 digits when the registry holds nothing.
  const QString t1 = reg(QStringLiteral("PruefNrLaengeT1")), t2 = reg(QStringLiteral("PruefNrLaengeT2"));
  setText(QStringLiteral("SLE13"), t1.isEmpty() ? QStringLiteral("2") : t1);
  setText(QStringLiteral("SLE14"), t2.isEmpty() ? QStringLiteral("2") : t2);
  if (_LMODUS) control(QStringLiteral("TXT17"))->hide();
  // The mass operations stay disabled while the list is rebuilt and return only in database mode.
  for (const char* b : {"PSHDELVIEW", "PSHAUSLAG", "PSHTOOLS", "PSHIMPORT"}) enable(QLatin1String(b), false);
  _ALIST.clear();
  // Lets other code see whether repeat exams can be created without reaching the opener.
  setProperty("wiederAvailable", static_cast<bool>(wiederOpener()));
  // CHK11 only shows the regulation of the record in the form.
  enable(QStringLiteral("CHK11"), false);

  // The walk reads in record order and only reads: the tag files stay closed.
  if (!OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) {
    // On failure the list stays empty and PRUEFLINGDB does not show the window.
    _LTURN = false;
    return false;
  }
  {
    // closer lives only for this block, which ends before the list is sorted and shown.
    records::CloseDevudazi closer;
    Table& t = *G().GODEVUDAZI;
    // TXT103 shows every record of the table, TXT101 only those that passed the filter.
    setText(QStringLiteral("TXT103"), QString::number(t.recCount()));
    records::ListFilter f;
    f.part2 = ticked(QStringLiteral("CHK8"));
    f.tradeOnly = ticked(QStringLiteral("CHK12"));
    f.trade = G().GCBERUF;
    f.repeatersOnly = ticked(QStringLiteral("CHK9"));
    f.showLocked = ticked(QStringLiteral("CHK13"));
    f.period = filterPeriod;
    f.group = text(QStringLiteral("SLE12")).trimmed();
    _ALIST = records::walkExaminees(t, f);
  }
  // Name sort is applied only when CHK14 asks for it; otherwise the walk order is kept.
  if (!_ALIST.isEmpty() && ticked(QStringLiteral("CHK14"))) records::sortRows(_ALIST, records::SortColumn::Name);
  showRows();
  setText(QStringLiteral("TXT101"), QString::number(_ALIST.size()));
  enable(QStringLiteral("PSHNEU"), true);
  // These act on one record and wait for a row to be selected.
  for (const char* b : {"PSHZUSATZ", "PSHWIEDER", "PSHDEL"}) enable(QLatin1String(b), false);
  if (_LMODUS)
    for (const char* b : {"PSHDELVIEW", "PSHAUSLAG", "PSHTOOLS", "PSHIMPORT"}) enable(QLatin1String(b), true);
  // Buttons whose window is not part of the program yet stay disabled.
  if (!wiederOpener()) enable(QStringLiteral("PSHWIEDER"), false);
  if (!toolOpener()) enable(QStringLiteral("PSHTOOLS"), false);
  if (!schnittOpener()) enable(QStringLiteral("PSHIMPORT"), false);
  // A fresh list leaves no new, changed or loaded record behind.
  _LTURN = false;
  _LCHANGE = false;
  _LNEU = false;
  _CAVNR.clear();
  _CNAME.clear();
  _CPRNR.clear();
  _CPRNR_G.clear();
  listView()->setFocus();
  return true;
}

// The list and printing are enabled only when rows exist; an empty list leaves them disabled.
void SUCH_WND::showRows() {
  model_->setRows(&_ALIST);
  const bool any = !_ALIST.isEmpty();
  enable(QStringLiteral("LISTVIEW1"), any);
  enable(QStringLiteral("PSHDRUCK"), any);
  if (any) scrollList();
}

// CHK10 scrolls to the last row, otherwise to the first; with 120 rows that is row 119 or row 0.
// The selection is cleared so no old row stays marked.
void SUCH_WND::scrollList() {
  auto* list = listView();
  const int n = model_->rowCount();
  if (n == 0) return;
  list->clearSelection();
  list->scrollTo(model_->index(ticked(QStringLiteral("CHK10")) ? n - 1 : 0, 1));
}

// An empty set of rows is ignored and the current list stays.
void SUCH_WND::FILLLISTVIEW(const ExamineeRows& rows) {
  if (rows.isEmpty()) return;
  // One list: what is shown is what deletion, swap-out and print act on.
  _ALIST = rows;
  model_->setRows(&_ALIST);
  enable(QStringLiteral("LISTVIEW1"), true);
}

// TXT102 shows the trimmed record text or nothing, TXT101 the count.
void SUCH_WND::ZEIGLENARRAY(std::optional<QString> record, qint64 count) {
  setText(QStringLiteral("TXT102"), record ? record->trimmed() : QString());
  setText(QStringLiteral("TXT101"), QString::number(count));
}

bool SUCH_WND::QVTEIL() const { return ticked(QStringLiteral("CHK8")); }

// Only zero matters: it hides the mark; any other length shows it red.
void SUCH_WND::MACHROT(int length) {
  auto* mark = control(QStringLiteral("TXT500"));
  if (length == 0) {
    mark->hide();
    return;
  }
  desktop::setBackground(mark, G().GOBRUSHROT, QPalette::Window);
  mark->show();
}

// Rebuilds the list from the current controls, passing _LMODUS so the window stays in its mode.
void SUCH_WND::PSHLIST() {
  SETUP(_LMODUS, listMode(), listPeriod(), ticked(QStringLiteral("CHK8")), ticked(QStringLiteral("CHK9")));
}

// Lists every record in the chain of the examinee in the form; editing, printing and
// auto-numbering are switched off while that list is shown, and locked records are shown too.
void SUCH_WND::PSHALLPRUEFLING() {
  enable(QStringLiteral("PSHALLPRUEFLING"), false);
  CLEARSLE(false, true);
  for (const char* b : {"PSHNEU", "PSHDRUCK", "PSHSAVE", "PSHZUSATZ", "PSHDEL", "PSHWIEDER", "PSHEMAIL", "PSHTOOLS",
                        "PSHIMPORT"})
    enable(QLatin1String(b), false);
  setText(QStringLiteral("TXT102"), QString());
  for (const char* b : {"CHK3", "CHK7"}) {
    enable(QLatin1String(b), false);
    tick(QLatin1String(b), false);
  }
  tick(QStringLiteral("CHK13"), true);
  _LALL = true;
  _ALIST.clear();
  // The chain of the examinee in the form, wherever a colleague's pack has put it.
  if (loaded_.isSet() && !placeLoaded()) return;
  // Each chain entry but the last carries a record number at index 6; the last entry carries a
  // note at index 0, so with three entries two rows are read and the third gives the note.
  const UsualArray chain = FOLGENUMMER(this, false, _NRECNO);
  if (!chain.isEmpty() && OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) {
    records::CloseDevudazi closer;
    Table& t = *G().GODEVUDAZI;
    setText(QStringLiteral("TXT103"), QString::number(t.recCount()));
    for (int i = 0; i + 1 < chain.size(); ++i) {
      // Entries too short to hold a record number, non-positive numbers, and positions past the
      // end of the table are skipped.
      const qint64 recno = chain[i].size() > 6 ? chain[i][6].toInteger() : 0;
      if (recno > 0 && t.goTo(quint32(recno)) && !t.eof()) _ALIST.push_back(records::examineeRow(t, true));
    }
  }
  showRows();
  if (_ALIST.isEmpty()) {
    enable(QStringLiteral("PSHDELVIEW"), false);
    enable(QStringLiteral("PSHAUSLAG"), false);
  }
  // showRows enables printing for a non-empty list; it is switched off again here.
  enable(QStringLiteral("PSHDRUCK"), false);
  setText(QStringLiteral("TXT101"), QString::number(_ALIST.size()));
  if (!chain.isEmpty()) {
    const Usual& closing = chain.last();
    const QString note = closing.size() > 0 ? closing[0].toText() : QString();
    if (!note.isEmpty()) INFOBOX(this, QStringLiteral("Hinweis"), note);
  }
  _LCHANGE = false;
  _LNEU = false;
  _CAVNR.clear();
  _CNAME.clear();
  _CPRNR.clear();
  _CPRNR_G.clear();
}

// ---------------------------------------------------------------- closing and buttons

void SUCH_WND::PSHCANCEL() {
  // Cancel first aborts the new record being entered instead of closing; the list is enabled again
  // unless it only shows its placeholder.
  if (_LNEU) {
    INFOBOX(this, QStringLiteral("Neuer Datensatz"), QStringLiteral("Der Erfassungs-Vorgang eines neuen Satzes wurde abgebrochen !"));
    enable(QStringLiteral("PSHNEU"), true);
    CLEARSLE(false, false);
    enable(QStringLiteral("LISTVIEW1"), !model_->placeholder());
    _LCHANGE = false;
    _LNEU = false;
    return;
  }
  // With unsaved changes to a loaded record the first Cancel only warns and offers saving;
  // _LCHANGE is cleared, so a second Cancel closes.
  if (_LCHANGE && _NRECNO > 0) {
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Es wurden Änderungen in den Eingabefeldern durchgeführt !") + kCrLf +
                QStringLiteral("Bitte speichern Sie erst die aktuellen Daten."));
    enable(QStringLiteral("PSHSAVE"), true);
    _LCHANGE = false;
    return;
  }
  ICONIZECHILD();
}

// registered_ is cleared so the destructor does not unregister a second time.
void SUCH_WND::ICONIZECHILD() {
  if (registered_) registerChild(this, false);
  registered_ = false;
  ENDDIALOG(0);
}

// Acts only when _LSETUP has been raised and lowers it first, so the rebuild happens once; it
// plays a tone and rebuilds in database mode.
void SUCH_WND::SETUPNEU() {
  if (!_LSETUP) return;
  _LSETUP = false;
  desktop::tone(800, 150);
  SETUP(true);
}

// Fills the number only when auto is ticked and the field is empty; with 41 listed rows and places
// "3" the call is autoExamNumber(42, "3").
void SUCH_WND::autoNumber(const QString& box, const QString& edit, const QString& places) {
  if (!ticked(box) || !text(edit).trimmed().isEmpty()) return;
  setText(edit, records::autoExamNumber(_ALIST.size() + 1, text(places)));
}

void SUCH_WND::BUTTONCLICK(const QString& name) {
  // Names are compared in capitals, so the case of the object name does not matter.
  const QString n = name.toUpper();
  if (n == QLatin1String("RB1") || n == QLatin1String("RB2") || n == QLatin1String("RB3")) PSHLIST();
  else if (n == QLatin1String("CHK1")) enable(QStringLiteral("DTP1"), ticked(n));
  else if (n == QLatin1String("CHK3")) autoNumber(n, QStringLiteral("SLE9"), QStringLiteral("SLE13"));
  else if (n == QLatin1String("CHK7")) autoNumber(n, QStringLiteral("SLE11"), QStringLiteral("SLE14"));
  else if (n == QLatin1String("CHK4")) {
    // The season changes the list only in mode 3; in other modes the period filter ignores it.
    seasonCaption(n);
    if (ticked(QStringLiteral("RB3"))) PSHLIST();
  } else if (n == QLatin1String("CHK5") || n == QLatin1String("CHK6")) {
    seasonCaption(n);
    // The exam seasons of a loaded record count as a change to be saved.
    if (_NRECNO > 0) enable(QStringLiteral("PSHSAVE"), true);
  } else if (n == QLatin1String("CHK8")) {
    controlAs<QAbstractButton>(n)->setText(ticked(n) ? kPart2 : kPart1);
    PSHLIST();
  } else if (n == QLatin1String("CHK9")) PSHLIST();
  else if (n == QLatin1String("CHK10")) scrollList();
  else if (n == QLatin1String("CHK12")) {
    // Unlike the other boxes this rebuilds through SETUP(true), which also resets the period
    // choice to its defaults.
    saveReg(QStringLiteral("BerufSelekt"), trueFalse(ticked(n)));
    SETUP(true);
  } else if (n == QLatin1String("CHK13")) {
    saveReg(QStringLiteral("PrSperre"), trueFalse(ticked(n)));
    PSHLIST();
  } else if (n == QLatin1String("CHK14")) {
    saveReg(QStringLiteral("SortName"), trueFalse(ticked(n)));
    PSHLIST();
  }
}

void SUCH_WND::PSHNOTIZ() {
  // The note of the examinee in the form, wherever a colleague's pack put it.
  MEMO_WND memo(this);
  // The note of the record loaded from a pack is used when one is set, else the note of _NRECNO;
  // the memo is shown only if its SETUP succeeds.
  if (loaded_.isSet() ? memo.SETUP(loaded_) : memo.SETUP(_NRECNO)) memo.SHOW();
}
void SUCH_WND::PSHZUSATZ() {
  // Nothing opens when the loaded examinee cannot be found again.
  if (!placeLoaded()) return;
  if (zusatzOpener()) zusatzOpener()(*this, _NRECNO);
}
void SUCH_WND::PSHWIEDER() {
  // The record of the examinee in the form, wherever a colleague's pack has put it.
  if (loaded_.isSet()) {
    if (!placeLoaded()) return;
    // TXT102 is updated so the opener receives the record number just found.
    setText(QStringLiteral("TXT102"), QString::number(_NRECNO));
  }
  if (wiederOpener()) wiederOpener()(*this, text(QStringLiteral("TXT102")));
}
void SUCH_WND::PSHTOOLS() {
  if (toolOpener()) toolOpener()(*this);
}
void SUCH_WND::PSHIMPORT() {
  if (schnittOpener()) schnittOpener()(*this);
  // Database mode is switched on even when no import opener is set.
  _LMODUS = true;
}
void SUCH_WND::PSHDRUCK() {
  // The preview closes this window (ICONIZECHILD): unsaved input is not dropped by a print.
  if (_LNEU || _LCHANGE) {
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Es wurden Änderungen in den Eingabefeldern durchgeführt !") + kCrLf +
                QStringLiteral("Bitte speichern Sie erst die aktuellen Daten."));
    return;
  }
  const records::ExamineePrintChoice choice = printChoice();
  // A copy: the window may end while the preview opens.
  const ExamineeRows rows = _ALIST;
  records::printList(this, QStringLiteral("Prüflinge"), QStringLiteral("DEVUDAZI"), [&](AUSGABE& doc) {
    // Every page header is built from the same print choice as the rows.
    records::printExamineeRows(doc, rows, choice, [&choice](AUSGABE& d) { return records::examineeListHeader(d, choice); });
  });
}

// Collects the filter settings that the printed header states.
records::ExamineePrintChoice SUCH_WND::printChoice() const {
  records::ExamineePrintChoice c;
  c.all = ticked(QStringLiteral("RB1"));
  c.winter = ticked(QStringLiteral("CHK4"));
  c.year = controlAs<DatePicker>(QStringLiteral("DTP3"))->date().year();
  c.part2 = ticked(QStringLiteral("CHK8"));
  c.repeaters = ticked(QStringLiteral("CHK9"));
  return c;
}

// Page headers for printing use the current filter choices.
int SUCH_WND::SEITENEU(AUSGABE& doc) { return records::examineeListHeader(doc, printChoice()); }

// ---------------------------------------------------------------- list events

int SUCH_WND::selectedRow() const {
  // -1 when no row is selected.
  const auto rows = listView()->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

bool SUCH_WND::eventFilter(QObject* watched, QEvent* event) {
  auto* list = listView();
  if (list && watched == list->viewport()) {
    // A row is loaded on button release; a double click is first passed to the view with the
    // filter removed, so the view still handles it without this filter seeing it again, and then
    // it is consumed by returning true.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
      const auto* me = static_cast<QMouseEvent*>(event);
      const int row = list->indexAt(me->position().toPoint()).row();
      if (event->type() == QEvent::MouseButtonRelease) LISTVIEWMOUSEBUTTONDOWN(row);
      else {
        list->viewport()->removeEventFilter(this);  // the first click has loaded the row already
        QCoreApplication::sendEvent(list->viewport(), event);
        list->viewport()->installEventFilter(this);
        LISTVIEWMOUSEBUTTONDOUBLECLICK(row);
        return true;
      }
    }
  } else if (list && watched == list && event->type() == QEvent::KeyPress) {
    LISTVIEWKEYDOWN();
  }
  return Dialog::eventFilter(watched, event);
}

void SUCH_WND::LISTVIEWMOUSEBUTTONDOWN(int row) {
  // Clicks on an empty list or its placeholder are ignored; a click below the last row gives -1
  // and empties the form.
  if (model_->rowCount() == 0 || model_->placeholder()) return;
  if (row >= 0) listView()->selectRow(row);
  if (row < 0 || row >= _ALIST.size()) {
    CLEARSLE(false, true);
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  const ExamineeRow r = _ALIST[row];
  // Loads the record by number; the second argument is true when the owner is not a window with a
  // kind, and the row is passed along with it.
  UPDATE(QString::number(r.recno), dynamic_cast<FensterOwner*>(owner()) == nullptr, &r);
  // A pending rebuild requested while loading runs after the record is shown.
  SETUPNEU();
}

void SUCH_WND::LISTVIEWMOUSEBUTTONDOUBLECLICK(int row) {
  // In database mode a double click does nothing, which is why SETUP hides the hint there.
  if (_LMODUS) return;
  if (model_->rowCount() == 0 || model_->placeholder()) return;
  if (row < 0 || row >= _ALIST.size()) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
    return;
  }
  const ExamineeRow r = _ALIST[row];
  // A leading asterisk in the contract number marks a locked record; it is only reported, and the
  // record is still handed back.
  if (r[ExamineeRow::AVNR].startsWith(QLatin1Char('*')))
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Dieser Prüflings-Datensatz ist gesperrt.") + kCrLf +
                QStringLiteral("Sie können ihn aufrufen aber nicht mehr bearbeiten."));
  const auto* fenster = dynamic_cast<FensterOwner*>(owner());
  const QString kind = fenster ? fenster->FENSTER() : QString();
  const QString period = r[ExamineeRow::JAHR];
  const bool part2 = ticked(QStringLiteral("CHK8"));
  QString refusal;
  // A row without period has no allowed year: it is refused with the period text.
  auto tooEarly = [&](const QString& earliest) { return period.trimmed().isEmpty() || earliest.left(4) > period; };
  if (kind == QLatin1String("QV1")) {
    if (part2)
      refusal = QStringLiteral("Sie riefen die Suche aus dem QV1-Erfassungsfenster auf.") + kCrLf +
                QStringLiteral("Sie können dann nicht mit einem QV2-Prüfling zurückkehren !");
    // A period refusal replaces a part refusal, so only the last failed check is shown.
    if (tooEarly(G().GCZEITQV1))
      refusal = QStringLiteral("Der Prüfling hat einen nicht zulässigen Prüfzeitraum !") + kCrLf +
                QStringLiteral("Ändern Sie die untere Grenze für QV1 in den Systemeinstellungen.");
  } else if (kind == QLatin1String("QV2")) {
    if (!part2)
      refusal = QStringLiteral("Sie riefen die Suche aus dem QV2-Erfassungsfenster auf.") + kCrLf +
                QStringLiteral("Sie können dann nicht mit einem QV1-Prüfling zurückkehren !");
    if (tooEarly(G().GCZEITQV2))
      refusal = QStringLiteral("Der Prüfling hat einen nicht zulässigen Prüfzeitraum !") + kCrLf +
                QStringLiteral("Ändern Sie die untere Grenze für QV2 in den Systemeinstellungen.");
  }
  if (!refusal.isEmpty()) {
    INFOBOX(this, QStringLiteral("Problem"), refusal);
    return;
  }
  // A missing exam number only warns; the record is still handed back.
  if (r[ExamineeRow::PRNR].isEmpty() || r[ExamineeRow::PRNR].trimmed().isEmpty())
    INFOBOX(this, QStringLiteral("Prüfnummer"),
            QStringLiteral("Der Prüfling hat für diese Prüfung noch keine Prüfnummer !") + kCrLf +
                QStringLiteral("Vergeben Sie über das Datenbank-Tool oder manuell die Prüfnummer."));
  Window* o = owner();
  // The row reaches the owner through each interface the owner implements; interfaces it lacks are
  // skipped without notice.
  if (kind == QLatin1String("QV1") || kind == QLatin1String("QV2")) {
    if (auto* v = dynamic_cast<VerordnungOwner*>(o)) v->setVERORDNUNG(ticked(QStringLiteral("CHK11")));
    if (auto* z = dynamic_cast<UpdateZeitOwner*>(o)) z->UPDATEZEIT(period);
    if (auto* s = dynamic_cast<UpdateSle2Owner*>(o)) s->setUPDATESLE2(r[ExamineeRow::PRNR]);
    if (auto* s = dynamic_cast<SuchRecNoOwner*>(o)) s->setSUCHRECNO(r.recno);
    if (auto* k = dynamic_cast<SuchKeyOwner*>(o)) k->setSUCHKEY(records::rowKey(r, part2));
  } else if (kind == QLatin1String("AVNRWechsel")) {
    // The contract change receives name, contract number and record number, in that order.
    if (auto* u = dynamic_cast<Update1Owner*>(o))
      u->setUPDATE1({r[ExamineeRow::NAME], r[ExamineeRow::AVNR], QString::number(r.recno)});
    if (auto* k = dynamic_cast<SuchKeyOwner*>(o)) k->setSUCHKEY(records::rowKey(r, part2));
  }
  ICONIZECHILD();
}

void SUCH_WND::LISTVIEWCOLUMNCLICK(int column) {
  // Fewer than two rows need no sorting.
  if (_ALIST.size() < 2) return;
  records::sortRows(_ALIST, records::sortColumnOf(column));
  // Setting the rows again lets the view show the new order.
  model_->setRows(&_ALIST);
  scrollList();
}

void SUCH_WND::LISTVIEWKEYDOWN() {
  if (model_->rowCount() == 0) return;
  // A key press with a selected row empties the form, since the selection is about to move away
  // from the loaded record.
  if (selectedRow() >= 0) CLEARSLE(false, true);
}

void SUCH_WND::staleNotice() {
  INFOBOX(this, QStringLiteral("Hinweis"),
          QStringLiteral("Der Datensatz gehört nicht mehr zu dem angezeigten Prüfling,") + kCrLf +
              QStringLiteral("weil die Tabelle inzwischen an einem anderen Arbeitsplatz verändert wurde.") + kCrLf +
              QStringLiteral("Es wurde nichts geändert. Die Liste wird neu aufgebaut."));
  // The list is rebuilt with the current filter after the notice.
  PSHLIST();
}

} // namespace qv
