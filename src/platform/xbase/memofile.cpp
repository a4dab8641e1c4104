#include "platform/xbase/memofile.h"

#include "platform/os/files.h"
#include "platform/xbase/memolimit.h"

#include "platform/xbase/dbfformat.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "platform/xbase/filestamp.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::xbase {

// What a reader of one memo file knows of its tail: from `from` on to the end
// of the file (as it stood at `stamp`) there is no end mark. A file with many
// records pointing into such a tail is searched once, not once per record.
struct detail::MemoTail {
  qint64 from = -1;
  FileStamp stamp;
};

namespace {

using detail::FileStamp;
using NoEndTail = detail::MemoTail;

using os::fileSize;
using detail::preadAll;
using detail::pwriteAll;

constexpr int kHeaderBytes = 512;
constexpr int kFptDefaultBlock = 64;
constexpr int kDbtBlock = 512;

using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

thread_local int memoCuts = 0;

QString outside(quint32 block) {
  return QStringLiteral("Der Memo-Verweis %1 liegt außerhalb der Memo-Datei.").arg(block);
}

// Block size out of a header; 0 when the header is unusable.
int headerBlockSize(const QByteArray& h, MemoKind kind) {
  if (h.size() < 24) return 0;
  switch (kind) {
    case MemoKind::Dbt3: return kDbtBlock;
    case MemoKind::Dbt4: {
      const int bs = qFromLittleEndian<quint16>(h.constData() + 20);
      return bs == 0 ? kDbtBlock : bs;
    }
    case MemoKind::Fpt: {
      const int bs = qFromBigEndian<quint16>(h.constData() + 6);
      return bs;
    }
  }
  return 0;
}

std::optional<QByteArray> readMemo(const ReadAt& readAt, qint64 fileSize, MemoKind kind, int blockSize, quint32 block,
                                   QString* error, bool* cut, NoEndTail* tail, const FileStamp& stamp) {
  if (cut) *cut = false;
  if (block == 0) return QByteArray();
  const qint64 start = qint64(block) * blockSize;
  if (blockSize <= 0 || start < kHeaderBytes || start >= fileSize) {
    if (error) *error = outside(block);
    return std::nullopt;
  }
  if (kind == MemoKind::Dbt3) {
    // The text runs up to its first end mark 0x1A, however long it is. Only a
    // text without any end mark up to the end of the file (damage, or a
    // program that ends nothing) is cut at kMemoMaxBytes: it is not read to the
    // end of the file for every record that points into it. Memory: the text
    // itself, or kMemoMaxBytes and one search step.
    constexpr qint64 kStep = 64 * 1024;
    const bool knownNoEnd = tail && tail->from >= 0 && start >= tail->from && tail->stamp == stamp;
    QByteArray head;
    qint64 end = -1;
    for (qint64 pos = start; !knownNoEnd && pos < fileSize; pos += kStep) {
      const QByteArray chunk = readAt(pos, qMin<qint64>(kStep, fileSize - pos));
      if (chunk.isEmpty()) break;
      const qsizetype mark = chunk.indexOf('\x1A');
      const qsizetype take = mark >= 0 ? mark : chunk.size();
      if (head.size() < kMemoMaxBytes) head += chunk.left(qMin<qint64>(take, kMemoMaxBytes - head.size()));
      if (mark >= 0) {
        end = pos + mark;
        break;
      }
    }
    if (end >= 0) {
      const qint64 length = end - start;
      if (length <= head.size()) return head.left(length);
      QByteArray whole = readAt(start, length);
      if (whole.size() != length) {
        if (error) *error = outside(block);
        return std::nullopt;
      }
      return whole;
    }
    if (tail && (tail->from < 0 || start < tail->from || !(tail->stamp == stamp))) {
      tail->from = start;
      tail->stamp = stamp;
    }
    if (knownNoEnd) head = readAt(start, qMin<qint64>(kMemoMaxBytes, fileSize - start));
    // Without an end mark a short text ends with the file; a longer one is cut.
    if (fileSize - start > kMemoMaxBytes) {
      ++memoCuts;
      if (cut) *cut = true;
    }
    return head;
  }
  const QByteArray head = readAt(start, 8);
  if (head.size() < 8) {
    if (error) *error = outside(block);
    return std::nullopt;
  }
  qint64 length;
  if (kind == MemoKind::Fpt) {
    length = qFromBigEndian<quint32>(head.constData() + 4);
  } else {
    length = qFromLittleEndian<quint32>(head.constData() + 4);
    length = length >= 8 ? length - 8 : 0;  // dBASE IV counts the block header
  }
  // A length within the file is read whole, whatever it is: the memory is
  // bounded by the file, and the text is the one stored.
  if (length > fileSize - start - 8) {
    if (error) *error = QStringLiteral("Der Memo-Eintrag in Block %1 reicht über das Ende der Memo-Datei hinaus.").arg(block);
    return std::nullopt;
  }
  QByteArray data = readAt(start + 8, length);
  if (data.size() != length) {
    if (error) *error = outside(block);
    return std::nullopt;
  }
  if (kind == MemoKind::Dbt4) {
    const int end = data.indexOf('\x1A');
    if (end >= 0) data.truncate(end);
  }
  return data;
}

// An unreadable size counts as an empty file.
qint64 sizeOf(int fd) { return std::max<qint64>(fileSize(fd), 0); }

// An unreadable stamp counts as the stamp of an empty file.
FileStamp stampNow(int fd) {
  FileStamp s;
  detail::stampOf(fd, &s);
  return s;
}

} // namespace

