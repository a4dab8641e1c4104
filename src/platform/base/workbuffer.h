#pragma once
// Work memory kept between the calls of one thread. A sort of 100,000 list
// rows needs a few MB of scratch; taken fresh each time, such blocks come
// from the system page by page, zeroed, and the faults cost more than the
// sort's own passes. A buffer keeps its block for the next call up to a
// size; a larger one is given back after use.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace qv::base {

template <class T>
class WorkBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  // Room for n elements, not initialised; the previous contents are lost.
  T* take(size_t n) {
    if (n > capacity_) {
      data_.reset(new T[n]);
      capacity_ = n;
    }
    return data_.get();
  }
  // Gives the block back when it is above what is kept between calls.
  void done() {
    if (capacity_ * sizeof(T) > kKeepBytes) {
      data_.reset();
      capacity_ = 0;
    }
  }

private:
  static constexpr size_t kKeepBytes = size_t(8) << 20;
  std::unique_ptr<T[]> data_;
  size_t capacity_ = 0;
};

} // namespace qv::base
