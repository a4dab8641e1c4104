#pragma once
// The second definition of Value, with other members.
namespace qv::odrprobe {

union Value {
  long l;
  double d;
};

namespace {
union Local {
  char c;
};
} // namespace

} // namespace qv::odrprobe
