#include "records/chainids.h"

#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "tables/folgenummer.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"

namespace qv::records {

namespace {
constexpr int kPersnrWidth = 50;
constexpr int kStemLength = 22;
bool originLetter(const QString& p) { return !p.isEmpty() && QStringLiteral("FCDOX").contains(p.at(0)); }
} // namespace

QString proposedNumber(const QString& persnr, const QString& avnr, bool avnrAsNumber) {
  if (avnrAsNumber) return avnr;
  if (originLetter(persnr) && persnr.mid(1, avnr.size()) == avnr) return avnr;
  if (originLetter(persnr) && persnr.size() >= 4 && persnr.at(persnr.size() - 4) == u'_')
    return persnr.mid(1, persnr.size() - 5);
  return persnr;
}

ChainRewrite rewriteChain(desktop::Window* owner, const QVector<quint32>& recnos, const QString& number,
                          bool keepPersnr) {
  if (recnos.isEmpty()) return ChainRewrite::Nothing;
  // "F" + number + "_" + three digits.
  if (!keepPersnr && number.size() + 5 > kPersnrWidth) return ChainRewrite::TooLong;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return ChainRewrite::NotOpened;
  CloseSlot closer(G().GODEVUDAZI);
  xbase::Table& t = *G().GODEVUDAZI;
  t.setOrder(QString());
  QString stem;
  for (quint32 r : recnos) {
    if (!t.goTo(r) || t.eof()) continue;
    const QString ti = t.getString(QStringLiteral("TINDEX")).trimmed();
    if (!ti.isEmpty()) {
      stem = ti.left(kStemLength);
      break;
    }
  }
  if (stem.isEmpty() && t.goTo(recnos.first()))
    stem = NEUERZEITINDEX(t.getDate(QStringLiteral("DATUM")), recnos.first()).left(kStemLength);
  // Every record of the chain is locked before the first write.
  for (quint32 r : recnos) {
    if (!t.goTo(r) || t.eof() || !LOCK(owner, &t, QStringLiteral("R"))) {
      t.unlock();
      return ChainRewrite::LockRefused;
    }
  }
  // Each record's number, link and time index, all records of the chain
  // computed first and written as one noted change: a program stopped
  // anywhere leaves the chain as it was or the note the next holder applies.
  tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Kennungen der Prüflingsfolge"));
  bool ok = true;
  for (int j = 0; j < recnos.size() && ok; ++j) {
    QByteArray before, after;
    ok = t.goTo(recnos[j]) && t.stageUpdate([&](xbase::Table& r) {
      bool done = true;
      if (!keepPersnr)
        done = r.putString(QStringLiteral("PERSNR"), u'F' + number + u'_' + QStringLiteral("%1").arg(j, 3, 10, QLatin1Char('0')));
      done = done && r.putNumber(QStringLiteral("VRECNO"), j == 0 ? 0.0 : double(recnos[j - 1]));
      return done && r.putString(QStringLiteral("TINDEX"), stem + u'_' + QStringLiteral("%1").arg(j, 2, 10, QLatin1Char('0')));
    }, &before, &after);
    if (ok) note.change(recnos[j], before, after);
  }
  QString why;
  ok = ok && (note.isEmpty() || (note.write(t, &why) && note.apply(t) == tables::ChangeOutcome::Applied));
  t.unlock();
  if (!ok) return ChainRewrite::LockRefused;
  G().GLDATENGEAENDERT = true;
  return ChainRewrite::Written;
}

} // namespace qv::records
