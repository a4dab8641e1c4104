#include "platform/xbase/dbfformat.h"

#include "platform/base/number.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace qv::xbase {
using qv::base::CodePage;

namespace {

constexpr char kFieldTerminator = 0x0D;
constexpr int kDescriptorSize = 32;
constexpr int kFoxProBacklink = 263;

bool knownVersion(quint8 v) {
  switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xE5: case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

QDate headerDate(quint8 yy, quint8 mm, quint8 dd) {
  int year = 1900 + yy;
  if (year < 1980) year += 100;  // writers that store the year modulo 100
  QDate d(year, mm, dd);
  return d.isValid() ? d : QDate();
}

qint32 readLe32(const char* p) { return qFromLittleEndian<qint32>(p); }

} // namespace

CodePage codePageOf(quint8 ld) {
  switch (ld) {
    case LanguageDriver::Cp437: return CodePage::Oem437;
    case LanguageDriver::Cp1252:
    case LanguageDriver::Ansi:
    case 0x58:
    case 0x59: return CodePage::Ansi1252;
    default: return CodePage::Oem850;  // the system's tables are OEM 850; unmarked tables count as such
  }
}

quint8 languageDriverOf(CodePage cp) {
  switch (cp) {
    case CodePage::Oem437: return LanguageDriver::Cp437;
    case CodePage::Ansi1252: return LanguageDriver::Cp1252;
    case CodePage::Oem850: break;
  }
  return LanguageDriver::Cp850;
}

bool isMemoType(char type) { return type == 'M' || type == 'G' || type == 'P'; }

bool isMemoField(const FieldLayout& f) { return isMemoType(f.def.type) || (f.def.type == 'B' && f.def.length == 10); }

bool hasMemoFields(const QVector<FieldLayout>& fields) {
  for (const auto& f : fields)
    if (isMemoField(f)) return true;
  return false;
}

std::optional<DbfHeader> parsePrefix(const QByteArray& b, QString* error) {
  auto fail = [&](const QString& text) -> std::optional<DbfHeader> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (b.size() < kHeaderPrefix) return fail(QStringLiteral("Der Dateikopf ist unvollständig (Datei zu kurz)."));
  const auto* u = reinterpret_cast<const uchar*>(b.constData());
  DbfHeader h;
  h.version = u[0];
  if (!knownVersion(h.version))
    return fail(QStringLiteral("Unbekannte Dateikennung 0x%1 – keine dBASE-Datei.").arg(h.version, 2, 16, QChar(u'0')));
  h.lastUpdate = headerDate(u[1], u[2], u[3]);
  h.recordCount = qFromLittleEndian<quint32>(u + 4);
  h.headerLength = qFromLittleEndian<quint16>(u + 8);
  h.recordLength = qFromLittleEndian<quint16>(u + 10);
  h.tableFlags = u[28];
  h.languageDriver = u[29];
  if (h.headerLength < kHeaderPrefix + 1)
    return fail(QStringLiteral("Ungültige Kopflänge %1 im Dateikopf.").arg(h.headerLength));
  if (h.recordLength < 2)
    return fail(QStringLiteral("Ungültige Satzlänge %1 im Dateikopf.").arg(h.recordLength));
  return h;
}

std::optional<DbfHeader> parseHeader(const QByteArray& b, QString* error) {
  auto h = parsePrefix(b, error);
  if (!h) return h;
  auto fail = [&](const QString& text) -> std::optional<DbfHeader> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (b.size() < h->headerLength) return fail(QStringLiteral("Der Dateikopf ist unvollständig (Datei zu kurz)."));
  int pos = kHeaderPrefix;
  int offset = 1;
  const bool vfp = h->version == 0x30 || h->version == 0x31 || h->version == 0x32;
  while (pos < h->headerLength && b[pos] != kFieldTerminator) {
    if (pos + kDescriptorSize > h->headerLength)
      return fail(QStringLiteral("Die Feldbeschreibung ist unvollständig."));
    const char* d = b.constData() + pos;
    FieldLayout f;
    int nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    f.def.name = QString::fromLatin1(d, nameLen).trimmed().toUpper();
    f.def.type = static_cast<char>(QChar::fromLatin1(d[11]).toUpper().toLatin1());
    f.def.length = static_cast<uchar>(d[16]);
    f.def.decimals = static_cast<uchar>(d[17]);
    f.flags = static_cast<uchar>(d[18]);
    if (f.def.type == 'C' && !vfp && f.def.decimals > 0) {  // long character fields (Clipper)
      f.def.length += 256 * f.def.decimals;
      f.def.decimals = 0;
    }
    if (f.def.name.isEmpty()) return fail(QStringLiteral("Feld %1 hat keinen Namen.").arg(h->fields.size() + 1));
    if (f.def.length <= 0)
      return fail(QStringLiteral("Feld %1 hat die Länge 0.").arg(f.def.name));
    f.offset = offset;
    offset += f.def.length;
    if (offset > h->recordLength)
      return fail(QStringLiteral("Die Felder passen nicht in die Satzlänge %1 (Feld %2).").arg(h->recordLength).arg(f.def.name));
    h->fields.append(f);
    pos += kDescriptorSize;
  }
  if (h->fields.isEmpty()) return fail(QStringLiteral("Die Tabelle hat keine Felder."));
  return h;
}

namespace {
bool isFieldNameChar(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return c.isLetterOrNumber() || c == u'_';
  return u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7;  // Latin-1 letters
}
} // namespace

std::optional<DbfHeader> makeHeader(const QVector<FieldDef>& defs, bool foxpro, CodePage cp, QString* error) {
  auto fail = [&](const QString& text) -> std::optional<DbfHeader> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (defs.isEmpty()) return fail(QStringLiteral("Eine Tabelle braucht mindestens ein Feld."));
  DbfHeader h;
  h.languageDriver = languageDriverOf(cp);
  int offset = 1;
  bool memo = false;
  QStringList seen;
  for (const FieldDef& in : defs) {
    FieldLayout f;
    f.def = in;
    f.def.name = in.name.trimmed().toUpper().left(10);
    f.def.type = static_cast<char>(QChar::fromLatin1(in.type).toUpper().toLatin1());
    if (f.def.name.isEmpty()) return fail(QStringLiteral("Ein Feld hat keinen Namen."));
    // A name is written one byte per character: ASCII letters, digits and "_",
    // and the Latin-1 letters that tables of Windows programs carry (the
    // byte 0xDC of "MÜNDL_J_N"); nothing that has no single byte.
    for (QChar c : f.def.name)
      if (!isFieldNameChar(c)) return fail(QStringLiteral("Ungültiger Feldname %1.").arg(f.def.name));
    if (seen.contains(f.def.name)) return fail(QStringLiteral("Der Feldname %1 kommt doppelt vor.").arg(f.def.name));
    seen << f.def.name;
    switch (f.def.type) {
      case 'C':
        if (f.def.length < 1 || f.def.length > 254) return fail(QStringLiteral("Ungültige Länge des Feldes %1.").arg(f.def.name));
        f.def.decimals = 0;
        break;
      case 'D': f.def.length = 8; f.def.decimals = 0; break;
      case 'L': f.def.length = 1; f.def.decimals = 0; break;
      case 'M': f.def.length = 10; f.def.decimals = 0; memo = true; break;
      case 'N':
        if (f.def.length < 1 || f.def.length > 20 || f.def.decimals < 0 ||
            (f.def.decimals > 0 && f.def.decimals > f.def.length - 2))
          return fail(QStringLiteral("Ungültige Länge des Feldes %1.").arg(f.def.name));
        break;
      default:
        return fail(QStringLiteral("Der Feldtyp %1 des Feldes %2 wird nicht angelegt.").arg(QChar::fromLatin1(f.def.type)).arg(f.def.name));
    }
    f.offset = offset;
    offset += f.def.length;
    h.fields.append(f);
  }
  if (offset > 65535) return fail(QStringLiteral("Die Sätze der Tabelle wären zu lang."));
  h.version = memo ? (foxpro ? Version::FoxProMemo : Version::Dbase3Memo) : Version::Dbase3;
  h.recordLength = static_cast<quint16>(offset);
  h.headerLength = static_cast<quint16>(kHeaderPrefix + kDescriptorSize * h.fields.size() + 1);
  return h;
}

QByteArray serializeDateAndCount(const QDate& date, quint32 count) {
  QByteArray b(7, '\0');
  if (date.isValid()) {
    b[0] = static_cast<char>(qBound(0, date.year() - 1900, 255));
    b[1] = static_cast<char>(date.month());
    b[2] = static_cast<char>(date.day());
  }
  qToLittleEndian<quint32>(count, b.data() + 3);
  return b;
}

QByteArray serializeHeader(const DbfHeader& h) {
  const bool vfp = h.version == Version::VisualFoxPro;
  const int length = kHeaderPrefix + kDescriptorSize * h.fields.size() + 1 + (vfp ? kFoxProBacklink : 0);
  QByteArray b(length, '\0');
  b[0] = static_cast<char>(h.version);
  b.replace(1, 7, serializeDateAndCount(h.lastUpdate, h.recordCount));
  qToLittleEndian<quint16>(static_cast<quint16>(length), b.data() + 8);
  qToLittleEndian<quint16>(h.recordLength, b.data() + 10);
  b[28] = static_cast<char>(h.tableFlags);
  b[29] = static_cast<char>(h.languageDriver);
  int pos = kHeaderPrefix;
  for (const auto& f : h.fields) {
    QByteArray name = f.def.name.toLatin1().left(10);
    std::memcpy(b.data() + pos, name.constData(), name.size());
    b[pos + 11] = f.def.type;
    if (h.version == Version::FoxProMemo || vfp) qToLittleEndian<quint32>(f.offset, b.data() + pos + 12);
    b[pos + 16] = static_cast<char>(f.def.length & 0xFF);
    b[pos + 17] = static_cast<char>(f.def.type == 'C' ? (f.def.length >> 8) : f.def.decimals);
    b[pos + 18] = static_cast<char>(f.flags);
    pos += kDescriptorSize;
  }
  b[pos] = kFieldTerminator;
  return b;
}

// ---- field values --------------------------------------------------------

QString textOf(const FieldLayout& f, const QByteArray& raw, CodePage cp) {
  const char* p = raw.constData();
  switch (f.def.type) {
    case 'I':
      if (raw.size() == 4) return QString::number(readLe32(p));
      break;
    case 'Y':
      if (raw.size() == 8) return qv::base::formatNumber(double(qFromLittleEndian<qint64>(p)) / 10000.0, 0, 4, u'.');
      break;
    case 'B':
      if (raw.size() == 8) return QString::number(numberOf(f, raw), 'g', 15);
      break;
    case 'T':
      if (raw.size() == 8) {
        const qint32 jd = readLe32(p), ms = readLe32(p + 4);
        if (jd == 0) return QString();
        QDateTime t(QDate::fromJulianDay(jd), QTime(0, 0).addMSecs(ms));
        return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      }
      break;
    case '@': case '+': case '0': case 'Q':
      return QString::fromLatin1(raw.toHex());
    default:
      break;
  }
  return qv::base::decode(raw, cp);
}

double numberOf(const FieldLayout& f, const QByteArray& raw) {
  const char* p = raw.constData();
  switch (f.def.type) {
    case 'I': case '+':
      return raw.size() == 4 ? double(readLe32(p)) : 0.0;
    case 'Y':
      return raw.size() == 8 ? double(qFromLittleEndian<qint64>(p)) / 10000.0 : 0.0;
    case 'B':
      if (raw.size() == 8) {
        quint64 bits = qFromLittleEndian<quint64>(p);
        double v;
        std::memcpy(&v, &bits, 8);
        return std::isfinite(v) ? v : 0.0;
      }
      return 0.0;
    default:
      return qv::base::parseNumber(QString::fromLatin1(raw));
  }
}

QDate dateOf(const FieldLayout& f, const QByteArray& raw) {
  if (f.def.type == 'T' && raw.size() == 8) {
    const qint32 jd = readLe32(raw.constData());
    return jd > 0 ? QDate::fromJulianDay(jd) : QDate();
  }
  if (raw.size() < 8) return QDate();
  // Eight digits (what every stored date holds) are read directly: the same
  // date as the format parser gives, at a fraction of its cost.
  int v[8];
  bool digits = true;
  for (int i = 0; i < 8 && digits; ++i) {
    v[i] = raw[i] - '0';
    digits = v[i] >= 0 && v[i] <= 9;
  }
  if (digits) {
    const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    if (year >= 1) return QDate(year, v[4] * 10 + v[5], v[6] * 10 + v[7]);
  }
  return QDate::fromString(QString::fromLatin1(raw.left(8)), QStringLiteral("yyyyMMdd"));
}

bool logicalOf(const QByteArray& raw) {
  if (raw.isEmpty()) return false;
  const char c = raw[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j';
}

std::optional<quint32> memoBlockOf(const FieldLayout& f, const QByteArray& raw) {
  if (raw.size() == 4) return qFromLittleEndian<quint32>(raw.constData());  // Visual FoxPro: binary
  const QByteArray t = raw.trimmed();
  if (t.isEmpty()) return 0u;
  bool ok = false;
  const qulonglong n = t.toULongLong(&ok);
  if (!ok || n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<quint32>(n);
}

QByteArray encodeText(const FieldLayout& f, const QString& text, CodePage cp) {
  QByteArray b = qv::base::encode(text.left(f.def.length), cp);
  if (b.size() < f.def.length) b.append(f.def.length - b.size(), ' ');
  return b;
}

std::optional<QByteArray> encodeNumber(const FieldLayout& f, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const QString s = qv::base::formatNumber(value, f.def.length, f.def.decimals, u'.');
  if (s.startsWith(u'*')) return std::nullopt;
  return s.toLatin1();
}

QByteArray encodeDate(const FieldLayout& f, const QDate& date) {
  if (!date.isValid() || date.year() < 1 || date.year() > 9999) return QByteArray(f.def.length, ' ');
  QByteArray b = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
  if (b.size() < f.def.length) b.append(f.def.length - b.size(), ' ');
  return b.left(f.def.length);
}

QByteArray encodeLogical(bool value) { return QByteArray(1, value ? 'T' : 'F'); }

QByteArray encodeMemoBlock(const FieldLayout& f, quint32 block) {
  if (f.def.length == 4) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(block, b.data());
    return b;
  }
  if (block == 0) return QByteArray(f.def.length, ' ');
  return QByteArray::number(block).rightJustified(f.def.length, ' ').right(f.def.length);
}

QByteArray blankField(const FieldLayout& f) {
  switch (f.def.type) {
    case 'I': case 'Y': case 'B': case 'T': case '+': case '@': case '0':
      if (f.def.type != 'B' || f.def.length == 8) return QByteArray(f.def.length, '\0');
      break;
    default:
      break;
  }
  if (isMemoType(f.def.type) && f.def.length == 4) return QByteArray(4, '\0');
  return QByteArray(f.def.length, ' ');
}

} // namespace qv::xbase
