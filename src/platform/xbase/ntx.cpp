#include "platform/xbase/ntx.h"
#include "platform/xbase/fileio.h"

#include <QFileInfo>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qv::xbase::detail {

namespace {

constexpr int kPage = 1024;
constexpr quint16 kSignature = 6;
constexpr qint64 kLockOffset = 1000000000;
constexpr int kMaxDepth = 32;
constexpr int kOffRoot = 4, kOffFree = 8, kOffItem = 12, kOffKey = 14, kOffDec = 16, kOffMax = 18, kOffHalf = 20;
constexpr int kOffExpr = 22, kOffUnique = 278, kOffTag = 538, kOffMark = 1000;

struct Node {
  quint32 off = 0;
  std::vector<DiskEntry> e;
  std::vector<quint32> ch;  // e.size() + 1 children; all 0 in a leaf
  bool leaf() const { return ch.empty() || ch[0] == 0; }
};

struct Geometry {
  int keyLen = 0;
  int maxItems = 0;
  int itemSize() const { return keyLen + 8; }
  int slotBase() const { return 2 + 2 * (maxItems + 1); }
};

// A page of count entries; key(i), rec(i) and child(i) (child up to count) give its contents.
template <class Key, class Rec, class Child>
void encodePageWith(const Geometry& g, int count, Key key, Rec rec, Child child, char* page) {
  std::memset(page, 0, kPage);
  putLE16(page, static_cast<quint32>(count));
  const int item = g.itemSize();
  for (int i = 0; i <= g.maxItems; ++i) {
    const int slot = g.slotBase() + i * item;
    putLE16(page + 2 + 2 * i, static_cast<quint32>(slot));
    if (i < count) {
      putLE32(page + slot, child(i));
      putLE32(page + slot + 4, rec(i));
      std::memcpy(page + slot + 8, key(i), static_cast<size_t>(g.keyLen));
    } else if (i == count) {
      putLE32(page + slot, child(i));
    }
  }
}

void encodePage(const Geometry& g, const Node& n, char* page) {
  encodePageWith(
      g, static_cast<int>(n.e.size()), [&](int i) { return n.e[static_cast<size_t>(i)].key.constData(); },
      [&](int i) { return n.e[static_cast<size_t>(i)].rec; },
      [&](int i) { return n.ch.empty() ? 0u : n.ch[static_cast<size_t>(i)]; }, page);
}

// Header with the given fields; the counter starts at 1.
QByteArray headerImage(const TagLayout& l, const Geometry& g, quint32 root, quint32 freeHead, quint16 counter) {
  QByteArray h(kPage, '\0');
  char* p = h.data();
  putLE16(p, kSignature);
  putLE16(p + 2, counter);
  putLE32(p + kOffRoot, root);
  putLE32(p + kOffFree, freeHead);
  putLE16(p + kOffItem, static_cast<quint32>(g.itemSize()));
  putLE16(p + kOffKey, static_cast<quint32>(g.keyLen));
  putLE16(p + kOffDec, static_cast<quint32>(l.decimals));
  putLE16(p + kOffMax, static_cast<quint32>(g.maxItems));
  putLE16(p + kOffHalf, static_cast<quint32>(g.maxItems / 2));
  QByteArray expr = l.expression.toLatin1().left(255);
  std::memcpy(p + kOffExpr, expr.constData(), static_cast<size_t>(expr.size()));
  p[kOffUnique] = l.unique ? 1 : 0;
  QByteArray tag = l.tagName.toUpper().toLatin1().left(10);
  std::memcpy(p + kOffTag, tag.constData(), static_cast<size_t>(tag.size()));
  // Our own mark of the key type, in the unused rest of the header.
  std::memcpy(p + kOffMark, "QVK", 3);
  p[kOffMark + 3] = l.type;
  return h;
}

// Bulk build: subtrees of a given height over sorted keys, pages written
// straight into the file image, children before their parent.
class FlatBuilder {
public:
  FlatBuilder(const Geometry& g, const SortedKeys& s, QByteArray& out) : g_(g), s_(s), out_(out) {
    cap_.push_back(0);
    for (int h = 1; h < kMaxDepth; ++h) {
      qint64 c = g.maxItems + static_cast<qint64>(g.maxItems + 1) * cap_.back();
      cap_.push_back(std::min<qint64>(c, qint64(1) << 40));
    }
  }
  int heightFor(qint64 n) const {
    int h = 1;
    while (cap_[static_cast<size_t>(h)] < n) ++h;
    return h;
  }
  quint32 subtree(qint64 lo, qint64 hi, int height) {
    const qint64 count = hi - lo;
    if (height == 1) {
      return page(static_cast<int>(count), [&](int i) { return s_.key(static_cast<size_t>(lo + i)); },
                  [&](int i) { return s_.rec(static_cast<size_t>(lo + i)); }, [](int) { return 0u; });
    }
    const qint64 below = cap_[static_cast<size_t>(height - 1)];
    const qint64 c = std::max<qint64>(2, (count + 1 + below) / (below + 1));
    const qint64 inChildren = count - (c - 1);
    std::vector<quint32> children;
    std::vector<qint64> separators;
    children.reserve(static_cast<size_t>(c));
    separators.reserve(static_cast<size_t>(c));
    qint64 pos = lo;
    for (qint64 k = 0; k < c; ++k) {
      const qint64 take = inChildren / c + (k < inChildren % c ? 1 : 0);
      children.push_back(subtree(pos, pos + take, height - 1));
      pos += take;
      if (k + 1 < c) separators.push_back(pos++);
    }
    return page(static_cast<int>(separators.size()), [&](int i) { return s_.key(static_cast<size_t>(separators[static_cast<size_t>(i)])); },
                [&](int i) { return s_.rec(static_cast<size_t>(separators[static_cast<size_t>(i)])); },
                [&](int i) { return children[static_cast<size_t>(i)]; });
  }

private:
  template <class Key, class Rec, class Child>
  quint32 page(int count, Key key, Rec rec, Child child) {
    const qsizetype off = out_.size();
    out_.resize(off + kPage);
    encodePageWith(g_, count, key, rec, child, out_.data() + off);
    return static_cast<quint32>(off);
  }

