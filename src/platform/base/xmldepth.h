#pragma once
// The one rule every XML reader of the system holds to before a parser sees
// the text (registration files, the converter's input and stylesheet, the
// read-back of a written message; Word's parts hold to the depth bound and
// refuse every DTD on their own):
// - the nesting of elements stays within kXmlMaxDepth, so that no reader, no
//   recursive walk of a document tree and no library routine that recurses
//   per element runs out of stack on a crafted file;
// - the text declares no entity. An entity's replacement text is copied into
//   every place that names it, so a small file can ask for gigabytes (one
//   entity of a few thousand characters named a few hundred thousand times)
//   and can carry elements past any count of the tags; none of the system's
//   files needs one, so a declaration is refused rather than measured;
// - the scan follows the whole file. Comments, CDATA sections, processing
//   instructions, quoted attribute values and the DTD with its internal subset
//   are passed over by their own syntax; what the scan cannot follow (an
//   unknown declaration, a parameter-entity reference, text between the
//   declarations of the internal subset, a second DTD) is refused, because a
//   parser that follows it further would see tags the count did not.
// A text that is merely cut off is counted as far as it goes; its parser
// refuses it anyway.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qv::base {

// Deepest nesting any reader accepts: far beyond what the system's own files
// and Word's documents need (tables in tables stay well below a hundred).
inline constexpr int kXmlMaxDepth = 256;

enum class XmlScan {
  Ok,
  TooDeep,       // elements nested deeper than kXmlMaxDepth
  Entities,      // the DTD declares or names an entity
  NotFollowed,   // markup the scan cannot follow
};

// The scan of a text as bytes or as decoded text. Bytes are followed in
// encodings whose markup is ASCII (UTF-8 and the single-byte code pages); a
// NUL byte (UTF-16, UTF-32) or a declaration naming another encoding (UTF-7,
// EBCDIC, ...) is NotFollowed, because a parser decoding it sees other tags.
XmlScan xmlScan(QByteArrayView bytes);
XmlScan xmlScan(QStringView text);

// The deepest element nesting of the text, counted until it passes stopAfter
// (the answer is then stopAfter + 1). Counts tags only; xmlScan is the rule.
int xmlDepth(QByteArrayView bytes, int stopAfter = kXmlMaxDepth);
int xmlDepth(QStringView text, int stopAfter = kXmlMaxDepth);

// Whether the text nests elements deeper than kXmlMaxDepth.
inline bool xmlTooDeep(QByteArrayView bytes) { return xmlDepth(bytes) > kXmlMaxDepth; }
inline bool xmlTooDeep(QStringView text) { return xmlDepth(text) > kXmlMaxDepth; }

// A German reason for a scan other than Ok (empty for Ok), for protocols and
// boxes that name the cause.
QString xmlScanReason(XmlScan scan);

} // namespace qv::base
