#include "tools/archiv.h"

#include "dialogs/warte_wnd.h"
#include "grading/passdecision.h"
#include "grading/storedfigures.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "records/tablescope.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "shell/shellwindow.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/tabledriver.h"
#include "weights/tasktable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QScopedValueRollback>
#include <QSysInfo>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");

QString withSlash(const QString& folder) {
  QString f = folder.trimmed();
  if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(u'\\')) f += u'/';
  return f;
}

const QString kIncomplete = QStringLiteral("_unvollstaendig");

// The mark of a run in the data folder: made before its archive folder,
// named by the run's date and time (its token, the private proof, stands in
// the mark and the user's record, never in a name others read), and removed
// by the note that takes the archived examinees out of the working data. So
// the note decides for both: a run stopped before its note leaves the mark
// (its archive folder is a partial copy of examinees still in the working
// data), one stopped after it leaves no mark once the note is applied (its
// folder holds the only copy of them).
const QString kRunMarkHead = QStringLiteral("AUSLAGERUNG_"), kRunMarkTail = QStringLiteral(".LAUF");
QString runMarkName(const QDateTime& started) {
  return kRunMarkHead + started.toString(QStringLiteral("yyyyMMdd_hhmmss")) + kRunMarkTail;
}
bool isRunMarkName(const QString& name) { return name.startsWith(kRunMarkHead) && name.endsWith(kRunMarkTail); }

// The tokens of the archive runs at work in this process.
QSet<QByteArray>& liveRuns() {
  static QSet<QByteArray> runs;
  return runs;
}

// Makes the run's mark name in the held data folder: its name announced
// before it exists, its identity recorded before its first byte (an empty
// mark under a name the record announced or holds is a leftover too).
bool makeRunMark(const os::Folder& data, const QByteArray& name, const QByteArray& token) {
  if (!xbase::detail::countWriteForTests()) return false;
  // What a failed step left is undone; the caller's box names the failure
  // that stopped the run, whatever the undoing met.
  const auto failed = [](int why, const std::function<void()>& undo) {
    undo();
    os::setLastErrorCode(why);
    return false;
  };
  // The private record's writes tell their cause by errno (cleared first, so
  // that an earlier call's cause is not named for theirs).
  const auto recordCause = [] { return os::errorCodeFromErrno(errno != 0 ? errno : EIO); };
  errno = 0;
  if (!os::recordIntent(token, data.shownOf(name))) return failed(recordCause(), [] {});
  os::UniqueFd fd(data.openFile(name, O_RDWR | O_CREAT | O_EXCL, 0600));
  if (!fd.valid()) return failed(os::lastErrorCode(), [&] { os::forgetOwnWork(token, data.shownOf(name)); });
  os::detail::workingNameMade("mark");
  const auto removeMark = [&] { os::removeOwnLeftover(data, name, token); };
  errno = 0;
  if (!os::recordOwnWork(token, data.shownOf(name), fd.get())) return failed(recordCause(), removeMark);
  // The table layer's write and the sync tell their cause by errno.
  if (!xbase::detail::pwriteAll(fd.get(), os::markText(token), 0) || ::fsync(fd.get()) != 0)
    return failed(os::errorCodeFromErrno(errno), removeMark);
  return true;
}

