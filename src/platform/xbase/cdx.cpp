#include "platform/xbase/cdx.h"
#include "platform/xbase/fileio.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <cstring>

namespace qv::xbase::detail {

namespace {

constexpr int kPage = 512;
constexpr int kHeader = 1024;
constexpr int kLeafPool = 488;      // bytes behind the 24-byte leaf head
constexpr int kInteriorPool = 500;  // bytes behind the 12-byte node head
constexpr quint32 kNone = 0xFFFFFFFFu;
constexpr qint64 kLockOffset = 0x7FFFFFFE;
constexpr int kMaxDepth = 32;
constexpr int kDirKeyLen = 10;
constexpr quint32 kDirRoot = 1024;
constexpr quint32 kTagHeader = 1536;
constexpr quint32 kFirstNode = 2560;
constexpr quint8 kOptUnique = 0x01, kOptCompact = 0x20, kOptCompound = 0x40, kOptStructure = 0x80;
constexpr quint16 kAttrRoot = 1, kAttrLeaf = 2;
constexpr int kOffMark = 400;  // our key-type mark in the reserved part of a tag header

struct Node {
  quint32 off = 0;
  bool leaf = true;
  quint32 left = kNone, right = kNone;
  std::vector<DiskEntry> e;
  std::vector<quint32> ch;  // interior: the child of each entry
};

int bitsFor(quint64 v) {
  int b = 0;
  while (b < 64 && (quint64(1) << b) <= v) ++b;
  return std::max(b, 1);
}

int trailCount(const char* k, int len, char trail) {
  int n = 0;
  for (int i = len; i-- > 0 && k[i] == trail;) ++n;
  return n;
}

int commonPrefix(const char* a, const char* b, int len) {
  int n = 0;
  while (n < len && a[n] == b[n]) ++n;
  return n;
}

struct LeafShape {
  int recBits = 0, dupBits = 0, trailBits = 0, bytes = 0;
};

LeafShape leafShape(int keyLen, quint32 maxRec) {
  LeafShape s;
  s.dupBits = s.trailBits = bitsFor(static_cast<quint64>(keyLen));
  int rec = bitsFor(maxRec);
  s.bytes = std::max(3, (rec + s.dupBits + s.trailBits + 7) / 8);
  s.recBits = std::min(32, s.bytes * 8 - s.dupBits - s.trailBits);
  return s;
}

// Duplicate and trailing counts of a key after prev (null for the first of a
// node); prevTrail: the trailing count of prev.
void compression(const char* prev, int prevTrail, const char* key, int keyLen, char trail, int* dup, int* trl) {
  *trl = trailCount(key, keyLen, trail);
  *dup = 0;
  if (prev) *dup = std::min({commonPrefix(prev, key, keyLen), keyLen - *trl, keyLen - prevTrail});
}

// Bytes a leaf with these entries needs in its pool.
int leafSize(const std::vector<DiskEntry>& e, size_t lo, size_t hi, int keyLen, char trail) {
  quint32 maxRec = 0;
  int keyBytes = 0, prevTrail = 0;
  for (size_t i = lo; i < hi; ++i) {
    int dup, trl;
    compression(i > lo ? e[i - 1].key.constData() : nullptr, prevTrail, e[i].key.constData(), keyLen, trail, &dup, &trl);
    prevTrail = trl;
    keyBytes += keyLen - dup - trl;
    maxRec = std::max(maxRec, e[i].rec);
  }
  return static_cast<int>(hi - lo) * leafShape(keyLen, maxRec).bytes + keyBytes;
}

int interiorMax(int keyLen) { return kInteriorPool / (keyLen + 8); }

void encodeHead(char* p, bool leaf, bool isRoot, int count, quint32 left, quint32 right) {
  std::memset(p, 0, kPage);
  putLE16(p, (leaf ? kAttrLeaf : 0) | (isRoot ? kAttrRoot : 0));
  putLE16(p + 2, static_cast<quint32>(count));
  putLE32(p + 4, left);
  putLE32(p + 8, right);
}

// An interior node of count entries: key(i), rec(i) and child(i).
template <class Key, class Rec, class Child>
bool encodeInteriorWith(int count, Key key, Rec rec, Child child, bool isRoot, quint32 left, quint32 right, int keyLen, char* p) {
  encodeHead(p, false, isRoot, count, left, right);
  if (count > interiorMax(keyLen)) return false;
  for (int i = 0; i < count; ++i) {
    char* q = p + 12 + static_cast<size_t>(i) * static_cast<size_t>(keyLen + 8);
    std::memcpy(q, key(i), static_cast<size_t>(keyLen));
    putBE32(q + keyLen, rec(i));
    putBE32(q + keyLen + 4, child(i));
  }
  return true;
}

// A leaf of count entries: key(i) and rec(i), compressed.
template <class Key, class Rec>
bool encodeLeafWith(int count, Key key, Rec rec, bool isRoot, quint32 left, quint32 right, int keyLen, char trail, char* p) {
  encodeHead(p, true, isRoot, count, left, right);
  quint32 maxRec = 0;
  for (int i = 0; i < count; ++i) maxRec = std::max(maxRec, rec(i));
  LeafShape s = leafShape(keyLen, maxRec);
  int info = 24;
  int data = kPage;
  int prevTrail = 0;
  for (int i = 0; i < count; ++i) {
    int dup, trl;
    const char* k = key(i);
    compression(i ? key(i - 1) : nullptr, prevTrail, k, keyLen, trail, &dup, &trl);
    prevTrail = trl;
    const int len = keyLen - dup - trl;
    data -= len;
    if (data < info + s.bytes) return false;
    quint64 v = static_cast<quint64>(rec(i)) | (static_cast<quint64>(dup) << s.recBits) |
                (static_cast<quint64>(trl) << (s.recBits + s.dupBits));
    for (int b = 0; b < s.bytes; ++b) p[info + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    info += s.bytes;
    std::memcpy(p + data, k + dup, static_cast<size_t>(len));
  }
  putLE16(p + 12, static_cast<quint32>(data - info));
  putLE32(p + 14, s.recBits >= 32 ? 0xFFFFFFFFu : ((1u << s.recBits) - 1));
  p[18] = static_cast<char>((1 << s.dupBits) - 1);
  p[19] = static_cast<char>((1 << s.trailBits) - 1);
  p[20] = static_cast<char>(s.recBits);
  p[21] = static_cast<char>(s.dupBits);
  p[22] = static_cast<char>(s.trailBits);
  p[23] = static_cast<char>(s.bytes);
  return true;
}

bool encodeNode(const Node& n, bool isRoot, int keyLen, char trail, char* p) {
  auto key = [&](int i) { return n.e[static_cast<size_t>(i)].key.constData(); };
  auto rec = [&](int i) { return n.e[static_cast<size_t>(i)].rec; };
  const int count = static_cast<int>(n.e.size());
  if (!n.leaf)
    return encodeInteriorWith(count, key, rec, [&](int i) { return n.ch[static_cast<size_t>(i)]; }, isRoot, n.left, n.right, keyLen, p);
  return encodeLeafWith(count, key, rec, isRoot, n.left, n.right, keyLen, trail, p);
}

// The head of a node as it stands on its page.
struct NodeHead {
  bool leaf = true;
  int count = 0;
  quint32 left = kNone, right = kNone;
};

// Checks a node's page and hands its entries in order to visit(key, rec,
// child): key the keyLen bytes of the entry's disk key (valid until the next
// call), child the entry's child page (interior nodes; kNone in a leaf).
// Empty text when the page is sound, else what is wrong.
template <class Visit>
QString scanNode(const char* p, quint32 off, int keyLen, char trail, NodeHead* head, Visit visit) {
  const quint16 attr = getLE16(p);
  if (attr > 3) return QStringLiteral("Knoten %1: unbekannte Art").arg(off);
  head->leaf = attr & kAttrLeaf;
  const int count = getLE16(p + 2);
  head->count = count;
  head->left = getLE32(p + 4);
  head->right = getLE32(p + 8);
  if (!head->leaf) {
    if (count > interiorMax(keyLen)) return QStringLiteral("Knoten %1 zu voll").arg(off);
    for (int i = 0; i < count; ++i) {
      const char* q = p + 12 + i * (keyLen + 8);
      visit(q, getBE32(q + keyLen), getBE32(q + keyLen + 4));
    }
    return QString();
  }
  const quint32 recMask = getLE32(p + 14);
  const int dupMask = static_cast<unsigned char>(p[18]), trlMask = static_cast<unsigned char>(p[19]);
  const int recBits = static_cast<unsigned char>(p[20]), dupBits = static_cast<unsigned char>(p[21]),
            trlBits = static_cast<unsigned char>(p[22]), bytes = static_cast<unsigned char>(p[23]);
  if (count > 0) {
    if (bytes < 1 || bytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 || trlBits > 8 ||
        recBits + dupBits + trlBits > bytes * 8 || recMask != (recBits == 32 ? 0xFFFFFFFFu : (1u << recBits) - 1) ||
        dupMask != (1 << dupBits) - 1 || trlMask != (1 << trlBits) - 1)
      return QStringLiteral("Blatt %1: ungültige Bitaufteilung").arg(off);
    if (24 + count * bytes > kPage) return QStringLiteral("Blatt %1 zu voll").arg(off);
  }
  int data = kPage;
  // Two key buffers taking turns: the entry's key and the one before it.
  char bufs[2][kPage];
  char* prev = bufs[0];
  char* key = bufs[1];
  std::memset(prev, trail, static_cast<size_t>(keyLen));
  quint32 prevRec = 0;
  for (int i = 0; i < count; ++i) {
    quint64 v = 0;
    for (int b = 0; b < bytes; ++b) v |= static_cast<quint64>(static_cast<unsigned char>(p[24 + i * bytes + b])) << (8 * b);
    const quint32 rec = static_cast<quint32>(v & recMask);
    const int dup = static_cast<int>((v >> recBits) & static_cast<quint64>(dupMask));
    const int trl = static_cast<int>((v >> (recBits + dupBits)) & static_cast<quint64>(trlMask));
    if (rec == 0) return QStringLiteral("Blatt %1: Satznummer 0").arg(off);
    if (dup + trl > keyLen || (i == 0 && dup > 0)) return QStringLiteral("Blatt %1: ungültige Kompression").arg(off);
    const int len = keyLen - dup - trl;
    data -= len;
    if (data < 24 + count * bytes) return QStringLiteral("Blatt %1: Schlüssel überlappen").arg(off);
    std::memcpy(key, prev, static_cast<size_t>(dup));
    std::memcpy(key + dup, p + data, static_cast<size_t>(len));
    std::memset(key + dup + len, trail, static_cast<size_t>(trl));
    if (i > 0) {
      const int c = std::memcmp(prev, key, static_cast<size_t>(keyLen));
      if (c > 0 || (c == 0 && prevRec >= rec)) return QStringLiteral("Blatt %1: Schlüssel außer Ordnung").arg(off);
    }
    visit(static_cast<const char*>(key), rec, kNone);
    std::swap(prev, key);
    prevRec = rec;
  }
  if (count > 0 && getLE16(p + 12) != data - (24 + count * bytes)) return QStringLiteral("Blatt %1: freier Platz falsch angegeben").arg(off);
  return QString();
}

// Decodes a node; empty text when it is sound, else what is wrong.
QString decodeNode(const char* p, quint32 off, int keyLen, char trail, Node* n) {
  n->off = off;
  n->e.clear();
  n->ch.clear();
  NodeHead head;
  const QString why = scanNode(p, off, keyLen, trail, &head, [&](const char* key, quint32 rec, quint32 child) {
    n->e.push_back(DiskEntry{QByteArray(key, keyLen), rec});
    if (!head.leaf) n->ch.push_back(child);
  });
  n->leaf = head.leaf;
  n->left = head.left;
  n->right = head.right;
  return why;
}

// The head fields of a checked page, read where they stand.
bool pageIsLeaf(const char* p) { return (getLE16(p) & kAttrLeaf) != 0; }
int pageCount(const char* p) { return getLE16(p + 2); }
quint32 pageLeft(const char* p) { return getLE32(p + 4); }
quint32 pageRight(const char* p) { return getLE32(p + 8); }

// The entries of a checked leaf page in order, decoded one after the other
// into one key buffer (each key shares its first bytes with the one before).
class LeafReader {
public:
  LeafReader(const char* p, int keyLen, char trail) : p_(p), keyLen_(keyLen), trail_(trail) {
    count_ = pageCount(p);
    recMask_ = getLE32(p + 14);
    dupMask_ = static_cast<unsigned char>(p[18]);
    trlMask_ = static_cast<unsigned char>(p[19]);
    recBits_ = static_cast<unsigned char>(p[20]);
    dupBits_ = static_cast<unsigned char>(p[21]);
    bytes_ = static_cast<unsigned char>(p[23]);
  }
  int count() const { return count_; }
  // The next entry; false behind the last.
  bool next() {
    if (i_ >= count_) return false;
    quint64 v = 0;
    const char* info = p_ + 24 + i_ * bytes_;
    for (int b = 0; b < bytes_; ++b) v |= static_cast<quint64>(static_cast<unsigned char>(info[b])) << (8 * b);
    rec_ = static_cast<quint32>(v & recMask_);
    dup_ = static_cast<int>((v >> recBits_) & static_cast<quint64>(dupMask_));
    const int trl = static_cast<int>((v >> (recBits_ + dupBits_)) & static_cast<quint64>(trlMask_));
    const int len = keyLen_ - dup_ - trl;
    data_ -= len;
    std::memcpy(key_ + dup_, p_ + data_, static_cast<size_t>(len));
    std::memset(key_ + dup_ + len, trail_, static_cast<size_t>(trl));
    ++i_;
    return true;
  }
  // Of the entry the last next() gave.
  int index() const { return i_ - 1; }
  DiskEntry entry() const { return DiskEntry{QByteArray(key_, keyLen_), rec_}; }
  // Moves to the first entry that is >= t (> t when strict); false when none is.
  // Each entry passed lies below t (or equals it, when strict). match: how
  // many of the first bytes the entry before has in common with t. An entry
  // that keeps more of that entry's bytes than match lies below t as well;
  // one that keeps fewer shares at least as many with t, which need no
  // comparing again.
  bool seek(const DiskEntry& t, bool strict) {
    const char* tk = t.key.constData();
    const int m = std::min(keyLen_, static_cast<int>(t.key.size()));
    int match = 0;
    while (next()) {
      if (i_ > 1 && dup_ > match && match < m) continue;
      int j = i_ > 1 ? std::min(dup_, match) : 0;
      while (j < m && key_[j] == tk[j]) ++j;
      match = j;
      int c;
      if (j < m) c = static_cast<unsigned char>(key_[j]) < static_cast<unsigned char>(tk[j]) ? -1 : 1;
      else if (keyLen_ != t.key.size()) c = keyLen_ < t.key.size() ? -1 : 1;
      else c = rec_ == t.rec ? 0 : (rec_ < t.rec ? -1 : 1);
      if (c > 0 || (c == 0 && !strict)) return true;
    }
    return false;
  }

private:
  const char* p_;
  int keyLen_;
  char trail_;
  int count_ = 0, i_ = 0, data_ = kPage, dup_ = 0;
  quint32 recMask_ = 0, rec_ = 0;
  int dupMask_ = 0, trlMask_ = 0, recBits_ = 0, dupBits_ = 0, bytes_ = 0;
  char key_[kPage];
};

// The first entry of a checked interior page that is >= t (> t when strict),
// its count when none is.
size_t searchInterior(const char* p, int keyLen, const DiskEntry& t, bool strict) {
  size_t lo = 0, hi = static_cast<size_t>(pageCount(p));
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const char* q = p + 12 + mid * static_cast<size_t>(keyLen + 8);
    const int c = compareEntry(q, keyLen, getBE32(q + keyLen), t);
    if (c < 0 || (strict && c == 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
quint32 interiorChild(const char* p, int keyLen, size_t j) {
  return getBE32(p + 12 + j * static_cast<size_t>(keyLen + 8) + keyLen + 4);
}

// What a node's page must hold beyond its own soundness, where it stands:
// the root mark on the root alone, children and neighbours inside the file.
template <class PageOk>
QString checkPlacement(const char* p, quint32 off, quint32 root, const NodeHead& head, const std::vector<quint32>& children,
                       PageOk pageOk) {
  if (((getLE16(p) & kAttrRoot) != 0) != (off == root)) return QStringLiteral("Knoten %1: Wurzelkennung falsch").arg(off);
  for (quint32 c : children)
    if (!pageOk(c) || c == off) return QStringLiteral("Knoten %1: ungültiger Verweis").arg(off);
  if ((head.left != kNone && !pageOk(head.left)) || (head.right != kNone && !pageOk(head.right)))
    return QStringLiteral("Knoten %1: ungültiger Nachbarverweis").arg(off);
  return QString();
}

QByteArray headerImage(quint32 root, quint32 freeHead, quint32 counter, int keyLen, quint8 options,
                       const QByteArray& expr) {
  QByteArray h(kHeader, '\0');
  char* p = h.data();
  putLE32(p, root);
  putLE32(p + 4, freeHead);
  putBE32(p + 8, counter);
  putLE16(p + 12, static_cast<quint32>(keyLen));
  p[14] = static_cast<char>(options);
  p[15] = 1;
  const int exprLen = static_cast<int>(expr.size()) + 1;
  putLE16(p + 502, 0);                                 // ascending
  putLE16(p + 504, static_cast<quint32>(exprLen));     // FOR expression behind the key expression
  putLE16(p + 506, 1);                                 // empty FOR expression
  putLE16(p + 508, 0);                                 // key expression at the start of the pool
  putLE16(p + 510, static_cast<quint32>(exprLen));
  std::memcpy(p + 512, expr.constData(), static_cast<size_t>(expr.size()));
  return h;
}

class CdxTag final : public TagBase {
public:
  TagFormat format() const override { return TagFormat::Cdx; }

  bool openFile(const QString& path, QString* error, bool check) { return openChecked(path, error, check); }

protected:
  qint64 lockOffset() const override { return kLockOffset; }
  void clearCache() override {
    cache_.clear();
    pages_.clear();
  }

  bool readHeader(quint32* counter) override {
    char d[16];
    if (!file_.read(0, d, 16)) return damaged(QStringLiteral("Kopf zu kurz"));
    *counter = getBE32(d + 8);
    fileSize_ = file_.size();
    freeHead_ = getLE32(d + 4);
    if (freeHead_ != kNone && !pageOk(freeHead_)) return damaged(QStringLiteral("ungültige Freiliste"));
    if (known_ && cacheValid_ && *counter == counter_) {
      appendEnd_ = (fileSize_ + kPage - 1) / kPage * kPage;
      return true;
    }
    return readDirectory();
  }

  bool bumpCounter() override {
    counter_ += 1;
    char d[12];
    putLE32(d, dirRoot_);
    putLE32(d + 4, freeHead_);
    putBE32(d + 8, counter_);
    char r[4];
    putLE32(r, root_);
    return file_.write(tagOff_, r, 4) && file_.write(0, d, 12);
  }

  // The searches read the entries where they stand on the pages (see
  // PageStore); the forms over decoded nodes remain for the tests.

  // The leaf where a search for t ends (strict: behind entries equal to t)
  // and its depth; None when t lies behind every entry of an inner page.
  Res descend(const DiskEntry& t, bool strict, const char** leaf, int* depth) {
    quint32 off = root_;
    for (int d = 0;; ++d) {
      const char* p = page(off, d);
      if (!p) return Res::Fail;
      if (pageIsLeaf(p)) {
        *leaf = p;
        *depth = d;
        return Res::Ok;
      }
      const size_t j = searchInterior(p, keyLen_, t, strict);
      if (j == static_cast<size_t>(pageCount(p))) return Res::None;
      off = interiorChild(p, keyLen_, j);
    }
  }

  Res lowerBound(const DiskEntry& t, bool strict, DiskEntry* out) override {
    if (tagReadsDecoded()) return lowerBoundDecoded(t, strict, out);
    const char* p = nullptr;
    int depth = 0;
    if (const Res down = descend(t, strict, &p, &depth); down != Res::Ok) return down;
    LeafReader r(p, keyLen_, trailChar());
    if (r.seek(t, strict)) {
      *out = r.entry();
      return Res::Ok;
    }
    // Behind this leaf: the first entry of the next non-empty leaf.
    for (int hops = 0; pageRight(p) != kNone; ++hops) {
      p = page(pageRight(p), depth);
      if (!p || hops > 100000) return p ? (damaged(QStringLiteral("Blattkette zyklisch")), Res::Fail) : Res::Fail;
      if (!pageIsLeaf(p)) return damaged(QStringLiteral("Blattkette verweist auf inneren Knoten")), Res::Fail;
      LeafReader first(p, keyLen_, trailChar());
      if (first.next()) {
        *out = first.entry();
        return Res::Ok;
      }
    }
    return Res::None;
  }

  // From the leaf of the first entry behind t along the chain of leaves.
  Res following(const DiskEntry& t, size_t max, std::vector<DiskEntry>* out) override {
    if (tagReadsDecoded()) return followingDecoded(t, max, out);
    const char* p = nullptr;
    int depth = 0;
    if (const Res down = descend(t, true, &p, &depth); down != Res::Ok) return down;
    LeafReader r(p, keyLen_, trailChar());
    bool have = r.seek(t, true);
    for (int hops = 0;; ++hops) {
      for (; have && out->size() < max; have = r.next()) out->push_back(r.entry());
      if (out->size() >= max || pageRight(p) == kNone) return out->empty() ? Res::None : Res::Ok;
      if (hops > 100000) return damaged(QStringLiteral("Blattkette zyklisch")), Res::Fail;
      p = page(pageRight(p), depth);
      if (!p) return Res::Fail;
      if (!pageIsLeaf(p)) return damaged(QStringLiteral("Blattkette verweist auf inneren Knoten")), Res::Fail;
      r = LeafReader(p, keyLen_, trailChar());
      have = r.next();
    }
  }

  Res predecessor(const DiskEntry& t, DiskEntry* out) override {
    if (tagReadsDecoded()) return predecessorDecoded(t, out);
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const char* p = page(off, depth);
      if (!p) return Res::Fail;
      if (!pageIsLeaf(p)) {
        const size_t count = static_cast<size_t>(pageCount(p));
        if (count == 0) return Res::None;
        off = interiorChild(p, keyLen_, std::min(searchInterior(p, keyLen_, t, false), count - 1));
        continue;
      }
      LeafReader r(p, keyLen_, trailChar());
      const int j = r.seek(t, false) ? r.index() : r.count();
      if (j > 0) {
        LeafReader before(p, keyLen_, trailChar());
        while (before.next() && before.index() < j - 1) {
        }
        *out = before.entry();
        return Res::Ok;
      }
      for (int hops = 0; pageLeft(p) != kNone; ++hops) {
        p = page(pageLeft(p), depth);
        if (!p || hops > 100000) return p ? (damaged(QStringLiteral("Blattkette zyklisch")), Res::Fail) : Res::Fail;
        if (!pageIsLeaf(p)) return damaged(QStringLiteral("Blattkette verweist auf inneren Knoten")), Res::Fail;
        LeafReader last(p, keyLen_, trailChar());
        if (last.count() > 0) {
          while (last.next()) {
          }
          *out = last.entry();
          return Res::Ok;
        }
      }
      return Res::None;
    }
  }

  Res lowerBoundDecoded(const DiskEntry& t, bool strict, DiskEntry* out) {
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, strict);
      if (!n->leaf) {
        if (j == n->e.size()) return Res::None;
        off = n->ch[j];
        continue;
      }
      if (j < n->e.size()) {
        *out = n->e[j];
        return Res::Ok;
      }
      // Behind this leaf: the first entry of the next non-empty leaf.
      for (int hops = 0; n->right != kNone; ++hops) {
        n = load(n->right, depth);
        if (!n || hops > 100000) return n ? (damaged(QStringLiteral("Blattkette zyklisch")), Res::Fail) : Res::Fail;
        if (!n->leaf) return damaged(QStringLiteral("Blattkette verweist auf inneren Knoten")), Res::Fail;
        if (!n->e.empty()) {
          *out = n->e.front();
          return Res::Ok;
        }
      }
      return Res::None;
    }
  }

  Res followingDecoded(const DiskEntry& t, size_t max, std::vector<DiskEntry>* out) {
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, true);
      if (!n->leaf) {
        if (j == n->e.size()) return Res::None;
        off = n->ch[j];
        continue;
      }
      for (int hops = 0;; ++hops) {
        for (; j < n->e.size() && out->size() < max; ++j) out->push_back(n->e[j]);
        if (out->size() >= max || n->right == kNone) return out->empty() ? Res::None : Res::Ok;
        if (hops > 100000) return damaged(QStringLiteral("Blattkette zyklisch")), Res::Fail;
        n = load(n->right, depth);
        if (!n) return Res::Fail;
        if (!n->leaf) return damaged(QStringLiteral("Blattkette verweist auf inneren Knoten")), Res::Fail;
        j = 0;
      }
    }
  }

