#include "tables/changejournal.h"
#include "tables/rebuildjournal.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/os/trust.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "settings/messages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::tables {

namespace {

const QByteArray kHead = "QV-AENDERUNG 1";
const QByteArray kTableTag = "TABELLE ";
const QByteArray kMarkTag = "QV-ARBEITSMARKE ";
const QByteArray kWhatTag = "VORGANG ";
const QByteArray kRecordTag = "SATZ ";
const QByteArray kAppendTag = "NEU ";
const QByteArray kMoveTag = "DATEI ";
const QByteArray kReplaceTag = "ERSETZE ";
const QByteArray kSumTag = "PRUEFSUMME ";
// A note is read whole; a mass change over a large table writes a few
// megabytes, far below this bound, which only keeps a planted file from
// filling the memory.
constexpr qint64 kMaxNote = qint64(512) << 20;

QString S(const char* s) { return QString::fromUtf8(s); }

std::function<void()>& afterNoteNamed() {
  static std::function<void()> hook;
  return hook;
}
const QString kCrLf = QStringLiteral("\r\n");

void syncFolder(const QString& folder) {
  os::UniqueFd fd(os::openFolder(folder));
  if (fd.valid()) ::fsync(fd.get());
}

QByteArray hexOf(const QString& s) { return s.toUtf8().toHex(); }
QString textOfHex(const QByteArray& h) { return QString::fromUtf8(QByteArray::fromHex(h)); }

// A plain part of a name: not "." or "..", no separator, no control
// character below 32 (the character 127 stands in the task tables' names).
bool plainPart(const QString& part) {
  if (part.isEmpty() || part == u'.' || part == QLatin1String("..")) return false;
  for (const QChar c : part)
    if (c == u'\\' || c.unicode() < 0x20) return false;
  return true;
}
// A path relative to the data folder: plain parts joined by "/".
bool relativePath(const QString& p) {
  if (p.isEmpty() || p.startsWith(u'/')) return false;
  for (const QString& part : p.split(u'/'))
    if (!plainPart(part)) return false;
  return true;
}

// The field ranges of t's records: [offset, length), the deleted mark first.
std::vector<std::pair<int, int>> fieldRanges(const xbase::Table& t) {
  std::vector<std::pair<int, int>> r{{0, 1}};
  int offset = 1;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const int len = t.fieldDef(i).length;
    r.push_back({offset, len});
    offset += len;
  }
  return r;
}

// Whether the note open as fd (its facts st, standing under path) is proven
// to be one this user's program made: it is the user's, has one name, and
// its mark's token has a record of this user's for that very file, taken on
// the descriptor the note is read through. Owning the file proves nothing
// alone; the name is never looked up again for the proof.
bool provenOnDescriptor(int fd, const struct stat& st, const QString& path, const QByteArray& token) {
  if (token.isEmpty() || st.st_uid != ::geteuid() || st.st_nlink != 1) return false;
  return os::provenOwnWork(fd, path, token);
}

// The time this run began: an empty file under a note's name older than it
// and named by no record of a run that may still live is no run's
// placeholder any more.
const qint64 kRunStart = QDateTime::currentSecsSinceEpoch();

// Removes the name path while it still stands for the file whose facts st
// were read through the descriptor (never another file put under the name
// meanwhile), and syncs the folder; false when it cannot go now.
bool removeSame(const QString& path, const struct stat& st) {
  if (xbase::detail::writesStoppedForTests() || !xbase::detail::countWriteForTests()) return false;
  os::trust::Ident id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  return os::removeFileIfStill(path, id);
}

// An empty file under a note's name is no note: it blocks nothing. It is
// removed where it is a placeholder of this user's that no run still needs:
// the user's, one name, and named by the record of a run that has ended (a
// run stopped between taking the name and the rename over it), or older
// than this run and named by no record of a run that may still live.
ChangeOutcome settlePlaceholder(const QString& path, const struct stat& st) {
  if (st.st_uid != ::geteuid() || st.st_nlink != 1) return ChangeOutcome::None;
  const QString clean = QDir::cleanPath(path);
  bool live = false;
  std::vector<os::OwnWorkEntry> ended;
  for (const os::OwnWorkEntry& e : os::ownWorkEntries())
    if (QDir::cleanPath(e.path) == clean) {
      if (os::runMayLive(e)) live = true;
      else ended.push_back(e);
    }
  if ((!ended.empty() || (!live && qint64(st.st_mtim.tv_sec) < kRunStart)) && removeSame(path, st))
    for (const os::OwnWorkEntry& e : ended) os::forgetOwnWork(e.token, e.path);
  return ChangeOutcome::None;
}

