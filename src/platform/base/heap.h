#pragma once
// The C library's heap: large blocks apart from the small ones.
//
// glibc maps a block of 128 KB and more on its own, but raises that limit to
// the size of every mapped block freed (up to 32 MB). After a program has
// freed a few large arrays, later arrays of some megabytes then come from the
// heap of small blocks, and the holes they leave lie among the small blocks of
// a long walk: each small block freed beside such a hole merges into it and
// sets off a sweep of all recently freed small blocks. At a million records
// that made every record of a walk slower.

#include <cstddef>
#include <memory>

namespace qv::base {

// Keeps the limit at 128 KB for the rest of the process: every larger block
// is mapped on its own and given back when freed. Called once at start.
void keepLargeBlocksApart();

// Gives the memory of freed small blocks back to the system. The heap of
// small blocks only shrinks from its top, so after a long run has freed its
// many small blocks most of them stay resident while one block above them
// lives on. Called after such a run, before the next large one.
void giveBackFreedMemory();

// A large buffer filled once and read many times (a window of records): on
// Linux it lies in pages of 2 MB where the system grants them, so that filling
// it takes one page fault per 2 MB instead of one per 4 KB (tens of
// milliseconds on a virtual machine for 64 MB). Its bytes start undefined;
// null when the memory could not be had.
struct FreeLarge {
  void operator()(char* p) const;
};
using LargeBuffer = std::unique_ptr<char[], FreeLarge>;
LargeBuffer largeBuffer(size_t bytes);

} // namespace qv::base
