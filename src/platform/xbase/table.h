#pragma once
// A dBASE table: DBF file, its memo file (DBT under DBFNTX, FPT under DBFCDX)
// and the index tags opened on it (one NTX or CDX file per tag).
//
// Sharing between processes follows the xBase rules:
//  - shared or exclusive open (see filelock.h for the lock offsets);
//  - in a shared table, a field put needs the record lock of that record or the
//    file lock; appendBlank takes the append lock itself;
//  - pack and zap need exclusive use; new content is written beside the file
//    and renamed over it, so no other open file is ever truncated;
//  - every write goes to the file at once; a record is read from the file when
//    the table is positioned with goTo/goTop/goBottom/seek, when a lock is
//    granted, and on skip(0). A forward walk reads ahead in blocks: in record
//    order the records, in a tag's order the tag's entries (what others change
//    in the tag shows from the next block on), and with setTagReadAhead the
//    records of those entries too (what others write into them likewise).
// The memo file's format follows the header's version byte (0x83 DBT as
// Clipper writes it, 0x8B dBASE IV DBT, 0xF5/0x30 FPT); new tables get 0x83 +
// DBT under DBFNTX, 0xF5 + FPT under DBFCDX, 0x03 without memo fields. The
// driver also chooses the tag format (NTX/CDX) and the lock offsets.
// An exclusive read-only open of a file without write permission can only take
// the shared open lock, so it does not keep other readers out.
// Operations answer a result; the German error text of the last failure is
// in lastError().
#include "platform/base/codepage.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/filelock.h"
#include "platform/xbase/memofile.h"
#include "platform/xbase/record.h"
#include "platform/xbase/writeguard.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qv::os {
class Folder;
} // namespace qv::os

