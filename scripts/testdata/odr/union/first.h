#pragma once
// A union defined in two files: the check must find it; a union in an
// anonymous namespace is each file's own.
namespace qv::odrprobe {

union Value {
  int i;
  float f;
};

namespace {
union Local {
  int i;
};
} // namespace

} // namespace qv::odrprobe