// The archive folder of one ended run: its incomplete folder removed (its
// examinees never left the working data) or given its final name (they did),
// its mark and record dropped. The box text for the user, empty when there
// was nothing to tell.
QString settleRun(const QByteArray& token, const QString& mark, const QString& folder) {
  // A note of the working data still standing decides later: nothing here.
  const QString dataFolder = mark.isEmpty() ? G().GCDATENPFAD : QFileInfo(mark).absolutePath() + u'/';
  if (tables::changeNoted(dataFolder, QStringLiteral("DEVUDAZI"))) return QString();
  // The mark and the archive folder are acted on in the folders that hold
  // them, each opened once here.
  QByteArray markName, name;
  const os::Folder markHolder = mark.isEmpty() ? os::Folder() : os::Folder::openParent(mark, &markName);
  const os::UniqueFd markFd(markHolder.valid() ? markHolder.openFile(markName, O_RDONLY) : -1);
  const bool markStands = markHolder.valid() && markHolder.has(markName);
  // Only a mark the record proves says the note was never written: anything
  // else keeps the folder (at worst a copy too many, never one too few). An
  // empty mark under the name the run announced is a run stopped right
  // after it made its mark, before anything else.
  const bool committed =
      !(markFd.valid() && (os::provenOwnWork(markFd.get(), mark, token) ||
                           (os::recordHoldsIntent(token, mark) && os::emptyReservation(markFd.get()))));
  QString told;
  bool done = true;
  if (!folder.isEmpty()) {
    const bool incomplete = folder.endsWith(kIncomplete);
    const QString finalName = incomplete ? folder.chopped(kIncomplete.size()) : folder;
    const os::Folder within = os::Folder::openParent(folder, &name);
    const QByteArray finalEntry = incomplete ? name.chopped(kIncomplete.size()) : name;
    if (!committed) {
      switch (within.valid() ? os::removeOwnLeftover(within, name, token) : os::Leftover::Gone) {
        case os::Leftover::Removed:
          told = S("Eine abgebrochene Auslagerung hatte den Ordner") + kCrLf + folder + kCrLf +
                 S("unvollständig hinterlassen. Er wurde entfernt; seine Prüflinge stehen weiter im Datenbestand.");
          break;
        case os::Leftover::Gone: case os::Leftover::NotProven: break;
        default:
          done = false;
          told = S("Eine abgebrochene Auslagerung hat den Ordner") + kCrLf + folder + kCrLf +
                 S("unvollständig hinterlassen; er konnte nicht entfernt werden. Seine Prüflinge stehen weiter im "
                   "Datenbestand: bitte entfernen Sie den Ordner.");
      }
    } else {
      os::Folder at = within.valid() ? within.folder(name) : os::Folder();
      if (os::provenOwnFolder(at, token)) {
        if (incomplete) {
          if (xbase::detail::countWriteForTests() && within.renameNoReplace(name, within, finalEntry, &at.ident())) {
            os::renameOwnWork(token, folder, finalName);
            told = S("Eine abgebrochene Auslagerung ist abgeschlossen: ihre Prüflinge wurden aus dem Datenbestand "
                     "entfernt, der Archiv-Ordner") + kCrLf + folder + kCrLf + S("heißt jetzt") + kCrLf + finalName;
          } else {
            done = false;
            told = S("Eine abgebrochene Auslagerung ist abgeschlossen: ihre Prüflinge wurden aus dem Datenbestand "
                     "entfernt und stehen vollständig im Archiv-Ordner") + kCrLf + folder + kCrLf +
                   S("Er konnte nicht in") + kCrLf + finalName + kCrLf + S("umbenannt werden.");
          }
        }
      } else {
        // Renamed before the program stopped: the record still names it by its incomplete name.
        at = incomplete && within.valid() ? within.folder(finalEntry) : os::Folder();
        if (!at.valid() || !os::provenOwnWork(at.fd(), folder, token)) at = os::Folder();
      }
      if (at.valid() && done) {
        if (xbase::detail::countWriteForTests()) os::dropMarkAt(at.fd(), os::kFolderMark);
        else done = false;
      }
    }
  }
  if (done && markStands && !committed) done = os::removeOwnLeftover(markHolder, markName, token) == os::Leftover::Removed;
  if (done && !xbase::detail::writesStoppedForTests()) os::forgetOwnWork(token);
  return told;
}

// Whether the files open as a and b hold the same bytes.
bool sameBytes(int a, int b) {
  struct stat sa {}, sb {};
  return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_size == sb.st_size &&
         xbase::detail::preadAll(a, 0, sa.st_size) == xbase::detail::preadAll(b, 0, sb.st_size);
}

// One run: the working table (held exclusively), the archive table and the
// protocol body with its counters; the data folder and the run's archive
// folder, held for the run.
class Archiver {
public:
  Archiver(desktop::Window* owner, xbase::Table& work, xbase::Table& archive, const os::Folder& data,
           const os::Folder& run)
      : owner_(owner), w_(work), a_(archive), data_(data), run_(run) {}

  // Appends, writes and reads back the record; true when the archive copy
  // equals the working record field by field, memo included.
  bool copyRecord() {
    cutNote_ = false;
    // A note is copied only whole: its stored length is known before the copy.
    const QVector<xbase::FieldDef> fields = a_.fields();
    QVector<std::optional<qint64>> stored(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
      const int from = w_.fieldIndex(fields[i].name);
      if (from < 0 || !xbase::isMemoType(fields[i].type)) continue;
      stored[i] = w_.memoStoredLength(from);
      if (!stored[i]) {
        cutNote_ = true;
        return false;
      }
    }
    // The copy is filled in memory and appended whole: the archive never holds a half record.
    const bool appended = a_.appendWith([&](xbase::Table& r) {
      for (int i = 0; i < fields.size(); ++i) {
        const int from = w_.fieldIndex(fields[i].name);
        if (from >= 0 && !r.put(i, w_.get(from))) return false;
      }
      return true;
    });
    if (!appended) return false;
    const quint32 at = a_.recNo();
    if (!a_.goTo(at)) return discard(at);
    for (int i = 0; i < fields.size(); ++i) {
      const int from = w_.fieldIndex(fields[i].name);
      if (from >= 0 && a_.get(i) != w_.get(from)) return discard(at);
      // A note read back must be as long as the one stored, not only equal to a second read of it.
      if (stored[i] && a_.memoStoredLength(i) != stored[i]) return discard(at);
    }
    return true;
  }

