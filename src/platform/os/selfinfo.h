#pragma once
// Facts about this process that the kernel tells under /proc.
#include <QtGlobal>

namespace qv::os {

// The size of the address space this process holds now (0 when it cannot
// be told); a child made by fork starts with the same.
qint64 addressSpaceNow();

} // namespace qv::os