// The bound of a note of a table by its kind: the images of every record of
// the table and of some appended ones, a few task tables per record and a
// few hundred moves besides. A note this user's record proves is read whole.
struct NoteBound {
  qint64 bytes = -1, records = -1, moves = -1;  // -1: no bound
};
constexpr qint64 kSpareRecords = 64, kMovesPerRecord = 8, kSpareMoves = 512, kMoveLine = 1300;
NoteBound boundOf(xbase::Table& t) {
  const qint64 n = qint64(t.recCount()) + kSpareRecords;
  const qint64 moves = n * kMovesPerRecord + kSpareMoves;
  return {4096 + n * (4 * qint64(t.recordLength()) + 64) + moves * kMoveLine, n, moves};
}

// The folder a move's name lies in (relative to folder), as a path.
QString folderOfMove(const QString& folder, const QString& rel) {
  const qsizetype slash = rel.lastIndexOf(u'/');
  return slash < 0 ? folder : folder + rel.left(slash) + u'/';
}

// What lies under path (a link is not followed): 0 nothing (not even its
// folder), 1 a plain file, -1 other.
int plainFile(const QString& path) {
  constexpr int kPathNotFound = 3;  // a folder on the way is missing
  struct stat st {};
  if (!os::lstatPath(path, st)) {
    const int code = os::lastErrorCode();
    return code == os::errorCodeFromErrno(ENOENT) || code == kPathNotFound ? 0 : -1;
  }
  return S_ISREG(st.st_mode) ? 1 : -1;
}

enum class StepResult { Done, Conflict, Failed };

// One record change: every field the change touches that still holds its old
// bytes gets the new ones (a field found new is passed; one a colleague
// changed since is left to him and named). One write under the record lock.
StepResult applyRecord(xbase::Table& t, const NotedRecord& r, QString* protocol) {
  const auto ranges = fieldRanges(t);
  if (r.before.size() != r.after.size() || r.after.size() != ranges.back().first + ranges.back().second) return StepResult::Conflict;
  if (r.recno == 0 || r.recno > t.recCount() || !t.goTo(r.recno)) {
    if (protocol) *protocol += S("Satz ") + QString::number(r.recno) + S(" fehlt; seine Änderung wurde nicht ausgeführt.") + kCrLf;
    return StepResult::Conflict;
  }
  const bool lockHere = !t.isExclusive() && !t.isFileLocked() && !t.isRecordLocked(r.recno);
  if (lockHere && !t.lockRecord(r.recno)) return StepResult::Failed;
  t.goTo(r.recno);
  const QByteArray now = t.recordImage();
  std::vector<int> put;
  QStringList left;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto [off, len] = ranges[i];
    const QByteArray b = r.before.mid(off, len), a = r.after.mid(off, len), c = now.mid(off, len);
    if (b == a || c == a) continue;
    if (c == b) put.push_back(int(i) - 1);
    else left << (i == 0 ? S("Löschmarke") : t.fieldDef(int(i) - 1).name);
  }
  bool ok = true;
  if (!put.empty())
    ok = t.updateWith([&](xbase::Table& e) {
      for (int f : put) {
        const auto [off, len] = ranges[size_t(f + 1)];
        if (!e.putRaw(f, r.after.mid(off, len))) return false;
      }
      return true;
    });
  if (lockHere) t.unlock();
  if (!ok) return StepResult::Failed;
  if (!left.isEmpty() && protocol)
    *protocol += S("Satz ") + QString::number(r.recno) + S(": die Felder ") + left.join(S(", ")) +
                 S(" wurden inzwischen von anderer Seite geändert und bleiben so.") + kCrLf;
  return StepResult::Done;
}

// Whether record recno holds the new record r (its identity fields, not deleted).
bool holdsNew(xbase::Table& t, quint32 recno, const NotedRecord& r) {
  if (!t.goTo(recno) || t.eof() || t.deleted()) return false;
  const auto ranges = fieldRanges(t);
  const QByteArray now = t.recordImage();
  for (const QString& name : r.identity) {
    const int f = t.fieldIndex(name);
    if (f < 0) return false;
    const auto [off, len] = ranges[size_t(f + 1)];
    if (now.mid(off, len) != r.after.mid(off, len)) return false;
  }
  return true;
}

