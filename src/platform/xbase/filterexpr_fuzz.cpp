// Fuzz target of the filter conditions: any text is compiled against a small
// table and, when it compiles, evaluated on each of its records.
#include "platform/xbase/filterexpr.h"
#include "platform/xbase/table.h"

#include <QTemporaryDir>
#include <cstdint>

using namespace qv::xbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static std::shared_ptr<Table> table = [] {
    const QString path = dir.filePath("F.DBF");
    Table::create(path, {{"NAME", 'C', 10, 0}, {"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}}, Driver::Cdx);
    auto t = Table::open(path, {Driver::Cdx, true, false});
    t->appendBlank();
    t->appendBlank();
    t->putString("NAME", "Meier");
    t->putNumber("N", 1.5);
    t->putLogical("L", true);
    return t;
  }();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  QString error;
  if (auto f = FilterExpression::compile(text, *table, &error)) {
    for (table->goTop(); !table->eof(); table->skip()) f->matches(*table);
  }
  return 0;
}
