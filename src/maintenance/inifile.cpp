/*
 * Finds one key's value in INI text line by line: a section header decides whether the keys below
 * it count, and comparisons ignore case and surrounding blanks. The first matching key in any
 * matching section wins, so a section named twice is searched in both places. INIFILE reads its
 * whole file anew for each GETSTRING and picks UTF-8 or code page 1252 by the leading mark.
 */
#include "maintenance/inifile.h"
#include "platform/os/datagate.h"

#include "platform/base/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

QByteArray trimmed(QByteArray s) { return s.trimmed(); }

bool sameNoCase(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

bool hasUtf8Mark(const QByteArray& text) { return text.startsWith(kUtf8Mark); }

std::optional<QByteArray> iniLookup(const QByteArray& text, const QByteArray& section, const QByteArray& key) {
  // The mark is no part of the first line (else a "[VERSION]" there is never found).
  const qsizetype start = hasUtf8Mark(text) ? kUtf8Mark.size() : 0;
  const QByteArray wantSection = trimmed(section);
  const QByteArray wantKey = trimmed(key);
  bool inSection = false;
  qsizetype pos = start;
  while (pos < text.size()) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    QByteArray line = trimmed(text.mid(pos, end - pos));
    pos = end + 1;
    // Blank lines and lines starting with ';' are skipped in and out of sections.
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      const qsizetype close = line.indexOf(']');
      // A header without ']' takes the rest of the line as its name, so "[A" names section A.
      const QByteArray name = trimmed(line.mid(1, close < 0 ? -1 : close - 1));
      inSection = sameNoCase(name, wantSection);
      continue;
    }
    if (!inSection) continue;
    const qsizetype eq = line.indexOf('=');
    // A line without '=' inside the section is ignored rather than ending it.
    if (eq < 0) continue;
    if (!sameNoCase(trimmed(line.left(eq)), wantKey)) continue;
    QByteArray value = trimmed(line.mid(eq + 1));
    // Quotes are dropped only when the same kind opens and closes a value of at least two bytes; a
    // lone quote or a mismatched pair stays.
    if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                              (value.startsWith('\'') && value.endsWith('\''))))
      value = value.mid(1, value.size() - 2);
    // The cut to kIniValueMax comes after the quotes are removed, so quotes never count towards
    // the 4095 bytes.
    return value.left(kIniValueMax);
  }
  return std::nullopt;
}

INIFILE::INIFILE(const QString& fileName) {
  QString name = fileName;
  if (!name.contains(u'.')) name += QStringLiteral(".INI");
  // Only a relative name without '/' is pinned to the current directory, and only at construction;
  // "sub/x" stays relative.
  FULLPATH = QFileInfo(name).isRelative() && !name.contains(u'/') ? QDir::current().filePath(name) : name;
}

QString INIFILE::GETSTRING(const QString& section, const QString& key) const {
  QByteArray text;
  // An unreadable file answers like a missing key, with one blank.
  if (!os::readWholeFile(FULLPATH, text)) return QStringLiteral(" ");
  // A file with the UTF-8 mark is read as UTF-8, any other as code page 1252.
  if (hasUtf8Mark(text)) {
    const auto value = iniLookup(text, section.toUtf8(), key.toUtf8());
    return value ? QString::fromUtf8(*value) : QStringLiteral(" ");
  }
  const auto value = iniLookup(text, base::encode(section, base::CodePage::Ansi1252),
                               base::encode(key, base::CodePage::Ansi1252));
  if (!value) return QStringLiteral(" ");
  return base::decode(*value, base::CodePage::Ansi1252);
}

} // namespace qv
