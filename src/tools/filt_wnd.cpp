/*
 * A dialog for querying a dBase table: the user picks a table, builds a condition from field,
 * value, comparison and connector lists, and runs it to a CSV file or a text report. PSHWAHL opens
 * the table shared and read-only into GORECHERCHE and fills the field list. LISTBOXSELECT,
 * BUTTONCLICK and the bracket buttons add pieces to parts_, which showCondition copies into MLE2,
 * and each step enables the next controls in turn. PSHOK compiles MLE2's text as a filter, writes
 * one MACHLISTE row per matching record through a buffered OutputFile, and commits the file only
 * when all of it was written.
 */
#include "tools/filt_wnd.h"
#include "platform/os/datagate.h"

#include "dialogs/infomle_wnd.h"
#include "dialogs/warte_wnd.h"
#include "platform/base/codepage.h"
#include "platform/base/number.h"
#include "platform/desktop/help.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/filterexpr.h"
#include "settings/globals.h"
#include "settings/strings.h"
#include "shell/shellwindow.h"
#include "tables/tabledriver.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace qv {

namespace {
using desktop::ControlKind;
namespace CS = desktop::ControlStyle;
// Turns the UTF-8 source literals, which hold umlauts, into QString.
QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");
const QString kPickField = S("Selektieren Sie in der linken Listbox ein Datenfeld");

// The type description shown in TXT2; memo fields read as text.
QString typeText(char type) {
  switch (type) {
    case 'C':
    case 'M': return S("Zeichenkette");
    case 'D': return S("Datum z.B. 20.01.2001");
    case 'N': return S("Numerisch");
    case 'L': return S("Logisch TRUE/FALSE");
    default: return S("undefiniert");
  }
}

// A CSV value: quoted (quotes doubled) when it holds ";", a quote or a line break.
QString csvValue(const QString& v) {
  // Values without a separator, quote or line break pass unchanged.
  if (!v.contains(u';') && !v.contains(u'"') && !v.contains(u'\n') && !v.contains(u'\r')) return v;
  QString q = v;
  q.replace(u'"', QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

// dd.mm.yyyy without a format text to read per call.
QString dateText(const QDate& d) {
  // An invalid date, such as an empty date field, gives an empty text.
  if (!d.isValid()) return QString();
  QString s(10, u'.');
  // Writes the last width digits of value from the right; 1 February 2024 gives 01.02.2024, with
  // the dots left over from the fill.
  auto put = [&s](int at, int value, int width) {
    for (int k = width - 1; k >= 0; --k, value /= 10) s[at + k] = QChar(u'0' + value % 10);
  };
  put(0, d.day(), 2);
  put(3, d.month(), 2);
  put(6, d.year(), 4);
  return s;
}

// The text of field i of the current record, chosen by the field's type and trimmed; it is used
// for the list rows and for the field preview.
QString valueText(const xbase::Table& t, int i, const xbase::FieldDef& f) {
  QString v;
  switch (f.type) {
    case 'C':
    case 'M': v = t.getString(i); break;
    case 'N':
    // Numbers use the field's decimals: 12.5 in an N field with two decimals gives 12,50, as the
    // tests show.
    case 'F': v = base::formatNumber(t.getNumber(i), 0, f.decimals); break;
    case 'D': {
      // Stored as yyyymmdd: read straight from the bytes when they are digits.
      const QByteArrayView raw = t.rawFieldView(i);
      // Eight digits are read directly; anything else, such as blanks, falls back to getDate.
      bool digits = raw.size() == 8;
      for (qsizetype k = 0; digits && k < 8; ++k) digits = raw[k] >= '0' && raw[k] <= '9';
      auto num = [&raw](int from, int n) {
        int x = 0;
        for (int k = from; k < from + n; ++k) x = x * 10 + (raw[k] - '0');
        return x;
      };
      v = dateText(digits ? QDate(num(0, 4), num(4, 2), num(6, 2)) : t.getDate(i));
      break;
    }
    case 'L': v = t.getLogical(i) ? QStringLiteral("True") : QStringLiteral("False"); break;
    // An unknown type letter yields a notice text instead of a value.
    default: v = QString(QChar::fromLatin1(f.type)) + QStringLiteral(" Datentyp unbekannt"); break;
  }
  // Only CR LF pairs become spaces, so a multi-line memo fits in one cell.
  if (v.contains(u'\r')) v.replace(kCrLf, QStringLiteral(" "));
  return v.trimmed();
}
} // namespace

// The same text the list writes; LISTBOXSELECT uses it for the preview of the first record.
QString resultValue(const xbase::Table& t, int i) { return valueText(t, i, t.fieldDef(i)); }

namespace {
// One value of the list: a CSV cell or a line. A text cell goes through the
// spreadsheet-safe form (a leading formula character gets an apostrophe); a
// number, date or logical is quoted only when it must be.
void appendCell(QString& out, QStringView v, bool csv, bool text) {
  // The text report puts each value on its own line after its name.
  if (!csv) {
    out += v;
    out += kCrLf;
    return;
  }
  // One pass for the characters that need a change.
  bool plain = !(text && !v.isEmpty() && QStringView(u"=+-@\t\r").contains(v.front()));
  for (qsizetype k = 0; plain && k < v.size(); ++k) {
    const QChar c = v[k];
    // A semicolon, a quote or a control character other than tab also needs the slow path.
    plain = !(c == u';' || c == u'"' || (c != u'\t' && isControlCharacter(c)));
  }
  if (plain) out += v;
  else out += text ? csvTextCell(v.toString()) : csvValue(v.toString());
  // Every cell ends in a semicolon, so a row of n fields holds n semicolons.
  out += u';';
}
} // namespace

// All fields of the table, in table order.
QString MACHLISTE(const xbase::Table& t, bool csv) { return MACHLISTE(t, csv, t.fields()); }

// One record as a CSV row, or as a block of name:value lines ended by 60 asterisks; passing the
// field list in saves fetching it for each row.
QString MACHLISTE(const xbase::Table& t, bool csv, const QVector<xbase::FieldDef>& fields) {
  QString out;
  out.reserve(1024);
  for (int i = 0; i < fields.size(); ++i) {
    // A set cancel flag cuts the row short; PSHOK clears the flag before each run.
    if (G().GLABBRUCH) break;
    const xbase::FieldDef& f = fields[i];
    if (!csv) {
      out += f.name;
      out += u':';
    }
    // Character fields skip the general path: the padding blanks are cut from the raw bytes before
    // decoding.
    if (f.type == 'C') {
      // Text without a line break: only the bytes inside the padding are
      // decoded, and trimmed in place.
      const QByteArrayView raw = t.rawFieldView(i);
      qsizetype from = 0, to = raw.size();
      while (to > 0 && raw[to - 1] == ' ') --to;
      while (from < to && raw[from] == ' ') ++from;
      // Decoded with the table's own code page.
      const QString text = base::decode(raw.data() + from, to - from, t.codePage());
      const QStringView v = QStringView(text).trimmed();
      // A value with a line break goes on to valueText, which replaces its CR LF pairs.
      if (!v.contains(u'\r')) {
        appendCell(out, v, csv, true);
        continue;
      }
    }
    appendCell(out, valueText(t, i, f), csv, f.type == 'C' || f.type == 'M');
  }
  if (!csv) out += QString(60, u'*');
  return out + kCrLf;
}

// Lays out the controls, paints the input fields yellow, limits the inputs and wires each control
// to its handler; no table is opened until SETUP.
FILT_WND::FILT_WND(Window* owner)
    : Dialog(owner, QStringLiteral("FILT_WND"), S("XBase Tabellen-Abfrage"), QSize(421, 260)) {
  buildControls({
      {S("TXT115"), 115, ControlKind::Text, 6, 4, 300, 11, QString(), CS::Border, {}},
      {S("PSHWAHL"), 125, ControlKind::Button, 312, 2, 50, 14, S("Wahl"), 0, {}},
      {S("TXT123"), 0, ControlKind::Text, 366, 0, 50, 8, S("Datensätze"), 0, {}},
      {S("TXT3"), 117, ControlKind::Text, 366, 8, 48, 10, QString(), CS::Border, {}},
      {S("TXT118"), 0, ControlKind::Text, 6, 20, 90, 9, S("Datenbank-Felder"), 0, {}},
      {S("LST1"), 100, ControlKind::List, 6, 30, 90, 110, QString(), 0, {}},
      {S("TXT122"), 0, ControlKind::Text, 102, 20, 100, 9, S("Filterwert"), 0, {}},
      {S("MLE1"), 101, ControlKind::MultiEdit, 102, 30, 110, 30, QString(), CS::Disabled, {}},
      {S("TXT119"), 0, ControlKind::Text, 218, 20, 100, 9, S("Vergleich"), 0, {}},
      {S("LST2"), 102, ControlKind::List, 218, 30, 100, 110, QString(), CS::Disabled, {}},
      {S("TXT120"), 0, ControlKind::Text, 324, 20, 90, 9, S("Verknüpfung"), 0, {}},
      {S("LST3"), 106, ControlKind::List, 324, 30, 90, 30, QString(), CS::Disabled, {}},
      {S("CHK1"), 107, ControlKind::Check, 102, 64, 110, 10, S("Groß-Schreibung vergleichen"), 0, {}},
      {S("CHK2"), 108, ControlKind::Check, 102, 76, 110, 10, S("nach Zahlenwert suchen"), 0, {}},
      {S("CHK3"), 109, ControlKind::Check, 102, 88, 50, 10, S("Substring"), 0, {}},
      {S("SLE1"), 103, ControlKind::Edit, 154, 88, 20, 11, QString(), 0, {}},
      {S("SLE2"), 104, ControlKind::Edit, 178, 88, 20, 11, QString(), 0, {}},
      {S("TXT127"), 0, ControlKind::Text, 102, 102, 40, 9, S("FeldTyp"), 0, {}},
      {S("TXT2"), 116, ControlKind::Text, 102, 112, 110, 10, QString(), CS::Border, {}},
      {S("TXT124"), 0, ControlKind::Text, 324, 64, 93, 9, S("Inhalt Satz 1 der Datenbank"), 0, {}},
      {S("TXT126"), 0, ControlKind::Text, 324, 74, 90, 9, S("Feld-Inhalt"), 0, {}},
      {S("TXT7"), 121, ControlKind::Text, 324, 84, 90, 10, QString(), CS::Border, {}},
      {S("PSHKLAMMERA"), 112, ControlKind::Button, 324, 100, 44, 14, S("Klammer auf"), CS::Disabled, {}},
      {S("PSHKLAMMERZ"), 113, ControlKind::Button, 370, 100, 44, 14, S("Klammer zu"), CS::Disabled, {}},
      {S("PSHDELARRAY"), 131, ControlKind::Button, 324, 118, 90, 14, S("Del-Eintrag"), CS::Disabled, {}},
      {S("MLE2"), 105, ControlKind::MultiEdit, 6, 146, 320, 50, QString(), CS::Disabled, {}},
      {S("CHK4"), 128, ControlKind::Check, 332, 146, 88, 10, S("Ausgabe als CSV-Datei"), 0, {}},
      {S("TXT100"), 129, ControlKind::Text, 6, 200, 320, 30, QString(), CS::Border | CS::WordWrap, {}},
      {S("TXT106"), 130, ControlKind::Text, 6, 234, 200, 10, S("Hinweis  und F1-Taste = Hilfe"), 0, {}},
      {S("PSHOK"), 110, ControlKind::Button, 332, 200, 84, 16, S("Aus&führen"), 0, {}},
      {S("PSHRESET"), 111, ControlKind::Button, 332, 162, 84, 14, S("&Reset"), CS::Disabled, {}},
      {S("PSHCANCEL"), 114, ControlKind::Button, 332, 222, 84, 16, S("A&bbrechen"), 0, {}},
  });
  desktop::enableHelp(this, QStringLiteral("QV1.chm"), S("DB_Filter"));
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(8);
  // A fixed-width font so the padded entries of the lists line up.
  for (const char* l : {"LST1", "LST2", "LST3"}) control(QLatin1String(l))->setFont(mono);
  desktop::setBackground(control(S("MLE1")), QColor(255, 255, 0));
  desktop::setBackground(control(S("MLE2")), QColor(255, 255, 0));
  desktop::setBackground(control(S("SLE1")), QColor(255, 255, 0));
  desktop::setBackground(control(S("SLE2")), QColor(255, 255, 0));
  QPalette red = control(S("TXT106"))->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  control(S("TXT106"))->setPalette(red);
  for (const char* e : {"SLE1", "SLE2"}) {
    auto* sle = controlAs<QLineEdit>(QLatin1String(e));
    sle->setMaxLength(3);
    // Each substring position accepts at most three digits.
    sle->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), sle));
    // textEdited fires for user edits only, so text set from code does not reach EDITCHANGE.
    connect(sle, &QLineEdit::textEdited, this, [this, e] { EDITCHANGE(QLatin1String(e)); });
  }
  auto* mle1 = controlAs<QPlainTextEdit>(S("MLE1"));
  connect(mle1, &QPlainTextEdit::textChanged, this, [this, mle1] {
    // At most 50 characters.
    if (mle1->toPlainText().size() > 50) {
      QString t = mle1->toPlainText().left(50);
      // Blocks the signal so that cutting the text does not call this handler again; EDITCHANGE
      // then runs once.
      const QSignalBlocker block(mle1);
      mle1->setPlainText(t);
      mle1->moveCursor(QTextCursor::End);
    }
    EDITCHANGE(S("MLE1"));
  });
  for (const char* l : {"LST1", "LST2", "LST3"})
    connect(controlAs<QListWidget>(QLatin1String(l)), &QListWidget::itemClicked, this, [this, l] { LISTBOXSELECT(QLatin1String(l)); });
  for (const char* c : {"CHK1", "CHK2", "CHK3"})
    connect(controlAs<QCheckBox>(QLatin1String(c)), &QCheckBox::clicked, this, [this, c] { BUTTONCLICK(QLatin1String(c)); });
  const struct {
    const char* name;
    const char* tip;
  } tips[] = {{"CHK1", "Suchstring in Großbuchstaben wandeln"},
              {"CHK2", "wandelt den String-Inhalt in eine Zahl"},
              {"CHK3", "die Anfangs- und End-Position für den Substring einer Zeichenkette setzen"},
              {"PSHOK", "Filtervorgang ausführen"},
              {"PSHRESET", "löscht den Suchstring"},
              {"PSHKLAMMERA", "setzt eine führende Klammer vor die aktuelle Selektion"},
              {"PSHKLAMMERZ", "setzt eine abschliessende Klammer hinter die aktuelle Selektion"},
              {"PSHCANCEL", "Fenster schliessen - Beenden"},
              {"PSHWAHL", "Datenbank Tabelle  auswählen"},
              {"CHK4", "gibt das Resultat der Recherche wahlweise als Textbox oder CSV-Datei aus"},
              {"PSHDELARRAY", "löscht den letzten Selektions-Eintrag"}};
  for (const auto& t : tips) control(QLatin1String(t.name))->setToolTip(S(t.tip));
  // false: the user chooses the table through the file dialog.
  onClick(S("PSHWAHL"), [this] { PSHWAHL(false); });
  onClick(S("PSHOK"), [this] { PSHOK(); });
  onClick(S("PSHRESET"), [this] { PSHRESET(); });
  onClick(S("PSHKLAMMERA"), [this] { PSHKLAMMERA(); });
  onClick(S("PSHKLAMMERZ"), [this] { PSHKLAMMERZ(); });
  onClick(S("PSHDELARRAY"), [this] { PSHDELARRAY(); });
  onClick(S("PSHCANCEL"), [this] { PSHCANCEL(); });
}