MemoFile::~MemoFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<MemoKind> memoKindOfVersion(quint8 version) {
  switch (version) {
    case Version::Dbase3Memo: return MemoKind::Dbt3;
    case Version::Dbase4Memo: case 0xCB: return MemoKind::Dbt4;
    case Version::FoxProMemo: case Version::VisualFoxPro: case 0x31: case 0x32: case 0xFB: return MemoKind::Fpt;
    default: return std::nullopt;
  }
}

QByteArray MemoFile::emptyFile(MemoKind kind) {
  QByteArray h(kHeaderBytes, '\0');
  switch (kind) {
    case MemoKind::Dbt3:
      qToLittleEndian<quint32>(1, h.data());
      h[16] = 0x03;
      break;
    case MemoKind::Dbt4:
      qToLittleEndian<quint32>(1, h.data());
      qToLittleEndian<quint16>(kDbtBlock, h.data() + 20);
      break;
    case MemoKind::Fpt:
      qToBigEndian<quint32>(kHeaderBytes / kFptDefaultBlock, h.data());
      qToBigEndian<quint16>(kFptDefaultBlock, h.data() + 6);
      break;
  }
  return h;
}

std::unique_ptr<MemoFile> MemoFile::open(const QString& path, MemoKind kind, bool writable, QString* error, int fd) {
  // Below the data path through the gate: a link is refused by name.
  if (fd < 0) fd = os::openFile(path, writable ? O_RDWR : O_RDONLY);
  if (fd < 0 && writable && errno == EACCES) fd = os::openFile(path, O_RDONLY);
  if (fd < 0) {
    if (error) *error = detail::unlessRefused(QStringLiteral("Die Memo-Datei %1 kann nicht geöffnet werden.").arg(path));
    return nullptr;
  }
  std::unique_ptr<MemoFile> m(new MemoFile);
  m->noEndTail_ = std::make_unique<detail::MemoTail>();
  m->fd_ = fd;
  m->kind_ = kind;
  m->path_ = path;
  const QByteArray head = preadAll(fd, 0, 24);
  m->blockSize_ = headerBlockSize(head, kind);
  if (m->blockSize_ <= 0 || m->blockSize_ > 65536) {
    if (error) *error = QStringLiteral("Die Memo-Datei %1 ist beschädigt (Dateikopf).").arg(path);
    return nullptr;
  }
  return m;
}

