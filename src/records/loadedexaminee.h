#pragma once
// What a window loaded of one examinee, and the check every save by record
// number makes with it: another workstation's pack renumbers the records, and
// another workstation's save changes the one loaded. Before a write the record
// must still be the examinee (found again by its key where it moved), and,
// under the record lock, still hold what was loaded.
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace qv::records {

class LoadedExaminee {
public:
  // The fields that name an examinee: training-contract number, name, and
  // period and exam number of both parts.
  static const QStringList& keyFields();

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

// The outcome of taking a loaded examinee's record for a save.
struct SaveSeat {
  enum Kind {
    Ready,    // current, record-locked, the examinee, unchanged since load
    Refused,  // nothing may be written; why (empty when the user was told already)
    Reload,   // changed elsewhere and the user asked for the stored data
  } kind = Refused;
  QString why;
  bool ready() const { return kind == Ready; }
};

// Places the table on the loaded examinee's record, found again by its key
// where a pack moved it (loaded then keeps the new number); no lock is taken.
SaveSeat placeForSave(xbase::Table& t, LoadedExaminee& loaded);
// placeForSave, then the record lock through LOCK and the checks again under
// it; compared: the fields a save writes field by field (empty: every field
// remembered). Ready: the caller writes,
// calls loaded.remember(t) and unlocks. A record changed since the load is
// not written over: the user is told and asked whether to load it again.
SaveSeat seatForSave(desktop::Window* owner, xbase::Table& t, LoadedExaminee& loaded, const QStringList& compared = {});

} // namespace qv::records
