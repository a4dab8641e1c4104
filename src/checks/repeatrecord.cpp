#include "checks/repeatrecord.h"

#include "grading/passdecision.h"

#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"

#include <QVariant>
#include <QVector>

namespace qv::checks {
namespace {

QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");
int g_failWrite = 0;

constexpr int kTindexStem = 22;
constexpr int kRepeatFlagsEnd = 4;  // G5_G columns 1-4

// Writes into the new record; remembers the first failure.
class Writer {
public:
  explicit Writer(xbase::Table& t) : t_(t) {}
  void put(int index, const QVariant& v) { check(t_.put(index, v)); }
  void put(const char* name, const QVariant& v) { check(t_.put(QString::fromLatin1(name), v)); }
  bool ok() const { return ok_; }

private:
  void check(bool done) {
    ++count_;
    if (g_failWrite > 0 && count_ == g_failWrite) done = false;
    ok_ = ok_ && done;
  }
  xbase::Table& t_;
  int count_ = 0;
  bool ok_ = true;
};

// The record (not deleted) that already follows the attempt previous as its
// repeat: linked to it by VRECNO under the same name, or holding the time
// index the new repeat record would get. 0: none. Moves the table.
quint32 repeatFollowing(xbase::Table& t, quint32 previous, const QString& newTindex) {
  if (!t.goTo(previous) || t.eof()) return 0;
  const QString name = t.getString(QStringLiteral("NAME")).trimmed();
  const QString wanted = newTindex.trimmed();
  const int fName = t.fieldIndex(QStringLiteral("NAME")), fVrecno = t.fieldIndex(QStringLiteral("VRECNO")),
            fTindex = t.fieldIndex(QStringLiteral("TINDEX"));
  const quint32 n = t.recCount();
  for (quint32 r = 1; r <= n; ++r) {
    if (r == previous || !t.goToAscending(r) || t.eof() || t.deleted()) continue;
    if (quint32(t.getNumber(fVrecno)) == previous && t.getString(fName).trimmed() == name) return r;
    if (!wanted.isEmpty() && t.getString(fTindex).trimmed() == wanted) return r;
  }
  return 0;
}

} // namespace

QString nextPersonnelNumber(const QString& previous, const QString& handedOver, bool* ok, bool* replaced) {
  *ok = true;
  if (replaced) *replaced = false;
  const QString p = previous.trimmed();
  if (p.isEmpty()) return p;
  const int us = p.lastIndexOf(QLatin1Char('_'));
  if (S("ACDFOX").contains(p.at(0))) {
    if (us < 0) return p + QStringLiteral("_001");
    const int next = p.mid(us + 1).trimmed().toInt() + 1;
    if (next > 999) {
      *ok = false;
      return p;
    }
    return p.left(us + 1) + QString::number(next).rightJustified(3, QLatin1Char('0'));
  }
  if (us >= 0 && handedOver != p.mid(us + 1).trimmed()) {
    if (replaced) *replaced = true;
    return p.left(us + 1) + handedOver;
  }
  return p;
}

RepeatResult createRepeatRecord(desktop::Window* owner, const RepeatRequest& request) {
  RepeatResult result;
  if (!OPENDB(QStringLiteral("DEVUDAZI"), false)) return result;
  records::CloseDevudazi closer;
  xbase::Table& t = *G().GODEVUDAZI;
  const QString fail = S("Der Datensatz für die Wiederholungsprüfung kann nicht angelegt werden:") + kCrLf;
  RepeatRequest rq = request;
  if (rq.previousKey.isSet()) {
    if (!records::findLoaded(t, rq.previousKey)) {
      INFOBOX(owner, S("Fehler"), fail + records::goneText(rq.previousKey));
      result.outcome = RepeatOutcome::Refused;
      return result;
    }
    rq.previous = rq.previousKey.recNo();
  }

  // Every check before the first write.
  if (rq.previous == 0 || rq.previous > t.recCount() || !t.goTo(rq.previous) || t.eof()) {
    INFOBOX(owner, S("Fehler"), fail + S("Der vorherige Datensatz ") + QString::number(rq.previous) + S(" fehlt."));
    result.outcome = RepeatOutcome::Refused;
    return result;
  }
  const QString oldPeriod =
      t.getString(rq.mode == RepeatMode::Part1 ? QStringLiteral("JAHR") : QStringLiteral("JAHR_G")).trimmed();
  if (oldPeriod == rq.newPeriod) {
    INFOBOX(owner, S("Zeitraum ändern"), S("Der Zeitraum ist identisch mit dem vorherigen !"));
    result.outcome = RepeatOutcome::SamePeriod;
    return result;
  }
  const QString tindex = t.getString(QStringLiteral("TINDEX"));
  if (tindex.trimmed().isEmpty()) {
    INFOBOX(owner, S("Fehler"),
            fail + S("Der vorherige Datensatz hat keinen Zeitindex; der neue Satz wäre mit nichts verknüpft."));
    result.outcome = RepeatOutcome::Refused;
    return result;
  }
  // The new record copies the note: one that cannot be read whole (no end
  // in the memo file, a damaged file) would arrive cut or not at all.
  if (const int notiz = t.fieldIndex(QStringLiteral("NOTIZ")); notiz >= 0 && !t.memoStoredLength(notiz)) {
    INFOBOX(owner, S("Fehler"),
            fail + S("Die Notiz des Prüflings ") + t.getString(QStringLiteral("NAME")).trimmed() + S(" (Satz ") +
                QString::number(rq.previous) +
                S(") kann nicht vollständig aus der Memo-Datei gelesen werden (sie hat dort kein Ende, oder die Datei ist "
                  "beschädigt); der neue Satz hätte sie nicht oder nur zum Teil.") +
                kCrLf + S("Es wird kein weiterer Datensatz angelegt."));
    result.outcome = RepeatOutcome::Refused;
    return result;
  }
  bool counterOk = true, replaced = false;
  const QString previousPersnr = t.getString(QStringLiteral("PERSNR")).trimmed();
  const QString persnr = nextPersonnelNumber(previousPersnr, rq.handedOverExamNumber, &counterOk, &replaced);
  if (!counterOk) {
    INFOBOX(owner, S("Fehler"), fail + S("Der Zähler der Personalnummer ") + previousPersnr + S(" ist erschöpft (999)."));
    result.outcome = RepeatOutcome::Refused;
    return result;
  }
  // The attempt must still be the open one: a colleague's dialog on the same
  // examinee may have made the repeat record (and closed this attempt) since
  // this dialog read it.
  const int attempt = rq.chainCount > 0 ? rq.chainCount - 1 : 0;
  const QString newTindex =
      tindex.left(kTindexStem) + QStringLiteral("_") + QString::number(attempt).rightJustified(2, QLatin1Char('0'));
  if (const quint32 follower = repeatFollowing(t, rq.previous, newTindex)) {
    INFOBOX(owner, S("Wiederholung"),
            fail + S("Zu diesem Prüfling wurde inzwischen bereits ein Datensatz für die Wiederholungsprüfung angelegt (Satz ") +
                QString::number(follower) + S(").") + kCrLf + S("Es wird kein weiterer Datensatz angelegt."));
    result.outcome = RepeatOutcome::Refused;
    return result;
  }
  t.goTo(rq.previous);
  if (t.getLogical(QStringLiteral("ZU1")) && t.getLogical(QStringLiteral("ZU2"))) {
    INFOBOX(owner, S("Wiederholung"),
            fail + S("Der vorherige Datensatz ") + QString::number(rq.previous) +
                S(" ist inzwischen in beiden Teilen abgeschlossen.") + kCrLf + S("Es wird kein weiterer Datensatz angelegt."));
    result.outcome = RepeatOutcome::Refused;
    return result;
  }
  QVector<QVariant> values;
  for (int i = 0; i < t.fieldCount(); ++i) values << t.get(i);
  // A kept area carries the result the grading engine gives it today: its
  // page as the verdict counts it (examiner points under their table with
  // that table's weight), never a stored weight of 0 or stored zeros beside
  // the points that would leave it without a result in the new attempt.
  // A part 2 carried whole (part 1 repeated) carries the points sum its
  // pages give today, never one an earlier save left beside them (one that
  // follows from them is copied as it stands).
  std::array<QString, 4> keptPages;
  std::optional<QString> part2Points;
  {
    const grading::GradingContext rc = grading::GradingContext::fromGlobals(owner).forRecord(t);
    const grading::StoredVerdict verdict = grading::storedVerdict(rc, t);
    if (rq.mode != RepeatMode::Part1)
      for (int k = 0; k < 4; ++k)
        keptPages[size_t(k)] = grading::countedPageRecord(verdict, k + 1, t.getString(QStringLiteral("G%1_G").arg(k + 1)));
    else if (!verdict.today() || !verdict.shareFollows)
      part2Points = grading::part2PointsStored(verdict, rc.itTrade());
  }
  const QString previousG5g = t.getString(QStringLiteral("G5_G"));
  const QString previousNote = t.getString(QStringLiteral("NOTIZ"));
  if (replaced) {
    const int us = previousPersnr.lastIndexOf(QLatin1Char('_'));
    INFOBOX(owner, S("Prüfungsnummer"),
            S("Mit ESCAPE wurde die neue Prüfungsnummer ") + rq.handedOverExamNumber + S(" übergeben.") + kCrLf +
                S("Die alte Prüfungsnummer ") + previousPersnr.mid(us + 1).trimmed() + S(" wird überschrieben !"));
  }
  const bool remark = rq.repeatNumber == rq.previousRepeatDigit;

  // The new attempt (whole, linked to the previous one by VRECNO) and the
  // previous record's closing are computed first and written as one noted
  // change: a program stopped anywhere leaves both or the note that the next
  // holder of the table applies. A value that cannot be put writes nothing.
  QByteArray image, before, after;
  const bool staged = t.stageAppend([&](xbase::Table& n) {
    Writer w(n);
    // An exact copy first; the memo is written as text into a block of its own.
    for (int i = 0; i < values.size(); ++i) w.put(i, values[i]);
    w.put("PERSNR", persnr);
    w.put("TINDEX", newTindex);
    if (part2Points) w.put("PP_G", *part2Points);
    if (rq.mode != RepeatMode::Part2) {
      w.put("JAHR", rq.newPeriod);
      w.put("PGRP", rq.pgrp);
      w.put("PNR", rq.pnr);
      for (const char* f : {"P1", "P2", "P3", "G1", "G2", "G3", "G4", "G5", "PP"}) w.put(f, QString());
    }
    if (rq.mode != RepeatMode::Part1) {
      w.put("JAHR_G", rq.newPeriod);
      w.put("PGRP_G", rq.pgrpG);
      w.put("PNR_G", rq.pnrG);
      for (const char* f : {"P1_G", "P2_G", "P3_G"}) w.put(f, QString());
      QString flags = QStringLiteral("1111");
      const char* pages[] = {"G1_G", "G2_G", "G3_G", "G4_G"};
      for (int k = 0; k < 4; ++k) {
        if (!rq.areas[k]) {
          w.put(pages[k], keptPages[size_t(k)]);
          continue;
        }
        flags[k] = QLatin1Char(' ');
        if (!rq.keepPoints[k]) w.put(pages[k], QString());
      }
      w.put("PP_G", QString());
      w.put("G5_G", flags + previousG5g.mid(kRepeatFlagsEnd));
    }
    w.put("OK", false);
    w.put("VPJAHR", oldPeriod);
    w.put("VRECNO", double(rq.previous));
    w.put("ZU1", rq.mode == RepeatMode::Part2);
    w.put("ZU2", rq.mode == RepeatMode::Part1);
    w.put("WH", QString::number(int(rq.mode)) + rq.repeatNumber);
    if (remark) {
      const QString note = previousNote.trimmed();
      w.put("NOTIZ", note + (note.isEmpty() ? QString() : kCrLf) + S("gleiche Wiederholerfolge >") +
                         rq.previousRepeatDigit + S("< aufgrund besonderer Sachlage"));
    }
    return w.ok();
  }, &image);
  if (!staged || !t.goTo(rq.previous) || !t.stageUpdate([](xbase::Table& p) {
        return p.putLogical(QStringLiteral("ZU1"), true) && p.putLogical(QStringLiteral("ZU2"), true);
      }, &before, &after)) {
    result.outcome = RepeatOutcome::WriteFailed;
    return result;
  }
  const quint32 newRecno = t.recCount() + 1;
  tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), S("Wiederholer-Datensatz"));
  note.append(newRecno, image, {QStringLiteral("AVNR"), QStringLiteral("NAME"), QStringLiteral("TINDEX"), QStringLiteral("VRECNO")});
  note.change(rq.previous, before, after);
  QString why;
  if (!note.write(t, &why)) {
    INFOBOX(owner, S("Fehler"), fail + why);
    result.outcome = RepeatOutcome::WriteFailed;
    return result;
  }
  if (note.apply(t) != tables::ChangeOutcome::Applied) {
    // The note stays: the next opening of the table makes the record from it.
    result.outcome = RepeatOutcome::Noted;
    return result;
  }
  result.newRecord = note.appendedAt();
  if (remark) INFOBOX(owner, S("Hinweis"), S("Im Notizfeld zum Prüfling wurde ein Hinweis eingetragen."));
  G().GLDATENGEAENDERT = true;
  result.outcome = RepeatOutcome::Created;
  return result;
}

namespace testing {
void failWriteNumber(int n) { g_failWrite = n; }
} // namespace testing

} // namespace qv::checks
