#pragma once
// The one bound on the nesting of XML elements that every XML reader of the
// system holds to (registration files, converted files, the parts of Word
// documents and templates): a deeper file is refused before it is parsed, so
// that no reader, no recursive walk of a document tree and no library routine
// that recurses per element runs out of stack on a crafted file.
//
// The depth is counted from the tags themselves, independent of any parser:
// comments, CDATA sections, processing instructions, declarations (the DTD
// with its internal subset) and quoted attribute values are passed over, an
// empty-element tag opens nothing. A text that is not well-formed is counted
// as far as it goes; its parser refuses it anyway.
#include <QByteArrayView>
#include <QStringView>

namespace qv::base {

// Deepest nesting any reader accepts: far beyond what the system's own files
// and Word's documents need (tables in tables stay well below a hundred).
inline constexpr int kXmlMaxDepth = 256;

// The deepest element nesting of the text, counted until it passes stopAfter
// (the answer is then stopAfter + 1).
int xmlDepth(QByteArrayView bytes, int stopAfter = kXmlMaxDepth);
int xmlDepth(QStringView text, int stopAfter = kXmlMaxDepth);

// Whether the text nests elements deeper than kXmlMaxDepth.
inline bool xmlTooDeep(QByteArrayView bytes) { return xmlDepth(bytes) > kXmlMaxDepth; }
inline bool xmlTooDeep(QStringView text) { return xmlDepth(text) > kXmlMaxDepth; }

} // namespace qv::base
