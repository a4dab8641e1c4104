// Fuzz target of the package reader: zip container, part names and sizes,
// then the XML of the parts a document opens, and one insertion of it into a
// blank document.
#include "platform/word/document.h"
#include "platform/word/package.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

using namespace qv::word;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  Package pkg;
  QString err;
  pkg.load(input, QStringLiteral("fuzz.docx"), &err);
  if (auto doc = Document::fromBytes(input, QStringLiteral("fuzz.docx"), &err)) {
    doc->goToBookmark(QStringLiteral("A"));
    doc->typeText(QStringLiteral("x\r\ny"));
    doc->toBytes();
  }
  const QString path = dir.filePath(QStringLiteral("fuzz.docx"));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    f.write(input);
    f.close();
    auto blank = Document::blank();
    blank->insertFile(path);
  }
  return 0;
}
