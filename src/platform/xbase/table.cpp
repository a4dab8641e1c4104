#include "platform/xbase/table.h"

#include "platform/base/clock.h"
#include "platform/base/number.h"
#include "platform/base/threads.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/batchread.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/memofile.h"
#include "platform/xbase/swapnote.h"
#include "platform/xbase/tagfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <utility>
#include <limits>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <new>
#include <atomic>
#include <future>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::xbase {

namespace {
// The tag files the last bulk build of this thread wrote beside their names,
// for the note of a pack's swap (finishTags hands them to the pack's table step).
std::vector<BesideMove>& preparedTagMoves() {
  thread_local std::vector<BesideMove> moves;
  return moves;
}
thread_local const SwapNoteScope* tCurrentNote = nullptr;
} // namespace

SwapNoteScope::SwapNoteScope(std::function<bool(const std::vector<BesideMove>&)> beforeSwap, std::function<void(const QString&)> tagPut)
    : beforeSwap_(std::move(beforeSwap)), tagPut_(std::move(tagPut)), outer_(tCurrentNote) {
  tCurrentNote = this;
}
SwapNoteScope::~SwapNoteScope() { tCurrentNote = outer_; }
const SwapNoteScope* SwapNoteScope::current() { return tCurrentNote; }

using qv::base::CodePage;

namespace {

using detail::preadAll;
using detail::preadSome;
using detail::pwriteAll;
using os::fileSize;
using detail::modeForTarget;
using detail::unlessRefused;

constexpr qint64 kReadAheadBytes = 64 * 1024;
// A walk in a tag's order with setTagReadAhead: the records of the first 16
// entries, then of twice as many each time up to 1,024, read through the
// kernel's read ring; without it on up to four threads, two records sharing
// one read while fewer than 16 KB lie between them.
constexpr size_t kWalkFirst = 16, kWalkMax = 1024;
constexpr int kWalkWorkers = 4;
constexpr qint64 kWalkSharedReadBytes = 16 * 1024;

// The buffer of a walk's records outlives its table object (the lists open
// the table for every listing): a fresh one of megabytes would come from the
// system page by page, zeroed, on every listing. One is kept per thread, up
// to 8 MB.
constexpr qint64 kWalkKeptBytes = qint64(8) << 20;
QByteArray& spareWalkBuffer() {
  thread_local QByteArray spare;
  return spare;
}
constexpr qint64 kScanBytes = 1024 * 1024;

// "<what> kann nicht angelegt werden (<why>)." for a new file that could not
// be made: a full disk is named as such; without an error number, no cause.
QString notMade(const QString& what, int err) {
  return what + QStringLiteral(" kann nicht angelegt werden") +
         (err != 0 ? QStringLiteral(" (%1).").arg(os::writeFailure(err)) : QStringLiteral("."));
}

// Writes a new file beside target (the writer fills the open descriptor,
// which stays open); false, with nothing left beside, on failure.
bool writeBeside(detail::BesideFile& beside, const QString& target, const std::function<bool(int fd)>& writer, mode_t mode) {
  if (!beside.make(target, mode)) return false;
  ::fchmod(beside.fd(), mode);
  if (!writer(beside.fd()) || ::fsync(beside.fd()) != 0) {
    const int why = errno;  // the caller's message names it
    ::close(beside.fd());
    beside.remove();
    errno = why;
    return false;
  }
  return true;
}

bool writeBeside(detail::BesideFile& beside, const QString& target, const QByteArray& content, mode_t mode) {
  return writeBeside(beside, target, [&content](int fd) { return pwriteAll(fd, content, 0); }, mode);
}

// Closes the last descriptor of a replaced file in a worker: that gives back
// the old file's space and cached pages (tens of milliseconds for a large
// table), which nothing has to wait for.
void closeAside(int fd) {
  std::thread closer = base::startThread([fd] { ::close(fd); });
  if (closer.joinable()) closer.detach();
  else ::close(fd);  // no thread to be had
}

MemoKind memoKindFor(quint8 version, Driver driver) {
  return memoKindOfVersion(version).value_or(driver == Driver::Ntx ? MemoKind::Dbt3 : MemoKind::Fpt);
}

QString withExtensionOf(const QString& dbfPath, const QString& upperExt) {
  const QFileInfo fi(dbfPath);
  const bool lower = !fi.suffix().isEmpty() && fi.suffix() == fi.suffix().toLower() && fi.suffix() != fi.suffix().toUpper();
  const QString base = fi.path() + u'/' + fi.completeBaseName();
  return base + (lower ? upperExt.toLower() : upperExt);
}

} // namespace

// ---- names ------------------------------------------------------------------

QString driverName(Driver driver) { return driver == Driver::Ntx ? QStringLiteral("DBFNTX") : QStringLiteral("DBFCDX"); }

std::optional<Driver> driverFromName(const QString& name) {
  const QString n = name.trimmed().toUpper();
  if (n == u"DBFNTX" || n == u"DBFMDX") return Driver::Ntx;
  if (n == u"DBFCDX") return Driver::Cdx;
  return std::nullopt;
}

QString memoExtension(Driver driver) { return driver == Driver::Ntx ? QStringLiteral(".DBT") : QStringLiteral(".FPT"); }
QString tagExtension(Driver driver) { return driver == Driver::Ntx ? QStringLiteral(".NTX") : QStringLiteral(".CDX"); }

QString findFileNoCase(const QString& path) {
  const QString found = os::findPathNoCase(path);  // folders of the path too
  return found.isEmpty() ? path : found;
}

namespace {
std::atomic<bool> hideDeletedByDefault{false};
} // namespace

void Table::setHideDeletedDefault(bool hide) { hideDeletedByDefault = hide; }
bool Table::hideDeletedDefault() { return hideDeletedByDefault; }

QString Table::dbfPathOf(const QString& path) {
  const QFileInfo fi(path);
  return fi.suffix().isEmpty() ? path + QStringLiteral(".DBF") : path;
}

// ---- record view for key expressions --------------------------------------

class Table::RawRecord : public RecordSource {
public:
  RawRecord(const Table& t, const QByteArray& rec) : t_(t), rec_(rec) {}
  int fieldIndex(const QString& name) const override { return t_.fieldIndex(name); }
  FieldDef fieldDef(int index) const override { return t_.fieldDef(index); }
  QByteArray rawField(int index) const override {
    if (index < 0 || index >= t_.fields_.size()) return QByteArray();
    const FieldLayout& f = t_.fields_[index];
    return rec_.mid(f.offset, f.def.length);
  }
  CodePage codePage() const override { return t_.codePage_; }

private:
  const Table& t_;
  const QByteArray& rec_;
};

struct Table::Tag {
  QString name;
  QString path;
  std::unique_ptr<TagFile> file;
  std::optional<KeyExpression> expr;
  bool unique = false;
};

struct Table::KeyBuild {
  std::vector<RecordKeyWriter> writers;
  std::vector<FlatKeys> keys;
  // The keys of every tag for the record (its bytes) as entry at.
  void add(const char* record, qint64 at) {
    for (size_t k = 0; k < writers.size(); ++k) writers[k].write(record, keys[k].data.get() + at * writers[k].keyLength());
  }
};

// ---- life ------------------------------------------------------------------

Table::Table() = default;
Table::~Table() { close(); }

bool Table::fail(const QString& text) const {
  error_ = text;
  failure_ = Failure::Other;
  return false;
}

bool Table::failMemory(const QString& text) const {
  error_ = text;
  failure_ = Failure::Memory;
  return false;
}

std::shared_ptr<Table> Table::open(const QString& path, const OpenOptions& options, QString* error) {
  return openWithMemo(path, options, QString(), error);
}

std::shared_ptr<Table> Table::openWithMemo(const QString& path, const OpenOptions& options, const QString& memoPath,
                                           QString* error) {
  auto fail = [&](const QString& text) -> std::shared_ptr<Table> {
    if (error) *error = text;
    return nullptr;
  };
  const QString file = findFileNoCase(dbfPathOf(path));
  // Two names of the folder differ only in case: neither is opened, the
  // message names both.
  if (const QString clash = os::lastCaseClash(); !clash.isEmpty()) return fail(clash);
  // Below the data path through the gate: a link at the table's name or on
  // the way to it is refused by name, never followed.
  if (!os::isFilePath(file))
    return fail(unlessRefused(QStringLiteral("Die Datei %1 ist nicht vorhanden.").arg(file)));
  int fd = os::openFile(file, O_RDWR);
  bool writableFd = fd >= 0;
  if (fd < 0 && options.readOnly && (errno == EACCES || errno == EROFS)) fd = os::openFile(file, O_RDONLY);
  if (fd < 0)
    return fail(unlessRefused(
        QStringLiteral("Die Datei %1 kann nicht geöffnet werden (%2).").arg(file, QString::fromLocal8Bit(strerror(errno)))));
  return openOn(fd, writableFd, file, options, memoPath, -1, error);
}

std::shared_ptr<Table> Table::openOn(int fd, bool writableFd, const QString& file, const OpenOptions& options,
                                     const QString& memoPath, int memoFd, QString* error) {
  os::UniqueFd memo(memoFd);
  auto fail = [&](const QString& text) -> std::shared_ptr<Table> {
    if (error) *error = text;
    return nullptr;
  };
  std::shared_ptr<Table> t(new Table);
  t->fd_ = fd;
  t->path_ = file;
  t->driver_ = options.driver;
  t->exclusive_ = options.exclusive;
  t->readOnly_ = options.readOnly;
  t->locks_ = options.driver == Driver::Ntx ? clipperLocks() : foxproLocks();

  const LockKind openKind = options.exclusive && writableFd ? LockKind::Write : LockKind::Read;
  if (!lockRange(fd, LockLayout::kOpenLockOffset, 1, openKind))
    return fail(options.exclusive
                    ? QStringLiteral("Die Datei %1 kann nicht exklusiv geöffnet werden: sie ist von einem anderen Programm geöffnet.").arg(file)
                    : QStringLiteral("Die Datei %1 ist von einem anderen Programm exklusiv geöffnet.").arg(file));

  QString err;
  const QByteArray prefix = preadAll(fd, 0, kHeaderPrefix);
  auto pre = parsePrefix(prefix, &err);
  if (!pre) return fail(QStringLiteral("Die Datei %1 ist keine gültige dBASE-Tabelle: %2").arg(file, err));
  auto header = parseHeader(preadAll(fd, 0, pre->headerLength), &err);
  if (!header) return fail(QStringLiteral("Die Datei %1 ist keine gültige dBASE-Tabelle: %2").arg(file, err));
  const qint64 size = fileSize(fd);
  if (size < qint64(header->headerLength) + qint64(header->recordCount) * header->recordLength)
    return fail(QStringLiteral("Die Tabelle %1 ist beschädigt: laut Dateikopf %2 Sätze, die Datei ist aber zu kurz.")
                    .arg(file)
                    .arg(header->recordCount));
  t->header_ = *header;
  t->fields_ = header->fields;
  for (int i = 0; i < t->fields_.size(); ++i) t->byName_.emplace(t->fields_[i].def.name, i);
  t->codePage_ = codePageOf(header->languageDriver);
  t->count_ = header->recordCount;

  if (hasMemoFields(t->fields_)) {
    t->memoKind_ = memoKindFor(header->version, options.driver);
    const QString ext = t->memoKind_ == MemoKind::Fpt ? QStringLiteral(".FPT") : QStringLiteral(".DBT");
    t->memoPath_ = memoPath.isEmpty() ? findFileNoCase(withExtensionOf(file, ext)) : memoPath;
    if (!memo.valid() && !os::isFilePath(t->memoPath_))
      return fail(unlessRefused(QStringLiteral("Die Memo-Datei %1 zur Tabelle %2 ist nicht vorhanden.").arg(t->memoPath_, file)));
    t->memo_ = MemoFile::open(t->memoPath_, t->memoKind_, !options.readOnly, &err, memo.release());
    if (!t->memo_) return fail(err);
  }
  if (options.detectUtf8 && options.readOnly && header->languageDriver == LanguageDriver::None &&
      !t->detectUtf8Text(options.unmarkedAs))
    return fail(t->error_);
  t->record_ = t->blankRecord();
  t->hideDeleted_ = hideDeletedByDefault;
  t->goTop();
  return t;
}

void Table::close() {
  if (fd_ < 0) return;
  if (guardCache_.has_value() && writeGuard.closed) writeGuard.closed(*this);
  guardCache_.reset();
  dropReadAhead();
  if (walkBytes_.capacity() > 0 && walkBytes_.capacity() <= kWalkKeptBytes) spareWalkBuffer() = std::move(walkBytes_);
  walkBytes_ = QByteArray();
  tags_.clear();
  tagsAtFirstWrite_.clear();
  order_ = -1;
  memo_.reset();
  ::close(fd_);  // releases every lock of this open file
  fd_ = -1;
  heldEnd_ = -1;
  fileLocked_ = false;
  recordLocks_.clear();
  eof_ = bof_ = true;
}

bool Table::ensureOpen() const {
  if (fd_ < 0) return fail(QStringLiteral("Die Tabelle ist nicht geöffnet."));
  return true;
}

bool Table::ensureWritable(bool needLock) {
  if (!ensureOpen()) return false;
  if (readOnly_) return fail(QStringLiteral("Die Tabelle %1 ist nur zum Lesen geöffnet.").arg(path_));
  if (needLock) {
    if (eof_ || recno_ == 0) return fail(QStringLiteral("Es ist kein Satz der Tabelle %1 ausgewählt.").arg(path_));
    if (!exclusive_ && !fileLocked_ && !recordLocks_.count(recno_))
      return fail(QStringLiteral("Der Satz %1 der Tabelle %2 ist nicht gesperrt.").arg(recno_).arg(path_));
  }
  if (!tagsAtFirstWrite_.isEmpty()) {
    const int order = order_;
    const QString error = error_;
    for (const QString& path : std::exchange(tagsAtFirstWrite_, {})) openTag(path);
    order_ = order;
    error_ = error;
  }
  return true;
}