std::optional<QByteArray> MemoFile::read(quint32 block, QString* error, bool* cut) const {
  // An empty note (no block) needs no look at the file.
  if (block == 0) {
    if (cut) *cut = false;
    return QByteArray();
  }
  const int fd = fd_;
  const FileStamp stamp = stampNow(fd_);
  return readMemo([fd](qint64 o, qint64 l) { return preadAll(fd, o, l); }, stamp.size, kind_, blockSize_, block, error, cut,
                  noEndTail_.get(), stamp);
}

QByteArray MemoFile::frame(const QByteArray& data) const {
  QByteArray b;
  switch (kind_) {
    case MemoKind::Dbt3:
      b = data;
      b.replace('\x1A', ' ');  // the end mark cannot stand inside a text
      b.append("\x1A\x1A", 2);
      break;
    case MemoKind::Dbt4: {
      b.resize(8);
      b[0] = char(0xFF); b[1] = char(0xFF); b[2] = 0x08; b[3] = 0x00;
      qToLittleEndian<quint32>(quint32(data.size() + 8), b.data() + 4);
      b += data;
      break;
    }
    case MemoKind::Fpt:
      b.resize(8);
      qToBigEndian<quint32>(1, b.data());
      qToBigEndian<quint32>(quint32(data.size()), b.data() + 4);
      b += data;
      break;
  }
  return b;
}

qint64 MemoFile::capacityAt(quint32 block) const {
  QString ignored;
  const auto old = read(block, &ignored);
  if (!old) return 0;
  // A DBT memo is only known to reach its first end mark: other writers end it
  // with a single mark, so our second one may already lie in the next memo.
  const qint64 used = kind_ == MemoKind::Dbt3 ? old->size() + 1 : frame(*old).size();
  return (used + blockSize_ - 1) / blockSize_ * blockSize_;
}

bool MemoFile::sync() const { return fd_ < 0 || ::fsync(fd_) == 0; }