// One new record: appended whole unless it stands already (at its noted
// number or after it: a colleague may have appended first).
StepResult applyAppend(xbase::Table& t, const NotedRecord& r, quint32* where) {
  const auto ranges = fieldRanges(t);
  if (r.after.size() != ranges.back().first + ranges.back().second || r.identity.isEmpty()) return StepResult::Conflict;
  const bool lockHere = !t.isExclusive() && !t.isFileLocked();
  if (lockHere && !t.lockFile()) return StepResult::Failed;
  const quint32 n = t.recCount();
  for (quint32 k = qMax<quint32>(1, r.recno); k <= n; ++k)
    if (holdsNew(t, k, r)) {
      *where = k;
      if (lockHere) t.unlock();
      return StepResult::Done;
    }
  const bool ok = t.appendWith([&](xbase::Table& e) {
    for (size_t i = 0; i < ranges.size(); ++i)
      if (!e.putRaw(int(i) - 1, r.after.mid(ranges[i].first, ranges[i].second))) return false;
    return true;
  });
  *where = ok ? t.recNo() : 0;
  if (lockHere) t.unlock();
  return ok ? StepResult::Done : StepResult::Failed;
}

// One file move: renamed when only the old name stands; found done when only
// the new one does. A new name held by an empty file (a file server's
// reservation of a stopped rename) is taken back first.
StepResult applyMove(const QString& folder, const NotedMove& m, QString* protocol) {
  if (m.to.isEmpty()) {
    // A file that goes: done once it is gone.
    const int f = plainFile(folder + m.from);
    if (f == 0) return StepResult::Done;
    if (f < 0) {
      if (protocol) *protocol += S("Die Datei ") + m.from + S(" ist keine gewöhnliche Datei und wurde nicht gelöscht.") + kCrLf;
      return StepResult::Conflict;
    }
    if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
    return os::removeFile(folder + m.from) ? StepResult::Done : StepResult::Failed;
  }
  const QString from = folder + m.from, to = folder + m.to;
  const int f = plainFile(from);
  int g = plainFile(to);
  if (m.replace) {
    if (f == 1 && g >= 0) {
      if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
      return os::renameReplacing(from, to) ? StepResult::Done : StepResult::Failed;
    }
    if (f == 0 && g == 1) return StepResult::Done;
    if (protocol)
      *protocol += S("Die Datei ") + m.to + S(" konnte nicht durch ") + m.from + S(" ersetzt werden.") + kCrLf;
    return StepResult::Conflict;
  }
  if (f == 1 && g == 1 && os::fileSizeOf(to) == 0 && os::fileSizeOf(from) > 0) {
    if (!xbase::detail::countWriteForTests() || !os::removeFile(to)) return StepResult::Failed;
    g = 0;
  }
  if (f == 0 && g == 1) return StepResult::Done;
  if (f == 1 && g == 0) {
    os::mkpath(folderOfMove(folder, m.to));
    if (!xbase::detail::countWriteForTests()) return StepResult::Failed;
    return os::renameNoReplace(from, to) ? StepResult::Done : StepResult::Failed;
  }
  if (protocol)
    *protocol += S("Die Datei ") + m.from + S(" konnte nicht nach ") + m.to + S(" verschoben werden: ") +
                 (f == 1 ? S("unter dem neuen Namen steht schon eine Datei.") : S("sie ist nicht vorhanden.")) + kCrLf;
  return StepResult::Conflict;
}

// Applies every step of note to t; Applied, or Failed when a write failed.
// An appended record's number becomes the one it has in the table.
ChangeOutcome applySteps(xbase::Table& t, const QString& folder, ChangeNoteContent& note, QString* protocol) {
  for (NotedRecord& r : note.records) {
    if (xbase::detail::writesStoppedForTests()) return ChangeOutcome::Failed;
    quint32 at = 0;
    const StepResult s = r.append ? applyAppend(t, r, &at) : applyRecord(t, r, protocol);
    if (s == StepResult::Failed) return ChangeOutcome::Failed;
    if (r.append && at != 0) r.recno = at;
  }
  for (const NotedMove& m : note.moves) {
    if (xbase::detail::writesStoppedForTests()) return ChangeOutcome::Failed;
    if (applyMove(folder, m, protocol) == StepResult::Failed) return ChangeOutcome::Failed;
  }
  syncFolder(folder);
  return ChangeOutcome::Applied;
}

} // namespace

QString changeNotePath(const QString& folder, const QString& table) { return folder + table.toUpper() + QStringLiteral(".AEN"); }

bool changeNoted(const QString& folder, const QString& cTable) {
  struct stat st {};
  return os::lstatPath(changeNotePath(folder, cTable), st);
}

