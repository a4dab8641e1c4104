#pragma once
// Shared machinery of the NTX and CDX tag files: the file with its locks,
// the key conversions and the cursor, on top of a few primitives per format.
#include "platform/base/keysort.h"
#include "platform/os/folder.h"
#include "platform/os/trust.h"
#include "platform/xbase/filestamp.h"
#include "platform/xbase/tagfile.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv::xbase::detail {

// One entry as it stands on disk: the key in its disk form and the record.
struct DiskEntry {
  QByteArray key;
  quint32 rec = 0;
};

inline int compareEntry(const QByteArray& ak, quint32 ar, const QByteArray& bk, quint32 br) {
  int c = std::memcmp(ak.constData(), bk.constData(), static_cast<size_t>(std::min(ak.size(), bk.size())));
  if (c != 0) return c < 0 ? -1 : 1;
  if (ak.size() != bk.size()) return ak.size() < bk.size() ? -1 : 1;
  if (ar != br) return ar < br ? -1 : 1;
  return 0;
}
inline int compareEntry(const DiskEntry& a, const DiskEntry& b) { return compareEntry(a.key, a.rec, b.key, b.rec); }
// The same order for a key as it stands on a page (len bytes at ak).
inline int compareEntry(const char* ak, int alen, quint32 ar, const DiskEntry& b) {
  const int blen = static_cast<int>(b.key.size());
  int c = std::memcmp(ak, b.key.constData(), static_cast<size_t>(std::min(alen, blen)));
  if (c != 0) return c < 0 ? -1 : 1;
  if (alen != blen) return alen < blen ? -1 : 1;
  if (ar != b.rec) return ar < b.rec ? -1 : 1;
  return 0;
}

