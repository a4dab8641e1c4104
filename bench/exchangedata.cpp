/*
 * Builds inputs for the exchange benchmarks: a semicolon-separated AZUBI file written as raw
 * Latin-1 bytes, and a rewrite of every examinee's period and trade followed by rebuilding the
 * data path's tags.
 */
#include "exchangedata.h"

#include "platform/xbase/table.h"

#include <QFile>
#include <QStringList>

namespace qv::bench {

bool writeAzubiFile(const QString& path, int rows, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (error) *error = QStringLiteral("Datei nicht geschrieben: ") + path;
    return false;
  }
  QByteArray out;
  QStringList head;
  // The header names the 74 columns F1..F74, as do the rows below.
  for (int p = 1; p <= 74; ++p) head << QStringLiteral("F%1").arg(p);
  out += head.join(u';').toLatin1() + "\r\n";
  for (int i = 1; i <= rows; ++i) {
    QByteArrayList fields;
    for (int p = 1; p <= 74; ++p) fields << QByteArray();
    // 10^15 + i has 16 digits for every realistic i, and each row's number differs.
    fields[1] = QByteArray::number(1000000000000000LL + i);  // 16 characters
    fields[2] = QByteArray::number(1000 + i % 9000);
    fields[3] = "05032004";
    // The \xfc, \xdf and \xf6 escapes are single Latin-1 bytes, not UTF-8.
    fields[4] = "Vorname" + QByteArray::number(i) + " M\xfcller";
    fields[6] = "Hauptstra\xdf" "e " + QByteArray::number(i % 200);
    fields[10] = "K\xf6ln";
    // Odd rows get "1" and even rows get "2".
    fields[11] = i % 2 ? "1" : "2";
    fields[25] = "01082021";
    fields[26] = "31072024";
    fields[31] = "50667";
    out += fields.join(';') + "\r\n";
    // Writes once the buffer passes 1 MiB, so memory stays bounded at any rows.
    if (out.size() > (1 << 20)) {
      f.write(out);
      out.clear();
    }
  }
  f.write(out);
  // Only the final flush decides the result.
  return f.flush();
}

bool putAllInOnePeriod(const DataPath& target, const QString& period, const QString& trade, QString* error) {
  auto t = xbase::Table::open(target.folder + QStringLiteral("/DEVUDAZI.DBF"), {target.driver, true, false}, error);
  if (!t) return false;
  // Stops at the first field that cannot be stored and hands back the table's error.
  for (t->goTop(); !t->eof(); t->skip()) {
    if (!t->putString(QStringLiteral("JAHR"), period) || !t->putString(QStringLiteral("JAHR_G"), period) ||
        !t->putString(QStringLiteral("BERUF"), trade)) {
      if (error) *error = t->lastError();
      return false;
    }
  }
  // Closed before buildAllTags works on the same table.
  t->close();
  return buildAllTags(target, error);
}

} // namespace qv::bench
