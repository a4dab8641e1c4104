#include "platform/base/clock.h"

namespace qv::base {
namespace {
QDateTime& fixedMoment() {
  static QDateTime moment;
  return moment;
}
} // namespace

QDateTime now() { return fixedMoment().isValid() ? fixedMoment() : QDateTime::currentDateTime(); }
QDate today() { return now().date(); }
void setFixedNow(const QDateTime& moment) { fixedMoment() = moment; }

} // namespace qv::base
