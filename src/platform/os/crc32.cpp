/*
 * Passes a running CRC and a byte range to zlib's crc32_z.
 */
#include "platform/os/crc32.h"

#include <zlib.h>

namespace qv::os {

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  return std::uint32_t(crc32_z(crc, static_cast<const unsigned char*>(data), size));
}

} // namespace qv::os
