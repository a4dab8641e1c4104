#include "records/avnrwechsel.h"

#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "tables/opendb.h"

#include <QVariant>
#include <QVector>
#include <utility>

namespace qv::records {

namespace {

using Values = QVector<std::pair<QString, QVariant>>;

Values read(const xbase::Table& t, const QStringList& fields) {
  Values v;
  v.reserve(fields.size());
  for (const QString& f : fields) v.push_back({f, t.get(f)});
  return v;
}

bool write(xbase::Table& t, const Values& values) {
  for (const auto& [name, value] : values)
    if (!t.put(name, value)) return false;
  return true;
}

bool present(const xbase::Table& t, const char* sums) { return !t.getString(QLatin1String(sums)).trimmed().isEmpty(); }

} // namespace

const QStringList& partOneFields() {
  static const QStringList f{"JAHR", "PNR", "PGRP", "P1", "P2", "P3", "G1", "G2", "G3", "G4", "G5", "GGW", "PP"};
  return f;
}
const QStringList& partTwoFields() {
  static const QStringList f{"JAHR_G", "PNR_G", "PGRP_G", "P1_G", "P2_G", "P3_G", "G1_G",
                             "G2_G",   "G3_G",  "G4_G",   "G5_G", "GGW_G", "PP_G"};
  return f;
}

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
  t.setOrder(QStringLiteral("INAVNR"));
  bool taken = false;
  for (bool found = t.seek(number); found && !t.eof(); t.skip()) {
    const QString stored = t.getString(QStringLiteral("AVNR")).trimmed();
    if (!stored.startsWith(number)) break;
    if (stored == number && !t.deleted()) {
      taken = true;
      break;
    }
  }
  t.setOrder(order);
  return taken ? QStringLiteral("Die neu vergebene AV-Nummer ist bereits vorhanden.") : QString();
}

CarryOverResult UEBERNAHME(desktop::Window* owner, const CarryOver& r) {
  CarryOverResult res;
  if (!r.manual && r.newRecNo == 0) return res;  // no new record chosen
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    res.outcome = CarryOverResult::NotOpened;
    return res;
  }
  CloseSlot closer(G().GODEVUDAZI);
  xbase::Table& t = *G().GODEVUDAZI;
  t.setOrder(QString());
  if (r.manual) {
    res.refusal = manualNumberRefusal(r.newNumber);
    if (!res.refusal.isEmpty()) {
      res.outcome = CarryOverResult::NumberRefused;
      return res;
    }
  }
  if (!t.goTo(r.oldRecNo) || t.eof()) {
    res.outcome = CarryOverResult::LockRefused;
    return res;
  }
  res.persnr = t.getString(QStringLiteral("PERSNR"));
  res.tindex = t.getString(QStringLiteral("TINDEX"));

  if (r.manual) {
    QStringList all;
    for (const xbase::FieldDef& f : t.fields()) all << f.name;
    Values copy = read(t, all);
    for (auto& [name, value] : copy) {
      if (name.compare(QStringLiteral("AVNR"), Qt::CaseInsensitive) == 0) value = r.newNumber;
      else if (name.compare(QStringLiteral("VRECNO"), Qt::CaseInsensitive) == 0) value = double(r.oldRecNo);
    }
    // The copy is one write under the lock of its append.
    if (!LOCK(owner, &t, QStringLiteral("F"))) {
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    if (!t.appendBlank()) {
      t.unlock();
      res.outcome = CarryOverResult::AppendFailed;
      return res;
    }
    const quint32 added = t.recNo();
    const bool complete = write(t, copy);
    if (!complete) t.deleteRecord();
    t.unlock();
    if (!complete) {
      res.outcome = CarryOverResult::AppendFailed;
      return res;
    }
    res.newRecNo = added;
    G().GLDATENGEAENDERT = true;
  } else {
    Values values;
    if (r.linkAndClose) values.push_back({QStringLiteral("VRECNO"), double(r.oldRecNo)});
    if (r.part1 && present(t, "GGW")) {
      values += read(t, partOneFields());
      res.part1 = true;
    }
    if (r.part2 && present(t, "GGW_G")) {
      values += read(t, partTwoFields());
      res.part2 = true;
    }
    if (values.isEmpty()) {
      res.outcome = CarryOverResult::Done;
      return res;
    }
    if (!t.goTo(r.newRecNo) || t.eof() || !LOCK(owner, &t, QStringLiteral("R"))) {
      res.part1 = res.part2 = false;
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    const bool written = write(t, values);
    t.unlock();
    if (!written) {
      res.part1 = res.part2 = false;
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    res.newRecNo = r.newRecNo;
    G().GLDATENGEAENDERT = true;
  }
  // The old record is closed once the new one is complete: after the manual
  // copy, or when a part was carried over.
  if (r.linkAndClose && (r.manual || res.part1 || res.part2)) {
    if (!t.goTo(r.oldRecNo) || !LOCK(owner, &t, QStringLiteral("R"))) {
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
    const bool closed = t.putLogical(QStringLiteral("ZU1"), true) && t.putLogical(QStringLiteral("ZU2"), true);
    t.unlock();
    if (!closed) {
      res.outcome = CarryOverResult::LockRefused;
      return res;
    }
  }
  res.outcome = CarryOverResult::Done;
  return res;
}

} // namespace qv::records
