#pragma once
// The program's clock. Everything that depends on today's date or the time of
// day asks here, so that tests can fix the moment.
#include <QDate>
#include <QDateTime>

namespace qv::base {

QDateTime now();
QDate today();
// Tests: fix the clock at a moment (an invalid moment lets it run again).
void setFixedNow(const QDateTime& moment);

} // namespace qv::base
