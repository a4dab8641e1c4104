// Fuzz target of the xHandwerk reading: any bytes as a registration file
// (declaration check, import form or raw message, header values, every
// registration), then the values the mapping derives from a registration
// (period and part of an earlier attempt, the carried-over points, the birth
// date, the generated exam number), without writing a table.
#include "interfaces/xhwimport.h"
#include "interfaces/xhwread.h"

#include "grading/exact.h"
#include "grading/pagerecords.h"
#include "settings/dates.h"

#include <QByteArray>
#include <cstdint>

using namespace qv::xhw;
using qv::grading::Exact;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  RegistrationFile file;
  if (readRegistrations(bytes, &file) != ReadStatus::Ok) return 0;
  (void)validPeriod(file.period);
  for (const Registration& g : file.registrations) {
    (void)validPeriod(g.attemptYear.left(4) + g.attemptSeason.left(2).toUpper());
    QVector<QString> areas(5, Exact().str(6, 2));
    for (const Takeover& k : g.takeovers) {
      const Exact v = Exact::parse(k.value);
      (void)qv::grading::shareText(v);
      (void)qv::grading::shareText(qv::grading::R2(v * Exact::fraction(4, 10)));
      if (k.area.startsWith(QLatin1String("/PR/")) && k.area != QLatin1String("/PR/1")) areas[0] = v.str(6, 2);
    }
    (void)carryOverText(areas);
    (void)qv::SQLDATUM2DATE(g.birthDate);
    (void)Exact::parse(g.repeat).whole();
    (void)QString::number(Exact::parse(g.examNumber).whole()).rightJustified(5, u'0');
  }
  return 0;
}
