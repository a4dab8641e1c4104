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
// its identity. The rest of the table is used as always. A journal a run
// still holds under its mark is at work, not standing.
#include "tables/journalparts.h"

#include "platform/base/text.h"
#include "settings/messages.h"
#include "tables/changejournal.h"

#include <set>

namespace qv::tables {

namespace {

// A standing change as a box names it (its name, file and owner), and its record steps.
using Standing = std::pair<QString, std::vector<NotedRecord>>;

// The change notes with record steps that stand at the note of the table in folder.
std::vector<Standing> standingAt(const QString& folder, const QString& table, xbase::Table* t) {
  std::vector<Standing> out;
  // The tables whose changes are noted (nothing else is opened for the others).
  const os::Folder anchor = table == u"DEVUDAZI" || table == u"PRUEFER" ? os::Folder::open(folder) : os::Folder();
  for (ReadJournal& r : readSite(anchor, changeNotePath(folder, table), t))
    if (r.state == ReadJournal::State::Read && !r.content.records.empty() && os::besideMarkFree(r.fd.get()))
      out.emplace_back(S("»") + base::oneLineAsWritten(r.content.what).left(80) + S("« (Datei ") + r.path + S(", Eigentümer ") + ownerName(r.named.uid) + u')',
                       std::move(r.content.records));
  return out;
}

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

} // namespace

QString heldBy(const xbase::Table& t, quint32 recno, QByteArrayView old) {
  std::any& cache = t.guardCache().second;
  const QFileInfo file(t.path());
  if (!cache.has_value()) cache = standingAt(file.absolutePath() + u'/', file.completeBaseName().toUpper(), const_cast<xbase::Table*>(&t));
  for (const auto& [change, steps] : *std::any_cast<std::vector<Standing>>(&cache))
    if (std::ranges::any_of(steps, [&, ranges = fieldRanges(t)](const NotedRecord& s) { return names(s, recno, old, t, ranges); })) {
      const QString text = S("Der Satz ") + QString::number(recno) + S(" der Tabelle ") + file.fileName() + S(" gehört zur unterbrochenen Änderung ") +
                           change + S(", die noch nicht abgeschlossen ist; bis dahin wird er nicht verändert.") + kHeldTail;
      static std::set<QString> told;  // each record's box once a run: a road that puts field by field asks at each
      if (told.insert(text).second) FEHLERBOX(nullptr, S("Fehler"), text);
      return text;
    }
  return QString();
}

QString renumberingWaits(const xbase::Table& t) {
  const QFileInfo file(t.path());
  const QString table = file.completeBaseName().toUpper();
  const std::vector<Standing> standing = standingAt(file.absolutePath() + u'/', table, const_cast<xbase::Table*>(&t));
  if (standing.empty()) return QString();
  return S("Die Tabelle ") + table + S(" wird nicht gepackt, sortiert oder neu durchnummeriert, solange die unterbrochene Änderung ") +
         standing.front().first + S(" besteht (sie nennt Sätze bei ihrer Nummer); das geschieht, sobald sie abgeschlossen ist.") + kHeldTail;
}

void holdStandingChanges() {
  xbase::setWriteGuard({heldBy, renumberingWaits});
}

} // namespace qv::tables
