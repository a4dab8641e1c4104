/*
 * Carries an examinee's data from an old DEVUDAZI record to a new one and closes the old record,
 * finds and copies the task tables named after a number, and couples a later record onto a chain.
 * UEBERNAHME opens the table, finds both records again by their keys, checks the number or locks
 * the records, and stages every record change into one ChangeNote. The note also gets the moves of
 * the task-table copies, then is written and applied under the lock. settleTableCopies then
 * decides whether the working copies stay or go. Each successful write sets G().GLDATENGEAENDERT.
 */
#include "records/avnrwechsel.h"

#include "tables/changejournal.h"
#include "platform/os/datagate.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"

#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <QVector>
#include <utility>

namespace qv::records {

namespace {

using Values = QVector<std::pair<QString, QVariant>>;

// Pairs come back in the order of the field list, so write puts them back in that same sequence.
Values read(const xbase::Table& t, const QStringList& fields) {
  Values v;
  v.reserve(fields.size());
  for (const QString& f : fields) v.push_back({f, t.get(f)});
  return v;
}

// Stops at the first field the table refuses; fields put before it stay put in the staged record.
bool write(xbase::Table& t, const Values& values) {
  for (const auto& [name, value] : values)
    if (!t.put(name, value)) return false;
  return true;
}

// A part counts as present when its sum field holds non-blank text; GGW stands for part 1 and
// GGW_G for part 2.
bool present(const xbase::Table& t, const char* sums) { return !t.getString(QLatin1String(sums)).trimmed().isEmpty(); }

} // namespace

const QStringList& partOneFields() {
  static const QStringList f{"JAHR", "PNR", "PGRP", "P1", "P2", "P3", "G1", "G2", "G3", "G4", "G5", "GGW", "PP"};
  return f;
}
// Mirrors partOneFields field by field with the _G suffix, in the same order, so both lists have
// 13 entries.
const QStringList& partTwoFields() {
  static const QStringList f{"JAHR_G", "PNR_G", "PGRP_G", "P1_G", "P2_G", "P3_G", "G1_G",
                             "G2_G",   "G3_G",  "G4_G",   "G5_G", "GGW_G", "PP_G"};
  return f;
}

// Returns an empty string when the number may be used, else the first message that applies: blank,
// containing a space, shorter than 4 characters, or already held by an undeleted record.
QString manualNumberRefusal(const QString& number) {
  if (number.trimmed().isEmpty()) return QStringLiteral("Es ist keine Ausbildungsvertragsnummer erfasst !");
  if (number.contains(u' '))
    return QStringLiteral("Es ist ein unzulässiges Lerrzeichen in der Ausbildungsvertragsnummer !");
  if (number.size() < 4)
    return QStringLiteral("Die AVNR (Nr. des Ausbildungsvertrags) muss mindestens 4 Zeichen beinhalten.");
  xbase::Table& t = *G().GODEVUDAZI;
  // The tag finds every stored number that begins with the typed one; only
  // an equal number is taken.
  const QString order = t.order();
  // Changes the order of the shared table, so the caller's order is put back before returning.
  t.setOrder(QStringLiteral("INAVNR"));
  bool taken = false;
  // Walks the prefix matches: typing "AB12" with stored "AB123" lands on "AB123", which begins
  // with it but is not equal, so the walk goes on until a number no longer begins with "AB12".
  for (bool found = t.seek(number); found && !t.eof(); t.skip()) {
    const QString stored = t.getString(QStringLiteral("AVNR")).trimmed();
    if (!stored.startsWith(number)) break;
    // A deleted record holding the same number does not block it.
    if (stored == number && !t.deleted()) {
      taken = true;
      break;
    }
  }
  t.setOrder(order);
  return taken ? QStringLiteral("Die neu vergebene AV-Nummer ist bereits vorhanden.") : QString();
}

namespace {

// The copies of the old number's task tables under the new number, made
// beside their final names (copyBeside: recorded in the user's private
// store before they are filled) and noted as moves to the final names; a
// final name already taken is passed by (nothing is overwritten).
int noteTableCopies(tables::ChangeNote& note, os::OwnWork& work, const CarryOver& r, const QString& oldAvnr, const QString& newAvnr) {
  // No copies and a count of 0 when copying was not asked for or the new number is blank.
  if (!r.copyTables || newAvnr.trimmed().isEmpty()) return 0;
  const QString base = G().GCDATENPFAD;
  const QString oldTail = tableNamePart(r.tablesName, oldAvnr) + QStringLiteral(".TAB");
  const QString newTail = tableNamePart(r.tablesName, newAvnr) + QStringLiteral(".TAB");
  int count = 0;
  for (const QString& path : TABELLENFIND(r.tablesName, oldAvnr, r.tablesPeriod1, r.tablesPeriod2)) {
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    // Keeps the file name's prefix before the old tail and appends the new tail, so "X" + oldTail
    // becomes "X" + newTail.
    const QString target = QFileInfo(path).fileName().chopped(oldTail.size()) + newTail;
    // Note paths are stored relative to GCDATENPFAD, so files outside it are passed by, as are
    // targets that already exist.
    if (!folder.startsWith(base) || os::pathExists(folder + target)) continue;
    const QString working = copyBeside(path, folder + target, work);
    if (working.isEmpty()) continue;
    note.move((folder + working).mid(base.size()), (folder + target).mid(base.size()));
    ++count;
  }
  return count;
}

// After the change: copies noted and applied are in place (their record
// goes); copies of a change that was not noted go again; those of a note
// that stays are the next holder's to move, and their record stays until
// then. A stopped program (its writes stopped) does nothing more.
void settleTableCopies(const tables::ChangeNote& note, os::OwnWork& work, bool noted, bool applied) {
  if (applied) return;  // the record is forgotten with work
  // The private record of the copies is kept so that they survive for whoever applies the note
  // later.
  if (noted || xbase::detail::writesStoppedForTests()) {
    work.keep();
    return;
  }
  const QString base = G().GCDATENPFAD;
  // Without a note the working copies are removed by the names recorded as the moves' sources.
  for (const tables::NotedMove& m : note.content().moves) os::removeFile(base + m.from);
}

} // namespace

// Without the manual flag and without a chosen new record, res is returned untouched with its
// default outcome.
CarryOverResult UEBERNAHME(desktop::Window* owner, const CarryOver& request) {
  CarryOverResult res;
  if (!request.manual && request.newRecNo == 0) return res;  // no new record chosen
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    res.outcome = CarryOverResult::NotOpened;
    return res;
  }
  CloseSlot closer(G().GODEVUDAZI);
  xbase::Table& t = *G().GODEVUDAZI;
  CarryOver r = request;
  // Each set key is found again and replaces the passed record number; the manual new key is
  // skipped because its record is only about to be appended.
  for (auto [key, recno] : {std::pair{&r.oldKey, &r.oldRecNo}, std::pair{&r.newKey, &r.newRecNo}}) {
    if (!key->isSet() || (key == &r.newKey && r.manual)) continue;
    if (!findLoaded(t, *key)) {
      res.outcome = CarryOverResult::Gone;
      res.refusal = goneText(*key);
      return res;
    }
    *recno = key->recNo();
  }
  t.setOrder(QString());
  if (r.manual) {
    res.refusal = manualNumberRefusal(r.newNumber);
    if (!res.refusal.isEmpty()) {
      res.outcome = CarryOverResult::NumberRefused;
      return res;
    }
  }
  // An old record that cannot be reached is reported as LockRefused.
  if (!t.goTo(r.oldRecNo) || t.eof()) {
    res.outcome = CarryOverResult::LockRefused;
    return res;
  }
  res.persnr = t.getString(QStringLiteral("PERSNR"));
  res.tindex = t.getString(QStringLiteral("TINDEX"));
  const QString oldAvnr = t.getString(QStringLiteral("AVNR")).trimmed();

