#pragma once
// The print program's test of a text that becomes a file name.
#include "platform/desktop/window.h"

#include <QString>

namespace qv::druck {

// The characters a file name of the print program must not hold, in the order they are looked for.
inline const QString kUnzulaessig = QStringLiteral("!'\\ß*+?/;:,-@äüöÄÖÜ");

// Blanks aside, true when the text holds none of the characters; otherwise
// the box "Dateiname" names the first of them (in the order above) and the
// answer is false.
bool DATEINAMENTEXT(desktop::Window* oOwner, const QString& cText);

} // namespace qv::druck
