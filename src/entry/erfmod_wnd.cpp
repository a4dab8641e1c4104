/*
 * Offers a choice of how many examiners' points are entered and stores that choice. The
 * constructor builds the radio buttons and their explanations and wires them: Cancel ends the
 * dialog with 0, and each radio button's click goes to BUTTONCLICK. SETUP runs before the user
 * chooses. It brings the global GCERFASSMODUS into the range "1" to "3" and checks the matching
 * button. BUTTONCLICK turns the chosen button's name back into that digit, saves it under HKCU as
 * "ErfassModus" and ends the dialog with 1.
 */
#include "entry/erfmod_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "settings/globals.h"
#include "settings/registry.h"

#include <QPushButton>
#include <QRadioButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

ERFMOD_WND::ERFMOD_WND(Window* owner)
    : Dialog(owner, QStringLiteral("ERFMOD_WND"), QStringLiteral("Auswahl des Erassungsmodus"), QSize(230, 118)) {
  buildControls({
      {QStringLiteral("RB3"), 100, ControlKind::Radio, 8, 6, 160, 10, QStringLiteral("3 Prüfer (Standard)"), 0, {}},
      {QStringLiteral("TXT1"), 104, ControlKind::Text, 20, 17, 200, 9,
       QStringLiteral("alle Prüferpunkte werden getrennt erfasst"), 0, {}},
      {QStringLiteral("RB2"), 101, ControlKind::Radio, 8, 32, 160, 10, QStringLiteral("2 Prüfer"), 0, {}},
      {QStringLiteral("TXT2"), 105, ControlKind::Text, 20, 43, 200, 18,
       QStringLiteral("Die1. und 3. Prüferpunkte werden getrennt erfasst, der 2. Wert wird aus 1 übernommen"),
       CS::WordWrap, {}},
      {QStringLiteral("RB1"), 102, ControlKind::Radio, 8, 64, 215, 10,
       QStringLiteral("1 Prüfer (Werte werden in die anderen 2 Prüfer übernommen)"), 0, {}},
      {QStringLiteral("TXT3"), 106, ControlKind::Text, 20, 75, 200, 18,
       QStringLiteral("1 Prüferpunkte wird erfasst, der Wert wird in die anderen Felder übernommen"), CS::WordWrap,
       {}},
      {QStringLiteral("PSHCANCEL"), 103, ControlKind::Button, 170, 96, 54, 18, QStringLiteral("A&bbrechen"), 0, {}},
  });
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Abbrechen - Fenster schliessen"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  // Each button name ends in the mode digit it stands for, so BUTTONCLICK can read the mode back
  // out of the name.
  for (const char* rb : {"RB3", "RB2", "RB1"}) {
    const QString name = QLatin1String(rb);
    // clicked: a choice by mouse or keyboard, never the marking by SETUP.
    connect(controlAs<QRadioButton>(name), &QRadioButton::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  POSTINIT(this, QStringLiteral("ErfassModus"));
}

bool ERFMOD_WND::SETUP() {
  QString& mode = G().GCERFASSMODUS;
  // Any other value, including an empty one, is written back as "3" through the reference, so the
  // name built below always names one of the three buttons.
  if (mode != QLatin1String("1") && mode != QLatin1String("2") && mode != QLatin1String("3"))
    mode = QStringLiteral("3");
  // For example, mode "2" checks RB2.
  controlAs<QRadioButton>(QStringLiteral("RB") + mode)->setChecked(true);
  return true;
}

void ERFMOD_WND::BUTTONCLICK(const QString& name) {
  // Only names starting with "RB" lead to a save; any other name leaves mode and registry
  // untouched.
  if (!name.startsWith(QLatin1String("RB"), Qt::CaseInsensitive)) return;
  // The digit after "RB", e.g. "RB1" gives "1".
  G().GCERFASSMODUS = name.mid(2);
  SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("ErfassModus"), G().GCERFASSMODUS, false);
  // Result 1 marks a chosen mode; PSHCANCEL ends with 0.
  ENDDIALOG(1);
}

} // namespace qv
