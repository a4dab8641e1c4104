#include "interfaces/xhwread.h"

#include "interfaces/xhwformat.h"
#include "platform/base/codepage.h"
#include "platform/base/xmldepth.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace qv::xhw {

namespace {

using Reader = QXmlStreamReader;

// The reader's error of a value past kMaxFieldChars.
const QString kTooLongError = QStringLiteral("qv:field too long");

// The element's text with the text of the elements inside it, read in one
// loop: the reader's own readElementText recurses once per level. A text past
// kMaxFieldChars ends the reading.
QString text(Reader& r) {
  QString out;
  int depth = 0;
  while (!r.atEnd()) {
    switch (r.readNext()) {
    case Reader::Characters:
    case Reader::EntityReference:
      if (out.size() + r.text().size() > kMaxFieldChars) {
        r.raiseError(kTooLongError);
        return {};
      }
      out += r.text();
      break;
    case Reader::StartElement: ++depth; break;
    case Reader::EndElement:
      if (depth-- == 0) return out.trimmed();
      break;
    default: break;
    }
  }
  return out.trimmed();
}

void setFirst(QString& field, bool& seen, Reader& r) {
  if (seen) {
    r.skipCurrentElement();
    return;
  }
  seen = true;
  field = text(r);
}

QString areaCode(const QString& content) {
  static const char* const kCodes[] = {"/PR/1", "/PR/2/1", "/PR/2/2", "/PR/3", "/PR/4", "/PR/5"};
  for (const char* code : kCodes)
    if (content.contains(QLatin1String(code))) return QString::fromLatin1(code);
  return {};
}

// Reads one "Pruefling" element; the reader stands on its start tag.
Registration readRegistration(Reader& r) {
  Registration g;
  QHash<QString, bool> seen;
  int companyDepth = 0;  // > 0 while inside "Betriebsadresse"
  int depth = 0;
  while (!r.atEnd()) {
    const Reader::TokenType t = r.readNext();
    if (t == Reader::EndElement) {
      if (depth == 0) break;  // end of the registration
      if (companyDepth == depth) companyDepth = 0;
      --depth;
      continue;
    }
    if (t != Reader::StartElement) continue;
    const QString n = r.name().toString();
    const QString key = (companyDepth ? QStringLiteral("company:") : QString()) + n;
    bool& s = seen[key];
    if (n == u"Ausbildungsnummer") setFirst(g.avnr, s, r);
    else if (n == u"AusbildungsnummerAlt") g.oldAvnrs << text(r);
    else if (n == u"Nachname") setFirst(g.surname, s, r);
    else if (n == u"Vorname") setFirst(g.firstName, s, r);
    else if (n == u"Geschlecht") setFirst(g.sex, s, r);
    else if (n == u"Geburtsdatum") setFirst(g.birthDate, s, r);
    else if (n == u"Betriebsnummer") setFirst(g.companyNumber, s, r);
    else if (n == u"Betriebsname") setFirst(g.companyName, s, r);
    else if (n == u"BefreiungWiSo") setFirst(g.wisoExempt, s, r);
    else if (n == u"Wiederholung") setFirst(g.repeat, s, r);
    else if (n == u"Nummer") setFirst(g.examNumber, s, r);
    else if (n == u"Strasse") setFirst(companyDepth ? g.company.street : g.street, s, r);
    else if (n == u"PLZ") setFirst(companyDepth ? g.company.postcode : g.postcode, s, r);
    else if (n == u"Ort") setFirst(companyDepth ? g.company.town : g.town, s, r);
    else if (n == u"Hausnummer" && companyDepth) setFirst(g.company.number, s, r);
    else if (n == u"Uebernahme") {
      QString attributes;
      for (const QXmlStreamAttribute& a : r.attributes()) attributes += a.value().toString() + u' ';
      Takeover k;
      k.value = text(r);
      k.area = areaCode(attributes + k.value);
      g.takeovers << k;
    } else {
      ++depth;
      if (n == u"Betriebsadresse" && !companyDepth && !seen.value(QStringLiteral("addr"))) {
        seen[QStringLiteral("addr")] = true;
        g.hasCompanyAddress = true;
        companyDepth = depth;
      } else if (n == u"Ablegung" && !g.hasAttempt) {
        g.hasAttempt = true;
        const QXmlStreamAttributes a = r.attributes();
        g.attemptYear = a.value(QStringLiteral("jahr")).toString().trimmed();
        g.attemptSeason = a.value(QStringLiteral("zeitraum")).toString().trimmed();
        g.attemptTime = a.value(QStringLiteral("zeitpunkt")).toString().trimmed();
      }
    }
  }
  return g;
}

QString tradeOfReference(const QString& reference) {
  if (reference.contains(QLatin1String("/BGBLI/2008/1413/1/"))) return QStringLiteral("Energie- und Gebäudetechnik");
  if (reference.contains(QLatin1String("/BGBLI/2008/1413/2/"))) return QStringLiteral("Automatisierungstechnik");
  if (reference.contains(QLatin1String("/BGBLI/2008/1413/3/")))
    return QStringLiteral("Informations- und Telekommunikationstechnik");
  return {};
}

void readHeader(Reader& r, RegistrationFile* out) {
  const QXmlStreamAttributes a = r.attributes();
  if (a.hasAttribute(QStringLiteral("jahr"))) {
    QString period = a.value(QStringLiteral("jahr")).toString().left(4);
    if (a.hasAttribute(QStringLiteral("zeitraum")))
      period += a.value(QStringLiteral("zeitraum")).toString().left(2).toUpper();
    out->period = validPeriod(period) ? period : QString();
  }
  const QString time = a.value(QStringLiteral("zeitpunkt")).toString().left(5);
  if (time == kTimePart1) {
    out->part = QStringLiteral("1");
    out->prefix = QStringLiteral("T");
  } else if (time == kTimePart2) {
    out->part = QStringLiteral("2");
    out->prefix = QStringLiteral("G");
  }
  out->tradeName = tradeOfReference(a.value(QStringLiteral("referenz")).toString());
}

// The text of a file read in Windows-1252, as UTF-8, decoded piece by piece;
// its declaration names UTF-8 then, so that the reader takes the bytes as
// they are now and decodes nothing a second time.
QByteArray windows1252AsUtf8(const QByteArray& bytes) {
  constexpr qsizetype kPiece = 64 * 1024;
  QByteArray out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (qsizetype at = 0; at < bytes.size(); at += kPiece)
    out += base::decode(bytes.constData() + at, qMin(kPiece, bytes.size() - at), base::CodePage::Ansi1252).toUtf8();
  const qsizetype start = out.indexOf("<?xml");
  const qsizetype end = start < 0 ? -1 : out.indexOf("?>", start);
  if (end > start) {
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*(\"[^\"]*\"|'[^']*')"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString declaration = QString::fromUtf8(out.mid(start, end - start));
    declaration.replace(encoding, QStringLiteral("encoding=\"UTF-8\""));
    out.replace(start, end - start, declaration.toUtf8());
  }
  return out;
}

// Bytes that claim UTF-8 and hold other bytes as well: each byte that
// belongs to no sequence becomes U+FFFD, as a text decoded from them shows it.
QByteArray cleanUtf8(const QByteArray& bytes) {
  constexpr qsizetype kPiece = 64 * 1024;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QByteArray out;
  for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
    const QString piece = decoder.decode(QByteArrayView(bytes.constData() + at, qMin(kPiece, bytes.size() - at)));
    out += piece.toUtf8();
  }
  return out;
}

} // namespace