  Res predecessorDecoded(const DiskEntry& t, DiskEntry* out) {
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, false);
      if (!n->leaf) {
        if (n->e.empty()) return Res::None;
        off = n->ch[std::min(j, n->e.size() - 1)];
        continue;
      }
      if (j > 0) {
        *out = n->e[j - 1];
        return Res::Ok;
      }
      for (int hops = 0; n->left != kNone; ++hops) {
        n = load(n->left, depth);
        if (!n || hops > 100000) return n ? (damaged(QStringLiteral("Blattkette zyklisch")), Res::Fail) : Res::Fail;
        if (!n->leaf) return damaged(QStringLiteral("Blattkette verweist auf inneren Knoten")), Res::Fail;
        if (!n->e.empty()) {
          *out = n->e.back();
          return Res::Ok;
        }
      }
      return Res::None;
    }
  }

  Res firstEntry(DiskEntry* out) override { return lowerBound(DiskEntry{QByteArray(keyLen_, '\0'), 0}, false, out); }
  Res lastEntry(DiskEntry* out) override {
    return predecessor(DiskEntry{QByteArray(keyLen_ + 1, '\xFF'), 0xFFFFFFFFu}, out);
  }

  // An overfull node first hands entries to a neighbour under the same parent
  // that has room; only when neither has, it splits. With long keys a node
  // holds two or three entries, and splits alone would leave a chain of
  // nodes with one child each.
  Res doInsert(const DiskEntry& t) override {
    std::vector<Node> path;
    std::vector<size_t> idx;
    if (!descend(t, &path, &idx)) return Res::Fail;
    Node& leaf = path.back();
    size_t at = search(leaf, t, false);  // where the new entry stands in the node of the level
    if (at < leaf.e.size() && compareEntry(leaf.e[at], t) == 0) return Res::None;
    leaf.e.insert(leaf.e.begin() + static_cast<qptrdiff>(at), t);
    for (size_t level = path.size(); level-- > 0;) {
      Node& n = path[level];
      bool parentChanged = false;
      if (!fits(n) && level > 0) {
        const Res shifted = shiftToNeighbour(path[level - 1], idx[level - 1], n, static_cast<int>(level));
        if (shifted == Res::Fail) return Res::Fail;
        parentChanged = shifted == Res::Ok;
      }
      if (fits(n)) {
        if (!writeNode(n)) return Res::Fail;
        if (level == 0) break;
        if (!parentChanged && compareEntry(path[level - 1].e[idx[level - 1]], n.e.back()) == 0) break;
        setSeparator(path[level - 1], idx[level - 1], n);
        continue;
      }
      size_t k = splitPoint(n, at);
      if (k == 0) return damaged(QStringLiteral("Knoten nicht teilbar")), Res::Fail;
      Node r;
      r.off = allocPage();
      if (!r.off) return Res::Fail;
      r.leaf = n.leaf;
      r.e.assign(n.e.begin() + static_cast<qptrdiff>(k), n.e.end());
      n.e.resize(k);
      if (!n.leaf) {
        r.ch.assign(n.ch.begin() + static_cast<qptrdiff>(k), n.ch.end());
        n.ch.resize(k);
      }
      r.left = n.off;
      r.right = n.right;
      if (n.right != kNone) {
        const Node* rn = load(n.right, static_cast<int>(level));
        if (!rn) return Res::Fail;
        Node neighbour = *rn;
        neighbour.left = r.off;
        if (!writeNode(neighbour)) return Res::Fail;
      }
      n.right = r.off;
      if (level == 0) {
        Node root;
        root.off = allocPage();
        if (!root.off) return Res::Fail;
        root.leaf = false;
        root_ = root.off;
        root.e = {n.e.back(), r.e.back()};
        root.ch = {n.off, r.off};
        if (!writeNode(n) || !writeNode(r) || !writeNode(root)) return Res::Fail;
      } else {
        if (!writeNode(n) || !writeNode(r)) return Res::Fail;
        Node& parent = path[level - 1];
        size_t j = idx[level - 1];
        setSeparator(parent, j, n);
        parent.e.insert(parent.e.begin() + static_cast<qptrdiff>(j + 1), r.e.back());
        parent.ch.insert(parent.ch.begin() + static_cast<qptrdiff>(j + 1), r.off);
        at = j + 1;
      }
    }
    return Res::Ok;
  }

  Res doRemove(const DiskEntry& t) override {
    std::vector<Node> path;
    std::vector<size_t> idx;
    if (!descend(t, &path, &idx)) return Res::Fail;
    Node& leaf = path.back();
    size_t i = search(leaf, t, false);
    if (i >= leaf.e.size() || compareEntry(leaf.e[i], t) != 0) return Res::None;
    leaf.e.erase(leaf.e.begin() + static_cast<qptrdiff>(i));
    for (size_t level = path.size(); level-- > 0;) {
      Node& n = path[level];
      if (n.e.empty() && level > 0) {  // an empty node leaves the tree
        if (!unlink(n, static_cast<int>(level))) return Res::Fail;
        Node& parent = path[level - 1];
        size_t j = idx[level - 1];
        parent.e.erase(parent.e.begin() + static_cast<qptrdiff>(j));
        parent.ch.erase(parent.ch.begin() + static_cast<qptrdiff>(j));
        continue;
      }
      if (level == 0 && !n.leaf && n.e.empty()) n.leaf = true;  // everything gone
      if (!writeNode(n)) return Res::Fail;
      if (level > 0) setSeparator(path[level - 1], idx[level - 1], n);
    }
    // A root with one child hands the root over to it.
    for (int guard = 0; guard < kMaxDepth; ++guard) {
      const Node* r = load(root_, 0);
      if (!r) return Res::Fail;
      if (r->leaf || r->e.size() != 1) break;
      quint32 child = r->ch[0], old = root_;
      const Node* c = load(child, 1);
      if (!c) return Res::Fail;
      Node cn = *c;
      root_ = child;
      if (!writeNode(cn) || !freePage(old)) return Res::Fail;
    }
    return Res::Ok;
  }

  // The whole tree in one pass over the file's bytes, without building
  // nodes: every page is checked as a load checks it, then where it stands
  // (each page once, leaves at one depth, keys in order across the leaves,
  // separators above their subtrees, neighbours linked level by level), and
  // the free list.
  bool doVerify(qint64* entries, QString* error) override {
    const int keyLen = keyLen_;
    const char trail = trailChar();
    std::vector<bool> seen(static_cast<size_t>(fileSize_ / kPage) + 1, false);
    struct Link {
      quint32 off, left, right;
    };
    std::vector<std::vector<Link>> levels;
    // The greatest entry met so far in key order, and the count.
    std::vector<char> prevKey(static_cast<size_t>(keyLen));
    quint32 prevRec = 0;
    bool havePrev = false;
    qint64 count = 0;
    int leafDepth = -1;
    // Pages read one by one when the file is not held in memory, one per depth.
    std::vector<std::vector<char>> pageBufs(kMaxDepth + 1, std::vector<char>(kPage));
    std::vector<quint32> kids;
    auto compare = [keyLen](const char* ak, quint32 ar, const char* bk, quint32 br) {
      const int c = std::memcmp(ak, bk, static_cast<size_t>(keyLen));
      if (c != 0) return c;
      return ar == br ? 0 : (ar < br ? -1 : 1);
    };
    // A subtree's least and greatest entries (keys keyLen bytes).
    struct Bounds {
      char* firstKey;
      quint32* firstRec;
      char* lastKey;
      quint32* lastRec;
    };
    // Visits a subtree; b gets its least and greatest entries (none for an empty root).
    std::function<bool(quint32, int, const Bounds&)> visit = [&](quint32 off, int depth, const Bounds& b) -> bool {
      if (depth > kMaxDepth) return verifyFailed(error, QStringLiteral("Baum zu tief oder zyklisch"));
      if (!pageOk(off)) return verifyFailed(error, QStringLiteral("Knotenverweis %1 außerhalb der Datei").arg(off));
      if (seen[off / kPage]) return verifyFailed(error, QStringLiteral("Knoten %1 mehrfach verwendet").arg(off));
      seen[off / kPage] = true;
      const char* p = file_.bulkData(off, kPage);
      if (!p) {
        if (!file_.read(off, pageBufs[static_cast<size_t>(depth)].data(), kPage))
          return verifyFailed(error, QStringLiteral("Knoten %1 unlesbar").arg(off));
        p = pageBufs[static_cast<size_t>(depth)].data();
      }
      NodeHead head;
      QString disorder;  // the first fault of the order across leaves
      kids.clear();
      bool first = true;
      const QString why = scanNode(p, off, keyLen, trail, &head, [&](const char* key, quint32 rec, quint32 child) {
        if (!head.leaf) {
          kids.push_back(child);
          return;
        }
        if (!disorder.isEmpty()) return;
        if (havePrev) {
          if (compare(prevKey.data(), prevRec, key, rec) >= 0) {
            disorder = QStringLiteral("Schlüssel außer Ordnung");
            return;
          }
          if (unique_ && std::memcmp(prevKey.data(), key, static_cast<size_t>(keyLen)) == 0) {
            disorder = QStringLiteral("doppelter Schlüssel im eindeutigen Index");
            return;
          }
        }
        if (first) {
          std::memcpy(b.firstKey, key, static_cast<size_t>(keyLen));
          *b.firstRec = rec;
          first = false;
        }
        std::memcpy(prevKey.data(), key, static_cast<size_t>(keyLen));
        prevRec = rec;
        havePrev = true;
        ++count;
      });
      if (!why.isEmpty()) return verifyFailed(error, why);
      const QString placement = checkPlacement(p, off, root_, head, kids, [this](quint32 o) { return pageOk(o); });
      if (!placement.isEmpty()) return verifyFailed(error, placement);
      if (static_cast<int>(levels.size()) <= depth) levels.resize(static_cast<size_t>(depth) + 1);
      levels[static_cast<size_t>(depth)].push_back(Link{off, head.left, head.right});
      if (off != root_ && head.count == 0) return verifyFailed(error, QStringLiteral("leerer Knoten %1").arg(off));
      if (head.leaf) {
        if (leafDepth < 0) leafDepth = depth;
        else if (leafDepth != depth) return verifyFailed(error, QStringLiteral("Blätter in verschiedener Tiefe"));
        if (!disorder.isEmpty()) return verifyFailed(error, disorder);
        if (head.count > 0) {
          std::memcpy(b.lastKey, prevKey.data(), static_cast<size_t>(keyLen));
          *b.lastRec = prevRec;
        }
        return true;
      }
      if (head.count == 0) return verifyFailed(error, QStringLiteral("leerer innerer Knoten %1").arg(off));
      // The separators stand on the page (a page of the file in memory, or
      // this depth's buffer, which deeper visits leave alone). Each lies
      // between its subtree and the next: a seek past a separator that the
      // next subtree's entries undercut would walk back.
      const std::vector<quint32> children = kids;
      std::vector<char> childFirst(static_cast<size_t>(keyLen)), childLast(static_cast<size_t>(keyLen));
      for (size_t j = 0; j < children.size(); ++j) {
        const char* sep = p + 12 + j * static_cast<size_t>(keyLen + 8);
        const quint32 sepRec = getBE32(sep + keyLen);
        quint32 firstRec = 0, lastRec = 0;
        if (!visit(children[j], depth + 1, Bounds{childFirst.data(), &firstRec, childLast.data(), &lastRec})) return false;
        if (compare(sep, sepRec, childLast.data(), lastRec) < 0)
          return verifyFailed(error, QStringLiteral("Knoten %1: Trennschlüssel zu klein").arg(off));
        if (j == 0) {
          std::memcpy(b.firstKey, childFirst.data(), static_cast<size_t>(keyLen));
          *b.firstRec = firstRec;
        } else {
          const char* before = sep - (keyLen + 8);
          if (compare(before, getBE32(before + keyLen), childFirst.data(), firstRec) >= 0)
            return verifyFailed(error, QStringLiteral("Knoten %1: Trennschlüssel zu groß").arg(off));
        }
        if (j + 1 < children.size()) {
          const char* nextSep = sep + keyLen + 8;
          if (compare(sep, sepRec, nextSep, getBE32(nextSep + keyLen)) >= 0)
            return verifyFailed(error, QStringLiteral("Knoten %1: Trennschlüssel außer Ordnung").arg(off));
        }
      }
      const char* lastSep = p + 12 + (children.size() - 1) * static_cast<size_t>(keyLen + 8);
      std::memcpy(b.lastKey, lastSep, static_cast<size_t>(keyLen));
      *b.lastRec = getBE32(lastSep + keyLen);
      return true;
    };
    std::vector<char> least(static_cast<size_t>(keyLen)), greatest(static_cast<size_t>(keyLen));
    quint32 leastRec = 0, greatestRec = 0;
    if (!visit(root_, 0, Bounds{least.data(), &leastRec, greatest.data(), &greatestRec})) return false;
    // The nodes of each level are linked left to right in key order.
    for (auto& level : levels) {
      for (size_t k = 0; k < level.size(); ++k) {
        quint32 wantLeft = k ? level[k - 1].off : kNone, wantRight = k + 1 < level.size() ? level[k + 1].off : kNone;
        if (level[k].left != wantLeft || level[k].right != wantRight)
          return verifyFailed(error, QStringLiteral("Knoten %1: Nachbarverweise falsch").arg(level[k].off));
      }
    }
    quint32 f = freeHead_;
    for (qint64 steps = 0; f != kNone; ++steps) {
      if (steps > fileSize_ / kPage || !pageOk(f) || seen[f / kPage]) return verifyFailed(error, QStringLiteral("Freiliste ungültig"));
      seen[f / kPage] = true;
      char b[8];
      if (!file_.read(f, b, 8)) return verifyFailed(error, QStringLiteral("Freiliste unlesbar"));
      f = getLE32(b + 4);
    }
    *entries = count;
    return true;
  }

