/*
 * Builds the start-up notes dialog. The constructor lays out a close button, a check box and a
 * read-only text area, and wires their clicks. SETUP then fills the text from info.txt in the
 * program folder; until it runs, the notes stay empty. BUTTONCLICK stores the box's state both in
 * the globals and under the StartInfo setting.
 */
#include "shell/start_wnd.h"
#include "platform/os/datagate.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "settings/globals.h"
#include "settings/registry.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

START_WND::START_WND(Window* owner)
    : Dialog(owner, QStringLiteral("START_WND"), QStringLiteral("Wichtige Hinweise für die Programmbedienung"),
             QSize(259, 130)) {
  buildControls({
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 224, 100, 28, 24, QStringLiteral("Beenden"), 0, {}},
      {QStringLiteral("CHK1"), 101, ControlKind::Check, 7, 108, 200, 10,
       QStringLiteral("dieses Fenster beim Start nicht mehr zeigen"), 0, {}},
      {QStringLiteral("MLE1"), 102, ControlKind::MultiEdit, 7, 7, 245, 90, QString(), CS::ReadOnly, {}},
  });
  auto* notes = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  notes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  markReadOnly(notes);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), QStringLiteral("Beenden"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("CHK1"), [this] { BUTTONCLICK(); });
  POSTINIT(this, QStringLiteral("Start"));
}

bool START_WND::SETUP() {
  auto* notes = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  // Passes a size limit of 1 << 20 bytes. Windows line ends become "\n", so "A\r\nB" shows as two
  // lines. A failed read shows the not-found note instead.
  if (QByteArray bytes; os::readWholeFile(G().GCPROGRAMMPFAD + QStringLiteral("info.txt"), bytes, 1 << 20))
    notes->setPlainText(QString::fromUtf8(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  else
    notes->setPlainText(QStringLiteral(",Info.txt' Datei nicht gefunden"));
  control(QStringLiteral("PSHCANCEL"))->setFocus();
  return true;
}

QString START_WND::notes() const { return controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->toPlainText(); }

void START_WND::BUTTONCLICK() {
  const bool ticked = controlAs<QCheckBox>(QStringLiteral("CHK1"))->isChecked();
  // A ticked box means "don't show again", so both values are inverted: ticked gives GLSTARTINFO
  // false and stores "FALSE".
  G().GLSTARTINFO = !ticked;
  SAVEREG_HKCU(QStringLiteral("StartInfo"), ticked ? QStringLiteral("FALSE") : QStringLiteral("TRUE"));
}

} // namespace qv