namespace qv::xbase {

class MemoFile;
class TagFile;
class KeyExpression;
namespace detail {
class BesideFile;
}

enum class Driver { Ntx, Cdx };

// "DBFNTX", "DBFCDX".
QString driverName(Driver driver);
// "DBFNTX" and "DBFCDX" (without regard to case); "DBFMDX" (dBASE IV) reads
// like DBFNTX, its memo being a DBT file. Unknown names answer nullopt.
std::optional<Driver> driverFromName(const QString& name);
QString memoExtension(Driver driver);  // ".DBT" / ".FPT"
QString tagExtension(Driver driver);   // ".NTX" / ".CDX"

// The file that exists under path, found without regard to case of its name
// and of its folders (data paths come from Windows); path itself when none
// exists.
QString findFileNoCase(const QString& path);

// A program stopped while it wrote a new table, memo or tag file beside the
// one it was to replace (pack, zap, create, tag builds, restructuring) leaves
// that file behind as "<name>.~" and six hex digits; the file it was to
// replace is whole. Removes such files in folder whose <name> is one of names
// (without regard to case) that no writer still marks as its own and that
// this user's private record proves a file of an ended run of his
// (detail::BesideFile records each one before it is filled): owning a file
// proves nothing, so another user's leftovers, and a file of the user's put
// under such a name by someone else, stay. Answers the names removed. The
// caller holds the tables the names belong to exclusively, so that no one
// builds their files meanwhile.
QStringList removeLeftoverFiles(const QString& folder, const QStringList& names);
// The names in folder that have the pattern of such a file beside one of the
// names, whoever holds them; nothing is removed.
QStringList leftoverFiles(const QString& folder, const QStringList& names);

// A file written beside the one it is to replace and not yet in its place
// (Table::writeRestructuredBeside): open, and so marked as being written,
// while this object holds it; removed with the object unless put in place.
struct BesideFile {
  BesideFile();
  ~BesideFile();
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;
  // Renames the file over the table it was written beside, in the folder it
  // was made in; false (the file kept) when that fails.
  bool putInPlace();
  // Removes the file, when its name still leads to it, and closes it.
  void discard();
  // Its path (for opening it to check and for boxes) and its descriptor;
  // empty and -1 when there is none.
  QString path() const;
  int fd() const;
  std::unique_ptr<detail::BesideFile> held;  // the file in its folder
};

struct OpenOptions {
  Driver driver = Driver::Cdx;
  bool exclusive = false;
  bool readOnly = false;
  // A read-only table without a code-page mark (byte 29 is 0, as spreadsheet
  // programs write it) is read as UTF-8 when every byte above 127 in its
  // character fields belongs to a UTF-8 sequence; otherwise in OEM 850 or
  // Windows-1252, whichever reading of all its character fields gives the
  // more plausible German text (base::CodePageVote::winner), or in the page
  // unmarkedAs names (the clerk's choice where the texts did not decide).
  bool detectUtf8 = false;
  std::optional<qv::base::CodePage> unmarkedAs;
};

// How appendFrom and putFrom take values over from another table.
struct CopyOptions {
  // The decimal point of numbers written into character fields.
  QChar decimalPoint = QChar(u'.');
  // A text on its way into a character field (width its length) or a memo
  // field (width 0): answers the text to store. Empty: the text as read.
  std::function<QString(quint32 sourceRecord, const QString& field, const QString& text, int width)> text;
  // Opens the source of appendFrom with OpenOptions::detectUtf8 and unmarkedAs.
  bool detectUtf8 = false;
  std::optional<qv::base::CodePage> unmarkedAs;
  // A memo text is copied piece by piece, each of at most memoPiece bytes of
  // the source, from the source's memo file straight into the target's: the
  // memory a copy takes stays within a few pieces, however long the text.
  // text is called once for each piece (width 0), memoDone after the last
  // piece of a memo field with the characters stored and whether the source
  // text had no end and was cut (kMemoMaxBytes).
  qint64 memoPiece = qint64(1) << 20;
  std::function<void(quint32 sourceRecord, const QString& field, qint64 characters, bool cut)> memoDone;
};

// Per-record step of a tag build or a long copy: (done, total) -> false cancels.
using ProgressStep = std::function<bool(qint64 done, qint64 total)>;

// One tag of a build: the tag file (without or with extension; the tag is
// named after the file), its key expression, and whether it keeps only the
// first record of each key.
struct TagDefinition {
  QString tagPath;
  QString keyExpression;
  bool unique = false;
};

// A numeric field of the tables called tableName (their file's base name,
// without regard to case) that holds the number of another record of the
// same table: a pack renumbers it along with the records (0 where the record
// it names is packed away), in the same new file, so that the link names the
// same record before and after the pack and never another one. An empty
// field takes the entry back.
void setRecordLinkField(const QString& tableName, const QString& field);
// The record link field registered for the table file at path; empty when none.
QString recordLinkFieldOf(const QString& path);

class Table final : public RecordSource {
public:
  ~Table() override;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens path (with ".DBF" or without extension). Null on failure, with a
  // German text in error: missing file, in use (exclusive conflict), damaged.
  static std::shared_ptr<Table> open(const QString& path, const OpenOptions& options, QString* error = nullptr);
  // The same with the memo file memoPath instead of the one named like the
  // table (a table file written by writeRestructured, before it takes the name).
  static std::shared_ptr<Table> openWithMemo(const QString& path, const OpenOptions& options, const QString& memoPath,
                                             QString* error = nullptr);
  // Creates an empty table (".DBF" added when the name has no extension) with
  // the memo file when fields include a memo, replacing existing files of the
  // same names unless another program has them open. Code page mark from cp.
  static bool create(const QString& path, const QVector<FieldDef>& fields, Driver driver, QString* error = nullptr,
                     qv::base::CodePage cp = qv::base::CodePage::Oem850);
  // A new, empty table name (".DBF" added when the name has no extension)
  // with its memo file, made in the held folder (never over anything that
  // stands there) and opened there with options: the table is reached by its
  // descriptors, whatever becomes of the folder's name meanwhile.
  static std::shared_ptr<Table> createIn(const os::Folder& folder, const QString& name, const QVector<FieldDef>& fields,
                                         const OpenOptions& options, QString* error = nullptr,
                                         qv::base::CodePage cp = qv::base::CodePage::Oem850);
  // The DBF file name that path names (".DBF" added when there is no extension).
  static QString dbfPathOf(const QString& path);
  // Whether table objects opened from now on hide deleted records (the
  // program-wide switch; each object can still change its own filter).
  static void setHideDeletedDefault(bool hide);
  static bool hideDeletedDefault();

