#include "records/chainids.h"

#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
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
                          bool keepPersnr, QString* protocol) {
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
  // A record that gets a follower here is an attempt with a successor: it is
  // closed in both parts in the same change (as the chain check closes one),
  // never left open beside a record that names it.
  tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Kennungen der Prüflingsfolge"));
  struct Closed {
    int k;
    quint32 recno, follower;
    QString name;
  };
  QVector<Closed> closed;
  bool ok = true;
  for (int j = 0; j < recnos.size() && ok; ++j) {
    QByteArray before, after;
    const bool hasFollower = j + 1 < recnos.size();
    bool closing = false;
    ok = t.goTo(recnos[j]) && t.stageUpdate([&](xbase::Table& r) {
      bool done = true;
      if (!keepPersnr)
        done = r.putString(QStringLiteral("PERSNR"), u'F' + number + u'_' + QStringLiteral("%1").arg(j, 3, 10, QLatin1Char('0')));
      done = done && r.putNumber(QStringLiteral("VRECNO"), j == 0 ? 0.0 : double(recnos[j - 1]));
      if (hasFollower && !(r.getLogical(QStringLiteral("ZU1")) && r.getLogical(QStringLiteral("ZU2")))) {
        closing = true;
        done = done && r.putLogical(QStringLiteral("ZU1"), true) && r.putLogical(QStringLiteral("ZU2"), true);
      }
      return done && r.putString(QStringLiteral("TINDEX"), stem + u'_' + QStringLiteral("%1").arg(j, 2, 10, QLatin1Char('0')));
    }, &before, &after);
    if (ok) note.change(recnos[j], before, after);
    if (ok && closing) closed.push_back({j + 1, recnos[j], recnos[j + 1], t.getString(QStringLiteral("NAME"))});
  }
  QString why;
  ok = ok && (note.isEmpty() || (note.write(t, &why) && note.apply(t) == tables::ChangeOutcome::Applied));
  t.unlock();
  if (!ok) return ChainRewrite::LockRefused;
  G().GLDATENGEAENDERT = true;
  // The closing line and notice of the chain check, per attempt closed.
  const QString n = QString::number(recnos.size());
  for (const Closed& c : closed) {
    if (protocol)
      *protocol += QStringLiteral("Folge > ") + QString::number(c.k) + QStringLiteral("< Satz >") + QString::number(c.recno) +
                   QStringLiteral(" hat Folgesatz >") + QString::number(c.follower) +
                   QStringLiteral("< - T1 und T2 wurde gesperrt.\r\n");
    INFOBOX(owner, QStringLiteral("Hinweis"), c.name + QStringLiteral("\r\n") + n + QStringLiteral("\r\n\r\ngesperrt"));
  }
  return ChainRewrite::Written;
}

} // namespace qv::records
