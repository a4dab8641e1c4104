#pragma once
// The item numbers of the ESCAPE export: five for part 1 (one per group) and
// eight for part 2 (two per page), stored per user as the values Escape1
// ("111;112;113;114;115;") and Escape2 ("111;112;211;212;221;222;231;232").
#include "platform/desktop/window.h"

#include <QString>
#include <QStringList>

namespace qv::escape {

inline constexpr int kPart1Items = 5;
inline constexpr int kPart2Items = 8;

struct EscapeParams {
  QStringList part1;  // _APARA1: at least 5 entries, or empty
  QStringList part2;  // _APARA2: at least 8 entries, or empty
  bool valid() const { return part1.size() >= kPart1Items && part2.size() >= kPart2Items; }
};

// Reads Escape1 and Escape2; a list with too few entries becomes empty.
EscapeParams readEscapeParams(desktop::Window* owner = nullptr);
// The text of the box "Fehlerhafte ESC-Parameter".
QString paramCountText(const EscapeParams& params);
// The stored forms: part 1 with ";" after every number, part 2 separated by ";".
QString part1Text(const QStringList& numbers);
QString part2Text(const QStringList& numbers);
// Writes both values in one call.
void saveEscapeParams(desktop::Window* owner, const QStringList& part1, const QStringList& part2);
// "Standard-Vorgabe": 111-115 and 111, 112, 211, 212, 221, 222, 231, 232.
QStringList defaultPart1();
QStringList defaultPart2();

} // namespace qv::escape