  // Closes files and tags and releases every lock. Idempotent.
  void close();
  bool isOpen() const { return fd_ >= 0; }
  QString path() const { return path_; }
  Driver driver() const { return driver_; }
  bool isExclusive() const { return exclusive_; }
  bool isReadOnly() const { return readOnly_; }
  // The open table file itself (-1 when closed), for questions of trust
  // asked of the very file the table writes (os/trust.h); never closed or
  // moved by the caller.
  int fileDescriptor() const { return fd_; }
  // What was written into the table, its memo file and its open tags is on
  // the disk (the journal's record steps before the journal goes).
  bool syncToDisk();
  QString lastError() const { return error_; }
  // What the last failure met: the source's note itself (damaged or
  // unreadable: another record may still be taken), memory running out, or
  // anything else (a full disk, a lock).
  enum class Failure { Other, SourceNote, Memory };
  Failure lastFailure() const { return failure_; }

  // Structure
  int fieldCount() const { return int(fields_.size()); }
  QVector<FieldDef> fields() const;
  quint8 versionByte() const { return header_.version; }
  int recordLength() const { return header_.recordLength; }  // bytes of a record, deletion mark included
  QDate lastUpdate();                       // read from the header
  bool isAnsi() const { return codePage_ == qv::base::CodePage::Ansi1252; }
  // The texts are read as UTF-8 (OpenOptions::detectUtf8 found them so).
  bool textIsUtf8() const { return utf8Text_; }
  // The vote over the texts of a table without a mark whose texts are no
  // UTF-8 and hold bytes above 127 (OpenOptions::detectUtf8); null otherwise.
  const qv::base::CodePageVote* unmarkedVote() const { return judged_ ? &vote_ : nullptr; }
  bool hasMemo() const { return memo_ != nullptr; }

  // RecordSource
  int fieldIndex(const QString& name) const override;
  FieldDef fieldDef(int index) const override;
  QByteArray rawField(int index) const override;
  // The field's bytes in the current record without a copy; valid until the
  // table is positioned again (a walk over many records reads them so).
  QByteArrayView rawFieldView(int index) const;
  qv::base::CodePage codePage() const override { return codePage_; }

