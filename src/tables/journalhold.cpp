// What a change left standing holds. A change note nobody finishes at this
// start (left to its writer, nobody's word, or its writer's alone) holds the
// records its steps name, as a database holds a dead transaction's rows: no
// road writes them (each table asks its write guard, set here, before a
// record is written in place; a box names the change, whose start finishes
// it), and no road renumbers the table (a pack asks the guard; the roads
// that sort, pack or rebuild ask renumberingWaits first and say why they
// wait). A record step holds the examinee it changes: the records that hold
// his whole key (LoadedExaminee::keyFields) as the step found it or as it
// leaves it, and where the step noted no whole key (an earlier release's,
// another table's) the record at its number; a new record is held by the
// fields named as its identity. Never a field or two of a key alone: a save
// that changed the rest of the key would hold every examinee sharing them.
// The files its moves name are held too (heldFile, asked before any change
// note is written, and the os layer's entry hold at every act that makes,
// replaces, renames or removes a name below the data folder, whatever road
// comes): the file, and where it is an examinee's task table, every task
// table of that examinee; and the table's own file, so that no road (a
// recreation, an import, a restored copy) puts another table with other
// numbers in its place. A pack that waits is remembered for a
// later start (packWaits). The held identities and files are worked out
// once when the notes are read (the numbering asks that same read), so a
// write asks in constant time whatever the notes' size. The rest of the
// table is used as always. A journal a run still holds under its mark is at
// work, not standing. The records a table refused are named in one box when
// it is closed (a bulk run opens it once: one box for the run).
#include "tables/journalparts.h"

#include "platform/base/text.h"
#include "settings/messages.h"
#include "tables/changejournal.h"
#include "tables/loadedexaminee.h"
#include "tables/packlater.h"

#include <QHash>

#include <map>
#include <memory>
#include <set>

namespace qv::tables {

namespace {

// What a name relative to the data folder holds, in capitals: the name, and
// where it is an examinee's task table, its ending that names the examinee
// ("_" + name part + ".TAB", the name part holding the character 127).
QStringList heldNames(const QString& name) {
  const QString up = name.toUpper();
  const qsizetype mark = up.lastIndexOf(QChar(127)), cut = up.lastIndexOf(u'_', mark);
  QStringList names{up};
  if (up.endsWith(u".TAB") && mark > 0 && cut > up.lastIndexOf(u'/')) names << up.mid(cut);
  return names;
}

// The table's name and folder as its path gives them.
QString tableOf(const QString& path) { return QFileInfo(path).completeBaseName().toUpper(); }
QString folderOf(const QString& path) { return QFileInfo(path).absolutePath() + u'/'; }

// The folder of t where its changes are noted (none for the other tables).
os::Folder noteFolder(const xbase::Table& t) {
  return tableOf(t.path()) == u"DEVUDAZI" || tableOf(t.path()) == u"PRUEFER" ? os::Folder::open(folderOf(t.path())) : os::Folder();
}

const QString kHeldTail = S(" Ihr Eigentümer schließt sie ab, wenn er das Programm an dem Arbeitsplatz startet, an dem sie unterbrochen "
                            "wurde. Bitte lassen Sie die Datei nicht entfernen: was sie nennt, bliebe sonst halb geändert.");

std::pair<qint64, qint64> changedAt(const os::Folder& f) {
  os::trust::Facts facts;
  return f.valid() && os::trust::factsOf(f.fd(), facts) ? std::pair(facts.ctimeSec, facts.ctimeNsec) : std::pair<qint64, qint64>();
}

// What a table's guard read: the changes standing in its folder as they were
// when the folder's names last changed (its inode's change time, which a
// note put under its name or removed moves, and nobody sets back) and no
// note went since (guardRound); read again at each write while a note is
// still at work (its run may be killed without a name changing). What the
// table refused stays until it is closed.
struct Read {
  os::Folder anchor;
  std::pair<qint64, qint64> changed;
  quint64 round = ~quint64(0);
  bool atWork = false;
  QStringList changes;
  std::vector<std::set<QString>> files;  // each change's held names
  Ranges ranges;
  // The held identities, each with the first change that holds it: record
  // numbers, and the bytes of the fields of each shape (the key, a new
  // record's identity fields) joined.
  QHash<quint32, int> byNumber;
  std::map<std::vector<size_t>, QHash<QByteArray, int>> byFields;
  std::map<quint32, std::pair<QString, QString>> refused;  // record: its change, its examinee