FILT_WND::~FILT_WND() {
  // The query table is closed when the dialog goes.
  if (GORECHERCHE) GORECHERCHE->close();
}

// Switches off and resets the modifier boxes and the substring positions, which belong to the
// field in hand.
void FILT_WND::clearModifiers() {
  for (const char* c : {"CHK1", "CHK2", "CHK3"}) {
    control(QLatin1String(c))->setEnabled(false);
    controlAs<QCheckBox>(QLatin1String(c))->setChecked(false);
  }
  for (const char* c : {"SLE1", "SLE2"}) {
    control(QLatin1String(c))->setEnabled(false);
    controlAs<QLineEdit>(QLatin1String(c))->clear();
  }
}

void FILT_WND::hint(const QString& text) { controlAs<QLabel>(S("TXT100"))->setText(text); }

void FILT_WND::showCondition(bool trimmed) {
  // PSHDELARRAY asks for the trimmed text after removing a part.
  controlAs<QPlainTextEdit>(S("MLE2"))->setPlainText(trimmed ? parts_.text().trimmed() : parts_.text());
}

// Shows the warning first, then fills the comparison and connector lists and opens DEVUDAZI from
// the data folder; it always returns true.
bool FILT_WND::SETUP() {
  desktop::infoBox(this, S("Hinweis"),
                   S("Der folgende Dialog dient der Diagnose und der komplexen Suche(Recherche) nach Datei-Inhalten per "
                     "Boolscher Anfragen.") +
                       kCrLf +
                       S("Wer Mut hat oder sich damit auskennt kann hier freudig experimentieren. Es gibt bei "
                         "Fehleingaben keinen Datenverlust.") +
                       kCrLf + S("Hinweis: Bei fehlerhaftem Bool-String kann möglicherweise das Programm abstürzen.") +
                       kCrLf + S("Alle weniger Experimentierfreudigen sollten den Dialog gleich wieder schließen."));
  control(S("PSHOK"))->setEnabled(false);
  parts_.reset();
  auto* lst2 = controlAs<QListWidget>(S("LST2"));
  lst2->clear();
  lst2->addItems(operatorEntries());
  auto* lst3 = controlAs<QListWidget>(S("LST3"));
  lst3->clear();
  lst3->addItems(connectorEntries());
  PSHWAHL(true);
  return true;
}

