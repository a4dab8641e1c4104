/*
 * Rejects a file-name text, blanks ignored, that holds any character of kUnzulaessig, and shows a
 * box naming the first one found in that list order.
 */
#include "printprogram/dateiname.h"

#include "platform/desktop/interaction.h"

namespace qv::druck {

bool DATEINAMENTEXT(desktop::Window* oOwner, const QString& cText) {
  QString text = cText;
  text.remove(u' ');
  for (QChar c : kUnzulaessig) {
    if (text.contains(c)) {
      desktop::infoBox(desktop::widgetOf(oOwner), QStringLiteral("Dateiname"),
                       QStringLiteral("nicht zulässiges Zeichen ") + c + QStringLiteral(" im Dateinamen !"));
      return false;
    }
  }
  return true;
}

} // namespace qv::druck
