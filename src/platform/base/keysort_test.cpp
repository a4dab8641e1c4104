#include "platform/base/keysort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

using namespace qv::base;

// The radix sort against a comparison sort of the same keys: by bytes
// (unsigned), ties by record, repeated entries left out after their first.
TEST(KeySort, SameOrderAsComparingKeysThenRecords) {
  struct Case {
    const char* what;
    size_t count;
    int keyLen;
    int alphabet;     // distinct byte values per position
    bool sharedHead;  // every key begins with the same 9 bytes
    bool recordsGiven, shuffledRecords, unique;
  };
  const Case cases[] = {
      {"few keys, short", 40, 3, 3, false, false, false, false},
      {"large, many ties, records in place", 70000, 5, 2, false, false, false, false},
      {"large, long keys sharing their head", 50000, 21, 4, true, false, false, false},
      {"large, bytes above 0x7F", 40000, 9, 256, false, false, false, false},
      {"records out of order", 30000, 4, 3, false, true, true, false},
      {"records given in order, repeats", 30000, 6, 2, false, true, false, false},
      {"unique keys", 30000, 3, 4, false, true, true, true},
      // Larger than the core's cache; records out of order are put in order
      // among equal keys after the radix passes.
      {"many keys, records in place", 300000, 12, 256, false, false, false, false},
      {"many keys, records out of order", 300000, 7, 16, false, true, true, false},
      {"many keys, unique", 200000, 5, 8, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 g(7);
    std::string keys(c.count * size_t(c.keyLen), '\0');
    for (size_t i = 0; i < keys.size(); ++i) {
      const size_t at = i % size_t(c.keyLen);
      keys[i] = c.sharedHead && at < 9 ? 'k' : char(0xFF - int(g() % unsigned(c.alphabet)) * (256 / c.alphabet));
    }
    std::vector<quint32> recnos;
    if (c.recordsGiven) {
      recnos.resize(c.count);
      // Repeats: some records twice, so that a key and record can repeat too.
      for (size_t i = 0; i < c.count; ++i) recnos[i] = quint32(i / 2 + 1);
      if (c.shuffledRecords) std::shuffle(recnos.begin(), recnos.end(), g);
      for (size_t i = 1; i < c.count; i += 2)  // a repeated record with the same key
        if (g() % 4 == 0) std::memcpy(&keys[i * size_t(c.keyLen)], &keys[(i - 1) * size_t(c.keyLen)], size_t(c.keyLen));
    }
    auto key = [&](quint32 i) { return std::string_view(keys).substr(size_t(i) * size_t(c.keyLen), size_t(c.keyLen)); };
    auto rec = [&](quint32 i) { return recnos.empty() ? i + 1 : recnos[i]; };
    std::vector<quint32> expected(c.count);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
      const int k = std::memcmp(key(a).data(), key(b).data(), size_t(c.keyLen));  // memcmp compares unsigned bytes
      return k != 0 ? k < 0 : rec(a) < rec(b);
    });
    std::vector<quint32> kept;
    for (quint32 i : expected)
      if (kept.empty() || key(kept.back()) != key(i) || (!c.unique && rec(kept.back()) != rec(i))) kept.push_back(i);

    const std::vector<quint32> got = sortKeys(keys.data(), c.keyLen, c.count, recnos.empty() ? nullptr : recnos.data(), c.unique);
    ASSERT_EQ(got.size(), kept.size());
    // Entries equal in key and record may come in either of their places.
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(key(got[i]), key(kept[i])) << i;
      ASSERT_EQ(rec(got[i]), rec(kept[i])) << i;
    }
  }
}