  QByteArray joined(QByteArrayView image, const std::vector<size_t>& fields) const {
    QByteArray out;
    for (const size_t i : fields) out += image.sliced(ranges[i].first, ranges[i].second);
    return out;
  }
  void hold(const std::vector<size_t>& fields, QByteArrayView image, int change) {
    if (QHash<QByteArray, int>& held = byFields[fields]; !held.contains(joined(image, fields))) held.insert(joined(image, fields), change);
  }
  // Reads the change notes with record steps that stand at the note of the
  // table at path (one still held by its run only sets atWork) and indexes
  // what they hold: without the open table t, their files alone.
  void index(const QString& path, const xbase::Table* t) {
    *this = Read{std::move(anchor), changed, round, false, {}, {}, t ? fieldRanges(*t) : Ranges{{0, 0}}, {}, {}, std::move(refused)};
    const qsizetype length = ranges.back().first + ranges.back().second;
    const auto fieldsOf = [&](const QStringList& names) {
      std::vector<size_t> out;
      for (const QString& f : names)
        if (const int i = t ? t->fieldIndex(f) : -1; i >= 0) out.push_back(size_t(i + 1));
      return out.size() == size_t(names.size()) ? out : std::vector<size_t>();
    };
    // The examinee's whole key, noted in an image (none of its fields zero bytes).
    const std::vector<size_t> key = fieldsOf(records::LoadedExaminee::keyFields());
    const auto keyed = [&](QByteArrayView image) {
      return !key.empty() && image.size() == length && std::ranges::all_of(key, [&](size_t i) { return notedField(image.sliced(ranges[i].first, ranges[i].second)); });
    };
    for (ReadJournal& r : readSite(anchor, changeNotePath(folderOf(path), tableOf(path)), const_cast<xbase::Table*>(t))) {
      if (r.state != ReadJournal::State::Read || r.content.records.empty()) continue;
      if (!os::besideMarkFree(r.fd.get())) {
        atWork = true;
        continue;
      }
      // The change as a box names it (its name, file and owner), and the names its moves hold.
      const int c = int(changes.size());
      changes << changeNamed(r);
      // A change with record steps holds its table's file too: no road puts another in its place.
      std::set<QString>& held = files.emplace_back(std::set<QString>{tableOf(path) + S(".DBF")});
      for (const NotedMove& m : r.content.moves)
        for (const QString& name : heldNames(m.from) + heldNames(m.to)) held.insert(name);
      for (const NotedRecord& s : r.content.records)
        if (s.append && s.after.size() == length && !fieldsOf(s.identity).empty()) hold(fieldsOf(s.identity), s.after, c);
        else if (!s.append && keyed(s.before) && keyed(s.after)) for (const QByteArray* image : {&s.before, &s.after}) hold(key, *image, c);
        else if (!s.append && !byNumber.contains(s.recno)) byNumber.insert(s.recno, c);
    }
  }
  // The first change that holds the record old at recno; -1: none.
  int holder(quint32 recno, QByteArrayView old) const {
    if (old.size() != ranges.back().first + ranges.back().second) return -1;
    int first = byNumber.value(recno, -1);
    for (const auto& [fields, held] : byFields)
      if (const int c = held.value(joined(old, fields), -1); c >= 0 && (first < 0 || c < first)) first = c;
    return first;
  }
};

Read* readOf(const xbase::Table& t) {
  auto* read = std::any_cast<std::shared_ptr<Read>>(&t.guardCache());
  return read ? read->get() : nullptr;
}

// What holds record recno of t, as its refusal and the box say it.
QString heldText(const xbase::Table& t, const QString& records, bool one, const QString& change) {
  return (one ? S("Der Satz ") + records : S("Diese ") + records + S(" Sätze")) + S(" der Tabelle ") + QFileInfo(t.path()).fileName() +
         (one ? S(" gehört") : S(" gehören")) + S(" zur unterbrochenen Änderung ") + change + S(", die noch nicht abgeschlossen ist; bis dahin ") +
         (one ? S("wird er nicht verändert.") : S("werden sie nicht verändert."));
}

// Whether what read holds is to be read again (and then taken as read now):
// a note may have come or gone since, or one was still at work.
bool stale(Read& read) {
  const std::pair now{changedAt(read.anchor), xbase::guardRound.load()};
  return now != std::pair(std::exchange(read.changed, now.first), std::exchange(read.round, now.second)) || read.atWork;
}

// What t's guard read, read again where a note may have come or gone since:
// a note left standing meanwhile (a colleague's run killed while this one
// works) is seen at the next write.
Read& currentRead(const xbase::Table& t) {
  if (!t.guardCache().has_value()) t.guardCache() = std::make_shared<Read>(Read{noteFolder(t)});
  Read& read = *readOf(t);
  if (stale(read)) read.index(t.path(), &t);
  return read;
}

// The text of the first change standing at a table's note that holds name
// in its folder (the name, a task table of an examinee it names, or a folder
// that holds one); empty: none. The table is open (open there), else the
// data folder's examinee table, whose notes are read without opening it
// (another run may hold it for itself, a replacement holds the table it
// replaces). Read again only where a table's guard would be: while nothing
// changed, an ask costs a look at the folder. A journal's own steps are
// never held.
QString heldEntry(const QString& name, const xbase::Table* open = nullptr) {
  static struct { std::recursive_mutex guard; QString table; Read read; } at;  // what was read at the note of table
  if (xbase::guardsOff > 0 || name.isEmpty()) return QString();
  const std::lock_guard<std::recursive_mutex> lock(at.guard);
  const QString folder = open ? folderOf(open->path()) : os::dataRoot() + u'/';
  const QString table = folder + (open ? tableOf(open->path()) : S("DEVUDAZI"));
  if (table != std::exchange(at.table, table)) at.read = Read{os::Folder::open(folder)};
  if (stale(at.read)) at.read.index(table, open);
  for (size_t c = 0; c < at.read.files.size(); ++c)
    for (const std::set<QString>& held = at.read.files[c]; const QString& n : heldNames(name))
      if (held.contains(n) || (n.endsWith(u'/') && std::ranges::any_of(held, [&n](const QString& f) { return f.startsWith(n); })))
        return S("»") + name + S("« gehört zur unterbrochenen Änderung ") + at.read.changes[int(c)] +
               S(", die noch nicht abgeschlossen ist (sie nennt diese Datei oder Sätze in ihr, eine Aufgaben-Tabelle desselben Prüflings oder eine "
                 "Datei in diesem Ordner); bis dahin wird hier nichts angelegt, überschrieben, kopiert, verschoben oder entfernt.") +
               kHeldTail;
  return QString();
}

} // namespace

QString heldBy(const xbase::Table& t, quint32 recno, QByteArrayView old) {
  Read& read = currentRead(t);
  const int c = read.holder(recno, old);
  if (c < 0) return QString();
  const int name = std::max(t.fieldIndex(S("NAME")), t.fieldIndex(S("PRNAME"))) + 1;
  read.refused.try_emplace(recno, read.changes[c],
                           name > 0 ? base::decode(old.sliced(read.ranges[name].first, read.ranges[name].second).toByteArray(), t.codePage()).trimmed() : QString());
  return heldText(t, QString::number(recno), true, read.changes[c]);
}

QString heldChange(const xbase::Table& t, quint32 recno) {
  const Read* read = readOf(t);
  return read && read->refused.contains(recno) ? read->refused.at(recno).first : QString();
}

QString renumberingWaits(const xbase::Table& t) {
  const Read& read = currentRead(t);
  if (read.changes.isEmpty()) return QString();
  return S("Die Tabelle ") + tableOf(t.path()) + S(" wird nicht gepackt, sortiert oder neu durchnummeriert, solange die unterbrochene Änderung ") +
         read.changes.front() + S(" besteht (sie nennt Sätze bei ihrer Nummer); das geschieht, sobald sie abgeschlossen ist.") + kHeldTail;
}

// The box of what t refused, when it is closed.
static void heldTableClosed(const xbase::Table& t) {
  const Read* read = readOf(t);
  if (!read || read->refused.empty()) return;
  // Each change with the records it held: their numbers, and each one's examinee.
  std::map<QString, std::pair<QStringList, QString>> byChange;
  for (const auto& [recno, held] : read->refused) {
    byChange[held.first].first << QString::number(recno);
    byChange[held.first].second += S("Satz ") + QString::number(recno) + (held.second.isEmpty() ? QString() : S(": ") + held.second) + kCrLf;
  }
  QString text;
  for (const auto& [change, records] : byChange) {
    const bool one = records.first.size() == 1;
    text += heldText(t, one ? records.first.front() : QString::number(records.first.size()), one, change) + kCrLf + (one ? QString() : fewLines(records.second, 20, S(" weitere Sätze.")));
  }
  FEHLERBOX(nullptr, S("Fehler"), text + kHeldTail.mid(1));
}

QString heldFile(const xbase::Table& t, const QString& name) {
  const QString text = heldEntry(name, &t);
  static std::set<QString> told;  // each file's box once a run: a road asks for each name it moves
  if (!text.isEmpty() && told.insert(text).second) FEHLERBOX(nullptr, S("Fehler"), text);
  return text;
}

void holdStandingChanges() {
  xbase::writeGuard = {heldBy, packWaits, heldTableClosed};
  os::entryHold = [](const QString& name) { return heldEntry(name); };
}

} // namespace qv::tables