  void archive(quint32 recno) {
    const QString name = w_.getString(QStringLiteral("NAME")).trimmed();
    const QString avnr = w_.getString(QStringLiteral("AVNR")).trimmed();
    const QString wh = w_.getString(QStringLiteral("WH"));
    if (!copyRecord()) {
      const QString text = S("Der Datensatz ") + QString::number(recno) + S(" vom Prüfling ") + name +
                           (cutNote_ ? S(": seine Notiz kann nicht vollständig aus der Memo-Datei gelesen werden (sie "
                                         "hat dort kein Ende, oder die Datei ist beschädigt). Er wird nicht ausgelagert "
                                         "und bleibt erhalten.")
                                     : S(" konnte nicht vollständig in die Archiv-Datei geschrieben werden und bleibt erhalten."));
      body += kCrLf + text + kCrLf;
      desktop::infoBox(desktop::widgetOf(owner_), S("Problem"), text);
      return;
    }
    ++records;
    body += kCrLf + S("Der Datensatz >") + QString::number(recno) + S("< vom Prüfling ") + name + S(" mit AVNr. ") +
            avnr + u'(' + w_.getString(QStringLiteral("JAHR")) + S(")(") + w_.getString(QStringLiteral("JAHR_G")) +
            S(") ") + (wh.trimmed().isEmpty() ? QString() : S("WH >") + wh.right(1) + wh.left(1)) + u' ' +
            (w_.getLogical(QStringLiteral("OK")) ? S("OK") : QString()) + S(" TInd > ") +
            w_.getString(QStringLiteral("TINDEX")) + S("< wurde kopiert, suche Tabellen") + kCrLf;
    int found = 0;
    for (const TableOf& table : tablesOfRecord()) {
      if (!moveTable(table.source, table.file, name)) continue;
      moved_.insert(table.source + table.file);
      ++found;
      ++(table.first ? tables1 : tables2);
    }
    body += found > 0 ? QString::number(found) + S(" Tabellen gefunden.") + kCrLf : S("keine Tabellen gefunden.") + kCrLf;
    // The working record and the sources of its tables go later, together
    // with every other examinee's, as one noted change (leaveWorkingData).
    leaving_.push_back(recno);
  }

  // The working records archived and their task tables' sources go as one
  // noted change, once the archive is complete: a program stopped before
  // leaves every examinee in the working data (the archive folder stays
  // marked incomplete), one stopped after leaves the note that the next
  // holder of the table applies; no examinee is in both for good.
  // finish runs after the note is written and before it is applied (the
  // archive folder takes its final name); false from it applies nothing.
  bool leaveWorkingData(const QString& what, const QString& runMark, const std::function<bool()>& finish, QString* why) {
    const QString base = G().GCDATENPFAD;
    tables::ChangeNote note(base, QStringLiteral("DEVUDAZI"), what);
    QByteArray before, after;
    for (quint32 r : leaving_) {
      if (!w_.goTo(r) || w_.eof()) continue;
      if (!w_.stageUpdate([](xbase::Table& t) { return t.deleteRecord(); }, &before, &after)) {
        *why = w_.lastError();
        return false;
      }
      note.change(r, before, after);
    }
    for (const QString& source : moved_)
      if (source.startsWith(base)) note.move(source.mid(base.size()), QString());
    // The run's mark goes with the working records, as the note's last step:
    // once it is gone, the archive folder holds them.
    note.move(runMark.mid(base.size()), QString());
    if (!note.write(w_, why)) return false;
    if (!finish()) {
      // The archive stays under its incomplete name: the working data stay
      // (a program stopped here leaves the note, and the next holder applies it).
      note.discard();
      return false;
    }
    return note.apply(w_) == tables::ChangeOutcome::Applied;
  }

  // The working copies of the task tables of the records (a batch of
  // examinees) announced in one write before the first of them is made; a
  // copy the batch does not make after all is forgotten with the next write.
  void announceCopies(const std::vector<quint32>& records) {
    QStringList targets;
    for (quint32 r : records) {
      if (!w_.goTo(r) || w_.deleted()) continue;
      for (const TableOf& table : tablesOfRecord())
        if (const Held& held = heldFor(table.source); held.into.valid())
          targets << held.into.shownOf(QFile::encodeName(table.file));
    }
    targets.removeDuplicates();  // attempts of one examinee share their tables
    if (targets.isEmpty()) copies_.dropUntakenCopies();
    else copies_.announceCopies(targets);
  }