  const Geometry& g_;
  const SortedKeys& s_;
  QByteArray& out_;
  std::vector<qint64> cap_;
};

class NtxTag final : public TagBase {
public:
  TagFormat format() const override { return TagFormat::Ntx; }

  bool openFile(const QString& path, QString* error, bool check) {
    if (!openChecked(path, error, check)) return false;
    if (tagName_.isEmpty()) tagName_ = QFileInfo(path).completeBaseName().toUpper();
    return true;
  }

protected:
  qint64 lockOffset() const override { return kLockOffset; }
  void clearCache() override {
    cache_.clear();
    pages_.clear();
  }

  bool readHeader(quint32* counter) override {
    char h[kPage];
    if (!file_.read(0, h, kPage)) return damaged(QStringLiteral("Kopf zu kurz"));
    quint16 sig = getLE16(h);
    if ((sig & 0xFF) != 6 && (sig & 0xFF) != 3) return damaged(QStringLiteral("keine NTX-Kennung"));
    int keyLen = getLE16(h + kOffKey);
    int itemSize = getLE16(h + kOffItem);
    int maxItems = getLE16(h + kOffMax);
    int half = getLE16(h + kOffHalf);
    if (keyLen < 1 || keyLen > 256 || itemSize != keyLen + 8) return damaged(QStringLiteral("ungültige Schlüssellänge"));
    if (maxItems < 2 || 2 + (maxItems + 1) * (keyLen + 10) > kPage || half < 1 || half > maxItems)
      return damaged(QStringLiteral("ungültige Seitenaufteilung"));
    qint64 size = file_.size();
    quint32 root = getLE32(h + kOffRoot);
    quint32 freeHead = getLE32(h + kOffFree);
    if (!pageOk(root, size)) return damaged(QStringLiteral("ungültige Wurzelseite"));
    if (freeHead != 0 && !pageOk(freeHead, size)) return damaged(QStringLiteral("ungültige Freiliste"));
    if (g_.keyLen != keyLen || g_.maxItems != maxItems) clearCache();
    g_.keyLen = keyLen;
    g_.maxItems = maxItems;
    half_ = half;
    root_ = root;
    free_ = freeHead;
    fileSize_ = size;
    appendEnd_ = (size + kPage - 1) / kPage * kPage;
    *counter = getLE16(h + 2);
    header_ = QByteArray(h, kPage);
    // Description of the tag.
    expression_ = QString::fromLatin1(h + kOffExpr, static_cast<int>(qstrnlen(h + kOffExpr, 256))).trimmed();
    tagName_ = QString::fromLatin1(h + kOffTag, static_cast<int>(qstrnlen(h + kOffTag, 11))).trimmed();
    unique_ = h[kOffUnique] != 0;
    decimals_ = getLE16(h + kOffDec);
    keyType_ = std::memcmp(h + kOffMark, "QVK", 3) == 0 && (h[kOffMark + 3] == 'N' || h[kOffMark + 3] == 'D') ? h[kOffMark + 3] : 'C';
    if (keyType_ == 'D' && keyLen != 8) keyType_ = 'C';
    if (decimals_ > 30 || (keyType_ == 'N' && decimals_ >= keyLen)) decimals_ = 0;
    textLength_ = keyLen;
    diskLength_ = keyLen;
    return true;
  }