void FILT_WND::PSHWAHL(bool lDefault) {
  QString path;
  auto* txt1 = controlAs<QLabel>(S("TXT115"));
  if (lDefault) {
    // The file is looked up without regard to case for the open, while the label shows the
    // expected name.
    path = xbase::findFileNoCase(G().GCDATENPFAD + QStringLiteral("DEVUDAZI.DBF"));
    txt1->setText(G().GCDATENPFAD + QStringLiteral("DEVUDAZI.DBF"));
  } else {
    // The previous table is closed first, so a cancelled or refused choice leaves no table open.
    if (GORECHERCHE) GORECHERCHE->close(), GORECHERCHE.reset();
    hint(S("Wählen Sie eine DBF-Datei für die Recherche"));
    desktop::FileRequest request;
    request.caption = S("DBase-Datei für die Recherche");
    request.directory = G().GCDATENPFAD;
    request.filter = S("DBase-Tabellen (*.DBF *.dbf)");
    path = desktop::interaction().file(this, request);
    // A cancelled file dialog clears the label.
    if (path.isEmpty()) {
      txt1->clear();
      return;
    }
    // Only a .DBF ending is accepted, in any case.
    if (!path.toUpper().endsWith(QLatin1String(".DBF"))) {
      desktop::errorBox(this, S("Fehler"), S("Falsche Datei ") + path.toUpper());
      return;
    }
    txt1->setText(path);
  }
  _CDRIVER = GETDRIVER(this, path);
  // Shared and read-only: the query never keeps other workstations out.
  QString error;
  // An unknown driver name falls back to CDX.
  GORECHERCHE = xbase::Table::open(path, {xbase::driverFromName(_CDRIVER).value_or(xbase::Driver::Cdx), false, true}, &error);
  if (!GORECHERCHE) {
    desktop::errorBox(this, S("Datei-Öffnungs-Fehler"), path + kCrLf + error);
    return;
  }
  // Deleted records are hidden from the preview and from the query.
  GORECHERCHE->setDeletedFilter(true);
  // recCount still counts deleted records, as the tests show.
  controlAs<QLabel>(S("TXT3"))->setText(QString::number(GORECHERCHE->recCount()));
  auto* lst1 = controlAs<QListWidget>(S("LST1"));
  lst1->clear();
  QVector<xbase::FieldDef> fields = GORECHERCHE->fields();
  if (fields.size() >= 2)
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const xbase::FieldDef& f : fields) {
    auto* item = new QListWidgetItem(f.name, lst1);
    // The type letter goes with each entry, for LISTBOXSELECT to read.
    item->setData(Qt::UserRole, QString(QChar::fromLatin1(f.type)));
  }
  hint(kPickField);
}

