/*
 * Keeps a snapshot of one examinee record and checks a later save against it. The snapshot holds
 * the record number, the trimmed values of the key fields the table has, and the untrimmed values
 * of the compared fields. placeForSave goes to the remembered number; when that record no longer
 * holds the key, it scans in record order for the single live record with that key and adopts its
 * number. seatForSave then takes the record lock through LOCK, checks the key again on the record
 * as read under the lock, and compares the stored values. On a mismatch it unlocks, then refuses
 * or asks whether to reload.
 */
#include "records/loadedexaminee.h"

#include "platform/desktop/interaction.h"
#include "tables/opendb.h"

namespace qv::records {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QStringList valuesOf(const xbase::Table& t, const QStringList& fields) {
  QStringList v;
  v.reserve(fields.size());
  for (const QString& f : fields) v << t.getString(f);
  return v;
}

QStringList trimmed(QStringList v) {
  for (QString& s : v) s = s.trimmed();
  return v;
}

} // namespace

const QStringList& LoadedExaminee::keyFields() {
  static const QStringList k{QStringLiteral("AVNR"), QStringLiteral("NAME"),  QStringLiteral("JAHR"),
                             QStringLiteral("PNR"),  QStringLiteral("JAHR_G"), QStringLiteral("PNR_G")};
  return k;
}

void LoadedExaminee::remember(const xbase::Table& t, const QStringList& compared) {
  forget();
  // A table at end of file or with record number 0 leaves the snapshot empty, so isSet is false
  // and placeForSave refuses every later save.
  if (t.eof() || t.recNo() == 0) return;
  recno_ = t.recNo();
  for (const QString& f : keyFields())
    if (t.fieldIndex(f) >= 0) keyNames_ << f;
  key_ = trimmed(valuesOf(t, keyNames_));
  if (compared.isEmpty()) {
    for (const xbase::FieldDef& f : t.fields())
      if (f.type != 'M' && f.name.compare(QStringLiteral("DATEI"), Qt::CaseInsensitive) != 0) compared_ << f.name;
  } else {
    // Names the table lacks are dropped, so compared_ and values_ stay index-aligned for
    // unchanged.
    for (const QString& f : compared)
      if (t.fieldIndex(f) >= 0) compared_ << f;
  }
  values_ = valuesOf(t, compared_);
}

void LoadedExaminee::forget() {
  recno_ = 0;
  keyNames_.clear();
  key_.clear();
  compared_.clear();
  values_.clear();
}

// When the table had no AVNR, indexOf yields -1 and QStringList::value(-1) gives an empty string,
// not a crash; name works the same way.
QString LoadedExaminee::avnr() const { return key_.value(keyNames_.indexOf(keyFields()[0])); }
QString LoadedExaminee::name() const { return key_.value(keyNames_.indexOf(keyFields()[1])); }

bool LoadedExaminee::holds(const xbase::Table& t) const {
  // Key values are compared trimmed, so padding differences in character fields do not count; a
  // deleted record never matches.
  if (!isSet() || t.eof() || t.deleted()) return false;
  for (qsizetype i = 0; i < key_.size(); ++i)
    if (t.getString(keyNames_[i]).trimmed() != key_[i]) return false;
  return true;
}

bool LoadedExaminee::unchanged(const xbase::Table& t, const QStringList& only) const {
  // Without only, the whole untrimmed lists are compared, so a change in trailing blanks alone
  // also counts as a change; with only, fields not remembered are skipped rather than failing.
  if (only.isEmpty()) return valuesOf(t, compared_) == values_;
  for (const QString& f : only) {
    const qsizetype i = compared_.indexOf(f);
    if (i >= 0 && t.getString(f) != values_[i]) return false;
  }
  return true;
}

quint32 LoadedExaminee::findAgain(xbase::Table& t) const {
  if (!isSet()) return 0;
  const int avnrField = t.fieldIndex(keyFields()[0]);
  if (avnrField < 0) return 0;
  const QString wanted = avnr();
  // Clearing the order makes goTop and skip walk every record by number, so the scan does not
  // depend on any index tag.
  t.setOrder(QString());
  quint32 hit = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    // AVNR is checked first as a cheap filter; holds then confirms the full key and that the
    // record is not deleted.
    if (t.getString(avnrField).trimmed() != wanted || !holds(t)) continue;
    if (hit != 0) return 0;  // two records of one key: which one was loaded is not known
    hit = t.recNo();
  }
  return hit;
}

namespace {

QString who(const LoadedExaminee& loaded) { return loaded.name() + QStringLiteral(" (AVNR ") + loaded.avnr() + u')'; }

SaveSeat gone(const LoadedExaminee& loaded) {
  return {SaveSeat::Refused, QStringLiteral("Der Prüfling ") + who(loaded) +
                                 QStringLiteral(" steht nicht mehr unter seiner Satznummer und wurde nicht eindeutig "
                                                "wiedergefunden (ein anderer Arbeitsplatz hat die Datei reorganisiert "
                                                "oder den Satz gelöscht).")};
}

} // namespace

SaveSeat placeForSave(xbase::Table& t, LoadedExaminee& loaded) {
  // An empty snapshot gets the same refusal text, with an empty name and AVNR.
  if (!loaded.isSet()) return gone(loaded);
  if (!t.goTo(loaded.recNo()) || !loaded.holds(t)) {
    const quint32 again = loaded.findAgain(t);
    if (again == 0 || !t.goTo(again)) return gone(loaded);
    // Only the number changes: what was loaded stays the measure below.
    loaded.movedTo(again);
  }
  return {SaveSeat::Ready, QString()};
}

SaveSeat seatForSave(desktop::Window* owner, xbase::Table& t, LoadedExaminee& loaded, const QStringList& compared) {
  if (const SaveSeat placed = placeForSave(t, loaded); !placed.ready()) return placed;
  // A refused lock ends here without unlocking, since no lock was taken.
  if (!LOCK(owner, &t, QStringLiteral("R"))) return {SaveSeat::Refused, QStringLiteral("Der Datensatz ist gesperrt.")};
  // The lock read the record afresh.
  if (!loaded.holds(t)) {
    t.unlock();
    return gone(loaded);
  }
  // The lock is released before the question, so the record is not held while the user answers.
  if (!loaded.unchanged(t, compared)) {
    t.unlock();
    const int answer = desktop::interaction().message(
        desktop::widgetOf(owner), QStringLiteral("Hinweis"),
        QStringLiteral("Der Datensatz von ") + who(loaded) +
            QStringLiteral(" wurde seit dem Laden an einem anderen Arbeitsplatz geändert.") + kCrLf +
            QStringLiteral("Die Daten wurden nicht gespeichert, damit diese Änderungen nicht überschrieben werden.") +
            kCrLf + kCrLf + QStringLiteral("Soll der Prüfling mit den gespeicherten Daten neu geladen werden ?") + kCrLf +
            QStringLiteral("(Ja = neu laden, Ihre Eingaben werden verworfen; Nein = Ihre Eingaben bleiben im Fenster)"),
        desktop::Style::YesNo | desktop::Style::IconExclamation);
    // Refused here carries an empty why because the message box has already told the user.
    return {answer == desktop::Yes ? SaveSeat::Reload : SaveSeat::Refused, QString()};
  }
  return {SaveSeat::Ready, QString()};
}

} // namespace qv::records
