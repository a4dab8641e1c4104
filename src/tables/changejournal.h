#pragma once
// The journal of a change that spans more than one record or file (an
// attempt and its successor, a record and its task tables, a mass change):
// the road computes every record image and every file move first, writes
// them into one note "<TABLE>.AEN" in the data folder (written whole with a
// checksum, synced, put under its name only when complete and never over
// another file), applies them, and removes the note. Every step is written
// so that doing it twice changes nothing; a program stopped anywhere leaves
// either no note (nothing applied yet) or the note, which the next holder of
// the table (OPENDB, the start-up, the rebuild) applies again from the
// start, and names in the protocol what it finished. See docs/journal.md.
#include "platform/os/ownwork.h"
#include "platform/xbase/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv::tables {

// "<folder><TABLE>.AEN".
QString changeNotePath(const QString& folder, const QString& table);

// One record of a change: its number, its bytes before and after (whole
// images, the deleted mark first). A new record (append) has no bytes before
// and is known again by the fields named in identity.
struct NotedRecord {
  quint32 recno = 0;
  bool append = false;
  QByteArray before, after;
  QStringList identity;
};
// One file move: both names relative to the data folder ("/" between parts);
// an empty new name: the file goes.
struct NotedMove {
  QString from, to;
  bool replace = false;  // the new name's file is replaced (a copy written beside it)
};

// The parsed content of a note.
struct ChangeNoteContent {
  QByteArray token;  // the run's mark (os::OwnWork), when it has one
  QString table, what;
  std::vector<NotedRecord> records;
  std::vector<NotedMove> moves;
};
// The note's text with its checksum line; parse answers false (why set) for a
// text of another form or with a wrong checksum.
QByteArray serializeChangeNote(const ChangeNoteContent& note);
bool parseChangeNote(const QByteArray& bytes, ChangeNoteContent* note, QString* why);

// The outcome of applying or recovering a note.
enum class ChangeOutcome {
  None,       // no note
  Applied,    // every step done (or found done); the note is gone
  Busy,       // a program still at the change holds the note: left alone
  Refused,    // the note is not one this program may act on (box shown); nothing of it applied
  Failed,     // a step could not be done now (a write failed): the note stays for the next holder
};

// A change being written by a road. The records' images are taken with
// Table::stageUpdate / stageAppend while the road holds what it needs.
class ChangeNote {
public:
  ChangeNote(const QString& folder, const QString& table, const QString& what);
  ~ChangeNote();
  ChangeNote(const ChangeNote&) = delete;
  ChangeNote& operator=(const ChangeNote&) = delete;

  void change(quint32 recno, const QByteArray& before, const QByteArray& after);
  void append(quint32 recno, const QByteArray& image, const QStringList& identity);
  void move(const QString& from, const QString& to);
  // A file written beside its final name takes that name, replacing what
  // stands there: done once only the final name stands.
  void replace(const QString& from, const QString& to);
  bool isEmpty() const { return content_.records.empty() && content_.moves.empty(); }
  const ChangeNoteContent& content() const { return content_; }
  // After apply: the record number the first appended record has in the
  // table (a note of a stopped change applied by write may have moved it);
  // 0 when the note appends none.
  quint32 appendedAt() const;

  // Writes the note and holds it (marked as being applied) until apply ends.
  // A note of a stopped change of the table met here is recovered first.
  // False (why set): nothing was written, nothing may be applied.
  bool write(xbase::Table& t, QString* why);
  // Applies every step to t (open on the note's table, writable): records
  // under their record lock in one write each, files by rename. Applied: the
  // note is gone. Otherwise the note stays for the next holder.
  ChangeOutcome apply(xbase::Table& t, QString* protocol = nullptr);
  // Takes a written note back before anything of it was applied (a step the
  // caller takes between writing and applying failed): the note goes.
  // Nothing happens once the writes are stopped (a stopped program).
  void discard();

private:
  QString folder_;
  ChangeNoteContent content_;
  int fd_ = -1;  // the note, held open under its mark while being applied
  os::OwnWork work_;  // the note recorded in the user's private store
};

// A note of cTable met by the next holder of the table t: applied again from
// the start where every step may be taken (a step found done is passed; a
// record field a colleague changed since is left to him and named), the
// protocol line written, the note removed. A note that is not this
// program's form, or that asks for more than this user may do, is refused
// with a box that names it, its owner and what to do.
ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol = nullptr);
// Whether anything stands under the note's name of cTable.
bool changeNoted(const QString& folder, const QString& cTable);

// Whether this program may take the step of a note: a note this user's
// program proves its own (its mark's token and this user's private record of
// that very file, os::provenNote) may take every step. Any other note only
// the steps every user of the data folder could take himself: a record write
// of the note's own table (every user may write its records); a rename only
// within folders that the whole group may write and that are not sticky.
bool mayApplyNote(bool provenOwn, const ChangeNoteContent& note, const QString& folder, QString* why);

} // namespace qv::tables
