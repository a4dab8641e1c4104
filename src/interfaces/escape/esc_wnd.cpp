/*
 * Imports examinees from a folder of ESCAPE files. SETUP fills default numbering options and calls
 * ZEIGPHLLROLL. ZEIGPHLLROLL checks the folder for the files the import needs, reads the head of
 * PHPRTEIL into the value boxes, and validates trade, record count, year and season. It enables
 * PSHOK only when every check passes. PSHOK gathers the boxes through options() and runs
 * runEscapeImport with hooks for cancelling, repeat questions, owner updates, list refresh and
 * reindexing. It then disables PSHOK again, so the folder must be checked anew before the next
 * run.
 */
#include "interfaces/escape/esc_wnd.h"

#include "checks/wieder_wnd.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/escape/escapetables.h"
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/strings.h"
#include "tables/shellservices.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
using namespace escape;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

// A function-local static that setEscapeRepeatOpener can replace; while it is empty,
// openRepeatDialog falls back to WIEDER_WND.
EscapeRepeatOpener& repeatOpener() {
  static EscapeRepeatOpener opener;
  return opener;
}

// Returns -1 when the repeat dialog cannot be set up, 1 when it ends with result 1, and 0 for any
// other result. ENDDIALOG runs on both paths.
int openRepeatDialog(Window* owner, const EscapeRepeat& e, int part) {
  if (repeatOpener()) return repeatOpener()(owner, e, part);
  WIEDER_WND dialog(owner);
  if (!dialog.SETUP(QString::number(e.recno), e.examNumber, e.pNummer, part, e.wiederhole)) {
    dialog.ENDDIALOG();
    return -1;
  }
  const int result = dialog.SHOW(desktop::Dialog::Modal);
  dialog.ENDDIALOG();
  return result == 1 ? 1 : 0;
}

// The texts that count and the long name of the current trade.
QString currentTradeName() {
  // GCBERUF is a one-based position in GABERUFE; for example "3" gives entry 2. A number outside 1
  // to the list size gives an empty name.
  const int n = int(base::parseInteger(G().GCBERUF));
  return n >= 1 && n <= G().GABERUFE.size() ? G().GABERUFE.at(n - 1) : QString();
}
} // namespace

// Installs the hook openRepeatDialog calls instead of WIEDER_WND; an empty one brings the window
// back.
void setEscapeRepeatOpener(EscapeRepeatOpener opener) { repeatOpener() = std::move(opener); }

