// Fuzz target: the INI reader on arbitrary bytes, with the section and key
// taken from the input's first line.
#include "maintenance/inifile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype nl = all.indexOf('\n');
  const QByteArray first = nl < 0 ? QByteArray() : all.left(nl);
  const qsizetype bar = first.indexOf('|');
  const QByteArray section = bar < 0 ? QByteArray("VERSION") : first.left(bar);
  const QByteArray key = bar < 0 ? QByteArray("SETUP") : first.mid(bar + 1);
  const auto value = qv::iniLookup(nl < 0 ? all : all.mid(nl + 1), section, key);
  if (value && value->size() > qv::kIniValueMax) __builtin_trap();
  return 0;
}