private:
  bool pageOk(quint32 off) const {
    return off >= kHeader && off % kPage == 0 && static_cast<qint64>(off) + kPage <= fileSize_;
  }

  char trailChar() const { return keyType_ == 'C' ? ' ' : '\0'; }

  bool readDirectory() {
    clearCache();
    char d[kHeader];
    if (!file_.read(0, d, kHeader)) return damaged(QStringLiteral("Kopf zu kurz"));
    const int dirKeyLen = getLE16(d + 12);
    const quint8 dirOpt = static_cast<quint8>(d[14]);
    dirRoot_ = getLE32(d);
    if (!(dirOpt & kOptCompound) || dirKeyLen < 1 || dirKeyLen > 240) return damaged(QStringLiteral("kein zusammengesetzter Index"));
    if (!pageOk(dirRoot_)) return damaged(QStringLiteral("ungültiges Tag-Verzeichnis"));
    char p[kPage];
    if (!file_.read(dirRoot_, p, kPage)) return damaged(QStringLiteral("Tag-Verzeichnis unlesbar"));
    Node dir;
    QString why = decodeNode(p, dirRoot_, dirKeyLen, ' ', &dir);
    if (!why.isEmpty()) return damaged(why);
    if (!dir.leaf) return damaged(QStringLiteral("Tag-Verzeichnis mit mehreren Ebenen wird nicht unterstützt"));
    if (dir.e.empty()) return damaged(QStringLiteral("keine Tags"));
    const QString base = QFileInfo(file_.path()).completeBaseName().toUpper();
    const DiskEntry* pick = &dir.e.front();
    for (const DiskEntry& e : dir.e)
      if (nameOf(e.key) == base) pick = &e;
    tagName_ = nameOf(pick->key);
    tagOff_ = pick->rec;
    if (tagOff_ < kHeader || tagOff_ % kPage != 0 || static_cast<qint64>(tagOff_) + kHeader > fileSize_)
      return damaged(QStringLiteral("ungültiger Tag-Kopf"));
    char h[kHeader];
    if (!file_.read(tagOff_, h, kHeader)) return damaged(QStringLiteral("Tag-Kopf unlesbar"));
    keyLen_ = getLE16(h + 12);
    const quint8 opt = static_cast<quint8>(h[14]);
    if (keyLen_ < 1 || keyLen_ > 240) return damaged(QStringLiteral("ungültige Schlüssellänge"));
    if (!(opt & kOptCompact)) return damaged(QStringLiteral("kein kompakter Index"));
    if (getLE16(h + 502) != 0) return damaged(QStringLiteral("absteigende Tags werden nicht unterstützt"));
    if (opt & 0x08) return damaged(QStringLiteral("Tags mit Bedingung werden nicht unterstützt"));
    unique_ = opt & kOptUnique;
    root_ = getLE32(h);
    if (!pageOk(root_)) return damaged(QStringLiteral("ungültige Wurzel"));
    const int exprPos = getLE16(h + 508), exprLen = getLE16(h + 510);
    if (exprPos + exprLen > kHeader - 512) return damaged(QStringLiteral("ungültiger Schlüsselausdruck"));
    expression_ = QString::fromLatin1(h + 512 + exprPos, static_cast<int>(qstrnlen(h + 512 + exprPos, static_cast<size_t>(exprLen)))).trimmed();
    keyType_ = 'C';
    textLength_ = keyLen_;
    decimals_ = 0;
    if (std::memcmp(h + kOffMark, "QVK", 3) == 0 && (h[kOffMark + 3] == 'N' || h[kOffMark + 3] == 'D') && keyLen_ == 8) {
      keyType_ = h[kOffMark + 3];
      textLength_ = getLE16(h + kOffMark + 4);
      decimals_ = static_cast<unsigned char>(h[kOffMark + 6]);
      if (textLength_ < 1 || textLength_ > 64 || decimals_ >= textLength_ || (keyType_ == 'D' && textLength_ != 8))
        return damaged(QStringLiteral("ungültige Schlüsselbeschreibung"));
    }
    diskLength_ = keyLen_;
    appendEnd_ = (fileSize_ + kPage - 1) / kPage * kPage;
    known_ = true;
    return true;
  }

  static QString nameOf(const QByteArray& key) {
    QByteArray k = key;
    while (!k.isEmpty() && (k.back() == ' ' || k.back() == '\0')) k.chop(1);
    return QString::fromLatin1(k).toUpper();
  }

  static size_t search(const Node& n, const DiskEntry& t, bool strict) { return searchEntries(n.e, t, strict); }

  // Path from the root to the leaf where t belongs (an entry above all goes to the last leaf).
  bool descend(const DiskEntry& t, std::vector<Node>* path, std::vector<size_t>* idx) {
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return false;
      path->push_back(*n);
      if (n->leaf) return true;
      if (n->e.empty()) return damaged(QStringLiteral("leerer innerer Knoten"));
      size_t j = std::min(search(*n, t, false), n->e.size() - 1);
      idx->push_back(j);
      off = n->ch[j];
    }
  }

  static void setSeparator(Node& parent, size_t j, const Node& child) {
    if (!child.e.empty()) parent.e[j] = child.e.back();
  }

  bool fits(const Node& n) const { return rangeFits(n, 0, n.e.size()); }

  // Whether entries lo..hi of n make a node that fits.
  bool rangeFits(const Node& n, size_t lo, size_t hi) const {
    if (!n.leaf) return static_cast<int>(hi - lo) <= interiorMax(keyLen_);
    return leafSize(n.e, lo, hi, keyLen_, trailChar()) <= kLeafPool;
  }

  // Where to split an overfull node so that both halves fit; 0 when nowhere.
  // at: the position of the entry that made it overfull. An entry behind the
  // last of the level (appends in key order) leaves the left node full;
  // otherwise the split is as near the middle as the sizes allow.
  size_t splitPoint(const Node& n, size_t at) const {
    const size_t size = n.e.size();
    if (size < 2) return 0;
    if (at + 1 == size && n.right == kNone) {
      for (size_t k = size - 1; k >= 1; --k)
        if (rangeFits(n, 0, k) && rangeFits(n, k, size)) return k;
      return 0;
    }
    for (size_t d = 0; d < size; ++d) {
      for (size_t k : {size / 2 + d, size / 2 - std::min(d, size / 2)}) {
        if (k == 0 || k >= size) continue;
        if (rangeFits(n, 0, k) && rangeFits(n, k, size)) return k;
      }
    }
    return 0;
  }

  // Moves entries of the overfull node n (child j of parent) to its left or
  // right neighbour under the same parent until n fits, when that neighbour
  // has the room. Ok: moved, the neighbour written and the parent's entries
  // set (n is still to be written); None: no neighbour has the room, nothing
  // changed.
  Res shiftToNeighbour(Node& parent, size_t j, Node& n, int depth) {
    auto take = [&](Node& from, size_t at, Node& to, size_t where) {
      to.e.insert(to.e.begin() + static_cast<qptrdiff>(where), from.e[at]);
      from.e.erase(from.e.begin() + static_cast<qptrdiff>(at));
      if (!from.leaf) {
        to.ch.insert(to.ch.begin() + static_cast<qptrdiff>(where), from.ch[at]);
        from.ch.erase(from.ch.begin() + static_cast<qptrdiff>(at));
      }
    };
    for (const bool toLeft : {true, false}) {
      if (toLeft ? j == 0 : j + 1 >= parent.ch.size()) continue;
      const Node* sp = load(parent.ch[toLeft ? j - 1 : j + 1], depth);
      if (!sp) return Res::Fail;
      if (sp->leaf != n.leaf) return damaged(QStringLiteral("Knoten %1: Nachbar anderer Art").arg(sp->off)), Res::Fail;
      Node s = *sp;
      Node before = n;
      while (!fits(n) && n.e.size() > 1) {
        if (toLeft) take(n, 0, s, s.e.size());
        else take(n, n.e.size() - 1, s, 0);
        if (!fits(s)) break;
      }
      if (!fits(n) || !fits(s)) {
        n = std::move(before);
        continue;
      }
      if (!writeNode(s)) return Res::Fail;
      if (toLeft) parent.e[j - 1] = s.e.back();
      return Res::Ok;
    }
    return Res::None;
  }

  bool unlink(const Node& n, int depth) {
    if (n.left != kNone) {
      const Node* l = load(n.left, depth);
      if (!l) return false;
      Node c = *l;
      c.right = n.right;
      if (!writeNode(c)) return false;
    }
    if (n.right != kNone) {
      const Node* r = load(n.right, depth);
      if (!r) return false;
      Node c = *r;
      c.left = n.left;
      if (!writeNode(c)) return false;
    }
    return freePage(n.off);
  }

  // The page at off, checked as it came in (soundness and placement).
  const char* page(quint32 off, int depth) {
    if (depth > kMaxDepth) {
      damaged(QStringLiteral("Baum zu tief oder zyklisch"));
      return nullptr;
    }
    if (const char* p = pages_.find(off)) return p;
    if (!pageOk(off)) {
      damaged(QStringLiteral("Knotenverweis %1 außerhalb der Datei").arg(off));
      return nullptr;
    }
    char p[kPage];
    if (!file_.read(off, p, kPage)) {
      damaged(QStringLiteral("Knoten %1 unlesbar").arg(off));
      return nullptr;
    }
    NodeHead head;
    std::vector<quint32> children;
    QString why = scanNode(p, off, keyLen_, trailChar(), &head, [&](const char*, quint32, quint32 child) {
      if (!head.leaf) children.push_back(child);
    });
    if (why.isEmpty()) why = checkPlacement(p, off, root_, head, children, [this](quint32 o) { return pageOk(o); });
    if (!why.isEmpty()) {
      damaged(why);
      return nullptr;
    }
    return pages_.put(off, p);
  }

  // The node at off, decoded (for the changes, which work on copies).
  const Node* load(quint32 off, int depth) {
    if (depth > kMaxDepth) {
      damaged(QStringLiteral("Baum zu tief oder zyklisch"));
      return nullptr;
    }
    if (const Node* n = cache_.find(off)) return n;
    const char* p = page(off, depth);
    if (!p) return nullptr;
    Node n;
    const QString why = decodeNode(p, off, keyLen_, trailChar(), &n);
    if (!why.isEmpty()) {
      damaged(why);
      return nullptr;
    }
    return cache_.put(std::move(n));
  }

  bool writeNode(const Node& n) {
    char p[kPage];
    if (!encodeNode(n, n.off == root_, keyLen_, trailChar(), p)) return damaged(QStringLiteral("Knoten %1 läuft über").arg(n.off));
    if (!file_.write(n.off, p, kPage)) return fail(fileError(file_.path(), QStringLiteral("kann nicht geschrieben werden (%1)").arg(os::writeFailure(errno))));
    fileSize_ = std::max<qint64>(fileSize_, static_cast<qint64>(n.off) + kPage);
    cache_.put(n);
    pages_.put(n.off, p);
    return true;
  }

  quint32 allocPage() {
    if (freeHead_ != kNone) {
      quint32 off = freeHead_;
      char b[8];
      if (!file_.read(off, b, 8)) {
        damaged(QStringLiteral("Freiliste unlesbar"));
        return 0;
      }
      quint32 next = getLE32(b + 4);
      if (next != kNone && !pageOk(next)) {
        damaged(QStringLiteral("Freiliste ungültig"));
        return 0;
      }
      freeHead_ = next;
      return off;
    }
    return appendPage(kPage, &appendEnd_, &fileSize_);
  }

  bool freePage(quint32 off) {
    char p[kPage] = {};
    putLE16(p, 0xFF);  // unused node
    putLE32(p + 4, freeHead_);
    if (!file_.write(off, p, kPage)) return fail(fileError(file_.path(), QStringLiteral("kann nicht geschrieben werden (%1)").arg(os::writeFailure(errno))));
    cache_.erase(off);
    pages_.erase(off);
    freeHead_ = off;
    return true;
  }

  bool known_ = false;
  int keyLen_ = 0;
  quint32 dirRoot_ = kDirRoot;
  quint32 tagOff_ = kTagHeader;
  quint32 root_ = 0;
  quint32 freeHead_ = kNone;
  qint64 fileSize_ = 0;
  qint64 appendEnd_ = 0;
  NodeCache<Node> cache_{nodeCacheBytes()};
  PageStore pages_{kPage, pageStoreBytes()};
};

} // namespace

