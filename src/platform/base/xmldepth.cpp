#include "platform/base/xmldepth.h"

#include <QRegularExpression>
#include <string>

namespace qv::base {

namespace {

// Works on single bytes (UTF-8 and single-byte code pages alike, all markup
// is ASCII) and on UTF-16 units. Every loop moves forward; nothing recurses.
template <typename C>
class Scanner {
public:
  Scanner(const C* p, qsizetype n) : p_(p), n_(n) {}

  // strict: entity declarations and parameter-entity references are refused;
  // otherwise (the depth count alone) they are passed over like declarations.
  XmlScan run(int stopAfter, bool strict, int* deepestOut) {
    int depth = 0, deepest = 0;
    bool dtdSeen = false, rootSeen = false;
    XmlScan result = XmlScan::Ok;
    qsizetype i = 0;
    while (i < n_ && result == XmlScan::Ok) {
      if (p_[i] != C('<')) {
        ++i;
        continue;
      }
      if (startsWith(i, "<!--")) {
        i = after(i + 4, "-->");
      } else if (startsWith(i, "<![CDATA[")) {
        i = after(i + 9, "]]>");
      } else if (startsWith(i, "<?")) {
        i = after(i + 2, "?>");
      } else if (startsWith(i, "<!DOCTYPE")) {
        // One DTD, before the root element; anything else is no XML a parser reads alike.
        if (dtdSeen || rootSeen) {
          result = XmlScan::NotFollowed;
          break;
        }
        dtdSeen = true;
        result = doctype(i + 9, strict, &i);
      } else if (startsWith(i, "<!")) {
        result = XmlScan::NotFollowed;
      } else if (startsWith(i, "</")) {
        if (depth > 0) --depth;
        i = afterTag(i + 2, nullptr);
      } else {
        rootSeen = true;
        bool empty = false;
        i = afterTag(i + 1, &empty);
        if (!empty && ++depth > deepest) {
          deepest = depth;
          if (deepest > stopAfter) {
            result = XmlScan::TooDeep;
            break;
          }
        }
      }
    }
    if (deepestOut) *deepestOut = deepest;
    return result;
  }

private:
  bool startsWith(qsizetype at, const char* s) const {
    for (qsizetype k = 0; s[k]; ++k)
      if (at + k >= n_ || p_[at + k] != C(s[k])) return false;
    return true;
  }
  bool blank(qsizetype at) const {
    const C c = p_[at];
    return c == C(' ') || c == C('\t') || c == C('\r') || c == C('\n');
  }
  // The position after the next occurrence of s from at on, or the end.
  qsizetype after(qsizetype at, const char* s) const {
    for (qsizetype i = at; i < n_; ++i)
      if (p_[i] == C(s[0]) && startsWith(i, s)) return i + qsizetype(std::char_traits<char>::length(s));
    return n_;
  }
  // The position after the '>' that ends a tag; quoted values may hold '>'.
  // *empty: the tag ends in "/>".
  qsizetype afterTag(qsizetype at, bool* empty) const {
    C quote = 0;
    for (qsizetype i = at; i < n_; ++i) {
      const C c = p_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == C('"') || c == C('\'')) {
        quote = c;
      } else if (c == C('>')) {
        if (empty) *empty = i > at && p_[i - 1] == C('/');
        return i + 1;
      }
    }
    return n_;
  }
  // A markup declaration of the internal subset up to its '>': quoted
  // literals may hold '>', a '<' outside them is no declaration.
  XmlScan declaration(qsizetype at, qsizetype* next) const {
    C quote = 0;
    for (qsizetype i = at; i < n_; ++i) {
      const C c = p_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == C('"') || c == C('\'')) {
        quote = c;
      } else if (c == C('<')) {
        return XmlScan::NotFollowed;
      } else if (c == C('>')) {
        *next = i + 1;
        return XmlScan::Ok;
      }
    }
    *next = n_;
    return XmlScan::Ok;
  }
  // "<!DOCTYPE" name, external identifier and internal subset, up to the '>'.
  XmlScan doctype(qsizetype at, bool strict, qsizetype* next) const {
    C quote = 0;
    for (qsizetype i = at; i < n_; ++i) {
      const C c = p_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == C('"') || c == C('\'')) {
        quote = c;
      } else if (c == C('>')) {
        *next = i + 1;
        return XmlScan::Ok;
      } else if (c == C('[')) {
        qsizetype k = i + 1;
        const XmlScan s = subset(k, strict, &k);
        if (s != XmlScan::Ok) return s;
        while (k < n_ && blank(k)) ++k;
        if (k < n_ && p_[k] != C('>')) return XmlScan::NotFollowed;
        *next = k < n_ ? k + 1 : n_;
        return XmlScan::Ok;
      } else if (c == C('<') || c == C(']')) {
        return XmlScan::NotFollowed;
      }
    }
    *next = n_;
    return XmlScan::Ok;
  }
  // The internal subset up to and with its ']': blanks, comments, processing
  // instructions and the markup declarations, nothing else.
  XmlScan subset(qsizetype at, bool strict, qsizetype* next) const {
    qsizetype i = at;
    while (i < n_) {
      if (blank(i)) {
        ++i;
      } else if (p_[i] == C(']')) {
        *next = i + 1;
        return XmlScan::Ok;
      } else if (startsWith(i, "<!--")) {
        i = after(i + 4, "-->");
      } else if (startsWith(i, "<?")) {
        i = after(i + 2, "?>");
      } else if (startsWith(i, "<!ENTITY") || p_[i] == C('%')) {
        // An entity is declared, or a parameter entity named.
        if (strict) return XmlScan::Entities;
        if (p_[i] == C('%')) return XmlScan::NotFollowed;
        const XmlScan s = declaration(i + 8, &i);
        if (s != XmlScan::Ok) return s;
      } else if (startsWith(i, "<!ELEMENT") || startsWith(i, "<!ATTLIST") || startsWith(i, "<!NOTATION")) {
        const XmlScan s = declaration(i + 2, &i);
        if (s != XmlScan::Ok) return s;
      } else {
        return XmlScan::NotFollowed;
      }
    }
    *next = n_;
    return XmlScan::Ok;
  }

  const C* p_;
  qsizetype n_;
};

