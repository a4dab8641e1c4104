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

using Values = QVector<std::pair<QString, QString>>;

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

Values readValues(const QString& folder) {
  Values values;
  QFile f(QDir(folder).filePath(QLatin1String(kValuesFile)));
  if (!f.open(QIODevice::ReadOnly)) return values;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  for (const QString& raw : lines) {
    QString line = raw;
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(u';')) continue;
    qsizetype pos = 0;
    QString name, text;
    if (!unquote(line, pos, name) || pos >= line.size() || line[pos] != u'=') continue;
    ++pos;
    if (!unquote(line, pos, text)) continue;
    values.append({name, text});
  }
  return values;
}

bool writeValues(const QString& folder, const Values& values) {
  QSaveFile f(QDir(folder).filePath(QLatin1String(kValuesFile)));
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray out;
  for (const auto& [name, text] : values)
    out += ("\"" + escape(name) + "\"=\"" + escape(text) + "\"\n").toUtf8();
  if (f.write(out) != out.size()) return false;
  return f.commit();
}

qsizetype find(const Values& values, const QString& name) {
  for (qsizetype i = 0; i < values.size(); ++i)
    if (values[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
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
  const Values values = readValues(folder_);
  qsizetype i = find(values, name);
  if (i < 0) return std::nullopt;
  return values[i].second;
}

bool Key::setValue(const QString& name, const QString& text) {
  if (name.size() > kMaxNameLength || text.size() > kMaxValueLength) return false;
  if (!QFileInfo(folder_).isDir()) return false;
  Values values = readValues(folder_);
  qsizetype i = find(values, name);
  if (i < 0) values.append({name, text});
  else values[i].second = text;
  ++writes();
  return writeValues(folder_, values);
}

bool Key::removeValue(const QString& name) {
  Values values = readValues(folder_);
  qsizetype i = find(values, name);
  if (i < 0) return false;
  values.removeAt(i);
  return writeValues(folder_, values);
}

QStringList Key::valueNames() const {
  QStringList names;
  for (const auto& v : readValues(folder_)) names << v.first;
  return names;
}

} // namespace qv::registry