  // Navigation. In the order of the controlling tag when one is set, else in
  // record order; records hidden by the deleted filter or the filter are passed.
  // Reaching an end is no failure; a tag that cannot be read (damaged while
  // open) is: false with the reason in lastError(), at eof. seek likewise.
  bool goTop();
  bool goBottom();
  bool skip(qint64 count = 1);
  bool goTo(quint32 recno);                 // any record, filters not applied; beyond the end: eof
  // goTo for records visited in ascending record order: the records are read
  // ahead in blocks (one read serves the following records) instead of one by one.
  bool goToAscending(quint32 recno);
  // Reads of many records without moving the table: each record is handed to
  // visit as its bytes (deletion mark first; a field by fieldIn), read in
  // blocks and not copied further. forEachRecord visits
  // every record from 1 to the count in the file, deleted ones included, no
  // filter applied; readRecords the records of an ascending list of numbers
  // (position in the list, bytes), one block for neighbours, one read per
  // record far apart; numbers beyond the end are left out. visit answers false
  // to stop; false when a read failed (lastError tells) or visit stopped.
  // A list read in parts may have visited records after the one that stopped.
  using RecordVisit = std::function<bool(quint32 recno, QByteArrayView record)>;
  // With workers above 1 the records are read in that many parts side by side
  // and visit is called from their threads (never twice for one record).
  bool forEachRecord(const RecordVisit& visit, int workers = 0);
  // With workers above 1 the list is read in that many parts side by side, and
  // visit is called from their threads (never twice for one position at once).
  // gap above 0: two wanted records share a block read only while fewer than
  // gap records lie between them (a sparse list then reads record by record
  // instead of whole blocks of records it does not want).
  bool readRecords(const QVector<quint32>& ascending, const std::function<bool(qsizetype at, QByteArrayView record)>& visit,
                   int workers = 0, quint32 gap = 0);
  // A field of the bytes of a record that forEachRecord or readRecords handed over.
  QByteArrayView fieldIn(QByteArrayView record, int index) const;
  // goTo(recno) with the bytes of that record as forEachRecord or readRecords
  // (of this table or another handle on its file) handed them over, instead
  // of a read; bytes not of a record's length: goTo itself.
  bool goToWith(quint32 recno, QByteArrayView record);
  // A forward walk in a tag's order (skip, and goTop's first record) reads
  // the records of the next entries together, in blocks of growing length
  // (up to 1,024): handed to the kernel's read ring in one call (see
  // batchread.h), or where there is none sorted by number, neighbours in one
  // read, the rest side by side on a few threads. A walk that visits every
  // tenth record of a large table then costs a fraction of one read per
  // record. Off by default.
  void setTagReadAhead(bool on);
  bool hasFilter() const { return bool(filter_); }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  quint32 recNo() const { return recno_; }
  quint32 recCount();                       // including deleted records; read from the file
  // The whole records the file holds after its header (an end-of-file mark
  // not counted): more than recCount when the header counts too few, as a
  // program that wrote the file and not its header leaves it.
  quint32 recordsInFile() const;
  bool deleted() const;
  void setDeletedFilter(bool hideDeleted) { hideDeleted_ = hideDeleted; }
  bool deletedFilter() const { return hideDeleted_; }
  void setFilter(std::function<bool(const Table&)> filter) { filter_ = std::move(filter); }
  void clearFilter() { filter_ = nullptr; }

  // Field values of the current record (blank at eof). Names without regard to case.
  QString getString(int index) const;       // text as stored (C: padded), memo: its text
  QString getString(const QString& name) const;
  double getNumber(int index) const;
  double getNumber(const QString& name) const;
  QDate getDate(int index) const;
  QDate getDate(const QString& name) const;
  bool getLogical(int index) const;
  bool getLogical(const QString& name) const;
  // The length in bytes of the memo text of field index in the current record
  // as stored (0 for an empty memo): nullopt when the text cannot be read whole
  // (a DBT text without end mark up to the end of its file, which getString
  // reads only up to kMemoMaxBytes, or a damaged pointer).
  std::optional<qint64> memoStoredLength(int index) const;
  // The memo text of the memo field index in the current record, read once:
  // nullopt when it cannot be read whole (as memoStoredLength tells).
  std::optional<QString> wholeMemoText(int index) const;
  // The value by type: C/M QString, N/F/I/Y/B double, D QDate, L bool.
  QVariant get(int index) const;
  QVariant get(const QString& name) const;

  // Puts: texts padded or cut to the width, numbers rounded to the decimals (a
  // number that does not fit fails), memo texts of any length. Fail without a
  // lock in a shared table, when read-only, at eof, or for an unknown field.
  bool putString(int index, const QString& value);
  bool putString(const QString& name, const QString& value);
  bool putNumber(int index, double value);
  bool putNumber(const QString& name, double value);
  bool putDate(int index, const QDate& value);
  bool putDate(const QString& name, const QDate& value);
  bool putLogical(int index, bool value);
  bool putLogical(const QString& name, bool value);
  bool put(int index, const QVariant& value);   // by the value's type
  bool put(const QString& name, const QVariant& value);

