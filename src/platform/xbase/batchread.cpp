#include "platform/xbase/batchread.h"

#include "platform/xbase/fileio.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace qv::xbase::detail {

namespace {

std::atomic<bool> ringAllowed{true};
constexpr unsigned kEntries = 256;  // reads handed over in one call

// The kernel's submission and completion rings of one thread.
class Ring {
public:
  Ring() { setUp(); }
  ~Ring() { tearDown(); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Reads the n pieces (n <= kEntries); false when none could be handed over.
  // Once any is handed over, it waits for all of them: the kernel writes into
  // the pieces' memory until it reports them done.
  bool run(int file, Piece* pieces, unsigned n) {
    const unsigned mask = *sqMask_;
    const unsigned tail = *sqTail_;
    for (unsigned i = 0; i < n; ++i) {
      const unsigned slot = (tail + i) & mask;
      io_uring_sqe& e = sqes_[slot];
      std::memset(&e, 0, sizeof e);
      e.opcode = IORING_OP_READ;
      e.fd = file;
      e.addr = reinterpret_cast<quint64>(pieces[i].to);
      e.len = quint32(pieces[i].size);
      e.off = quint64(pieces[i].offset);
      e.user_data = i;
      sqArray_[slot] = slot;
      pieces[i].got = 0;
    }
    std::atomic_ref<unsigned>(*sqTail_).store(tail + n, std::memory_order_release);
    unsigned submitted = 0, completed = 0;
    while (completed < n) {
      const long r = ::syscall(__NR_io_uring_enter, fd_, n - submitted, 1, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (r < 0) {
        if (submitted == 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
          // Nothing handed over: take the entries back.
          std::atomic_ref<unsigned>(*sqTail_).store(tail, std::memory_order_release);
          return false;
        }
      } else {
        submitted += unsigned(r);
      }
      unsigned head = *cqHead_;
      const unsigned done = std::atomic_ref<unsigned>(*cqTail_).load(std::memory_order_acquire);
      for (; head != done; ++head) {
        const io_uring_cqe& c = cqes_[head & *cqMask_];
        if (c.user_data < n) pieces[c.user_data].got = c.res > 0 ? qint32(c.res) : 0;
        // A kernel whose ring cannot read (before 5.6): pread from now on.
        if (c.res == -EINVAL || c.res == -EOPNOTSUPP) ringAllowed.store(false, std::memory_order_relaxed);
        ++completed;
      }
      std::atomic_ref<unsigned>(*cqHead_).store(head, std::memory_order_release);
    }
    return true;
  }

private:
  void setUp() {
    io_uring_params p;
    std::memset(&p, 0, sizeof p);
    const long fd = ::syscall(__NR_io_uring_setup, kEntries, &p);
    if (fd < 0) return;
    fd_ = int(fd);
    sqSize_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    cqSize_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
    sqesSize_ = p.sq_entries * sizeof(io_uring_sqe);
    sq_ = ::mmap(nullptr, sqSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQ_RING);
    cq_ = ::mmap(nullptr, cqSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_CQ_RING);
    void* sqes = ::mmap(nullptr, sqesSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQES);
    if (sq_ == MAP_FAILED || cq_ == MAP_FAILED || sqes == MAP_FAILED || p.sq_entries < kEntries) {
      if (sqes != MAP_FAILED) ::munmap(sqes, sqesSize_);
      tearDown();
      return;
    }
    sqes_ = static_cast<io_uring_sqe*>(sqes);
    char* sq = static_cast<char*>(sq_);
    char* cq = static_cast<char*>(cq_);
    sqTail_ = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
    sqMask_ = reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
    sqArray_ = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
    cqHead_ = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
    cqTail_ = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
    cqMask_ = reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(cq + p.cq_off.cqes);
  }
  void tearDown() {
    if (sqes_) ::munmap(sqes_, sqesSize_);
    if (sq_ != MAP_FAILED) ::munmap(sq_, sqSize_);
    if (cq_ != MAP_FAILED) ::munmap(cq_, cqSize_);
    if (fd_ >= 0) ::close(fd_);
    sqes_ = nullptr;
    sq_ = cq_ = MAP_FAILED;
    fd_ = -1;
  }

  int fd_ = -1;
  void* sq_ = MAP_FAILED;
  void* cq_ = MAP_FAILED;
  io_uring_sqe* sqes_ = nullptr;
  size_t sqSize_ = 0, cqSize_ = 0, sqesSize_ = 0;
  unsigned *sqTail_ = nullptr, *sqMask_ = nullptr, *sqArray_ = nullptr;
  unsigned *cqHead_ = nullptr, *cqTail_ = nullptr, *cqMask_ = nullptr;
  io_uring_cqe* cqes_ = nullptr;
};

} // namespace

bool readPieces(int fd, std::vector<Piece>& pieces) {
  if (!ringAllowed.load(std::memory_order_relaxed)) return false;
  thread_local Ring ring;
  if (!ring.ok()) return false;
  for (size_t i = 0; i < pieces.size(); i += kEntries) {
    const unsigned n = unsigned(std::min<size_t>(kEntries, pieces.size() - i));
    if (!ring.run(fd, pieces.data() + i, n)) {
      if (i == 0) return false;
      for (size_t k = i; k < pieces.size(); ++k) pieces[k].got = 0;  // read below, piece by piece
      break;
    }
  }
  // What the ring read short (the end of the file, an error, an older kernel
  // without its read) is read as pread reads it.
  for (Piece& p : pieces)
    if (p.got < p.size) p.got += qint32(preadSome(fd, p.to + p.got, p.size - p.got, p.offset + p.got));
  return true;
}

void setPieceRingForTests(bool allowed) { ringAllowed.store(allowed); }

} // namespace qv::xbase::detail