// First position in the sorted entries whose entry is >= t (> t when strict).
inline size_t searchEntries(const std::vector<DiskEntry>& entries, const DiskEntry& t, bool strict) {
  size_t lo = 0, hi = entries.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = compareEntry(entries[mid], t);
    if (c < 0 || (strict && c == 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The pages of a tag file as read from it, each checked once when it came
// in, kept up to a number of bytes; the searches read their entries where
// they stand, so that a large tag costs at most its file's size in memory
// and not that of its entries decoded one by one. When full, a page not
// used since the hand last passed it makes room (the clock's rule), so the
// pages near the root stay. A page handed out stays valid until the next
// put, erase or clear.
class PageStore {
public:
  PageStore(int pageSize, qint64 budgetBytes)
      : pageSize_(pageSize), maxPages_(static_cast<size_t>(std::max<qint64>(budgetBytes / pageSize, 2))) {}
  const char* find(quint32 off) {
    auto it = where_.find(off);
    if (it == where_.end()) return nullptr;
    Slot& s = slots_[it->second];
    s.used = true;
    return s.data.get();
  }
  // Keeps a copy of the page.
  const char* put(quint32 off, const char* page) {
    auto it = where_.find(off);
    size_t k;
    if (it != where_.end()) {
      k = it->second;
    } else {
      k = freeSlot();
      slots_[k].off = off;
      where_.emplace(off, k);
    }
    Slot& s = slots_[k];
    s.used = true;
    std::memcpy(s.data.get(), page, static_cast<size_t>(pageSize_));
    return s.data.get();
  }
  void erase(quint32 off) {
    auto it = where_.find(off);
    if (it == where_.end()) return;
    slots_[it->second].used = false;
    free_.push_back(it->second);
    where_.erase(it);
  }
  void clear() {
    where_.clear();
    slots_.clear();
    free_.clear();
    hand_ = 0;
  }
  size_t size() const { return where_.size(); }

private:
  struct Slot {
    quint32 off = 0;
    bool used = false;
    std::unique_ptr<char[]> data;
  };
  size_t freeSlot() {
    if (!free_.empty()) {
      const size_t k = free_.back();
      free_.pop_back();
      return k;
    }
    if (slots_.size() < maxPages_) {
      slots_.push_back(Slot{0, false, std::make_unique<char[]>(static_cast<size_t>(pageSize_))});
      return slots_.size() - 1;
    }
    while (slots_[hand_].used) {
      slots_[hand_].used = false;
      hand_ = (hand_ + 1) % slots_.size();
    }
    const size_t k = hand_;
    hand_ = (hand_ + 1) % slots_.size();
    where_.erase(slots_[k].off);
    return k;
  }

  int pageSize_;
  size_t maxPages_;
  std::unordered_map<quint32, size_t> where_;  // page offset -> slot
  std::vector<Slot> slots_;
  std::vector<size_t> free_;  // slots of erased pages
  size_t hand_ = 0;
};

// Decoded nodes by page offset, up to a number of bytes (an estimate of
// what they take on the heap); when full it starts afresh. A node handed
// out stays valid until the next put or clear.
template <class Node>
class NodeCache {
public:
  explicit NodeCache(qint64 budgetBytes) : budget_(budgetBytes) {}
  const Node* find(quint32 off) const {
    auto it = nodes_.find(off);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  const Node* put(Node n) {
    const quint32 off = n.off;
    erase(off);
    const qint64 b = bytesOf(n);
    if (bytes_ + b > budget_) clear();
    bytes_ += b;
    return &nodes_.insert_or_assign(off, std::move(n)).first->second;
  }
  void erase(quint32 off) {
    auto it = nodes_.find(off);
    if (it == nodes_.end()) return;
    bytes_ -= bytesOf(it->second);
    nodes_.erase(it);
  }
  void clear() {
    nodes_.clear();
    bytes_ = 0;
  }
  qint64 bytes() const { return bytes_; }

private:
  // The node, its map entry, its vectors, and each key's heap block.
  static qint64 bytesOf(const Node& n) {
    qint64 b = static_cast<qint64>(sizeof(Node)) + 32 + static_cast<qint64>(n.e.capacity() * sizeof(DiskEntry)) +
               static_cast<qint64>(n.ch.capacity() * sizeof(quint32));
    for (const DiskEntry& e : n.e) b += 32 + e.key.capacity();
    return b;
  }
  qint64 budget_;
  qint64 bytes_ = 0;
  std::unordered_map<quint32, Node> nodes_;
};

// What a tag opened from now on keeps in memory: its pages as read, and the
// nodes its changes decode (32 MB and 8 MB; see setTagMemory).
qint64 pageStoreBytes();
qint64 nodeCacheBytes();
// Whether the searches go over decoded nodes (see setTagReadsDecoded).
bool tagReadsDecoded();

// A finding of a whole-file check: the text goes to *error; answers false.
inline bool verifyFailed(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// The entries a whole-file check meets, in key order: each after the one
// before, in a unique tag no key twice; counts them.
struct EntryOrderCheck {
  DiskEntry prev;
  bool havePrev = false;
  qint64 count = 0;
  bool take(const DiskEntry& e, bool unique, QString* error);
};

// Entries of a bulk build in key order: an order over flat keys in disk form.
struct SortedKeys {
  const char* keys = nullptr;
  int keyLen = 0;
  const quint32* order = nullptr;
  const quint32* recnos = nullptr;  // null: the record of key i is i + 1
  size_t count = 0;
  const char* key(size_t i) const { return keys + static_cast<size_t>(order[i]) * static_cast<size_t>(keyLen); }
  quint32 rec(size_t i) const { return recnos ? recnos[order[i]] : order[i] + 1; }
};

// The order of flat keys in disk form (see base::sortKeys).
using base::sortKeys;

// Little- and big-endian fields.
inline quint16 getLE16(const char* p) {
  return static_cast<quint16>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
inline quint32 getLE32(const char* p) {
  return static_cast<quint32>(static_cast<unsigned char>(p[0])) | (static_cast<quint32>(static_cast<unsigned char>(p[1])) << 8) |
         (static_cast<quint32>(static_cast<unsigned char>(p[2])) << 16) | (static_cast<quint32>(static_cast<unsigned char>(p[3])) << 24);
}
inline quint32 getBE32(const char* p) {
  return (static_cast<quint32>(static_cast<unsigned char>(p[0])) << 24) | (static_cast<quint32>(static_cast<unsigned char>(p[1])) << 16) |
         (static_cast<quint32>(static_cast<unsigned char>(p[2])) << 8) | static_cast<quint32>(static_cast<unsigned char>(p[3]));
}
inline void putLE16(char* p, quint32 v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void putLE32(char* p, quint32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void putBE32(char* p, quint32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

// The open tag file: descriptor, positioned reads and writes, and the
// open-file-description locks on one byte far behind the data.

class PageFile {
public:
  PageFile() = default;
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  bool open(const QString& path, QString* error);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  const QString& path() const { return path_; }

  bool read(qint64 offset, char* buf, qint64 size) const;
  bool write(qint64 offset, const char* buf, qint64 size);
  bool sync() const;
  // Cuts the file back to size (what a failed append wrote past it).
  bool truncate(qint64 size);
  qint64 size() const;
  // The open file's stamp; false when it cannot be read.
  bool stamp(FileStamp* out) const;

  // Blocking lock; exclusive for changes, shared for reads.
  bool lock(bool exclusive, qint64 lockOffset);
  void unlock(qint64 lockOffset);

  // Whether the name now leads to another file than the one open (rebuilt
  // and renamed over by someone). Asked of the folder held since the open
  // (one look at the name, no walk from the root).
  bool replacedOnDisk() const;

  // While a whole-file check runs, reads are served from one read of the file.
  void beginBulk();
  void endBulk() { bulk_ = QByteArray(); }
  // While a whole-file check runs: the bytes at offset in memory, null when
  // the file is not held there or they lie outside it.
  const char* bulkData(qint64 offset, qint64 size) const {
    if (bulk_.isEmpty() || offset < 0 || size < 0 || offset + size > bulk_.size()) return nullptr;
    return bulk_.constData() + offset;
  }

private:
  QByteArray bulk_;
  int fd_ = -1;
  bool writable_ = false;
  QString path_;
  os::trust::Ident id_;
  // The folder that held the file's name when it was opened, and the name
  // (invalid where the name did not stand for the file opened: the path is
  // then asked as a whole).
  os::Folder dir_;
  QByteArray name_;
};

// Writes the bytes to a new file beside path and renames it over path.
bool writeBesideAndRename(const QString& path, const QByteArray& content, QString* error);

QString fileError(const QString& path, const QString& what);

// Cursor and change logic shared by both formats. A format provides the
// primitives; all of them run inside an operation scope (lock held, header
// current, cache valid).
class TagBase : public TagFile {
public:
  enum class Res { Ok, None, Fail };

  quint32 seek(const QByteArray& key, bool prefix) override;
  bool found() const override { return found_; }
  quint32 first() override;
  quint32 last() override;
  quint32 next() override;
  quint32 prev() override;
  quint32 nextAhead() override;
  std::vector<quint32> recordsAhead(size_t wanted) override;
  quint32 recno() const override { return cur_.rec; }
  QByteArray currentKey() const override;
  bool insert(const QByteArray& key, quint32 recno) override;
  bool remove(const QByteArray& key, quint32 recno) override;
  // A change that ended by an exception: the lock goes and nothing cached is trusted.
  void abandonChange();
  // A fault planted by setTagInsertFaultForTests (a TagFault): throws or answers false.
  bool plantedFailure(int fault);
  bool verify(QString* error) override;
  bool sync() override { return file_.sync(); }
  qint64 count() override;
  QString errorText() const override { return error_; }

  QString tagName() const override { return tagName_; }
  QString expressionText() const override { return expression_; }
  int keyLength() const override { return textLength_; }
  char keyType() const override { return keyType_; }
  bool unique() const override { return unique_; }

  // Text form <-> disk form.
  QByteArray toDisk(const QByteArray& text) const;
  QByteArray fromDisk(const QByteArray& disk) const;

protected:
  // Reads the header; *counter gets its change counter.
  virtual bool readHeader(quint32* counter) = 0;
  virtual bool bumpCounter() = 0;  // writes the header with the counter advanced
  virtual void clearCache() = 0;
  virtual qint64 lockOffset() const = 0;
  virtual Res lowerBound(const DiskEntry& target, bool strict, DiskEntry* out) = 0;
  virtual Res predecessor(const DiskEntry& target, DiskEntry* out) = 0;
  // Up to max entries behind target, in order, appended to *out (None: there
  // is none). A format may read them along its leaves instead of seeking each.
  virtual Res following(const DiskEntry& target, size_t max, std::vector<DiskEntry>* out);
  virtual Res firstEntry(DiskEntry* out) = 0;
  virtual Res lastEntry(DiskEntry* out) = 0;
  virtual Res doInsert(const DiskEntry& e) = 0;  // None: already there
  virtual Res doRemove(const DiskEntry& e) = 0;  // None: not there
  virtual bool doVerify(qint64* entries, QString* error) = 0;

  // Opens the file and reads its header under the shared lock; with check,
  // the whole file is verified too. Errors go to *error.
  bool openChecked(const QString& path, QString* error, bool check);

  // Begins an operation: lock, reopen when replaced, header and cache current.
  bool begin(bool exclusive);
  void end(bool exclusive);
  bool fail(const QString& text);
  bool damaged(const QString& what);  // sets a "file damaged" error, answers false
  bool verifyAll(QString* error, qint64* entries);  // doVerify over one read of the file
  bool endChange(Res r);
  // A zeroed page at the end of the file (*appendEnd moves on, *fileSize
  // grows); its offset, 0 when it cannot be written.
  quint32 appendPage(int pageSize, qint64* appendEnd, qint64* fileSize);

  PageFile file_;
  QString error_;
  QString tagName_;
  QString expression_;
  char keyType_ = 'C';
  int textLength_ = 0;  // length of the text form
  int decimals_ = 0;
  int diskLength_ = 0;  // length of the disk form
  bool unique_ = false;
  bool cacheValid_ = false;
  quint32 counter_ = 0;

private:
  quint32 position(Res r, const DiskEntry& e);
  template <class Find>
  quint32 move(Find find);
  void dropAhead();

  DiskEntry cur_;
  bool found_ = false;
  // Entries read ahead behind cur_ (nextAhead), the next one to hand out,
  // and the length of the last block.
  std::vector<DiskEntry> ahead_;
  size_t aheadPos_ = 0, aheadBlock_ = 0;
};

// What a new tag file is made of.
struct TagLayout {
  QString tagName;
  QString expression;
  char type = 'C';
  int textLength = 0;
  int decimals = 0;
  int diskLength = 0;
  bool unique = false;
};

QByteArray keyToDisk(TagFormat format, char type, int textLength, int decimals, const QByteArray& text);
QByteArray keyFromDisk(TagFormat format, char type, int textLength, int decimals, const QByteArray& disk);

// Conversions of 'N' and 'D' keys.
QByteArray ntxNumberKey(const QByteArray& text, int width, int decimals);
QByteArray ntxNumberText(const QByteArray& disk, int width, int decimals);
QByteArray cdxDoubleKey(double v);
double cdxDoubleValue(const QByteArray& disk);

} // namespace qv::xbase::detail
