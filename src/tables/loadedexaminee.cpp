/*
 * Remembers which examinee record a window loaded and finds that record again after other
 * workstations renumber or change the table. LoadedExaminee::remember captures the record number,
 * the key fields the table has and the stored values of the compared fields. holds and changes
 * test the current record against that state. When the number no longer holds the examinee,
 * findAgain and ExamineeFinder::place scan by NAME and accept only a single match. placeForSave
 * and seatForSave chain these steps: locate, lock through LOCK, check again under the lock, then
 * compare; if fields differ, the lock is released and the user chooses Reload, Keep or nothing.
 */
#include "tables/loadedexaminee.h"

#include "platform/desktop/interaction.h"
#include "tables/opendb.h"

namespace qv::records {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Values come back in the order of fields, so key_[i] pairs with keyNames_[i] and values_[i] with
// compared_[i]; holds and changes index both lists together.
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

// findAgain and place need this to be the second entry of keyFields, NAME.
const QString& nameField() { return LoadedExaminee::keyFields()[1]; }

} // namespace

const QStringList& LoadedExaminee::keyFields() {
  static const QStringList k{QStringLiteral("AVNR"), QStringLiteral("NAME"),  QStringLiteral("JAHR"),
                             QStringLiteral("PNR"),  QStringLiteral("JAHR_G"), QStringLiteral("PNR_G")};
  return k;
}

LoadedExaminee LoadedExaminee::ofKey(quint32 recno, const QVector<std::pair<QString, QString>>& key) {
  LoadedExaminee e;
  for (const auto& [field, value] : key) {
    e.keyNames_ << field;
    e.key_ << value.trimmed();
  }
  // Without NAME the number is not kept, so isSet stays false and every finder treats the examinee
  // as not loaded. compared_ stays empty, so changes finds nothing.
  if (e.keyNames_.contains(nameField())) e.recno_ = recno;
  return e;
}