bool Table::create(const QString& path, const QVector<FieldDef>& fields, Driver driver, QString* error, CodePage cp) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  QString err;
  auto header = makeHeader(fields, driver == Driver::Cdx, cp, &err);
  if (!header) return fail(err);
  const QString dbf = findFileNoCase(dbfPathOf(path));
  if (!os::isFolderPath(QFileInfo(dbf).absolutePath()))
    return fail(unlessRefused(QStringLiteral("Der Ordner von %1 ist nicht vorhanden.").arg(dbf)));

  // A table in use by anyone is not replaced: its users would write into a file
  // that no longer has a name. The old file stays locked until the new one is
  // in place.
  int oldFd = -1;
  mode_t mode = modeForTarget(dbf);
  if (os::pathExists(dbf)) {
    // Asked before the old table is held for the replacement.
    if (os::entryHeld(dbf)) return fail(os::gateRefusalText());
    oldFd = os::openFile(dbf, O_RDWR);
    if (oldFd < 0)
      return fail(unlessRefused(
          QStringLiteral("Die Datei %1 kann nicht ersetzt werden (%2).").arg(dbf, QString::fromLocal8Bit(strerror(errno)))));
    if (!lockRange(oldFd, LockLayout::kOpenLockOffset, 1, LockKind::Write)) {
      ::close(oldFd);
      return fail(QStringLiteral("Die Datei %1 ist von einem anderen Programm geöffnet und kann nicht neu angelegt werden.").arg(dbf));
    }
    // Off the data path the old file's mode only when it is the user's own.
    mode = modeForTarget(dbf, oldFd);
  }
  struct CloseOld {
    int fd;
    ~CloseOld() { if (fd >= 0) ::close(fd); }
  } closeOld{oldFd};

  header->lastUpdate = qv::base::today();
  header->recordCount = 0;
  QByteArray content = serializeHeader(*header);
  content.append(kEndOfFile);

  // Both new files are written beside the old ones first; the table file is
  // renamed over first, so that a failure never leaves the old table with an
  // emptied memo file.
  // Both stay open (marked as being written) until they have their names.
  struct CloseNew {
    int memo = -1, table = -1;
    ~CloseNew() {
      if (memo >= 0) ::close(memo);
      if (table >= 0) ::close(table);
    }
  } closeNew;
  QString memo;
  detail::BesideFile memoTmp, tmp;
  if (hasMemoFields(header->fields)) {
    const MemoKind kind = memoKindFor(header->version, driver);
    memo = findFileNoCase(withExtensionOf(dbf, kind == MemoKind::Fpt ? QStringLiteral(".FPT") : QStringLiteral(".DBT")));
    // A link at the memo's name is refused before anything is replaced.
    os::trust::Facts st;
    if (!os::factsOfPath(memo, st, true) && os::lastCallRefused()) return fail(os::gateRefusalText());
    if (!writeBeside(memoTmp, memo, MemoFile::emptyFile(kind), mode))
      return fail(notMade(QStringLiteral("Die Memo-Datei %1").arg(memo), errno));
    closeNew.memo = memoTmp.fd();
  }
  if (!writeBeside(tmp, dbf, content, mode)) {
    const int why = errno;
    memoTmp.remove();
    return fail(notMade(QStringLiteral("Die Datei %1").arg(dbf), why));
  }
  closeNew.table = tmp.fd();
  if (!tmp.takeName()) {
    tmp.remove();
    memoTmp.remove();
    return fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(dbf));
  }
  if (memoTmp.valid() && !memoTmp.takeName()) {
    memoTmp.remove();
    // The new, empty table works with the old memo file (new texts are added
    // at its end), so nothing is lost; only its space is not given back.
    if (!os::pathExists(memo)) return fail(QStringLiteral("Die Memo-Datei %1 kann nicht angelegt werden.").arg(memo));
  }
  return true;
}

std::shared_ptr<Table> Table::createIn(const os::Folder& folder, const QString& name, const QVector<FieldDef>& fields,
                                       const OpenOptions& options, QString* error, CodePage cp) {
  auto fail = [&](const QString& text) -> std::shared_ptr<Table> {
    if (error) *error = text;
    return nullptr;
  };
  QString err;
  auto header = makeHeader(fields, options.driver == Driver::Cdx, cp, &err);
  if (!header) return fail(err);
  header->lastUpdate = qv::base::today();
  header->recordCount = 0;
  // Each file made anew in the folder and filled through its descriptor; one
  // not filled, or a memo file whose table could not follow, goes again.
  const auto drop = [&](const QByteArray& file, int fd) {
    os::trust::Ident id;
    if (os::trust::identOf(fd, id)) folder.remove(file, id);
  };
  const auto make = [&](const QByteArray& file, const QByteArray& content, os::UniqueFd& fd) {
    fd.reset(folder.openFile(file, O_RDWR | O_CREAT | O_EXCL, 0666));
    if (fd.valid() && !pwriteAll(fd.get(), content, 0)) {
      drop(file, fd.get());
      fd.reset();
    }
    return fd.valid();
  };
  const QByteArray dbf = QFile::encodeName(dbfPathOf(name));
  QByteArray memoName;
  os::UniqueFd memo, table;
  if (hasMemoFields(header->fields)) {
    const MemoKind kind = memoKindFor(header->version, options.driver);
    memoName = QFile::encodeName(
        QFileInfo(withExtensionOf(dbfPathOf(name), kind == MemoKind::Fpt ? QStringLiteral(".FPT") : QStringLiteral(".DBT")))
            .fileName());
    if (!make(memoName, MemoFile::emptyFile(kind), memo))
      return fail(QStringLiteral("Die Memo-Datei %1 kann nicht angelegt werden.").arg(folder.shownOf(memoName)));
  }
  if (!make(dbf, serializeHeader(*header) + kEndOfFile, table)) {
    if (memo.valid()) drop(memoName, memo.get());
    return fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(folder.shownOf(dbf)));
  }
  return openOn(table.release(), true, folder.shownOf(dbf), options,
                memoName.isEmpty() ? QString() : folder.shownOf(memoName), memo.release(), error);
}

// ---- structure ---------------------------------------------------------------

QVector<FieldDef> Table::fields() const {
  QVector<FieldDef> out;
  out.reserve(fields_.size());
  for (const auto& f : fields_) out.append(f.def);
  return out;
}

QDate Table::lastUpdate() {
  if (!ensureOpen()) return QDate();
  const QByteArray b = preadAll(fd_, 0, kHeaderPrefix);
  QString err;
  auto h = parsePrefix(b, &err);
  return h ? h->lastUpdate : QDate();
}

int Table::fieldIndex(const QString& name) const {
  // A name written as the table stores it (upper case, no blanks), as most
  // callers give it, is looked up as it is, without a copy.
  bool stored = !name.isEmpty();
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_')) {
      stored = false;
      break;
    }
  }
  const auto it = byName_.find(stored ? name : name.trimmed().toUpper());
  return it == byName_.end() ? -1 : it->second;
}

FieldDef Table::fieldDef(int index) const {
  if (index < 0 || index >= fields_.size()) return FieldDef{};
  return fields_[index].def;
}

QByteArray Table::rawField(int index) const {
  if (index < 0 || index >= fields_.size()) return QByteArray();
  const FieldLayout& f = fields_[index];
  return record_.mid(f.offset, f.def.length);
}

QByteArrayView Table::rawFieldView(int index) const {
  if (index < 0 || index >= fields_.size()) return QByteArrayView();
  const FieldLayout& f = fields_[index];
  if (f.offset + f.def.length > record_.size()) return QByteArrayView();
  return QByteArrayView(record_).sliced(f.offset, f.def.length);
}

QByteArray Table::blankRecord() const {
  // Built once: the fields of an open table do not change.
  if (!blank_.isEmpty() && blank_.size() == qsizetype(header_.recordLength)) return blank_;
  QByteArray r(header_.recordLength, ' ');
  for (const auto& f : fields_) {
    const QByteArray b = blankField(f);
    std::memcpy(r.data() + f.offset, b.constData(), b.size());
  }
  blank_ = r;
  return r;
}

// ---- reading records -----------------------------------------------------------

bool Table::readHeaderCount(quint32* count) {
  const QByteArray b = preadAll(fd_, 4, 4);
  if (b.size() != 4) return fail(QStringLiteral("Der Dateikopf von %1 kann nicht gelesen werden.").arg(path_));
  quint32 n = qFromLittleEndian<quint32>(b.constData());
  // Never trust a count the file cannot hold.
  const qint64 size = fileSize(fd_);
  const qint64 fits = (size - header_.headerLength) / header_.recordLength;
  if (qint64(n) > fits) n = quint32(qMax<qint64>(0, fits));
  *count = n;
  count_ = n;
  return true;
}

quint32 Table::recCount() {
  if (fd_ < 0) return 0;
  quint32 n = count_;
  readHeaderCount(&n);
  return n;
}

quint32 Table::recordsInFile() const {
  if (fd_ < 0 || header_.recordLength == 0) return 0;
  const qint64 size = fileSize(fd_) - qint64(header_.headerLength);
  return size <= 0 ? 0 : quint32(qMin<qint64>(size / header_.recordLength, std::numeric_limits<quint32>::max()));
}

std::optional<QByteArray> Table::readRecordRaw(quint32 recno) {
  const qint64 pos = qint64(header_.headerLength) + qint64(recno - 1) * header_.recordLength;
  QByteArray b = preadAll(fd_, pos, header_.recordLength);
  if (b.size() != header_.recordLength) {
    fail(QStringLiteral("Der Satz %1 der Tabelle %2 kann nicht gelesen werden.").arg(recno).arg(path_));
    return std::nullopt;
  }
  return b;
}

void Table::loadEof() {
  recno_ = count_ + 1;
  eof_ = true;
  record_ = blankRecord();
}

bool Table::load(quint32 recno, bool fresh) {
  if (recno == 0 || recno > count_) {
    quint32 n;
    if (!readHeaderCount(&n) || recno == 0 || recno > n) {
      loadEof();
      return false;
    }
  }
  const int len = header_.recordLength;
  if (fresh || recno < aheadFirst_ || recno >= aheadFirst_ + aheadCount_) {
    if (fresh) {
      // Straight into the current record's buffer when nothing else shares it.
      dropReadAhead();
      if (record_.size() != len || !record_.isDetached()) record_ = QByteArray(len, Qt::Uninitialized);
      if (preadSome(fd_, record_.data(), len, qint64(header_.headerLength) + qint64(recno - 1) * len) != len) {
        fail(QStringLiteral("Der Satz %1 der Tabelle %2 kann nicht gelesen werden.").arg(recno).arg(path_));
        loadEof();
        return false;
      }
    } else {
      const quint32 want = quint32(qBound<qint64>(1, kReadAheadBytes / len, qint64(count_) - recno + 1));
      ahead_ = preadAll(fd_, qint64(header_.headerLength) + qint64(recno - 1) * len, qint64(want) * len);
      aheadFirst_ = recno;
      aheadCount_ = quint32(ahead_.size() / len);
      if (aheadCount_ == 0) {
        fail(QStringLiteral("Der Satz %1 der Tabelle %2 kann nicht gelesen werden.").arg(recno).arg(path_));
        loadEof();
        return false;
      }
    }
  }
  if (!fresh) {
    if (record_.size() != len || !record_.isDetached()) record_ = QByteArray(len, Qt::Uninitialized);
    std::memcpy(record_.data(), ahead_.constData() + qint64(recno - aheadFirst_) * len, len);
  }
  if (shadowing_)
    if (const auto it = shadow_.find(recno); it != shadow_.end()) record_ = it->second;
  recno_ = recno;
  eof_ = false;
  return true;
}

void Table::beginShadowWrites() {
  shadow_.clear();
  shadowing_ = true;
}

void Table::suspendShadowWrites() { shadowing_ = false; }

void Table::resumeShadowWrites() { shadowing_ = true; }

std::map<quint32, QByteArray> Table::endShadowWrites() {
  shadowing_ = false;
  std::map<quint32, QByteArray> written = std::exchange(shadow_, {});
  dropReadAhead();
  if (!eof_ && recno_ != 0) load(recno_, true);
  return written;
}

bool Table::deleted() const { return !eof_ && !record_.isEmpty() && record_[0] == kDeletedMark; }

bool Table::visible() {
  if (hideDeleted_ && deleted()) return false;
  if (filter_ && !filter_(*this)) return false;
  return true;
}

Table::Tag* Table::controlling() const {
  return order_ >= 0 && order_ < int(tags_.size()) ? tags_[order_].get() : nullptr;
}

// ---- navigation -------------------------------------------------------------------

bool Table::goTop() { return goEnd(1); }

bool Table::goBottom() { return goEnd(-1); }

// The first visible record from the top (direction 1) or from the bottom
// (direction -1), in the controlling order; none: at the end, bof set.
bool Table::goEnd(int direction) {
  if (!ensureOpen()) return false;
  bof_ = false;
  found_ = false;
  dropReadAhead();
  const bool down = direction > 0;
  if (Tag* tag = controlling()) {
    const quint32 r = visibleFrom(tag, down ? tag->file->first() : tag->file->last(), direction);
    tagSynced_ = r != 0;
    if (r == 0) {
      loadEof();
      bof_ = true;
      if (tagFailed(*tag)) return false;
    }
    return true;
  }
  quint32 n;
  readHeaderCount(&n);
  // Downwards the records are read ahead in blocks; upwards one by one.
  for (quint32 r = down ? 1 : count_; down ? r <= count_ : r >= 1; r = down ? r + 1 : r - 1)
    if (load(r, !down) && visible()) return true;
  loadEof();
  bof_ = true;
  return true;
}

bool Table::goTo(quint32 recno) {
  if (!ensureOpen()) return false;
  // Inside updateWith the record being changed stays as changed so far.
  if (updating_ && recno == recno_ && !eof_) return true;
  bof_ = false;
  found_ = false;
  tagSynced_ = false;
  dropReadAhead();
  return load(recno, true);
}

bool Table::goToWith(quint32 recno, QByteArrayView record) {
  if (!ensureOpen()) return false;
  const int len = header_.recordLength;
  if (record.size() != len || recno == 0 || recno > count_) return goTo(recno);
  bof_ = false;
  found_ = false;
  tagSynced_ = false;
  dropReadAhead();
  if (record_.size() != len || !record_.isDetached()) record_ = QByteArray(len, Qt::Uninitialized);
  std::memcpy(record_.data(), record.data(), size_t(len));
  recno_ = recno;
  eof_ = false;
  return true;
}

bool Table::goToAscending(quint32 recno) {
  if (!ensureOpen()) return false;
  bof_ = false;
  found_ = false;
  tagSynced_ = false;
  dropWalkAhead();
  return load(recno, false);
}

namespace {
std::function<void(const QString&)> tableSyncedHook;
}
void detail::setTableSyncedForTests(std::function<void(const QString&)> hook) { tableSyncedHook = std::move(hook); }

bool Table::syncToDisk() {
  if (fd_ < 0) return false;
  bool ok = ::fsync(fd_) == 0 && (!memo_ || memo_->sync());
  for (const auto& tag : tags_) ok = (!tag->file || tag->file->sync()) && ok;
  if (tableSyncedHook) tableSyncedHook(path_);
  return ok;
}

bool Table::tagSync() {
  Tag* tag = controlling();
  if (!tag) return false;
  if (tagSynced_) return true;
  if (eof_) return false;
  const QByteArray key = tag->expr->evaluate(RawRecord(*this, record_));
  quint32 r = tag->file->seek(key, false);
  while (r != 0 && r != recno_ && tag->file->currentKey() == key) r = tag->file->next();
  if (r == 0 && tagFailed(*tag)) return false;
  if (r != recno_) return fail(QStringLiteral("Der Index %1 passt nicht zur Tabelle %2; bitte neu indizieren.").arg(tag->name, path_));
  tagSynced_ = true;
  return true;
}

// From r on in the tag's order (direction 1 forward, -1 back): the first
// record that loads and is visible; 0 when there is none (or the tag failed,
// see tagFailed).
quint32 Table::visibleFrom(Tag* tag, quint32 r, int direction) {
  const bool walked = direction > 0 && tagReadAhead_;
  while (r != 0 && (!(walked ? loadWalked(tag, r) : load(r, true)) || !visible()))
    r = direction > 0 ? tag->file->nextAhead() : tag->file->prev();
  return r;
}

void Table::setTagReadAhead(bool on) {
  tagReadAhead_ = on;
  dropWalkAhead();
  if (!on) walkBytes_ = QByteArray();
}

void Table::dropReadAhead() {
  aheadCount_ = 0;
  dropWalkAhead();
}

void Table::dropWalkAhead() {
  walkRecnos_.clear();
  walkRead_.clear();
  walkNext_ = 0;
  walkBlock_ = 0;
}

namespace {
std::atomic<quint64> walkAlone{0};
} // namespace

quint64 detail::walkRecordsReadAloneForTests() { return walkAlone.load(); }

bool Table::loadWalked(Tag* tag, quint32 recno) {
  if ((walkNext_ >= walkRecnos_.size() || walkRecnos_[walkNext_] != recno) && !readWalkAhead(tag, recno))
    return load(recno, true);
  const size_t at = walkNext_++;
  if (!walkRead_[at]) {
    // Beyond the end when read, or not readable: as a goTo.
    walkAlone.fetch_add(1, std::memory_order_relaxed);
    return load(recno, true);
  }
  const int len = header_.recordLength;
  if (record_.size() != len || !record_.isDetached()) record_ = QByteArray(len, Qt::Uninitialized);
  std::memcpy(record_.data(), walkBytes_.constData() + qint64(at) * len, size_t(len));
  recno_ = recno;
  eof_ = false;
  return true;
}

