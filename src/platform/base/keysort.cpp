#include "platform/base/keysort.h"

#include "platform/base/workbuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qv::base {

namespace {

// A deeper level reads the keys of a run out of order: the memory of the
// key this many ahead is asked for first.
constexpr size_t kAhead = 16;

// Runs of up to this many keys sharing their leading bytes are finished by
// comparing the rest of their keys instead of eight bytes a level.
constexpr size_t kFinish = 32;

// An entry while sorting: eight key bytes from the current depth as a number
// that sorts like the bytes, the key's index and its record.
struct SortItem {
  quint64 word;
  quint32 index;
  quint32 rec;
};

// Eight bytes of key k from at (zeros behind the key's end), most significant first.
inline quint64 keyWord(const char* k, size_t len, size_t at) {
  quint64 w = 0;
  if (at + 8 <= len) {
    std::memcpy(&w, k + at, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
  }
  for (size_t b = 0; b < 8; ++b) w = (w << 8) | (at + b < len ? static_cast<unsigned char>(k[at + b]) : 0u);
  return w;
}

// Stable sort of n items on the word, by bytes from the least significant;
// bytes all of them share are passed over. tmp: room for n items.
void radixByWord(SortItem* items, size_t n, SortItem* tmp) {
  // The counts of all eight bytes in one pass.
  std::array<size_t, 8 * 256> counts{};
  for (size_t i = 0; i < n; ++i) {
    const quint64 w = items[i].word;
    for (int b = 0; b < 8; ++b) ++counts[static_cast<size_t>(b) * 256 + ((w >> (8 * b)) & 0xFF)];
  }
  SortItem* from = items;
  SortItem* to = tmp;
  for (int b = 0; b < 8; ++b) {
    size_t* c = counts.data() + static_cast<size_t>(b) * 256;
    if (c[(from[0].word >> (8 * b)) & 0xFF] == n) continue;
    size_t pos = 0;
    for (int v = 0; v < 256; ++v) {
      const size_t k = c[v];
      c[v] = pos;
      pos += k;
    }
    for (size_t i = 0; i < n; ++i) to[c[(from[i].word >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != items) std::memcpy(items, from, n * sizeof(SortItem));
}

// The work memory of a thread's sorts.
struct Buffers {
  WorkBuffer<SortItem> items, tmp;
};
thread_local Buffers t_buffers;

// The order of the keys, appended to out.
void sortKeysInto(const char* keys, size_t len, size_t count, const quint32* recnos, bool unique, std::vector<quint32>& out) {
  auto keyOf = [&](quint32 i) { return keys + static_cast<size_t>(i) * len; };
  SortItem* items = t_buffers.items.take(count);
  SortItem* tmp = t_buffers.tmp.take(count);
  bool recordOrder = true;  // the records ascend with the index
  for (size_t i = 0; i < count; ++i) {
    const quint32 rec = recnos ? recnos[i] : static_cast<quint32>(i + 1);
    items[i] = {keyWord(keyOf(static_cast<quint32>(i)), len, 0), static_cast<quint32>(i), rec};
    if (i > 0 && rec <= items[i - 1].rec) recordOrder = false;
  }
  // Ties are always in record order. A stable radix sort keeps them in the
  // order handed in, which is record order when the records ascend; else the
  // entries of equal keys are put in record order once their keys are known
  // to be equal (a short run compares its records at once).
  auto byWordThenRecord = [](const SortItem& a, const SortItem& b) { return a.word != b.word ? a.word < b.word : a.rec < b.rec; };
  auto sortRange = [&](size_t lo, size_t hi) {
    if (hi - lo > 256) radixByWord(items + lo, hi - lo, tmp);
    else std::sort(items + lo, items + hi, byWordThenRecord);
  };
  sortRange(0, count);
  // Entries that share the first words are put in order on the next eight
  // bytes, run by run, until the key ends.
  struct Run {
    size_t lo, hi, at;
  };
  std::vector<Run> runs;
  auto collect = [&](size_t lo, size_t hi, size_t at) {
    if (at >= len && recordOrder) return;
    for (size_t i = lo; i < hi;) {
      size_t j = i + 1;
      while (j < hi && items[j].word == items[i].word) ++j;
      if (j - i > 1) {
        if (at < len) runs.push_back({i, j, at});
        else std::sort(items + i, items + j, [](const SortItem& a, const SortItem& b) { return a.rec < b.rec; });
      }
      i = j;
    }
  };
  collect(0, count, 8);
  while (!runs.empty()) {
    const Run r = runs.back();
    runs.pop_back();
    if (r.hi - r.lo <= kFinish) {
      // A short run is put in order on all its remaining bytes at once.
      const size_t rest = len - r.at;
      std::sort(items + r.lo, items + r.hi, [&](const SortItem& a, const SortItem& b) {
        const int k = std::memcmp(keyOf(a.index) + r.at, keyOf(b.index) + r.at, rest);
        return k != 0 ? k < 0 : a.rec < b.rec;
      });
      continue;
    }
    for (size_t i = r.lo; i < r.hi; ++i) {
      if (i + kAhead < r.hi) __builtin_prefetch(keyOf(items[i + kAhead].index) + r.at);
      items[i].word = keyWord(keyOf(items[i].index), len, r.at);
    }
    sortRange(r.lo, r.hi);
    collect(r.lo, r.hi, r.at + 8);
  }
  const char* prev = nullptr;
  quint32 prevRec = 0;
  for (size_t i = 0; i < count; ++i) {
    const SortItem& it = items[i];
    const char* k = keyOf(it.index);
    if (prev && (unique || it.rec == prevRec) && std::memcmp(prev, k, len) == 0) continue;
    out.push_back(it.index);
    prev = k;
    prevRec = it.rec;
  }
}

} // namespace

std::vector<quint32> sortKeys(const char* keys, int keyLen, size_t count, const quint32* recnos, bool unique) {
  std::vector<quint32> order;
  order.reserve(count);
  sortKeysInto(keys, static_cast<size_t>(keyLen), count, recnos, unique, order);
  t_buffers.items.done();
  t_buffers.tmp.done();
  return order;
}

} // namespace qv::base
