/*
 * Maps the editor's 87 numbered entry fields onto the 32 records of a group weighting table and
 * back, checks the weight sums in exact decimals, saves the fields, and rebuilds a table in place.
 * fieldsFromRows fills the fields from rows read out of a table, checkSums judges them, and
 * writeWeightTable writes them back record by record through recordFromFields. The save works on
 * the table OPENDB leaves in the shared G().GOGRUPPE and closes it again on every way out.
 * reorganiseWeightTable uses its own exclusively opened table instead: it writes a new table
 * beside it, compares it with the old one, and only then renames it over. Tests can replace the
 * append of one record through setRecordAppender, which is kept in a function-local static.
 */
#include "weights/weighttable.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/table.h"
#include "tables/structures.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include "settings/periods.h"
#include "settings/protocol.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace qv::weights {

using grading::Exact;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kNotSaved = QStringLiteral("Die Daten wurden nicht gespeichert !");

// Holds the appender the tests set; while it is empty, appendOne uses the table's own appendBlank.
RecordAppender& appender() {
  static RecordAppender a;
  return a;
}

// Drops trailing spaces only, so fields of different widths compare equal while leading spaces
// still count.
QString rightTrimmed(QString text) {
  while (text.endsWith(u' ')) text.chop(1);
  return text;
}

bool appendOne(xbase::Table& table) {
  if (appender()) return appender()(table);
  return table.appendBlank();
}

// Closes the weighting table on every way out of the save.
struct CloseGruppe {
  // Declared right after OPENDB succeeds, so GOGRUPPE is closed on every return of the save, early
  // ones included.
  ~CloseGruppe() {
    if (G().GOGRUPPE) G().GOGRUPPE->close();
  }
};

// A number outside 1 to 87 reads as empty instead of past the array; index 0 is never used.
QString field(const WeightFields& f, int n) { return n >= 1 && n <= kWeightFields ? f[size_t(n)] : QString(); }

} // namespace

void setRecordAppender(RecordAppender a) { appender() = std::move(a); }

WeightRecord recordFromFields(const WeightFields& f, int k) {
  // Records 1 to 25 take three fields each, 3k−2, 3k−1 and 3k: record 2 takes fields 4, 5 and 6.
  if (k >= 1 && k <= 25) return {field(f, 3 * k - 2), field(f, 3 * k - 1), field(f, 3 * k), true};
  // Records 26 and 27 get the fixed talk phase text and the weights from fields 76 and 77; their
  // UG is marked not to be written.
  if (k == 26) return {QString(), kTalkPhase, field(f, 76), false};
  if (k == 27) return {QString(), kTalkPhase, field(f, 77), false};
  // Records 28 to 32 are groups 1 to 5: UG "GR" plus g, the name cut to 15 characters and the
  // group weight, so record 32 reads "GR5" with fields 86 and 87.
  const int g = k - 27;
  return {QStringLiteral("GR") + QString::number(g), field(f, groupNameField(g)).left(kGroupNameLength),
          field(f, groupWeightField(g)), true};
}

WeightFields fieldsFromRows(const grading::TextRows& rows) {
  WeightFields f;
  // QList::value gives an empty entry for a missing row or column, so a short or empty result
  // leaves the remaining fields empty.
  const auto value = [&](int k, int column) { return rows.value(k - 1).value(column); };
  for (int k = 1; k <= 25; ++k) {
    f[size_t(3 * k - 2)] = value(k, 0);
    f[size_t(3 * k - 1)] = value(k, 1);
    f[size_t(3 * k)] = value(k, 2);
  }
  // Only GG of rows 26 and 27 is loaded; their UG and BG are not fields.
  f[76] = value(26, 2);
  f[77] = value(27, 2);
  for (int g = 1; g <= 5; ++g) {
    f[size_t(groupNameField(g))] = value(27 + g, 1);
    f[size_t(groupWeightField(g))] = value(27 + g, 2);
  }
  return f;
}

std::array<int, 5> rowWeightFields(int g) {
  // Group g owns records 5g−4 to 5g, whose weights sit in fields 3k: 3, 6, 9, 12, 15 for group 1
  // and 63 to 75 for group 5.
  return {15 * g - 12, 15 * g - 9, 15 * g - 6, 15 * g - 3, 15 * g};
}

Exact weightValue(const QString& text) { return Exact::parse(text.trimmed()); }

