#pragma once
// Index tag files, one tag per file: Clipper NTX (driver "DBFNTX") and FoxPro
// CDX, a compound file holding the one tag (driver "DBFCDX"). Both are kept
// in the formats other xBase tools read.
//
// Keys are handed in and out in their text form: 'C' keys as the table's
// bytes, 'N' keys as Str(value, len, dec), 'D' keys as "YYYYMMDD" (blanks for
// no date). Each format converts to its own disk form. Order: bytewise on the
// disk form, ties in record-number order.
//
// Sharing: a tag file may be changed by another process at any time. Every
// change takes a write lock on the file (an open-file-description lock) for
// its duration, every read a shared lock, and pages read before are trusted
// only while the file's change counter is unchanged.
#include "platform/xbase/fileio.h"
#include "platform/xbase/keyexpr.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qv::xbase {

enum class TagFormat { Ntx, Cdx };

struct TagEntry {
  QByteArray key;
  quint32 recno;
};

// The keys of a bulk build in one flat buffer: key i (keyLength() bytes of
// the expression, text form) at data + i * keyLength, for record recnos[i],
// or for record i + 1 when recnos is empty.
struct FlatKeys {
  std::unique_ptr<char[]> data;
  qint64 count = 0;
  std::vector<quint32> recnos;
};

class PreparedTagFile;

class TagFile {
public:
  virtual ~TagFile();

  // Builds a new tag file (written beside and renamed over `path`);
  // progress(done, total) -> false cancels (null, error text set, old file kept).
  static std::unique_ptr<TagFile> build(const QString& path, TagFormat format, const QString& tagName,
                                        const KeyExpression& expression, std::vector<TagEntry> entries, bool unique,
                                        const std::function<bool(qint64, qint64)>& progress, QString* error);

  // The same from keys in one flat buffer, without a step (nothing to cancel
  // once the keys are read).
  static std::unique_ptr<TagFile> build(const QString& path, TagFormat format, const QString& tagName,
                                        const KeyExpression& expression, FlatKeys keys, bool unique, QString* error);

  // Opens and validates the whole file; null with a German error text when the
  // file is missing or damaged (never trusted: the caller rebuilds it).
  static std::unique_ptr<TagFile> open(const QString& path, TagFormat format, QString* error);

  virtual TagFormat format() const = 0;
  virtual QString tagName() const = 0;
  virtual QString expressionText() const = 0;
  virtual int keyLength() const = 0;   // length of the key's text form
  virtual char keyType() const = 0;    // 'C', 'N' or 'D'
  virtual bool unique() const = 0;

  // Changes; each takes the tag file's own write lock for its duration.
  // insert: true also when the entry is there already, or when a unique tag
  // holds the key already (the tag then keeps its first record).
  // remove: true also when the entry was not there. False only on failure
  // (file damaged, lock or write failed; see errorText()).
  virtual bool insert(const QByteArray& key, quint32 recno) = 0;
  virtual bool remove(const QByteArray& key, quint32 recno) = 0;

  // Cursor in key order (ties in record-number order). Each answers the record
  // number, 0 at the end (or on failure, see errorText()).
  // seek: first entry >= key; found() tells whether it matched (exactly, or on
  // the given key's length when prefix). A shorter key without prefix is padded
  // with blanks. 'N' and 'D' keys always seek exactly.
  virtual quint32 seek(const QByteArray& key, bool prefix) = 0;
  virtual bool found() const = 0;
  virtual quint32 first() = 0;
  virtual quint32 last() = 0;
  virtual quint32 next() = 0;
  virtual quint32 prev() = 0;
  // next() for a forward walk: the entries that follow are read in blocks,
  // each under one shared lock (the first short, each next one longer), and
  // handed out one by one from memory. Entries that others add or remove show
  // from the next block on; any other movement or change through this object
  // drops what was read ahead.
  virtual quint32 nextAhead() = 0;
  // The records of the entries nextAhead() hands out next, in that order: the
  // block read ahead, first grown to hold `wanted` entries while the tag has
  // that many more (read as nextAhead reads a block). Empty without a position.
  virtual std::vector<quint32> recordsAhead(size_t wanted) = 0;
  virtual quint32 recno() const = 0;          // record of the current entry, 0 when none
  virtual QByteArray currentKey() const = 0;  // text form of the current entry's key

  virtual bool verify(QString* error) = 0;  // full structural check
  virtual bool sync() = 0;                  // what was written is on the disk
  virtual qint64 count() = 0;               // number of entries, -1 on failure
  virtual QString errorText() const = 0;    // German text of the last failure, empty when none
};

// A bulk build in two steps, for builds of several tags at once. prepare()
// sorts the keys and writes the new file beside path: nothing visible changes
// and it may run in a worker thread. commit() renames the file over path and
// opens it. A prepared file that is not committed is removed with the object.
class PreparedTagFile {
public:
  PreparedTagFile() = default;
  PreparedTagFile(PreparedTagFile&& other) noexcept;
  PreparedTagFile& operator=(PreparedTagFile&& other) noexcept;
  PreparedTagFile(const PreparedTagFile&) = delete;
  PreparedTagFile& operator=(const PreparedTagFile&) = delete;
  ~PreparedTagFile();

  static PreparedTagFile prepare(const QString& path, TagFormat format, const QString& tagName,
                                 const KeyExpression& expression, FlatKeys keys, bool unique);

  bool ok() const { return temp_.valid(); }
  // The file written beside and the name it takes at commit().
  QString tempPath() const { return temp_.path(); }
  QString targetPath() const { return path_; }
  QString error() const { return error_; }  // German text when !ok()
  // Null with a German error text when the rename or the open fails.
  std::unique_ptr<TagFile> commit(QString* error);
  void discard();

private:
  friend class TagFile;
  // From keys already in their disk form.
  static PreparedTagFile prepareDisk(const QString& path, TagFormat format, const QString& tagName,
                                     const KeyExpression& expression, std::unique_ptr<char[]> disk, qint64 count,
                                     std::vector<quint32> recnos, bool unique);

  QString path_;
  detail::BesideFile temp_;
  QString error_;
  TagFormat format_ = TagFormat::Ntx;
};

// Extension of the tag files of a format, with the dot: ".NTX" or ".CDX".
QString tagExtension(TagFormat format);

// Tests: the memory of the tags opened from now on, in bytes: the pages kept
// as read and the nodes decoded for changes (0 and 0: the usual 32 MB and
// 8 MB). Small figures make the searches and changes read their pages again.
void setTagMemory(qint64 pageBytes, qint64 nodeBytes);
// Tests: the searches go over decoded nodes as changes do, instead of reading
// the entries where they stand on the pages (the two must agree).
void setTagReadsDecoded(bool decoded);

// Tests: a fault planted in one tag insert, to show what a failure at each
// step of a change leaves behind. The insert number `nth` from now on (0: the
// next one, on any tag file of the process) fails at `step`: Lock before the
// tag's write lock is taken, Change with the lock held before anything is
// written, Written after the entry is in the file and the lock let go. The
// fault is an allocation failure (std::bad_alloc is thrown), a write error
// (EIO) or a refused lock; the insert answers false with the matching German
// text for the last two. nth < 0 plants nothing.
enum class TagFaultStep { Lock, Change, Written };
enum class TagFault { OutOfMemory, WriteError, LockRefused };
void setTagInsertFaultForTests(int nth, TagFaultStep step, TagFault fault);

} // namespace qv::xbase