bool ownChangeNoted(const QString& folder, const QString& cTable) {
  struct stat st {};
  return os::lstatPath(changeNotePath(folder, cTable), st) && st.st_uid == ::geteuid() && st.st_size > 0;
}

QByteArray serializeChangeNote(const ChangeNoteContent& note) {
  QByteArray text = kHead + '\n';
  if (!note.token.isEmpty()) text += os::markText(note.token);
  text += kTableTag + note.table.toUpper().toUtf8() + '\n' + kWhatTag + hexOf(note.what) + '\n';
  for (const NotedRecord& r : note.records) {
    if (r.append)
      text += kAppendTag + QByteArray::number(r.recno) + ' ' + r.after.toHex() + ' ' + hexOf(r.identity.join(u',')) + '\n';
    else
      text += kRecordTag + QByteArray::number(r.recno) + ' ' + r.before.toHex() + ' ' + r.after.toHex() + '\n';
  }
  for (const NotedMove& m : note.moves) text += (m.replace ? kReplaceTag : kMoveTag) + hexOf(m.from) + ' ' + hexOf(m.to) + '\n';
  text += kSumTag + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
  return text;
}

namespace {
bool parseNote(const QByteArray& bytes, ChangeNoteContent* note, QString* why, const NoteBound& bound) {
  const auto bad = [why] {
    *why = S("ihr Inhalt hat nicht die Form, die dieses Programm schreibt");
    return false;
  };
  *note = ChangeNoteContent();
  const qsizetype sumAt = bytes.lastIndexOf('\n' + kSumTag);
  if (sumAt < 0 || !bytes.endsWith('\n')) return bad();
  const QByteArray body = bytes.left(sumAt + 1);
  const QByteArray sum = bytes.mid(sumAt + 1 + kSumTag.size()).trimmed();
  if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != sum) {
    *why = S("ihre Prüfsumme stimmt nicht");
    return false;
  }
  QList<QByteArray> lines = body.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.size() > 1 && lines[1].startsWith(kMarkTag)) {
    note->token = lines[1].mid(kMarkTag.size());
    if (!os::isWorkToken(note->token)) return bad();
    lines.removeAt(1);
  }
  if (lines.size() < 3 || lines[0] != kHead || !lines[1].startsWith(kTableTag) || !lines[2].startsWith(kWhatTag)) return bad();
  note->table = QString::fromUtf8(lines[1].mid(kTableTag.size()));
  note->what = textOfHex(lines[2].mid(kWhatTag.size()));
  // Counted before anything is read into steps: a note of more steps than a
  // change of its table can have is refused within a small multiple of its size.
  if (bound.records >= 0 && lines.size() - 3 > bound.records + bound.moves) {
    *why = S("sie hat mehr Schritte, als eine Änderung dieser Tabelle haben kann");
    return false;
  }
  for (qsizetype i = 3; i < lines.size(); ++i) {
    const QByteArray& l = lines[i];
    const QList<QByteArray> p = l.split(' ');
    bool ok = false;
    if (l.startsWith(kRecordTag) && p.size() == 4) {
      NotedRecord r;
      r.recno = p[1].toUInt(&ok);
      r.before = QByteArray::fromHex(p[2]);
      r.after = QByteArray::fromHex(p[3]);
      if (!ok || r.recno == 0 || r.before.size() != r.after.size() || r.after.isEmpty()) return bad();
      note->records.push_back(r);
    } else if (l.startsWith(kAppendTag) && p.size() == 4) {
      NotedRecord r;
      r.append = true;
      r.recno = p[1].toUInt(&ok);
      r.after = QByteArray::fromHex(p[2]);
      r.identity = textOfHex(p[3]).split(u',', Qt::SkipEmptyParts);
      if (!ok || r.after.isEmpty() || r.identity.isEmpty()) return bad();
      note->records.push_back(r);
    } else if ((l.startsWith(kMoveTag) || l.startsWith(kReplaceTag)) && p.size() == 3) {
      NotedMove m{textOfHex(p[1]), textOfHex(p[2]), l.startsWith(kReplaceTag)};
      if (!relativePath(m.from) || (!m.to.isEmpty() && !relativePath(m.to)) || (m.replace && m.to.isEmpty())) return bad();
      note->moves.push_back(m);
    } else {
      return bad();
    }
  }
  return true;
}

} // namespace

bool parseChangeNote(const QByteArray& bytes, ChangeNoteContent* note, QString* why) { return parseNote(bytes, note, why, NoteBound{}); }