  // Copies every field of the old record, with AVNR replaced by the typed number and VRECNO by the
  // old record number, so the copy names its predecessor.
  if (r.manual) {
    QStringList all;
    for (const xbase::FieldDef& f : t.fields()) all << f.name;
    Values copy = read(t, all);
    for (auto& [name, value] : copy) {
      if (name.compare(QStringLiteral("AVNR"), Qt::CaseInsensitive) == 0) value = r.newNumber;
      else if (name.compare(QStringLiteral("VRECNO"), Qt::CaseInsensitive) == 0) value = double(r.oldRecNo);
    }
    // The copy and the old record's closing are computed first and written
    // as one noted change under the file lock: no other workstation sees the
    // copy half made, and a program stopped anywhere leaves both or the note
    // that the next holder of the table applies.
    if (!LOCK(owner, &t, QStringLiteral("F"))) {
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    QByteArray image, before, after;
    // The record number the append is expected to take, e.g. 500 records give 501; res.newRecNo is
    // later taken from note.appendedAt().
    const quint32 added = t.recCount() + 1;
    tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Übernahme mit neuer AV-Nummer"));
    bool staged = t.stageAppend([&copy](xbase::Table& n) { return write(n, copy); }, &image);
    if (staged) note.append(added, image, {QStringLiteral("AVNR"), QStringLiteral("NAME"), QStringLiteral("VRECNO")});
    if (staged && r.linkAndClose) {
      // The old record is closed by setting both ZU1 and ZU2 to true.
      staged = t.goTo(r.oldRecNo) && t.stageUpdate([](xbase::Table& o) {
        return o.putLogical(QStringLiteral("ZU1"), true) && o.putLogical(QStringLiteral("ZU2"), true);
      }, &before, &after);
      note.change(r.oldRecNo, before, after);
    }
    os::OwnWork copies;
    // Tables are renamed to tablesNewAvnr when it is given, else to the typed number.
    const int copied = staged ? noteTableCopies(note, copies, r, oldAvnr, r.tablesNewAvnr.isEmpty() ? r.newNumber : r.tablesNewAvnr) : 0;
    QString why;
    const bool noted = staged && note.write(t, &why);
    // Complete only if the note was both written and applied; tablesCopied is reported only in
    // that case.
    const bool complete = noted && note.apply(t) == tables::ChangeOutcome::Applied;
    settleTableCopies(note, copies, noted, complete);
    if (complete) res.tablesCopied = copied;
    t.unlock();
    if (!complete) {
      res.outcome = CarryOverResult::AppendFailed;
      return res;
    }
    res.newRecNo = note.appendedAt();
    G().GLDATENGEAENDERT = true;
  } else {
    Values values;
    // A part is read from the old record only when it was asked for and its sum field is present
    // there.
    if (r.part1 && present(t, "GGW")) {
      values += read(t, partOneFields());
      res.part1 = true;
    }
    if (r.part2 && present(t, "GGW_G")) {
      values += read(t, partTwoFields());
      res.part2 = true;
    }
    // The link goes with the old record's closing, in the same change: a
    // link without a carried part would leave the old record open beside a
    // record that names it.
    const bool close = r.linkAndClose && (res.part1 || res.part2);
    if (close) values.push_back({QStringLiteral("VRECNO"), double(r.oldRecNo)});
    // Nothing to carry: Done is reported without locking or writing.
    if (values.isEmpty()) {
      res.outcome = CarryOverResult::Done;
      return res;
    }
    // Locks the new record, then the old one when it is to be closed; any failure unlocks and
    // reports LockRefused with both part flags cleared.
    if (!t.goTo(r.newRecNo) || t.eof() || !LOCK(owner, &t, QStringLiteral("R")) ||
        (close && (!t.goTo(r.oldRecNo) || !LOCK(owner, &t, QStringLiteral("R"))))) {
      t.unlock();
      res.part1 = res.part2 = false;
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    // The parts and the link reach the prepared record, and the old record
    // is closed, as one noted change.
    tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Datenübernahme"));
    QByteArray before, after;
    bool staged = t.goTo(r.newRecNo) && t.stageUpdate([&values](xbase::Table& n) { return write(n, values); }, &before, &after);
    note.change(r.newRecNo, before, after);
    if (staged && close) {
      staged = t.goTo(r.oldRecNo) && t.stageUpdate([](xbase::Table& o) {
        return o.putLogical(QStringLiteral("ZU1"), true) && o.putLogical(QStringLiteral("ZU2"), true);
      }, &before, &after);
      note.change(r.oldRecNo, before, after);
    }
    os::OwnWork copies;
    QString newAvnr = r.tablesNewAvnr;
    // Tables are renamed to tablesNewAvnr when given, else to the AVNR stored in the new record.
    if (newAvnr.isEmpty() && t.goTo(r.newRecNo)) newAvnr = t.getString(QStringLiteral("AVNR")).trimmed();
    const int copied = staged ? noteTableCopies(note, copies, r, oldAvnr, newAvnr) : 0;
    QString why;
    const bool noted = staged && note.write(t, &why);
    const bool written = noted && note.apply(t) == tables::ChangeOutcome::Applied;
    settleTableCopies(note, copies, noted, written);
    if (written) res.tablesCopied = copied;
    t.unlock();
    // A note that failed to be written or applied is reported as LockRefused as well.
    if (!written) {
      res.part1 = res.part2 = false;
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    res.newRecNo = r.newRecNo;
    G().GLDATENGEAENDERT = true;
  }
  res.outcome = CarryOverResult::Done;
  return res;
}

// Searches the folder of period1 (as "1") and of period2 (as "2"); a folder that is empty or
// already searched is skipped, so two periods in one folder list only the "1" tables.
QStringList TABELLENFIND(const QString& name, const QString& avnr, const QString& period1, const QString& period2) {
  QStringList paths;
  TaskTableIndex index;
  const QString part = tableNamePart(name, avnr);
  const std::pair<QString, QString> folders[] = {{QStringLiteral("1"), period1}, {QStringLiteral("2"), period2}};
  QStringList seen;
  for (const auto& [which, period] : folders) {
    const QString dir = tableFolder(period);
    if (dir.isEmpty() || seen.contains(dir)) continue;
    seen << dir;
    for (const QString& file : index.tablesOf(which, period, part)) paths << QDir(dir).filePath(file);
  }
  return paths;
}

// Copies each found table beside itself under the new tail and counts those for which copyInto
// returns an empty string; unlike noteTableCopies it does not pass by existing targets.
int TABELLENCOPY(const QString& name, const QString& oldAvnr, const QString& newAvnr, const QString& period1,
                 const QString& period2) {
  const QString oldTail = tableNamePart(name, oldAvnr) + QStringLiteral(".TAB");
  const QString newTail = tableNamePart(name, newAvnr) + QStringLiteral(".TAB");
  int count = 0;
  for (const QString& path : TABELLENFIND(name, oldAvnr, period1, period2)) {
    const QString target = QFileInfo(path).fileName().chopped(oldTail.size()) + newTail;
    if (copyInto(path, QFileInfo(path).absolutePath(), target).isEmpty()) ++count;
  }
  return count;
}

namespace {
// The part up to and including the last underscore, e.g. "4711_003" gives "4711_"; without an
// underscore the whole trimmed number.
QString stemOf(const QString& persnr) {
  const QString p = persnr.trimmed();
  const qsizetype bar = p.lastIndexOf(u'_');
  return bar < 0 ? p : p.left(bar + 1);
}
} // namespace

// A lower number that already shares the head's stem is kept, a blank one takes the head's;
// otherwise the head's stem gets n padded to three digits: head "4711" with n 2 gives "4711_002",
// and so does head "4711_001".
QString coupledPersnr(const QString& headPersnr, const QString& lowerPersnr, int n) {
  const QString head = headPersnr.trimmed(), lower = lowerPersnr.trimmed();
  if (stemOf(lower) == stemOf(head)) return lower;
  if (lower.isEmpty()) return head;
  return stemOf(head) + (head.contains(u'_') ? QString() : QStringLiteral("_")) +
         QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The first 22 characters of the head's index, then "_" and n padded to two digits, e.g. n 3 gives
// "_03"; from n 100 on the suffix has three digits.
QString coupledTindex(const QString& headTindex, int n) {
  return headTindex.left(22) + u'_' + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// wrongOrder is set when upper is not below lower; when the table does not open or lower is 0 or
// cannot be reached, the remaining flags keep their defaults.
CouplingCheck checkCoupling(quint32 upper, quint32 lower) {
  CouplingCheck c;
  c.wrongOrder = upper >= lower;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return c;
  CloseSlot closer(G().GODEVUDAZI);
  xbase::Table& t = *G().GODEVUDAZI;
  c.opened = true;
  if (lower == 0 || !t.goTo(lower) || t.eof()) return c;
  // Already coupled when the lower record's VRECNO names the upper record.
  c.alreadyCoupled = quint32(t.getNumber(QStringLiteral("VRECNO"))) == upper;
  c.points1 = present(t, "GGW");
  c.points2 = present(t, "GGW_G");
  return c;
}

// The chain rows of upper decide the suffix: fewer than two rows is EmptyChain, otherwise n is the
// row count minus one, and the head values come from the first row.
Coupling KOPPELN(desktop::Window* owner, quint32 upper, quint32 lower) {
  const UsualArray rows = FOLGENUMMER(owner, false, upper);
  if (rows.size() < 2) return Coupling::EmptyChain;
  const int n = int(rows.size()) - 1;
  const QString headPersnr = rows[0][2].toText(), headTindex = rows[0][8].toText();
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return Coupling::NotOpened;
  CloseSlot closer(G().GODEVUDAZI);
  xbase::Table& t = *G().GODEVUDAZI;
  // An unreachable lower record is reported as LockRefused, like a refused lock.
  if (!t.goTo(lower) || t.eof() || !LOCK(owner, &t, QStringLiteral("R"))) return Coupling::LockRefused;
  const QString persnr = coupledPersnr(headPersnr, t.getString(QStringLiteral("PERSNR")), n);
  // The number and the time index of the coupled record in one write.
  const bool written = t.updateWith([&](xbase::Table& r) {
    return r.putString(QStringLiteral("PERSNR"), persnr) && r.putString(QStringLiteral("TINDEX"), coupledTindex(headTindex, n));
  });
  t.unlock();
  if (!written) return Coupling::LockRefused;
  G().GLDATENGEAENDERT = true;
  return Coupling::Written;
}

} // namespace qv::records
