/*
 * Builds the interface chooser and links its radio buttons to main-window commands. choices()
 * pairs each button with a command name. SETUP enables a button only when available reports its
 * command, and PSHOK opens the first button that is both checked and enabled through openCommand,
 * then closes. Both helpers use the replaceable SchnittCommands held in one static and fall back
 * to the shell window found from the chooser when a member is empty. UPDATE passes an import's
 * report on to the owner when that owner lists examinees.
 */
#include "interfaces/schnitt_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "records/such_wnd.h"
#include "shell/shellwindow.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace qv {

using desktop::ControlKind;

namespace {

// One function-local instance, made on first use and shared by every chooser.
SchnittCommands& commands() {
  static SchnittCommands c;
  return c;
}

// Each member is tested on its own, so a replacement may set only one of them; without a shell
// nothing is available and the button stays disabled.
bool available(Window* chooser, const QString& handler) {
  if (commands().available) return commands().available(chooser, handler);
  const STANDARDSHELLWINDOW* shell = shellOf(chooser);
  return shell && shell->commandAvailable(handler);
}

// Without a shell nothing opens.
void openCommand(Window* chooser, const QString& handler) {
  if (commands().open) return commands().open(chooser, handler);
  if (STANDARDSHELLWINDOW* shell = shellOf(chooser)) shell->runCommand(handler, chooser);
}

} // namespace

void setSchnittCommands(SchnittCommands c) { commands() = std::move(c); }

// Modal; returns once the chooser has been closed.
void openSCHNITT_WND(Window* owner) {
  SCHNITT_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG();
}

// This order decides the preset: the first button whose command is available gets checked.
const QVector<SCHNITT_WND::Choice>& SCHNITT_WND::choices() {
  static const QVector<Choice> c = {{"RDB1", "ESCAPEIMPORT"}, {"RDB2", "ODAVIMPORT"}, {"RDB3", "BUEIMPORT"},
                                    {"RDB4", "CSVIMPORT"},    {"RDB5", "DBFIMPORT"},  {"RDB7", "ESCAPEOUT"},
                                    {"RDB8", "ODAVOUT"},      {"RDB9", "BUEOUT"},     {"RDB10", "CSVEXPORT"}};
  return c;
}

SCHNITT_WND::SCHNITT_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("SCHNITT_WND"), QStringLiteral("Schnittstellen-Zugang"), QSize(256, 144),
                   QStringLiteral("Schnittstellen"), CancelForm::Close) {
  auto R = [](const char* n, int id, int x, int y, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Radio, x, y, 110, 12, QString::fromUtf8(t), 0, {}};
  };
  buildControls({
      {QStringLiteral("RBG1"), 100, ControlKind::Group, 6, 6, 244, 100,
       QStringLiteral("Schnittstelle wählen und OK-Button anklicken"), 0, {}},
      R("RDB1", 101, 16, 22, "ESCAPE Import"),
      R("RDB2", 102, 16, 38, "ODAV Import"),
      R("RDB3", 103, 16, 54, "xHandwerk Import"),
      R("RDB4", 104, 16, 70, "Excel-CSV Import"),
      R("RDB5", 105, 16, 86, "DBASE (DBF)  Import"),
      R("RDB7", 106, 134, 22, "ESCAPE Export"),
      R("RDB8", 107, 134, 38, "ODAV Export"),
      R("RDB9", 108, 134, 54, "xHandwerk Export"),
      R("RDB10", 109, 134, 70, "Excel-CSV Export"),
      {QStringLiteral("PSHOK"), 110, ControlKind::Button, 130, 114, 56, 22, QStringLiteral("Aus&führen"),
       desktop::ControlStyle::DefaultButton, {}},
      {QStringLiteral("PSHCANCEL"), 111, ControlKind::Button, 192, 114, 58, 22, QStringLiteral("A&bbrechen"), 0, {}},
      {QStringLiteral("TXT9"), 112, ControlKind::Text, 8, 120, 110, 10, QStringLiteral("Hilfe mit F1-Taste"), 0, {}},
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHOK")), OK(), QStringLiteral("Datei erstellen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  if (auto* hint = controlAs<QLabel>(QStringLiteral("TXT9"))) {
    QFont f(QStringLiteral("Microsoft Sans Serif"), 8);
    f.setBold(true);
    hint->setFont(f);
  }
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

// For example, with "ESCAPEIMPORT" missing, RDB1 is disabled and RDB2, the first enabled, is
// checked; with none available nothing is checked and "Ausführen" is disabled.
bool SCHNITT_WND::SETUP() {
  QRadioButton* first = nullptr;
  for (const Choice& c : choices()) {
    auto* b = controlAs<QRadioButton>(QLatin1String(c.button));
    const bool there = available(this, QLatin1String(c.handler));
    b->setEnabled(there);
    if (there && !first) first = b;
  }
  // "ESCAPE Import" is the preset; while it is not there, the first interface that is.
  if (first) first->setChecked(true);
  control(QStringLiteral("PSHOK"))->setEnabled(first != nullptr);
  return true;
}

// A checked but disabled button opens nothing; the chooser closes with 0 in every case.
void SCHNITT_WND::PSHOK() {
  for (const Choice& c : choices()) {
    auto* b = controlAs<QRadioButton>(QLatin1String(c.button));
    if (b->isChecked() && b->isEnabled()) {
      openCommand(this, QLatin1String(c.handler));
      break;
    }
  }
  ENDDIALOG(0);
}

// An owner that is not an examinee list is left alone.
void SCHNITT_WND::UPDATE() {
  if (auto* list = dynamic_cast<ExamineeListOwner*>(owner())) list->SETUP();
}

} // namespace qv