void FILT_WND::LISTBOXSELECT(const QString& list) {
  auto* lst1 = controlAs<QListWidget>(S("LST1"));
  auto* lst2 = controlAs<QListWidget>(S("LST2"));
  auto* lst3 = controlAs<QListWidget>(S("LST3"));
  QListWidgetItem* fieldItem = lst1->currentItem();
  // The field name is taken only from a selected entry of LST1, trimmed and upper-cased.
  _CFELDNAME = fieldItem && fieldItem->isSelected() ? fieldItem->text().trimmed().toUpper() : QString();
  const QString type = fieldItem ? fieldItem->data(Qt::UserRole).toString() : QString();
  if (list == QLatin1String("LST1")) {
    if (!GORECHERCHE || !GORECHERCHE->isOpen() || _CFELDNAME.isEmpty()) return;
    // The preview shows the first visible record.
    GORECHERCHE->goTop();
    lst2->clearSelection();
    lst3->clearSelection();
    clearModifiers();
    parts_.clearUndo();
    const int index = GORECHERCHE->fieldIndex(_CFELDNAME);
    const char t = type.isEmpty() ? ' ' : type[0].toLatin1();
    QString content;
    if (index >= 0 && !GORECHERCHE->eof()) {
      switch (t) {
        case 'C':
        case 'M': content = GORECHERCHE->getString(index).trimmed(); break;
        case 'D': content = resultValue(*GORECHERCHE, index); break;
        case 'N': content = resultValue(*GORECHERCHE, index); break;
        case 'L': content = GORECHERCHE->getLogical(index) ? S("true") : S("false"); break;
        default: break;
      }
    }
    controlAs<QLabel>(S("TXT7"))->setText(content);
    controlAs<QLabel>(S("TXT2"))->setText(typeText(t));
    if (t == 'C' || t == 'M') {
      control(S("SLE1"))->setEnabled(true);
      control(S("SLE2"))->setEnabled(true);
    }
    // A logical field is a condition by itself: its name is added, and the next step is a
    // connector or OK.
    if (t == 'L') {
      parts_.add(_CFELDNAME);
      showCondition();
      control(S("MLE2"))->setEnabled(true);
      lst3->setEnabled(true);
      lst3->setFocus();
      control(S("PSHOK"))->setEnabled(true);
      control(S("PSHRESET"))->setEnabled(true);
      return;
    }
    // Other field types wait for a value in MLE1, which enables LST2 through EDITCHANGE.
    auto* mle1 = controlAs<QPlainTextEdit>(S("MLE1"));
    mle1->setEnabled(true);
    mle1->setFocus();
    mle1->selectAll();
    control(S("PSHRESET"))->setEnabled(true);
    hint(S("Editieren Sie den Suchbegriff"));
  } else if (list == QLatin1String("LST2")) {
    if (!lst2->currentItem() || !fieldItem) return;
    const QString value = controlAs<QPlainTextEdit>(S("MLE1"))->toPlainText();
    // GET_ART builds the comparison from the value, the field name with its type letter appended,
    // and the chosen entry; NAME, Mei and "gleich (fast)" give alltrim(NAME) = "Mei".
    const ComparisonResult r = GET_ART(this, value, fieldItem->text().trimmed() + type.trimmed(), lst2->currentItem()->text());
    // When GET_ART reports a value check, that check decides whether CHK2 may be used.
    if (r.valCheck) control(S("CHK2"))->setEnabled(*r.valCheck);
    // An empty result adds nothing and leaves the controls as they are.
    if (r.text.isEmpty()) return;
    parts_.add(r.text);
    showCondition();
    // The upper-case comparison is offered only for a value that is not numeric.
    if (!NUMERISCH(value)) control(S("CHK1"))->setEnabled(true);
    // Field and comparison stay locked until a connector is chosen.
    lst1->setEnabled(false);
    lst2->setEnabled(false);
    lst3->setEnabled(true);
    lst3->setFocus();
    control(S("PSHOK"))->setEnabled(true);
    control(S("MLE1"))->setEnabled(false);
    control(S("MLE2"))->setEnabled(true);
    for (const char* b : {"PSHKLAMMERA", "PSHKLAMMERZ", "PSHDELARRAY"}) control(QLatin1String(b))->setEnabled(true);
    hint(S("Klicken Sie den OK-Button.") + kCrLf + S("Wählen Sie alternativ in der rechten Listbox eine weitere Verknüpfung.") +
         kCrLf + S("Bearbeiten Sie ggf. den Suchbegriff."));
  } else if (list == QLatin1String("LST3")) {
    if (!lst3->currentItem()) return;
    // After a connector the user starts again with a field; OK stays off until the next comparison
    // is complete.
    parts_.addConnector(lst3->currentItem()->text());
    showCondition();
    lst1->clearSelection();
    lst2->clearSelection();
    lst3->setEnabled(false);
    control(S("PSHOK"))->setEnabled(false);
    lst1->setEnabled(true);
    lst1->setFocus();
    control(S("MLE2"))->setEnabled(false);
    control(S("PSHKLAMMERA"))->setEnabled(false);
    control(S("PSHKLAMMERZ"))->setEnabled(false);
    hint(kPickField);
  }
}