bool Table::readWalkAhead(Tag* tag, quint32 recno) {
  const size_t block = std::clamp<size_t>(walkBlock_ * 2, kWalkFirst, kWalkMax);
  dropWalkAhead();
  walkBlock_ = block;
  walkRecnos_.push_back(recno);
  for (const quint32 r : tag->file->recordsAhead(block - 1)) walkRecnos_.push_back(r);
  const size_t n = walkRecnos_.size();
  // Read in the order of the file: (number, place in the tag's order).
  std::vector<std::pair<quint32, quint32>> byRecord(n);
  for (size_t i = 0; i < n; ++i) byRecord[i] = {walkRecnos_[i], quint32(i)};
  std::sort(byRecord.begin(), byRecord.end());
  const int len = header_.recordLength;
  // One buffer for every block of the walk, and the next table's walk.
  if (walkBytes_.capacity() == 0) walkBytes_ = std::exchange(spareWalkBuffer(), QByteArray());
  if (walkBytes_.size() < qint64(n) * len) walkBytes_.resize(std::max(qint64(n), qint64(kWalkMax)) * len);
  walkRead_.assign(n, 0);
  const QString error = error_;
  // Through the kernel's ring where it has one: every record a piece of its
  // own, handed over together (records beyond the header's count are left to
  // load, as a goTo reads them).
  bool ringRead = false;
  quint32 count = 0;
  if (readHeaderCount(&count)) {
    std::vector<detail::Piece> pieces;
    std::vector<quint32> places;
    pieces.reserve(n);
    places.reserve(n);
    for (const auto& [r, at] : byRecord)
      if (r >= 1 && r <= count) {
        pieces.push_back({walkBytes_.data() + qint64(at) * len, qint64(header_.headerLength) + qint64(r - 1) * len, len});
        places.push_back(at);
      }
    ringRead = detail::readPieces(fd_, pieces);
    if (ringRead)
      for (size_t k = 0; k < pieces.size(); ++k) walkRead_[places[k]] = pieces[k].got == len;
  }
  // Else neighbours share a read while the records between cost less to copy
  // than a read of their own, and a block of a few hundred records is read
  // side by side.
  if (!ringRead) {
    QVector<quint32> ascending(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) ascending[qsizetype(i)] = byRecord[i].first;
    readRecords(
        ascending,
        [&](qsizetype k, QByteArrayView record) {
          const quint32 at = byRecord[size_t(k)].second;
          std::memcpy(walkBytes_.data() + qint64(at) * len, record.data(), size_t(len));
          walkRead_[at] = 1;
          return true;
        },
        kWalkWorkers, quint32(std::max<qint64>(1, kWalkSharedReadBytes / len)));
  }
  // A record that could not be read is read again on its own when the walk
  // gets there, which reports the failure.
  error_ = error;
  walkNext_ = 0;
  return true;
}

// After a movement of the tag that answered no record: whether that was a
// failure of the tag (damaged, unreadable, lock refused) rather than its end.
// The failure becomes the table's error: a damaged tag never passes for an
// empty one.
bool Table::tagFailed(const Tag& tag) {
  const QString why = tag.file->errorText();
  if (why.isEmpty()) return false;
  fail(QStringLiteral("Der Index %1 der Tabelle %2 kann nicht gelesen werden: %3").arg(tag.name, path_, why));
  return true;
}

Table::Step Table::skipOne(int direction) {
  if (Tag* tag = controlling()) {
    quint32 r;
    if (eof_) {
      if (direction > 0) return Step::End;
      r = tag->file->last();
    } else {
      if (!tagSync()) return Step::Failed;
      r = direction > 0 ? tag->file->nextAhead() : tag->file->prev();
    }
    r = visibleFrom(tag, r, direction);
    if (r == 0) {
      tagSynced_ = false;
      if (tagFailed(*tag)) {
        loadEof();
        return Step::Failed;
      }
      if (direction > 0) loadEof();
      return Step::End;
    }
    tagSynced_ = true;
    return Step::Moved;
  }
  if (direction > 0) {
    if (eof_) return Step::End;
    quint32 r = recno_ + 1;
    for (;;) {
      if (!load(r, false)) return Step::End;  // eof
      if (visible()) return Step::Moved;
      ++r;
    }
  }
  quint32 r;
  if (eof_) {
    quint32 n;
    readHeaderCount(&n);
    r = count_;
  } else {
    r = recno_ - 1;
  }
  for (; r >= 1; --r)
    if (load(r, true) && visible()) return Step::Moved;
  return Step::End;
}

bool Table::skip(qint64 count) {
  if (!ensureOpen()) return false;
  found_ = false;
  if (count == 0) {
    if (!eof_) load(recno_, true);
    return true;
  }
  bof_ = false;
  const int dir = count > 0 ? 1 : -1;
  for (qint64 i = 0; i < (count > 0 ? count : -count); ++i) {
    const Step step = skipOne(dir);
    if (step == Step::Failed) return false;
    if (step == Step::End) {
      if (dir < 0) {  // past the top: on the first visible record, bof set
        goTop();
        bof_ = true;
      }
      break;
    }
  }
  return true;
}

// ---- field values -------------------------------------------------------------------

QString Table::memoText(int index, const QByteArray& record) const {
  const FieldLayout& f = fields_[index];
  if (!memo_) return QString();
  const auto block = memoBlockOf(f, record.mid(f.offset, f.def.length));
  if (!block) {
    fail(QStringLiteral("Das Memofeld %1 im Satz %2 der Tabelle %3 ist beschädigt.").arg(f.def.name).arg(recno_).arg(path_));
    return QString();
  }
  QString err;
  const auto text = memo_->read(*block, &err);
  if (!text) {
    fail(QStringLiteral("%1 (Feld %2, Satz %3, Tabelle %4)").arg(err, f.def.name).arg(recno_).arg(path_));
    return QString();
  }
  return utf8Text_ ? QString::fromUtf8(*text) : qv::base::decode(*text, codePage_);
}

std::optional<QByteArray> Table::wholeMemoBytes(int index) const {
  if (eof_ || !memo_) return QByteArray();
  const FieldLayout& f = fields_[index];
  const auto block = memoBlockOf(f, record_.mid(f.offset, f.def.length));
  if (!block) return std::nullopt;
  QString err;
  bool cut = false;
  auto text = memo_->read(*block, &err, &cut);
  if (!text || cut) return std::nullopt;
  return text;
}

std::optional<QString> Table::wholeMemoText(int index) const {
  if (index < 0 || index >= fields_.size() || !isMemoField(fields_[index])) return std::nullopt;
  const auto bytes = wholeMemoBytes(index);
  if (!bytes) return std::nullopt;
  return utf8Text_ ? QString::fromUtf8(*bytes) : qv::base::decode(*bytes, codePage_);
}

std::optional<qint64> Table::memoStoredLength(int index) const {
  if (index < 0 || index >= fields_.size() || !isMemoField(fields_[index])) return qint64(0);
  const auto bytes = wholeMemoBytes(index);
  if (!bytes) return std::nullopt;
  return qint64(bytes->size());
}

QString Table::textAt(const FieldLayout& f, const QByteArray& raw) const {
  if (!utf8Text_ || f.def.type != 'C') return textOf(f, raw, codePage_);
  // The blanks that fill the field count in characters, as in a single-byte table.
  QString text = QString::fromUtf8(raw);
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  text.truncate(end);
  return text.leftJustified(f.def.length, u' ');
}

bool Table::detectUtf8Text(const std::optional<qv::base::CodePage>& unmarkedAs) {
  std::vector<int> text;
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].def.type == 'C') text.push_back(i);
  if (text.empty() || count_ == 0 || header_.recordLength == 0) return true;
  const qint64 perBlock = std::max<qint64>(1, kScanBytes / header_.recordLength);
  bool high = false, utf8 = true;
  qv::base::CodePageVote vote;
  judged_ = false;
  for (quint32 r = 0; r < count_; r += quint32(perBlock)) {
    const quint32 n = quint32(std::min<qint64>(perBlock, qint64(count_) - r));
    const QByteArray block =
        preadAll(fd_, qint64(header_.headerLength) + qint64(r) * header_.recordLength, qint64(n) * header_.recordLength);
    if (block.size() != qint64(n) * header_.recordLength)
      return fail(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden.").arg(path_));
    for (quint32 k = 0; k < n; ++k) {
      // A deleted record is no text of the table: it neither votes nor is shown.
      if (block.at(qint64(k) * header_.recordLength) == kDeletedMark) continue;
      for (int i : text) {
        const char* field = block.constData() + qint64(k) * header_.recordLength + fields_[i].offset;
        const qsizetype length = fields_[i].def.length;
        if (!qv::base::hasHighBytes(field, length)) continue;
        high = true;
        utf8 = utf8 && qv::base::isUtf8Text(field, length);
        vote.add(field, length);
      }
    }
  }
  // UTF-8 when every text with bytes above 127 is UTF-8; otherwise the single-byte
  // page whose reading gives German text: OEM 850, or Windows-1252 as
  // spreadsheet programs write it.
  utf8Text_ = high && utf8;
  if (high && !utf8) {
    judged_ = true;
    vote_ = vote;
    codePage_ = unmarkedAs.value_or(vote.winner());
  }
  return true;
}

QString Table::getString(int index) const {
  if (index < 0 || index >= fields_.size()) {
    fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
    return QString();
  }
  const FieldLayout& f = fields_[index];
  if (isMemoField(f)) return eof_ ? QString() : memoText(index, record_);
  return textAt(f, record_.mid(f.offset, f.def.length));
}

QString Table::getString(const QString& name) const {
  const int i = fieldIndex(name);
  if (i < 0) {
    fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
    return QString();
  }
  return getString(i);
}

double Table::getNumber(int index) const {
  if (index < 0 || index >= fields_.size()) return 0.0;
  const FieldLayout& f = fields_[index];
  return numberOf(f, record_.mid(f.offset, f.def.length));
}
double Table::getNumber(const QString& name) const { return getNumber(fieldIndex(name)); }

QDate Table::getDate(int index) const {
  if (index < 0 || index >= fields_.size()) return QDate();
  const FieldLayout& f = fields_[index];
  return dateOf(f, record_.mid(f.offset, f.def.length));
}
QDate Table::getDate(const QString& name) const { return getDate(fieldIndex(name)); }

bool Table::getLogical(int index) const {
  if (index < 0 || index >= fields_.size()) return false;
  const FieldLayout& f = fields_[index];
  return logicalOf(record_.mid(f.offset, f.def.length));
}
bool Table::getLogical(const QString& name) const { return getLogical(fieldIndex(name)); }

QVariant Table::get(int index) const {
  if (index < 0 || index >= fields_.size()) return QVariant();
  switch (fields_[index].def.type) {
    case 'N': case 'F': case 'I': case 'Y': case '+': return getNumber(index);
    case 'B': return fields_[index].def.length == 8 ? QVariant(getNumber(index)) : QVariant(getString(index));
    case 'D': return getDate(index);
    case 'L': return getLogical(index);
    default: return getString(index);
  }
}
QVariant Table::get(const QString& name) const { return get(fieldIndex(name)); }

// ---- writing -------------------------------------------------------------------

void Table::touchHeader() {
  if (headerTouched_) return;
  headerTouched_ = true;
  const QByteArray b = serializeDateAndCount(qv::base::today(), 0).left(3);
  pwriteAll(fd_, b, 1);
}

std::vector<QByteArray> Table::keysOf(const QByteArray& record) const {
  std::vector<QByteArray> keys;
  keys.reserve(tags_.size());
  const RawRecord view(*this, record);
  for (const auto& t : tags_) keys.push_back(t->expr->evaluate(view));
  return keys;
}

void Table::updateTags(const std::vector<QByteArray>& before, const std::vector<QByteArray>& after, quint32 recno) {
  if (shadowing_) return;  // the keys follow when the records are written
  for (size_t i = 0; i < tags_.size() && i < after.size(); ++i) {
    Tag& t = *tags_[i];
    if (i < before.size() && before[i] == after[i]) continue;
    bool ok = true;
    if (i < before.size()) ok = t.file->remove(before[i], recno);
    ok = ok && t.file->insert(after[i], recno);
    if (!ok) fail(QStringLiteral("Der Index %1 konnte nicht nachgeführt werden: %2").arg(t.name, t.file->errorText()));
    if (int(i) == order_) tagSynced_ = false;
  }
}

bool Table::writeRecord(quint32 recno, const QByteArray& record) {
  if (const QString refused = writeRefused(recno); !refused.isEmpty()) return fail(refused);
  if (shadowing_) {
    // Kept in memory only: the caller writes what the run made in one go.
    shadow_[recno] = record;
    if (recno >= aheadFirst_ && recno < aheadFirst_ + aheadCount_)
      std::memcpy(ahead_.data() + qint64(recno - aheadFirst_) * header_.recordLength, record.constData(), record.size());
    dropWalkAhead();
    return true;
  }
  if (!shadow_.empty() && shadow_.count(recno) != 0)
    return fail(QStringLiteral("Der Satz %1 der Tabelle %2 wird noch geändert.").arg(recno).arg(path_));
  const qint64 pos = qint64(header_.headerLength) + qint64(recno - 1) * header_.recordLength;
  if (!pwriteAll(fd_, record, pos))
    return fail(QStringLiteral("Der Satz %1 der Tabelle %2 kann nicht geschrieben werden (%3).")
                    .arg(recno)
                    .arg(path_, os::writeFailure(errno)));
  if (recno >= aheadFirst_ && recno < aheadFirst_ + aheadCount_)
    std::memcpy(ahead_.data() + qint64(recno - aheadFirst_) * header_.recordLength, record.constData(), record.size());
  for (size_t i = walkNext_; i < walkRecnos_.size(); ++i)
    if (walkRecnos_[i] == recno && walkRead_[i])
      std::memcpy(walkBytes_.data() + qint64(i) * header_.recordLength, record.constData(), record.size());
  touchHeader();
  return true;
}

bool Table::writeField(int index, const QByteArray& bytes) {
  if (staging_ || updating_) {  // the record appendWith or updateWith builds: in memory only
    const int offset = index < 0 ? 0 : fields_[index].offset;
    const int length = index < 0 ? 1 : fields_[index].def.length;
    if (bytes.size() != length) return fail(QStringLiteral("Interner Fehler: falsche Feldlänge."));
    std::memcpy(record_.data() + offset, bytes.constData(), length);
    return true;
  }
  if (!ensureWritable(true)) return false;
  QByteArray updated = record_;
  int offset, length;
  if (index < 0) {  // the deleted flag
    offset = 0;
    length = 1;
  } else {
    offset = fields_[index].offset;
    length = fields_[index].def.length;
  }
  if (bytes.size() != length) return fail(QStringLiteral("Interner Fehler: falsche Feldlänge."));
  if (std::memcmp(updated.constData() + offset, bytes.constData(), length) == 0) return true;
  std::memcpy(updated.data() + offset, bytes.constData(), length);
  const bool keyed = index >= 0 && !tags_.empty();
  std::vector<QByteArray> before;
  if (keyed) before = keysOf(record_);
  if (!writeRecord(recno_, updated)) return false;
  record_ = updated;
  if (keyed) {
    error_.clear();
    updateTags(before, keysOf(record_), recno_);
    if (!error_.isEmpty()) return false;
  }
  return true;
}

