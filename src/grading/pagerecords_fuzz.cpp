// Fuzz target of the result-field readers: page records, credit, weighted
// sums and requirement counts of any content, number texts, and the result
// array over a weights view and points cut from the input in the widths the
// table fields allow (three for points, six for weights).
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

using namespace qv::grading;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
  const PageRecord r = readPageRecord(text);
  (void)buildPage2Record(r.points, r.weight, r.value, QString(r.grade), r.exempt);
  const Credit c = readCredit(text);
  (void)buildCreditSaved(text, c.value, QString(c.grade));
  for (int page = 1; page <= 5; ++page) (void)readGgwBlock(text, ggwBlockColumn(page, page <= 4));
  for (int p = 1; p <= 9; ++p) (void)anfordSet(text, p, anfordAt(text, p));
  const Exact v = Exact::parse(text.left(7));
  (void)nullTrim(v.rounded(2), 2);
  (void)nullTrim(text, 1, true);
  (void)qv::NOTE(text.left(7));
  (void)qv::WARN(text.left(7));

  TextRows view(8, QStringList{QString(), QString(), QString()});
  for (int i = 0; i < 24; ++i) view[i / 3][i % 3] = text.mid(i * 6, 6);
  GradingContext ctx;
  ctx.gradedTrade = size % 2 == 1 ? QStringLiteral("6") : QStringLiteral("1");
  const ResultArray a = computePage(ctx, r.points, view, size % 3 == 0);
  (void)a[44].str(7, 2);
  return 0;
}