  // Records
  bool appendBlank();                        // new record becomes current; no lock stays
  // A new record filled whole before it is written: fill puts its values
  // into a blank record in memory (reads see them, nothing reaches the file;
  // memo texts go to new memo blocks), then the record, the header's count
  // and the keys of every open tag are appended together under the append
  // lock, or, when any of it cannot be written (a full disk), nothing of it
  // stays: no record, no bytes past the count, no key. fill answering false
  // appends nothing. The new record is current afterwards; no lock stays.
  bool appendWith(const std::function<bool(Table&)>& fill);
  // The change of the current record in one write: change puts its values
  // into the record in memory (reads see them, nothing reaches the file; memo
  // texts go to new memo blocks), then the record is written whole in one
  // write under the caller's lock and the keys of every open tag follow. change
  // answering false (or leaving the record) writes nothing and puts the
  // record back as it was (goTo to the record itself keeps the changes made so
  // far and is no leaving). Needs the lock a put needs. Called inside
  // appendWith's fill or another updateWith, change is part of that write.
  bool updateWith(const std::function<bool(Table&)>& change);
  // Whether puts go into the record in memory only (inside appendWith or updateWith).
  bool isBuildingRecord() const { return staging_ || updating_; }
  // The current record's bytes as they stand (the deleted mark first).
  QByteArray recordImage() const { return record_; }
  // The record change would make, computed and not written: *before and
  // *after are the current record's bytes without and with change's puts
  // (memo texts go to new memo blocks, which nothing points to until the
  // record is written). The record stays as it was. Needs the lock a put needs.
  bool stageUpdate(const std::function<bool(Table&)>& change, QByteArray* before, QByteArray* after);
  // The new record appendWith's fill would append, computed and not appended
  // (memo texts go to new memo blocks). The current record stays current.
  bool stageAppend(const std::function<bool(Table&)>& fill, QByteArray* image);
  // Shadow writes: from beginShadowWrites on, every record write (puts,
  // updateWith, deleteRecord; not appends) goes into memory only, reads of
  // those records see it, and no key is written; endShadowWrites answers the
  // records so written (number and whole bytes) and forgets them, the file
  // and the tags unchanged, so that a run that reads what it wrote (a chain
  // check) can be written afterwards as one noted change.
  void beginShadowWrites();
  std::map<quint32, QByteArray> endShadowWrites();
  // Between suspendShadowWrites and resumeShadowWrites a record the shadow
  // does not hold is written to the file and its keys to the tags, as
  // without shadow writes (one the shadow holds refuses the write); the
  // shadow's records stay as they are.
  void suspendShadowWrites();
  bool shadowWritesActive() const { return shadowing_; }
  void resumeShadowWrites();
  // Writes the bytes of one field as they stand (index -1: the deleted
  // mark); the length must be the field's. Inside updateWith or appendWith
  // it is part of that record's write.
  bool putRaw(int index, const QByteArray& bytes);
  bool deleteRecord();                       // needs a lock like a put
  bool recall();
  bool pack();                               // exclusive use; renumbers, rebuilds open tags
  // pack() that also builds the given tags of the packed table (besides the
  // open ones) in the same walk. The new table file and the tag files are
  // written and synced side by side; the table file replaces the old one
  // first, then `packed` runs, then the tag files replace theirs (a tag file is
  // never put beside a table it was not built from). *tablePacked: whether the
  // table file was replaced (the tags may still have failed).
  bool packAndCreateTags(const std::vector<TagDefinition>& tags, const ProgressStep& step = {},
                         const std::function<void()>& packed = {}, bool* tablePacked = nullptr);
  bool zap();                                // exclusive use; empties table, memo and open tags
  // Appends every record of another table (fields matched by name, type-converted);
  // records deleted there stay deleted here. Needs the file lock in a shared table
  // or exclusive use.
  // A number goes into a character field with as many of its decimals as the
  // field can hold; one whose whole part does not fit fails with a message.
  bool appendFrom(const QString& sourcePath, Driver sourceDriver, const CopyOptions& options = {});
  // Puts field srcIndex of src's current record into field index of the
  // current record, converted as appendFrom converts it.
  bool putFrom(int index, const Table& src, int srcIndex, const CopyOptions& options = {});
  // Writes the records (deleted filter and filter applied) sorted by the named
  // fields into a new table with this structure; "NAME/D" sorts descending.
  bool sortTo(const QString& targetPath, const QStringList& sortFields, Driver targetDriver);
  bool copyStructure(const QString& targetPath, Driver targetDriver);
  // Writes the records named in recnos, in that order and leaving out those
  // marked deleted, into a new table file targetDbf with the structure fields
  // (fields taken by name and converted like appendFrom). Its memo fields keep
  // pointing into this table's memo file, so that renaming targetDbf over this
  // table's file is the whole swap; a table without memo file gets no memo
  // fields filled. A value that does not fit its new field (a text longer
  // than the field, a number too wide) fails, naming the record and the field
  // in failedRecord and failedField. step is called once per record written.
  bool writeRestructured(const QString& targetDbf, const QVector<FieldDef>& fields, const std::vector<quint32>& recnos,
                         const ProgressStep& step = {}, quint32* failedRecord = nullptr, QString* failedField = nullptr);
  // writeRestructured into a new file beside this table's own file
  // ("<table>.~xxxxxx", made new by this call, never a name someone else
  // made), left there under that name and held open, so marked as being
  // written, in *beside: the caller checks it and puts it in the table's
  // place while it holds the table exclusively.
  bool writeRestructuredBeside(BesideFile* beside, const QVector<FieldDef>& fields, const std::vector<quint32>& recnos,
                               const ProgressStep& step = {}, quint32* failedRecord = nullptr, QString* failedField = nullptr);
  // The memo file of the table (empty when it has none).
  QString memoPath() const { return memo_ ? memoPath_ : QString(); }

