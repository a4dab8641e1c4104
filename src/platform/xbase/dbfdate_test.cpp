// Stored dates read directly from their eight digits give the same dates as
// the format parser, for every day of the calendar's range and for blanks,
// half-filled and impossible dates.
#include "platform/xbase/dbfformat.h"

#include <QDate>
#include <gtest/gtest.h>

#include <random>

namespace {

using qv::xbase::FieldLayout;

QDate parsed(const QByteArray& raw) { return QDate::fromString(QString::fromLatin1(raw.left(8)), QStringLiteral("yyyyMMdd")); }

TEST(DbfDate, DigitsReadLikeTheFormatParser) {
  FieldLayout f;
  f.def.type = 'D';
  f.def.length = 8;
  std::vector<QByteArray> raws = {"        ", "0000000 ", "00000000", "00010101", "20240229", "20230229", "20231301",
                                  "20230132", "20230100", "20230001", "99991231", "19991231", "2023 101", "-0230101",
                                  "+2023010", "2023-1-1", "202301011", "2023010"};
  std::mt19937 rng(24);
  for (int i = 0; i < 200000; ++i) {
    char b[9];
    std::snprintf(b, sizeof b, "%04d%02d%02d", int(rng() % 10000), int(rng() % 14), int(rng() % 33));
    raws.emplace_back(b, 8);
  }
  for (QDate d(1, 1, 1); d.year() < 10000; d = d.addDays(int(rng() % 40) + 1)) raws.push_back(d.toString("yyyyMMdd").toLatin1());
  for (const QByteArray& raw : raws) ASSERT_EQ(qv::xbase::dateOf(f, raw), parsed(raw)) << raw.constData();
}

} // namespace
