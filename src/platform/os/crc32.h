#pragma once
// CRC-32 (the polynomial of zip and gzip, as zlib's crc32_z computes it):
// carry-less multiplication folds 64 bytes per step on processors that have
// it, zlib's routine does the rest and serves all other processors.
#include <cstddef>
#include <cstdint>

namespace qv::os {

// The CRC of the bytes after those that gave crc (0 to start), as crc32_z(crc, data, size).
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// Tests: forces zlib's routine for every length (false), or lets the folding
// serve where the processor has it (true, the default). Answers the previous choice.
bool setCrc32Folding(bool on);

} // namespace qv::os
