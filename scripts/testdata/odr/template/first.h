#pragma once
// A class template with an explicit specialisation defined in two files: the
// check must find Traits<int>; the template itself and the specialisations
// for other arguments are one definition each.
namespace qv::odrprobe {

template <class T>
struct Traits {
  static constexpr int n = 0;
};

template <>
struct Traits<int> {
  static constexpr int n = 1;
};

template <>
struct Traits<double> {
  static constexpr int n = 2;
};

} // namespace qv::odrprobe
