#include "platform/os/crc32.h"

#include <zlib.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_CRC32_FOLDING 1
#endif

namespace qv::os {

namespace {

std::atomic<bool> foldingWanted{true};

#ifdef QV_CRC32_FOLDING
// One lane folded by the constants k onto the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldInto(__m128i acc, __m128i next, __m128i k) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folds length bytes (at least 64, a multiple of 16) into the CRC register
// crc (the pre-inverted form): four 128-bit lanes folded by 64 bytes, then
// into one lane, by 16 bytes, down to 64 bits and a Barrett reduction. The
// constants are the powers of x modulo the reflected polynomial 0x1DB710641
// that the method needs (x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32),
// x^64, and the polynomial with its Barrett quotient).
__attribute__((target("pclmul,sse4.1"))) std::uint32_t fold(const unsigned char* buf, std::size_t length,
                                                          std::uint32_t crc) {
  const __m128i k1k2 = _mm_setr_epi32(0x54442bd4, 0x00000001, int(0xc6e41596), 0x00000001);
  const __m128i k3k4 = _mm_setr_epi32(0x751997d0, 0x00000001, int(0xccaa009e), 0x00000000);
  const __m128i k5 = _mm_setr_epi32(0x63cd6124, 0x00000001, 0x00000000, 0x00000000);
  const __m128i poly = _mm_setr_epi32(int(0xdb710641), 0x00000001, int(0xf7011641), 0x00000000);
  const auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };

  __m128i x1 = load(buf), x2 = load(buf + 16), x3 = load(buf + 32), x4 = load(buf + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
  __m128i x0 = k1k2;
  buf += 64;
  length -= 64;
  while (length >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00), x6 = _mm_clmulepi64_si128(x2, x0, 0x00),
                  x7 = _mm_clmulepi64_si128(x3, x0, 0x00), x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
    x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), load(buf));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), load(buf + 16));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), load(buf + 32));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), load(buf + 48));
    buf += 64;
    length -= 64;
  }
  // Four lanes into one.
  x0 = k3k4;
  x1 = foldInto(x1, x2, x0);
  x1 = foldInto(x1, x3, x0);
  x1 = foldInto(x1, x4, x0);
  while (length >= 16) {
    x1 = foldInto(x1, load(buf), x0);
    buf += 16;
    length -= 16;
  }
  // 128 bits to 64.
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x0 = k5;
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, x0, 0x00), x2);
  // Barrett reduction to 32 bits.
  x0 = poly;
  x2 = _mm_and_si128(x1, low32);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, low32);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return std::uint32_t(_mm_extract_epi32(x1, 1));
}

bool processorFolds() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

} // namespace

bool setCrc32Folding(bool on) { return foldingWanted.exchange(on); }

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
#ifdef QV_CRC32_FOLDING
  if (size >= 64 && foldingWanted.load(std::memory_order_relaxed) && processorFolds()) {
    const std::size_t chunk = size & ~std::size_t(15);
    crc = ~fold(p, chunk, ~crc);
    p += chunk;
    size -= chunk;
  }
#endif
  return size == 0 ? crc : std::uint32_t(crc32_z(crc, p, size));
}

} // namespace qv::os