  // Locks (see filelock.h). Record locks add up; unlock releases them all.
  bool lockRecord(quint32 recno = 0);        // 0: the current record
  bool lockFile();
  void unlock();
  bool isFileLocked() const { return fileLocked_; }
  bool isRecordLocked(quint32 recno) const { return recordLocks_.count(recno) > 0; }
  // The guard's refusal of a write of record recno (0: the current one); empty: free.
  QString writeRefused(quint32 recno = 0) const;
  // What the guard keeps for this table while it is open.
  std::any& guardCache() const { return guardCache_; }

  // Tags. tagPath names the tag file without or with extension; the driver's
  // extension is added. The tag is named after the file.
  // createTag builds one tag and makes it the controlling one.
  bool createTag(const QString& tagPath, const QString& keyExpression, const ProgressStep& step = {}, bool unique = false);
  // Builds several tags in one walk over the table: the step is called once
  // per record, on the calling thread; then the files are sorted and written
  // side by side (in worker threads), each beside its old file, and renamed
  // over them only when all are written, so a cancelled build or one that
  // fails while reading, sorting or writing changes no tag file. The tags are
  // opened like createTag's, the last one controlling; should a rename fail,
  // the tags put in place before it are open and the call answers false.
  bool createTags(const std::vector<TagDefinition>& tags, const ProgressStep& step = {});
  bool openTag(const QString& tagPath);      // a tag already open under that name is kept
  // Tag files that the table keeps current for its own writes but reads by
  // none of its moves: each is opened as openTag does (and so checked whole)
  // only when the table is first written, not before; a file that does not
  // open then is left out, and the order stays as it is.
  void openTagsAtFirstWrite(const QStringList& tagPaths);
  bool setOrder(const QString& tagName);     // empty: record order
  QString order() const;
  QStringList tagNames() const;
  void closeTags();
  // Seeks in the controlling tag: a key shorter than the tag's key matches on
  // its length. Not found: eof (softSeek: the next greater key). found() tells.
  bool seek(const QString& key, bool softSeek = false);
  bool seekRaw(const QByteArray& key, bool softSeek = false);
  bool found() const { return found_; }
  // The key of the current record in the controlling tag.
  QByteArray currentKey() const;

private:
  // Fills a blank record buffer through fill, as a record about to be
  // appended (not at any record); answers fill's answer.
  bool fillBlank(const std::function<bool(Table&)>& fill);
  Table();
  // The table open as fd (file names it; its memo file memoPath, or with
  // memoFd >= 0 the one open as memoFd), taken over with options.
  static std::shared_ptr<Table> openOn(int fd, bool writableFd, const QString& file, const OpenOptions& options,
                                       const QString& memoPath, int memoFd, QString* error);
  struct Tag;
  class RawRecord;

