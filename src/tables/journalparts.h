#pragma once
// What the files of the journal's code share (the journal itself:
// journal.h). One file per job, each with its rule at its top: the form
// (journalform.cpp), the writer (journalwrite.cpp), the reader and its proof
// (journalread.cpp), the judge of each act of another user's journal
// (journaljudge.cpp),
// the walk of the way to a step's thing (journalway.cpp), the taking of the
// steps (journaltake.cpp) and the settling of a site's journals at the start
// and before a road (journalsettle.cpp). Nothing outside them includes this.
#include "tables/journal.h"

#include "platform/xbase/fileio.h"

#include <QFileInfo>
#include <QStringBuilder>

#include <array>
#include <optional>

namespace qv::tables {

inline QString S(const char* s) { return QString::fromUtf8(s); }
// Says why something failed: false.
inline bool failWith(QString* why, const QString& text) {
  *why = text;
  return false;
}
inline const QString kCrLf = QStringLiteral("\r\n");
// Whether a write may be taken now (the tests stop or count every write).
inline bool mayWriteNow() { return !xbase::detail::writesStoppedForTests() && xbase::detail::countWriteForTests(); }
// A part of a name as the file system takes it (QFile::encodeName's bytes).
inline QByteArray encoded(QStringView part) { return part.toLocal8Bit(); }
// The journal's name in its folder.
inline QByteArray leafOf(const QString& path) { return encoded(QFileInfo(path).fileName()); }

// The forms a journal's first line names, the earliest first (journalform.cpp).
extern const std::array<QByteArray, 3> kHeads;
// Whether a move's names are plain paths relative to the journal's folder
// (an empty new name: a removal, which only a rename can be).
bool relativeMove(const NotedMove& m);
// The field ranges of t's records: [offset, length), the deleted mark first.
using Ranges = std::vector<std::pair<int, int>>;
Ranges fieldRanges(const xbase::Table& t);
// A record change of images that fit ranges keeps only the fields it
// touches: the others become zero bytes before and after (untouched as
// such, and never written into the journal).
// The fields of an examinee's key (LoadedExaminee::keyFields) are kept as
// they stand (keys: their indexes in ranges): a field noted with the same
// bytes before and after is the record's identity, which the record must
// still hold for the step to be taken.
void narrow(NotedRecord& r, const Ranges& ranges, const std::vector<size_t>& keys);
// Whether a field of a noted image was noted (zero bytes: untouched, not noted).
inline bool notedField(QByteArrayView v) { return std::ranges::any_of(v, [](char c) { return c != 0; }); }

// The bound of a journal by its kind: with records, the images of every
// record of the table and of some appended ones, a few task tables per
// record and a few hundred moves besides; without, a few dozen moves. A
// journal this user's record proves is read whole.
struct Bound {
  qint64 bytes = -1, steps = -1;  // -1: no bound
};
Bound boundOf(xbase::Table* t);
// Reads the text of a journal into j within bound (journalform.cpp); false
// (why set) for a text of another form, a wrong checksum or beyond the bound.
bool parseText(const QByteArray& bytes, JournalContent* j, QString* why, const Bound& bound);
// Every name a journal at path may stand under in the held folder anchor:
// the fixed ones, then the run's own names that stand there. None where the
// folder cannot be listed (a journal under a run's own name cannot be told).
std::optional<QStringList> siteNames(const os::Folder& anchor, const QString& path);
// Removes leaf from the held folder dir while it still stands for the file
// open as fd (never another file put under the name meanwhile), and syncs
// the folder; false when it cannot go now.
bool removeSame(const os::Folder& dir, const QByteArray& leaf, int fd);
// Lines (each ending with CR LF) as a box shows them: the first most, the
// rest counted ("… und 12" and rest), for what another user wrote or a run
// met in any number.
QString fewLines(const QString& lines, qsizetype most, const QString& rest);

// Whose word a journal read as r is (journaljudge.cpp): this user's own
// (his record proves it), its writer's (another ordinary user's, his alone
// under one name), one a copy made this user's or root's, or one somebody
// besides its owner could have written (the last two nobody's word).
enum class Word { Own, Writers, Copied, NotAlone };
Word wordOf(const ReadJournal& r);
// The moves of j, then each name of its undo as the removal it is.
std::vector<NotedMove> movesAndUndo(const JournalContent& j);
// Whether j noted the identity of every thing it names (a journal of the
// earlier form, or one written without them, names its things only by name).
bool identitiesNoted(const JournalContent& j);

struct MoveView;
// Stopped: the step was not taken as beyond its writer (or this user), or
// a look found the next step to take (see Turn).
enum class StepResult { Done, Conflict, Failed, Stopped };

// Whom the steps are taken for. A journal this user's record proves takes
// every step (no writer). Any other journal's step is taken only where its
// writer could take it himself at its turn: judged right before each act, on
// what the act meets then, by the kernel's rule for it (the trust module for
// his uid and groups), with his way to the journal's folder from the root,
// and only while this user may take it too (else only the writer can finish
// it). The first step beyond either ends the taking there, named in beyond.
// A step that puts a thing into another folder is never taken for another
// user (leaveToWriter): it ends the taking there, left to its writer's own
// start, which takes it as his own journal. A look (dry) judges the next
// step to take and takes nothing.
struct Turn {
  std::optional<os::trust::User> writer;
  // The folders from the journal's folder up to the root, held: the writer
  // must pass each one (search) to reach anything the journal names.
  std::vector<os::Folder> toRoot;
  bool dry = false;
  bool recovery = false;  // a recovery (not the run that wrote the journal)
  // Where the taking stopped: not at all (No), at the next step to take in a
  // look (Looked), at a step left standing (Left: beyond its writer, or after
  // a record step that met another or a changed record), at a step beyond
  // this user alone (Refused: only the writer can finish it), or at one only
  // its writer's own start takes (WritersStart). Past Looked, beyond names it.
  enum class Stop { No, Looked, Left, Refused, WritersStart } stop = Stop::No;
  bool tookAny = false;  // an act of the journal was allowed before it stopped
  QString beyond;        // the step not taken, with what it would have done
  // Whether the act of step (its text made only where it is not taken) may
  // be taken now: may is its rule for a user.
  bool allows(const std::function<bool(const os::trust::User&)>& may, const std::function<QString()>& step);
  // Ends the taking at step: only its writer's own start takes it (why).
  StepResult leaveToWriter(const std::function<QString()>& step, const QString& why);
  // Sets the taking up for the journal's writer uid, another ordinary user
  // (his way from anchor to the root held); look: a look, nothing taken.
  void takeFor(uid_t uid, const os::Folder& anchor, bool look);
  // Whether the move viewed as v, of another user's journal, puts its thing
  // into another folder (or one still to be made): then it is left to its
  // writer (leaveToWriter) and the taking ends there.
  bool leavesAcross(const MoveView& v, const std::function<QString()>& step);
};

// Where a noted name leads now: the folder that holds its last part, reached
// from the journal's folder through the folders of the noted identities
// (each opened once, beneath the one before, no link), and what stands under
// the last part. An invalid holder: the way is not the noted one (why says
// where), or a folder on it is missing (missing set).
struct Reached {
  os::Folder holder;
  QByteArray leaf;
  bool stands = false;
  os::trust::Facts now;
  bool missing = false;
  QString why;
  // The folders passed on the way to the holder, held: the act by the
  // holder's descriptor goes through them.
  std::vector<os::Folder> passed;
};
// What the thing or folder of identity now is to the identity n noted for
// it: the one comparison of a noted identity.
//   NotNoted: n is of the earlier form, which noted none: anything passes.
//   Nothing: n noted that nothing stood there.
//   Same: the very one noted, with every part the mount keeps (a birth time
//     noted where the mount keeps none now is not compared).
//   Guess: device and inode agree, but n lacks the birth time the mount
//     keeps: device and inode alone are a guess anybody can make, never an
//     identity, where the file system tells reused numbers apart.
//   MissedGuess: n lacks that birth time, and device or inode differ too.
//   Other: another one.
// A folder on the way names both guesses as a guess, a removal names only
// the one that met (a missed one is another thing under the name).
enum class Match { NotNoted, Nothing, Same, Guess, MissedGuess, Other };
Match match(const NotedIdent& n, const os::trust::Ident& now);
// Whether m lets the thing or folder pass as the one noted: the very one,
// or anything where the journal noted none. A noted identity it contradicts:
// m neither this nor Nothing.
inline bool allows(Match m) { return m == Match::NotNoted || m == Match::Same; }
inline bool contradicts(Match m) { return m != Match::Nothing && !allows(m); }
NotedIdent notedAt(const NotedWay& way, qsizetype i);
// Walks rel from anchor. With make (this user's own journal alone), a
// folder on the way that did not stand when the journal was written (an
// earlier step of it makes its names there) is made where it is missing.
Reached reach(const os::Folder& anchor, const QString& rel, const NotedWay& way, bool make);
// The identity noted for the thing itself (the last part of way).
NotedIdent notedThing(const NotedWay& way);
// Whether r holds the thing noted as the last part of way.
bool holdsNoted(const Reached& r, const NotedWay& way);
inline const QString kNotStanding = S(" steht nicht mehr, was beim Schreiben der Änderung dort stand");

enum class MoveState { Done, Pending, Conflict };
// What a move finds: both names reached once, and whether it is done (the
// thing noted under its old name stands under its new one; for a journal
// without identities: only the new name stands), not begun (the noted thing
// stands under its old name) or neither (said in why).
struct MoveView {
  Reached a, b;
  MoveState state = MoveState::Conflict;
  QString why;
};
MoveView look(const os::Folder& anchor, const NotedMove& m, bool make);

// Takes every step of j: the records, then the moves in their order, each on
// the thing it noted, through the folders walked from anchor, each act as
// turn allows it. A move found done means every one before it was taken
// (they are taken in order), so the moves go on from the last one found
// done (a removal is taken again: it only ever takes the thing it noted).
// The journal is this user's where turn names no writer. In a recovery (undone given) a journal
// with an undo goes back instead where its first move is not begun.
// Applied; Failed when a step could not be taken now; where turn stopped at
// a step, Left (beyond its writer), Refused (beyond this user alone) or, in
// a look, Applied. *passed: the steps not taken on their things.
ChangeOutcome applySteps(xbase::Table* t, const os::Folder& anchor, JournalContent& j, QString* protocol,
                         bool* undone, int* passed, Turn& turn);

} // namespace qv::tables
