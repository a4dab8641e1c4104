#pragma once
// The one journal of every change of several records or files: the change
// of records and task tables (<TABLE>.AEN), the swap of a table and its tags
// (<TABLE>.JNL) and the swap of the data folder by a restore. The road
// writes every step into one text first, with the identity of every thing
// it names (written beside its name, readable by all and written by its
// writer alone, synced, recorded in the user's private store, and put under
// the first free name of its site by one rename that replaces nothing),
// holds it while it
// takes the steps, and removes it. A program stopped anywhere leaves either
// no journal (nothing taken yet) or the journal, which the next holder takes
// again from where it stands (recoverJournal): every step can be taken
// twice. See docs/journal.md.
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qv::tables {

// One record of a change: its number, its bytes before and after (whole
// images, the deleted mark first). A new record (append) has no bytes before
// and is known again by the fields named in identity.
struct NotedRecord {
  quint32 recno = 0;
  bool append = false;
  QByteArray before, after;
  QStringList identity;
};
// The identity a journal noted for a thing or a folder on the way to it, as
// it stood when the journal was written: Known (device, inode, birth time
// where the file system keeps one), None (nothing stood there), Unknown (a
// journal of the earlier form, which noted no identities).
struct NotedIdent {
  enum class State { Unknown, None, Known };
  State state = State::Unknown;
  os::trust::Ident id;
  static NotedIdent none() { return {State::None, {}}; }
  static NotedIdent known(const os::trust::Ident& i) { return {State::Known, i}; }
};
// One noted identity per part of a name: each folder on the way from the
// journal's folder, then the thing itself.
using NotedWay = std::vector<NotedIdent>;

// One move: both names relative to the journal's folder ("/" between parts).
// A rename replaces nothing; with Replace the copy written beside takes the
// final name over what stands there; with Exchange the two names change
// places in one step. An empty new name: the thing goes. The ways hold the
// identities noted when the journal was written (what the earlier steps of
// the same journal put under a name counts as standing there).
struct NotedMove {
  enum class Kind { Rename, Replace, Exchange };
  QString from, to;
  Kind kind = Kind::Rename;
  NotedWay fromWay, toWay;
};

// What a journal holds.
struct JournalContent {
  QByteArray token;   // the run's mark (os::OwnWork), when it has one
  QString anchor;     // the folder its names are relative to, as written (a copy found elsewhere is no journal)
  QString table;      // the table whose records it writes; empty: none
  QString what;       // the change's German name, for the protocol
  std::vector<NotedRecord> records;
  std::vector<NotedMove> moves;
  // Where the first move is not done (nor any later one), the change goes
  // back instead: these names (made by the run) go, in this order (each a
  // removal: its name and its way, no new name).
  std::vector<NotedMove> undo;
  NotedIdent anchorId;  // the identity of the journal's folder when it was written
};
// The text with its checksum line; parse answers false (why set) for a
// text of another form or with a wrong checksum.
QByteArray serializeJournal(const JournalContent& journal);
bool parseJournal(const QByteArray& bytes, JournalContent* journal, QString* why);

// The outcome of taking or recovering a journal.
enum class ChangeOutcome {
  None,       // no journal
  Applied,    // every step taken (or found taken), or gone back; the journal is gone
  Busy,       // a program still at the change holds the journal: left alone
  Refused,    // only its writer may finish it (box shown): nothing of it taken, the table stays closed
  Left,       // junk, a journal its writer could not finish either, or another user's journal taken that
              // this user may not remove: named once, nothing (more) taken, the table is used
  Failed,     // a step could not be taken now (a write failed, a record held): the journal stays
};
// Whether a journal met still stands in the way: a program is at it, only
// its writer may finish it, or a step could not be taken now.
inline bool stillStanding(ChangeOutcome o) { return o == ChangeOutcome::Busy || o == ChangeOutcome::Refused || o == ChangeOutcome::Failed; }

// Where a journal lies: the folder its names are relative to, its file and
// the table its records go to (empty: a journal without records).
struct JournalSite {
  QString folder;  // ends with "/"
  QString path;
  QString table;
  bool records = false;  // its journals write records of the table (a change note: taken only with the table open)
  // The site's own last step of a journal of this user's (his run's, or one
  // his record proves): taken after every step, before the journal goes, on
  // what the steps left (a thing a step met another thing in the way of);
  // its lines go to the protocol. False: it could not be taken now, the
  // journal stays (Failed).
  std::function<bool(const os::Folder& anchor, const JournalContent& journal, QString* protocol)> atEnd;
};

// A journal being written by a road.
class Journal {
public:
  // Never copied (its run's record, held file and folder are its own alone).
  Journal(JournalSite site, const QString& what);

  void change(quint32 recno, const QByteArray& before, const QByteArray& after);
  void append(quint32 recno, const QByteArray& image, const QStringList& identity);
  // A rename that replaces nothing (or a move of another kind: see NotedMove).
  void move(const QString& from, const QString& to, NotedMove::Kind kind = NotedMove::Kind::Rename);
  // A copy written beside its final name takes that name, replacing what
  // stands there: done once only the final name stands.
  void replace(const QString& from, const QString& to) { move(from, to, NotedMove::Kind::Replace); }
  // The things under a and b change places in one step (the file system's
  // exchange of two names): done once the thing noted under a stands under
  // b. Where the file system cannot exchange, the step fails and the journal
  // stays (the caller goes another way or back).
  void exchange(const QString& a, const QString& b) { move(a, b, NotedMove::Kind::Exchange); }
  // The thing under name goes (a folder only where this user's record proves it).
  void remove(const QString& name) { move(name, QString()); }
  // Goes where the first move is not done: see JournalContent::undo.
  void undoRemoves(const QString& name) { content_.undo.push_back({name, QString()}); }
  // Announces name in the journal's record before a step takes it (a file
  // server's rename reserves it by an empty folder first): a reservation a
  // kill leaves there is known as the run's, and the record goes with the
  // journal.
  bool announce(const QString& name) { return work_.announce(site_.folder + name); }
  bool isEmpty() const { return content_.records.empty() && content_.moves.empty(); }
  const JournalContent& content() const { return content_; }
  const QByteArray& token() const { return work_.token(); }
  // After apply: the record number the first appended record has in the
  // table (a journal of a stopped change taken meanwhile may have moved it);
  // 0 when it appends none.
  quint32 appendedAt() const;

  // Writes the journal and holds it (marked as being taken) until it ends.
  // A journal of a stopped change met under the name is recovered first (t:
  // the table its records go to, open and writable; null without records).
  // False (why set): nothing was written, nothing may be taken.
  bool write(xbase::Table* t, QString* why);
  // Takes every step: records under their record lock in one write each,
  // files and folders by rename. Applied: the journal is gone. Otherwise it
  // stays for the next holder.
  ChangeOutcome apply(xbase::Table* t, QString* protocol = nullptr);
  // The caller took the steps itself (a swap): the journal goes.
  bool finish();
  // Takes a written journal back before anything of it was taken: it goes.
  // Nothing happens once the writes are stopped (a stopped program).
  void discard();
  // The journal stays for the next holder (the road could neither end nor
  // go back): it is let go, the user's record of it kept.
  void keep();

private:
  JournalSite site_;
  JournalContent content_;
  os::Folder anchor_;  // the journal's folder, held from the writing on
  os::UniqueFd fd_;   // the journal, held open under its mark while being taken
  os::OwnWork work_;  // the journal recorded in the user's private store
};

// A journal met by the next holder: read, proven, judged, taken and removed
// through the descriptor it was opened as. One this user's private record
// proves (on that descriptor) takes every step; one of anyone else only the
// steps its owner could have taken himself (judged by the trust module for
// his uid and groups on the open table file and folders): taken where he
// could take them all, the protocol line written, the journal removed where
// this user may (else named once and passed by: Left). A journal whose
// writer could not take every step, junk under its name or one larger than
// its kind can be is named once and blocks nothing (Left); one only its
// writer can finish keeps the table closed (Refused); what this user cannot
// read is named once and blocks nothing (Left). An empty file under the name
// is no journal (None); it goes where it is a placeholder of this user's
// that no run still needs. Every name of the site (journalNames) is settled. t: the site's table, open and writable
// (null: a journal without records). *undone: it went back (JournalContent::undo).
ChangeOutcome recoverJournal(const JournalSite& site, xbase::Table* t, QString* protocol = nullptr, bool* undone = nullptr);
// The names a journal of the site may stand under: its own (path), then
// path with ".1" ... inserted before its extension, then names of a run's
// own: path with "." and the journal's token inserted there
// (ownJournalName). A road whose journal's name is taken (junk, another
// user's file, a reservation) writes under the next free one of the fixed
// names, and where all of them are taken under its own; the recovery settles
// every journal under any of them (the names of a run's own as it finds them
// in the folder: a file there is a journal only where its mark carries the
// token of its name, anything else there is nobody's journal).
inline constexpr int kJournalAlternates = 7;
QStringList journalNames(const QString& path);
QString ownJournalName(const QString& path, const QByteArray& token);
// The token of name where it is a run's own name of the journal at path;
// empty otherwise.
QByteArray tokenOfJournalName(const QString& path, const QString& name);

// A journal under the name path of a site as the recovery reads it: opened
// in the held folder of its names (never by its path, never through a link),
// its identity taken on that descriptor, proven by this user's record (read
// whole) or else bounded by its kind (t: the site's table, null: none), and
// parsed. The one reader of a journal's text.
// State: None (nothing under the name), Junk (not a plain file, unreadable,
// beyond its bound: why says which), Changed (the name stood for another
// file by the time it was opened), Empty (no journal), Unparsed (not of the
// form: why says how), Read (content holds it).
struct ReadJournal {
  enum class State { None, Junk, Changed, Empty, Unparsed, Read } state = State::None;
  os::trust::Facts named;  // what stood under the name
  os::UniqueFd fd;         // the journal, open
  os::trust::Facts opened;  // what it is open on
  QByteArray token;  // its mark's token
  bool oneName = false;  // one name (a file server's hidden name of it beside counts for none)
  bool proven = false;
  bool ofForm = false;   // its first line is a journal's head
  JournalContent content;
  QString why;
  QString path;  // the name it was read under
};
void readJournal(const os::Folder& folder, const QString& path, xbase::Table* t, ReadJournal* read);
// Every journal of the site at path in the held folder anchor, read as
// readJournal reads it (t: the site's table), in the order of its names;
// *told false where the folder cannot be listed.
std::vector<ReadJournal> readSite(const os::Folder& anchor, const QString& path, xbase::Table* t, bool* told = nullptr);
// The login name of uid (its number where it has none), for boxes that name
// a file's owner.
QString ownerName(uid_t uid);
// A journal read as boxes name the change it notes: its name, its file and
// its owner.
QString changeNamed(const ReadJournal& r);
// This user's proven journals of site (under each of its names); *told
// false where the site's folder cannot be listed (then none can be told).
std::vector<JournalContent> ownJournals(const JournalSite& site, bool* told = nullptr);

// The one rule for "a journal of the site is still to be taken": what
// recoverJournal would answer, by the same reading and judging, nothing
// taken or removed. Nothing there (None) and what the recovery names once
// and passes by (Left: junk, another user's unreadable file, a folder, a
// file of another form, a journal whose writer could not take its steps)
// stand in nobody's way; junk is named once as there, a journal only its
// writer may finish is not named here. A journal with records at a site of
// records met without the table (t null: it is held alone elsewhere now) is
// its next holder's to take, and so is a file of the journal's form there
// that only its owner could have written and that is larger than a journal
// without records may be (the bound of a change note is its table's).
bool journalToTake(const JournalSite& site, xbase::Table* t);

namespace detail {
// Tests: called in Journal::write right after the journal took its name,
// before anything else (where a kill leaves it named and the run's record as
// it was written before the rename).
void setAfterNoteNamedForTests(std::function<void()> hook);
} // namespace detail

} // namespace qv::tables
