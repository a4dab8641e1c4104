/*
 * Edits the ESCAPE item numbers in 13 fields: SLE1–SLE5 for part 1 and SLE11–SLE18 for part 2.
 * SETUP, EDITCHANGE, PSHSTANDARD and PSHSAVE all walk fieldNames in the same order, and index 5 is
 * where part 2 begins. Save is enabled only while every field holds a value. Saving writes the
 * registry and asks an EscapeParamOwner owner to re-read it.
 */
#include "interfaces/escape/escpara_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "interfaces/escape/escapeparams.h"
#include "platform/desktop/interaction.h"
#include "settings/strings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
} // namespace

// The order gives indexes 0–4 for part 1 and 5–12 for part 2. This matches defaultPart1() followed
// by defaultPart2().
QStringList ESCPARA_WND::fieldNames() {
  QStringList names;
  for (int i = 1; i <= escape::kPart1Items; ++i) names << QStringLiteral("SLE%1").arg(i);
  for (int i = 11; i <= 18; ++i) names << QStringLiteral("SLE%1").arg(i);
  return names;
}

ESCPARA_WND::ESCPARA_WND(Window* owner)
    : EXCHANGE_WND(owner, QStringLiteral("ESCPARA_WND"), S("ESCAPE-Parameter"), QSize(262, 176), QStringLiteral("ESCAPE_Para"),
                   CancelForm::Close) {
  desktop::ControlTable table{
      {QStringLiteral("GB128"), 128, ControlKind::Group, 6, 4, 110, 92, S("QV-Teil 1"), 0, {}},
      {QStringLiteral("GB129"), 129, ControlKind::Group, 122, 4, 134, 136, S("QV-Teil 2"), 0, {}},
  };
  const char* const labels1[] = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
  const char* const labels2[] = {"Arbeitsauftrag",           "Fachgespräch",           "Systementwurf schr.",
                                 "Systementwurf mdl.",       "Funkt.-Sys.analyse schr.", "Funkt.-Sys.analyse mdl.",
                                 "WiSo schr.",               "WiSo mdl."};
  // Label ids in screen order; they are not ascending, while the part 2 edits below take ids
  // 105–112 in order.
  const int labelIds2[] = {124, 123, 122, 121, 120, 125, 126, 127};
  for (int i = 0; i < 5; ++i) {
    // Rows are 15 units apart from 18, so the fifth row sits at 78.
    const int y = 18 + 15 * i;
    table.append({QStringLiteral("LBL%1").arg(115 + i), 115 + i, ControlKind::Text, 12, y + 1, 58, 10, S(labels1[i]), 0, {}});
    table.append({QStringLiteral("SLE%1").arg(i + 1), 100 + i, ControlKind::Edit, 74, y, 34, 12, QString(), CS::AlignRight, {}});
  }
  for (int i = 0; i < 8; ++i) {
    const int y = 18 + 15 * i;
    table.append({QStringLiteral("LBL%1").arg(labelIds2[i]), labelIds2[i], ControlKind::Text, 128, y + 1, 84, 10,
                  S(labels2[i]), 0, {}});
    table.append({QStringLiteral("SLE%1").arg(11 + i), 105 + i, ControlKind::Edit, 214, y, 34, 12, QString(),
                  CS::AlignRight, {}});
  }
  table.append({QStringLiteral("TXT130"), 130, ControlKind::Text, 6, 102, 110, 20, S("Geben Sie die Zahlen ohne Punkte ein."),
                CS::WordWrap, {}});
  table.append({QStringLiteral("PSHSTANDARD"), 131, ControlKind::Button, 6, 146, 70, 24, S("Standard-Vorgabe"), 0, {}});
  table.append({QStringLiteral("PSHSAVE"), 114, ControlKind::Button, 162, 146, 45, 24, S("Speichern"), CS::Disabled, {}});
  table.append({QStringLiteral("PSHCANCEL"), 113, ControlKind::Button, 211, 146, 45, 24, S("&Schließen"), 0, {}});
  buildControls(table);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), S("editierte Werte speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), S("Fenster schliessen - Beenden"));
  controlAs<QPushButton>(QStringLiteral("PSHSTANDARD"))->setToolTip(S("Füllt die Felder mit Standardwerten"));
  // Up to five digits each; the empty string passes, so a field can be cleared, and EDITCHANGE
  // then disables Save.
  static const QRegularExpression digits(QStringLiteral("[0-9]{0,5}"));
  for (const QString& name : fieldNames()) {
    auto* e = controlAs<QLineEdit>(name);
    e->setMaxLength(5);
    e->setValidator(new QRegularExpressionValidator(digits, e));
    markWritable(e);
    connect(e, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  }
  onClick(QStringLiteral("PSHSTANDARD"), [this] { PSHSTANDARD(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT();
}

bool ESCPARA_WND::SETUP(const QStringList& part1, const QStringList& part2) {
  const QStringList names = fieldNames();
  // An empty list leaves its fields blank. Blank entries are skipped, and entries beyond the
  // required count are ignored.
  for (int i = 0; i < escape::kPart1Items && !part1.isEmpty(); ++i)
    if (!part1.value(i).isEmpty()) setTextOf(names[i], part1.value(i));
  for (int i = 0; i < escape::kPart2Items && !part2.isEmpty(); ++i)
    if (!part2.value(i).isEmpty()) setTextOf(names[escape::kPart1Items + i], part2.value(i));
  // Filling the fields fires textChanged and can enable Save, so Save is disabled afterwards. The
  // dialog opens with Save off until the first edit.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  return true;
}

void ESCPARA_WND::EDITCHANGE() {
  bool all = true;
  // A field holding only blanks counts as empty.
  for (const QString& name : fieldNames()) all = all && !textOf(name).trimmed().isEmpty();
  control(QStringLiteral("PSHSAVE"))->setEnabled(all);
}

void ESCPARA_WND::PSHSTANDARD() {
  int filled = 0;
  for (const QString& name : fieldNames()) filled += textOf(name).trimmed().isEmpty() ? 0 : 1;
  // The question is asked only when some field is filled; with three filled it starts "3 Felder
  // enthalten Werte !". Any answer other than Yes keeps the fields unchanged.
  if (filled > 0 &&
      desktop::interaction().message(widget(), S("Standard-Vorgaben"),
                                     QString::number(filled) + S(" Felder enthalten Werte !") + CRLF +
                                         S("Sollen die Felder durch die Standard-Vorgaben überschrieben werden ?"),
                                     desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes)
    return;
  const QStringList values = escape::defaultPart1() + escape::defaultPart2();
  const QStringList names = fieldNames();
  // There are 13 values for 13 names. Each setTextOf triggers EDITCHANGE, so Save ends up enabled.
  for (int i = 0; i < names.size(); ++i) setTextOf(names[i], values[i]);
}

void ESCPARA_WND::PSHSAVE() {
  // Save stays off until the next edit re-enables it.
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
  QStringList part1, part2;
  const QStringList names = fieldNames();
  for (int i = 0; i < names.size(); ++i) (i < escape::kPart1Items ? part1 : part2) << textOf(names[i]).trimmed();
  escape::saveEscapeParams(this, part1, part2);
  // Only an owner implementing EscapeParamOwner, such as ESCOUT_WND, re-reads and re-checks the
  // saved values; for any other owner only the registry is written.
  if (auto* o = dynamic_cast<EscapeParamOwner*>(owner())) o->HOLEESCPARA();
}

} // namespace qv
