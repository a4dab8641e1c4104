#pragma once
// Memo files beside a table: DBT (dBASE III as Clipper writes it, dBASE IV
// with block headers) and FPT (FoxPro). A record's memo field holds the number
// of the first block; the text itself lies in the memo file.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::xbase {

namespace detail {
struct MemoTail;
} // namespace detail

enum class MemoKind { Dbt3, Dbt4, Fpt };
// The memo file a table header's version byte names; nullopt for a version
// that names none.
std::optional<MemoKind> memoKindOfVersion(quint8 version);

class MemoFile {
public:
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // Opens an existing memo file and checks its header (with fd >= 0: takes
  // over the memo file open as fd, which path names).
  static std::unique_ptr<MemoFile> open(const QString& path, MemoKind kind, bool writable, QString* error, int fd = -1);
  // The bytes of a new, empty memo file.
  static QByteArray emptyFile(MemoKind kind);

  MemoKind kind() const { return kind_; }
  int blockSize() const { return blockSize_; }
  QString path() const { return path_; }

  // Text of the memo that starts at block; block 0 is the empty memo. A block
  // outside the file or a length beyond its end answers nullopt and an error.
  // A memo within the file is read whole, whatever its length; only a DBT
  // text without any end mark up to the end of the file is cut at
  // kMemoMaxBytes (memolimit.h), and *cut says so.
  std::optional<QByteArray> read(quint32 block, QString* error, bool* cut = nullptr) const;
  // Stores data and answers its first block: in place when it fits into the
  // blocks of the old memo, else appended at the end under the memo file's
  // allocation lock. Empty data answers 0.
  std::optional<quint32> write(quint32 oldBlock, const QByteArray& data, QString* error);
  // What was written is on the disk.
  bool sync() const;

  // The memo that starts at block, read piece by piece as read() would
  // answer it whole (a DBT text without an end mark is cut alike, *cut says
  // so): memory stays within a piece however long the text is.
  class Pieces {
  public:
    // The next piece of at most the piece size; empty at the end; nullopt
    // when it cannot be read (error()).
    std::optional<QByteArray> next();
    QString error() const { return error_; }

  private:
    friend class MemoFile;
    int fd_ = -1;
    quint32 block_ = 0;
    qint64 from_ = 0, length_ = 0, done_ = 0, piece_ = 0;
    bool stopAtMark_ = false;
    QString error_;
  };
  std::optional<Pieces> pieces(quint32 block, qint64 piece, QString* error, bool* cut = nullptr) const;
  // Appends a memo whose bytes next hands out piece by piece (an empty piece
  // ends it; nullopt fails with the text next put into *error) and answers its
  // first block; 0 when it had no bytes. The next-free pointer of the file
  // follows only when the memo is whole: a failure at any piece, an
  // allocation failure too, takes back every byte written past the old end.
  // *outOfMemory (when given) tells an allocation failure from the others.
  std::optional<quint32> appendPieces(const std::function<std::optional<QByteArray>(QString* error)>& next,
                                      QString* error, bool* outOfMemory = nullptr);

private:
  MemoFile() = default;
  std::optional<quint32> append(const QByteArray& data, QString* error);
  QByteArray frame(const QByteArray& data) const;   // the bytes stored for data
  qint64 capacityAt(quint32 block) const;           // bytes the memo at block may occupy, 0 when unknown

  int fd_ = -1;
  std::unique_ptr<detail::MemoTail> noEndTail_;
  MemoKind kind_ = MemoKind::Dbt3;
  int blockSize_ = 512;
  QString path_;
};

// Reads one memo out of the bytes of a whole memo file (the fuzz target's entry).
std::optional<QByteArray> readMemoFromBytes(const QByteArray& file, MemoKind kind, quint32 block, QString* error);

} // namespace qv::xbase
