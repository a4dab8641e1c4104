#pragma once
// A full disk for plain files in tests (exports, lists, documents, protocols,
// copies): while the object lives they may grow by bytes more altogether, and
// a write beyond that fails with ENOSPC (os::detail::setBudgetForTests). The
// tables have their own budget (xbase::detail::setGrowthBudgetForTests).
#include "platform/os/outputfile.h"

namespace qv::test {

class FullDiskAfter {
public:
  explicit FullDiskAfter(qint64 bytes) { os::detail::setBudgetForTests(os::detail::Budget::Files, bytes); }
  ~FullDiskAfter() { os::detail::setBudgetForTests(os::detail::Budget::Files, -1); }
  FullDiskAfter(const FullDiskAfter&) = delete;
  FullDiskAfter& operator=(const FullDiskAfter&) = delete;
};

} // namespace qv::test
