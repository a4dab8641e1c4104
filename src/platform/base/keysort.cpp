#include "platform/base/keysort.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv::base {

namespace {

// A deeper level reads the keys of a run out of order: the memory of the
// key this many ahead is asked for first.
constexpr size_t kAhead = 16;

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
  std::vector<size_t> counts(8 * 256, 0);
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

} // namespace

std::vector<quint32> sortKeys(const char* keys, int keyLen, size_t count, const quint32* recnos, bool unique) {
  const size_t len = static_cast<size_t>(keyLen);
  auto keyOf = [&](quint32 i) { return keys + static_cast<size_t>(i) * len; };
  std::vector<SortItem> items(count);
  bool recordOrder = true;  // the records ascend with the index: ties stay in place
  for (size_t i = 0; i < count; ++i) {
    const quint32 rec = recnos ? recnos[i] : static_cast<quint32>(i + 1);
    items[i] = {keyWord(keyOf(static_cast<quint32>(i)), len, 0), static_cast<quint32>(i), rec};
    if (i > 0 && rec <= items[i - 1].rec) recordOrder = false;
  }
  // Ties are always in record order: a stable radix sort of a run whose
  // records ascend keeps them so; else (records handed in out of order) the
  // record decides.
  std::vector<SortItem> tmp(count);
  auto sortRange = [&](size_t lo, size_t hi, bool recordsAscend) {
    if (recordsAscend && hi - lo > 256) {
      radixByWord(items.data() + lo, hi - lo, tmp.data());
    } else {
      std::sort(items.begin() + static_cast<qptrdiff>(lo), items.begin() + static_cast<qptrdiff>(hi),
                [](const SortItem& a, const SortItem& b) { return a.word != b.word ? a.word < b.word : a.rec < b.rec; });
    }
  };
  sortRange(0, count, recordOrder);
  // Entries that share the first words are put in order on the next eight
  // bytes, run by run, until the key ends. Within a run the records ascend.
  struct Run {
    size_t lo, hi, at;
  };
  std::vector<Run> runs;
  auto collect = [&](size_t lo, size_t hi, size_t at) {
    if (at >= len) return;
    for (size_t i = lo; i < hi;) {
      size_t j = i + 1;
      while (j < hi && items[j].word == items[i].word) ++j;
      if (j - i > 1) runs.push_back({i, j, at});
      i = j;
    }
  };
  collect(0, count, 8);
  while (!runs.empty()) {
    const Run r = runs.back();
    runs.pop_back();
    for (size_t i = r.lo; i < r.hi; ++i) {
      if (i + kAhead < r.hi) __builtin_prefetch(keyOf(items[i + kAhead].index) + r.at);
      items[i].word = keyWord(keyOf(items[i].index), len, r.at);
    }
    sortRange(r.lo, r.hi, true);
    collect(r.lo, r.hi, r.at + 8);
  }
  std::vector<quint32> order;
  order.reserve(count);
  const char* prev = nullptr;
  quint32 prevRec = 0;
  for (const SortItem& it : items) {
    const char* k = keyOf(it.index);
    if (prev && (unique || it.rec == prevRec) && std::memcmp(prev, k, len) == 0) continue;
    order.push_back(it.index);
    prev = k;
    prevRec = it.rec;
  }
  return order;
}

} // namespace qv::base
