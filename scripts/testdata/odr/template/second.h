#pragma once
// The second definition of Traits<int>, and the one of Traits<char>.
#include "first.h"

namespace qv::odrprobe {

template <>
struct Traits< int > {
  static constexpr int n = 3;
};

template <>
struct Traits<char> {
  static constexpr int n = 4;
};

} // namespace qv::odrprobe
