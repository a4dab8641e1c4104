/*
 * Closes examinee records that a later record continues, by setting their ZU1 and ZU2 to true. The
 * whole table, deleted rows included, is read into memory by record number, as raw strings of the
 * plain fields. For each live row whose VRECNO points to an earlier, still-open row with the same
 * NAME, the later row must be a repeat, a copy under another AVNR, or carry the earlier row's
 * graded parts. The earlier record is then locked, checked again and written. The numbers closed
 * are returned.
 */
#include "tables/openattempts.h"

#include "platform/xbase/table.h"
#include "tables/tabledriver.h"

#include <QStringList>

namespace qv::tables {

namespace {

// The repeat rule compares TINDEX only up to this many characters.
constexpr int kTindexStem = 22;

const QStringList& partFields(int part) {
  static const QStringList one{"JAHR", "PNR", "PGRP", "P1", "P2", "P3", "G1", "G2", "G3", "G4", "G5", "GGW", "PP"};
  static const QStringList two{"JAHR_G", "PNR_G", "PGRP_G", "P1_G", "P2_G", "P3_G", "G1_G",
                               "G2_G",   "G3_G",  "G4_G",   "G5_G", "GGW_G", "PP_G"};
  // Any part other than 1 gets the second part's "_G" fields.
  return part == 1 ? one : two;
}

struct Row {
  bool deleted = false;
  QStringList values;  // every field but the memo fields, as stored
};

} // namespace

QVector<quint32> finishOpenAttempts(const QString& folder) {
  QVector<quint32> closed;
  // A missing or unreadable table has nothing to finish.
  auto t = xbase::Table::open(folder + QStringLiteral("DEVUDAZI"), xbase::OpenOptions{defaultXbaseDriver(), false, false});
  if (!t) return closed;
  // Deleted rows are read too, so each row keeps its record number and can be skipped explicitly.
  t->setDeletedFilter(false);
  // The plain fields, by name.
  QStringList names;
  QVector<int> plain;
  for (int i = 0; i < t->fieldCount(); ++i) {
    const xbase::FieldDef f = t->fieldDef(i);
    if (f.type == 'M') continue;
    plain << i;
    names << f.name.toUpper();
  }
  const auto at = [&names](const Row& r, const QString& name) -> QString {
    const qsizetype i = names.indexOf(name);
    // A field the table lacks reads as empty, so any comparison of it passes.
    return i < 0 ? QString() : r.values[i].trimmed();
  };
  if (!names.contains(QStringLiteral("VRECNO")) || !names.contains(QStringLiteral("ZU1")) || !names.contains(QStringLiteral("ZU2")))
    return closed;
  const quint32 n = t->recCount();
  // Indexed by record number, with slot 0 unused; rows left unread after a failed goToAscending
  // stay empty and are skipped.
  std::vector<Row> rows(n + 1);
  for (quint32 r = 1; r <= n; ++r) {
    if (!t->goToAscending(r) || t->eof()) break;
    rows[r].deleted = t->deleted();
    // Untrimmed Latin-1 bytes: sameBut compares these raw, padding included.
    for (int i : plain) rows[r].values << QString::fromLatin1(t->rawField(i));
  }
  const auto logical = [](const QString& v) { return v == u"T" || v == u"t" || v == u"Y" || v == u"y"; };
  // A record is open unless both ZU1 and ZU2 are true.
  const auto isOpen = [&](const Row& r) { return !(logical(at(r, "ZU1")) && logical(at(r, "ZU2"))); };
  const auto sameBut = [&](const Row& a, const Row& b, const QStringList& except) {
    for (qsizetype i = 0; i < names.size(); ++i)
      if (!except.contains(names[i]) && a.values[i] != b.values[i]) return false;
    return true;
  };
  const auto sameFields = [&](const Row& a, const Row& b, const QStringList& fields) {
    for (const QString& f : fields)
      if (at(a, f) != at(b, f)) return false;
    return true;
  };
  for (quint32 r = 1; r <= n; ++r) {
    const Row& later = rows[r];
    if (later.deleted || later.values.isEmpty()) continue;
    const quint32 v = at(later, "VRECNO").toUInt();
    // Pointers to itself, to nothing or beyond the last record are ignored.
    if (v == 0 || v == r || v > n) continue;
    const Row& earlier = rows[v];
    if (earlier.deleted || earlier.values.isEmpty() || !isOpen(earlier)) continue;
    if (at(later, "NAME").isEmpty() || at(later, "NAME") != at(earlier, "NAME")) continue;
    const QString stem = at(earlier, "TINDEX").left(kTindexStem);
    const QString vpjahr = at(later, "VPJAHR");
    // A repeat needs a WH entry, the same AVNR and TINDEX stem, and a VPJAHR equal to either
    // part's JAHR of the earlier row.
    const bool repeat = !at(later, "WH").isEmpty() && at(later, "AVNR") == at(earlier, "AVNR") && !stem.isEmpty() &&
                        at(later, "TINDEX").left(kTindexStem) == stem && !vpjahr.isEmpty() &&
                        (vpjahr == at(earlier, "JAHR") || vpjahr == at(earlier, "JAHR_G"));
    // A copy differs in AVNR and matches in every other plain field except VRECNO.
    const bool copy = at(later, "AVNR") != at(earlier, "AVNR") && sameBut(later, earlier, {"AVNR", "VRECNO"});
    bool carried = false;
    bool anyPart = false;
    // Every part with a GGW in the earlier row must match in full. For example, part 1 graded and
    // equal with part 2 ungraded counts as carried; with no graded part at all, carried is false.
    for (int part = 1; part <= 2; ++part) {
      if (at(earlier, part == 1 ? "GGW" : "GGW_G").isEmpty()) continue;
      anyPart = true;
      carried = sameFields(later, earlier, partFields(part));
      if (!carried) break;
    }
    carried = carried && anyPart;
    if (!repeat && !copy && !carried) continue;
    // A record that cannot be locked is left open without notice.
    if (!t->goTo(v) || t->eof() || !t->lockRecord()) continue;
    // Read again under the lock: a colleague may have closed it meanwhile.
    if (t->deleted() || (t->getLogical(QStringLiteral("ZU1")) && t->getLogical(QStringLiteral("ZU2")))) {
      t->unlock();
      continue;
    }
    const bool written = t->updateWith([](xbase::Table& e) {
      return e.putLogical(QStringLiteral("ZU1"), true) && e.putLogical(QStringLiteral("ZU2"), true);
    });
    t->unlock();
    if (written) {
      closed << v;
      // Marking the row closed in memory keeps a second later row that points at v from writing it
      // again.
      rows[v].values[names.indexOf(QStringLiteral("ZU1"))] = QStringLiteral("T");
      rows[v].values[names.indexOf(QStringLiteral("ZU2"))] = QStringLiteral("T");
    }
  }
  return closed;
}

} // namespace qv::tables
