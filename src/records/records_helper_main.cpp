// Helper program of the examinee window's two-process tests: another
// workstation that packs the examinee table.
//
//   qv_records_helper pack <data folder> <NTX|CDX> <recno>
//       opens DEVUDAZI exclusively with its tags, deletes record <recno>,
//       packs (which renumbers the records behind it) and prints "done".
#include "platform/xbase/table.h"
#include "tables/structures.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

using namespace qv;
using namespace qv::xbase;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 5 || QString::fromLocal8Bit(argv[1]) != u"pack") {
    std::fprintf(stderr, "usage: qv_records_helper pack <folder> <NTX|CDX> <recno>\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + u'/';
  const Driver driver = QString::fromLocal8Bit(argv[3]).toUpper() == u"NTX" ? Driver::Ntx : Driver::Cdx;
  QString err;
  auto t = Table::open(folder + QStringLiteral("DEVUDAZI"), OpenOptions{driver, true, false}, &err);
  if (!t) {
    std::printf("failed: %s\n", err.toUtf8().constData());
    return 1;
  }
  for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(folder + s.name);
  t->goTo(QString::fromLocal8Bit(argv[4]).toUInt());
  const bool ok = t->deleteRecord() && t->pack();
  std::printf(ok ? "done\n" : "failed: %s\n", t->lastError().toUtf8().constData());
  return ok ? 0 : 1;
}