namespace {

// What a note of another user may take: every step (its writer could take
// each himself, and so may this program for him), none while only its
// writer could finish it, or none at all (its writer could not take every
// step himself: nothing of it is anybody's to finish).
enum class Judgement { Every, OnlyWriter, WriterCannot };

// Whether the user uid may write the table file t stands on (the very file
// t writes, judged on its descriptor).
bool writerMayWriteTable(xbase::Table& t, uid_t uid) {
  return t.fileDescriptor() >= 0 && os::trust::mayWriteFile(os::trust::User::byUid(uid), t.fileDescriptor());
}

// Whether user may take the move m himself: remove (or rename away) the old
// name from its folder, make the new name in its folder and, where a file
// stands under it that the step replaces, remove that. A name already gone
// (the step half done) asks nothing of its side. Judged on the open folders.
bool mayMove(const os::trust::User& user, const QString& folder, const NotedMove& m) {
  const auto side = [&](const QString& rel, bool entryGoes, bool makesEntry) {
    QByteArray name;
    os::UniqueFd dir(os::openParentFolder(folder + rel, &name));
    if (!dir.valid()) return !entryGoes && !makesEntry;  // a folder missing: only a step already done passes
    os::trust::Facts entry;
    const bool stands = os::trust::factsAt(dir.get(), name.constData(), entry);
    if (stands && entryGoes && !os::trust::mayRemoveEntry(user, dir.get(), entry)) return false;
    return !makesEntry || os::trust::mayWriteInto(user, dir.get());
  };
  if (m.to.isEmpty()) return side(m.from, true, false);
  const bool fromStands = plainFile(folder + m.from) != 0;
  if (!fromStands) return true;  // done already: nothing left to take
  return side(m.from, true, false) && side(m.to, m.replace || plainFile(folder + m.to) != 0, true);
}

// The steps of note that user may not take himself, named; empty when he
// may take every one.
QString stepsBeyond(const os::trust::User& user, xbase::Table& t, const ChangeNoteContent& note, const QString& folder) {
  if (!note.records.empty() && (t.fileDescriptor() < 0 || !os::trust::mayWriteFile(user, t.fileDescriptor())))
    return S("sie schreibt Sätze der Tabelle ") + note.table + S(", die ihr Benutzer nicht schreiben darf");
  for (const NotedMove& m : note.moves)
    if (!mayMove(user, folder, m))
      return S("sie ") + (m.to.isEmpty() ? S("löscht die Datei ") + m.from : S("verschiebt die Datei ") + m.from + S(" nach ") + m.to) +
             S(", was ihr Benutzer nicht darf");
  return QString();
}

// A note of another user is judged for its writer: it takes only the steps
// its owner could have taken himself (record steps included: no record
// written into a table he could not write). Where he could take them all
// and this user cannot, only the writer can finish it.
Judgement judgeForWriter(xbase::Table& t, const ChangeNoteContent& note, const QString& folder, uid_t owner, QString* why) {
  QString writer = stepsBeyond(os::trust::User::byUid(owner), t, note, folder);
  if (!writer.isEmpty()) {
    *why = writer.replace(S("ihr Benutzer"), S("ihr Eigentümer ") + ownerName(owner));
    return Judgement::WriterCannot;
  }
  QString self = stepsBeyond(os::trust::User::self(), t, note, folder);
  if (!self.isEmpty()) {
    *why = self.replace(S("ihr Benutzer"), S("dieses Benutzerkonto"));
    return Judgement::OnlyWriter;
  }
  return Judgement::Every;
}

// Whether this user may remove the note whose facts are st from its folder.
bool mayRemoveNote(const QString& path, const struct stat& st) {
  QByteArray name;
  os::UniqueFd dir(os::openParentFolder(path, &name));
  os::trust::Facts entry;
  return dir.valid() && os::trust::factsAt(dir.get(), name.constData(), entry) && entry.id.dev == st.st_dev &&
         entry.id.ino == st.st_ino && os::trust::mayRemoveEntry(os::trust::User::self(), dir.get(), entry);
}

} // namespace

ChangeNote::ChangeNote(const QString& folder, const QString& table, const QString& what) : folder_(folder) {
  content_.token = work_.token();
  content_.table = table.toUpper();
  content_.what = what;
}

ChangeNote::~ChangeNote() {
  if (fd_ >= 0) ::close(fd_);
}

