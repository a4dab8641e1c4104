// Fuzz target of the memo reader: the input is a whole memo file; its first
// four bytes also choose the block that is read, in each of the three formats.
#include "platform/xbase/memofile.h"

#include <QByteArray>
#include <QtEndian>
#include <cstdint>

using namespace qv::xbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
  quint32 block = size >= 4 ? qFromLittleEndian<quint32>(data) % 4096 : 1;
  QString err;
  for (MemoKind kind : {MemoKind::Dbt3, MemoKind::Dbt4, MemoKind::Fpt}) {
    (void)readMemoFromBytes(file, kind, block, &err);
    (void)readMemoFromBytes(file, kind, 1, &err);
    (void)readMemoFromBytes(file, kind, 8, &err);
  }
  return 0;
}
