#include "platform/registry/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QVector>
#include <utility>

namespace qv::registry {
namespace {

constexpr auto kValuesFile = "values.reg";
constexpr int kMaxNameLength = 16383;
constexpr int kMaxValueLength = 1 << 20;

struct Line {
  QString name;
  QString text;   // the value, or the whole line when it is kept as it is
  bool keptAsIs = false;
};
using Values = QVector<Line>;

long long& writes() {
  static long long n = 0;
  return n;
}

QString escape(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '"': out += QLatin1String("\\\""); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case 0: out += QLatin1String("\\0"); break;
      default: out += c;
    }
  }
  return out;
}

// Reads a quoted string at pos; returns false on a malformed line.
bool unquote(const QString& line, qsizetype& pos, QString& out) {
  if (pos >= line.size() || line[pos] != u'"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    QChar c = line[pos++];
    if (c == u'"') return true;
    if (c == u'\\' && pos < line.size()) {
      QChar n = line[pos++];
      if (n == u'n') out += u'\n';
      else if (n == u'r') out += u'\r';
      else if (n == u'0') out += QChar(0);
      else out += n;
    } else {
      out += c;
    }
  }
  return false;
}

// The values of a key; nothing when the file exists but cannot be read, so
// that a write never replaces values it could not see. Lines that are not
// values (comments, hand-edited lines) are kept as they are.
std::optional<Values> readValues(const QString& folder) {
  Values values;
  QFile f(QDir(folder).filePath(QLatin1String(kValuesFile)));
  if (!f.exists()) return values;
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  for (const QString& raw : lines) {
    QString line = raw;
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty()) continue;
    qsizetype pos = 0;
    QString name, text;
    if (line.startsWith(u';') || !unquote(line, pos, name) || pos >= line.size() || line[pos] != u'=' ||
        !unquote(line, ++pos, text)) {
      values.append({QString(), line, true});
      continue;
    }
    values.append({name, text, false});
  }
  return values;
}

bool writeValues(const QString& folder, const Values& values) {
  QSaveFile f(QDir(folder).filePath(QLatin1String(kValuesFile)));
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray out;
  for (const Line& l : values)
    out += (l.keptAsIs ? l.text + u'\n' : "\"" + escape(l.name) + "\"=\"" + escape(l.text) + "\"\n").toUtf8();
  if (f.write(out) != out.size()) return false;
  return f.commit();
}

qsizetype find(const Values& values, const QString& name) {
  for (qsizetype i = 0; i < values.size(); ++i)
    if (!values[i].keptAsIs && values[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList components(const QString& path) {
  QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
  return parts;
}

// The entry of dir whose name equals part without regard to case.
QString findEntry(const QDir& dir, const QString& part) {
  if (dir.exists(part)) return part;
  const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& e : entries)
    if (e.compare(part, Qt::CaseInsensitive) == 0) return e;
  return QString();
}

bool validPart(const QString& part) { return part != QLatin1String(".") && part != QLatin1String(".."); }

} // namespace

long long writeCount() { return writes(); }

QString rootFolder(Root root) {
  const QString name = root == Root::CurrentUser ? QStringLiteral("HKCU") : QStringLiteral("HKLM");
  QByteArray dir = qgetenv("QV_REGISTRY_DIR");
  if (!dir.isEmpty()) return QDir(QString::fromLocal8Bit(dir)).filePath(name);
  if (root == Root::CurrentUser)
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("MERAT/HKCU"));
  return QStringLiteral("/etc/xdg/MERAT/HKLM");
}

std::optional<Key> Key::open(Root root, const QString& path) {
  QDir dir(rootFolder(root));
  if (!dir.exists()) return std::nullopt;
  for (const QString& part : components(path)) {
    if (!validPart(part)) return std::nullopt;
    QString entry = findEntry(dir, part);
    if (entry.isEmpty() || !dir.cd(entry)) return std::nullopt;
  }
  return Key(dir.absolutePath());
}

std::optional<Key> Key::create(Root root, const QString& path) {
  QDir dir(rootFolder(root));
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) return std::nullopt;
  if (root == Root::CurrentUser)
    QFile::setPermissions(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  for (const QString& part : components(path)) {
    if (!validPart(part)) return std::nullopt;
    QString entry = findEntry(dir, part);
    if (entry.isEmpty()) {
      if (!dir.mkdir(part)) return std::nullopt;
      entry = part;
    }
    if (!dir.cd(entry)) return std::nullopt;
  }
  return Key(dir.absolutePath());
}

std::optional<QString> Key::value(const QString& name) const {
  const std::optional<Values> values = readValues(folder_);
  if (!values) return std::nullopt;
  const qsizetype i = find(*values, name);
  if (i < 0) return std::nullopt;
  return (*values)[i].text;
}

bool Key::setValue(const QString& name, const QString& text) {
  if (name.size() > kMaxNameLength || text.size() > kMaxValueLength) return false;
  if (!QFileInfo(folder_).isDir()) return false;
  std::optional<Values> values = readValues(folder_);
  if (!values) return false;
  const qsizetype i = find(*values, name);
  if (i < 0) values->append({name, text, false});
  else (*values)[i].text = text;
  ++writes();
  return writeValues(folder_, *values);
}

bool Key::removeValue(const QString& name) {
  std::optional<Values> values = readValues(folder_);
  if (!values) return false;
  const qsizetype i = find(*values, name);
  if (i < 0) return false;
  values->removeAt(i);
  return writeValues(folder_, *values);
}

QStringList Key::valueNames() const {
  QStringList names;
  if (const std::optional<Values> values = readValues(folder_))
    for (const Line& l : *values)
      if (!l.keptAsIs) names << l.name;
  return names;
}

} // namespace qv::registry