bool Table::putString(int index, const QString& value) {
  if (!ensureOpen()) return false;
  if (index < 0 || index >= fields_.size()) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
  const FieldLayout& f = fields_[index];
  switch (f.def.type) {
    case 'C': return writeField(index, encodeText(f, value, codePage_));
    case 'M': return putMemo(index, value);
    case 'N': case 'F': {
      bool ok = false;
      const double v = qv::base::parseNumber(value, &ok);
      if (!ok && !value.trimmed().isEmpty()) return fail(QStringLiteral("%1 ist keine Zahl (Feld %2).").arg(value, f.def.name));
      return putNumber(index, v);
    }
    case 'D': {
      const QString t = value.trimmed();
      QDate d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
      if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
      if (!d.isValid() && !t.isEmpty()) return fail(QStringLiteral("%1 ist kein Datum (Feld %2).").arg(value, f.def.name));
      return putDate(index, d);
    }
    case 'L': {
      const QString t = value.trimmed().toUpper();
      return putLogical(index, t == u"T" || t == u".T." || t == u"Y" || t == u"J" || t == u"TRUE");
    }
    default:
      return fail(QStringLiteral("In das Feld %1 vom Typ %2 kann nicht geschrieben werden.").arg(f.def.name).arg(QChar::fromLatin1(f.def.type)));
  }
}
bool Table::putString(const QString& name, const QString& value) {
  const int i = fieldIndex(name);
  if (i < 0) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
  return putString(i, value);
}

bool Table::putNumber(int index, double value) {
  if (!ensureOpen()) return false;
  if (index < 0 || index >= fields_.size()) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
  const FieldLayout& f = fields_[index];
  if (f.def.type == 'C') return putString(index, qv::base::formatNumber(value, 0, f.def.decimals, u'.'));
  if (f.def.type != 'N' && f.def.type != 'F')
    return fail(QStringLiteral("Das Feld %1 ist kein Zahlenfeld.").arg(f.def.name));
  const auto bytes = encodeNumber(f, value);
  if (!bytes)
    return fail(QStringLiteral("Die Zahl %1 passt nicht in das Feld %2 (Länge %3, %4 Dezimalstellen).")
                    .arg(value)
                    .arg(f.def.name)
                    .arg(f.def.length)
                    .arg(f.def.decimals));
  return writeField(index, *bytes);
}
bool Table::putNumber(const QString& name, double value) {
  const int i = fieldIndex(name);
  if (i < 0) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
  return putNumber(i, value);
}

bool Table::putDate(int index, const QDate& value) {
  if (!ensureOpen()) return false;
  if (index < 0 || index >= fields_.size()) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
  const FieldLayout& f = fields_[index];
  if (f.def.type == 'C') return putString(index, value.isValid() ? value.toString(QStringLiteral("yyyyMMdd")) : QString());
  if (f.def.type != 'D') return fail(QStringLiteral("Das Feld %1 ist kein Datumsfeld.").arg(f.def.name));
  return writeField(index, encodeDate(f, value));
}
bool Table::putDate(const QString& name, const QDate& value) {
  const int i = fieldIndex(name);
  if (i < 0) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
  return putDate(i, value);
}

bool Table::putLogical(int index, bool value) {
  if (!ensureOpen()) return false;
  if (index < 0 || index >= fields_.size()) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
  const FieldLayout& f = fields_[index];
  if (f.def.type == 'C') return putString(index, value ? QStringLiteral("T") : QStringLiteral("F"));
  if (f.def.type != 'L') return fail(QStringLiteral("Das Feld %1 ist kein logisches Feld.").arg(f.def.name));
  return writeField(index, encodeLogical(value));
}
bool Table::putLogical(const QString& name, bool value) {
  const int i = fieldIndex(name);
  if (i < 0) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
  return putLogical(i, value);
}

bool Table::put(int index, const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool: return putLogical(index, value.toBool());
    case QMetaType::QDate: return putDate(index, value.toDate());
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::Double:
      return putNumber(index, value.toDouble());
    default: return putString(index, value.toString());
  }
}
bool Table::put(const QString& name, const QVariant& value) {
  const int i = fieldIndex(name);
  if (i < 0) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
  return put(i, value);
}

bool Table::putMemo(int index, const QString& text) {
  if (!ensureWritable(!staging_)) return false;
  const FieldLayout& f = fields_[index];
  if (!memo_) return fail(QStringLiteral("Die Tabelle %1 hat keine Memo-Datei.").arg(path_));
  const auto old = memoBlockOf(f, record_.mid(f.offset, f.def.length));
  const QByteArray data = qv::base::encode(text, codePage_);
  if (old && *old != 0) {
    QString ignored;
    const auto current = memo_->read(*old, &ignored);
    if (current && *current == data) return true;
  }
  QString err;
  // A damaged pointer is never written through: the text goes to new blocks.
  // So does the text of a record updateWith writes later: the record keeps
  // pointing to its old text until the record itself is written.
  const auto block = memo_->write(updating_ ? 0 : old.value_or(0), data, &err);
  if (!block) return fail(err);
  return writeField(index, encodeMemoBlock(f, *block));
}

bool Table::deleteRecord() { return writeField(-1, QByteArray(1, kDeletedMark)); }
bool Table::recall() { return writeField(-1, QByteArray(1, ' ')); }

bool Table::appendRecord(const QByteArray& record, quint32* recnoOut, bool keyed) {
  // Whatever fails in between (a write, a lock, the memory), the record is in
  // the table and in all of its tags, or nowhere: an allocation failure is a
  // failure like any other here, answered after the take-back.
  try {
    return appendRecordWhole(record, recnoOut, keyed);
  } catch (const std::bad_alloc&) {
    fail(QStringLiteral("Der Arbeitsspeicher reicht nicht aus, um einen Satz an die Tabelle %1 anzuhängen; es wurde "
                        "nichts angehängt.")
             .arg(path_));
    failure_ = Failure::Memory;
    return false;
  }
}

