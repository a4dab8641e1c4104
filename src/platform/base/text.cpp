#include "platform/base/text.h"

namespace qv::base {

QString blanked(const QString& text, bool (*blank)(char32_t)) {
  QString out;
  qsizetype kept = 0;  // text before it is in out
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype at = i;
    char32_t c = text[i++].unicode();
    if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
    if (!blank(c)) continue;
    if (c == u'\r' && i < text.size() && text[i] == u'\n') ++i;
    out += QStringView(text).sliced(kept, at - kept);
    out += u' ';
    kept = i;
  }
  // Nothing blanked: the text itself (shared, not copied).
  return kept == 0 ? text : out.append(QStringView(text).sliced(kept));
}

QString oneLineAsWritten(const QString& text) {
  return blanked(text, [](char32_t c) {
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Separator_Line ||
           k == QChar::Separator_Paragraph;
  });
}

} // namespace qv::base
