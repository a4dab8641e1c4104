#pragma once
// What a window loaded of one examinee, and the one rule by which every road
// that remembers a record number finds the examinee again: another
// workstation's pack renumbers the records, and another workstation's save
// changes the one loaded. Before a record remembered by number is read or
// written again it must still be the examinee (found again by its key where it
// moved, or said to be gone), and, before a write under the record lock, the
// fields the write decides must still hold what was loaded.
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

namespace qv::records {

class LoadedExaminee {
public:
  // The fields that name an examinee: training-contract number, name, and
  // period and exam number of both parts.
  static const QStringList& keyFields();
  // An examinee known by a record number and some of its key fields (a list
  // row, a picker's choice), pairs of key field and value; NAME is needed.
  static LoadedExaminee ofKey(quint32 recno, const QVector<std::pair<QString, QString>>& key);

  // Remembers the table's current record: its number, its key and the
  // stored values of the fields compared at save (empty: every field but the
  // memo fields and the note's file link, which the note window keeps).
  void remember(const xbase::Table& t, const QStringList& compared = {});
  void forget();
  bool isSet() const { return recno_ != 0; }
  quint32 recNo() const { return recno_; }
  QString name() const;
  QString avnr() const;

  // Whether the table's current record is this examinee (not deleted, same key).
  bool holds(const xbase::Table& t) const;
  // Whether the current record still holds the values remembered (of the
  // fields named in only, when given).
  bool unchanged(const xbase::Table& t, const QStringList& only = {}) const;
  // The remembered fields (of only, when given) whose stored value differs
  // from the one loaded: field, value loaded, value stored now.
  struct Change {
    QString field, loaded, now;
  };
  QVector<Change> changes(const xbase::Table& t, const QStringList& only = {}) const;
  // The value of a field as it was loaded (empty when not remembered).
  QString loadedValue(const QString& field) const;
  // The record number of the one record not deleted with this examinee's
  // key; 0 when there is none or more than one. The table's order is left
  // at record order.
  quint32 findAgain(xbase::Table& t) const;
  // The examinee was found again under another number.
  void movedTo(quint32 recno) { recno_ = recno; }

private:
  quint32 recno_ = 0;
  QStringList keyNames_;
  QStringList key_;
  QStringList compared_;
  QStringList values_;
};

// Finds examinees remembered by number again in an open table, by the rule
// above: at their number while it still holds them, else by their key. A
// list of many examinees reads the table once into an index by name at the
// first one that moved.
class ExamineeFinder {
public:
  explicit ExamineeFinder(xbase::Table& t) : t_(t) {}
  // Places the table on the examinee, which takes the new number where it
  // moved; false when it is gone (deleted, or its key no longer unique).
  bool place(LoadedExaminee& e);

private:
  xbase::Table& t_;
  bool indexed_ = false;
  QHash<QString, QVector<quint32>> byName_;
};

// Places the table on the examinee (ExamineeFinder::place for one).
bool findLoaded(xbase::Table& t, LoadedExaminee& e);
// The text every road shows when an examinee remembered by number is gone.
QString goneText(const LoadedExaminee& e);
// Where e is not found again because a change left standing changed him
// since he was loaded and holds him at his number: the text that says so
// and names the change; empty otherwise.
QString heldSince(xbase::Table& t, const LoadedExaminee& e);

// The outcome of taking a loaded examinee's record for a save.
struct SaveSeat {
  enum Kind {
    Ready,    // current, record-locked, the examinee, unchanged since load
    Refused,  // nothing may be written; why (empty when the user was told already)
    Reload,   // changed elsewhere, and the user asked for the stored data (the entries dropped)
    Keep,     // changed elsewhere, and the user keeps the entries: the rest is loaded again, then saved
  } kind = Refused;
  QString why;
  bool ready() const { return kind == Ready; }
};

// Places the table on the loaded examinee's record, found again by its key
// where a pack moved it (loaded then keeps the new number); no lock is taken.
SaveSeat placeForSave(xbase::Table& t, LoadedExaminee& loaded);
// placeForSave, then the record lock through LOCK and the checks again under
// it; compared: the fields the save writes and the stored fields its values
// are computed from (empty: every field remembered). Fields changed elsewhere
// that the save does not write stay as they are: the save writes field by
// field into the record the lock read afresh. Ready: the caller writes,
// calls loaded.remember(t) and unlocks. When a compared field was changed
// elsewhere nothing is written: the user is told which fields with both
// values, and asked whether to load the stored data (Reload), keep the
// entries over the rest loaded again (Keep), or neither (Refused, why empty).
SaveSeat seatForSave(desktop::Window* owner, xbase::Table& t, LoadedExaminee& loaded, const QStringList& compared = {});

} // namespace qv::records