void FILT_WND::EDITCHANGE(const QString& name) {
  if (name == QLatin1String("SLE1") || name == QLatin1String("SLE2")) {
    // Entering a substring position enables the substring check box.
    control(S("CHK3"))->setEnabled(true);
  } else if (name == QLatin1String("MLE1")) {
    // A blank value keeps the comparison list off.
    const bool any = !controlAs<QPlainTextEdit>(S("MLE1"))->toPlainText().trimmed().isEmpty();
    control(S("LST2"))->setEnabled(any);
    hint(any ? S("Selektieren Sie in der mittleren Listbox einen Boolschen Begriff") : S("Editieren Sie den Suchbegriff"));
  }
}

void FILT_WND::BUTTONCLICK(const QString& name) {
  // Any name other than CHK1 and CHK2 means the substring box.
  const ConditionParts::Modifier which = name == QLatin1String("CHK1")   ? ConditionParts::Upper
                                         : name == QLatin1String("CHK2") ? ConditionParts::Val
                                                                         : ConditionParts::Substr;
  // The box's state, the current field and both positions go to parts_, and the resulting text is
  // shown.
  parts_.modifier(which, controlAs<QCheckBox>(name)->isChecked(), _CFELDNAME,
                  controlAs<QLineEdit>(S("SLE1"))->text(), controlAs<QLineEdit>(S("SLE2"))->text());
  showCondition();
}