void LoadedExaminee::remember(const xbase::Table& t, const QStringList& compared) {
  forget();
  // At eof or record 0 the object stays forgotten, with isSet false.
  if (t.eof() || t.recNo() == 0) return;
  recno_ = t.recNo();
  // Only key fields this table has are kept, and holds compares just those.
  for (const QString& f : keyFields())
    if (t.fieldIndex(f) >= 0) keyNames_ << f;
  // Key values are trimmed but values_ are kept as stored, so changes counts a difference in
  // padding while holds ignores it.
  key_ = trimmed(valuesOf(t, keyNames_));
  // An empty list means every field except memo fields ('M') and DATEI, whatever its case.
  if (compared.isEmpty()) {
    for (const xbase::FieldDef& f : t.fields())
      if (f.type != 'M' && f.name.compare(QStringLiteral("DATEI"), Qt::CaseInsensitive) != 0) compared_ << f.name;
  } else {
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

// indexOf gives -1 for a field not remembered, and value(-1) gives an empty string.
QString LoadedExaminee::avnr() const { return key_.value(keyNames_.indexOf(keyFields()[0])); }
QString LoadedExaminee::name() const { return key_.value(keyNames_.indexOf(nameField())); }

bool LoadedExaminee::holds(const xbase::Table& t) const {
  if (!isSet() || t.eof() || t.deleted()) return false;
  for (qsizetype i = 0; i < key_.size(); ++i)
    if (t.getString(keyNames_[i]).trimmed() != key_[i]) return false;
  return true;
}

bool LoadedExaminee::unchanged(const xbase::Table& t, const QStringList& only) const {
  return changes(t, only).isEmpty();
}

QVector<LoadedExaminee::Change> LoadedExaminee::changes(const xbase::Table& t, const QStringList& only) const {
  QVector<Change> out;
  for (qsizetype i = 0; i < compared_.size(); ++i) {
    // Names in only that were not remembered are simply never reached.
    if (!only.isEmpty() && !only.contains(compared_[i])) continue;
    const QString now = t.getString(compared_[i]);
    if (now != values_[i]) out.append({compared_[i], values_[i], now});
  }
  return out;
}

QString LoadedExaminee::loadedValue(const QString& field) const { return values_.value(compared_.indexOf(field)); }

quint32 LoadedExaminee::findAgain(xbase::Table& t) const {
  if (!isSet()) return 0;
  const int nameAt = t.fieldIndex(nameField());
  if (nameAt < 0) return 0;
  const QString wanted = name();
  // Clearing the order makes goTop and skip walk in record-number order.
  t.setOrder(QString());
  quint32 hit = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    // The cheap NAME test runs first; holds then checks deletion and the full key.
    if (t.getString(nameAt).trimmed() != wanted || !holds(t)) continue;
    if (hit != 0) return 0;  // two records of one key: which one was meant is not known
    hit = t.recNo();
  }
  return hit;
}

bool ExamineeFinder::place(LoadedExaminee& e) {
  if (!e.isSet()) return false;
  // Record order for the goTo; the same rule as findLoaded.
  t_.setOrder(QString());
  if (t_.goTo(e.recNo()) && e.holds(t_)) return true;
  if (!indexed_) {
    const int nameAt = t_.fieldIndex(nameField());
    if (nameAt < 0) return false;
    // The index is built once, on the first examinee not at its number, and reused for later
    // examinees; deleted records are left out.
    for (t_.goTop(); !t_.eof(); t_.skip())
      if (!t_.deleted()) byName_[t_.getString(nameAt).trimmed()].append(t_.recNo());
    indexed_ = true;
  }
  quint32 hit = 0;
  for (const quint32 r : byName_.value(e.name())) {
    // Every candidate is checked against the table again with holds.
    if (!t_.goTo(r) || !e.holds(t_)) continue;
    if (hit != 0) return false;  // two records of one key: which one was meant is not known
    hit = r;
  }
  // The loop left the table on the last candidate, so it goes to the hit again.
  if (hit == 0 || !t_.goTo(hit)) return false;
  e.movedTo(hit);
  return true;
}

bool findLoaded(xbase::Table& t, LoadedExaminee& e) {
  if (!e.isSet()) return false;
  t.setOrder(QString());
  if (t.goTo(e.recNo()) && e.holds(t)) return true;
  const quint32 again = e.findAgain(t);
  if (again == 0 || !t.goTo(again)) return false;
  // Only the number changes: what was loaded stays the measure of a save.
  e.movedTo(again);
  return true;
}

namespace {
QString who(const LoadedExaminee& loaded) {
  // For example "Müller, Anna (AVNR 123)", or just the name when AVNR is empty.
  return loaded.avnr().isEmpty() ? loaded.name() : loaded.name() + QStringLiteral(" (AVNR ") + loaded.avnr() + u')';
}

// A stored value as the question shows it: trimmed, long ones cut.
QString shown(const QString& value) {
  // A 45-character value shows as its first 40 characters plus "...", in quotes.
  constexpr int kShown = 40;
  const QString v = value.trimmed();
  return u'"' + (v.size() > kShown ? v.left(kShown) + QStringLiteral("...") : v) + u'"';
}
} // namespace

QString goneText(const LoadedExaminee& e) {
  return QStringLiteral("Der Prüfling ") + who(e) +
         QStringLiteral(" steht nicht mehr unter seiner Satznummer und wurde nicht eindeutig "
                        "wiedergefunden (ein anderer Arbeitsplatz hat die Datei reorganisiert "
                        "oder den Satz gelöscht).");
}

QString heldSince(xbase::Table& t, const LoadedExaminee& e) {
  // This moves the table to the remembered number; without a set examinee or a reachable record
  // the text is empty.
  const QString held = e.isSet() && t.goTo(e.recNo()) ? t.writeRefused() : QString();
  return held.isEmpty() ? held : QStringLiteral("Der Prüfling ") + who(e) + QStringLiteral(" wurde seit dem Laden von einer unterbrochenen Änderung verändert. ") + held;
}

SaveSeat placeForSave(xbase::Table& t, LoadedExaminee& loaded) {
  if (findLoaded(t, loaded)) return {SaveSeat::Ready, QString()};
  const QString held = heldSince(t, loaded);
  // The held text wins over the generic gone text.
  return {SaveSeat::Refused, held.isEmpty() ? goneText(loaded) : held};
}

SaveSeat seatForSave(desktop::Window* owner, xbase::Table& t, LoadedExaminee& loaded, const QStringList& compared) {
  if (const SaveSeat placed = placeForSave(t, loaded); !placed.ready()) return placed;
  if (!LOCK(owner, &t, QStringLiteral("R"))) return {SaveSeat::Refused, QStringLiteral("Der Datensatz ist gesperrt.")};
  // The lock read the record afresh.
  if (!loaded.holds(t)) {
    t.unlock();
    return {SaveSeat::Refused, goneText(loaded)};
  }
  const QVector<LoadedExaminee::Change> changed = loaded.changes(t, compared);
  // Returns with the lock held; the caller writes and unlocks.
  if (changed.isEmpty()) return {SaveSeat::Ready, QString()};
  // The lock is released before the question, so the record is not held while the user decides.
  t.unlock();
  QString lines;
  for (const LoadedExaminee::Change& c : changed)
    lines += QStringLiteral("  ") + c.field + QStringLiteral(": beim Laden ") + shown(c.loaded) + QStringLiteral(", jetzt ") +
             shown(c.now) + kCrLf;
  const int answer = desktop::interaction().message(
      desktop::widgetOf(owner), QStringLiteral("Hinweis"),
      QStringLiteral("Der Datensatz von ") + who(loaded) +
          QStringLiteral(" wurde seit dem Laden an einem anderen Arbeitsplatz geändert:") + kCrLf + lines +
          QStringLiteral("Die Daten wurden nicht gespeichert, damit diese Änderungen nicht überschrieben werden.") + kCrLf +
          kCrLf + QStringLiteral("Soll der Prüfling mit den gespeicherten Daten neu geladen werden ?") + kCrLf +
          QStringLiteral("(Ja = neu laden, Ihre Eingaben werden verworfen; Nein = die übrigen Daten neu laden, Ihre "
                         "Eingaben bleiben im Fenster und werden beim nächsten Speichern geschrieben; Abbrechen = "
                         "nichts laden, Ihre Eingaben bleiben im Fenster)"),
      desktop::Style::YesNoCancel | desktop::Style::IconExclamation | desktop::Style::DefButton3);
  if (answer == desktop::Yes) return {SaveSeat::Reload, QString()};
  if (answer == desktop::No) return {SaveSeat::Keep, QString()};
  // Cancel, which is the default button, or any other answer: refused with an empty why, since the
  // box already told the user.
  return {SaveSeat::Refused, QString()};
}

} // namespace qv::records