// Whether the bytes are in an encoding the byte scan follows: no NUL (UTF-16
// and UTF-32 hold them around every ASCII character) and no declaration of an
// encoding whose markup is not ASCII.
bool asciiMarkup(QByteArrayView bytes) {
  if (bytes.contains('\0')) return false;
  QByteArrayView head = bytes;
  if (head.startsWith("\xEF\xBB\xBF")) {
    head = head.sliced(3);
  } else if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") || head.startsWith("\x4C\x6F\xA7\x94")) {
    // The parser tells the encoding by the first bytes before any declaration:
    // a UTF-16 byte-order mark, or "<?xm" in EBCDIC. Its markup is no ASCII.
    return false;
  }
  if (!head.startsWith("<?xml")) return true;
  const qsizetype end = head.indexOf("?>");
  const QString decl = QString::fromLatin1(head.first(end < 0 ? qMin<qsizetype>(head.size(), 200) : end));
  static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
  const QRegularExpressionMatch m = encoding.match(decl);
  if (!m.hasMatch()) return true;  // UTF-8
  static const QRegularExpression known(
      QStringLiteral("^(utf-?8|(us-)?ascii|iso[-_]?8859-\\d+|latin-?\\d|windows-125\\d|cp-?125\\d|cp-?850|ibm-?850)$"),
      QRegularExpression::CaseInsensitiveOption);
  return known.match(m.captured(1).trimmed()).hasMatch();
}

template <typename C>
XmlScan scanText(const C* p, qsizetype n) {
  return Scanner<C>(p, n).run(kXmlMaxDepth, true, nullptr);
}

template <typename C>
int depthOf(const C* p, qsizetype n, int stopAfter) {
  int deepest = 0;
  // What the scan cannot follow counts as too deep: no count can be trusted.
  if (Scanner<C>(p, n).run(stopAfter, false, &deepest) == XmlScan::NotFollowed) return stopAfter + 1;
  return deepest;
}

const char16_t* utf16(QStringView text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

} // namespace

XmlScan xmlScan(QByteArrayView bytes) {
  if (!asciiMarkup(bytes)) return XmlScan::NotFollowed;
  return scanText(bytes.data(), bytes.size());
}

XmlScan xmlScan(QStringView text) { return scanText(utf16(text), text.size()); }

int xmlDepth(QByteArrayView bytes, int stopAfter) { return depthOf(bytes.data(), bytes.size(), stopAfter); }

int xmlDepth(QStringView text, int stopAfter) { return depthOf(utf16(text), text.size(), stopAfter); }

QString xmlScanReason(XmlScan scan) {
  switch (scan) {
  case XmlScan::Ok: break;
  case XmlScan::TooDeep: return QStringLiteral("Die Elemente sind in mehr als %1 Ebenen verschachtelt.").arg(kXmlMaxDepth);
  case XmlScan::Entities: return QStringLiteral("Die Datei deklariert Entitäten; solche Dateien werden nicht gelesen.");
  case XmlScan::NotFollowed:
    return QStringLiteral("Der Aufbau der Datei kann nicht verfolgt werden (DTD, Deklaration oder Kodierung).");
  }
  return {};
}

} // namespace qv::base