  bool fail(const QString& text) const;
  // The same for memory that could not be had (lastFailure() is Memory).
  bool failMemory(const QString& text) const;
  bool ensureOpen() const;
  bool ensureWritable(bool needLock);
  bool readHeaderCount(quint32* count);
  bool load(quint32 recno, bool fresh);
  // load(recno, true) in a forward walk of the tag with setTagReadAhead: from
  // the records read ahead, reading the next block when recno is not the next
  // of them.
  bool loadWalked(Tag* tag, quint32 recno);
  bool readWalkAhead(Tag* tag, quint32 recno);
  // Forgets every record read ahead (a positioning, a lock, another file);
  // dropWalkAhead only those of a walk in a tag's order.
  void dropReadAhead();
  void dropWalkAhead();
  void loadEof();
  bool visible();
  bool goEnd(int direction);
  quint32 visibleFrom(Tag* tag, quint32 r, int direction);
  bool tagFailed(const Tag& tag);
  enum class Step { Moved, End, Failed };
  Step skipOne(int direction);
  bool tagSync();
  // The stored bytes of the memo of memo field index in the current record:
  // empty where there is none, nullopt where they cannot be read whole.
  std::optional<QByteArray> wholeMemoBytes(int index) const;
  bool writeField(int index, const QByteArray& bytes);
  bool writeRecord(quint32 recno, const QByteArray& record);
  bool putMemo(int index, const QString& text);
  std::optional<QByteArray> readRecordRaw(quint32 recno);
  QByteArray blankRecord() const;
  void touchHeader();
  std::vector<QByteArray> keysOf(const QByteArray& record) const;
  void updateTags(const std::vector<QByteArray>& before, const std::vector<QByteArray>& after, quint32 recno);
  bool rebuildOpenTags();
  bool buildTags(const std::vector<Tag*>& tags, const ProgressStep& step);
  // The parts of a bulk tag build: the tags of definitions, the key writers
  // and buffers for a walk over total records, the tag files prepared from
  // the keys (side by side) and put in place once beforeCommit (when given)
  // agrees, and the new tags taken into the open ones.
  struct KeyBuild;
  bool compileTags(const std::vector<TagDefinition>& definitions, std::vector<std::unique_ptr<Tag>>* built);
  bool startKeys(const std::vector<Tag*>& tags, quint32 total, KeyBuild* build);
  bool finishTags(const std::vector<Tag*>& tags, KeyBuild& build, const std::function<bool()>& beforeCommit);
  void adoptTags(std::vector<std::unique_ptr<Tag>>& built);
  bool replaceFiles(const std::function<bool(int fd)>& writeContent, bool newMemo, quint32 newCount);
  // Puts the new table file (written and synced beside, open) in the
  // table's place; false (tmp removed) when it cannot be.
  bool putInPlace(detail::BesideFile& tmp, quint32 newCount);
  bool scan(const std::function<bool(quint32 recno, const QByteArray& record)>& visit);
  bool writeRestructuredTo(const QString& targetDbf, BesideFile* besideOut, const QVector<FieldDef>& fields,
                           const std::vector<quint32>& recnos, const ProgressStep& step, quint32* failedRecord,
                           QString* failedField);
  QString memoText(int index, const QByteArray& record) const;
  // The value of a field of the record as text (a memo's text for a memo
  // field); nullopt when the memo cannot be read (error set).
  std::optional<QString> fieldText(int index, const QByteArray& record) const;
  // A record of src in this table's layout: this table's field i takes src's
  // field map[i] (-1: left blank), its value converted; memo texts are written
  // to this table's memo file. False with the error set when a value does not
  // fit or a memo cannot be read or written.
  // The memo field srcIndex of srcRec copied piece by piece into this
  // table's memo file (CopyOptions::memoPiece); its first block, 0 for an
  // empty text. A failure, an allocation failure too, leaves nothing in the
  // memo file and names the source's record and field.
  std::optional<quint32> copyMemo(const Table& src, int srcIndex, const QByteArray& srcRec, quint32 srcRecno,
                                  const QString& field, const CopyOptions& options);
  bool convertRecord(const Table& src, quint32 srcRecno, const QByteArray& srcRec, const std::vector<int>& map, QByteArray* out,
                     const CopyOptions& options = {});
  QString textAt(const FieldLayout& f, const QByteArray& raw) const;  // a non-memo field's text in this table's code
  bool detectUtf8Text(const std::optional<qv::base::CodePage>& unmarkedAs);
  // keyed: the record's keys go into the open tags under the same lock; a
  // record or key that cannot be written takes back everything appended.
  // An allocation failure at any step is answered like a write failure, after
  // the same take-back.
  bool appendRecord(const QByteArray& record, quint32* recnoOut, bool keyed = false);
  bool appendRecordWhole(const QByteArray& record, quint32* recnoOut, bool keyed);
  Tag* controlling() const;