void FILT_WND::PSHKLAMMERA() {
  // The bracket button switches itself off after one use, until a later step enables it again.
  control(S("PSHKLAMMERA"))->setEnabled(false);
  parts_.openBracket();
  showCondition();
}

void FILT_WND::PSHKLAMMERZ() {
  control(S("PSHKLAMMERZ"))->setEnabled(false);
  parts_.closeBracket();
  showCondition();
}

void FILT_WND::PSHDELARRAY() {
  control(S("PSHDELARRAY"))->setEnabled(false);
  parts_.deleteLast();
  // Stays on only while parts remain.
  control(S("PSHDELARRAY"))->setEnabled(parts_.count() > 0);
  control(S("LST3"))->setEnabled(false);
  control(S("PSHOK"))->setEnabled(false);
  showCondition(true);
  // OK and the connectors come back only while a condition remains.
  if (!parts_.text().trimmed().isEmpty()) {
    control(S("MLE2"))->setEnabled(true);
    control(S("PSHOK"))->setEnabled(true);
    control(S("LST3"))->setEnabled(true);
  }
  auto* lst1 = controlAs<QListWidget>(S("LST1"));
  lst1->setEnabled(true);
  lst1->clearSelection();
  lst1->setFocus();
  control(S("LST2"))->setEnabled(false);
  controlAs<QListWidget>(S("LST2"))->clearSelection();
  controlAs<QListWidget>(S("LST3"))->clearSelection();
  control(S("PSHKLAMMERA"))->setEnabled(false);
  control(S("PSHKLAMMERZ"))->setEnabled(false);
  hint(kPickField);
}