  bool bumpCounter() override {
    counter_ = static_cast<quint16>(counter_ + 1);
    putLE16(header_.data() + 2, counter_);
    putLE32(header_.data() + kOffRoot, root_);
    putLE32(header_.data() + kOffFree, free_);
    return file_.write(0, header_.constData(), kPage);
  }

  // The searches read the entries where they stand on the pages (see
  // PageStore); the forms over decoded nodes remain for the tests.
  Res lowerBound(const DiskEntry& t, bool strict, DiskEntry* out) override {
    if (tagReadsDecoded()) return lowerBoundDecoded(t, strict, out);
    return bestOnPath(t, strict, false, out);
  }

  Res predecessor(const DiskEntry& t, DiskEntry* out) override {
    if (tagReadsDecoded()) return predecessorDecoded(t, out);
    return bestOnPath(t, false, true, out);
  }

  // Down the path of t: the last entry met at the first position that is
  // >= t (> t when strict), or, for before, the last met in front of it.
  Res bestOnPath(const DiskEntry& t, bool strict, bool before, DiskEntry* out) {
    const int keyLen = g_.keyLen;
    char best[kPage];
    quint32 bestRec = 0;
    bool have = false;
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const char* p = page(off, depth);
      if (!p) return Res::Fail;
      const int count = getLE16(p);
      int lo = 0, hi = count;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const char* item = p + getLE16(p + 2 + 2 * mid);
        const int c = compareEntry(item + 8, keyLen, getLE32(item + 4), t);
        if (c < 0 || (strict && c == 0)) lo = mid + 1;
        else hi = mid;
      }
      const int pick = before ? lo - 1 : lo;
      if (pick >= 0 && pick < count) {
        const char* item = p + getLE16(p + 2 + 2 * pick);
        std::memcpy(best, item + 8, static_cast<size_t>(keyLen));
        bestRec = getLE32(item + 4);
        have = true;
      }
      const quint32 child = getLE32(p + getLE16(p + 2 + 2 * lo));
      if (child == 0) break;
      off = child;
    }
    if (!have) return Res::None;
    *out = DiskEntry{QByteArray(best, keyLen), bestRec};
    return Res::Ok;
  }

  Res lowerBoundDecoded(const DiskEntry& t, bool strict, DiskEntry* out) {
    quint32 off = root_;
    bool have = false;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, strict);
      if (j < n->e.size()) {
        *out = n->e[j];
        have = true;
      }
      if (n->leaf()) break;
      off = n->ch[j];
    }
    return have ? Res::Ok : Res::None;
  }

  Res predecessorDecoded(const DiskEntry& t, DiskEntry* out) {
    quint32 off = root_;
    bool have = false;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, false);
      if (j > 0) {
        *out = n->e[j - 1];
        have = true;
      }
      if (n->leaf()) break;
      off = n->ch[j];
    }
    return have ? Res::Ok : Res::None;
  }

  Res firstEntry(DiskEntry* out) override { return lowerBound(DiskEntry{QByteArray(g_.keyLen, '\0'), 0}, false, out); }
  Res lastEntry(DiskEntry* out) override {
    return predecessor(DiskEntry{QByteArray(g_.keyLen + 1, '\xFF'), 0xFFFFFFFFu}, out);
  }

  Res doInsert(const DiskEntry& t) override {
    std::vector<Node> path;
    std::vector<size_t> idx;
    quint32 off = root_;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, false);
      if (j < n->e.size() && compareEntry(n->e[j], t) == 0) return Res::None;
      path.push_back(*n);
      idx.push_back(j);
      if (n->leaf()) break;
      off = n->ch[j];
    }
    Node& leaf = path.back();
    leaf.e.insert(leaf.e.begin() + static_cast<qptrdiff>(idx.back()), t);
    leaf.ch.push_back(0);
    for (size_t level = path.size(); level-- > 0;) {
      Node& n = path[level];
      if (static_cast<int>(n.e.size()) <= g_.maxItems) {
        if (!writeNode(n)) return Res::Fail;
        break;  // nothing above changes
      }
      const size_t m = n.e.size() / 2;
      Node left;
      left.off = allocPage();
      if (!left.off) return Res::Fail;
      left.e.assign(n.e.begin(), n.e.begin() + static_cast<qptrdiff>(m));
      left.ch.assign(n.ch.begin(), n.ch.begin() + static_cast<qptrdiff>(m + 1));
      DiskEntry sep = n.e[m];
      n.e.erase(n.e.begin(), n.e.begin() + static_cast<qptrdiff>(m + 1));
      n.ch.erase(n.ch.begin(), n.ch.begin() + static_cast<qptrdiff>(m + 1));
      if (!writeNode(left) || !writeNode(n)) return Res::Fail;
      if (level == 0) {
        Node root;
        root.off = allocPage();
        if (!root.off) return Res::Fail;
        root.e = {sep};
        root.ch = {left.off, n.off};
        if (!writeNode(root)) return Res::Fail;
        root_ = root.off;
      } else {
        Node& parent = path[level - 1];
        size_t j = idx[level - 1];
        parent.e.insert(parent.e.begin() + static_cast<qptrdiff>(j), sep);
        parent.ch.insert(parent.ch.begin() + static_cast<qptrdiff>(j), left.off);
      }
    }
    return Res::Ok;
  }

  Res doRemove(const DiskEntry& t) override {
    std::vector<Node> path;
    std::vector<size_t> idx;
    quint32 off = root_;
    size_t foundLevel = SIZE_MAX, foundAt = 0;
    for (int depth = 0;; ++depth) {
      const Node* n = load(off, depth);
      if (!n) return Res::Fail;
      size_t j = search(*n, t, false);
      path.push_back(*n);
      idx.push_back(j);
      if (j < n->e.size() && compareEntry(n->e[j], t) == 0) {
        foundLevel = path.size() - 1;
        foundAt = j;
        break;
      }
      if (n->leaf()) return Res::None;
      off = n->ch[j];
    }
    if (!path.back().leaf()) {
      // Replace by the greatest entry of the left subtree, taken from its leaf.
      off = path.back().ch[foundAt];
      for (int depth = static_cast<int>(path.size());; ++depth) {
        const Node* n = load(off, depth);
        if (!n) return Res::Fail;
        path.push_back(*n);
        idx.push_back(n->e.size());
        if (n->leaf()) break;
        off = n->ch.back();
      }
      Node& leaf = path.back();
      if (leaf.e.empty()) {
        damaged(QStringLiteral("leere Seite"));
        return Res::Fail;
      }
      path[foundLevel].e[foundAt] = leaf.e.back();
      leaf.e.pop_back();
      leaf.ch.pop_back();
    } else {
      Node& leaf = path.back();
      leaf.e.erase(leaf.e.begin() + static_cast<qptrdiff>(foundAt));
      leaf.ch.pop_back();
    }
    std::vector<bool> gone(path.size(), false);
    for (size_t level = path.size() - 1; level > 0; --level) {
      Node& n = path[level];
      if (static_cast<int>(n.e.size()) >= half_) break;
      Node& parent = path[level - 1];
      const size_t j = idx[level - 1];
      if (j > 0) {
        const Node* ls = load(parent.ch[j - 1], static_cast<int>(level));
        if (!ls) return Res::Fail;
        if (static_cast<int>(ls->e.size()) > half_) {  // borrow from the left
          Node l = *ls;
          n.e.insert(n.e.begin(), parent.e[j - 1]);
          n.ch.insert(n.ch.begin(), l.ch.back());
          parent.e[j - 1] = l.e.back();
          l.e.pop_back();
          l.ch.pop_back();
          if (!writeNode(l)) return Res::Fail;
          break;
        }
      }
      if (j < parent.e.size()) {
        const Node* rs = load(parent.ch[j + 1], static_cast<int>(level));
        if (!rs) return Res::Fail;
        if (static_cast<int>(rs->e.size()) > half_) {  // borrow from the right
          Node r = *rs;
          n.e.push_back(parent.e[j]);
          n.ch.push_back(r.ch.front());
          parent.e[j] = r.e.front();
          r.e.erase(r.e.begin());
          r.ch.erase(r.ch.begin());
          if (!writeNode(r)) return Res::Fail;
          break;
        }
        // Merge the right neighbour into this page.
        Node r = *rs;
        n.e.push_back(parent.e[j]);
        n.e.insert(n.e.end(), r.e.begin(), r.e.end());
        n.ch.insert(n.ch.end(), r.ch.begin(), r.ch.end());
        parent.e.erase(parent.e.begin() + static_cast<qptrdiff>(j));
        parent.ch.erase(parent.ch.begin() + static_cast<qptrdiff>(j + 1));
        if (!freePage(r.off)) return Res::Fail;
        continue;
      }
      if (j > 0) {  // merge this page into its left neighbour
        const Node* lp = load(parent.ch[j - 1], static_cast<int>(level));
        if (!lp) return Res::Fail;
        Node l = *lp;
        l.e.push_back(parent.e[j - 1]);
        l.e.insert(l.e.end(), n.e.begin(), n.e.end());
        l.ch.insert(l.ch.end(), n.ch.begin(), n.ch.end());
        parent.e.erase(parent.e.begin() + static_cast<qptrdiff>(j - 1));
        parent.ch.erase(parent.ch.begin() + static_cast<qptrdiff>(j));
        if (!writeNode(l) || !freePage(n.off)) return Res::Fail;
        gone[level] = true;
      }
    }
    Node& root = path[0];
    if (root.e.empty() && !root.leaf()) {  // the root lost its last entry: its one child is the new root
      root_ = root.ch[0];
      if (!freePage(root.off)) return Res::Fail;
      gone[0] = true;
    }
    for (size_t level = 0; level < path.size(); ++level)
      if (!gone[level] && !writeNode(path[level])) return Res::Fail;
    return Res::Ok;
  }

  bool doVerify(qint64* entries, QString* error) override {
    std::unordered_set<quint32> seen;
    EntryOrderCheck order;
    int leafDepth = -1;
    std::function<bool(quint32, int)> visit = [&](quint32 off, int depth) -> bool {
      if (!seen.insert(off).second) return verifyFailed(error, QStringLiteral("Seite %1 mehrfach verwendet").arg(off));
      Node n;
      if (!decodeAt(off, depth, &n)) return false;
      if ((off != root_ || !n.leaf()) && n.e.empty()) return verifyFailed(error, QStringLiteral("leere Seite %1").arg(off));
      if (n.leaf()) {
        if (leafDepth < 0) leafDepth = depth;
        else if (leafDepth != depth) return verifyFailed(error, QStringLiteral("Blätter in verschiedener Tiefe"));
      }
      for (size_t i = 0; i <= n.e.size(); ++i) {
        if (!n.leaf() && !visit(n.ch[i], depth + 1)) return false;
        if (i == n.e.size()) break;
        if (!order.take(n.e[i], unique_, error)) return false;
      }
      return true;
    };
    if (!visit(root_, 0)) return false;
    // The free list must lead through pages outside the tree, without a loop.
    quint32 f = free_;
    for (qint64 steps = 0; f != 0; ++steps) {
      if (steps > fileSize_ / kPage || !pageOk(f, fileSize_) || seen.count(f))
        return verifyFailed(error, QStringLiteral("Freiliste ungültig"));
      seen.insert(f);
      char b[4];
      if (!file_.read(f, b, 4)) return verifyFailed(error, QStringLiteral("Freiliste unlesbar"));
      f = getLE32(b);
    }
    *entries = order.count;
    return true;
  }