namespace {

// Directory header, its leaf with the one tag, and the tag header, in front of the tree.
void writeHeaders(const TagLayout& layout, quint32 root, char* out) {
  const int keyLen = layout.diskLength;
  QByteArray dir = headerImage(kDirRoot, kNone, 1, kDirKeyLen, kOptCompact | kOptCompound | kOptStructure, QByteArray());
  std::memcpy(out, dir.constData(), kHeader);
  Node dirLeaf;
  QByteArray name = layout.tagName.toUpper().toLatin1().left(kDirKeyLen);
  name.append(QByteArray(kDirKeyLen - name.size(), ' '));
  dirLeaf.e.push_back(DiskEntry{name, kTagHeader});
  encodeNode(dirLeaf, true, kDirKeyLen, ' ', out + kDirRoot);
  QByteArray tag = headerImage(root, kNone, 0, keyLen, kOptCompact | kOptCompound | (layout.unique ? kOptUnique : 0),
                               layout.expression.toLatin1().left(220));
  if (layout.type != 'C') {
    std::memcpy(tag.data() + kOffMark, "QVK", 3);
    tag[kOffMark + 3] = layout.type;
    putLE16(tag.data() + kOffMark + 4, static_cast<quint32>(layout.textLength));
    tag[kOffMark + 6] = static_cast<char>(layout.decimals);
  }
  std::memcpy(out + kTagHeader, tag.constData(), kHeader);
}

} // namespace