  int fd_ = -1;
  QString path_;
  Driver driver_ = Driver::Cdx;
  bool exclusive_ = false, readOnly_ = false;
  LockLayout locks_;
  DbfHeader header_;
  QVector<FieldLayout> fields_;
  std::map<QString, int> byName_;
  qv::base::CodePage codePage_ = qv::base::CodePage::Oem850;
  qv::base::CodePageVote vote_;
  bool judged_ = false;
  bool utf8Text_ = false;
  std::unique_ptr<MemoFile> memo_;
  QString memoPath_;
  MemoKind memoKind_ = MemoKind::Fpt;

  quint32 count_ = 0;      // last record count read from the header
  // An exclusive table's length after its last append, while that append
  // ended the file (its records, then the end mark alone): the next append
  // takes the count and the end as held instead of reading them. -1: read.
  qint64 heldEnd_ = -1;
  quint32 recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  QByteArray record_;      // current record (a blank record at eof)
  mutable QByteArray blank_;  // a blank record, built once (blankRecord)
  QByteArray ahead_;       // read-ahead block
  quint32 aheadFirst_ = 0, aheadCount_ = 0;
  // Records read ahead in a tag's order (setTagReadAhead): their numbers in
  // the tag's order, their bytes in the same order (walkRead_: whether read),
  // the next one expected, the length of the last block.
  bool tagReadAhead_ = false;
  std::vector<quint32> walkRecnos_;
  QByteArray walkBytes_;
  std::vector<char> walkRead_;
  size_t walkNext_ = 0, walkBlock_ = 0;
  bool headerTouched_ = false;
  bool shadowing_ = false;  // beginShadowWrites: record writes go to shadow_
  std::map<quint32, QByteArray> shadow_;
  bool staging_ = false;   // appendWith's fill: puts change record_ only
  bool updating_ = false;  // updateWith's change: puts change record_ only

  bool hideDeleted_ = false;
  std::function<bool(const Table&)> filter_;
  mutable std::any guardCache_;

  bool fileLocked_ = false;
  std::set<quint32> recordLocks_;

  std::vector<std::unique_ptr<Tag>> tags_;
  QStringList tagsAtFirstWrite_;
  int order_ = -1;
  bool tagSynced_ = false;

  mutable QString error_;
  mutable Failure failure_ = Failure::Other;
};

namespace detail {
// Tests: the records a walk in a tag's order (setTagReadAhead) had to read on
// their own because its block read left them out, counted over all tables.
quint64 walkRecordsReadAloneForTests();
// Tests: told the path of each table whose files syncToDisk() synced.
void setTableSyncedForTests(std::function<void(const QString& path)> hook);
} // namespace detail

} // namespace qv::xbase