  QString summary() const {
    return lastFailure + S("Es wurden ") + QString::number(records) + S(" Prüflings-Datensätze ausgelagert.") + kCrLf +
           S("Es wurden ") + QString::number(tables1) + S(" zugehörige Teil1-Tabellen ausgelagert.") + kCrLf +
           S("Es wurden ") + QString::number(tables2) + S(" zugehörige Teil2-Tabellen ausgelagert.");
  }

  QString body, lastFailure;
  int records = 0, tables1 = 0, tables2 = 0;

private:
  bool cutNote_ = false;  // the last copyRecord met a note it cannot read whole
  // A task table of the current working record still to be archived: its
  // source folder, its file and whether it is of part 1.
  struct TableOf {
    QString source, file;
    bool first;
  };
  // The task tables of the record's own trade (BERUF), not of the program's
  // current one: the record leaves the table, so tables left behind in
  // another trade's folder would belong to no examinee any more. The rule
  // handed down keeps tables of other trades in place; here they go with
  // their record, into the same trade folder under the archive.
  std::vector<TableOf> tablesOfRecord() {
    std::vector<TableOf> out;
    const QString trade = w_.getString(QStringLiteral("BERUF")).trimmed();
    const QString part =
        records::tableNamePart(w_.getString(QStringLiteral("NAME")).trimmed(), w_.getString(QStringLiteral("AVNR")).trimmed());
    for (const QString& digit : {QStringLiteral("1"), QStringLiteral("2")}) {
      const QString period = w_.getString(digit == u"1" ? QStringLiteral("JAHR") : QStringLiteral("JAHR_G")).trimmed();
      if (period.isEmpty()) continue;
      const QString source = records::tableFolder(period, QString(), trade);
      for (const QString& file : index_.tablesOf(digit, period, part, QString(), trade))
        // Attempts of one examinee share the name part: a table goes with the first of them.
        if (!moved_.contains(source + file)) out.push_back({source, file, digit == u"1"});
    }
    return out;
  }
  // A source folder below the held data folder and the same folder below the
  // run's archive folder (made there), each opened once for the run.
  struct Held {
    os::Folder from, into;
  };
  const Held& heldFor(const QString& source) {
    auto it = held_.find(source);
    if (it == held_.end() || !it->second.into.valid()) {
      const QString relative = source.mid(G().GCDATENPFAD.size());
      Held h;
      h.from = relative.isEmpty() ? os::Folder() : data_.below(relative);
      h.into = h.from.valid() ? run_.below(relative, true) : os::Folder();
      it = held_.insert_or_assign(source, std::move(h)).first;
    }
    return it->second;
  }
  bool discard(quint32 at) {
    if (a_.goTo(at)) a_.deleteRecord();
    return false;
  }
  // Copy, compare the copy with its source, then erase the source. True when
  // the copy is in the archive (also when the source could not be erased).
  // The table is copied from its folder below the held data folder into the
  // same folder below the run's archive folder (made there, never over
  // anything), compared and, when it differs, removed there.
  bool moveTable(const QString& source, const QString& file, const QString& name) {
    const Held& held = heldFor(source);
    const os::Folder &from = held.from, &into = held.into;
    const QByteArray entry = QFile::encodeName(file);
    bool copied = false;
    if (from.valid() && into.valid() && !into.has(entry)) {
      // The working copy beside the target is recorded while it is written
      // (announced with its batch).
      const QScopedValueRollback recorded(os::copyRecord, &copies_);
      copied = os::copyFileBetween(from.fd(), file, into.fd(), file, from.shownOf(entry), into.shownOf(entry),
                                   into.onDataPath())
                   .ok;
    }
    const os::UniqueFd original(from.valid() ? from.openFile(entry, O_RDONLY) : -1),
        copy(copied ? into.openFile(entry, O_RDONLY) : -1);
    if (!sameBytes(original.get(), copy.get())) {
      os::trust::Ident id;
      if (copy.valid() && os::trust::identOf(copy.get(), id)) into.remove(entry, id);
      const QString text = S("Die Tabelle") + kCrLf + file + kCrLf + S("vom Prüfling") + name + kCrLf +
                           S("konnte nicht kopiert werden!");
      body += text + kCrLf;
      lastFailure = text;
      desktop::infoBox(desktop::widgetOf(owner_), S("Problem"), text);
      return false;
    }
    body += S("Tabelle ") + source + file + S(" wurde kopiert und im Stammordner gelöscht") + kCrLf;
    return true;
  }

  desktop::Window* owner_;
  xbase::Table& w_;
  xbase::Table& a_;
  const os::Folder& data_;
  const os::Folder& run_;
  records::TaskTableIndex index_;
  std::map<QString, Held> held_;  // by source folder
  os::OwnWork copies_;  // the working copies of the task tables
  QSet<QString> moved_;  // source paths already in the archive (the index keeps its listings)
  std::vector<quint32> leaving_;  // working records archived, in record order
};

} // namespace