void ChangeNote::change(quint32 recno, const QByteArray& before, const QByteArray& after) {
  if (before == after) return;
  content_.records.push_back(NotedRecord{recno, false, before, after, {}});
}
void ChangeNote::append(quint32 recno, const QByteArray& image, const QStringList& identity) {
  content_.records.push_back(NotedRecord{recno, true, QByteArray(), image, identity});
}
void ChangeNote::move(const QString& from, const QString& to) { content_.moves.push_back({from, to, false}); }
void ChangeNote::replace(const QString& from, const QString& to) { content_.moves.push_back({from, to, true}); }

bool ChangeNote::write(xbase::Table& t, QString* why) {
  const QString path = changeNotePath(folder_, content_.table);
  // A note a stopped change of the table left is finished first; one a
  // colleague's program is applying right now goes within moments.
  for (int tries = 0; tries < 40 && changeNoted(folder_, content_.table); ++tries) {
    const ChangeOutcome o = recoverChange(t, folder_, content_.table);
    if (o == ChangeOutcome::Busy) {
      QThread::msleep(50);
      continue;
    }
    if (o != ChangeOutcome::Applied && o != ChangeOutcome::None) break;
  }
  if (changeNoted(folder_, content_.table)) {
    *why = S("Eine unterbrochene Änderung der Tabelle ") + content_.table + S(" ist noch nicht abgeschlossen (") + path + S(").");
    return false;
  }
  for (const NotedMove& m : content_.moves)
    if (!relativePath(m.from) || (!m.to.isEmpty() && !relativePath(m.to))) {
      *why = S("Interner Fehler: ein Dateiname der Änderung ist nicht relativ zum Datenpfad.");
      return false;
    }
  const QByteArray bytes = serializeChangeNote(content_);
  QString tmp;
  // 0600 from its first byte: nobody else reads its mark's token.
  const int fd = xbase::detail::createBeside(path, 0600, &tmp);
  if (fd < 0) {
    *why = S("Der Vermerk ") + path + S(" kann nicht angelegt werden (") + xbase::detail::writeFailure(errno) + S(").");
    return false;
  }
  const bool ok = xbase::detail::pwriteAll(fd, bytes, 0) && ::fsync(fd) == 0;
  const int err = errno;
  if (!ok || xbase::detail::writesStoppedForTests()) {
    ::close(fd);
    if (!xbase::detail::writesStoppedForTests()) os::removeFile(tmp);
    *why = S("Der Vermerk ") + path + S(" kann nicht geschrieben werden (") + xbase::detail::writeFailure(err) + S(").");
    return false;
  }
  // Recorded as this run's own under both names before it takes its name,
  // so that the next holder can prove it whichever name it stands under (a
  // kill between the rename and any later update of the record included).
  if (!work_.add(tmp, fd) || !work_.addAs(path, fd)) {
    ::close(fd);
    os::removeFile(tmp);
    *why = S("Der Vermerk ") + path + S(" kann nicht im privaten Verzeichnis des Benutzers vermerkt werden.");
    return false;
  }
  // Under its name only whole, and never over another note.
  if (!os::renameNoReplace(tmp, path)) {
    const bool taken = os::lastErrorCode() == os::errorCodeFromErrno(EEXIST);
    ::close(fd);
    os::removeFile(tmp);
    work_.drop(tmp);
    work_.drop(path);
    if (taken) {
      *why = S("Der Vermerk ") + path + S(" kann nicht angelegt werden: unter seinem Namen steht schon eine Datei.");
      return false;
    }
    // A file server without rename flags and hard links, in a folder others
    // may write (where an empty reservation could be swapped before the
    // rename): the note is made under its own name exclusively instead.
    return writeInPlace(path, bytes, why);
  }
  if (afterNoteNamed()) afterNoteNamed()();
  work_.drop(tmp);
  // Kept for the next holder until the change is applied.
  work_.keep();
  syncFolder(folder_);
  fd_ = fd;  // held under its mark until the change is applied
  return true;
}