QString sumText(const Exact& sum) {
  // Trailing zeros are cut only while a comma remains, then the comma itself: "166,500" becomes
  // "166,5" and "100,000" becomes "100".
  QString t = sum.text(3);
  while (t.contains(u',') && t.endsWith(u'0')) t.chop(1);
  if (t.endsWith(u',')) t.chop(1);
  return t;
}

QVector<SumWarning> checkSums(const WeightFields& f, bool part2) {
  QVector<SumWarning> out;
  const Exact hundred(100);
  Exact all;
  // The group weights come first, added over fields 79 to 87 exactly; only an exact 100 passes.
  for (int g = 1; g <= 5; ++g) all += weightValue(f[size_t(groupWeightField(g))]);
  if (!(all == hundred))
    out.push_back({QStringLiteral("Fehler: Gruppen sind ungleich 100%"),
                   QStringLiteral("Die Gewichtungs-Werte aller Gruppen sind ") + sumText(all) + QStringLiteral(" %")});
  for (int g = 1; g <= (part2 ? 4 : 5); ++g) {
    Exact sum;
    // An exact comparison: five rows of 19,999 make 99,995, which still warns.
    for (int n : rowWeightFields(g)) sum += weightValue(f[size_t(n)]);
    if (sum == hundred) continue;
    const QString gt = QString::number(g);
    out.push_back({QStringLiteral("Fehler: Gruppe ") + gt + QStringLiteral(" ist ungleich 100%"),
                   QStringLiteral("Die Gewichtungs-Werte in Gruppe ") + gt + QStringLiteral(" sind ") + sumText(sum) +
                       QStringLiteral(" %")});
  }
  return out;
}

QString weightRelativeName(const QString& period, bool part2, const QString& trade, bool withA) {
  // Period "2024SO", part 2, trade "3" and withA give "2024SO\G22024SO3A"; withA has no effect in
  // part 1.
  return period + u'\\' + (part2 ? QStringLiteral("G2") : QStringLiteral("G1")) + period + trade +
         (part2 && withA ? QStringLiteral("A") : QString());
}

QString weightFilePath(const QString& dataPath, const QString& period, bool part2, const QString& trade, bool withA) {
  // The backslash becomes '/', giving data path + "2024SO/G22024SO3A.DBF".
  return dataPath + weightRelativeName(period, part2, trade, withA).replace(u'\\', u'/') + QStringLiteral(".DBF");
}

SaveResult writeWeightTable(Window* owner, const QString& relativeName, const WeightFields& fields) {
  // A failed open returns with no box of its own.
  if (!OPENDB(relativeName)) return SaveResult::NotOpened;
  CloseGruppe closer;
  xbase::Table& t = *G().GOGRUPPE;
  // A file lock ("F") covers the whole save, so appending and writing happen under one hold.
  if (!LOCK(owner, &t, QStringLiteral("F"))) {
    INFOBOX(owner, QStringLiteral("Hinweis"),
            QStringLiteral("Die Gruppen-Datei ist von einem anderen Arbeitsplatz gesperrt.") + kCrLf + kNotSaved);
    return SaveResult::LockRefused;
  }
  struct Unlock {
    xbase::Table& t;
    // Declared after the closer, so it is destroyed first: the lock is released before the table
    // is closed.
    ~Unlock() { t.unlock(); }
  } unlock{t};

  // Missing records first, in ascending order, so that record k is entry k.
  for (quint32 have = t.recCount(); have < quint32(kWeightRecords); have = t.recCount()) {
    if (!appendOne(t) || t.recCount() <= have) {
      INFOBOX(owner, QStringLiteral("Hinweis"),
              QStringLiteral("An die Gruppen-Datei konnte kein Satz angehängt werden.") + kCrLf + t.lastError() +
                  kCrLf + kNotSaved);
      return SaveResult::AppendFailed;
    }
  }
  bool ok = true;
  // Goes by record number, so record k gets entry k; it stops at the first failed step, and the
  // records written before it keep their new values.
  for (int k = 1; k <= kWeightRecords && ok; ++k) {
    const WeightRecord r = recordFromFields(fields, k);
    // Checking eof as well catches a position that does not land on a record.
    ok = t.goTo(quint32(k)) && !t.eof();
    if (ok && r.writeUg) ok = t.putString(QStringLiteral("UG"), r.ug);
    if (ok) ok = t.putString(QStringLiteral("BG"), r.bg);
    if (ok) ok = t.putString(QStringLiteral("GG"), r.gg);
  }
  if (!ok) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("In die Gruppen-Datei konnte nicht geschrieben werden.") + kCrLf + t.lastError() + kCrLf +
                  kNotSaved);
    return SaveResult::WriteFailed;
  }
  return SaveResult::Saved;
}

