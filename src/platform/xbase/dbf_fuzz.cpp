// Fuzz target of the DBF reader: header, field descriptors and records, with
// a memo file beside. Input: DBF bytes, optionally followed by "\nMEMO\n" and
// the bytes of the memo file, opened as FPT and as DBT.
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/table.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

using namespace qv::xbase;

namespace {
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype sep = input.indexOf("\nMEMO\n");
  const QByteArray dbf = sep < 0 ? input : input.left(sep);
  const QByteArray memo = sep < 0 ? QByteArray() : input.mid(sep + 6);

  QString err;
  if (auto h = parseHeader(dbf, &err)) {
    for (const FieldLayout& f : h->fields) {
      const QByteArray raw = dbf.mid(h->headerLength + f.offset, f.def.length);
      (void)textOf(f, raw, codePageOf(h->languageDriver));
      (void)numberOf(f, raw);
      (void)dateOf(f, raw);
      (void)memoBlockOf(f, raw);
    }
  }

  const QString base = dir.filePath("F");
  write(base + ".DBF", dbf);
  write(base + ".FPT", memo);
  write(base + ".DBT", memo);
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    auto t = Table::open(base + ".DBF", OpenOptions{driver, false, true}, &err);
    if (!t) continue;
    int steps = 0;
    for (t->goTop(); !t->eof() && steps < 200; t->skip(), ++steps)
      for (int i = 0; i < t->fieldCount(); ++i) (void)t->get(i);
    t->goBottom();
    t->skip(-1);
    t->goTo(2);
    (void)t->deleted();
  }
  return 0;
}