bool ChangeNote::writeInPlace(const QString& path, const QByteArray& bytes, QString* why) {
  // Made anew (nothing standing under the name is ever replaced), 0600,
  // held under the mark of a file being written and recorded as this run's
  // own before its first byte: a stop midway leaves a note of this user's
  // cut short, which the next holder proves and removes (nothing of it was
  // applied yet); a reader meanwhile finds it held, or empty (no note).
  const int fd = os::openFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = S("Der Vermerk ") + path + S(" kann nicht angelegt werden") +
           (os::lastErrorCode() == os::errorCodeFromErrno(EEXIST) ? S(": unter seinem Namen steht schon eine Datei.")
                                                                   : S(" (") + xbase::detail::writeFailure(errno) + S(")."));
    return false;
  }
  struct stat st {};
  const bool marked = xbase::lockRange(fd, xbase::detail::kBesideLockOffset, 1, xbase::LockKind::Write) && ::fstat(fd, &st) == 0;
  os::giveModeOnDataPath(fd, path, false, 0600);
  if (!marked || !work_.add(path, fd)) {
    if (marked) removeSame(path, st);
    ::close(fd);
    *why = S("Der Vermerk ") + path + S(" kann nicht im privaten Verzeichnis des Benutzers vermerkt werden.");
    return false;
  }
  const bool ok = xbase::detail::pwriteAll(fd, bytes, 0) && ::fsync(fd) == 0;
  const int err = errno;
  if (!ok || xbase::detail::writesStoppedForTests()) {
    if (!xbase::detail::writesStoppedForTests() && removeSame(path, st)) work_.drop(path);
    else work_.keep();
    ::close(fd);
    *why = S("Der Vermerk ") + path + S(" kann nicht geschrieben werden (") + xbase::detail::writeFailure(err) + S(").");
    return false;
  }
  work_.keep();
  syncFolder(folder_);
  fd_ = fd;
  return true;
}

quint32 ChangeNote::appendedAt() const {
  for (const NotedRecord& r : content_.records)
    if (r.append) return r.recno;
  return 0;
}

ChangeOutcome ChangeNote::apply(xbase::Table& t, QString* protocol) {
  if (fd_ < 0) return ChangeOutcome::Failed;
  // A step that found its record or file changed meanwhile is always said:
  // in the caller's protocol where it keeps one, else in a box.
  QString own;
  const ChangeOutcome o = applySteps(t, folder_, content_, protocol ? protocol : &own);
  if (o != ChangeOutcome::Applied) return o;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !removeSame(changeNotePath(folder_, content_.table), st)) return ChangeOutcome::Failed;
  work_.forget();
  ::close(fd_);
  fd_ = -1;
  if (!own.isEmpty())
    INFOBOX(nullptr, S("Hinweis"),
            S("Die Änderung »") + content_.what + S("« wurde ausgeführt, aber nicht in allem:") + kCrLf + own.trimmed());
  return ChangeOutcome::Applied;
}

