#pragma once
// Why the table layer's writes failed, for a run that must name the cause.

namespace qv::xbase {

// Why a write of this layer (a table, memo or tag file, a file written
// beside another) failed on this thread while the watch stands: the system's
// error number of the first write that failed, 0 while none did. A run that
// writes through the layer tells by it a failed write (a full disk, a quota,
// a file too large, an I/O error) from a failure of what it read, which the
// table's text alone does not. Watches nest; each sees the failures of its
// own time.
class WriteFailureWatch {
public:
  WriteFailureWatch();
  ~WriteFailureWatch();
  WriteFailureWatch(const WriteFailureWatch&) = delete;
  WriteFailureWatch& operator=(const WriteFailureWatch&) = delete;
  int firstError() const { return error_; }

private:
  friend void noteWriteFailure(int err);
  WriteFailureWatch* outer_;
  int error_ = 0;
};

// Called by the layer's writes where one fails (err: its error number): the
// watches standing on this thread take it.
void noteWriteFailure(int err);

} // namespace qv::xbase