QByteArray cdxImage(const TagLayout& layout, const SortedKeys& sorted) {
  const int keyLen = layout.diskLength;
  const char trail = layout.type == 'C' ? ' ' : '\0';
  const size_t count = sorted.count;
  QByteArray out;
  out.reserve(static_cast<qsizetype>(kFirstNode + (count * static_cast<size_t>(keyLen + 4) / (kLeafPool / 2) + 8) * kPage));
  out.resize(kFirstNode);
  std::memset(out.data(), 0, kFirstNode);

  // One node of a level: its offset and the sorted position of its last entry.
  struct Ref {
    quint32 off;
    size_t last;
  };
  std::vector<Ref> level;
  // Leaves, filled greedily, linked to their neighbours, written at once.
  size_t i = 0;
  quint32 next = kFirstNode;
  do {
    const size_t first = i;
    quint32 maxRec = 0;
    int keyBytes = 0, prevTrail = 0;
    while (i < count) {
      int dup, trl;
      const char* k = sorted.key(i);
      compression(i > first ? sorted.key(i - 1) : nullptr, prevTrail, k, keyLen, trail, &dup, &trl);
      const quint32 rec = std::max(maxRec, sorted.rec(i));
      const int size = static_cast<int>(i - first + 1) * leafShape(keyLen, rec).bytes + keyBytes + keyLen - dup - trl;
      if (size > kLeafPool) break;
      maxRec = rec;
      keyBytes += keyLen - dup - trl;
      prevTrail = trl;
      ++i;
    }
    const quint32 off = next;
    next += kPage;
    const bool last = i >= count;
    out.resize(out.size() + kPage);
    encodeLeafWith(
        static_cast<int>(i - first), [&](int j) { return sorted.key(first + static_cast<size_t>(j)); },
        [&](int j) { return sorted.rec(first + static_cast<size_t>(j)); }, last && level.empty(),
        level.empty() ? kNone : level.back().off, last ? kNone : next, keyLen, trail, out.data() + off);
    level.push_back(Ref{off, i > first ? i - 1 : 0});
  } while (i < count);

  // Interior levels up to a single root.
  const size_t perNode = static_cast<size_t>(interiorMax(keyLen));
  while (level.size() > 1) {
    const size_t nodes = (level.size() + perNode - 1) / perNode;
    std::vector<Ref> up;
    up.reserve(nodes);
    size_t k = 0;
    for (size_t m = 0; m < nodes; ++m) {
      const size_t take = level.size() / nodes + (m < level.size() % nodes ? 1 : 0);
      const quint32 off = next;
      next += kPage;
      out.resize(out.size() + kPage);
      const Ref* kids = level.data() + k;
      encodeInteriorWith(
          static_cast<int>(take), [&](int j) { return sorted.key(kids[j].last); }, [&](int j) { return sorted.rec(kids[j].last); },
          [&](int j) { return kids[j].off; }, nodes == 1, m ? off - kPage : kNone, m + 1 < nodes ? off + kPage : kNone, keyLen,
          out.data() + off);
      k += take;
      up.push_back(Ref{off, kids[take - 1].last});
    }
    level.swap(up);
  }
  writeHeaders(layout, level.front().off, out.data());
  return out;
}

std::unique_ptr<TagFile> openCdx(const QString& path, QString* error, bool check) {
  auto t = std::make_unique<CdxTag>();
  if (!t->openFile(path, error, check)) return nullptr;
  return t;
}

} // namespace qv::xbase::detail