private:
  static bool pageOk(quint32 off, qint64 size) {
    return off >= kPage && off % kPage == 0 && static_cast<qint64>(off) + kPage <= size;
  }

  static size_t search(const Node& n, const DiskEntry& t, bool strict) { return searchEntries(n.e, t, strict); }

  // The page at off, checked as it came in.
  const char* page(quint32 off, int depth) {
    if (depth > kMaxDepth) {
      damaged(QStringLiteral("Baum zu tief oder zyklisch"));
      return nullptr;
    }
    if (const char* p = pages_.find(off)) return p;
    if (!pageOk(off, fileSize_)) {
      damaged(QStringLiteral("Seitenverweis %1 außerhalb der Datei").arg(off));
      return nullptr;
    }
    char p[kPage];
    if (!file_.read(off, p, kPage)) {
      damaged(QStringLiteral("Seite %1 unlesbar").arg(off));
      return nullptr;
    }
    const QString why = checkPage(p, off);
    if (!why.isEmpty()) {
      damaged(why);
      return nullptr;
    }
    return pages_.put(off, p);
  }

  // Empty when the page is sound where it stands, else what is wrong.
  QString checkPage(const char* p, quint32 off) const {
    const int count = getLE16(p);
    if (count > g_.maxItems) return QStringLiteral("Seite %1 zu voll").arg(off);
    std::vector<int> used;
    used.reserve(static_cast<size_t>(count + 1));
    for (int i = 0; i <= count; ++i) {
      const int slot = getLE16(p + 2 + 2 * i);
      if (slot < g_.slotBase() || slot + g_.itemSize() > kPage) return QStringLiteral("Seite %1: ungültiger Eintrag").arg(off);
      used.push_back(slot);
      if (i == count) break;
      const quint32 rec = getLE32(p + slot + 4);
      if (rec == 0) return QStringLiteral("Seite %1: Satznummer 0").arg(off);
      if (i > 0) {
        const int prev = used[static_cast<size_t>(i - 1)];
        const int c = std::memcmp(p + prev + 8, p + slot + 8, static_cast<size_t>(g_.keyLen));
        if (c > 0 || (c == 0 && getLE32(p + prev + 4) >= rec)) return QStringLiteral("Seite %1: Schlüssel außer Ordnung").arg(off);
      }
    }
    std::vector<int> sorted = used;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
      if (sorted[i] - sorted[i - 1] < g_.itemSize()) return QStringLiteral("Seite %1: Einträge überlappen").arg(off);
    const bool leaf = getLE32(p + used[0]) == 0;
    for (int slot : used) {
      const quint32 c = getLE32(p + slot);
      if ((c == 0) != leaf || (!leaf && !pageOk(c, fileSize_)) || c == off) return QStringLiteral("Seite %1: ungültiger Verweis").arg(off);
    }
    return QString();
  }

  // The node at off, decoded (for the changes, which work on copies).
  const Node* load(quint32 off, int depth) {
    if (depth > kMaxDepth) {
      damaged(QStringLiteral("Baum zu tief oder zyklisch"));
      return nullptr;
    }
    if (const Node* n = cache_.find(off)) return n;
    Node n;
    if (!decodeAt(off, depth, &n)) return nullptr;
    return cache_.put(std::move(n));
  }

  // The node at off decoded into *n, past the cache (the whole-file check
  // visits every page once and would only push the nodes of changes out).
  bool decodeAt(quint32 off, int depth, Node* n) {
    const char* p = page(off, depth);
    if (!p) return false;
    n->off = off;
    n->e.clear();
    n->ch.clear();
    const int count = getLE16(p);
    n->e.reserve(static_cast<size_t>(count));
    n->ch.reserve(static_cast<size_t>(count + 1));
    for (int i = 0; i <= count; ++i) {
      const int slot = getLE16(p + 2 + 2 * i);
      n->ch.push_back(getLE32(p + slot));
      if (i < count) n->e.push_back(DiskEntry{QByteArray(p + slot + 8, g_.keyLen), getLE32(p + slot + 4)});
    }
    return true;
  }

  bool writeNode(const Node& n) {
    char p[kPage];
    encodePage(g_, n, p);
    if (!file_.write(n.off, p, kPage)) {
      fail(fileError(file_.path(), QStringLiteral("kann nicht geschrieben werden (%1)").arg(os::writeFailure(errno))));
      return false;
    }
    if (static_cast<qint64>(n.off) + kPage > fileSize_) fileSize_ = n.off + kPage;
    cache_.put(n);
    pages_.put(n.off, p);
    return true;
  }

  quint32 allocPage() {
    if (free_ != 0) {
      quint32 off = free_;
      char b[4];
      if (!file_.read(off, b, 4)) {
        damaged(QStringLiteral("Freiliste unlesbar"));
        return 0;
      }
      quint32 next = getLE32(b);
      if (next != 0 && !pageOk(next, fileSize_)) {
        damaged(QStringLiteral("Freiliste ungültig"));
        return 0;
      }
      free_ = next;
      return off;
    }
    return appendPage(kPage, &appendEnd_, &fileSize_);
  }

  bool freePage(quint32 off) {
    char p[kPage] = {};
    putLE32(p, free_);
    if (!file_.write(off, p, kPage)) return fail(fileError(file_.path(), QStringLiteral("kann nicht geschrieben werden (%1)").arg(os::writeFailure(errno))));
    cache_.erase(off);
    pages_.erase(off);
    free_ = off;
    return true;
  }

  Geometry g_;
  int half_ = 1;
  quint32 root_ = 0;
  quint32 free_ = 0;
  qint64 fileSize_ = 0;
  qint64 appendEnd_ = 0;
  QByteArray header_;
  NodeCache<Node> cache_{nodeCacheBytes()};
  PageStore pages_{kPage, pageStoreBytes()};
};

} // namespace

int ntxMaxItems(int keyLength) {
  int m = (kPage - 2) / (keyLength + 10) - 1;
  if (m % 2) --m;
  return std::max(2, m);
}

QByteArray ntxImage(const TagLayout& layout, const SortedKeys& sorted) {
  Geometry g;
  g.keyLen = layout.diskLength;
  g.maxItems = ntxMaxItems(g.keyLen);
  const qint64 n = static_cast<qint64>(sorted.count);
  QByteArray out;
  // Pages are at least about half full: room for all of them at once.
  out.reserve((2 * n / std::max(1, g.maxItems) + 8) * kPage);
  out.resize(kPage);
  FlatBuilder b(g, sorted, out);
  const quint32 root = b.subtree(0, n, b.heightFor(n));
  const QByteArray h = headerImage(layout, g, root, 0, 1);
  std::memcpy(out.data(), h.constData(), kPage);
  return out;
}

std::unique_ptr<TagFile> openNtx(const QString& path, QString* error, bool check) {
  auto t = std::make_unique<NtxTag>();
  if (!t->openFile(path, error, check)) return nullptr;
  return t;
}

} // namespace qv::xbase::detail