void FILT_WND::PSHRESET() {
  clearModifiers();
  controlAs<QPlainTextEdit>(S("MLE1"))->clear();
  controlAs<QPlainTextEdit>(S("MLE2"))->clear();
  auto* lst1 = controlAs<QListWidget>(S("LST1"));
  lst1->setEnabled(true);
  lst1->clearSelection();
  lst1->setFocus();
  for (const char* l : {"LST2", "LST3"}) {
    control(QLatin1String(l))->setEnabled(false);
    controlAs<QListWidget>(QLatin1String(l))->clearSelection();
  }
  // Everything but the field list is switched off, and the condition is cleared.
  for (const char* c : {"MLE1", "PSHOK", "PSHRESET", "PSHKLAMMERA", "PSHKLAMMERZ"}) control(QLatin1String(c))->setEnabled(false);
  parts_.reset();
  hint(S("RESET erfolgt.") + kCrLf + kPickField);
}

void FILT_WND::PSHCANCEL() {
  // The query table is released before the dialog ends with 2.
  if (GORECHERCHE) GORECHERCHE->close(), GORECHERCHE.reset();
  ENDDIALOG(2);
  desktop::pumpEvents();
}

void FILT_WND::PSHOK() {
  // Without an open table, the run stops at a notice.
  if (!GORECHERCHE || !GORECHERCHE->isOpen()) {
    desktop::infoBox(this, S("Filter"), S("Es ist keine Tabelle für die Recherche geöffnet."));
    return;
  }
  const bool csv = controlAs<QCheckBox>(S("CHK4"))->isChecked();
  // An empty temp path falls back to the system temp folder.
  const QString folder = G().GCTEMPPFAD.isEmpty() ? QDir::tempPath() + u'/' : G().GCTEMPPFAD;
  // The same name is used on every run, so each run replaces the previous list.
  resultFile_ = folder + S("ProtRechercheListe") + (csv ? S(".CSV") : S(".TXT"));
  // The condition is read from MLE2, so text the user typed there directly is run as well.
  const QString condition = controlAs<QPlainTextEdit>(S("MLE2"))->toPlainText().trimmed();
  G().GLABBRUCH = false;  // a cancel of an earlier run does not cut this one short

  QString header;
  if (csv) {
    const QDateTime now = QDateTime::currentDateTime();
    header = S("Protokoll Datei-Recherche ") + now.toString(QStringLiteral("dd.MM.yyyy")) + u' ' +
             now.toString(QStringLiteral("hh:mm:ss")) + kCrLf + S("Suche nach ") + condition + kCrLf;
    // The CSV header ends with the field names, each followed by a semicolon like the data cells.
    for (const xbase::FieldDef& f : GORECHERCHE->fields()) header += f.name + u';';
  }
  // The result file is written in Windows-1252 with CR LF, in pieces of
  // about 64 KB, beside its name; it takes the name only when whole.
  os::OutputFile out;
  // When the file cannot be opened, the error box shows the cause and nothing runs.
  if (!out.open(resultFile_)) {
    desktop::errorBox(this, S("Fehler"), out.error());
    return;
  }
  QByteArray held;
  // Encoded bytes collect until they reach 64 KB, then go out in one write.
  auto write = [&](const QString& text) {
    held += base::encode(text, base::CodePage::Ansi1252);
    if (held.size() >= 64 * 1024) {
      out.write(held);  // a failure is kept and reported at the end
      held.clear();
    }
  };
  // For a text report the header is empty, so only a line break is written.
  write(header + kCrLf);
  controlAs<QLabel>(S("TXT3"))->setText(QString::number(GORECHERCHE->recCount()));
  int count = 0;
  {
    // The wait window lasts for the scan; events are pumped so it appears before the work starts.
    WarteGuard wait(this, S("Bitte warten, Datenbank-Durchlauf"));
    desktop::pumpEvents();
    QString error;
    auto filter = xbase::FilterExpression::compile(condition, *GORECHERCHE, &error);
    // An invalid condition clears the table's filter, drops the file and reports the compiler's
    // error text.
    if (!filter) {
      GORECHERCHE->clearFilter();
      out.discard();
      desktop::infoBox(this, S("Filter"),
                       condition + kCrLf + S("SETFILTER konnte in der Tabelle nicht ausgeführt werden.") + kCrLf + error);
      return;
    }
    GORECHERCHE->setFilter(filter->predicate());
    const QVector<xbase::FieldDef> fields = GORECHERCHE->fields();
    // The scan stops at the first failed write; goTop and skip see only matching records that are
    // not deleted.
    for (GORECHERCHE->goTop(); !GORECHERCHE->eof() && !out.failed(); GORECHERCHE->skip()) {
      // The field list is fetched once and passed in for every row.
      write(MACHLISTE(*GORECHERCHE, csv, fields));
      ++count;
    }
  }
  const QString result = QString::number(count) + S(" übereinstimmende Merkmale gefunden.") + kCrLf;
  // Only the CSV file gets the count line; the text report shows it in its header instead.
  if (csv) write(result);
  // Both the last write and the commit must succeed before the file exists under its name.
  if (!(out.write(held) && out.commit())) {
    // Nothing half written is left under the name; the box names the cause.
    desktop::errorBox(this, S("Fehler"), out.error() + kCrLf + S("Die Datei ") + resultFile_ + S(" wurde nicht erstellt."));
    return;
  }
  if (csv) {
    // A CSV list is opened through the shell window, when one is found.
    if (os::isFilePath(resultFile_))
      if (STANDARDSHELLWINDOW* shell = shellOf(this)) shell->CALLEXPLORER(this, resultFile_);
    return;
  }
  QString body;
  // The text report reads the written file back; if it cannot be read, the report shows only its
  // header lines.
  if (QByteArray bytes; os::readWholeFile(resultFile_, bytes)) body = base::decode(bytes, base::CodePage::Ansi1252);
  INFOMLE_WND report(this);
  report.setWindowTitle(S("Info"));
  // The report text is the condition, the result line, an empty line and the file's content.
  if (report.SETUP(S("Suchbegriff: ") + condition + kCrLf + S("Resultat: ") + result + kCrLf + body))
    report.SHOW(desktop::Dialog::Modal);
  else
    report.ENDDIALOG(0);
}

void openFILT_WND(Window* owner) {
  // Runs the dialog modally; if SETUP answered false, the dialog would be closed at once.
  FILT_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG(0);
}

} // namespace qv
