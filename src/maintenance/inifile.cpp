#include "maintenance/inifile.h"

#include "platform/base/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

QByteArray trimmed(QByteArray s) { return s.trimmed(); }

bool sameNoCase(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

std::optional<QByteArray> iniLookup(const QByteArray& text, const QByteArray& section, const QByteArray& key) {
  const QByteArray wantSection = trimmed(section);
  const QByteArray wantKey = trimmed(key);
  bool inSection = false;
  qsizetype pos = 0;
  while (pos < text.size()) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    QByteArray line = trimmed(text.mid(pos, end - pos));
    pos = end + 1;
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      const qsizetype close = line.indexOf(']');
      const QByteArray name = trimmed(line.mid(1, close < 0 ? -1 : close - 1));
      inSection = sameNoCase(name, wantSection);
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    if (!sameNoCase(trimmed(line.left(eq)), wantKey)) continue;
    QByteArray value = trimmed(line.mid(eq + 1));
    if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                              (value.startsWith('\'') && value.endsWith('\''))))
      value = value.mid(1, value.size() - 2);
    return value.left(kIniValueMax);
  }
  return std::nullopt;
}

INIFILE::INIFILE(const QString& fileName) {
  QString name = fileName;
  if (!name.contains(u'.')) name += QStringLiteral(".INI");
  FULLPATH = QFileInfo(name).isRelative() && !name.contains(u'/') ? QDir::current().filePath(name) : name;
}

QString INIFILE::GETSTRING(const QString& section, const QString& key) const {
  QFile f(FULLPATH);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral(" ");
  const QByteArray text = f.readAll();
  const auto value = iniLookup(text, base::encode(section, base::CodePage::Ansi1252),
                               base::encode(key, base::CodePage::Ansi1252));
  if (!value) return QStringLiteral(" ");
  return base::decode(*value, base::CodePage::Ansi1252);
}

} // namespace qv
