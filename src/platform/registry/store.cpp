#include "platform/registry/store.h"

#include "platform/base/codepage.h"
#include "platform/os/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QVector>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::registry {
namespace {

constexpr auto kValuesFile = "values.reg";
constexpr auto kLockFile = "values.lock";
constexpr auto kNewFile = "values.reg.new";
constexpr int kMaxNameLength = 16383;
constexpr int kMaxValueLength = 1 << 20;

// One value of a values file: its name and text, and where its
// "name"="text" pair stands in its line (bytes), so that a change rewrites
// only that pair and leaves the rest of the line as it was.
struct Pair {
  QString name;
  QString text;
  qsizetype begin = 0, end = 0;
};

// One line of a values file, kept as its bytes. A line may hold no value (a
// comment, a hand-edited line the store does not understand), one value, or
// several pairs one after the other.
struct Line {
  QByteArray raw;
  QVector<Pair> pairs;
};

struct Values {
  QVector<Line> lines;
  bool endsWithNewline = true;
};

long long& writes() {
  static long long n = 0;
  return n;
}

QByteArray escape(const QString& s) {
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
  return out.toUtf8();
}

QByteArray pairBytes(const QString& name, const QString& text) {
  return '"' + escape(name) + "\"=\"" + escape(text) + '"';
}

// Text of a quoted string's bytes: UTF-8 as the store writes it; a line
// edited by hand in a Windows code page (not valid UTF-8) reads as 1252.
QString textOf(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString t = utf8.decode(bytes);
  if (!utf8.hasError()) return t;
  return base::decode(bytes, base::CodePage::Ansi1252);
}

// Reads a quoted string at pos; false on a malformed one.
bool unquote(const QByteArray& line, qsizetype& pos, QString& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  QByteArray bytes;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == '"') {
      out = textOf(bytes);
      return true;
    }
    if (c == '\\' && pos < line.size()) {
      const char n = line[pos++];
      if (n == 'n') bytes += '\n';
      else if (n == 'r') bytes += '\r';
      else if (n == '0') bytes += '\0';
      else bytes += n;
    } else {
      bytes += c;
    }
  }
  return false;
}

void skipBlanks(const QByteArray& line, qsizetype& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
}

// The pairs of one line: "name"="text", optionally followed by further pairs;
// anything else after them (a comment) stays part of the line.
QVector<Pair> parseLine(const QByteArray& raw) {
  QByteArray line = raw;
  if (line.endsWith('\r')) line.chop(1);
  QVector<Pair> pairs;
  qsizetype pos = 0;
  while (pos < line.size() && line[pos] == '"') {
    Pair p;
    p.begin = pos;
    if (!unquote(line, pos, p.name) || pos >= line.size() || line[pos] != '=') break;
    ++pos;
    if (!unquote(line, pos, p.text)) break;
    p.end = pos;
    pairs.append(p);
    skipBlanks(line, pos);
  }
  return pairs;
}

// The values of a key; nothing when the file exists but cannot be read, so
// that a write never replaces values it could not see.
std::optional<Values> readValues(const QString& folder) {
  Values values;
  QFile f(QDir(folder).filePath(QLatin1String(kValuesFile)));
  if (!f.exists()) return values;
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  if (bytes.isEmpty()) return values;
  QList<QByteArray> lines = bytes.split('\n');
  values.endsWithNewline = lines.last().isEmpty();
  if (values.endsWithNewline) lines.removeLast();
  for (const QByteArray& raw : lines) values.lines.append({raw, parseLine(raw)});
  return values;
}

QByteArray contentOf(const Values& values) {
  QByteArray out;
  for (qsizetype i = 0; i < values.lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += values.lines[i].raw;
  }
  if (!values.lines.isEmpty() && values.endsWithNewline) out += '\n';
  return out;
}