void ChangeNote::discard() {
  if (fd_ < 0 || xbase::detail::writesStoppedForTests()) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && removeSame(changeNotePath(folder_, content_.table), st)) work_.forget();
  ::close(fd_);
  fd_ = -1;
}

ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol) {
  const QString path = changeNotePath(folder, cTable);
  struct stat named {};
  if (!os::lstatPath(path, named)) return ChangeOutcome::None;
  const QString owner = ownerName(named.st_uid);
  // What this program does not follow and whose writer could not finish it
  // either (junk, a note asking for more than its writer may do) blocks
  // nothing: named once, never applied, never said to be removed.
  const auto leave = [&](const QString& why) {
    if (os::reportOnce(path))
      FEHLERBOX(nullptr, S("Fehler"),
                S("Die Datei ") + path + S(" (Eigentümer ") + owner + S(") im Datenpfad wird nicht befolgt: ") + why + S(".") +
                    kCrLf + S("Von ihr wird nichts ausgeführt; die Tabelle ") + cTable +
                    S(" wird wie vorhanden benutzt. Bitte lassen Sie die Datei vom Administrator prüfen und entfernen."));
    return ChangeOutcome::Left;
  };
  // A note its writer could still finish where this program may not: the
  // table stays closed until he has.
  const auto refuse = [&](const QString& why) {
    FEHLERBOX(nullptr, S("Fehler"),
              S("Die Datei ") + path + S(" (Eigentümer ") + owner + S(") im Datenpfad wird nicht befolgt: ") + why + S(".") +
                  kCrLf + S("Die Tabelle ") + cTable + S(" wird nicht geöffnet. ") +
                  (named.st_uid == ::geteuid()
                       // The user's own file that his record does not prove: no start of his would take it either.
                       ? S("Die Datei gehört Ihrem Benutzerkonto, ist aber nicht nachweislich der Vermerk eines Laufs dieses "
                           "Programms an Ihrem Benutzerkonto; bitte wenden Sie sich an den Administrator.")
                       : S("Bitte lassen Sie den Benutzer ") + owner +
                             S(" das Programm starten, damit es die unterbrochene Änderung abschließt, oder wenden Sie sich an den Administrator.")));
    return ChangeOutcome::Refused;
  };
  if (!S_ISREG(named.st_mode)) return leave(S("sie ist keine gewöhnliche Datei"));
  os::UniqueFd fd(os::openFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    // Written 0600 by another user's program: his to finish while he may
    // write the table (every noted change writes its records).
    if (named.st_uid != ::geteuid() && writerMayWriteTable(t, named.st_uid))
      return refuse(S("sie kann von diesem Benutzerkonto nicht gelesen werden"));
    // This user's own file that cannot be opened now: tried again later.
    if (named.st_uid == ::geteuid()) return ChangeOutcome::Failed;
    return leave(S("sie kann nicht gelesen werden"));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_dev != named.st_dev || st.st_ino != named.st_ino) return ChangeOutcome::Busy;
  // A program still at the change holds its note under the mark.
  if (!xbase::lockRange(fd.get(), xbase::detail::kBesideLockOffset, 1, xbase::LockKind::Read)) return ChangeOutcome::Busy;
  if (st.st_size == 0) return settlePlaceholder(path, st);
  // The mark first: a note this user's record proves (on this very
  // descriptor) is read whole; any other within the bound of its kind.
  QByteArray head(qsizetype(qMin<qint64>(st.st_size, 4096)), '\0');
  if (xbase::detail::preadSome(fd.get(), head.data(), head.size(), 0) != head.size()) return leave(S("sie kann nicht gelesen werden"));
  const qsizetype firstEnd = head.indexOf('\n');
  const QByteArray token = firstEnd < 0 ? QByteArray() : os::tokenOfMark(head.mid(firstEnd + 1, head.indexOf('\n', firstEnd + 1) - firstEnd - 1));
  const bool proven = provenOnDescriptor(fd.get(), st, path, token);
  const NoteBound bound = boundOf(t);
  if (!proven && st.st_size > bound.bytes) return leave(S("sie ist größer, als eine Änderung dieser Tabelle sein kann"));
  QByteArray bytes(qsizetype(st.st_size), '\0');
  if (xbase::detail::preadSome(fd.get(), bytes.data(), st.st_size, 0) != st.st_size) return leave(S("sie kann nicht gelesen werden"));
  ChangeNoteContent note;
  QString why;
  if (!parseNote(bytes, &note, &why, proven ? NoteBound{} : bound)) {
    // This user's own note cut short where the file system gave no rename
    // to put it in place whole: nothing of it was applied yet.
    if (proven) {
      if (!removeSame(path, st)) return ChangeOutcome::Failed;
      os::forgetOwnWork(token);
      return ChangeOutcome::None;
    }
    return leave(why);
  }
  if (note.table.compare(cTable, Qt::CaseInsensitive) != 0) return leave(S("sie gehört nicht zur Tabelle ") + cTable);
  if (!proven) {
    const Judgement j = judgeForWriter(t, note, folder, st.st_uid, &why);
    if (j == Judgement::WriterCannot) return leave(why);
    if (j == Judgement::OnlyWriter) return refuse(why);
    // Applied once and not removable here (another user's note in a sticky
    // folder): named once, then passed by.
    if (!os::reportOnce(path) && !mayRemoveNote(path, st)) return ChangeOutcome::Left;
  }
  QString done;
  const ChangeOutcome o = applySteps(t, folder, note, &done);
  if (o != ChangeOutcome::Applied) return o;
  const QString line = S("Die unterbrochene Änderung »") + note.what + S("« der Tabelle ") + cTable + S(" wurde abgeschlossen (") +
                       QString::number(note.records.size()) + S(" Sätze, ") + QString::number(note.moves.size()) + S(" Dateien).") + kCrLf +
                       done;
  if (!removeSame(path, st)) {
    if (xbase::detail::writesStoppedForTests() || proven) return ChangeOutcome::Failed;
    // Done, but the note of another user stays (this user may not remove
    // it): never said to be gone, and named once.
    if (protocol)
      *protocol += line + S("Die Datei ") + path + S(" (Eigentümer ") + owner +
                   S(") kann dieses Programm nicht entfernen; lassen Sie sie vom Administrator entfernen.") + kCrLf;
    return ChangeOutcome::Left;
  }
  if (proven) os::forgetOwnWork(token);
  if (protocol) *protocol += line;
  return ChangeOutcome::Applied;
}

namespace detail {
void setAfterNoteNamedForTests(std::function<void()> hook) { afterNoteNamed() = std::move(hook); }
} // namespace detail

} // namespace qv::tables