QStringList settleStoppedArchives(desktop::Window* owner) {
  // The runs by their token: the mark in the data folder and the archive
  // folder. A mark the start found gone (removed by the applied note) may
  // have left the record already; the folder's entry stays until settled.
  struct Found {
    std::optional<os::OwnWorkEntry> mark, folder;
  };
  std::map<QByteArray, Found> runs;
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) {
    const QString name = QFileInfo(e.path).fileName();
    if (isRunMarkName(name)) runs[e.token].mark = e;
    else if (name.contains(S("_QVAuslagerung_Abschluss_bis_"))) runs[e.token].folder = e;
  }
  QStringList told;
  for (const auto& [token, run] : runs) {
    const os::OwnWorkEntry& entry = run.mark ? *run.mark : *run.folder;
    if (liveRuns().contains(token)) continue;
    // A run of this process that is not at work has ended; any other only
    // when its process is known to be gone.
    const bool thisProcess = entry.host == QSysInfo::machineHostName() && entry.pid == qint64(::getpid());
    if (!thisProcess && os::runMayLive(entry)) continue;
    // Without the mark's entry its data folder is the one in use (the mark
    // is gone: the note removed it as its last step).
    if (!run.mark && G().GCDATENPFAD.isEmpty()) continue;
    const QString mark = run.mark ? run.mark->path : QString();
    const QString text = settleRun(token, mark, run.folder ? run.folder->path : QString());
    if (text.isEmpty()) continue;
    told << text;
    desktop::infoBox(desktop::widgetOf(owner), S("Hinweis"), text);
  }
  return told;
}

bool archiveQualifies(bool passed, const QString& jahrG, const QString& limit) {
  const QString period = jahrG.trimmed();
  return passed && !period.isEmpty() && period <= limit;
}

std::vector<ArchiveCandidate> archiveSelection(xbase::Table& t, const QString& limit) {
  std::vector<ArchiveCandidate> out;
  const int jahrG = t.fieldIndex(QStringLiteral("JAHR_G")), ok = t.fieldIndex(QStringLiteral("OK")),
            name = t.fieldIndex(QStringLiteral("NAME")), avnr = t.fieldIndex(QStringLiteral("AVNR"));
  // Each weighting table read once for the run, and quietly: a record whose
  // table of today is missing is judged by its stored figures, and named.
  grading::GradingContext context = grading::GradingContext::fromGlobals();
  context.weights = grading::quietWeightSource(std::make_shared<grading::CachedWeightSource>());
  const grading::VerdictFields fields(t);
  const quint32 count = t.recCount();
  for (quint32 r = 1; r <= count; ++r) {
    if (!t.goTo(r) || t.deleted() || !archiveQualifies(true, t.getString(jahrG), limit)) continue;
    const grading::StoredVerdict v = fields.verdict(fields.recordContext(context, t), t);
    ArchiveCandidate c;
    c.recNo = r;
    c.passed = v.passed;
    c.storedOk = t.getLogical(ok);
    c.missingTable = grading::missingTodayTable(fields.recordContext(context, t), t);
    if (c.passed != c.storedOk) {
      const QString today = v.passed  ? S("heute bestanden: wird ausgelagert")
                            : v.today() ? S("heute nicht bestanden: bleibt im Datenbestand")
                            : S("heute keine Entscheidung über das Bestehen (") +
                                  (v.missing == grading::NoVerdict::Incomplete ? S("Teil 2 nicht kpl. erfasst")
                                                                               : S("Punktesumme Teil 2 fehlt")) +
                                  S("): bleibt im Datenbestand");
      c.note = S("Der Datensatz >") + QString::number(r) + S("< vom Prüfling ") + t.getString(name).trimmed() +
               S(" mit AVNr. ") + t.getString(avnr).trimmed() + S(" ist gespeichert als ") +
               (c.storedOk ? S("bestanden") : S("nicht bestanden")) + S(", ") + today + u'.';
    }
    out.push_back(std::move(c));
  }
  return out;
}

QString FOLDER(desktop::Window* owner, const QString& start) {
  const QString from = start.isEmpty() ? G().GCIMEXPORTPFAD : start;
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Folder;
  request.caption = S("Export-Pfad für die Prüflinge auswählen");
  request.directory = from;
  const QString chosen = withSlash(desktop::interaction().file(desktop::widgetOf(owner), request));
  if (chosen.isEmpty()) return QString();
  G().GCIMEXPORTPFAD = chosen;
  if (chosen != from) SAVEREG_HKCU(QStringLiteral("ImExportPath"), chosen);
  return chosen;
}

