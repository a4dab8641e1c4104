#pragma once
// Many reads of one file at scattered places with a few calls to the system:
// the pieces are handed to the kernel's submission ring (io_uring) in one go
// and collected in one go. A walk that reads every tenth record of a large
// table spends most of a read's time entering and leaving the kernel; the ring
// spares that for all but one of each batch. Where the kernel does not offer
// the ring (older kernels, a sandbox that forbids it) readPieces answers
// false and the caller reads piece by piece.
#include <QtGlobal>

#include <vector>

namespace qv::xbase::detail {

struct Piece {
  char* to;
  qint64 offset;
  qint32 size;
  qint32 got = 0;  // bytes read (fewer at the end of the file or on an error)
};

// Reads every piece of fd; false (nothing read) when the ring is not to be
// had. A piece the ring reads short is read again with pread, so `got` is
// what a pread would give. For the calling thread (each thread has its ring).
bool readPieces(int fd, std::vector<Piece>& pieces);

// Tests: false makes readPieces answer false, as without the ring.
void setPieceRingForTests(bool allowed);

} // namespace qv::xbase::detail
