/*
 * Reads the two ESCAPE item-number lists from the per-user values Escape1 and Escape2 and splits
 * each at ";". A list shorter than its required count is emptied, so EscapeParams::valid() fails
 * until both are complete. The two lists are written back in their two stored forms, and the
 * factory defaults are built here.
 */
#include "interfaces/escape/escapeparams.h"

#include "settings/registry.h"
#include "settings/strings.h"

namespace qv::escape {

EscapeParams readEscapeParams(desktop::Window* owner) {
  const RegList read = GETREGISTRY(owner, QString(), {regRequest(QStringLiteral("Escape1"), 255),
                                                      regRequest(QStringLiteral("Escape2"), 255)});
  EscapeParams p;
  p.part1 = STRING2ARRAY(read[0].text.trimmed(), QStringLiteral(";"));
  p.part2 = STRING2ARRAY(read[1].text.trimmed(), QStringLiteral(";"));
  // An incomplete list is cleared rather than kept, so paramCountText reports it as 0 and no
  // partial list ever reaches the export.
  if (p.part1.size() < kPart1Items) p.part1.clear();
  if (p.part2.size() < kPart2Items) p.part2.clear();
  return p;
}

QString paramCountText(const EscapeParams& p) {
  return QStringLiteral("QV1 = ") + QString::number(p.part1.size()) + QStringLiteral(" von 5") + CRLF +
         QStringLiteral("QV2 = ") + QString::number(p.part2.size()) + QStringLiteral(" von 8");
}

QString part1Text(const QStringList& numbers) {
  QString text;
  // Each number is followed by ";", so {"111"," 112"} becomes "111;112;", while part2Text below
  // gives "111;112".
  for (const QString& n : numbers) text += n.trimmed() + u';';
  return text;
}

QString part2Text(const QStringList& numbers) {
  QStringList trimmed;
  for (const QString& n : numbers) trimmed << n.trimmed();
  return trimmed.join(u';');
}

void saveEscapeParams(desktop::Window* owner, const QStringList& part1, const QStringList& part2) {
  SAVEREGISTRY(owner, QStringLiteral("HKCU"), QString(),
               {{QStringLiteral("Escape1"), part1Text(part1)}, {QStringLiteral("Escape2"), part2Text(part2)}});
}

QStringList defaultPart1() {
  QStringList l;
  // pos 1..5 gives 111, 112, 113, 114, 115.
  for (int pos = 1; pos <= kPart1Items; ++pos) l << QString::number(110 + pos);
  return l;
}

QStringList defaultPart2() {
  QStringList l;
  for (int pos = 11; pos <= 18; ++pos) {
    // Two positions share each base: 11 and 12 give 111 and 112, 13 and 14 give 211 and 212, 15
    // and 16 give 221 and 222, 17 and 18 give 231 and 232.
    const int base = pos <= 12 ? 100 : pos <= 14 ? 198 : pos <= 16 ? 206 : 214;
    l << QString::number(base + pos);
  }
  return l;
}

} // namespace qv::escape