bool reorganiseWeightTable(Window* owner, const QString& path) {
  QString error;
  // Held exclusively for the whole run: nobody reads the table while it is
  // swapped, and the name never stands empty (the new table is written beside
  // it and renamed over it, instead of moving the old one aside first).
  auto table = xbase::Table::open(path, {defaultXbaseDriver(), true, false}, &error);
  // A refused exclusive open, for instance while the table is open elsewhere, shows the box and
  // changes nothing.
  if (!table) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              path + kCrLf + QStringLiteral("konnte zur Reorganisation nicht umbenannt werden !") + kCrLf +
                  QStringLiteral("Der Vorgang wird abgebrochen.") + refusalLine());
    return false;
  }
  const QString dbf = table->path();
  // The new table is written under a name this run makes new beside the
  // table's own ("<name>.~xxxxxx", marked as being written while it is held):
  // a reorganisation of another table of the folder at the same time, or a
  // file someone left there, never shares it.
  xbase::BesideFile beside;
  const auto failed = [&](const QString& why) {
    const QString refused = refusalLine();
    // Reads refusalLine first, then discards only the file this run wrote and closes the held
    // table, so the old table stays as it was; the boxes follow in the order "Fehler", "ACHTUNG
    // !".
    beside.discard();  // only what this run wrote
    table->close();
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Temp-Datei konnte nicht übernommen werden") + kCrLf + why + refused);
    INFOBOX(owner, QStringLiteral("ACHTUNG !"), QStringLiteral("Datei-Reorganisation fehlerhaft."));
    return false;
  };
  // The standard structure (group names 25 wide, whatever the old table had),
  // every record not marked deleted, in its order. A value the standard field
  // cannot hold stops the run before anything is replaced.
  table->setDeletedFilter(false);
  std::vector<quint32> order, live;
  for (quint32 r = 1; r <= table->recCount(); ++r) {
    order.push_back(r);
    if (table->goTo(r) && !table->deleted()) live.push_back(r);
  }
  quint32 badRecord = 0;
  QString badField;
  if (!table->writeRestructuredBeside(&beside, DBSTRUC_G1_G2(), order, {}, &badRecord, &badField))
    return failed(table->lastError());
  // A named step where tests hook in, after the new table is written and before it is checked.
  tables::reorgStep(QStringLiteral("weights written"));
  {
    // What was written is what was read: record by record, field by field.
    auto fresh = xbase::Table::open(beside.path(), {defaultXbaseDriver(), false, true}, &error);
    QString differs;
    if (!fresh) {
      differs = error;
    } else if (fresh->recCount() != quint32(live.size())) {
      differs = QStringLiteral("Sie enthält %1 statt %2 Datensätze.").arg(fresh->recCount()).arg(live.size());
    } else {
      // Record k+1 of the new table is compared with live[k]; a field the old table lacks counts
      // as empty, and trailing spaces are ignored because a field may now be wider (20 against
      // 25).
      for (quint32 k = 0; k < quint32(live.size()) && differs.isEmpty(); ++k) {
        if (!table->goTo(live[k]) || !fresh->goTo(k + 1) || fresh->deleted()) {
          differs = QStringLiteral("Der Satz %1 kann nicht gelesen werden.").arg(live[k]);
          break;
        }
        for (const auto& f : DBSTRUC_G1_G2()) {
          const QString was = table->fieldIndex(f.name) < 0 ? QString() : rightTrimmed(table->getString(f.name));
          if (rightTrimmed(fresh->getString(f.name)) != was) {
            differs = QStringLiteral("Das Feld %1 im Satz %2 liest sich in der neuen Datei anders.").arg(f.name).arg(live[k]);
            break;
          }
        }
      }
    }
    // The new table is closed before it is either put in place or discarded.
    if (fresh) fresh->close();
    if (!differs.isEmpty())
      return failed(beside.path() + kCrLf + QStringLiteral("enthält nicht alle Datensätze.") + kCrLf + differs);
  }
  tables::reorgStep(QStringLiteral("weights verified"));
  // The rename over the old name happens while the exclusive hold lasts; a failure reports errno
  // for the table's own path.
  if (!beside.putInPlace()) return failed(os::writeFailureText(dbf, errno));
  table->close();
  INFOBOX(owner, QStringLiteral("Hinweis"), QStringLiteral("Datei-Reorganisation beendet."));
  return true;
}

bool isWeightTableName(const QString& fileName) { return isWeightTableFileName(fileName); }

} // namespace qv::weights
