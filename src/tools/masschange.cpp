/*
 * Checks the entries of a mass change, then walks the selected record numbers of the examinee
 * table. Each record is locked, its period and closed flag are read again under that lock, and
 * every field change of that record is staged into one before/after image added to a single
 * ChangeNote. GroupPlan hands out group numbers by position among the processed records, and
 * massGroupName turns them into names. The note is written and applied only after the walk; then
 * the record locks are released, the table is closed and the counters become the text of the
 * closing box.
 */
#include "tools/masschange.h"
#include "grading/passdecision.h"

#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace qv {

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");

// Only one character from 1 to 7 passes, so "10" or an untrimmed " 3" fail; the caller trims
// first.
bool isTrade(const QString& code) { return code.size() == 1 && code[0] >= u'1' && code[0] <= u'7'; }

// The entries that would write something no other part of the program can
// read are refused before anything is written.
QString refusal(const MassChangeInput& in) {
  if (in.trade && !isTrade(in.tradeCode.trimmed()))
    return S("Der Fachbereich muss eine Ziffer von 1 bis 7 sein.\r\nEs wurde nichts geändert.");
  if (in.examinerSet && in.setGroup.trimmed().isEmpty())
    return S("Bitte geben Sie die Gruppe an, die den Prüfer-Set erhält.\r\nEs wurde nichts geändert.");
  // The last number is start + count - 1, computed in 64 bits so that it cannot overflow; start
  // 99990 with count 20 gives 100009 and is refused. A count of 0 still checks start itself.
  if (in.renumber && (in.start < 0 || qint64(in.start) + std::max(in.count, 1) - 1 > 99999))
    return S("Die neuen Prüfnummern ab %1 passen nicht in fünf Stellen.\r\nEs wurde nichts geändert.").arg(in.start);
  return QString();
}

} // namespace

QString massGroupName(int g, bool letters, int width) {
  // g / 26 picks the first letter and g % 26 keeps the second within A to Z: g 27 gives 'B','B'.
  // Because offset + groups is clamped to at most 99, the first letter never passes 'D' (99 gives
  // "DV").
  if (letters) return QString(QChar(65 + g / 26)) + QChar(65 + g % 26);
  return QString::number(g).rightJustified(width, u'0');
}

GroupPlan::GroupPlan(int count, int groups) : groups_(groups) {
  // Zero or negative groups would otherwise divide by zero below; runMassChanges clamps groups to
  // at least 1, so only direct callers reach this.
  if (groups <= 0) {
    // No boundary is ever reached: everybody stays in the first group.
    size_ = end_ = largeFrom_ = INT_MAX;
    return;
  }
  const int q = count / groups;
  const int r = count - q * groups;
  // With fewer examinees than groups (q 0), one group takes all of them. Example: 3 over 5 gives
  // one group of 3.
  size_ = q == 0 ? count : q;
  // The last r groups take one more. For 30 over 4: q 7, r 2, largeFrom 3, so the sizes are 7, 7,
  // 8, 8.
  largeFrom_ = (q == 0 || r == 0) ? INT_MAX : groups - r + 1;
  end_ = size_;
}

void GroupPlan::advance(int processed) {
  // Called after every processed examinee, but it acts only on the one that fills the current
  // group, so the calls must come in order 1, 2, 3 and so on.
  if (processed != end_) return;
  ++group_;
  end_ += size_;
  // Checked after the group number rises, so the first large group is already one larger, and
  // size_ stays raised for every later group.
  if (group_ == largeFrom_) {
    ++size_;
    ++end_;
  }
}

