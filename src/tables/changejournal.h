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
#include <functional>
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
  Refused,    // a note only its writer may finish (box shown): nothing of it applied, the table stays closed
  Left,       // junk, or a note whose writer could not finish it either, or another user's note applied
              // that this user may not remove: named once, nothing (more) applied, the table is used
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
  // The note made under its own name where no rename can put it there
  // without the risk of replacing a file planted meanwhile.
  bool writeInPlace(const QString& path, const QByteArray& bytes, QString* why);

  QString folder_;
  ChangeNoteContent content_;
  int fd_ = -1;  // the note, held open under its mark while being applied
  os::OwnWork work_;  // the note recorded in the user's private store
};

// A note of cTable met by the next holder of the table t, read, proven and
// removed through the descriptor it was opened as. A note this user's
// private record proves (on that descriptor) takes every step; a note of
// anyone else only the steps its owner could have taken himself (judged by
// the trust module for his uid and groups on the open table file and
// folders): applied where he could take them all (a step found done is
// passed; a record field a colleague changed since is left to him and
// named), the protocol line written, the note removed where this user may
// (else named once and passed by: Left). A note whose writer could not take
// every step, junk under the note's name or a note larger than a change of
// its table can be is named once and blocks nothing (Left); a note only its
// writer can finish keeps the table closed (Refused). An empty file under
// the name is no note (None); it goes where it is a placeholder of this
// user's that no run still needs.
ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol = nullptr);
// Whether anything stands under the note's name of cTable.
bool changeNoted(const QString& folder, const QString& cTable);
// Whether a file of this user's stands under the note's name of cTable (a
// note of his that is not finished yet: what it names is still needed).
bool ownChangeNoted(const QString& folder, const QString& cTable);


namespace detail {
// Tests: called in ChangeNote::write right after the note took its name,
// before anything else (where a kill leaves the note named and the run's
// record as it was written before the rename).
void setAfterNoteNamedForTests(std::function<void()> hook);
} // namespace detail

} // namespace qv::tables
