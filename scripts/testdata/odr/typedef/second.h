#pragma once
// The second definition of Pair, with other members.
namespace qv::odrprobe {

typedef struct {
  double a, b;
} Pair;

typedef qv::odrprobe::Named NamedAgain;
typedef int Number;

} // namespace qv::odrprobe