MassChangeResult runMassChanges(desktop::Window* owner, const MassChangeInput& input, const std::vector<quint32>& list) {
  QWidget* w = desktop::widgetOf(owner);
  MassChangeResult out;
  // A copy, so the clamps below leave the caller's input as it was.
  MassChangeInput in = input;
  if (const QString why = refusal(in); !why.isEmpty()) {
    desktop::infoBox(w, S("Eingabe"), why);
    out.refused = true;
    return out;
  }
  // Group numbers have two digits: 1 to 99 groups, the last one at most 99.
  in.groups = std::clamp(in.groups, 1, 99);
  // Clamped after groups, so that offset + groups never passes 99: groups 4 with offset 97 becomes
  // offset 95.
  in.offset = std::clamp(in.offset, 0, 99 - in.groups);
  in.digits = std::clamp(in.digits, 1, 5);

  QVector<QStringList> set;
  if (in.examinerSet) {
    // Row 0 must hold something. Each row's value(0) is the examiner's name and value(1) his side,
    // 1 to 3.
    set = PRUEFERSET(in.setName);
    auto rowEmpty = [&](int i) {
      return i >= set.size() || std::all_of(set[i].begin(), set[i].end(), [](const QString& s) { return s.trimmed().isEmpty(); });
    };
    if (rowEmpty(0)) {
      desktop::infoBox(w, S("Prüfer-Set"), S("Der Prüfer-Set konnte nicht gefunden werden !"));
      out.refused = out.setMissing = true;
      return out;
    }
    QString text = S("Alle Prüfer der Gruppe ") + in.setGroup + S(" werden wie folgt überschrieben:");
    // Three lines are always shown; a missing or blank row shows only "Prüfer: ".
    for (int i = 0; i < 3; ++i) {
      const bool empty = rowEmpty(i);
      text += kCrLf + S("Prüfer") + (empty ? QString() : set[i].value(1).trimmed()) + S(": ") +
              (empty ? QString() : set[i].value(0).trimmed());
    }
    desktop::infoBox(w, S("Prüfer-Set"), text);
  }

  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    xbase::Table& t = *G().GODEVUDAZI;
    const bool two = in.part2;
    // Picks the part-2 field when part2 is set, so the same steps below serve both parts.
    auto fi = [&](const char* one, const char* other) { return t.fieldIndex(S(two ? other : one)); };
    const int jahr = fi("JAHR", "JAHR_G"), pnr = fi("PNR", "PNR_G"), grp = fi("PGRP", "PGRP_G");
    // zu is the closed flag of the chosen part; ZU1 is also read for part 2, because part 2 is
    // closed only where part 1 already is.
    const int zu = fi("ZU1", "ZU2"), zu1 = t.fieldIndex(S("ZU1"));
    const int examiner[3] = {fi("P1", "P1_G"), fi("P2", "P2_G"), fi("P3", "P3_G")};
    const int innung = t.fieldIndex(S("INNUNG")), beruf = t.fieldIndex(S("BERUF")), vneu = t.fieldIndex(S("VNEU"));
    // The name width comes from the highest group number: offset 0 with 4 groups gives width 1,
    // offset 8 with 4 groups gives width 2.
    const int width = QString::number(in.offset + in.groups).size();
    GroupPlan plan(in.count, in.groups);
    const QString setGroup = in.setGroup.trimmed();
    // A string comparison: codes "1" to "5" count as low. Only low trades may be switched to VNEU
    // true.
    const bool lowTrade = G().GCBERUF.trimmed() < QStringLiteral("6");
    // Every record is computed under its lock first (the locks are held to
    // the end), and all of them are written as one noted change: a program
    // stopped anywhere leaves every record as it was or the note that the
    // next holder of the table applies, never a run half done that a second
    // run would number again.
    tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), S("Massenänderung"));
    QByteArray before, after;
    const auto stage = [&](quint32 recno, const std::function<bool(xbase::Table&)>& change) {
      if (!t.stageUpdate(change, &before, &after)) return false;
      note.change(recno, before, after);
      return true;
    };
    for (quint32 recno : list) {
      // Stale selections are skipped without a count: numbers past the end, and deleted records.
      if (!t.goTo(recno) || t.eof() || t.deleted()) continue;
      // The lock reads the record anew: the selection may be stale.
      if (!t.isRecordLocked(recno) && !LOCK(owner, &t, QStringLiteral("R"))) {
        // A record that a change left standing holds is counted under that change's name; any
        // other lock failure counts as another workstation's.
        if (const QString change = tables::heldChange(t, recno); !change.isEmpty()) ++out.held[change];
        else ++out.lockedSkipped;
        continue;
      }
      // The period and closed flag below are read after this goTo, that is under the record lock.
      t.goTo(recno);
      const QString period = t.getString(jahr);
      // In this mode only a move to records without a period does anything; every other choice is
      // ignored, and processed counts only successful stages.
      if (in.noPeriod) {
        if (in.move && period.trimmed().isEmpty() &&
            stage(recno, [&](xbase::Table& r) { return r.putString(jahr, in.target); }))
          ++out.processed;
        continue;
      }
      // Compared untrimmed, so the period must match character for character.
      if (period != in.period) continue;
      // Closed records are skipped before i is taken, so they use up neither an exam number nor a
      // group place.
      if (t.getLogical(zu)) {
        out.closedMet = true;
        continue;
      }
      // i is the 1-based position among the processed records: it drives both the new exam number
      // start + i - 1 and the group plan, so both follow the order of list.
      const int i = ++out.processed;
      // Every change of the record goes into its image, written in one write.
      stage(recno, [&](xbase::Table& t) {
        if (in.move) t.putString(jahr, in.target);
        if (in.renumber) t.putString(pnr, QString::number(in.start + i - 1).rightJustified(in.digits, u'0'));
        // A record that keeps its group without overwrite still takes its place in the plan,
        // because advance(i) runs for it all the same.
        if (in.split && (in.overwrite || t.getString(grp).trimmed().isEmpty()))
          t.putString(grp, massGroupName(in.offset + plan.current(), in.letters, width));
        if (in.close && (!two || t.getLogical(zu1))) t.putLogical(zu, true);
        // Read after the split has written the group, so a record placed in setGroup by this same
        // run gets the set. The comparison is exact after trimming, so "02" is not "2".
        if (in.examinerSet && t.getString(grp).trimmed() == setGroup)
          for (const QStringList& row : set) {
            const int side = row.value(1).trimmed().toInt();
            // Only rows with side 1 to 3 and a name are written; the name goes in untrimmed, as
            // the set holds it.
            if (side >= 1 && side <= 3 && !row.value(0).trimmed().isEmpty()) t.putString(examiner[side - 1], row.value(0));
          }
        if (in.split) plan.advance(i);
        if (in.extraText) t.putString(innung, in.text.trimmed());
        if (in.trade) t.putString(beruf, in.tradeCode.trimmed());
        if (in.regulation) {
          // A record whose stored results carry the part-2 share keeps its regulation and is
          // counted instead.
          if (!grading::storedResults(t).share) {
            const bool now = t.getLogical(vneu);
            // On is always switched off; off is switched on only for low trades, so trade 6 and
            // above can only leave the new regulation.
            if (now) t.putLogical(vneu, false);
            else if (lowTrade) t.putLogical(vneu, true);
          } else {
            ++out.notSwitched;
          }
        }
        return true;
      });
    }
    QString why;
    // Nothing is written when no record was staged. When the note gives a reason, the message adds
    // that nothing was changed; without one, it says the change will be finished when the examinee
    // file is next opened.
    if (!note.isEmpty() && (!note.write(t, &why) || note.apply(t) != tables::ChangeOutcome::Applied)) {
      out.failed = true;
      out.message = why.isEmpty() ? S("Die Änderungen konnten nicht vollständig geschrieben werden; sie werden beim nächsten "
                                      "Öffnen der Prüflingsdatei abgeschlossen.") + kCrLf
                                  : why + kCrLf + S("Es wurde nichts geändert.") + kCrLf;
    }
    // Releases every record lock taken during the walk; they were held until the note was applied.
    t.unlock();
    DATABASECLOSE();
  }
  // Appended after any failure text; the count line below is left out when the write failed.
  if (out.closedMet) out.message += S("Sätze gesperrt !") + kCrLf;
  if (out.notSwitched > 0)
    out.message += kCrLf + QString::number(out.notSwitched) +
                   S(" Sätze wurden nicht auf eine andere Verordnung gesetzt, da bereits berechnet.") + kCrLf;
  if (out.lockedSkipped > 0)
    out.message += QString::number(out.lockedSkipped) +
                   S(" Sätze waren an einem anderen Arbeitsplatz in Bearbeitung und wurden nicht geändert.") + kCrLf;
  for (const auto& [change, n] : out.held)
    out.message += QString::number(n) + S(" Sätze gehören zur unterbrochenen Änderung ") + change +
                   S(", die noch nicht abgeschlossen ist, und wurden nicht geändert.") + kCrLf;
  if (!out.failed) out.message += S("es wurden ") + QString::number(out.processed) + S(" Datensätze bearbeitet.");
  return out;
}

} // namespace qv
