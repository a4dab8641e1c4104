// libFuzzer target: arbitrary bytes as a NTX tag file must be refused with a
// message or read, walked and changed without a crash or an endless loop.
#include "platform/xbase/tagfile.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::xbase;
  static const QString path =
      QDir::temp().filePath(QStringLiteral("qv_ntx_fuzz_%1").arg(::getpid()) + tagExtension(TagFormat::Ntx));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  QString error;
  auto tag = TagFile::open(path, TagFormat::Ntx, &error);
  if (!tag) return 0;
  if (!tag->verify(&error)) return 0;
  int steps = 0;
  for (quint32 r = tag->first(); r != 0 && steps < 100000; r = tag->next()) ++steps;
  for (quint32 r = tag->last(); r != 0 && steps < 200000; r = tag->prev()) ++steps;
  const QByteArray key(tag->keyLength(), 'K');
  tag->seek(key.left(1), true);
  tag->insert(key, 1);
  tag->remove(key, 1);
  tag->verify(&error);
  return 0;
}
