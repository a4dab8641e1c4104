#include "settings/tradefiles.h"

#include "platform/os/files.h"
#include "settings/globals.h"
#include "settings/messages.h"

namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// In this order; the folder separator is allowed in paths.
QString forbidden(bool path) {
  QString set = QStringLiteral(" |!.'ß*+?;,-@äüöÄÖÜ");
  if (!path) set.insert(9, QLatin1Char('/'));  // after "?", as in the system's list
  if (!path) set += QStringLiteral(":\\");
  return set;
}

struct Scan {
  QString text;
  QString found;
};

Scan scan(const QString& input, bool change, bool path) {
  Scan s{input, QString()};
  if (change) s.text.remove(QLatin1Char(' '));
  for (const QChar c : forbidden(path)) {
    if (!s.text.contains(c)) continue;
    s.found += c;
    if (change) s.text.remove(c);
  }
  return s;
}

} // namespace

QString TAB_BERUF() {
  static const char* const names[] = {"EnGeb", "Auto", "ITKo", "System", "Masch", "ITGeSys", "ITBuero"};
  const QString code = G().GCBERUF;
  for (int i = 0; i < 7; ++i)
    if (code == QString::number(i + 1)) return QString::fromLatin1(names[i]);
  return QString();
}

QVector<DirEntry> HOLETABELLEN(const QString& part, const QString& period, const QString& folder, const QString& trade) {
  QVector<DirEntry> out;
  for (const os::Entry& e : os::listFolder(folder, QStringLiteral("*.TAB"), false))
    if (isPartTable(e.name, part, period, trade)) out.push_back(toDirEntry(e));
  return out;
}

bool isPartTable(const QString& name, const QString& part, const QString& period, const QString& trade) {
  return isPartTable(name, partTableMark(part, period, trade));
}

QString partTableMark(const QString& part, const QString& period, const QString& trade) {
  return period.right(4) + (trade.isEmpty() ? G().GCBERUF : trade) + QStringLiteral("QV") + part;
}

bool isPartTable(const QString& name, const QString& mark) {
  return name.endsWith(QStringLiteral(".TAB"), Qt::CaseInsensitive) && name.contains(mark) &&
         !name.contains(QLatin1String("_LEER"));
}

QString cleanNameText(const QString& text, bool path) { return scan(text, true, path).text; }

bool checkNameText(Window* owner, const QString& text, bool path, const QStringList& fields) {
  const Scan s = scan(text, false, path);
  if (s.found.isEmpty()) return true;
  const QString named = fields.isEmpty()       ? QString()
                        : fields.size() == 1 ? QStringLiteral(" (im Feld ") + fields[0] + u')'
                                             : QStringLiteral(" (in den Feldern ") + fields.join(QStringLiteral(" und ")) + u')';
  INFOBOX(owner, QStringLiteral("Pfad/Dateiname"),
          QStringLiteral("** Warnung ** Möglicherweise unzulässige Zeichen >") + s.found +
              QStringLiteral("< wurden im Pfad oder Dateinamen gefunden") +
              named + u'.' + kCrLf + kCrLf + text + kCrLf +
              kCrLf +
              QStringLiteral("Pfade/Dateien die solche Zeichen beinhalten, können möglicherweise von einigen "
                             "Windows-Programmen nicht aufgerufen/bearbeitet werden.") +
              kCrLf + QStringLiteral("Ändern Sie den Text vorsichtshalber."));
  return false;
}

Usual DATEINAMENTEXT(Window* owner, const QString& text, bool change, bool path) {
  if (change) return Usual(cleanNameText(text, path));
  return Usual(checkNameText(owner, text, path));
}

QString DELEXPRESSION(const QString& fileName) {
  const int at = fileName.lastIndexOf(QLatin1Char('.'));
  return at < 0 ? QStringLiteral("!") : fileName.left(at);
}

} // namespace qv