void ESCAPEIMPORT(Window* owner) {
  ESC_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

ESC_WND::ESC_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("ESC_WND"), S("Import-Schnittstelle zur ESCAPE-Software"), QSize(321, 183),
                   QStringLiteral("ESCAPE_In"), CancelForm::RunAware) {
  // Short builders for the rows below. Texts are 10 high, value boxes 11 and vertically centred,
  // checks 11, edits 12; buttons take their own height.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t = "", unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 10, S(t), st, {}};
  };
  auto V = [](const char* n, int id, int x, int y, int w) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 11, QString(), CS::VCenter, {}};
  };
  auto C = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, 11, S(t), 0, {}};
  };
  auto E = [](const char* n, int id, int x, int y, int w, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Edit, x, y, w, 12, QString(), st, {}};
  };
  auto B = [](const char* n, int id, int x, int y, int w, int h, const char* t, unsigned st = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Button, x, y, w, h, S(t), st, {}};
  };
  buildControls({
      T("LBL101", 101, 6, 4, 150, "Pfad zu den ESCAPE-Dateien"),
      {QStringLiteral("MLE1"), 127, ControlKind::MultiEdit, 6, 14, 250, 20, QString(), CS::ReadOnly, {}},
      B("PSHPFAD", 100, 262, 8, 45, 26, "Pfadauswahl"),
      T("LBL125", 125, 6, 42, 40, "Kreis"), V("TXT104", 126, 48, 41, 104),
      T("LBL121", 121, 156, 42, 56, "Prüfung"), V("TXT105", 122, 214, 41, 93),
      T("LBL120", 120, 6, 56, 40, "Zeitraum"), V("TXT106", 123, 48, 55, 40), V("TXT107", 124, 92, 55, 60),
      T("LBL132", 132, 156, 56, 56, "akt.Fachbereich"), V("TXT108", 133, 214, 55, 101),
      T("LBL107", 107, 6, 72, 84, "gefundene Datensätze"), V("TXT101", 110, 92, 71, 30),
      T("LBL113", 113, 128, 72, 88, "gelesene Datensätze"), V("TXT102", 115, 218, 71, 30),
      T("LBL114", 114, 128, 84, 88, "übernommene Datensätze"), V("TXT103", 116, 218, 83, 30),
      B("PSHPROT", 128, 262, 68, 45, 24, "Protokoll"),
      C("CHK1", 102, 6, 100, 200, "Prüfnummern automatisch vergeben, ab Nr."),
      E("SLE1", 103, 214, 99, 30, CS::AlignRight), E("SLE5", 111, 250, 99, 12, CS::AlignCenter),
      T("LBL112", 112, 265, 100, 30, "stellig"),
      C("CHK2", 117, 6, 114, 240, "Prüfnummern aus der ESCAPE-Datei übernehmen, wenn vorhanden"),
      E("SLE6", 118, 250, 113, 12, CS::AlignCenter), T("LBL119", 119, 265, 114, 30, "stellig"),
      C("CHK3", 129, 6, 128, 240, "Gruppe aus der ESCAPE-Datei übernehmen, wenn vorhanden"),
      E("SLE7", 130, 250, 127, 12, CS::AlignCenter), T("LBL131", 131, 265, 128, 30, "stellig"),
      T("LBL108", 108, 6, 144, 44, "Zusatztext"),
      T("LBL109", 109, 52, 144, 200, "nachfolgender Feldinhalt wird in jeden Satz übernommen"),
      E("SLE2", 104, 6, 156, 200),
      B("PSHOK", 105, 214, 155, 45, 27, "Aus&führen", CS::Disabled),
      B("PSHCANCEL", 106, 262, 155, 45, 27, "A&bbrechen"),
  });
  auto button = [this](const char* n) { return controlAs<QPushButton>(QLatin1String(n)); };
  setButtonPicture(button("PSHPFAD"), DATEI(), S("ESCAPE-Dateipfad auswählen"));
  setButtonPicture(button("PSHOK"), OK(), S("Daten importieren"));
  setButtonPicture(button("PSHCANCEL"), RAUS(), S("Fenster schliessen - Beenden"));
  // The start number takes up to five digits, 0 to 99999; the three digit-count edits take a
  // single digit, 0 to 9.
  for (const auto& [n, max] : {std::pair{"SLE1", 5}, std::pair{"SLE5", 1}, std::pair{"SLE6", 1}, std::pair{"SLE7", 1}}) {
    auto* e = controlAs<QLineEdit>(QLatin1String(n));
    e->setMaxLength(max);
    e->setValidator(new QIntValidator(0, max == 5 ? 99999 : 9, e));
    markWritable(e);
  }
  auto* extra = controlAs<QLineEdit>(QStringLiteral("SLE2"));
  extra->setMaxLength(50);
  markWritable(extra);
  markReadOnly(controlAs<QPlainTextEdit>(QStringLiteral("MLE1")));
  for (const char* n : {"TXT101", "TXT102", "TXT103", "TXT104", "TXT105", "TXT106", "TXT107", "TXT108"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  onClick(QStringLiteral("PSHPFAD"), [this] { PSHPFAD(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("CHK1"), [this] { BUTTONCLICK(QStringLiteral("CHK1")); });
  bindStartNumber(QStringLiteral("SLE1"), QStringLiteral("SLE5"), QStringLiteral("TXT101"));
  POSTINIT();
}

bool ESC_WND::SETUP() {
  // Defaults before the first check: all three options ticked, start number 1, two digits for
  // generated and taken-over numbers, one for groups.
  for (const char* n : {"CHK1", "CHK2", "CHK3"}) tick(QLatin1String(n), true);
  setTextOf(QStringLiteral("SLE1"), QStringLiteral("1"));
  setTextOf(QStringLiteral("SLE5"), QStringLiteral("2"));
  setTextOf(QStringLiteral("SLE6"), QStringLiteral("2"));
  setTextOf(QStringLiteral("SLE7"), QStringLiteral("1"));
  setTextOf(QStringLiteral("TXT108"), currentTradeName());
  control(QStringLiteral("TXT108"))->setToolTip(currentTradeName());  // long names do not fit the box
  setTextOf(QStringLiteral("MLE1"), G().GCIMEXPORTPFAD);
  G().GLABBRUCH = false;
  // The folder check decides whether PSHOK starts enabled.
  ZEIGPHLLROLL();
  return true;
}

QString ESC_WND::folder() const { return folderPath(textOf(QStringLiteral("MLE1"))); }

void ESC_WND::PSHPFAD() {
  // The chooser starts from the current path. Any result, even the same folder, is checked again
  // at once.
  setTextOf(QStringLiteral("MLE1"), FOLDER(textOf(QStringLiteral("MLE1")).trimmed(), S("ImPort-Pfad für ESCAPE-Dateien auswählen"), G().GCPROGRAMMPFAD));
  ZEIGPHLLROLL();
}

// Every failed check ends with this, so PSHOK is off whenever ZEIGPHLLROLL returns false.
bool ESC_WND::refuse() {
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  return false;
}

bool ESC_WND::ZEIGPHLLROLL() {
  QWidget* box = widget();
  // The boxes are reset first so a failed check never leaves values from an earlier folder beside
  // the new path.
  setTextOf(QStringLiteral("TXT101"), QStringLiteral("0"));
  for (const char* n : {"TXT102", "TXT103", "TXT104", "TXT105", "TXT106", "TXT107"}) setTextOf(QLatin1String(n), QString());
  const QString dir = folder();
  const QStringList missing = missingFiles(dir, importFiles());
  if (!missing.isEmpty()) {
    QString names;
    for (const QString& m : missing) names += m + CRLF;
    desktop::infoBox(box, QStringLiteral("Hinweis"),
                     S("Im ESCAPE-Import-Ordner") + CRLF + dir + CRLF + S("wurden folgende notwendige Dateien nicht gefunden:") +
                         CRLF + names + CRLF + CRLF +
                         S("im nächsten Fenster kann ein alternativer Import-Pfad gewählt werden."));
    return refuse();
  }
  EscapeHead head;
  {
    QString reason;
    auto t = openEscapeTable(dir, QStringLiteral("PHPRTEIL"), &reason);
    if (!t) {
      desktop::errorBox(box, QString(), S("Datei-Öffnungs-Fehler") + CRLF + folderFile(dir, QStringLiteral("PHPRTEIL.DBF")) +
                                            CRLF + CRLF + reason);
      return refuse();
    }
    head = readHead(*t);
  }
  setTextOf(QStringLiteral("TXT101"), QString::number(head.count));
  setTextOf(QStringLiteral("TXT104"), head.kreis);
  setTextOf(QStringLiteral("TXT105"), head.art);
  setTextOf(QStringLiteral("TXT106"), head.jahr);
  setTextOf(QStringLiteral("TXT107"), head.periode);
  const QString trade = textOf(QStringLiteral("TXT108"));
  // A case-insensitive containment test: the chosen trade name only has to contain ESCAPE's field,
  // so an empty field matches any trade. Otherwise the user may still go on.
  if (!trade.toUpper().contains(head.fachricht.trimmed().toUpper()) &&
      !desktop::askYesNo(nullptr, QStringLiteral("Anderer Fachbereich"),
                         S("Der aktuell im QV-Programm gewählte Fachbereich") + CRLF + trade + CRLF +
                             S("ist ungleich dem in ESCAPE eingetragenen Fachbereich") + CRLF + head.fachricht.trimmed() +
                             CRLF + CRLF + S("Sollen die Prüflinge dennoch übergeben werden ?")))
    return refuse();
  if (head.count == 0) {
    desktop::infoBox(box, QStringLiteral("Hinweis"), S("Die ESCAPE-Dateien wurden gefunden, aber beinhalten keine Datensätze."));
    return refuse();
  }
  const qint64 n = head.count;
  qint64 start = base::parseInteger(textOf(QStringLiteral("SLE1")));
  // The start is lowered so the last generated number stays within 99999; for example 150 records
  // and start 99900 give 99849.
  if (start > 99999 - n) {
    start = 99999 - n;
    setTextOf(QStringLiteral("SLE1"), QString::number(start));
  }
  // SLE5 gets exchange::digitCount of the highest generated number, SLE6 that of the record count.
  setTextOf(QStringLiteral("SLE5"), exchange::digitCount(n + start));
  setTextOf(QStringLiteral("SLE6"), exchange::digitCount(n));
  QString empty;
  const std::pair<const char*, const char*> heads[] = {
      {"TXT104", "Das Feld 'PRUEFKREIS' in der ESCAPE-Datei hat keinen Inhalt"},
      {"TXT105", "Das Feld 'PRUEFART' in der ESCAPE-Datei hat keinen Inhalt"},
      {"TXT106", "Das Feld 'JAHR' in der ESCAPE-Datei hat keinen Inhalt"},
      {"TXT107", "Das Feld 'PERIODE' Prüfkreis in der ESCAPE-Datei hat keinen Inhalt"}};
  // All empty head fields are gathered into one message rather than stopping at the first.
  for (const auto& [name, line] : heads)
    if (textOf(QLatin1String(name)).trimmed().isEmpty()) empty += S(line) + CRLF;
  if (!empty.isEmpty()) {
    desktop::infoBox(box, QStringLiteral("Fehler"), empty);
    return refuse();
  }
  // Year and season compare as whole texts.
  const QString y = ZEITRAUM().left(4);
  // When the user agrees, the current period's year replaces the file's and the box turns red as a
  // marker. When the user refuses, the file's year stays and must pass the check below.
  if (textOf(QStringLiteral("TXT106")).trimmed() != y &&
      desktop::askYesNo(nullptr, QStringLiteral("Umgehung !"),
                        S("Im Feld 'JAHR' der ESCAPE-Datei steht >") + textOf(QStringLiteral("TXT106")) + CRLF +
                            S("Sollen die Daten unter dem aktuellen Prüfungszeitraum ") + y + S(" verarbeitet werden?"))) {
    setTextOf(QStringLiteral("TXT106"), y);
    desktop::setBackground(control(QStringLiteral("TXT106")), G().GOBRUSHROT, QPalette::Window);
  }
  const QString year = textOf(QStringLiteral("TXT106")).trimmed();
  // The year must be four characters, parse above zero and begin and end with a digit.
  if (year.size() != 4 || base::parseInteger(year) <= 0 || !year.at(0).isDigit() || !year.at(3).isDigit()) {
    desktop::infoBox(box, QStringLiteral("Hinweis"),
                     S("Im Feld 'JAHR' der ESCAPE-Datei steht >") + textOf(QStringLiteral("TXT106")) + u'<' + CRLF +
                         S("Im QV-Programm kann nur ein Jahr mit vier Ziffern verarbeitet werden."));
    return refuse();
  }
  const QString season = textOf(QStringLiteral("TXT107"));
  const QString s = season.trimmed().toUpper();
  // Seasons other than SOMMER or WINTER are refused, except FRÜHJAHR and HERBST. After a yes,
  // those are stored as SOMMER or WINTER and the box is marked red.
  if (!s.contains(QStringLiteral("SOMMER")) && !s.contains(QStringLiteral("WINTER"))) {
    const QString m = S("Im Feld 'PERIODE' der ESCAPE-Datei steht >") + season + u'<' + CRLF +
                      S("Im QV-Programm kann nur die Periode 'SOMMER' oder 'WINTER' verarbeitet werden.") + CRLF;
    if (!s.contains(S("FRÜHJAHR")) && !s.contains(QStringLiteral("HERBST"))) {
      desktop::infoBox(box, QStringLiteral("Hinweis"), m);
      return refuse();
    }
    const QString p = s == QStringLiteral("HERBST") ? QStringLiteral("WINTER") : QStringLiteral("SOMMER");
    if (!desktop::askYesNo(nullptr, QStringLiteral("Umgehung !"),
                           m + S("Soll diese Prüfung jetzt als ") + p + S("-Prüfung angelegt werden ?")))
      return refuse();  // a season the program cannot store is never imported
    setTextOf(QStringLiteral("TXT107"), p);
    desktop::setBackground(control(QStringLiteral("TXT107")), G().GOBRUSHROT, QPalette::Window);
  }
  // Reached only after every check above passed.
  control(QStringLiteral("PSHOK"))->setEnabled(true);
  return true;
}

void ESC_WND::setDigitsOfCount() {
  const qint64 count = base::parseInteger(textOf(QStringLiteral("TXT101")));
  // A count of zero leaves the digit box as it is.
  if (count > 0) setTextOf(QStringLiteral("SLE5"), exchange::digitCount(count));
}

void ESC_WND::BUTTONCLICK(const QString& name) {
  if (name != u"CHK1") return;
  // Ticking enables the start number and its digits, resets the start to 1 and derives the digits
  // from the count; unticking empties both.
  const bool on = ticked(QStringLiteral("CHK1"));
  control(QStringLiteral("SLE1"))->setEnabled(on);
  control(QStringLiteral("SLE5"))->setEnabled(on);
  setTextOf(QStringLiteral("SLE1"), on ? QStringLiteral("1") : QString());
  if (on) setDigitsOfCount();
  else setTextOf(QStringLiteral("SLE5"), QString());
}

// Reads the boxes as they stand at the click, including a year or season the checks replaced.
EscapeImportOptions ESC_WND::options() const {
  EscapeImportOptions o;
  o.folder = folder();
  o.kreis = textOf(QStringLiteral("TXT104"));
  o.art = textOf(QStringLiteral("TXT105"));
  o.jahr = textOf(QStringLiteral("TXT106"));
  o.periode = textOf(QStringLiteral("TXT107"));
  o.autoNumbers = ticked(QStringLiteral("CHK1"));
  o.start = int(base::parseInteger(textOf(QStringLiteral("SLE1"))));
  o.digits = int(base::parseInteger(textOf(QStringLiteral("SLE5"))));
  o.escapeNumbers = ticked(QStringLiteral("CHK2"));
  o.numberDigits = int(base::parseInteger(textOf(QStringLiteral("SLE6"))));
  o.escapeGroups = ticked(QStringLiteral("CHK3"));
  o.groupDigits = int(base::parseInteger(textOf(QStringLiteral("SLE7"))));
  o.extraText = textOf(QStringLiteral("SLE2"));
  return o;
}

void ESC_WND::PSHOK() {
  if (_LTURN) return;
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  control(QStringLiteral("PSHPROT"))->setEnabled(false);
  EscapeImportResult r;
  {
    // The named controls are those the run scope covers. The scope ends with this block, before
    // the window's state is tested below.
    RunScope run(*this, {QStringLiteral("PSHPFAD"), QStringLiteral("CHK1"), QStringLiteral("CHK2"), QStringLiteral("CHK3"),
                         QStringLiteral("SLE1"), QStringLiteral("SLE2"), QStringLiteral("SLE5"), QStringLiteral("SLE6"),
                         QStringLiteral("SLE7")});
    EscapeImportHooks hooks;
    // The import asks the run scope whether the user asked it to stop.
    hooks.cancelled = [&run] { return run.cancelled(); };
    hooks.repeatDialog = [this](const EscapeRepeat& e, int part) { return openRepeatDialog(this, e, part); };
    hooks.ownerUpdate = [this] { notifyOwnerUpdate(); };
    hooks.refreshExaminees = [this](bool part2) {
      // The examinee window behind the chooser lists the new records.
      if (Window* chooser = owner())
        if (auto* list = dynamic_cast<ExamineeListOwner*>(chooser->owner())) list->SETUP(true, {}, {}, part2, false);
    };
    hooks.reindex = [this] {
      if (ShellServices* shell = SHELLSERVICES(this)) shell->REINDEX(false);
    };
    // Read and added counts are shown only for a finished run.
    r = runEscapeImport(this, options(), hooks);
    if (r.finished) {
      setTextOf(QStringLiteral("TXT102"), QString::number(r.read));
      setTextOf(QStringLiteral("TXT103"), QString::number(r.added));
    }
  }
  if (isEnded()) return;  // closed by a second Escape during the run
  // A new run needs a new folder check.
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  // _CDATEI takes the protocol name only when the import gave one, so otherwise the earlier name
  // stays.
  if (!r.protocol.isEmpty()) _CDATEI = r.protocol;
  if (r.finished) {
    control(QStringLiteral("PSHPROT"))->setEnabled(true);
    // After a finished run the protocol is shown at once and stays available through its button.
    PSHPROT();
  }
}

} // namespace qv