bool Table::appendRecordWhole(const QByteArray& record, quint32* recnoOut, bool keyed) {
  if (!ensureWritable(false)) return false;
  const bool needLock = !exclusive_ && !fileLocked_;
  if (needLock) {
    bool got = false;
    for (int i = 0; i < 50 && !(got = lockRange(fd_, locks_.appendOffset(), 1, LockKind::Write)); ++i) QThread::msleep(2);
    if (!got) return fail(QStringLiteral("Die Tabelle %1 ist gesperrt; es kann kein Satz angehängt werden.").arg(path_));
  }
  struct Release {
    Table* t;
    bool on;
    ~Release() { if (on) unlockRange(t->fd_, t->locks_.appendOffset(), 1); }
  } release{this, needLock};
  // The keys are made before anything is written: making them needs memory.
  const std::vector<QByteArray> keys = keyed && !tags_.empty() ? keysOf(record) : std::vector<QByteArray>();
  // The count is read again under the lock: another process may have
  // appended. Nobody but this table writes an exclusive one: after its own
  // append that ended the file, the count and the end are as it left them.
  const qint64 held = std::exchange(heldEnd_, -1);
  const bool known = exclusive_ && held == qint64(header_.headerLength) + qint64(count_) * header_.recordLength + 1;
  const QByteArray c = known ? QByteArray() : preadAll(fd_, 4, 4);
  if (!known && c.size() != 4) return fail(QStringLiteral("Der Dateikopf von %1 kann nicht gelesen werden.").arg(path_));
  const quint32 n = known ? count_ : qFromLittleEndian<quint32>(c.constData());
  const qint64 pos = qint64(header_.headerLength) + qint64(n) * header_.recordLength;
  const qint64 size = known ? held : fileSize(fd_);
  if (size < pos) return fail(QStringLiteral("Die Tabelle %1 ist beschädigt: die Datei ist kürzer als ihr Dateikopf angibt.").arg(path_));
  // What lies past the count now (the end mark) is put back should the append fail.
  const QByteArray tail = known ? QByteArray(1, kEndOfFile) : preadAll(fd_, pos, qMin<qint64>(size - pos, qint64(header_.recordLength) + 1));
  QByteArray bytes = record;
  bytes.append(kEndOfFile);
  const QDate today = qv::base::today();  // one look at the clock and the time zone
  const QByteArray newCount = serializeDateAndCount(today, n + 1);
  const QByteArray oldCount = serializeDateAndCount(today, n);

  // From the first write on, any way out but the end takes the record back:
  // out of the tags it reached (the one that failed included: it may hold the
  // entry), then the count, then the bytes. The bytes go only once the header
  // is read back counting the records before this one: a header that still
  // counts the new record (its write back failed, or an error was told after
  // the new count reached the disk) keeps the record whole in the file, so
  // that the header never counts more records than the file holds. The
  // take-back needs no memory of its own beyond what is made here.
  struct TakeBack {
    Table* t;
    const std::vector<QByteArray>& keys;
    quint32 recno;
    const QByteArray& oldCount;
    const QByteArray& tail;
    qint64 pos, size;
    bool recordWritten = false, countWritten = false, done = false;
    bool kept = false, keptDeleted = false;  // the record stays (the header counts it): marked deleted?
    size_t tagsReached = 0;
    QString stale;  // tags that could not give the entry back
    void run() noexcept {
      if (done) return;
      done = true;
      const int why = errno;
      for (size_t k = 0; k < tagsReached && k < t->tags_.size(); ++k) {
        bool removed = false;
        for (int attempt = 0; attempt < 2 && !removed; ++attempt) {
          try {
            removed = t->tags_[k]->file->remove(keys[k], recno);
          } catch (...) {
          }
        }
        if (!removed) {
          try {
            stale += (stale.isEmpty() ? QString() : QStringLiteral(", ")) + t->tags_[k]->name;
          } catch (...) {
          }
        }
      }
      if (recordWritten) {
        // The count was written only after the whole record: while the
        // header counts it, the record stands whole.
        if (countWritten && !pwriteAll(t->fd_, oldCount, 1)) pwriteAll(t->fd_, oldCount, 1);
        const QByteArray c = preadAll(t->fd_, 4, 4);
        const bool counted = c.size() == 4 && qFromLittleEndian<quint32>(c.constData()) == recno - 1;
        const bool stopped = detail::writesStoppedForTests();  // a killed program takes nothing back
        if (counted) {
          if (!stopped && ::ftruncate(t->fd_, size) == 0) pwriteAll(t->fd_, tail, pos);
        } else {
          kept = true;
          t->count_ = recno;
          keptDeleted = !stopped && pwriteAll(t->fd_, &kDeletedMark, 1, pos);
        }
      }
      t->tagSynced_ = false;
      errno = why;
    }
    ~TakeBack() { run(); }
  } back{this, keys, n + 1, oldCount, tail, pos, size};
  const auto failBack = [&](const QString& text) {
    back.run();
    QString message = text;
    if (back.kept)
      message += QStringLiteral(" Der Satz konnte nicht zurückgenommen werden: der Dateikopf zählt ihn weiter, er steht "
                                "als Satz %1 am Ende der Tabelle%2. Die Indexdateien der Tabelle müssen neu aufgebaut "
                                "werden.")
                     .arg(n + 1)
                     .arg(back.keptDeleted ? QStringLiteral(" und ist als gelöscht markiert") : QString());
    else if (!back.stale.isEmpty())
      message += QStringLiteral(" Der Index %1 enthält noch einen Eintrag für den Satz %2 und muss neu aufgebaut werden.")
                     .arg(back.stale)
                     .arg(n + 1);
    return fail(message);
  };

  back.recordWritten = true;  // a short write may have left bytes
  if (!pwriteAll(fd_, bytes, pos))
    return failBack(QStringLiteral("Der neue Satz der Tabelle %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
  back.countWritten = true;
  if (!pwriteAll(fd_, newCount, 1))
    return failBack(QStringLiteral("Der Dateikopf von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
  for (size_t i = 0; i < keys.size() && i < tags_.size(); ++i) {
    back.tagsReached = i + 1;
    bool inserted = false;
    try {
      inserted = tags_[i]->file->insert(keys[i], n + 1);
    } catch (const std::bad_alloc&) {
      return failBack(QStringLiteral("Der Index %1 konnte den neuen Satz nicht aufnehmen: der Arbeitsspeicher reicht nicht "
                                     "aus. Es wurde nichts angehängt.")
                          .arg(tags_[i]->name));
    }
    if (inserted) continue;
    const QString why = tags_[i]->file->errorText();
    return failBack(QStringLiteral("Der Index %1 konnte den neuen Satz nicht aufnehmen: %2").arg(tags_[i]->name, why));
  }
  back.done = true;  // whole: nothing to take back
  headerTouched_ = true;
  count_ = n + 1;
  if (exclusive_ && size <= pos + bytes.size()) heldEnd_ = pos + bytes.size();
  *recnoOut = n + 1;
  return true;
}

bool Table::fillBlank(const std::function<bool(Table&)>& fill) {
  record_ = blankRecord();
  recno_ = 0;
  eof_ = bof_ = false;
  error_.clear();
  staging_ = true;
  bool filled = false;
  try {
    filled = fill(*this);
  } catch (...) {
    staging_ = false;
    throw;
  }
  staging_ = false;
  return filled;
}

bool Table::appendWith(const std::function<bool(Table&)>& fill) {
  if (!ensureWritable(false)) return false;
  dropReadAhead();
  found_ = false;
  tagSynced_ = false;
  const bool filled = fillBlank(fill);
  quint32 r = 0;
  if (!filled || !appendRecord(record_, &r, true)) {
    loadEof();
    return false;
  }
  recno_ = r;
  return true;
}

bool Table::updateWith(const std::function<bool(Table&)>& change) {
  if (staging_ || updating_) return change(*this);  // part of the record written around it
  // The change is computed on the buffer first (the buffer back as it was),
  // then written in one write with its tags.
  QByteArray before, after;
  if (!stageUpdate(change, &before, &after)) return false;
  if (after == before) return true;
  std::vector<QByteArray> keysBefore, keysAfter;
  if (!tags_.empty()) {
    keysBefore = keysOf(before);
    keysAfter = keysOf(after);
  }
  record_ = before;
  if (!writeRecord(recno_, after)) return false;
  record_ = after;
  if (!tags_.empty()) {
    error_.clear();
    updateTags(keysBefore, keysAfter, recno_);
    if (!error_.isEmpty()) return false;
  }
  return true;
}

bool Table::stageUpdate(const std::function<bool(Table&)>& change, QByteArray* before, QByteArray* after) {
  if (staging_ || updating_) return fail(QStringLiteral("Interner Fehler: ein Satz wird schon geschrieben."));
  if (!ensureWritable(true)) return false;
  if (const QString refused = writeRefused(); !refused.isEmpty()) return fail(refused);
  dropReadAhead();
  const QByteArray was = record_;
  const quint32 recno = recno_;
  error_.clear();
  updating_ = true;
  bool changed = false;
  try {
    changed = change(*this);
  } catch (...) {
    updating_ = false;
    record_ = was;
    throw;
  }
  updating_ = false;
  const QByteArray made = record_;
  const bool left = recno_ != recno || eof_;
  record_ = was;
  if (left) {
    if (recno != 0) load(recno, true);
    return fail(QStringLiteral("Interner Fehler: der Satz %1 der Tabelle %2 wurde beim Ändern verlassen.").arg(recno).arg(path_));
  }
  if (!changed) return false;
  *before = was;
  *after = made;
  return true;
}

bool Table::stageAppend(const std::function<bool(Table&)>& fill, QByteArray* image) {
  if (staging_ || updating_) return fail(QStringLiteral("Interner Fehler: ein Satz wird schon geschrieben."));
  if (!ensureWritable(false)) return false;
  dropReadAhead();
  const quint32 was = recno_;
  const bool wasEof = eof_;
  const bool filled = fillBlank(fill);
  const QByteArray made = record_;
  const QString err = error_;
  if (wasEof || was == 0 || !load(was, true)) loadEof();
  error_ = err;
  if (!filled) return false;
  *image = made;
  return true;
}

bool Table::putRaw(int index, const QByteArray& bytes) {
  if (!ensureOpen()) return false;
  if (index < -1 || index >= fields_.size()) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
  return writeField(index, bytes);
}

bool Table::appendBlank() {
  const QByteArray blank = blankRecord();
  quint32 r = 0;
  if (!appendRecord(blank, &r)) return false;
  dropReadAhead();
  record_ = blank;
  recno_ = r;
  eof_ = bof_ = false;
  found_ = false;
  tagSynced_ = false;
  error_.clear();
  if (!tags_.empty()) {
    updateTags({}, keysOf(record_), r);
    if (!error_.isEmpty()) return false;
  }
  return true;
}

// ---- locks -----------------------------------------------------------------------

bool Table::lockRecord(quint32 recno) {
  if (!ensureOpen()) return false;
  const quint32 r = recno == 0 ? recno_ : recno;
  if (r == 0 || (recno == 0 && eof_)) return fail(QStringLiteral("Es ist kein Satz der Tabelle %1 ausgewählt.").arg(path_));
  if (r > count_) {
    quint32 n;
    if (!readHeaderCount(&n) || r > n) return fail(QStringLiteral("Den Satz %1 gibt es in der Tabelle %2 nicht.").arg(r).arg(path_));
  }
  if (!exclusive_ && !fileLocked_ && !recordLocks_.count(r)) {
    if (!lockRange(fd_, locks_.recordOffset(r), 1, LockKind::Write))
      return fail(QStringLiteral("Der Satz %1 der Tabelle %2 ist von einem anderen Benutzer gesperrt.").arg(r).arg(path_));
  }
  recordLocks_.insert(r);
  dropReadAhead();
  if (r == recno_ && !eof_) load(recno_, true);  // the record as it is now
  return true;
}

bool Table::lockFile() {
  if (!ensureOpen()) return false;
  if (!exclusive_ && !fileLocked_) {
    if (!lockRange(fd_, locks_.fileStart, locks_.fileLength, LockKind::Write))
      return fail(QStringLiteral("Die Tabelle %1 ist von einem anderen Benutzer gesperrt.").arg(path_));
  }
  fileLocked_ = true;
  dropReadAhead();
  if (!eof_) load(recno_, true);
  return true;
}

void Table::unlock() {
  if (fd_ < 0) return;
  if (!exclusive_) {
    if (fileLocked_) unlockRange(fd_, locks_.fileStart, locks_.fileLength);
    for (quint32 r : recordLocks_) unlockRange(fd_, locks_.recordOffset(r), 1);
  }
  fileLocked_ = false;
  recordLocks_.clear();
}

// ---- whole-table operations ---------------------------------------------------

bool Table::forEachRecord(const RecordVisit& visit, int workers) {
  if (!ensureOpen()) return false;
  quint32 n;
  if (!readHeaderCount(&n)) return false;
  if (workers > 1) {
    QVector<quint32> all(qsizetype(n), 0);
    for (quint32 r = 0; r < n; ++r) all[r] = r + 1;
    return readRecords(all, [&visit](qsizetype at, QByteArrayView record) { return visit(quint32(at) + 1, record); },
                       workers);
  }
  const int len = header_.recordLength;
  // Blocks of 128 KB: a block is used while the processor's cache still holds it.
  const quint32 perChunk = quint32(qMax<qint64>(1, 128 * 1024 / len));
  QByteArray chunk;
  for (quint32 first = 1; first <= n; first += perChunk) {
    const quint32 take = qMin<quint32>(perChunk, n - first + 1);
    chunk.resize(qint64(take) * len);
    if (preadSome(fd_, chunk.data(), chunk.size(), qint64(header_.headerLength) + qint64(first - 1) * len) != chunk.size())
      return fail(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden.").arg(path_));
    for (quint32 i = 0; i < take; ++i)
      if (!visit(first + i, QByteArrayView(chunk.constData() + qint64(i) * len, len))) return false;
  }
  return true;
}

bool Table::readRecords(const QVector<quint32>& ascending,
                        const std::function<bool(qsizetype at, QByteArrayView record)>& visit, int workers,
                        quint32 gap) {
  if (!ensureOpen()) return false;
  quint32 n;
  if (!readHeaderCount(&n)) return false;
  const int len = header_.recordLength;
  const qint64 start = header_.headerLength;
  const int fd = fd_;
  // Blocks of 128 KB: a block is used while the processor's cache still holds it.
  const quint32 perChunk = quint32(qMax<qint64>(1, 128 * 1024 / len));
  std::atomic<bool> failed{false}, stopped{false};
  // The part [from, to) of the list; reads only, so parts may run side by side.
  const auto read = [&](qsizetype i, qsizetype to) {
    QByteArray chunk;
    while (i < to && ascending[i] == 0) ++i;
    while (i < to && ascending[i] <= n && !stopped.load(std::memory_order_relaxed)) {
      // From this record up to the last wanted one within a block's reach.
      const quint32 first = ascending[i];
      qsizetype j = i;
      while (j + 1 < to && ascending[j + 1] <= n && ascending[j + 1] - first < perChunk &&
             (gap == 0 || ascending[j + 1] - ascending[j] <= gap))
        ++j;
      const quint32 take = ascending[j] - first + 1;
      chunk.resize(qint64(take) * len);
      if (preadSome(fd, chunk.data(), chunk.size(), start + qint64(first - 1) * len) != chunk.size()) {
        failed = true;
        stopped = true;
        return;
      }
      for (; i <= j; ++i)
        if (!visit(i, QByteArrayView(chunk.constData() + qint64(ascending[i] - first) * len, len))) {
          stopped = true;
          return;
        }
    }
  };
  // Whatever a visit throws ends the reading as a failure of it, on any thread.
  const auto part = [&](qsizetype i, qsizetype to) {
    try {
      read(i, to);
    } catch (...) {
      failed = true;
      stopped = true;
    }
  };
  const qsizetype m = ascending.size();
  workers = int(std::clamp<qint64>(qint64(workers), 0, m / qint64(4 * perChunk)));
  if (workers <= 1) {
    part(0, m);
  } else {
    // A part whose thread the system refused is read here after our own.
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
      threads.push_back(base::startThread([&part, m, w, workers] { part(m * w / workers, m * (w + 1) / workers); }));
    part(0, m / workers);
    for (int w = 1; w < workers; ++w) {
      std::thread& t = threads[size_t(w - 1)];
      if (t.joinable()) t.join();
      else part(m * w / workers, m * (w + 1) / workers);
    }
  }
  if (failed) return fail(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden.").arg(path_));
  return !stopped;
}

QByteArrayView Table::fieldIn(QByteArrayView record, int index) const {
  if (index < 0 || index >= fields_.size()) return QByteArrayView();
  const FieldLayout& f = fields_[index];
  if (f.offset + f.def.length > record.size()) return QByteArrayView();
  return record.sliced(f.offset, f.def.length);
}

bool Table::scan(const std::function<bool(quint32, const QByteArray&)>& visit) {
  quint32 n;
  if (!readHeaderCount(&n)) return false;
  const int len = header_.recordLength;
  const quint32 perChunk = quint32(qMax<qint64>(1, kScanBytes / len));
  QByteArray rec(len, Qt::Uninitialized);
  for (quint32 first = 1; first <= n; first += perChunk) {
    const quint32 take = qMin<quint32>(perChunk, n - first + 1);
    const QByteArray chunk = preadAll(fd_, qint64(header_.headerLength) + qint64(first - 1) * len, qint64(take) * len);
    if (chunk.size() != qint64(take) * len)
      return fail(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden.").arg(path_));
    for (quint32 i = 0; i < take; ++i) {
      std::memcpy(rec.data(), chunk.constData() + qint64(i) * len, len);
      if (!visit(first + i, rec)) return false;
    }
  }
  return true;
}

bool Table::replaceFiles(const std::function<bool(int fd)>& writeContent, bool newMemo, quint32 newCount) {
  const mode_t mode = modeForTarget(path_, fd_);
  detail::BesideFile tmp;
  if (!writeBeside(tmp, path_, writeContent, mode))
    return fail(QStringLiteral("Die neue Fassung von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
  if (!putInPlace(tmp, newCount)) return false;
  if (newMemo && memo_) {
    detail::BesideFile mtmp;
    if (!writeBeside(mtmp, memoPath_, MemoFile::emptyFile(memoKind_), mode))
      return fail(QStringLiteral("Die Memo-Datei %1 kann nicht neu angelegt werden.").arg(memoPath_));
    if (!mtmp.takeName()) {
      ::close(mtmp.fd());
      mtmp.remove();
      return fail(QStringLiteral("Die Memo-Datei %1 kann nicht neu angelegt werden.").arg(memoPath_));
    }
    // The memo written is the one kept open, not what its name finds now.
    QString err;
    memo_ = MemoFile::open(memoPath_, memoKind_, !readOnly_, &err, mtmp.fd());
    if (!memo_) return fail(err);
  }
  return true;
}

bool Table::putInPlace(detail::BesideFile& tmp, quint32 newCount) {
  // The new file is ours alone before it gets the table's name.
  if (!lockRange(tmp.fd(), LockLayout::kOpenLockOffset, 1, LockKind::Write)) {
    ::close(tmp.fd());
    tmp.remove();
    return fail(QStringLiteral("Die neue Fassung von %1 kann nicht gesperrt werden.").arg(path_));
  }
  if (!tmp.takeName()) {
    ::close(tmp.fd());
    tmp.remove();
    return fail(QStringLiteral("Die neue Fassung von %1 kann nicht eingesetzt werden.").arg(path_));
  }
  closeAside(fd_);
  fd_ = tmp.fd();
  fileLocked_ = false;
  recordLocks_.clear();
  count_ = newCount;
  heldEnd_ = -1;
  dropReadAhead();
  return true;
}

namespace {

std::mutex& linkMutex() {
  static std::mutex m;
  return m;
}
std::map<QString, QString>& linkFields() {
  static std::map<QString, QString> fields;
  return fields;
}

} // namespace

namespace {
// The record link field registered for the table file at path; empty when none.
QString linkFieldOf(const QString& path) {
  std::lock_guard<std::mutex> hold(linkMutex());
  const auto it = linkFields().find(QFileInfo(path).completeBaseName().toUpper());
  return it == linkFields().end() ? QString() : it->second;
}
} // namespace

QString recordLinkFieldOf(const QString& path) { return linkFieldOf(path); }

QString Table::writeRefused(quint32 recno) const {
  const quint32 r = recno ? recno : recno_;
  if (!writeGuard.record || guardsOff || fd_ < 0 || r == 0 || r > count_) return {};
  const qint64 len = header_.recordLength;
  return writeGuard.record(*this, r, preadAll(fd_, qint64(header_.headerLength) + qint64(r - 1) * len, len));
}

void setRecordLinkField(const QString& tableName, const QString& field) {
  std::lock_guard<std::mutex> hold(linkMutex());
  if (field.isEmpty()) linkFields().erase(tableName.toUpper());
  else linkFields()[tableName.toUpper()] = field.toUpper();
}

bool Table::pack() {
  if (!packAndCreateTags({})) return false;
  goTop();
  return true;
}

bool Table::packAndCreateTags(const std::vector<TagDefinition>& definitions, const ProgressStep& step,
                              const std::function<void()>& packed, bool* tablePacked) {
  if (tablePacked) *tablePacked = false;
  if (!ensureWritable(false)) return false;
  if (!exclusive_) return fail(QStringLiteral("Die Tabelle %1 muss zum Packen exklusiv geöffnet sein.").arg(path_));
  if (writeGuard.renumber && !guardsOff)
    if (const QString refused = writeGuard.renumber(*this); !refused.isEmpty()) return fail(refused);
  std::vector<std::unique_ptr<Tag>> built;
  if (!compileTags(definitions, &built)) return false;
  std::vector<Tag*> tags;  // the open ones and the new ones, all of the new numbering
  for (auto& t : tags_) tags.push_back(t.get());
  for (auto& t : built) tags.push_back(t.get());
  // The names written beside the table, its memo and its tags, known to the
  // run's record in one write before any of them exists.
  QStringList besides{path_};
  if (memo_) besides << memoPath_;
  for (const Tag* t : tags) besides << t->path;
  const os::BesideNamesAhead announced(besides);
  quint32 total = 0;
  if (!readHeaderCount(&total)) return false;
  const int len = header_.recordLength;
  KeyBuild keys;
  if (!startKeys(tags, total, &keys)) return false;
  const quint32 perChunk = quint32(qMax<qint64>(1, kScanBytes / len));
  std::unique_ptr<char[]> chunk;
  try {
    chunk.reset(new char[size_t(perChunk) * size_t(len)]);
  } catch (const std::bad_alloc&) {
    return failMemory(QStringLiteral("Für das Packen von %1 reicht der Speicher nicht.").arg(path_));
  }
  QByteArray head = preadAll(fd_, 0, header_.headerLength);  // keeps the header bytes of foreign formats
  const mode_t mode = modeForTarget(path_, fd_);
  detail::BesideFile tmp;
  if (!tmp.make(path_, mode))
    return fail(QStringLiteral("Die neue Fassung von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
  const int nfd = tmp.fd();
  ::fchmod(nfd, mode);
  auto discard = [&](const QString& text) {
    ::close(nfd);
    tmp.remove();
    return fail(text);
  };

  // A record link field: the new number of every record, counted in the
  // walk below. A link to an earlier record (or to itself) is set as its
  // record is moved; one to a later record once the walk has counted that
  // one: the record is read back from the new file, set and written again,
  // and its keys taken anew.
  const QString linkName = linkFieldOf(path_);
  int linkIndex = linkName.isEmpty() ? -1 : fieldIndex(linkName);
  if (linkIndex >= 0 && fields_[linkIndex].def.type != 'N' && fields_[linkIndex].def.type != 'F') linkIndex = -1;
  std::vector<quint32> renumbered;
  std::vector<std::pair<quint32, quint32>> later;  // (new place from 0, old number it names)
  if (linkIndex >= 0) {
    try {
      renumbered.assign(size_t(total) + 1, 0);
    } catch (const std::bad_alloc&) {
      ::close(nfd);
      tmp.remove();
      return failMemory(QStringLiteral("Für das Packen von %1 reicht der Speicher nicht.").arg(path_));
    }
  }
  // The old number the link of rec names: 0 when it names no record of the
  // table (left as it is). canonical: the field holds the number as it is
  // written (blanks, then its digits), so a new number is written the same way.
  const auto linked = [&](const char* rec, bool* canonical) -> quint32 {
    const FieldLayout& f = fields_[linkIndex];
    const char* b = rec + f.offset;
    const int n = f.def.length;
    int i = 0;
    while (i < n && b[i] == ' ') ++i;
    if (i == n) return 0;
    quint64 v = 0;
    int j = i;
    for (; j < n && b[j] >= '0' && b[j] <= '9' && v <= total; ++j) v = v * 10 + quint64(b[j] - '0');
    *canonical = j == n && f.def.decimals == 0;
    if (!*canonical && v <= total) {
      const double d = numberOf(f, QByteArray::fromRawData(b, n));
      if (d < 1 || d > double(total) || d != std::floor(d)) return 0;
      return quint32(d);
    }
    return v >= 1 && v <= total ? quint32(v) : 0;
  };
  const auto setLink = [&](char* rec, quint32 number, bool canonical) {
    const FieldLayout& f = fields_[linkIndex];
    char* b = rec + f.offset;
    const int n = f.def.length;
    if (canonical) {
      int i = n;
      do {
        b[--i] = char('0' + number % 10);
        number /= 10;
      } while (number > 0 && i > 0);
      std::memset(b, ' ', size_t(i));
      return;
    }
    const auto bytes = encodeNumber(f, double(number));
    if (bytes && bytes->size() == n) std::memcpy(b, bytes->constData(), size_t(n));
  };

  // One walk: the records that stay are moved together within each chunk
  // read and written from there, and the keys of every tag are taken from
  // them as they stand.
  quint32 kept = 0;
  qint64 pos = head.size();
  for (quint32 first = 1; first <= total; first += perChunk) {
    const quint32 take = qMin<quint32>(perChunk, total - first + 1);
    const qint64 bytes = qint64(take) * len;
    if (preadSome(fd_, chunk.get(), bytes, qint64(header_.headerLength) + qint64(first - 1) * len) != bytes)
      return discard(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden.").arg(path_));
    char* out = chunk.get();
    for (quint32 i = 0; i < take; ++i) {
      const char* rec = chunk.get() + qint64(i) * len;
      if (rec[0] != kDeletedMark) {
        if (out != rec) std::memmove(out, rec, size_t(len));
        if (linkIndex >= 0) {
          renumbered[first + i] = kept + 1;
          bool canonical = false;
          const quint32 v = linked(out, &canonical);
          if (v > first + i) {
            try {
              later.emplace_back(kept, v);
            } catch (const std::bad_alloc&) {
              ::close(nfd);
              tmp.remove();
              return failMemory(QStringLiteral("Für das Packen von %1 reicht der Speicher nicht.").arg(path_));
            }
          } else if (v > 0) {
            setLink(out, renumbered[v], canonical);
          }
        }
        keys.add(out, qint64(kept));
        ++kept;
        out += len;
      }
      if (step && !step(qint64(first + i), qint64(total)))
        return discard(QStringLiteral("Das Packen von %1 wurde abgebrochen.").arg(path_));
    }
    const qint64 filled = out - chunk.get();
    if (!pwriteAll(nfd, chunk.get(), filled, pos))
      return discard(QStringLiteral("Die neue Fassung von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
    pos += filled;
  }
  for (const auto& [at, v] : later) {
    const qint64 where = qint64(head.size()) + qint64(at) * len;
    QByteArray rec = preadAll(nfd, where, len);
    if (rec.size() != len) return discard(QStringLiteral("Die neue Fassung von %1 kann nicht gelesen werden.").arg(path_));
    bool canonical = false;
    linked(rec.constData(), &canonical);
    setLink(rec.data(), renumbered[v], canonical);
    if (!pwriteAll(nfd, rec, where))
      return discard(QStringLiteral("Die neue Fassung von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
    keys.add(rec.constData(), qint64(at));
  }
  chunk.reset();
  head.replace(1, 7, serializeDateAndCount(qv::base::today(), kept));
  if (!pwriteAll(nfd, QByteArray(1, kEndOfFile), pos) || !pwriteAll(nfd, head, 0))
    return discard(QStringLiteral("Die neue Fassung von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
  for (FlatKeys& k : keys.keys) k.count = kept;

  // The table file goes to disk while the tag files are sorted, written and
  // synced; it takes the table's place once synced, the tag files theirs
  // after it. The memo file keeps its blocks: the records point into it unchanged.
  // No thread to be had: synced here.
  std::future<bool> synced = base::startAsync([nfd] { return ::fsync(nfd) == 0; });
  bool settled = false, replaced = false;
  auto putTable = [&] {
    settled = true;
    const bool ok = synced.valid() ? synced.get() : ::fsync(nfd) == 0;
    if (!ok) return discard(QStringLiteral("Die neue Fassung von %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno)));
    // The caller notes the swap before its first rename.
    if (const SwapNoteScope* note = SwapNoteScope::current()) {
      std::vector<BesideMove> moves{{tmp.path(), path_}};
      if (!tags.empty()) moves.insert(moves.end(), preparedTagMoves().begin(), preparedTagMoves().end());
      if (!note->beforeSwap(moves))
        return discard(QStringLiteral("Der Austausch der Dateien von %1 kann nicht vorgemerkt werden; es wurde nichts ersetzt.").arg(path_));
    }
    if (!putInPlace(tmp, kept)) return false;
    replaced = true;
    if (tablePacked) *tablePacked = true;
    if (packed) packed();
    return true;
  };
  const bool ok = tags.empty() ? putTable() : finishTags(tags, keys, putTable);
  if (!settled) {
    // The tags could not be made: the new table file goes, the old table
    // keeps its old tags.
    if (synced.valid()) synced.wait();
    ::close(nfd);
    tmp.remove();
  }
  adoptTags(built);
  if (!tags_.empty()) tagSynced_ = false;
  if (replaced) goTop();
  return ok && replaced;
}

bool Table::zap() {
  if (!ensureWritable(false)) return false;
  if (!exclusive_) return fail(QStringLiteral("Die Tabelle %1 muss zum Leeren exklusiv geöffnet sein.").arg(path_));
  QByteArray content = preadAll(fd_, 0, header_.headerLength);
  content.replace(1, 7, serializeDateAndCount(qv::base::today(), 0));
  content.append(kEndOfFile);
  if (!replaceFiles([&content](int fd) { return pwriteAll(fd, content, 0); }, true, 0)) return false;
  if (!rebuildOpenTags()) return false;
  goTop();
  return true;
}

bool Table::copyStructure(const QString& targetPath, Driver targetDriver) {
  if (!ensureOpen()) return false;
  QString err;
  if (!create(targetPath, fields(), targetDriver, &err, codePage_)) return fail(err);
  return true;
}

namespace {

// Converts the value of a source field (its raw bytes; text: its value as
// text, a memo's text for a memo field) into the bytes of a target field.
std::optional<QByteArray> convertField(const FieldLayout& sf, const QByteArray& raw, const QString& text, const FieldLayout& tf,
                                       CodePage tcp, QString* error, const CopyOptions& options = {}, quint32 srcRecno = 0) {
  const char st = sf.def.type;
  switch (tf.def.type) {
    case 'C': {
      QString out;
      if (st == 'C' || isMemoField(sf)) out = text;
      else if (st == 'D') out = dateOf(sf, raw).isValid() ? dateOf(sf, raw).toString(QStringLiteral("yyyyMMdd")) : QString();
      else if (st == 'L') out = logicalOf(raw) ? QStringLiteral("T") : QStringLiteral("F");
      else if ((st == 'N' || st == 'F') && !raw.trimmed().isEmpty()) {
        // With its decimals, as many as the field holds (rounded half away from zero).
        const double v = numberOf(sf, raw);
        int decimals = std::max(0, sf.def.decimals);
        out = qv::base::formatNumber(v, 0, decimals, options.decimalPoint);
        while (out.size() > tf.def.length && decimals > 0) out = qv::base::formatNumber(v, 0, --decimals, options.decimalPoint);
        if (out.size() > tf.def.length) {
          if (error)
            *error = QStringLiteral("Der Wert %1 passt nicht in das Feld %2 (%3 Zeichen).")
                         .arg(qv::base::formatNumber(v, 0, std::max(0, sf.def.decimals), options.decimalPoint))
                         .arg(tf.def.name)
                         .arg(tf.def.length);
          return std::nullopt;
        }
      } else out = text.trimmed();
      if (options.text) out = options.text(srcRecno, tf.def.name, out, tf.def.length);
      return encodeText(tf, out, tcp);
    }
    case 'N': case 'F': {
      if ((st == 'N' || st == 'F') && raw.trimmed().isEmpty()) return QByteArray(tf.def.length, ' ');
      const double v = st == 'C' ? qv::base::parseNumber(text) : numberOf(sf, raw);
      auto b = encodeNumber(tf, v);
      if (!b && error) *error = QStringLiteral("Der Wert %1 passt nicht in das Feld %2.").arg(v).arg(tf.def.name);
      return b;
    }
    case 'D':
      if (st == 'D' || st == 'T') return encodeDate(tf, dateOf(sf, raw));
      return encodeDate(tf, QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd")));
    case 'L':
      if (st == 'L') return encodeLogical(logicalOf(raw));
      return encodeLogical(logicalOf(text.trimmed().toLatin1()));
    default:
      return blankField(tf);
  }
}

} // namespace

std::optional<QString> Table::fieldText(int index, const QByteArray& record) const {
  const FieldLayout& f = fields_[index];
  if (!isMemoField(f)) return textAt(f, record.mid(f.offset, f.def.length));
  error_.clear();
  const QString text = memoText(index, record);
  if (!error_.isEmpty()) return std::nullopt;
  return text;
}

bool Table::convertRecord(const Table& src, quint32 srcRecno, const QByteArray& srcRec, const std::vector<int>& map, QByteArray* out,
                          const CopyOptions& options) {
  QByteArray rec = blankRecord();
  rec[0] = srcRec[0] == kDeletedMark ? kDeletedMark : ' ';
  for (int i = 0; i < fields_.size(); ++i) {
    const int si = map[size_t(i)];
    if (si < 0) continue;
    const FieldLayout& f = fields_[i];
    const FieldLayout& sf = src.fields_[si];
    if (isMemoType(f.def.type) && !memo_) continue;
    // A memo text is not read whole here: copyMemo takes it piece by piece.
    const auto text = isMemoField(sf) ? std::optional<QString>(QString()) : src.fieldText(si, srcRec);
    if (!text) return fail(src.error_);
    QString err;
    std::optional<QByteArray> b;
    if (isMemoType(f.def.type)) {
      const auto block = copyMemo(src, si, srcRec, srcRecno, f.def.name, options);
      if (!block) return false;
      b = encodeMemoBlock(f, *block);
    } else {
      b = convertField(sf, srcRec.mid(sf.offset, sf.def.length), *text, f, codePage_, &err, options, srcRecno);
      if (!b) return fail(QStringLiteral("%1 (Satz %2 von %3)").arg(err).arg(srcRecno).arg(src.path()));
    }
    std::memcpy(rec.data() + f.offset, b->constData(), b->size());
  }
  *out = rec;
  return true;
}

bool Table::putFrom(int index, const Table& src, int srcIndex, const CopyOptions& options) {
  if (!ensureOpen()) return false;
  if (index < 0 || index >= fields_.size()) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(path_).arg(index + 1));
  if (srcIndex < 0 || srcIndex >= src.fields_.size())
    return fail(QStringLiteral("Die Tabelle %1 hat kein Feld Nummer %2.").arg(src.path_).arg(srcIndex + 1));
  const FieldLayout& f = fields_[index];
  const FieldLayout& sf = src.fields_[srcIndex];
  src.error_.clear();
  if (isMemoType(f.def.type)) {
    if (!memo_) return true;  // as appendFrom: a table without memo file takes no memo text
    if (!ensureWritable(!staging_)) return false;
    if (!isMemoField(sf)) {
      const auto text = src.fieldText(srcIndex, src.record_);
      if (!text) return fail(src.error_);
      return putMemo(index, options.text ? options.text(src.recno_, f.def.name, *text, 0) : *text);
    }
    // The old text of the record (if any) stays where it is; the new one is
    // appended piece by piece.
    const auto block = copyMemo(src, srcIndex, src.record_, src.recno_, f.def.name, options);
    if (!block) return false;
    return writeField(index, encodeMemoBlock(f, *block));
  }
  const auto text = src.fieldText(srcIndex, src.record_);
  if (!text) return fail(src.error_);
  QString err;
  const auto bytes = convertField(sf, src.record_.mid(sf.offset, sf.def.length), *text, f, codePage_, &err, options, src.recno_);
  if (!bytes) return fail(err);
  return writeField(index, *bytes);
}

std::optional<quint32> Table::copyMemo(const Table& src, int srcIndex, const QByteArray& srcRec, quint32 srcRecno,
                                       const QString& field, const CopyOptions& options) {
  const FieldLayout& sf = src.fields_[srcIndex];
  const QString where = QStringLiteral("Feld %1, Satz %2, Tabelle %3").arg(sf.def.name).arg(srcRecno).arg(src.path_);
  auto failed = [&](const QString& why, Failure kind) -> std::optional<quint32> {
    fail(QStringLiteral("%1 (%2)").arg(why, where));
    failure_ = kind;
    return std::nullopt;
  };
  const QString noMemory =
      QStringLiteral("Der Arbeitsspeicher reicht nicht aus, um den Memo-Text zu übernehmen; es wurde nichts geschrieben.");
  try {
    if (!src.memo_) {
      if (options.memoDone) options.memoDone(srcRecno, field, 0, false);
      return 0u;
    }
    const auto block = memoBlockOf(sf, srcRec.mid(sf.offset, sf.def.length));
    if (!block) return failed(QStringLiteral("Das Memofeld ist beschädigt."), Failure::SourceNote);
    QString err;
    bool cut = false;
    auto pieces = src.memo_->pieces(*block, options.memoPiece, &err, &cut);
    if (!pieces) return failed(err, Failure::SourceNote);
    // Why the pieces stopped, when they did: the source's note or memory
    // (told apart from a failing write into our memo file).
    Failure stopped = Failure::Other;
    // A UTF-8 sequence split between two pieces is carried over by the decoder.
    QStringDecoder utf8(QStringDecoder::Utf8);
    qint64 characters = 0;
    // An empty piece ends the text: a piece that converts to nothing (only
    // the first bytes of a split sequence) is passed over.
    const auto next = [&](QString* why) -> std::optional<QByteArray> {
      try {
        for (;;) {
          const auto raw = pieces->next();
          if (!raw) {
            *why = pieces->error();
            stopped = Failure::SourceNote;
            return std::nullopt;
          }
          if (raw->isEmpty()) return QByteArray();
          QString text = src.utf8Text_ ? QString(utf8.decode(*raw)) : qv::base::decode(*raw, src.codePage_);
          if (options.text) text = options.text(srcRecno, field, text, 0);
          characters += text.size();
          QByteArray bytes = qv::base::encode(text, codePage_);
          if (!bytes.isEmpty()) return bytes;
        }
      } catch (const std::bad_alloc&) {
        *why = noMemory;
        stopped = Failure::Memory;
        return std::nullopt;
      }
    };
    bool outOfMemory = false;
    const auto first = memo_->appendPieces(next, &err, &outOfMemory);
    if (outOfMemory) stopped = Failure::Memory;
    // A memory failure names no file: the memo file it was written to may be
    // a working file that is gone by the time the text is shown.
    if (!first) return failed(stopped == Failure::Memory ? noMemory : err, stopped);
    if (options.memoDone) options.memoDone(srcRecno, field, characters, cut);
    return first;
  } catch (const std::bad_alloc&) {
    return failed(noMemory, Failure::Memory);
  }
}

bool Table::appendFrom(const QString& sourcePath, Driver sourceDriver, const CopyOptions& options) {
  if (!ensureWritable(false)) return false;
  QString err;
  OpenOptions o;
  o.driver = sourceDriver;
  o.readOnly = true;
  o.detectUtf8 = options.detectUtf8;
  o.unmarkedAs = options.unmarkedAs;
  auto src = Table::open(sourcePath, o, &err);
  if (!src) return fail(err);
  bool tookLock = false;
  if (!exclusive_ && !fileLocked_) {
    if (!lockFile()) return false;
    tookLock = true;
  }
  struct Unlock {
    Table* t;
    bool on;
    ~Unlock() { if (on) t->unlock(); }
  } unlockAtEnd{this, tookLock};

  std::vector<int> map(fields_.size(), -1);
  for (int i = 0; i < fields_.size(); ++i) map[i] = src->fieldIndex(fields_[i].def.name);
  const quint32 n = src->recCount();
  for (quint32 r = 1; r <= n; ++r) {
    if (!src->goTo(r)) return fail(src->lastError());
    QByteArray rec;
    if (!convertRecord(*src, r, src->record_, map, &rec, options)) return false;
    quint32 nr = 0;
    if (!appendRecord(rec, &nr)) return false;
    if (!tags_.empty()) {
      error_.clear();
      updateTags({}, keysOf(rec), nr);
      if (!error_.isEmpty()) return false;
    }
  }
  goTo(count_);
  return true;
}

bool Table::writeRestructured(const QString& targetDbf, const QVector<FieldDef>& fields, const std::vector<quint32>& recnos,
                               const ProgressStep& step, quint32* failedRecord, QString* failedField) {
  return writeRestructuredTo(targetDbf, nullptr, fields, recnos, step, failedRecord, failedField);
}

bool Table::writeRestructuredBeside(BesideFile* beside, const QVector<FieldDef>& fields, const std::vector<quint32>& recnos,
                                    const ProgressStep& step, quint32* failedRecord, QString* failedField) {
  beside->discard();
  return writeRestructuredTo(QString(), beside, fields, recnos, step, failedRecord, failedField);
}

BesideFile::BesideFile() = default;
BesideFile::~BesideFile() { discard(); }

QString BesideFile::path() const { return held ? held->path() : QString(); }
int BesideFile::fd() const { return held ? held->fd() : -1; }

void BesideFile::discard() {
  if (!held) return;
  // Only the file this object made: the name must still lead to it.
  held->remove();
  ::close(held->fd());
  held.reset();
}

bool BesideFile::putInPlace() {
  if (!held || !held->takeName()) return false;
  ::close(held->fd());
  held.reset();
  return true;
}

bool Table::writeRestructuredTo(const QString& targetDbf, BesideFile* besideOut, const QVector<FieldDef>& fields,
                                const std::vector<quint32>& recnos, const ProgressStep& step, quint32* failedRecord,
                                QString* failedField) {
  if (!ensureOpen()) return false;
  error_.clear();
  QString err;
  auto header = makeHeader(fields, driver_ == Driver::Cdx, codePage_, &err);
  if (!header) return fail(err);
  // The new file reads its memo fields from this table's memo file: same format.
  if (memo_ && hasMemoFields(header->fields)) header->version = header_.version;
  header->lastUpdate = qv::base::today();
  const QVector<FieldLayout>& target = header->fields;
  std::vector<int> source(target.size(), -1);
  for (int i = 0; i < target.size(); ++i) source[i] = fieldIndex(target[i].def.name);

  const QByteArray keep = record_;
  const quint32 keepNo = recno_;
  const bool keepEof = eof_;
  struct Restore {
    Table* t;
    QByteArray rec;
    quint32 no;
    bool eof;
    ~Restore() { t->record_ = rec; t->recno_ = no; t->eof_ = eof; }
  } restore{this, keep, keepNo, keepEof};

  auto failAt = [&](quint32 r, const QString& field, const QString& text) {
    if (failedRecord) *failedRecord = r;
    if (failedField) *failedField = field;
    return fail(text);
  };
  // A record link field: the new number of every record written, from the
  // deleted marks and the order of recnos (a link may name a later record).
  int link = -1;
  if (const QString name = linkFieldOf(path_); !name.isEmpty())
    for (int i = 0; i < target.size(); ++i)
      if (target[i].def.name.compare(name, Qt::CaseInsensitive) == 0 && (target[i].def.type == 'N' || target[i].def.type == 'F'))
        link = i;
  std::vector<quint32> renumbered;
  if (link >= 0) {
    quint32 n = 0;
    if (!readHeaderCount(&n)) return false;
    std::vector<bool> gone(size_t(n) + 1, true);
    if (!scan([&gone](quint32 r, const QByteArray& rec) {
          gone[r] = rec[0] == kDeletedMark;
          return true;
        }))
      return false;
    renumbered.assign(size_t(n) + 1, 0);
    quint32 next = 0;
    for (quint32 r : recnos)
      if (r >= 1 && r <= n && !gone[r] && renumbered[r] == 0) renumbered[r] = ++next;
  }
  quint32 written = 0;
  auto writer = [&](int fd) {
    qint64 pos = header->headerLength;
    QByteArray block;
    auto flush = [&] {
      const bool ok = pwriteAll(fd, block, pos);
      pos += block.size();
      block.clear();
      return ok;
    };
    QByteArray out(header->recordLength, ' ');
    for (quint32 r : recnos) {
      auto rec = readRecordRaw(r);
      if (!rec) return false;
      if ((*rec)[0] == kDeletedMark) continue;
      record_ = *rec;
      recno_ = r;
      eof_ = false;
      out.fill(' ');
      for (int i = 0; i < target.size(); ++i) {
        const FieldLayout& tf = target[i];
        const int si = source[i];
        if (si < 0) {
          out.replace(tf.offset, tf.def.length, blankField(tf));
          continue;
        }
        const FieldLayout& sf = fields_[si];
        const QByteArray raw = rec->mid(sf.offset, sf.def.length);
        if (isMemoType(tf.def.type)) {
          if (!memo_ || !isMemoType(sf.def.type)) {
            out.replace(tf.offset, tf.def.length, blankField(tf));
            continue;
          }
          const auto b = memoBlockOf(sf, raw);
          if (!b) return failAt(r, tf.def.name, QStringLiteral("Das Memofeld %1 im Satz %2 der Tabelle %3 ist beschädigt.").arg(sf.def.name).arg(r).arg(path_));
          out.replace(tf.offset, tf.def.length, encodeMemoBlock(tf, *b));
          continue;
        }
        if (sf.def.type == tf.def.type && sf.def.length == tf.def.length && sf.def.decimals == tf.def.decimals) {
          out.replace(tf.offset, tf.def.length, raw);
          continue;
        }
        if (tf.def.type == 'C' && (sf.def.type == 'C' || isMemoType(sf.def.type))) {
          error_.clear();
          QString text = getString(si);
          if (!error_.isEmpty()) return failAt(r, tf.def.name, error_);
          while (text.endsWith(u' ')) text.chop(1);
          if (text.size() > tf.def.length)
            return failAt(r, tf.def.name, QStringLiteral("Der Inhalt des Feldes %1 im Satz %2 passt nicht in das neue Feld (%3 Zeichen).").arg(tf.def.name).arg(r).arg(tf.def.length));
        }
        const auto text = fieldText(si, *rec);
        if (!text) return failAt(r, tf.def.name, error_);
        const auto b = convertField(sf, raw, *text, tf, codePage_, &err);
        if (!b) return failAt(r, tf.def.name, QStringLiteral("%1 (Satz %2)").arg(err).arg(r));
        out.replace(tf.offset, tf.def.length, *b);
      }
      if (link >= 0) {
        const FieldLayout& lf = target[link];
        const QByteArray raw = out.mid(lf.offset, lf.def.length);
        const double v = raw.trimmed().isEmpty() ? 0 : numberOf(lf, raw);
        if (v >= 1 && v < double(renumbered.size()) && v == std::floor(v))
          if (const auto b = encodeNumber(lf, double(renumbered[size_t(v)])); b && b->size() == lf.def.length)
            out.replace(lf.offset, lf.def.length, *b);
      }
      block += out;
      ++written;
      if (block.size() >= kScanBytes && !flush()) return false;
      if (step && !step(written, qint64(recnos.size()))) return fail(QStringLiteral("Abgebrochen."));
    }
    block.append(kEndOfFile);
    if (!flush()) return false;
    header->recordCount = written;
    return pwriteAll(fd, serializeHeader(*header), 0);
  };

  const QString dbf = targetDbf.isEmpty() ? path_ : dbfPathOf(targetDbf);
  auto tmp = std::make_unique<detail::BesideFile>();
  if (!writeBeside(*tmp, dbf, writer, modeForTarget(dbf, fd_))) {
    if (error_.isEmpty()) error_ = QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2).").arg(dbf, os::writeFailure(errno));
    return false;
  }
  if (besideOut) {
    // Left under its own name, open and so marked as being written.
    besideOut->held = std::move(tmp);
    return true;
  }
  // Closed once it has its name: open, it is marked as being written.
  const bool renamed = tmp->takeName();
  if (!renamed) tmp->remove();
  ::close(tmp->fd());
  if (!renamed) return fail(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(dbf));
  return true;
}

bool Table::sortTo(const QString& targetPath, const QStringList& sortFields, Driver targetDriver) {
  if (!ensureOpen()) return false;
  struct Key {
    int index;
    bool descending, caseless;
  };
  std::vector<Key> keys;
  for (const QString& s : sortFields) {
    QString name = s.trimmed();
    bool desc = false, caseless = false;
    while (name.contains(u'/')) {
      const QString flag = name.mid(name.lastIndexOf(u'/') + 1).toUpper();
      name = name.left(name.lastIndexOf(u'/')).trimmed();
      if (flag.contains(u'D')) desc = true;
      if (flag.contains(u'C')) caseless = true;
    }
    const int i = fieldIndex(name);
    if (i < 0) return fail(QStringLiteral("Die Tabelle %1 hat kein Feld %2.").arg(path_, name));
    keys.push_back({i, desc, caseless});
  }
  // The records to copy, in record order, with their raw bytes.
  std::vector<std::pair<quint32, QByteArray>> rows;
  const QByteArray keep = record_;
  const quint32 keepNo = recno_;
  const bool keepEof = eof_;
  const bool ok = scan([&](quint32 r, const QByteArray& rec) {
    record_ = rec;
    recno_ = r;
    eof_ = false;
    if (visible()) rows.emplace_back(r, rec);
    return true;
  });
  record_ = keep;
  recno_ = keepNo;
  eof_ = keepEof;
  if (!ok) return false;
  auto less = [&](const std::pair<quint32, QByteArray>& a, const std::pair<quint32, QByteArray>& b) {
    for (const Key& k : keys) {
      const FieldLayout& f = fields_[k.index];
      int c;
      if (f.def.type == 'N' || f.def.type == 'F' || f.def.type == 'I' || f.def.type == 'Y' || f.def.type == 'B') {
        const double x = numberOf(f, a.second.mid(f.offset, f.def.length)), y = numberOf(f, b.second.mid(f.offset, f.def.length));
        c = x < y ? -1 : (x > y ? 1 : 0);
      } else {
        QByteArray x = a.second.mid(f.offset, f.def.length), y = b.second.mid(f.offset, f.def.length);
        if (k.caseless) {
          for (char& ch : x) ch = upperByte(ch, codePage_);
          for (char& ch : y) ch = upperByte(ch, codePage_);
        }
        c = std::memcmp(x.constData(), y.constData(), x.size());
      }
      if (c != 0) return k.descending ? c > 0 : c < 0;
    }
    return false;
  };
  std::stable_sort(rows.begin(), rows.end(), less);

  QString err;
  if (!create(targetPath, fields(), targetDriver, &err, codePage_)) return fail(err);
  OpenOptions o;
  o.driver = targetDriver;
  o.exclusive = true;
  auto target = Table::open(targetPath, o, &err);
  if (!target) return fail(err);
  // The same layout (a table of this system): the records are copied as
  // they are, only the memo texts move to the new memo file. Another layout
  // (a Visual FoxPro table with its binary memo pointers, say) is converted
  // field by field.
  bool sameLayout = target->header_.recordLength == header_.recordLength && target->fields_.size() == fields_.size();
  for (int i = 0; sameLayout && i < fields_.size(); ++i) {
    const FieldDef& a = fields_[i].def;
    const FieldDef& b = target->fields_[i].def;
    sameLayout = a.type == b.type && a.length == b.length && a.decimals == b.decimals && fields_[i].offset == target->fields_[i].offset;
  }
  std::vector<int> map(size_t(target->fields_.size()), -1);
  for (int i = 0; i < target->fields_.size(); ++i) map[size_t(i)] = fieldIndex(target->fields_[i].def.name);
  for (auto& [r, rec] : rows) {
    QByteArray out;
    if (!sameLayout) {
      if (!target->convertRecord(*this, r, rec, map, &out)) return fail(target->lastError());
    } else {
      out = rec;
      for (int i = 0; i < fields_.size(); ++i) {
        const FieldLayout& f = fields_[i];
        if (!isMemoType(f.def.type) || !memo_) continue;
        const FieldLayout& tf = target->fields_[i];
        // A memo that cannot be read is not copied as an empty one.
        const auto text = fieldText(i, rec);
        if (!text) return false;
        const auto block = target->memo_->write(0, qv::base::encode(*text, target->codePage_), &err);
        if (!block) return fail(err);
        out.replace(tf.offset, tf.def.length, encodeMemoBlock(tf, *block));
      }
    }
    quint32 nr;
    if (!target->appendRecord(out, &nr)) return fail(target->lastError());
  }
  target->close();
  return true;
}

// ---- tags -------------------------------------------------------------------------

namespace {
QString tagFilePath(const QString& tagPath, Driver driver) {
  const QFileInfo fi(tagPath);
  const QString withExt = fi.suffix().isEmpty() ? tagPath + tagExtension(driver) : tagPath;
  return findFileNoCase(withExt);
}
TagFormat formatOf(Driver d) { return d == Driver::Ntx ? TagFormat::Ntx : TagFormat::Cdx; }
} // namespace



bool Table::startKeys(const std::vector<Tag*>& tags, quint32 total, KeyBuild* build) {
  std::vector<int> offsets, widths;
  for (const FieldLayout& f : fields_) {
    offsets.push_back(f.offset);
    widths.push_back(f.def.length);
  }
  try {
    build->keys.resize(tags.size());
    for (size_t k = 0; k < tags.size(); ++k) {
      build->writers.emplace_back(*tags[k]->expr, offsets, widths, codePage_);
      build->keys[k].data.reset(new char[size_t(total) * size_t(build->writers[k].keyLength()) + 1]);
      build->keys[k].count = total;
    }
  } catch (const std::bad_alloc&) {
    return failMemory(QStringLiteral("Für den Aufbau der Indizes von %1 reicht der Speicher nicht.").arg(path_));
  }
  return true;
}

bool Table::finishTags(const std::vector<Tag*>& tags, KeyBuild& build, const std::function<bool()>& beforeCommit) {
  // Sorted and written beside the old files, the largest first, side by side.
  std::vector<size_t> byWork(tags.size());
  for (size_t k = 0; k < byWork.size(); ++k) byWork[k] = k;
  std::stable_sort(byWork.begin(), byWork.end(),
                   [&](size_t a, size_t b) { return build.writers[a].keyLength() > build.writers[b].keyLength(); });
  std::vector<PreparedTagFile> prepared(tags.size());
  const TagFormat format = formatOf(driver_);
  auto prepare = [&](size_t k) {
    const Tag& t = *tags[k];
    try {
      return PreparedTagFile::prepare(t.path, format, t.name, *t.expr, std::move(build.keys[k]), t.unique);
    } catch (...) {  // nothing leaves the worker: the tag counts as not built
      build.keys[k].data.reset();
      return PreparedTagFile();
    }
  };
  // No thread to be had: the tags not started are built here afterwards.
  std::vector<std::pair<size_t, std::future<PreparedTagFile>>> running;
  running.reserve(byWork.size());
  for (size_t j = 1; j < byWork.size(); ++j)
    if (auto f = base::startAsync(prepare, byWork[j]); f.valid()) running.emplace_back(byWork[j], std::move(f));
  if (!byWork.empty()) prepared[byWork[0]] = prepare(byWork[0]);
  for (auto& [k, f] : running) prepared[k] = f.get();
  for (size_t j = 1; j < byWork.size(); ++j)
    if (build.keys[byWork[j]].data) prepared[byWork[j]] = prepare(byWork[j]);
  // Every new tag file must be written before anything replaces its old
  // file: a tag that cannot be made (a full disk) leaves the caller's table
  // and every tag as they were.
  for (size_t k = 0; k < tags.size(); ++k)
    if (!prepared[k].ok()) {
      if (prepared[k].error().isEmpty())  // the worker ran out of memory
        return failMemory(QStringLiteral("Der Index %1 kann nicht erstellt werden: zu wenig Speicher").arg(tags[k]->path));
      return fail(QStringLiteral("Der Index %1 kann nicht erstellt werden: %2").arg(tags[k]->path, prepared[k].error()));
    }
  // The caller's part (the table file the keys came from put in place) comes
  // next: without it no tag file replaces its old one.
  preparedTagMoves().clear();
  for (const PreparedTagFile& p : prepared) preparedTagMoves().push_back({p.tempPath(), p.targetPath()});
  if (beforeCommit && !beforeCommit()) return false;

  // Every file is written: each renamed over its old one and opened.
  const SwapNoteScope* note = beforeCommit ? SwapNoteScope::current() : nullptr;
  for (size_t k = 0; k < tags.size(); ++k) {
    QString err;
    auto file = prepared[k].commit(&err);
    if (!file) return fail(QStringLiteral("Der Index %1 kann nicht erstellt werden: %2").arg(tags[k]->path, err));
    tags[k]->file = std::move(file);
    if (note) note->tagPut(tags[k]->name);
  }
  return true;
}

bool Table::buildTags(const std::vector<Tag*>& tags, const ProgressStep& step) {
  if (tags.empty()) return true;
  quint32 total = 0;
  if (!readHeaderCount(&total)) return false;
  const int len = header_.recordLength;
  KeyBuild build;
  if (!startKeys(tags, total, &build)) return false;
  std::unique_ptr<char[]> chunk;
  const quint32 perChunk = quint32(qMax<qint64>(1, kScanBytes / len));
  try {
    chunk.reset(new char[size_t(perChunk) * size_t(len)]);
  } catch (const std::bad_alloc&) {
    return failMemory(QStringLiteral("Für den Aufbau der Indizes von %1 reicht der Speicher nicht.").arg(path_));
  }
  QStringList names;
  for (const Tag* t : tags) names << t->name;
  const QString what = names.size() == 1 ? QStringLiteral("des Index %1").arg(names.front())
                                         : QStringLiteral("der Indizes %1").arg(names.join(QStringLiteral(", ")));

  // One walk: the key of every tag straight from the record's bytes.
  qint64 done = 0;
  for (quint32 first = 1; first <= total; first += perChunk) {
    const quint32 take = qMin<quint32>(perChunk, total - first + 1);
    const qint64 bytes = qint64(take) * len;
    const qint64 pos = qint64(header_.headerLength) + qint64(first - 1) * len;
    if (preadSome(fd_, chunk.get(), bytes, pos) != bytes) return fail(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden.").arg(path_));
    for (quint32 i = 0; i < take; ++i) {
      build.add(chunk.get() + qint64(i) * len, qint64(first - 1 + i));
      ++done;
      if (step && !step(done, total)) return fail(QStringLiteral("Der Aufbau %1 wurde abgebrochen.").arg(what));
    }
  }
  chunk.reset();
  return finishTags(tags, build, {});
}

bool Table::rebuildOpenTags() {
  std::vector<Tag*> all;
  for (auto& t : tags_) all.push_back(t.get());
  if (!buildTags(all, {})) return false;
  tagSynced_ = false;
  return true;
}

bool Table::createTag(const QString& tagPath, const QString& keyExpression, const ProgressStep& step, bool unique) {
  return createTags({TagDefinition{tagPath, keyExpression, unique}}, step);
}

bool Table::compileTags(const std::vector<TagDefinition>& definitions, std::vector<std::unique_ptr<Tag>>* built) {
  for (const TagDefinition& d : definitions) {
    QString err;
    auto expr = KeyExpression::compile(d.keyExpression, *this, &err);
    if (!expr) return fail(QStringLiteral("Der Schlüsselausdruck %1 ist ungültig: %2").arg(d.keyExpression, err));
    auto tag = std::make_unique<Tag>();
    tag->path = tagFilePath(d.tagPath, driver_);
    tag->name = QFileInfo(tag->path).completeBaseName().toUpper();
    tag->expr = std::move(expr);
    tag->unique = d.unique;
    for (const auto& other : *built)
      if (other->name == tag->name)
        return fail(QStringLiteral("Der Index %1 ist beim Aufbau doppelt angegeben.").arg(tag->name));
    built->push_back(std::move(tag));
  }
  return true;
}

void Table::adoptTags(std::vector<std::unique_ptr<Tag>>& built) {
  // Tags whose files were put in place are open, also when a later one failed.
  for (auto& tag : built) {
    if (!tag->file) continue;
    bool replaced = false;
    for (size_t i = 0; i < tags_.size() && !replaced; ++i)
      if (tags_[i]->name == tag->name) {
        tags_[i] = std::move(tag);
        order_ = int(i);
        replaced = true;
      }
    if (!replaced) {
      tags_.push_back(std::move(tag));
      order_ = int(tags_.size()) - 1;
    }
    tagSynced_ = false;
  }
}

bool Table::createTags(const std::vector<TagDefinition>& definitions, const ProgressStep& step) {
  if (!ensureOpen()) return false;
  std::vector<std::unique_ptr<Tag>> built;
  if (!compileTags(definitions, &built)) return false;
  std::vector<Tag*> pointers;
  QStringList besides;
  for (auto& t : built) {
    pointers.push_back(t.get());
    besides << t->path;
  }
  // The tag files written beside their names, known to the run's record in
  // one write before any of them exists.
  const os::BesideNamesAhead announced(besides);
  const bool ok = buildTags(pointers, step);
  adoptTags(built);
  return ok;
}

bool Table::openTag(const QString& tagPath) {
  if (!ensureOpen()) return false;
  const QString path = tagFilePath(tagPath, driver_);
  const QString name = QFileInfo(path).completeBaseName().toUpper();
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i]->name == name) {
      if (order_ < 0) order_ = int(i);
      return true;
    }
  QString err;
  auto file = TagFile::open(path, formatOf(driver_), &err);
  if (!file) return fail(err.isEmpty() ? QStringLiteral("Der Index %1 kann nicht geöffnet werden.").arg(path) : err);
  auto expr = KeyExpression::compile(file->expressionText(), *this, &err);
  if (!expr) return fail(QStringLiteral("Der Index %1 passt nicht zur Tabelle %2: %3").arg(path, path_, err));
  if (expr->keyLength() != file->keyLength())
    return fail(QStringLiteral("Der Index %1 passt nicht zur Tabelle %2 (Schlüssellänge).").arg(path, path_));
  auto tag = std::make_unique<Tag>();
  tag->name = name;
  tag->path = path;
  tag->unique = file->unique();
  tag->file = std::move(file);
  tag->expr = std::move(expr);
  tags_.push_back(std::move(tag));
  if (order_ < 0) {
    order_ = int(tags_.size()) - 1;
    tagSynced_ = false;
  }
  return true;
}

bool Table::setOrder(const QString& tagName) {
  if (!ensureOpen()) return false;
  const QString n = tagName.trimmed().toUpper();
  tagSynced_ = false;
  if (n.isEmpty()) {
    order_ = -1;
    return true;
  }
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i]->name == n) {
      order_ = int(i);
      return true;
    }
  return fail(QStringLiteral("Der Index %1 ist für die Tabelle %2 nicht geöffnet.").arg(tagName, path_));
}

QString Table::order() const {
  const Tag* t = controlling();
  return t ? t->name : QString();
}

QStringList Table::tagNames() const {
  QStringList out;
  for (const auto& t : tags_) out << t->name;
  return out;
}

void Table::openTagsAtFirstWrite(const QStringList& tagPaths) { tagsAtFirstWrite_ += tagPaths; }

void Table::closeTags() {
  tags_.clear();
  tagsAtFirstWrite_.clear();
  order_ = -1;
  tagSynced_ = false;
}

bool Table::seek(const QString& key, bool softSeek) { return seekRaw(qv::base::encode(key, codePage_), softSeek); }

bool Table::seekRaw(const QByteArray& keyIn, bool softSeek) {
  if (!ensureOpen()) return false;
  Tag* tag = controlling();
  found_ = false;
  bof_ = false;
  dropReadAhead();
  if (!tag) {
    fail(QStringLiteral("Für die Tabelle %1 ist kein Index gesetzt.").arg(path_));
    return false;
  }
  const QByteArray key = keyIn.left(tag->file->keyLength());
  // Character keys match on a shorter key's length; numbers and dates exactly.
  const bool prefix = tag->expr->keyType() == 'C' && key.size() < tag->file->keyLength();
  const quint32 first = tag->file->seek(key, prefix);
  const bool firstFound = tag->file->found();
  const QByteArray firstKey = tag->file->currentKey();
  quint32 r = first;
  while (r != 0 && (!load(r, true) || !visible())) r = tag->file->next();
  if (r == 0) {
    tagSynced_ = false;
    loadEof();
    tagFailed(*tag);  // not found, or the tag failed: then that is the error
    return false;
  }
  if (r == first) {
    found_ = firstFound;
  } else {
    const QByteArray current = tag->file->currentKey();
    found_ = prefix ? current.startsWith(key) : (firstFound && current == firstKey);
  }
  tagSynced_ = true;
  if (!found_ && !softSeek) {
    tagSynced_ = false;
    loadEof();
  }
  return found_;
}

QByteArray Table::currentKey() const {
  const Tag* t = controlling();
  if (!t || eof_) return QByteArray();
  return t->expr->evaluate(RawRecord(*this, record_));
}

bool tagFitsTable(Table& t, const QString& tagPath, const QString& keyExpression, QString* why) {
  std::vector<TagFit> one{TagFit{tagPath, keyExpression}};
  tagsFitTable(t, one);
  if (why && !one[0].fits) *why = one[0].why;
  return one[0].fits;
}

std::vector<size_t> unfitTags(Table& t, std::vector<TagFit>& tags, bool missing) {
  std::vector<TagFit> there;
  std::vector<size_t> at, out;
  for (size_t i = 0; i < tags.size(); ++i) {
    const QString file = tagFilePath(tags[i].tagPath, t.driver());
    if (os::pathExists(file)) {
      there.push_back({file, tags[i].keyExpression});
      at.push_back(i);
    } else {
      tags[i].fits = false;
      tags[i].why = QStringLiteral("Die Datei %1 ist nicht vorhanden.").arg(file);
      if (missing) out.push_back(i);
    }
  }
  tagsFitTable(t, there);
  for (size_t k = 0; k < there.size(); ++k) {
    tags[at[k]].fits = there[k].fits;
    tags[at[k]].why = there[k].why;
    if (!there[k].fits) out.push_back(at[k]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void tagsFitTable(Table& t, std::vector<TagFit>& tags) {
  struct Open {
    TagFit* fit;
    std::optional<KeyExpression> expr;
    int length = 0;
    // Every record's key in a slot of the key's length, record 1 first.
    std::vector<char> keys;
  };
  const auto no = [](TagFit& f, const QString& text) {
    f.fits = false;
    f.why = text;
  };
  const quint32 n = t.recCount();
  std::vector<Open> open;
  for (TagFit& f : tags) {
    f.fits = false;
    f.why.clear();
    QString err;
    auto expr = KeyExpression::compile(f.keyExpression, t, &err);
    if (!expr) {
      no(f, err);
      continue;
    }
    const int length = std::max(0, expr->keyLength());
    open.push_back(Open{&f, std::move(expr), length, {}});
  }
  if (open.empty()) return;
  try {
    for (Open& o : open) o.keys.resize(size_t(o.length) * size_t(n));
  } catch (const std::bad_alloc&) {
    for (Open& o : open) no(*o.fit, QStringLiteral("Für die Prüfung der Indizes reicht der Speicher nicht."));
    return;
  }
  const auto bare = [](QByteArrayView k) {
    while (!k.isEmpty() && (k.back() == ' ' || k.back() == '\0')) k.chop(1);
    return k;
  };
  const Driver driver = t.driver();
  // The keys of the records, once they are all read; an empty text when they
  // are, else why not.
  std::promise<QString> read;
  const std::shared_future<QString> keysRead = read.get_future().share();
  // Each tag's file is opened (which checks it whole) while the records are
  // read, and walked through against their keys once they are: every entry
  // names a record of the table once, under that record's key as it stands
  // now. A tag that a colleague's change (or a pack) has outdated differs in
  // one record at least, and one is enough to lose it. The entries are
  // counted in the walk (counting them first would read the file once more).
  const auto check = [&, n](Open& o) {
    const QString path = tagFilePath(o.fit->tagPath, driver);
    QString err;
    const auto file = TagFile::open(path, formatOf(driver), &err);
    if (!file) return no(*o.fit, err);
    const QString failed = keysRead.get();
    if (!failed.isEmpty()) return no(*o.fit, failed);
    const auto keyOf = [&o, &bare](quint32 r) {
      return bare(QByteArrayView(o.keys.data() + size_t(r - 1) * size_t(o.length), o.length));
    };
    std::vector<char> listed(size_t(n) + 1, 0);
    qint64 seen = 0;
    for (quint32 at = file->first(); at != 0; at = file->nextAhead()) {
      if (at > n || listed[at] || bare(file->currentKey()) != keyOf(at))
        return no(*o.fit, QStringLiteral("Der Index %1 führt den Satz %2 nicht unter seinem Schlüssel.").arg(path).arg(at));
      listed[at] = 1;
      ++seen;
    }
    if (!file->errorText().isEmpty()) return no(*o.fit, file->errorText());
    if (seen != qint64(n))
      return no(*o.fit, QStringLiteral("Der Index %1 hat %2 Einträge, die Tabelle %3 Sätze.").arg(path).arg(seen).arg(n));
    o.fit->fits = true;
  };
  std::vector<std::future<void>> started;
  std::vector<Open*> here;  // no thread to be had: checked on this thread once the keys are read
  {
    // Whatever happens to the read, the checks waiting for it are let go.
    struct Release {
      std::promise<QString>& p;
      bool done = false;
      void operator()(const QString& failure) {
        if (!done) p.set_value(failure);
        done = true;
      }
      ~Release() { (*this)(QStringLiteral("Die Sätze der Tabelle können nicht gelesen werden.")); }
    } release{read};
    for (Open& o : open) {
      started.push_back(base::startAsync(check, std::ref(o)));
      if (!started.back().valid()) here.push_back(&o);
    }
    // Where each field lies in a record: the keys are then written straight
    // from the record's bytes as read in blocks (RecordKeyWriter: the bytes
    // the expression gives), with no copy of a record or a field.
    std::vector<int> offsets, widths;
    const QByteArray probe(t.recordLength(), ' ');
    bool laidOut = true;
    for (int i = 0; i < t.fieldCount() && laidOut; ++i) {
      const QByteArrayView f = t.fieldIn(probe, i);
      laidOut = f.data() != nullptr;
      offsets.push_back(int(f.data() - probe.constData()));
      widths.push_back(int(f.size()));
    }
    QString failure;
    if (laidOut) {
      std::vector<RecordKeyWriter> writers;
      for (Open& o : open) writers.emplace_back(*o.expr, offsets, widths, t.codePage());
      // Each record's keys go into slots of their own: parts of the table are
      // read side by side where cores are free.
      std::atomic<quint32> visited{0};
      const bool ok = t.forEachRecord(
          [&](quint32 r, QByteArrayView record) {
            if (r < 1 || r > n || record.size() != t.recordLength()) return false;
            for (size_t k = 0; k < open.size(); ++k)
              writers[k].write(record.data(), open[k].keys.data() + size_t(r - 1) * size_t(open[k].length));
            visited.fetch_add(1, std::memory_order_relaxed);
            return true;
          },
          std::min(4, base::freeCores()));
      if (!ok || visited.load() != n) failure = QStringLiteral("Die Sätze der Tabelle können nicht gelesen werden.");
    } else {
      for (quint32 r = 1; r <= n && failure.isEmpty(); ++r) {
        if (!t.goToAscending(r)) {
          failure = QStringLiteral("Der Satz %1 der Tabelle kann nicht gelesen werden.").arg(r);
          break;
        }
        for (Open& o : open) {
          const QByteArray k = o.expr->evaluate(t);
          std::memcpy(o.keys.data() + size_t(r - 1) * size_t(o.length), k.constData(),
                      size_t(std::min<qsizetype>(k.size(), o.length)));
        }
      }
    }
    release(failure);
  }
  for (Open* o : here) check(*o);
  for (auto& f : started)
    if (f.valid()) f.get();
}

} // namespace qv::xbase
