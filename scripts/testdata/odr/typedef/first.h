#pragma once
// An unnamed struct under a typedef's name, defined in two files with other
// members: the check must find the name; a typedef of a named type and a
// typedef of a plain type are second names, not definitions.
namespace qv::odrprobe {

typedef struct {
  int a;
} Pair;

struct Named {
  int z;
};
typedef Named NamedAgain;
typedef int Number;

} // namespace qv::odrprobe
