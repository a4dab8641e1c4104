// Fuzz target of the points-import window's checks and rows: any bytes as a
// swap-out table (with an empty memo file of either kind beside it), through
// the memo check, the structure check and the reading of its rows. Nothing
// is written to an examinee table.
#include "interfaces/dbfimport.h"
#include "interfaces/importlist.h"
#include "platform/desktop/interaction.h"
#include "tables/tabledriver.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const bool boxes = [] {
    qv::desktop::setInteraction(std::make_unique<qv::desktop::ScriptedInteraction>());
    return true;
  }();
  (void)boxes;
  const QString path = dir.filePath(QStringLiteral("AUS_ALLE_T1.DBF"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  f.write(reinterpret_cast<const char*>(data), qint64(size));
  f.close();
  for (const char* memo : {"AUS_ALLE_T1.DBT", "AUS_ALLE_T1.FPT"}) {
    QFile m(dir.filePath(QLatin1String(memo)));
    if (m.open(QIODevice::WriteOnly | QIODevice::Truncate)) m.write(QByteArray(512, '\0'));
  }
  (void)qv::interfaces::memoFileOf(path);
  if (qv::PRUEFDB_STRUC_FELDNAME_DEVUDAZI(nullptr, path)) {
    qv::interfaces::ImportRows rows;
    QString error;
    (void)qv::interfaces::readImportRows(path, true, {QStringLiteral("Energie")}, &rows, &error);
  }
  if (auto* s = qv::desktop::scripted()) s->clear();
  return 0;
}