// Writes the values beside the file and renames them over it. The per-user
// root keeps its files to the user alone, whatever the umask.
bool writeValues(const QString& folder, const Values& values, bool privateFiles) {
  const QByteArray target = QFile::encodeName(QDir(folder).filePath(QLatin1String(kValuesFile)));
  const QByteArray temp = QFile::encodeName(QDir(folder).filePath(QLatin1String(kNewFile)));
  ::unlink(temp.constData());  // left by a writer that died; we hold the lock
  os::UniqueFd fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  if (privateFiles) ::fchmod(fd.get(), 0600);
  else ::fchmod(fd.get(), 0644);
  const QByteArray out = contentOf(values);
  qsizetype done = 0;
  while (done < out.size()) {
    const ssize_t w = ::write(fd.get(), out.constData() + done, size_t(out.size() - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += w;
  }
  const bool ok = done == out.size() && ::fsync(fd.get()) == 0 && fd.close() &&
                  ::rename(temp.constData(), target.constData()) == 0;
  if (!ok) ::unlink(temp.constData());
  return ok;
}

// Exclusive lock on the key's lock file around read, change and rename, so
// that two programs writing values of one key never lose each other's.
class WriteLock {
public:
  explicit WriteLock(const QString& folder, bool privateFiles) {
    const QByteArray name = QFile::encodeName(QDir(folder).filePath(QLatin1String(kLockFile)));
    fd_.reset(::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, privateFiles ? 0600 : 0644));
    if (!fd_.valid()) return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int rc;
    do rc = ::fcntl(fd_.get(), F_OFD_SETLKW, &fl);
    while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
  }
  bool held() const { return held_; }

private:
  os::UniqueFd fd_;  // closing it releases the lock
  bool held_ = false;
};

struct Found {
  qsizetype line = -1, pair = -1;
};

Found find(const Values& values, const QString& name) {
  for (qsizetype i = 0; i < values.lines.size(); ++i)
    for (qsizetype j = 0; j < values.lines[i].pairs.size(); ++j)
      if (values.lines[i].pairs[j].name.compare(name, Qt::CaseInsensitive) == 0) return {i, j};
  return {};
}

// Replaces the bytes of one pair of a line (empty: removes it) and reads the
// line's pairs anew.
void replacePair(Values& values, const Found& at, const QByteArray& bytes) {
  Line& l = values.lines[at.line];
  const Pair& p = l.pairs[at.pair];
  l.raw.replace(p.begin, p.end - p.begin, bytes);
  if (bytes.isEmpty() && l.raw.trimmed().isEmpty()) {
    values.lines.removeAt(at.line);
    return;
  }
  l.pairs = parseLine(l.raw);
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

QString Key::valuesFile() const { return QDir(folder_).filePath(QLatin1String(kValuesFile)); }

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
  return Key(dir.absolutePath(), root == Root::CurrentUser);
}

std::optional<Key> Key::create(Root root, const QString& path) {
  const bool privateFiles = root == Root::CurrentUser;
  // The user's keys are the user's alone (0700), whatever the umask.
  const mode_t folderMode = privateFiles ? 0700 : 0755;
  QDir dir(rootFolder(root));
  if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) return std::nullopt;
  if (privateFiles) ::chmod(QFile::encodeName(dir.absolutePath()).constData(), 0700);
  for (const QString& part : components(path)) {
    if (!validPart(part)) return std::nullopt;
    QString entry = findEntry(dir, part);
    if (entry.isEmpty()) {
      const QByteArray made = QFile::encodeName(dir.filePath(part));
      if (::mkdir(made.constData(), folderMode) == 0) ::chmod(made.constData(), folderMode);
      else if (errno != EEXIST) return std::nullopt;
      // Made by another program at the same moment: a key that exists is
      // what was asked for.
      entry = findEntry(dir, part);
      if (entry.isEmpty()) return std::nullopt;
    }
    if (!dir.cd(entry)) return std::nullopt;
  }
  return Key(dir.absolutePath(), privateFiles);
}

std::optional<QString> Key::value(const QString& name) const {
  const std::optional<Values> values = readValues(folder_);
  if (!values) return std::nullopt;
  const Found at = find(*values, name);
  if (at.line < 0) return std::nullopt;
  return values->lines[at.line].pairs[at.pair].text;
}

bool Key::setValue(const QString& name, const QString& text) {
  if (name.size() > kMaxNameLength || text.size() > kMaxValueLength) return false;
  if (!QFileInfo(folder_).isDir()) return false;
  const WriteLock lock(folder_, private_);
  if (!lock.held()) return false;
  std::optional<Values> values = readValues(folder_);
  if (!values) return false;
  const Found at = find(*values, name);
  if (at.line < 0) {
    const QByteArray raw = pairBytes(name, text);
    values->lines.append({raw, parseLine(raw)});
    values->endsWithNewline = true;
  } else {
    const Pair& old = values->lines[at.line].pairs[at.pair];
    // The stored name keeps its spelling; only the text changes.
    replacePair(*values, at, pairBytes(old.name, text));
  }
  ++writes();
  return writeValues(folder_, *values, private_);
}

bool Key::removeValue(const QString& name) {
  if (!QFileInfo(folder_).isDir()) return false;
  const WriteLock lock(folder_, private_);
  if (!lock.held()) return false;
  std::optional<Values> values = readValues(folder_);
  if (!values) return false;
  const Found at = find(*values, name);
  if (at.line < 0) return false;
  replacePair(*values, at, QByteArray());
  return writeValues(folder_, *values, private_);
}

QStringList Key::valueNames() const {
  QStringList names;
  if (const std::optional<Values> values = readValues(folder_))
    for (const Line& l : values->lines)
      for (const Pair& p : l.pairs) names << p.name;
  return names;
}

} // namespace qv::registry
