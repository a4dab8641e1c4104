#include "platform/base/xmldepth.h"

#include <string>

namespace qv::base {

namespace {

// Works on single bytes (UTF-8 and single-byte code pages alike, all markup
// is ASCII) and on UTF-16 units.
template <typename C>
class DepthScan {
public:
  DepthScan(const C* p, qsizetype n) : p_(p), n_(n) {}

  int run(int stopAfter) {
    int depth = 0, deepest = 0;
    qsizetype i = 0;
    while (i < n_) {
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
      } else if (startsWith(i, "<!")) {
        i = afterDeclaration(i + 2);
      } else if (startsWith(i, "</")) {
        if (depth > 0) --depth;
        i = afterTag(i + 2, nullptr);
      } else {
        bool empty = false;
        i = afterTag(i + 1, &empty);
        if (!empty && ++depth > deepest) {
          deepest = depth;
          if (deepest > stopAfter) return deepest;
        }
      }
    }
    return deepest;
  }

private:
  bool startsWith(qsizetype at, const char* s) const {
    for (qsizetype k = 0; s[k]; ++k)
      if (at + k >= n_ || p_[at + k] != C(s[k])) return false;
    return true;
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
  // A declaration such as the DTD: its internal subset in brackets, with
  // declarations, comments and quoted literals of its own.
  qsizetype afterDeclaration(qsizetype at) const {
    int brackets = 0;
    C quote = 0;
    for (qsizetype i = at; i < n_; ++i) {
      const C c = p_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == C('"') || c == C('\'')) {
        quote = c;
      } else if (c == C('<') && startsWith(i, "<!--")) {
        i = after(i + 4, "-->") - 1;
      } else if (c == C('[')) {
        ++brackets;
      } else if (c == C(']')) {
        if (brackets > 0) --brackets;
      } else if (c == C('>') && brackets == 0) {
        return i + 1;
      }
    }
    return n_;
  }

  const C* p_;
  qsizetype n_;
};

} // namespace

int xmlDepth(QByteArrayView bytes, int stopAfter) { return DepthScan<char>(bytes.data(), bytes.size()).run(stopAfter); }

int xmlDepth(QStringView text, int stopAfter) {
  return DepthScan<char16_t>(reinterpret_cast<const char16_t*>(text.utf16()), text.size()).run(stopAfter);
}

} // namespace qv::base
