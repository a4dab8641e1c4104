/*
 * Runs the xHandwerk import dialog. BUEIMPORT builds the window and SETUP resets it. PSHDATEI lets
 * the user pick an XML file and calls accept to read it, converting a raw message once. PSHOK then
 * passes the window's options and the registrations read to xhw::importRun. The methods share
 * registrations_, converted_ and last_, plus global settings from G() such as the import folder
 * GCIMEXPORTPFAD. PSHOK is enabled only after PSHDATEI has read at least one registration, and
 * SLE4's conversion command is stored under JavaBAT when the unlocked field loses focus.
 */
#include "interfaces/bue_in_wnd.h"

#include "dialogs/controls.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/xhwconvert.h"
#include "interfaces/xhwfiles.h"
#include "platform/desktop/interaction.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/os/system.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace Style = desktop::ControlStyle;

namespace {
// Joins lines of the message-box texts below.
const QString kCrLf = QStringLiteral("\r\n");
}

// Shows the window modally only when SETUP succeeds; otherwise the dialog is ended without being
// shown.
void BUEIMPORT(Window* owner) {
  BUE_IN_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

// Lays out the controls, limits and filters the edits, adds tooltips and pictures, and binds the
// number options and click handlers. POSTINIT runs last, once every control exists.
BUE_IN_WND::BUE_IN_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("BUE_In_wnd"), QStringLiteral("xHandwerk-Import-Schnittstelle"), QSize(321, 289),
                   QStringLiteral("xHW_In"), CancelForm::RunAware) {
  // T makes a 10-high label with fixed text, V an empty, bordered, vertically centred value box 11
  // high, and E a 12-high edit with an optional alignment style.
  auto T = [](const char* n, int id, int x, int y, int w, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 10, QString::fromUtf8(t), 0, {}};
  };
  auto V = [](const char* n, int id, int x, int y, int w) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Text, x, y, w, 11, QString(), Style::Border | Style::VCenter, {}};
  };
  auto E = [](const char* n, int id, int x, int y, int w, unsigned style = 0) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Edit, x, y, w, 12, QString(), style, {}};
  };
  buildControls({
      T("TXT115", 115, 8, 6, 60, "Dateiname"),
      {QStringLiteral("MLE1"), 100, ControlKind::MultiEdit, 8, 16, 236, 22, QString(), Style::ReadOnly, {}},
      {QStringLiteral("PSHDATEI"), 101, ControlKind::Button, 250, 14, 64, 24, QStringLiteral("Dateiauswahl"), 0, {}},
      wrapButton(QStringLiteral("PSHVIEW"), 102, 250, 42, 64, 22, QStringLiteral("Datei-Inhalt anzeigen"), Style::Disabled),
      E("SLE4", 103, 8, 44, 236),
      wrapButton(QStringLiteral("PSHBATEDIT"), 104, 250, 66, 64, 22, QStringLiteral("BAT-Eintrag ändern")),
      T("TXT125", 125, 8, 62, 110, "mit Script konvertierte Datei"),
      V("TXT107", 136, 120, 60, 80),
      T("TXT120", 120, 8, 78, 110, "Durchführung Zeitraum"),
      V("TXT105", 134, 120, 76, 50),
      T("TXT121", 121, 176, 78, 44, "Prüfungsteil"),
      V("TXT108", 137, 222, 76, 20),
      T("TXT116", 116, 8, 92, 110, "Beruf"),
      V("TXT106", 135, 120, 90, 194),
      T("TXT117", 117, 8, 106, 110, "gefundene Datensätze"),
      V("TXT101", 130, 120, 104, 50),
      {QStringLiteral("GRP1"), 114, ControlKind::Group, 6, 120, 310, 96,
       QStringLiteral("Felder der xHandwerk-XML-Datei auf Felder der Prüfling-Datenbank verknüpfen"), 0, {}},
      {QStringLiteral("CHK1"), 105, ControlKind::Check, 14, 134, 160, 12, QStringLiteral("Prüfnummern automatisch vergeben, ab Nr."), 0, {}},
      E("SLE1", 106, 176, 134, 30, Style::AlignRight),
      E("SLE2", 107, 212, 134, 16, Style::AlignCenter),
      T("TXT122", 122, 230, 136, 30, "stellig"),
      T("TXT129", 129, 262, 136, 24, "Prefix"),
      E("SLE5", 108, 288, 134, 14, Style::AlignCenter),
      {QStringLiteral("CHK2"), 109, ControlKind::Check, 14, 152, 290, 12,
       QStringLiteral("wenn leer, gleiche Prüfnummer auch für den anderen Teil vergeben"), 0, {}},
      T("TXT118", 118, 14, 172, 60, "Zusatztext"),
      E("SLE3", 110, 76, 170, 230),
      T("TXT119", 119, 76, 186, 230, "nachfolgende Feldinhalte werden in jeden Satz übernommen"),
      T("TXT127", 127, 8, 222, 100, "übergangene Datensätze"),
      V("TXT102", 131, 110, 220, 40),
      T("TXT123", 123, 8, 236, 100, "neu angelegte Datensätze"),
      V("TXT103", 132, 110, 234, 40),
      T("TXT128", 128, 8, 250, 100, "überschriebene Datensätze"),
      V("TXT104", 133, 110, 248, 40),
      T("TXT124", 124, 160, 218, 80, "interner Speicher MB"),
      V("TXT110", 138, 242, 217, 70),
      {QStringLiteral("TXT12"), 126, ControlKind::Text, 160, 228, 156, 35,
       QStringLiteral("Diese Schnittstelle ist in der Entwicklung und kann noch fehlerhaft sein"), Style::WordWrap, {}},
      {QStringLiteral("PSHPROT"), 111, ControlKind::Button, 8, 264, 70, 20, QStringLiteral("Protokoll"), Style::Disabled, {}},
      {QStringLiteral("PSHOK"), 112, ControlKind::Button, 168, 264, 70, 20, QStringLiteral("Aus&führen"), Style::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 113, ControlKind::Button, 244, 264, 70, 20, QStringLiteral("A&bbrechen"), 0, {}},
  });
  // Input limits: the command takes 150 characters, the start number 5, the digit count 2, the
  // prefix 1 and the additional text 50.
  controlAs<QLineEdit>(QStringLiteral("SLE4"))->setMaxLength(150);
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setMaxLength(5);
  // With no input mask, only the length limit and the digit filter below restrict the start
  // number.
  controlAs<QLineEdit>(QStringLiteral("SLE1"))->setInputMask(QString());
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setMaxLength(2);
  controlAs<QLineEdit>(QStringLiteral("SLE5"))->setMaxLength(1);
  controlAs<QLineEdit>(QStringLiteral("SLE3"))->setMaxLength(50);
  // Typing "a" into the prefix turns it into "A". textEdited fires only on user edits, so a prefix
  // set from the file by accept is left as it is.
  connect(controlAs<QLineEdit>(QStringLiteral("SLE5")), &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) setTextOf(QStringLiteral("SLE5"), t.toUpper());
  });
  // Keeps only digits: typing "12a3" leaves "123". The text is set only when it differs, and
  // programmatic setText does not emit textEdited, so the filter never re-enters itself. n points
  // to a string literal, so capturing it by value stays valid.
  for (const char* n : {"SLE1", "SLE2"})
    connect(controlAs<QLineEdit>(QLatin1String(n)), &QLineEdit::textEdited, this, [this, n](const QString& t) {
      QString digits;
      for (const QChar c : t)
        if (c.isDigit()) digits += c;
      if (digits != t) setTextOf(QLatin1String(n), digits);
    });
  // The development warning stands out in a larger red font.
  if (auto* red = controlAs<QLabel>(QStringLiteral("TXT12"))) {
    red->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 12));
    red->setStyleSheet(QStringLiteral("color: red"));
  }
  // Gives every value box a white background brush.
  for (const char* n : {"TXT101", "TXT102", "TXT103", "TXT104", "TXT105", "TXT106", "TXT107", "TXT108", "TXT110"})
    valueBox(controlAs<QLabel>(QLatin1String(n)), G().GOBRUSHWEISS);
  control(QStringLiteral("PSHDATEI"))->setToolTip(QStringLiteral("X-Handwerk XML-Datei auswählen"));
  control(QStringLiteral("PSHVIEW"))->setToolTip(QStringLiteral("Datei-Inhalt mit Textsystem anzeigen"));
  control(QStringLiteral("PSHBATEDIT"))
      ->setToolTip(QStringLiteral("Ändern des Registry-Eintrags für die Batch-Datei zur XML-Konvertierung per JAVA"));
  control(QStringLiteral("CHK1"))->setToolTip(QStringLiteral("vergibt Prüfnummern, wenn diese beim Import nicht mitgeliefert werden"));
  control(QStringLiteral("SLE1"))->setToolTip(QStringLiteral("Offset eingeben"));
  control(QStringLiteral("SLE2"))->setToolTip(QStringLiteral("Stellenzahl der Prüfnummer eingeben"));
  control(QStringLiteral("SLE5"))->setToolTip(QStringLiteral("Prefix vor Prüfnummer"));
  control(QStringLiteral("PSHPROT"))->setToolTip(QStringLiteral("ruft das zuletzt geschriebene Import-Protokoll auf"));
  control(QStringLiteral("PSHOK"))->setToolTip(QStringLiteral("Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDATEI")), DATEI(), QStringLiteral("X-Handwerk XML-Datei auswählen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Daten importieren"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Fenster schliessen - Beenden"));
  bindAutoNumbers(QStringLiteral("CHK1"), QStringLiteral("SLE1"));
  bindStartNumber(QStringLiteral("SLE1"), QStringLiteral("SLE2"), QStringLiteral("TXT101"));
  // Lets eventFilter see SLE4 losing focus so that the edited command gets stored.
  control(QStringLiteral("SLE4"))->installEventFilter(this);
  onClick(QStringLiteral("PSHDATEI"), [this] { PSHDATEI(); });
  onClick(QStringLiteral("PSHVIEW"), [this] { PSHVIEW(); });
  onClick(QStringLiteral("PSHBATEDIT"), [this] { PSHBATEDIT(); });
  onClick(QStringLiteral("PSHPROT"), [this] { PSHPROT(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

// 524288000 available bytes become "500.000". rightJustified pads to 7 characters but never cuts,
// so 2048.000 keeps all 8.
void BUE_IN_WND::showMemory() {
  // Free memory of the system in megabytes (the program's own managed memory has no counterpart here).
  const double mb = double(os::memoryStatus().availableBytes) / 1048576.0;
  setTextOf(QStringLiteral("TXT110"), QString::number(mb, 'f', 3).rightJustified(7));
}

// Locks everything, then sets the defaults: both options ticked, start number 1, two digits and a
// cleared abort flag. The command shown is built from the JavaBAT registry value and locked.
// Always answers true.
bool BUE_IN_WND::SETUP() {
  SETCONTROLS(false);
  setTextOf(QStringLiteral("MLE1"), QString());
  tick(QStringLiteral("CHK1"), true);
  tick(QStringLiteral("CHK2"), true);
  setTextOf(QStringLiteral("SLE1"), QStringLiteral("1"));
  setTextOf(QStringLiteral("SLE2"), QStringLiteral("2"));
  G().GLABBRUCH = false;
  showMemory();
  setTextOf(QStringLiteral("SLE4"), javaBatCommand(GETREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(),
                                                                      QStringLiteral("JavaBAT"), false)));
  lockCommand(false);
  return true;
}

// Enables and unlocks the number, prefix and text edits, or disables them. Switching on does not
// enable PSHOK; PSHDATEI does that itself once registrations exist. Switching off also relocks the
// command and disables PSHOK and PSHPROT.
void BUE_IN_WND::SETCONTROLS(bool on) {
  CLEARCONTROL(this, controls(), 1, 2, QStringLiteral("CHK"), on, on, false);
  for (const char* n : {"SLE1", "SLE2", "SLE3", "SLE5"}) {
    QWidget* w = control(QLatin1String(n));
    w->setEnabled(on);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(!on);
    on ? markWritable(w) : markReadOnly(w);
  }
  if (on) {
    control(QStringLiteral("PSHPROT"))->setEnabled(true);
  } else {
    lockCommand(false);
    control(QStringLiteral("PSHOK"))->setEnabled(false);
    control(QStringLiteral("PSHPROT"))->setEnabled(false);
  }
}

// Enabled state, read-only state and marking always change together, so eventFilter's isEnabled
// test tells whether the command is open for editing.
void BUE_IN_WND::lockCommand(bool editable) {
  auto* e = controlAs<QLineEdit>(QStringLiteral("SLE4"));
  e->setEnabled(editable);
  e->setReadOnly(!editable);
  editable ? markWritable(e) : markReadOnly(e);
}

// Unlocks the command and focuses it, so its later loss of focus reaches EDITFOCUSCHANGE.
void BUE_IN_WND::PSHBATEDIT() {
  lockCommand(true);
  control(QStringLiteral("SLE4"))->setFocus();
  desktop::infoBox(this, QStringLiteral("Wwarnung"),
                   QStringLiteral("Dieser Eintrag ist für die Dateikonvertierung per JAVA.") + kCrLf +
                       QStringLiteral("Ändern Sie hier nur etwas, wenn Sie genau wissen was Sie tun !"));
}

// Stores the text even when it is unchanged, then relocks. Because relocking disables the field,
// later focus losses do not store it again.
void BUE_IN_WND::EDITFOCUSCHANGE() {
  SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("JavaBAT"), textOf(QStringLiteral("SLE4")));
  lockCommand(false);
}

// Reacts only while SLE4 is enabled, that is after PSHBATEDIT. Every event still goes on to the
// base class.
bool BUE_IN_WND::eventFilter(QObject* watched, QEvent* event) {
  if (watched == control(QStringLiteral("SLE4")) && event->type() == QEvent::FocusOut &&
      controlAs<QLineEdit>(QStringLiteral("SLE4"))->isEnabled())
    EDITFOCUSCHANGE();
  return EXCHANGE_WND::eventFilter(watched, event);
}

// Shows a message box and answers false on each failure. Header values shown before a failure,
// such as TXT107, stay shown. registrations_ changes only on success.
bool BUE_IN_WND::accept(const QString& path) {
  const auto fail = [this](const QString& text) {
    desktop::infoBox(this, QStringLiteral("Fehler"), text);
    return false;
  };
  xhw::RegistrationFile file;
  // Clearing the code first means the checks below see only errors from this read.
  os::setLastErrorCode(0);
  const QByteArray bytes = xhw::readBytes(path);
  // A name that is no plain file (a pipe, a device) or a refused link is
  // named with its cause, as the other imports name it.
  if (bytes.isEmpty() && os::lastCallRefused())
    return fail(xhw::readStatusText(xhw::ReadStatus::NotRead) + kCrLf + os::gateRefusalText());
  // An empty read whose error is not-a-file names the path and the platform text. Any other empty
  // read goes on to readRegistrations, and its status decides.
  if (bytes.isEmpty() && os::lastErrorCode() == os::notAFileCode)
    return fail(xhw::readStatusText(xhw::ReadStatus::NotRead) + kCrLf + path + kCrLf +
                os::platformErrorText(os::notAFileCode));
  xhw::ReadStatus status = xhw::readRegistrations(bytes, &file);
  if (status != xhw::ReadStatus::Ok) return fail(xhw::readStatusText(status));
  // A raw message is converted into the import folder under kConvertedName and read again from
  // there. TXT107 names that file, which PSHVIEW and PSHOK use.
  if (file.form == xhw::RegistrationFile::RawMessage) {
    desktop::infoBox(this, QStringLiteral("Hinweis"), QStringLiteral("die gewählte XML-Datei muss für den Import konvertiert werden."));
    setTextOf(QStringLiteral("TXT107"), xhw::kConvertedName);
    // PSHDATEI has just set this folder from the chosen path, so the converted file is written
    // into that folder.
    const QString folder = G().GCIMEXPORTPFAD;
    QString reason;
    if (!xhw::XMLKONVERT(this, textOf(QStringLiteral("SLE4")).trimmed(), path, folder, &reason))
      return fail(QStringLiteral("die XML-Datei konnte nicht konvertiert werden, ABBRUCH !") +
                  (reason.isEmpty() ? QString() : kCrLf + reason));
    // The flag is set as soon as conversion succeeds, even if the re-read below then fails.
    converted_ = true;
    status = xhw::readRegistrations(xhw::readBytes(folder + xhw::kConvertedName), &file);
    if (status != xhw::ReadStatus::Ok) return fail(xhw::readStatusText(status));
    // One conversion per file choice: output that is raw again is no import form.
    if (file.form == xhw::RegistrationFile::RawMessage)
      return fail(QStringLiteral("die XML-Datei konnte nicht konvertiert werden, ABBRUCH !"));
  }
  // Anything but an import form, including a file with no recognised form, is rejected here.
  if (file.form != xhw::RegistrationFile::ImportForm)
    return fail(QStringLiteral("keine Teilnahme-Meldung in der XML-Datei, ABBRUCH !"));
  setTextOf(QStringLiteral("TXT105"), file.period);
  // Without a part, TXT108 stays empty and SLE5 keeps its earlier prefix.
  if (!file.part.isEmpty()) {
    setTextOf(QStringLiteral("TXT108"), file.part);
    setTextOf(QStringLiteral("SLE5"), file.prefix);
  }
  // GCBERUF is taken as a 1-based index. For "0" or a non-number, toInt gives 0, the index is -1,
  // and value() returns an empty string.
  const QString programTrade = G().GABERUFE.value(G().GCBERUF.toInt() - 1);
  setTextOf(QStringLiteral("TXT106"), programTrade);
  // A different trade only warns; the file is still accepted.
  if (!file.tradeName.isEmpty() && file.tradeName != programTrade)
    desktop::infoBox(this, QStringLiteral("Beruf"),
                     QStringLiteral("der Beruf der zu importierenden Daten") + kCrLf + file.tradeName + kCrLf +
                         QStringLiteral("entspricht nicht dem Beruf der Programm-Einstellung ! ") + programTrade);
  registrations_ = file.registrations;
  return true;
}

// Clears the results and state before the file dialog, so a cancel leaves nothing importable.
// PSHOK stays disabled, and the option edits keep whatever state they had.
void BUE_IN_WND::PSHDATEI() {
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  for (const char* n : {"TXT101", "TXT103", "TXT104", "TXT105", "TXT107", "TXT108"}) setTextOf(QLatin1String(n), QString());
  control(QStringLiteral("PSHPROT"))->setEnabled(false);
  control(QStringLiteral("PSHVIEW"))->setEnabled(false);
  lockCommand(false);
  registrations_.clear();
  converted_ = false;
  const desktop::FileRequest req{desktop::FileRequest::Open, QStringLiteral("X-Handwerk-Datei im Import-Pfad auswählen"),
                                 G().GCIMEXPORTPFAD, QStringLiteral("XML-Dateien (*.xml *.XML)")};
  const QString chosen = desktop::interaction().file(this, req).trimmed();
  if (chosen.isEmpty()) return;
  setTextOf(QStringLiteral("MLE1"), chosen);
  // The folder is remembered globally and in ImExportPath before acceptance, so it is kept even
  // for a rejected file.
  G().GCIMEXPORTPFAD = PFADNAME(chosen);
  SAVEREG_HKCU(QStringLiteral("ImExportPath"), G().GCIMEXPORTPFAD);
  // Enabled before accept, so a rejected file can still be viewed.
  control(QStringLiteral("PSHVIEW"))->setEnabled(true);
  if (!accept(chosen)) return;
  const QString period = textOf(QStringLiteral("TXT105"));
  // Compares the file's period with the first 6 characters of the program period. A mismatch only
  // warns.
  const QString current = ZEITRAUM().left(6);
  if (period != current)
    desktop::infoBox(this, QStringLiteral("Problem"),
                     QStringLiteral("Der Zeitraum >") + period +
                         QStringLiteral("< der Prüfungsdurchführung in der Datei ist ungleich zum aktuellen Programm-Zeitraum ") +
                         current);
  // An empty period stops here, leaving the count empty and PSHOK disabled.
  if (period.isEmpty()) return;
  const qint64 count = registrations_.size();
  setTextOf(QStringLiteral("TXT101"), QString::number(count));
  showMemory();
  desktop::infoBox(this, QStringLiteral("BUE-Datei-Hinweis"),
                   QStringLiteral("ACHTUNG !!! Die Struktur der XML-Import-Datei ist noch nicht endgültig definiert.") + kCrLf +
                       QStringLiteral("Der Import-Vorgang kann daher möglicherweise noch fehlerbehaftet sein.") + kCrLf +
                       QStringLiteral("Machen Sie unbedingt vor dem Import eine Datensicherung Ihres aktuellen Bestandes!"));
  // The start number is recomputed from SLE1 and the count. The digit count is replaced only when
  // there are more than 99 registrations; with 150 it takes n.digits.
  const exchange::StartNumber n = exchange::startNumberAfterRead(textOf(QStringLiteral("SLE1")), count);
  setTextOf(QStringLiteral("SLE1"), n.start);
  if (count > 99) setTextOf(QStringLiteral("SLE2"), n.digits);
  // Only a non-empty read unlocks the options and enables the run.
  if (count > 0) {
    control(QStringLiteral("PSHOK"))->setEnabled(true);
    SETCONTROLS(true);
  } else {
    SETCONTROLS(false);
  }
}

// Shows the converted file if there is one, else the chosen file. Only the chosen file is checked
// for existence. The configured text program is tried first, and the explorer is used when none is
// set or it fails to start.
void BUE_IN_WND::PSHVIEW() {
  const QString chosen = textOf(QStringLiteral("MLE1")).trimmed();
  if (chosen.isEmpty() || !os::pathExists(chosen)) return;
  const QString converted = textOf(QStringLiteral("TXT107"));
  const QString target = converted.isEmpty() ? chosen : G().GCIMEXPORTPFAD + converted;
  if (!G().GCTEXTPROG.trimmed().isEmpty()) {
    const os::StartResult r = os::startProgram(G().GCTEXTPROG.trimmed(), {target}, G().GCIMEXPORTPFAD);
    if (r.started) return;
  }
  callExplorer(this, target);
}

// Copies each option as its control shows it (count, start and digits as text) before the run.
void BUE_IN_WND::PSHOK() {
  if (registrations_.isEmpty()) return;
  SETCONTROLS(false);
  xhw::ImportOptions o;
  o.chosenFile = textOf(QStringLiteral("MLE1"));
  o.convertedName = textOf(QStringLiteral("TXT107"));
  o.period = textOf(QStringLiteral("TXT105"));
  o.part = textOf(QStringLiteral("TXT108"));
  o.count = textOf(QStringLiteral("TXT101"));
  o.autoNumbers = ticked(QStringLiteral("CHK1"));
  o.start = textOf(QStringLiteral("SLE1"));
  o.digits = textOf(QStringLiteral("SLE2"));
  o.prefix = textOf(QStringLiteral("SLE5"));
  o.otherPart = ticked(QStringLiteral("CHK2"));
  {
    // The braces end RunScope as soon as importRun returns, before the state below changes.
    RunScope run(*this, {QStringLiteral("PSHDATEI"), QStringLiteral("PSHVIEW"), QStringLiteral("PSHBATEDIT")});
    last_ = xhw::importRun(this, o, registrations_, repeatDialog_,
                           [this](const xhw::ImportCounters& c) {
                             setTextOf(QStringLiteral("TXT102"), QString::number(c.skipped));
                             setTextOf(QStringLiteral("TXT103"), QString::number(c.created));
                             setTextOf(QStringLiteral("TXT104"), QString::number(c.overwritten));
                           },
                           converted_);
  }
  // If the window has ended during the run, no control is touched.
  if (isEnded()) return;
  // After a protocol is written, PSHOK stays disabled, so the same read cannot be run twice.
  // Without one it is enabled again.
  if (last_.protocolMade) _CDATEI = last_.protocolFile;
  else control(QStringLiteral("PSHOK"))->setEnabled(true);
  // The converted-file flag applies only to the first run after a file choice.
  converted_ = false;
  showMemory();
  // The protocol button follows whether this run wrote a protocol.
  control(QStringLiteral("PSHPROT"))->setEnabled(last_.protocolMade);
}

} // namespace qv
