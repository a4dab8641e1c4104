#pragma once
// CRC-32 (the polynomial of zip and gzip), computed by zlib's crc32_z.
#include <cstddef>
#include <cstdint>

namespace qv::os {

// The CRC of the bytes after those that gave crc (0 to start), as crc32_z(crc, data, size).
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size);

} // namespace qv::os
