#include "platform/base/clock.h"

#include <ctime>

namespace qv::base {
namespace {
QDateTime& fixedMoment() {
  static QDateTime moment;
  return moment;
}
} // namespace

QDateTime now() { return fixedMoment().isValid() ? fixedMoment() : QDateTime::currentDateTime(); }

QDate today() {
  if (fixedMoment().isValid()) return fixedMoment().date();
  // The time zone is read once per run: localtime_r keeps the zone it was
  // given (a run that writes a record after record asks for the date each
  // time, and the zone's file does not change under it).
  static const bool zoneRead = (::tzset(), true);
  (void)zoneRead;
  const std::time_t t = std::time(nullptr);
  struct tm local {};
  if (!::localtime_r(&t, &local)) return QDateTime::currentDateTime().date();
  return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void setFixedNow(const QDateTime& moment) { fixedMoment() = moment; }

} // namespace qv::base
