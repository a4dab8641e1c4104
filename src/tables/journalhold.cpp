// What a change left standing holds. A change note nobody finishes at this
// start (left to its writer, nobody's word, or its writer's alone) holds the
// records its steps name, as a database holds a dead transaction's rows: no
// road writes them (each table asks its write guard, set here, before a
// record is written in place; a box names the change, whose start finishes
// it and how to be rid of it), and no road renumbers the table (a pack
// asks the guard; the roads that sort, pack or rebuild ask renumberingWaits
// first and say why they wait). A record is held where it holds the fields
// a step noted unchanged (the examinee's key), or, for a step of a form
// that noted none, at the step's number; a new record by the fields named as
// its identity. The files its moves name are held too (heldFile, asked
// before any change note is written): the file, and where it is an
// examinee's task table, every task table of that examinee. A pack that
// waits is remembered for a later start (packWaits). The rest of the table
// is used as always. A journal a run still holds under its mark is at work,
// not standing.
#include "tables/journalparts.h"

#include "platform/base/text.h"
#include "settings/messages.h"
#include "tables/changejournal.h"
#include "tables/packlater.h"

#include <memory>
#include <set>

namespace qv::tables {

namespace {

// A standing change as a box names it (its name, file and owner), its record
// steps and the names its moves hold (heldNames).
struct Standing { QString change; std::vector<NotedRecord> steps; std::set<QString> files; };

// What a name relative to the data folder holds, in capitals: the name, and
// where it is an examinee's task table, its ending that names the examinee
// ("_" + name part + ".TAB", the name part holding the character 127).
QStringList heldNames(const QString& name) {
  const QString up = name.toUpper();
  const qsizetype mark = up.lastIndexOf(QChar(127)), cut = up.lastIndexOf(u'_', mark);
  return up.endsWith(u".TAB") && mark > 0 && cut > up.lastIndexOf(u'/') ? QStringList{up, up.mid(cut)} : QStringList{up};
}

// The table's name and folder as its path gives them.
QString tableOf(const xbase::Table& t) { return QFileInfo(t.path()).completeBaseName().toUpper(); }
QString folderOf(const xbase::Table& t) { return QFileInfo(t.path()).absolutePath() + u'/'; }

// Whether the record old at recno is the one step s names.
bool names(const NotedRecord& s, quint32 recno, QByteArrayView old, const xbase::Table& t, const Ranges& ranges) {
  const auto field = [&](QByteArrayView image, size_t i) {
    return image.size() == old.size() ? image.sliced(ranges[i].first, ranges[i].second) : QByteArrayView();
  };
  if (old.size() != ranges.back().first + ranges.back().second) return false;
  if (s.append)
    return std::ranges::all_of(s.identity, [&](const QString& f) { return t.fieldIndex(f) >= 0 && field(s.after, t.fieldIndex(f) + 1) == field(old, t.fieldIndex(f) + 1); });
  std::vector<size_t> key;
  for (size_t i = 1; i < ranges.size(); ++i)
    if (field(s.before, i) == field(s.after, i) && notedField(field(s.before, i))) key.push_back(i);
  return key.empty() ? s.recno == recno : std::ranges::all_of(key, [&](size_t i) { return field(s.before, i) == field(old, i); });
}

const QString kHeldTail = S(" Ihr Eigentümer schließt sie ab, wenn er das Programm an dem Arbeitsplatz startet, an dem sie unterbrochen "
                            "wurde; ist das nicht möglich, lassen Sie die Datei vom Administrator prüfen und entfernen.");

// What a table's guard read: the changes standing in its folder as they were
// when the folder's names last changed (its inode's change time, which a
// note put under its name or removed moves, and nobody sets back); read again
// at each write while a note is still at work (its run may be killed without
// a name changing).
struct Read { os::Folder anchor; std::pair<qint64, qint64> changed; bool atWork = false; std::vector<Standing> standing; };

// What t's guard read, read again where the folder's names changed since:
// the change notes with record steps that stand at the note of t.
Read& readOf(const xbase::Table& t) {
  std::any& cache = t.guardCache().second;
  // Changes are noted in the folder of the examinee and examiner tables alone.
  const bool noted = tableOf(t) == u"DEVUDAZI" || tableOf(t) == u"PRUEFER";
  if (!cache.has_value()) cache = std::make_shared<Read>(Read{noted ? os::Folder::open(folderOf(t)) : os::Folder(), {}, false, {}});
  Read& read = **std::any_cast<std::shared_ptr<Read>>(&cache);
  // A note left standing meanwhile (a colleague's run killed while this one
  // works) is seen at the next write.
  os::trust::Facts f;
  const auto now = read.anchor.valid() && os::trust::factsOf(read.anchor.fd(), f) ? std::pair(f.ctimeSec, f.ctimeNsec) : std::pair<qint64, qint64>();
  if (now == read.changed && !read.atWork) return read;
  read = Read{std::move(read.anchor), now, false, {}};
  for (ReadJournal& r : readSite(read.anchor, changeNotePath(folderOf(t), tableOf(t)), const_cast<xbase::Table*>(&t))) {
    if (r.state != ReadJournal::State::Read || r.content.records.empty()) continue;
    // One still held by its run is at work, not standing: read again at the next write.
    const bool free = os::besideMarkFree(r.fd.get());
    read.atWork = read.atWork || !free;
    if (!free) continue;
    Standing& s = read.standing.emplace_back(S("»") + base::oneLineAsWritten(r.content.what).left(80) + S("« (Datei ") + r.path +
                                                 S(", Eigentümer ") + ownerName(r.named.uid) + u')', std::move(r.content.records));
    for (const NotedMove& m : r.content.moves)
      for (const QString& name : heldNames(m.from) + heldNames(m.to)) s.files.insert(name);
  }
  return read;
}

// Shows text once a run (a road asks at each write) and answers it.
QString told(const QString& text) {
  static std::set<QString> shown;
  if (shown.insert(text).second) FEHLERBOX(nullptr, S("Fehler"), text);
  return text;
}

} // namespace

QString heldBy(const xbase::Table& t, quint32 recno, QByteArrayView old) {
  for (const auto& [change, steps, files] : readOf(t).standing)
    if (std::ranges::any_of(steps, [&, ranges = fieldRanges(t)](const NotedRecord& s) { return names(s, recno, old, t, ranges); }))
      return told(S("Der Satz ") + QString::number(recno) + S(" der Tabelle ") + QFileInfo(t.path()).fileName() + S(" gehört zur unterbrochenen Änderung ") +
                  change + S(", die noch nicht abgeschlossen ist; bis dahin wird er nicht verändert.") + kHeldTail);
  return QString();
}

QString renumberingWaits(const xbase::Table& t) {
  const std::vector<Standing>& standing = readOf(t).standing;
  return standing.empty() ? QString() : S("Die Tabelle ") + tableOf(t) + S(" wird nicht gepackt, sortiert oder neu durchnummeriert, solange die unterbrochene Änderung ") +
         standing.front().change + S(" besteht (sie nennt Sätze bei ihrer Nummer); das geschieht, sobald sie abgeschlossen ist.") + kHeldTail;
}

QString heldFile(const xbase::Table& t, const QString& name) {
  for (const auto& [change, steps, files] : readOf(t).standing)
    for (const QString& n : name.isEmpty() ? QStringList() : heldNames(name))
      if (files.contains(n) || (n.endsWith(u'/') && std::ranges::any_of(files, [&n](const QString& f) { return f.startsWith(n); })))
        return told(S("»") + name + S("« gehört zur unterbrochenen Änderung ") + change + S(", die noch nicht abgeschlossen ist (sie nennt diese Datei, "
                    "eine Aufgaben-Tabelle desselben Prüflings oder eine Datei in diesem Ordner); bis dahin wird hier nichts angelegt, überschrieben, kopiert, verschoben oder entfernt.") + kHeldTail);
  return QString();
}

void holdStandingChanges() {
  xbase::setWriteGuard({heldBy, packWaits});
}

} // namespace qv::tables
