#include "tables/changejournal.h"
#include "tables/rebuildjournal.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "settings/messages.h"

#include <QCryptographicHash>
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

// Whether the note at path is proven to be one this user's program made:
// its mark's token has a record of this user's for that very file, under
// its name or under the name it was written beside (a run stopped between
// the rename and the record's update). Owning the file proves nothing.
bool noteProvenOwn(const QString& path, const QByteArray& token) {
  if (token.isEmpty()) return false;
  if (os::provenOwnWork(path, token)) return true;
  for (const os::OwnWorkEntry& e : os::ownWorkEntries())
    if (e.token == token && os::provenOwnWorkAt(e.path, path, token)) return true;
  return false;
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

// Removes the note at path (open as fd); false when it cannot go now.
bool removeNote(const QString& folder, const QString& path) {
  if (xbase::detail::writesStoppedForTests() || !xbase::detail::countWriteForTests()) return false;
  if (!os::removeFile(path)) return false;
  syncFolder(folder);
  return true;
}

} // namespace

QString changeNotePath(const QString& folder, const QString& table) { return folder + table.toUpper() + QStringLiteral(".AEN"); }

bool changeNoted(const QString& folder, const QString& cTable) {
  struct stat st {};
  return os::lstatPath(changeNotePath(folder, cTable), st);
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

bool parseChangeNote(const QByteArray& bytes, ChangeNoteContent* note, QString* why) {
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

bool mayApplyNote(bool provenOwn, const ChangeNoteContent& note, const QString& folder, QString* why) {
  if (provenOwn) return true;
  // Record writes of the note's own table: every user of the data folder may
  // take them. A rename: only where the whole group may write the folders
  // and no sticky bit keeps a name to its owner.
  for (const NotedMove& m : note.moves)
    for (const QString& rel : {m.from, m.to.isEmpty() ? m.from : m.to}) {
      const QString dir = folderOfMove(folder, rel);
      if (!groupMayRename(dir)) {
        *why = S("sie verschiebt Dateien im Ordner ") + dir + S(", in dem nicht jeder Benutzer des Datenpfads umbenennen darf");
        return false;
      }
    }
  return true;
}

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
  const int fd = xbase::detail::createBeside(path, 0644, &tmp);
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
  // Recorded as this run's own before it takes its name, so that the next
  // holder can prove it whichever name it stands under.
  if (!work_.add(tmp, fd)) {
    ::close(fd);
    os::removeFile(tmp);
    *why = S("Der Vermerk ") + path + S(" kann nicht im privaten Verzeichnis des Benutzers vermerkt werden.");
    return false;
  }
  // Under its name only whole, and never over another note.
  if (!os::renameNoReplace(tmp, path)) {
    ::close(fd);
    os::removeFile(tmp);
    work_.drop(tmp);
    *why = S("Der Vermerk ") + path + S(" kann nicht angelegt werden: unter seinem Namen steht schon eine Datei.");
    return false;
  }
  work_.rename(tmp, path);
  // Kept for the next holder until the change is applied.
  work_.keep();
  syncFolder(folder_);
  fd_ = fd;  // held under its mark until the change is applied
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
  if (!removeNote(folder_, changeNotePath(folder_, content_.table))) return ChangeOutcome::Failed;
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
  if (removeNote(folder_, changeNotePath(folder_, content_.table))) work_.forget();
  ::close(fd_);
  fd_ = -1;
}

ChangeOutcome recoverChange(xbase::Table& t, const QString& folder, const QString& cTable, QString* protocol) {
  const QString path = changeNotePath(folder, cTable);
  struct stat st {};
  if (!os::lstatPath(path, st)) return ChangeOutcome::None;
  const auto refuse = [&](const QString& why, bool canRemove) {
    FEHLERBOX(nullptr, S("Fehler"),
              S("Die Datei ") + path + S(" (Eigentümer ") + ownerName(st.st_uid) + S(") im Datenpfad wird nicht befolgt: ") + why +
                  S(".") + kCrLf + S("Die Tabelle ") + cTable + S(" wird nicht geöffnet. ") +
                  (canRemove ? S("Die Datei ist kein Vermerk einer Änderung dieses Programms; bitte lassen Sie sie vom Administrator prüfen und entfernen.")
                   : st.st_uid == ::geteuid()
                       // The user's own file that his record does not prove: no start of his would take it either.
                       ? S("Die Datei gehört Ihrem Benutzerkonto, ist aber nicht nachweislich der Vermerk eines Laufs dieses "
                           "Programms an Ihrem Benutzerkonto; bitte wenden Sie sich an den Administrator.")
                       : S("Bitte lassen Sie den Benutzer ") + ownerName(st.st_uid) +
                             S(" das Programm starten, damit es die unterbrochene Änderung abschließt, oder wenden Sie sich an den Administrator.")));
    return ChangeOutcome::Refused;
  };
  if (!S_ISREG(st.st_mode)) return refuse(S("sie ist keine gewöhnliche Datei"), true);
  if (st.st_size > kMaxNote) return refuse(S("sie ist zu groß"), true);
  os::UniqueFd fd(os::openFile(path, O_RDONLY | O_NOFOLLOW));
  if (!fd.valid()) return refuse(S("sie kann nicht gelesen werden"), true);
  // A program still at the change holds its note under the mark.
  if (!xbase::lockRange(fd.get(), xbase::detail::kBesideLockOffset, 1, xbase::LockKind::Read)) return ChangeOutcome::Busy;
  QByteArray bytes(qsizetype(st.st_size), '\0');
  if (xbase::detail::preadSome(fd.get(), bytes.data(), st.st_size, 0) != st.st_size) return refuse(S("sie kann nicht gelesen werden"), true);
  ChangeNoteContent note;
  QString why;
  if (!parseChangeNote(bytes, &note, &why)) return refuse(why, true);
  if (note.table.compare(cTable, Qt::CaseInsensitive) != 0) return refuse(S("sie gehört nicht zur Tabelle ") + cTable, true);
  const bool proven = noteProvenOwn(path, note.token);
  if (!mayApplyNote(proven, note, folder, &why)) return refuse(why, false);
  QString done;
  const ChangeOutcome o = applySteps(t, folder, note, &done);
  if (o != ChangeOutcome::Applied) return o;
  if (!removeNote(folder, path)) return ChangeOutcome::Failed;
  if (proven) os::forgetOwnWork(note.token);
  const QString line = S("Die unterbrochene Änderung »") + note.what + S("« der Tabelle ") + cTable + S(" wurde abgeschlossen (") +
                       QString::number(note.records.size()) + S(" Sätze, ") + QString::number(note.moves.size()) + S(" Dateien).") + kCrLf +
                       done;
  if (protocol) *protocol += line;
  return ChangeOutcome::Applied;
}

} // namespace qv::tables