ArchiveRun PSHDELFINISH(desktop::Window* owner, const QString& period, ExamineeListOwner* listOwner,
                        const std::function<void(bool)>& setControls, bool& busy) {
  QWidget* w = desktop::widgetOf(owner);
  ArchiveRun out;
  const int newest = base::today().year() - 2;
  if (period.left(4).toInt() >= newest) {
    desktop::infoBox(w, S("Das geht nicht !"),
                     S("Die letzten 2 Jahre können hier nicht ausgelagert werden!Wählen Sie einen Zeitraum unter >") +
                         QString::number(newest));
    out.tooRecent = true;
    return out;
  }
  setControls(false);
  auto end = [&] {
    setControls(true);
    return out;
  };
  if (!desktop::askYesNo(
          w, S("Sicherheits-Anfrage"),
          S("Sie haben eine Methode gewählt, die alle -mit Bestandenen- makierten Prüflinge und deren verbundene "
            "Datensätze bis einschließlich ") +
              period + S(" auslagert und löscht\r\n\r\nDie Prüflinge und die zugehörigen Tabellen der Prüflinge werden "
                         "in einen zusätzlichen Unter-Ordner im voreingestellten Sicherungspfad kopiert.\r\n\r\n"
                         "Der zusätzliche Unter-Ordner enthält das ANSI-Datum und die Uhrzeit(HHMMss).\r\n\r\n"
                         "Möchten Sie den Vorgang jetzt durchführen ?")))
    return end();
  const QString base = FOLDER(owner);
  if (base.isEmpty()) {
    desktop::infoBox(w, S("Problem"), S("kein gültiges Unterverzeichnis gewählt, Abbruch"));
    return end();
  }
  // The table is held exclusively for the whole run: without it nothing changes.
  if (!OPENDB(QStringLiteral("DEVUDAZI"), false)) {
    desktop::infoBox(w, S("Problem"), S("Die Datei DEVUDAZI konnte nicht geöffnet werden!"));
    return end();
  }
  records::CloseSlot closeWork(G().GODEVUDAZI);
  xbase::Table& t = *G().GODEVUDAZI;
  // What an earlier run that did not end left is settled first: its
  // examinees stand in the working data or in its archive, and once only.
  settleStoppedArchives(owner);
  // The run's record: its mark and its archive folder, kept for the next
  // run unless this one settles both itself.
  os::OwnWork work;
  bool settled = false;
  struct Live {
    os::OwnWork& work;
    const bool& settled;
    Live(os::OwnWork& w, const bool& s) : work(w), settled(s) { liveRuns().insert(work.token()); }
    ~Live() {
      if (!settled) work.keep();
      liveRuns().remove(work.token());
    }
  } live(work, settled);
  const QDateTime now = base::now();
  const QString finalFolder = base + now.toString(QStringLiteral("yyyyMMdd_hhmmss")) + S("_QVAuslagerung_Abschluss_bis_") +
                             fileNamePart(period) + u'/';
  // Built under a name that says it is incomplete, and given its final name
  // only once every examinee and table is in it.
  out.folder = finalFolder.chopped(1) + kIncomplete + u'/';
  // The run's mark first, then its own new folder (never one that stands),
  // each in the folder that holds it, opened once for the run.
  const QString runMark = G().GCDATENPFAD + runMarkName(now);
  const os::Folder dataFolder = os::Folder::open(G().GCDATENPFAD), exportFolder = os::Folder::open(base);
  const QByteArray markName = QFile::encodeName(runMarkName(now));
  const QByteArray finalName = QFile::encodeName(QFileInfo(finalFolder.chopped(1)).fileName()),
                   runName = finalName + QFile::encodeName(kIncomplete);
  os::Folder runFolder;
  const bool placed = dataFolder.valid() && exportFolder.valid() && !exportFolder.has(finalName);
  bool made = placed && makeRunMark(dataFolder, markName, work.token());
  if (placed && !made && !xbase::detail::writesStoppedForTests()) {
    // The mark could not be made: that is what stopped the run, whatever
    // the export folder holds. A name taken (by a file the run did not
    // make) is named as such.
    const int why = os::lastErrorCode();
    desktop::infoBox(w, S("Problem"),
                     S("Die Laufmarke der Auslagerung") + kCrLf + runMark + kCrLf +
                         (dataFolder.has(markName) ? S("kann nicht angelegt werden: unter diesem Namen steht im "
                                                       "Datenpfad bereits eine Datei.")
                                                   : S("kann nicht angelegt werden: ") + dosErrorText(why)) +
                         kCrLf + S("Es wurde nichts ausgelagert, Abbruch"));
    return end();
  }
  if (made) {
    if (xbase::detail::countWriteForTests())
      runFolder = os::makeOwnFolder(exportFolder, runName, os::newFolderMode(), work.token());
    made = runFolder.valid();
    if (!made && !xbase::detail::writesStoppedForTests())
      settled = os::removeOwnLeftover(dataFolder, markName, work.token()) == os::Leftover::Removed;
  }
  if (!made) {
    desktop::infoBox(w, S("Problem"), S("kann Zielpfad") + out.folder + S("nicht generieren, Abbruch"));
    return end();
  }
  const QByteArray protocolName = QByteArrayLiteral("Prot_QVAuslagern_Bestanden.txt");
  out.protocol = out.folder + QFile::decodeName(protocolName);
  const QString header = S("Protokoll zur Auslagerung bestandener Datensätze der Prüflingsdatenbank") + kCrLf +
                         now.toString(QStringLiteral("dd.MM.yyyy")) + S(" Zeit:") +
                         now.toString(QStringLiteral("hh:mm:ss")) + kCrLf + S("Zielordner: ") + finalFolder + kCrLf +
                         S("Ziel-Datei:") + S("DEVUDAZI.DBF") + kCrLf + kCrLf;
  // The protocol and the archive table are made in the run's own folder and
  // written through their descriptors, whatever becomes of its name.
  WriteStream protocol;
  if (!protocol.open(owner, runFolder, protocolName) || !protocol.write(owner, header))
    desktop::infoBox(w, S("Problem"), S("Protokoll-Datei konnte nicht erzeugt werden !"));
  QString error;
  auto archive = xbase::Table::createIn(runFolder, S("DEVUDAZI"), t.fields(), {defaultXbaseDriver(), true, false}, &error,
                                        base::CodePage::Oem850);
  if (!archive) {
    desktop::infoBox(w, S("Problem"), S("Die Datei konnte nicht erzeugt werden !") + kCrLf + error);
    return end();
  }
  out.ran = true;

  // The records of each time index, in record order, and the records that
  // qualify by today's verdict (each archives its chain); a record whose
  // stored OK says otherwise is named in the protocol.
  std::map<QString, std::vector<quint32>> chains;
  const int tindex = t.fieldIndex(QStringLiteral("TINDEX")), name = t.fieldIndex(QStringLiteral("NAME"));
  const quint32 count = t.recCount();
  for (quint32 r = 1; r <= count; ++r)
    if (t.goTo(r) && !t.deleted() && !t.getString(tindex).trimmed().isEmpty()) chains[t.getString(tindex)].push_back(r);
  std::vector<quint32> qualified;
  QStringList heldNames;  // the examinees a change left standing holds
  QString differing;
  // The records taken by their stored figures (today's table missing): the
  // protocol names the table where each leaves.
  std::map<quint32, QString> withoutTable;
  for (const ArchiveCandidate& c : archiveSelection(t, period)) {
    if (!c.note.isEmpty()) differing += c.note + kCrLf;
    if (c.passed && !c.missingTable.isEmpty()) withoutTable[c.recNo] = c.missingTable;
    if (c.passed && t.goTo(c.recNo) && !t.getString(tindex).trimmed().isEmpty()) qualified.push_back(c.recNo);
  }

  Archiver run(owner, t, *archive, dataFolder, runFolder);
  if (!differing.isEmpty())
    run.body += kCrLf + S("Ausgelagert wird nach der heutigen Berechnung des Bestehens, nicht nach dem gespeicherten "
                          "Kennzeichen OK:") +
                kCrLf + differing;
  {
    WarteGuard wait(owner, S("Prüflinge auslagern\r\nbitte warten !"));
    // A cancel left over from an earlier run never cuts this one short.
    G().GLABBRUCH = false;
    busy = true;
    // The copies of the task tables of a batch of examinees are announced in
    // one write of the run's record before the first of them is made.
    constexpr size_t kBatchExaminees = 64;
    for (size_t i = 0; i < qualified.size(); ++i) {
      desktop::pumpEvents();
      if (G().GLABBRUCH) {
        out.cancelled = true;
        break;
      }
      if (i % kBatchExaminees == 0) {
        std::vector<quint32> batch;
        for (size_t k = i; k < std::min(qualified.size(), i + kBatchExaminees); ++k)
          if (t.goTo(qualified[k])) {
            const auto chain = chains.find(t.getString(tindex));
            if (chain != chains.end()) batch.insert(batch.end(), chain->second.begin(), chain->second.end());
          }
        run.announceCopies(batch);
      }
      const quint32 r = qualified[i];
      if (!t.goTo(r) || t.deleted()) continue;
      const QString key = t.getString(tindex);
      auto chain = chains.find(key);
      if (key.trimmed().isEmpty() || chain == chains.end()) continue;
      const std::vector<quint32> members = chain->second;
      // A chain a change left standing holds stays whole in the working
      // data (the guard's box names the change); the rest leaves as always.
      if (std::ranges::any_of(members, [&t](quint32 m) { return !t.writeRefused(m).isEmpty(); })) {
        for (quint32 m : members)
          if (t.goTo(m)) heldNames << t.getString(name).trimmed();
        continue;
      }
      if (members.size() > 1) {
        auto next = std::next(chain);
        QString after;
        if (next != chains.end() && t.goTo(next->second.front())) after = t.getString(name).trimmed();
        desktop::infoBox(w, S("Alist"), QString::number(members.size()) + kCrLf + after);
        run.body += kCrLf + S("V**************V") + kCrLf;
      }
      for (quint32 m : members) {
        if (!t.goTo(m) || t.deleted()) continue;
        const int before = run.records;
        run.archive(m);
        if (const auto missing = withoutTable.find(m); missing != withoutTable.end() && run.records > before)
          run.body += S("Die Wichtungs-Datei ") + missing->second +
                      S(" von heute fehlt: das Bestehen ist nach den gespeicherten Werten beurteilt.") + kCrLf;
      }
      if (members.size() > 1) run.body += kCrLf + S("=**************=") + kCrLf;
    }
    busy = false;
    if (!heldNames.isEmpty()) {
      const QString held = S("Nicht ausgelagert, da sie zu einer unterbrochenen Änderung gehören, die noch nicht abgeschlossen ist: ") +
                           heldNames.join(S(", "));
      run.body += kCrLf + held + kCrLf;
      desktop::infoBox(w, S("Hinweis"), held);
    }
    archive->close();
    // The archive complete under its final name, then the working data leave.
    // The note of the working data's part is written first, then the
    // archive takes its final name, then the note is applied: a program
    // stopped between leaves the note, which the next holder applies (the
    // archive is complete; its protocol line names both names of its folder).
    QString why;
    bool renamed = false;
    const QString what = S("Auslagerung nach ") + finalFolder + S(" (bis zur Umbenennung: ") + out.folder + u')';
    const bool left = run.leaveWorkingData(what, runMark, [&] {
      renamed = xbase::detail::countWriteForTests() &&
                exportFolder.renameNoReplace(runName, exportFolder, finalName, &runFolder.ident());
      if (renamed) work.rename(out.folder.chopped(1), finalFolder.chopped(1));
      return renamed;
    }, &why);
    if (left && renamed && xbase::detail::countWriteForTests()) {
      // Complete and out of the working data: the folder is no working folder any more.
      os::dropMarkAt(runFolder.fd(), os::kFolderMark);
      settled = true;
    }
    if (renamed) {
      out.folder = finalFolder;
      out.protocol = out.folder + QFile::decodeName(protocolName);
    }
    if (!renamed && why.isEmpty())
      why = S("Der Archiv-Ordner ") + out.folder + S(" konnte nicht in ") + finalFolder + S(" umbenannt werden.");
    else if (!left && why.isEmpty())
      why = tables::kChangeFinishedLater;
    if (!why.isEmpty()) {
      run.lastFailure = why + kCrLf;
      const QString stays = S("Die ausgelagerten Prüflinge wurden nicht aus dem Datenbestand entfernt:") + kCrLf + why;
      // The table lines above say what was to leave the working data; the
      // protocol says that it stayed.
      run.body += kCrLf + stays + kCrLf;
      desktop::infoBox(w, S("Problem"), stays);
    } else if (run.records > 0 && !t.pack()) {
      desktop::infoBox(w, S("Problem"), S("Die Prüflingsdatenbank konnte nicht gepackt werden:") + kCrLf + t.lastError());
    }
  }
  archive->close();
  DATABASECLOSE();
  out.records = run.records;
  out.tables1 = run.tables1;
  out.tables2 = run.tables2;
  if (out.records > 0) {
    if (ShellServices* shell = SHELLSERVICES(owner)) shell->REINDEX(false);
    if (listOwner) listOwner->SETUP(true, std::nullopt, std::nullopt, listOwner->QVTEIL(), false);
  }
  const QString summary = run.summary();
  if (protocol.write(owner, run.body + kCrLf + summary + kCrLf) && protocol.close(owner))
    desktop::infoBox(w, S("Fertig"), summary);
  else
    desktop::infoBox(w, S("Problem"), S("Protokoll konnte nicht erzeugt werden !") + kCrLf + lastWriteFailure());
  setControls(true);
  if (os::isFilePath(out.protocol))
    if (STANDARDSHELLWINDOW* shell = shellOf(owner)) shell->CALLEXPLORER(owner, out.protocol);
  return out;
}

} // namespace qv