// The longest run of bytes between two markup characters.
static qsizetype longestMarkupGap(const QByteArray& bytes) {
  qsizetype longest = 0, last = -1;
  const char* p = bytes.constData();
  for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
    if (p[i] == '<' || p[i] == '>') {
      longest = qMax(longest, i - last - 1);
      last = i;
    }
  }
  return qMax(longest, bytes.size() - last - 1);
}

bool validPeriod(const QString& period) {
  static const QRegularExpression re(QStringLiteral("^\\d{4}(SO|WI)$"));
  return re.match(period).hasMatch();
}

bool hasDeclaration(const QByteArray& bytes, bool* utf8) {
  const qsizetype start = bytes.indexOf("<?xml");
  const qsizetype end = start < 0 ? -1 : bytes.indexOf("?>", start);
  if (end < 0) return false;
  const QByteArray decl = bytes.mid(start, end + 2 - start).toUpper();
  if (utf8) *utf8 = decl.contains("UTF-8");
  return decl.contains("VERSION=") && decl.contains("ENCODING=");
}

ReadStatus readRegistrations(const QByteArray& bytes, RegistrationFile* out) {
  *out = RegistrationFile();
  if (bytes.isEmpty()) return ReadStatus::NotRead;
  bool utf8 = false;
  if (!hasDeclaration(bytes, &utf8)) return ReadStatus::NoHeader;
  // Before anything is decoded: no text of a registration needs more. The
  // rule of every XML reader, where the bytes already break it, names the
  // cause first.
  if (longestMarkupGap(bytes) > kMaxMarkupGap) {
    switch (base::xmlScan(QByteArrayView(bytes))) {
    case base::XmlScan::TooDeep: return ReadStatus::TooDeep;
    case base::XmlScan::Entities: return ReadStatus::Refused;
    case base::XmlScan::Ok:
    case base::XmlScan::NotFollowed: return ReadStatus::TooLong;
    }
  }
  // The scan of the bytes sees the markup as the scan of the decoded text
  // does (markup is ASCII in UTF-8 and in Windows-1252); only where it cannot
  // follow the bytes (a declaration naming another encoding, which these
  // files are read past) is the text decoded whole to be scanned.
  base::XmlScan scan = base::xmlScan(QByteArrayView(bytes));
  if (scan == base::XmlScan::NotFollowed && !utf8) scan = base::xmlScan(base::decode(bytes, base::CodePage::Ansi1252));
  switch (scan) {
  case base::XmlScan::Ok: break;
  case base::XmlScan::TooDeep: return ReadStatus::TooDeep;
  case base::XmlScan::Entities:
  case base::XmlScan::NotFollowed: return ReadStatus::Refused;
  }
  // The reader reads UTF-8 from a buffer in pieces: the file's bytes
  // themselves, or their Windows-1252 text made UTF-8 piece by piece. The text
  // is never held whole beside them.
  QBuffer device;
  device.setData(!utf8 ? windows1252AsUtf8(bytes) : base::isUtf8Text(bytes) ? bytes : cleanUtf8(bytes));
  device.open(QIODevice::ReadOnly);
  Reader r(&device);
  bool root = true;
  bool importSeen = false;
  int depthInImport = -1;  // depth inside the first Teilnahme, -1 outside
  while (!r.atEnd()) {
    const Reader::TokenType t = r.readNext();
    if (t == Reader::StartElement) {
      const QString n = r.name().toString();
      if (root) {
        root = false;
        if (n == kRawRootLocalName) out->form = RegistrationFile::RawMessage;
      }
      if (depthInImport >= 0) {
        if (n == kRegistrationName) {
          out->registrations << readRegistration(r);
          continue;
        }
        ++depthInImport;
      } else if (n == kImportRootName && !importSeen && out->form != RegistrationFile::RawMessage) {
        importSeen = true;
        out->form = RegistrationFile::ImportForm;
        readHeader(r, out);
        depthInImport = 0;
      }
    } else if (t == Reader::EndElement && depthInImport >= 0) {
      if (depthInImport == 0) depthInImport = -1;
      else --depthInImport;
    }
  }
  if (r.hasError()) {
    const bool tooLong = r.errorString() == kTooLongError;
    *out = RegistrationFile();
    return tooLong ? ReadStatus::TooLong : ReadStatus::NotWellFormed;
  }
  return ReadStatus::Ok;
}

QString readStatusText(ReadStatus status) {
  switch (status) {
  case ReadStatus::NoHeader: return QStringLiteral("kein XML-Header in der Datei, ABBRUCH !");
  case ReadStatus::NotRead:
  case ReadStatus::NotWellFormed:
  case ReadStatus::TooDeep:
  case ReadStatus::Refused:
  case ReadStatus::TooLong: return QStringLiteral("die XML-Datei konnte nicht gelesen werden, ABBRUCH !");
  case ReadStatus::Ok: break;
  }
  return {};
}

} // namespace qv::xhw
