#pragma once
// Figures and names from the system: memory (the system's and this
// process's), the account's user name and a readable name of the operating
// system.
#include <QString>
#include <optional>
#include <sys/types.h>

namespace qv::os {

struct MemoryStatus {
  qint64 totalBytes = 0;
  qint64 availableBytes = 0;  // what programs can still get without swapping
  qint64 swapTotalBytes = 0;   // page file (swap space)
  qint64 swapFreeBytes = 0;
  qint64 commitLimitBytes = 0;  // memory the system lets programs commit (memory and swap)
  qint64 committedBytes = 0;    // memory committed by all programs
  // Per cent of the memory that is still available (0 to 100).
  int freePercent() const;
};

// The program's own memory figures.
struct ProcessMemory {
  qint64 residentBytes = 0;       // memory in use
  qint64 dataLimitBytes = 0;      // limit of its dynamic memory; 0 when unlimited
};
ProcessMemory processMemory();
// The size of the address space this process holds now (0 when it cannot
// be told); a child made by fork starts with the same. Reads /proc with
// plain system calls alone, so that a forked child may ask it.
qint64 addressSpaceNow();

// From the system; all zero when the figures cannot be read.
MemoryStatus memoryStatus();
// Tests: fixed figures (nothing: read the system again).
void setMemoryStatusForTest(std::optional<MemoryStatus> status);

// The login name of the account the program runs under; empty when unknown.
QString userName();
// The login name of the account uid; empty when the user database has none.
QString userName(uid_t uid);

// Name, version and build of the operating system, e.g. "Debian GNU/Linux 12 (6.1.0-18-amd64)".
QString osDescription();

} // namespace qv::os
