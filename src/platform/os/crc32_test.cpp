#include "platform/os/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

using namespace qv::os;

namespace {

std::uint32_t zlibCrc(std::uint32_t crc, const unsigned char* p, std::size_t n) {
  return std::uint32_t(crc32_z(crc, p, n));
}

// Every length from 0 to 300 at every start offset within 16 bytes, the
// lengths around the block sizes of the copy, and one stream fed in pieces of
// odd sizes: zlib's CRC each time.
TEST(Crc32, SameAsZlibForEveryLengthOffsetAndPiecing) {
  std::mt19937 random(20241213);
  std::vector<unsigned char> data((1 << 20) + 4096);
  for (auto& b : data) b = static_cast<unsigned char>(random());
  for (std::size_t offset = 0; offset < 16; ++offset)
    for (std::size_t n = 0; n <= 300; ++n)
      ASSERT_EQ(crc32Update(0, data.data() + offset, n), zlibCrc(0, data.data() + offset, n)) << offset << " " << n;
  for (const std::size_t n : {std::size_t(4095), std::size_t(4096), std::size_t(65535), std::size_t(65536),
                              std::size_t(65537), std::size_t(1) << 20, (std::size_t(1) << 20) + 4095})
    ASSERT_EQ(crc32Update(0, data.data() + 3, n), zlibCrc(0, data.data() + 3, n)) << n;
  std::uint32_t pieces = 0, whole = zlibCrc(0, data.data(), data.size());
  for (std::size_t at = 0, step = 1; at < data.size(); at += step, step = step * 7 % 9973 + 1)
    pieces = crc32Update(pieces, data.data() + at, std::min(step, data.size() - at));
  EXPECT_EQ(pieces, whole);
  // A start value other than 0 (a CRC carried on) and bytes all 0 or all 0xFF.
  EXPECT_EQ(crc32Update(0x12345678, data.data(), 1000), zlibCrc(0x12345678, data.data(), 1000));
  for (const unsigned char fill : {0x00, 0xFF}) {
    const std::vector<unsigned char> flat(4099, fill);
    EXPECT_EQ(crc32Update(0, flat.data(), flat.size()), zlibCrc(0, flat.data(), flat.size()));
  }
  // The check value of the CRC-32 of zip.
  EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
  const std::string text(1000, 'a');
  EXPECT_EQ(crc32Update(0, text.data(), text.size()), zlibCrc(0, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

} // namespace
