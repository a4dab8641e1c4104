#include "platform/base/clock.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace qv::base;

namespace {
// The local date as the system's date tool tells it.
QDate systemToday() {
  QProcess p;
  p.start(QStringLiteral("date"), {QStringLiteral("+%Y-%m-%d")});
  if (!p.waitForFinished(30000)) return QDate();
  return QDate::fromString(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), Qt::ISODate);
}
} // namespace

// Today is the local date the system's own tool gives, asked again and again
// (the zone read once answers every later call alike); a fixed moment wins.
TEST(Clock, TodayIsTheLocalDateAndAFixedMomentWins) {
  for (int round = 0; round < 3; ++round) {
    const QDate before = systemToday();
    const QDate mine = today();
    const QDate after = systemToday();
    ASSERT_TRUE(before.isValid() && after.isValid());
    EXPECT_TRUE(mine == before || mine == after) << mine.toString(Qt::ISODate).toStdString();
  }
  struct Case {
    QDateTime moment;
    QDate want;
  };
  const Case cases[] = {{QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), QDate(2024, 2, 29)},
                        {QDateTime(QDate(1999, 12, 31), QTime(0, 0)), QDate(1999, 12, 31)}};
  for (const Case& c : cases) {
    setFixedNow(c.moment);
    EXPECT_EQ(today(), c.want);
  }
  setFixedNow(QDateTime());
  EXPECT_GE(today(), QDate(2024, 1, 1)) << "the clock runs again";
}