std::optional<quint32> MemoFile::write(quint32 oldBlock, const QByteArray& data, QString* error) {
  if (data.isEmpty()) return 0u;
  const QByteArray bytes = frame(data);
  if (oldBlock != 0 && bytes.size() <= capacityAt(oldBlock)) {
    if (!pwriteAll(fd_, bytes, qint64(oldBlock) * blockSize_)) {
      if (error) *error = QStringLiteral("Die Memo-Datei %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(errno));
      return std::nullopt;
    }
    return oldBlock;
  }
  return append(data, error);
}

std::optional<quint32> MemoFile::append(const QByteArray& data, QString* error) {
  // One piece: the same placement, frame and taking back as a long note's.
  bool given = false;
  return appendPieces(
      [&](QString*) -> std::optional<QByteArray> {
        if (given) return QByteArray();
        given = true;
        return data;
      },
      error);
}

std::optional<MemoFile::Pieces> MemoFile::pieces(quint32 block, qint64 piece, QString* error, bool* cut) const {
  if (cut) *cut = false;
  Pieces p;
  p.fd_ = fd_;
  p.block_ = block;
  p.piece_ = std::max<qint64>(piece, 512);
  if (block == 0) return p;
  const qint64 fileSize = sizeOf(fd_);
  const qint64 start = qint64(block) * blockSize_;
  if (blockSize_ <= 0 || start < kHeaderBytes || start >= fileSize) {
    if (error) *error = outside(block);
    return std::nullopt;
  }
  p.from_ = start;
  if (kind_ == MemoKind::Dbt3) {
    // The end mark is found first, keeping nothing; the text up to it is
    // read after. Without a mark up to the end of the file the text is cut
    // at kMemoMaxBytes, as read() cuts it.
    qint64 end = -1;
    for (qint64 pos = start; pos < fileSize; pos += p.piece_) {
      const QByteArray chunk = preadAll(fd_, pos, qMin<qint64>(p.piece_, fileSize - pos));
      if (chunk.isEmpty()) break;
      const qsizetype mark = chunk.indexOf('\x1A');
      if (mark >= 0) {
        end = pos + mark;
        break;
      }
    }
    if (end >= 0) {
      p.length_ = end - start;
    } else {
      p.length_ = qMin<qint64>(fileSize - start, kMemoMaxBytes);
      if (fileSize - start > kMemoMaxBytes) {
        ++memoCuts;
        if (cut) *cut = true;
      }
    }
    return p;
  }
  const QByteArray head = preadAll(fd_, start, 8);
  if (head.size() < 8) {
    if (error) *error = outside(block);
    return std::nullopt;
  }
  if (kind_ == MemoKind::Fpt) {
    p.length_ = qFromBigEndian<quint32>(head.constData() + 4);
  } else {
    const qint64 stored = qFromLittleEndian<quint32>(head.constData() + 4);
    p.length_ = stored >= 8 ? stored - 8 : 0;
    p.stopAtMark_ = true;  // a dBASE IV text ends at its first end mark too
  }
  if (p.length_ > fileSize - start - 8) {
    if (error) *error = QStringLiteral("Der Memo-Eintrag in Block %1 reicht über das Ende der Memo-Datei hinaus.").arg(block);
    return std::nullopt;
  }
  p.from_ = start + 8;
  return p;
}

std::optional<QByteArray> MemoFile::Pieces::next() {
  if (done_ >= length_) return QByteArray();
  QByteArray chunk = preadAll(fd_, from_ + done_, qMin<qint64>(piece_, length_ - done_));
  if (chunk.isEmpty()) {
    error_ = outside(block_);
    return std::nullopt;
  }
  done_ += chunk.size();
  if (stopAtMark_) {
    const qsizetype mark = chunk.indexOf('\x1A');
    if (mark >= 0) {
      chunk.truncate(mark);
      done_ = length_;
    }
  }
  return chunk;
}

std::optional<quint32> MemoFile::appendPieces(const std::function<std::optional<QByteArray>(QString* error)>& next,
                                              QString* error, bool* outOfMemory) {
  if (outOfMemory) *outOfMemory = false;
  if (!lockRange(fd_, 0, 4, LockKind::Write, true)) {
    if (error) *error = QStringLiteral("Die Memo-Datei %1 kann nicht gesperrt werden.").arg(path_);
    return std::nullopt;
  }
  struct Unlock {
    int fd;
    ~Unlock() { unlockRange(fd, 0, 4); }
  } unlock{fd_};
  const QByteArray oldHead = preadAll(fd_, 0, 4);
  if (oldHead.size() < 4) {
    if (error) *error = QStringLiteral("Die Memo-Datei %1 ist beschädigt (Dateikopf).").arg(path_);
    return std::nullopt;
  }
  // At the file's real end, as append() places a memo.
  const qint64 oldSize = sizeOf(fd_);
  const qint64 fileBlocks = (oldSize + blockSize_ - 1) / blockSize_;
  const qint64 minBlock = (kHeaderBytes + blockSize_ - 1) / blockSize_;
  const qint64 first = std::max<qint64>(fileBlocks, minBlock);
  const qint64 base = first * blockSize_;
  const int headBytes = kind_ == MemoKind::Dbt3 ? 0 : 8;
  auto writeFailed = [&](int err) {
    if (error) *error = QStringLiteral("Die Memo-Datei %1 kann nicht geschrieben werden (%2).").arg(path_, os::writeFailure(err));
  };
  // What was written past the old end goes again on every way out but success,
  // and the header's next free block is put back first where its write was
  // tried (it may have reached the disk before the error was told).
  bool whole = false, headTried = false;
  struct TakeBack {
    int fd;
    qint64 size;
    const bool& whole;
    const bool& headTried;
    const QByteArray& oldHead;
    ~TakeBack() {
      if (whole) return;
      if (headTried) pwriteAll(fd, oldHead, 0);
      if (::ftruncate(fd, size) != 0) {
      }
    }
  } takeBack{fd_, oldSize, whole, headTried, oldHead};
  qint64 length = 0;
  try {
    for (;;) {
      QString why;
      std::optional<QByteArray> piece = next(&why);
      if (!piece) {
        if (error) *error = why;
        return std::nullopt;
      }
      if (piece->isEmpty()) break;
      if (kind_ == MemoKind::Dbt3) piece->replace('\x1A', ' ');  // the end mark cannot stand inside a text
      if (length + piece->size() > 0xFFFFFFF0LL) {
        if (error) *error = QStringLiteral("Die Memo-Datei %1 ist voll.").arg(path_);
        return std::nullopt;
      }
      if (!pwriteAll(fd_, *piece, base + headBytes + length)) {
        writeFailed(errno);
        return std::nullopt;
      }
      length += piece->size();
    }
    if (length == 0) return 0u;
    QByteArray head(headBytes, '\0');
    QByteArray tail;
    switch (kind_) {
      case MemoKind::Dbt3: tail = QByteArray("\x1A\x1A", 2); break;
      case MemoKind::Dbt4:
        head[0] = char(0xFF); head[1] = char(0xFF); head[2] = 0x08; head[3] = 0x00;
        qToLittleEndian<quint32>(quint32(length + 8), head.data() + 4);
        break;
      case MemoKind::Fpt:
        qToBigEndian<quint32>(1, head.data());
        qToBigEndian<quint32>(quint32(length), head.data() + 4);
        break;
    }
    const qint64 used = headBytes + length + tail.size();
    const qint64 blocks = (used + blockSize_ - 1) / blockSize_;
    if (first + blocks > 0xFFFFFFFFLL) {
      if (error) *error = QStringLiteral("Die Memo-Datei %1 ist voll.").arg(path_);
      return std::nullopt;
    }
    tail.append(blocks * blockSize_ - used, '\0');
    QByteArray newHead(4, '\0');
    if (kind_ == MemoKind::Fpt) qToBigEndian<quint32>(quint32(first + blocks), newHead.data());
    else qToLittleEndian<quint32>(quint32(first + blocks), newHead.data());
    if ((headBytes > 0 && !pwriteAll(fd_, head, base)) || !pwriteAll(fd_, tail, base + headBytes + length)) {
      writeFailed(errno);
      return std::nullopt;
    }
    headTried = true;
    if (!pwriteAll(fd_, newHead, 0)) {
      writeFailed(errno);
      return std::nullopt;
    }
  } catch (const std::bad_alloc&) {
    if (outOfMemory) *outOfMemory = true;
    if (error)
      *error = QStringLiteral("Der Arbeitsspeicher reicht nicht aus, um einen Memo-Text in die Memo-Datei %1 zu schreiben; "
                              "es wurde nichts geschrieben.")
                   .arg(path_);
    return std::nullopt;
  }
  whole = true;
  return quint32(first);
}

std::optional<QByteArray> readMemoFromBytes(const QByteArray& file, MemoKind kind, quint32 block, QString* error) {
  const int bs = headerBlockSize(file.left(24), kind);
  if (bs <= 0 || bs > 65536) {
    if (error) *error = QStringLiteral("Die Memo-Datei ist beschädigt (Dateikopf).");
    return std::nullopt;
  }
  return readMemo([&file](qint64 o, qint64 l) { return o >= file.size() ? QByteArray() : file.mid(o, l); }, file.size(), kind,
                  bs, block, error, nullptr, nullptr, FileStamp{.size = file.size()});
}

int takeMemoCuts() {
  const int n = memoCuts;
  memoCuts = 0;
  return n;
}

} // namespace qv::xbase
