#include "interfaces/dbfimport.h"

#include "dialogs/warte_wnd.h"
#include "interfaces/fieldfit.h"
#include "interfaces/unmarkedreading.h"
#include "platform/base/clock.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/memolimit.h"
#include "platform/xbase/table.h"
#include "platform/xbase/writefailures.h"
#include "records/such_wnd.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "settings/tradefiles.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/rebuildjournal.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::interfaces {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
QString S(const char* s) { return QString::fromUtf8(s); }

using xbase::Table;

// The field's text, empty when the table lacks the field.
QString field(const Table& t, const char* name) {
  const int i = t.fieldIndex(QLatin1String(name));
  return i < 0 ? QString() : t.getString(i);
}

// A source field's text as the copy stores it: control characters become
// blanks (the copy's fitting does the same), so that the duplicate check and
// the protocol read what the table will hold.
QString sourceField(const Table& t, const char* name) {
  QString text = field(t, name);
  blankControls(text);
  return text;
}

} // namespace

QString uncountedRecordsNote(qint64 held, qint64 counted) {
  return S("Die Datei enthält ") + QString::number(held) + S(" Datensätze, ihr Dateikopf nennt aber nur ") +
         QString::number(counted) + S(". Die übrigen ") + QString::number(held - counted) +
         S(" Datensätze wurden nicht gelesen; prüfen Sie die Datei.");
}

namespace {

// Text with its trailing blanks removed (fields of different widths compare equal).
QString rtrim(const QString& s) {
  int n = int(s.size());
  while (n > 0 && s[n - 1] == u' ') --n;
  return s.left(n);
}

xbase::Driver driverOf(const QString& dbf) {
  return xbase::driverFromName(GETDRIVER(nullptr, dbf)).value_or(defaultXbaseDriver());
}

// Closes the program-wide tables on every way out.
struct CloseTables {
  ~CloseTables() { DATABASECLOSE(); }
};

// The protocol of one run: every write appends; a failed write shows the box.
// The box names the cause and what the run has changed so far (changed()),
// since the protocol can no longer say it.
// One file for the run: an older protocol of the name stays until this one
// is whole (closed).
class Protocol {
public:
  Protocol(Window* w, QString path) : w_(w), path_(std::move(path)) {}
  bool start(const QString& header) { return file_.open(w_, path_, true, true) && file_.write(w_, header); }
  void setChanged(std::function<QString()> changed) { changed_ = std::move(changed); }
  bool operator()(const QString& text) {
    if (!protocolFailure(path_).isEmpty()) return false;  // reported when it failed
    if (file_.write(w_, text)) return true;
    const QString changed = changed_ ? changed_() : QString();
    INFOBOX(w_, QStringLiteral("Fehler"),
            QStringLiteral("Kann nicht in die Protokolldatei schreiben !") + kCrLf + lastWriteFailure() +
                (changed.isEmpty() ? QString() : kCrLf + changed));
    return false;
  }
  // Room for the next pieces (WriteStream::reserve), asked before the table
  // is written, so that the protocol and the box tell of the same records.
  bool reserve(qint64 bytes) {
    if (!protocolFailure(path_).isEmpty()) return false;
    if (file_.reserve(w_, bytes)) return true;
    const QString changed = changed_ ? changed_() : QString();
    INFOBOX(w_, QStringLiteral("Fehler"),
            QStringLiteral("Kann nicht in die Protokolldatei schreiben !") + kCrLf + lastWriteFailure() +
                (changed.isEmpty() ? QString() : kCrLf + changed));
    return false;
  }
  void close() { file_.close(w_); }

private:
  Window* w_;
  QString path_;
  WriteStream file_;
  std::function<QString()> changed_;
};

// The working folder of a take-over that recreates the target: made new by
// this run directly in the data path (".DbfImport_" and six letters or
// digits), marked and recorded as this run's in the user's private record
// (os/ownwork.h), marked as at work for as long as it lives (the mark file
// held open under a lock, which the start-up's clean-up passes by), and
// removed with everything in it at the end, but only while the mark and
// record prove it is still the folder this run made: one swapped in under its
// name meanwhile (a colleague's rename) is named once and left alone.
class Staging {
public:
  // The data folder is opened once here: the working folder is made in it,
  // and the swap puts the new files in it.
  explicit Staging(const QString& dataPath) : data_(os::Folder::open(dataPath)) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 20 && !work_.valid() && data_.valid(); ++attempt) {
      QString name = tables::kImportFolderPrefix;
      for (int i = 0; i < 6; ++i) name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
      name_ = QFile::encodeName(name);
      work_ = os::makeOwnFolder(data_, name_, 0700, own_.token());
      if (!work_.valid() && os::lastErrorCode() != 80) break;  // 80: the name is taken
    }
    if (!work_.valid()) {
      failure_ = os::lastErrorCode();
      return;
    }
    xbase::detail::BesideFile mark;
    mark_ = mark.make(work_, QFile::encodeName(tables::kImportMark), 0600) ? mark.fd() : -1;
    if (mark_ < 0) {
      failure_ = os::errorCodeFromErrno(errno);
      work_ = os::Folder();
      os::removeOwnLeftover(data_, name_, own_.token());
    }
  }
  ~Staging() {
    // The at-work mark is closed before the folder goes: a file server keeps
    // the name of a file still open (".nfs…"), and the folder would stay.
    if (mark_ >= 0) ::close(mark_);
    if (!work_.valid()) return;
    const QString shown = folder();
    work_ = os::Folder();
    const os::Leftover done = os::removeOwnLeftover(data_, name_, own_.token());
    if (done == os::Leftover::Failed) own_.keep();  // the next start tries again
    if (done == os::Leftover::NotProven && os::reportOnce(shown))
      INFOBOX(nullptr, QStringLiteral("Hinweis"),
              S("Unter dem Namen des Arbeitsordners ") + shown + S(" dieser Übernahme steht jetzt ein Ordner, ") +
                  S("den sie nicht angelegt hat (er wurde während des Laufs umbenannt). Er wird nicht verändert; ") +
                  S("lassen Sie ihn vom Administrator prüfen."));
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  bool valid() const { return work_.valid(); }
  // Why the working folder could not be made (an error code of the os layer).
  int failure() const { return failure_; }
  QString folder() const { return valid() ? work_.shown() + u'/' : QString(); }
  const os::Folder& data() const { return data_; }
  const os::Folder& work() const { return work_; }

private:
  os::Folder data_, work_;
  QByteArray name_;
  int mark_ = -1;
  int failure_ = 0;
  os::OwnWork own_;
};

// The cause of a failure met in the working folder, for a box shown when the
// run has ended and the folder is gone: the table layer's text without the
// folder (a file of it is named by its name alone).
QString withoutFolder(QString text, const QString& folder) {
  if (folder.isEmpty()) return text;
  text.replace(folder, QString());
  text.replace(QDir::toNativeSeparators(folder), QString());
  return text;
}

// Whether a failure's text says the disk is full (the os layer's one wording).
bool diskFull(const QString& text) { return text.contains(os::writeFailure(ENOSPC)); }

// The cause of a failed write of the take-over, as the first words of its
// box: a full disk, a quota used up, a file larger than the system lets a
// file grow, an input/output error of the disk, else the system's text.
QString writeFailureCause(int err) {
  switch (err) {
  case ENOSPC: return S("Der Datenträger des Datenpfads ist voll");
  case EDQUOT: return S("Der Speicherplatz, der Ihnen auf dem Datenträger des Datenpfads zusteht (Quota), ist aufgebraucht");
  case EFBIG: return S("Die neue Datei würde größer, als das System eine Datei werden lässt (Dateigrößen-Grenze)");
  case EIO: return S("Beim Schreiben auf den Datenträger des Datenpfads ist ein Ein-/Ausgabefehler aufgetreten");
  default: return S("Beim Schreiben in den Datenpfad ist ein Fehler aufgetreten (") + os::writeFailure(err) + u')';
  }
}

// Puts the staged table's files (the table, its memo file and its tags)
// in the places of the target's, under exclusive use of both tables. The
// swap is noted before its first rename (tables::RebuildJournal), so that a
// program stopped midway leaves a state the next holder of the table
// finishes (the new table stood: its memo file and tags follow) or undoes
// (it did not: the old files are untouched). The old files are kept in the
// working folder (hard links) while the swap lasts, so that a rename that
// fails midway can put them back. Every rename and removal acts in the data
// folder and the working folder the staging holds, on the files looked at
// here: a name that stands for another file meanwhile is left alone and the
// swap fails. False after a box; the old table is then unchanged.
bool replaceTarget(Window* w, const Staging& staging, const QString& stagedDbf, const QString& targetDbf,
                   const QString& targetName, const QString& table, const QString& dataPath) {
  const QString why = S("Die bisherige Datei ") + targetName + S(" bleibt unverändert, es wurde nichts eingelesen.");
  tables::reorgStep(QStringLiteral("takeover staged"));
  std::shared_ptr<Table> guard;
  if (staging.data().has(QFile::encodeName(QFileInfo(targetDbf).fileName()))) {
    QString err;
    guard = Table::open(targetDbf, xbase::OpenOptions{driverOf(targetDbf), true, false}, &err);
    if (!guard) {
      FEHLERBOX(w, QStringLiteral("Fehler"),
                S("Die Datei ") + targetName + S(" ist noch von einem Programm oder Arbeitsplatz geöffnet") + kCrLf +
                    S("und kann nicht ersetzt werden.") + kCrLf + why);
      return false;
    }
  }
  // The new table held alone as well: whoever opens the name once it stands
  // there waits until its memo file and tags have followed it.
  QString err;
  auto fresh = Table::open(stagedDbf, xbase::OpenOptions{defaultXbaseDriver(), true, false}, &err);
  if (!fresh) {
    FEHLERBOX(w, QStringLiteral("Fehler"), err + kCrLf + why);
    return false;
  }
  const os::Folder& data = staging.data();
  const os::Folder& work = staging.work();
  const QString base = dataPath + QFileInfo(targetDbf).completeBaseName();
  const QString stagedBase = QFileInfo(stagedDbf).completeBaseName();
  // What goes where: the table first, then its memo file and its tags. Each
  // by its name in the working folder and in the data folder, with the
  // identity of what stands there now (none: the name is free).
  struct Put {
    QByteArray from, to, kept;
    os::trust::Ident fresh, old, keptId;
  };
  std::vector<xbase::BesideMove> moves;
  std::vector<Put> puts;
  auto add = [&](const QString& from, const QString& to, bool always = false) {
    Put p{QFile::encodeName(QFileInfo(from).fileName()), QFile::encodeName(QFileInfo(to).fileName()), {}, {}, {}, {}};
    if (!work.identOf(p.from, p.fresh) && !always) return false;
    data.identOf(p.to, p.old);
    moves.push_back({from, to});
    puts.push_back(p);
    return true;
  };
  add(stagedDbf, targetDbf, true);
  std::vector<std::pair<QByteArray, os::trust::Ident>> otherMemos;
  for (const char* ext : {".DBT", ".FPT"}) {
    const QString old = xbase::findFileNoCase(base + QLatin1String(ext));
    const QByteArray oldName = QFile::encodeName(QFileInfo(old).fileName());
    os::trust::Ident oldId;
    if (add(staging.folder() + stagedBase + QLatin1String(ext), old)) continue;
    if (data.identOf(oldName, oldId)) otherMemos.push_back({oldName, oldId});  // a memo file of the other kind goes
  }
  const QString tagExt = xbase::tagExtension(defaultXbaseDriver());
  for (const TagSpec& tag : INDEXTAGS(table))
    add(staging.folder() + tag.name + tagExt, xbase::findFileNoCase(dataPath + tag.name + tagExt));
  // The old files kept in the working folder until the new ones stand.
  for (size_t i = 0; i < moves.size(); ++i) {
    Put& p = puts[i];
    if (!p.old.valid()) continue;
    const QString apart = S("alt_") + QFile::decodeName(p.to);
    if (os::copyFileBetween(data.fd(), QFile::decodeName(p.to), work.fd(), apart, moves[i].target,
                            staging.folder() + apart, work.onDataPath())
            .ok &&
        work.identOf(QFile::encodeName(apart), p.keptId))
      p.kept = QFile::encodeName(apart);
  }
  tables::RebuildJournal journal(dataPath, table);
  if (!journal.write(moves, guard.get())) {
    FEHLERBOX(w, QStringLiteral("Fehler"),
              S("Der Austausch der Datei ") + targetName + S(" kann nicht vermerkt werden.") + kCrLf +
                  (journal.failure().isEmpty() ? QString() : journal.failure() + kCrLf) + why);
    return false;
  }
  tables::reorgStep(QStringLiteral("takeover noted"));
  for (size_t i = 0; i < moves.size(); ++i) {
    if (!work.replace(puts[i].from, puts[i].fresh, data, puts[i].to, puts[i].old)) {
      const QString failedName = moves[i].target;
      // Back to the old state: the files put in place so far give way to
      // the old ones kept apart. Without them the note stays, and the next
      // holder of the table finishes the swap.
      bool back = true;
      for (size_t k = 0; k < i; ++k) back = back && (!puts[k].kept.isEmpty() || !data.has(puts[k].to));
      if (back) {
        for (size_t k = 0; k < i; ++k) {
          if (puts[k].kept.isEmpty()) data.remove(puts[k].to, puts[k].fresh);
          else work.replace(puts[k].kept, puts[k].keptId, data, puts[k].to, puts[k].fresh);
        }
        journal.finish();
      } else {
        journal.keep();
      }
      FEHLERBOX(w, QStringLiteral("Fehler"),
                S("Die Datei ") + failedName + S(" kann nicht ersetzt werden.") + kCrLf +
                    (back ? why
                          : S("Der Austausch wird beim nächsten Öffnen der Datei ") + targetName +
                                S(" abgeschlossen.")));
      return false;
    }
    tables::reorgStep(QStringLiteral("takeover put ") + QFileInfo(moves[i].target).fileName().toUpper());
  }
  for (const auto& [name, id] : otherMemos) data.remove(name, id);
  journal.finish();
  tables::reorgStep(QStringLiteral("takeover swapped"));
  fresh->close();
  if (guard) guard->close();
  return true;
}

// Tag files of the target in the data path of the driver that is not the
// default (they describe the old records; the default's came with the table).
void eraseTags(const os::Folder& data, const QString& table) {
  for (const TagSpec& tag : INDEXTAGS(table))
    for (const QString& ext : {QStringLiteral(".CDX"), QStringLiteral(".NTX")}) {
      if (ext == xbase::tagExtension(defaultXbaseDriver())) continue;
      const QString f = xbase::findFileNoCase(data.shownOf(QFile::encodeName(tag.name + ext)));
      const QByteArray name = QFile::encodeName(QFileInfo(f).fileName());
      os::trust::Ident id;
      if (data.identOf(name, id)) data.remove(name, id);
    }
}

} // namespace

QHash<QString, QVector<int>> tablesOfExaminees(const QVector<DirEntry>& tables, const QStringList& keys) {
  const QChar mark(127);
  // The listed names by the text after their last character 127: a table of
  // the key "...\x7f1234" ends with "1234.TAB", so only those need the test.
  QHash<QString, QVector<int>> byTail;
  for (int j = 0; j < tables.size(); ++j) {
    const QString& n = tables[j].name;
    const qsizetype at = n.lastIndexOf(mark);
    if (at >= 0) byTail[n.mid(at + 1)].append(j);
  }
  QHash<QString, QVector<int>> out;
  for (const QString& key : keys) {
    if (key.isEmpty() || out.contains(key)) continue;
    QVector<int> own;
    const qsizetype at = key.lastIndexOf(mark);
    if (at >= 0) {
      for (const int j : byTail.value(key.mid(at + 1) + QStringLiteral(".TAB")))
        if (records::isExamineeTable(tables[j].name, key)) own.append(j);
    } else {
      for (int j = 0; j < tables.size(); ++j)
        if (records::isExamineeTable(tables[j].name, key)) own.append(j);
    }
    if (!own.isEmpty()) out.insert(key, own);
  }
  return out;
}

MemoNeed memoFileOf(const QString& dbfPath) {
  MemoNeed m;
  const QString file = xbase::findFileNoCase(dbfPath);
  QFile f;
  if (!os::openQFile(f, file)) {
    // The reason as the os layer has it: a pipe or a device named, never Qt's
    // "unknown error" of a file it did not open itself.
    m.error = os::lastCallRefused() ? os::gateRefusalText() : os::platformErrorText(os::lastErrorCode());
    return m;
  }
  QString err;
  const auto pre = xbase::parsePrefix(f.read(xbase::kHeaderPrefix), &err);
  if (!pre) {
    m.error = err;
    return m;
  }
  f.seek(0);
  const auto header = xbase::parseHeader(f.read(pre->headerLength), &err);
  if (!header) {
    m.error = err;
    return m;
  }
  m.readable = true;
  QString ext;
  switch (header->version) {
    case xbase::Version::Dbase3Memo: case xbase::Version::Dbase4Memo: ext = QStringLiteral(".DBT"); break;
    case xbase::Version::FoxProMemo: ext = QStringLiteral(".FPT"); break;
    case xbase::Version::VisualFoxPro:
      if (xbase::hasMemoFields(header->fields)) ext = QStringLiteral(".FPT");
      break;
    default: break;
  }
  if (ext.isEmpty()) return m;
  m.needed = true;
  m.path = xbase::findFileNoCase(QFileInfo(file).path() + u'/' + QFileInfo(file).completeBaseName() + ext);
  m.present = os::isFilePath(m.path);
  return m;
}

bool checkImportFile(Window* w, const QString& path) {
  const MemoNeed memo = memoFileOf(path);
  if (!memo.readable) {
    FEHLERBOX(w, QStringLiteral("Fehler"),
              S("Die Datei ") + path + kCrLf + S("ist keine lesbare dBASE-Tabelle.") +
                  (memo.error.isEmpty() ? QString() : kCrLf + memo.error));
    return false;
  }
  if (memo.needed && !memo.present) {
    INFOBOX(w, QStringLiteral("gravierender Fehler"),
            S("Die für den Import der Datei ") + kCrLf + path + kCrLf + S("notwendige MEMO-Datei") + kCrLf + memo.path +
                kCrLf + S("ist im selben Ordner nicht vorhanden."));
    return false;
  }
  return true;
}

bool sameFile(const QString& a, const QString& b) {
  os::trust::Facts fa, fb;
  return os::factsOfPath(xbase::findFileNoCase(a), fa, true) && os::factsOfPath(xbase::findFileNoCase(b), fb, true) &&
         fa.id == fb.id;
}

QString dbfImportPersNr(const QString& avnr, const QString& wh, bool wholeFile) {
  QString p = QStringLiteral("D") + avnr.trimmed() + QStringLiteral("_000");
  if (wholeFile) {
    const QString w = wh.trimmed();
    p += w.isEmpty() ? QStringLiteral("0") : w.right(1);
  }
  return p;
}

QString dbfImportTIndex(const QDate& datum, const QDateTime& now, quint32 number) {
  const QDate d = datum.isValid() ? datum : now.date();
  return d.toString(QStringLiteral("yyyyMMdd")) + u'_' + now.time().toString(QStringLiteral("hhmmss")) + u'_' +
         QString::number(number).rightJustified(6, u'0') + QStringLiteral("_00");
}

namespace {

// The run; current follows the source record being taken over.
DbfImportResult importRun(Window* w, const DbfImportRequest& req, DbfImportResult& res, quint32* current) {
  G().GLABBRUCH = false;
  const bool ex = req.examinees;
  const QString table = ex ? QStringLiteral("DEVUDAZI") : QStringLiteral("PRUEFER");
  const QString targetName = table + QStringLiteral(".DBF");
  const QString dataPath = G().GCDATENPFAD;
  const QString targetDbf = xbase::findFileNoCase(dataPath + targetName);
  const QString source = req.source.trimmed();
  const QString sourceShown = req.source.trimmed().toUpper();
  const QString sourceFile = xbase::findFileNoCase(source);
  ShellServices* shell = SHELLSERVICES(w);

  // The source must be another file than the target, and nobody else's.
  if (sameFile(sourceFile, targetDbf)) {
    FEHLERBOX(w, QStringLiteral("Fehler"),
              S("Die gewählte Datei ") + sourceShown + kCrLf + S("ist die Datenbank ") + targetName +
                  S(" selbst und kann nicht in sich selbst eingelesen werden.") + kCrLf + S("Es wurde nichts geändert."));
    return res;
  }
  const xbase::Driver sourceDriver = driverOf(sourceFile);
  {
    QString err;
    auto probe = Table::open(sourceFile, xbase::OpenOptions{sourceDriver, true, true, true}, &err);
    if (!probe) {
      FEHLERBOX(w, QStringLiteral("Fehler"),
                S("Die Datei ") + sourceShown + S(" kann nicht allein geöffnet werden,") + kCrLf +
                    S("vermutlich ist sie von einem anderen Programm geöffnet.") + kCrLf + err + kCrLf +
                    S("Es wurde nichts geändert."));
      return res;
    }
  }

  // The reading of a source without code-page mark, as the list showed it;
  // a run without one judges the source now and asks before anything is stored.
  std::optional<base::CodePage> reading = req.unmarkedAs;
  if (!reading && !chooseUnmarkedReading(w, {{sourceFile, sourceDriver}}, &reading)) return res;

  // 1. Protocol header.
  const QDateTime now = base::now();
  res.protocol = G().GCTEMPPFAD + QStringLiteral("Prot_Dat_IMP_") + now.toString(QStringLiteral("yyyyMMdd")) + u'_' +
                 now.toString(QStringLiteral("hhmmss")) + QStringLiteral(".TXT");
  const QString header = S("Protokoll zum Import von ") + (ex ? S("Prüflingen") : S("Prüfern")) +
                         S(" aus einer Auslagerungsdatei") + kCrLf + now.toString(QStringLiteral("dd.MM.yyyy")) +
                         QStringLiteral(" Zeit:") + now.toString(QStringLiteral("hh:mm:ss")) + kCrLf +
                         QStringLiteral("Datenbank: ") + targetName + QStringLiteral(" Import-Dateiname: ") +
                         sourceShown + kCrLf + kCrLf;
  Protocol prot(w, res.protocol);
  if (!prot.start(header)) {
    INFOBOX(w, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !"));
    return res;
  }
  res.started = true;
  // What the data path holds from this run when the protocol stops short: a
  // recreated table takes the old one's place only at the end.
  bool replaced = false;
  prot.setChanged([&]() -> QString {
    if (req.recreate && !replaced)
      return S("Die bisherige Datei ") + targetName + S(" bleibt unverändert, es wurde nichts eingelesen.");
    return S("Es wurden ") + QString::number(res.taken) + S(" von ") + QString::number(res.found) +
           (ex ? S(" Prüflingen übernommen.") : S(" Prüfern übernommen."));
  });

  // 2./3. The target: the table of the data path, or a new one beside it.
  std::optional<Staging> staging;
  std::shared_ptr<Table> staged;
  CloseTables closeTables;
  Table* target = nullptr;
  if (req.recreate) {
    staging.emplace(dataPath);
    // DAT_CREATE's structure and code page, beside the old table.
    QString err;
    if (!staging->valid() ||
        !Table::create(staging->folder() + table, ex ? DBSTRUC_DEVUDAZI() : DBSTRUC_PRUEFER(), defaultXbaseDriver(), &err,
                       base::CodePage::Oem850)) {
      // The new table is made beside the old one, in a working folder that
      // goes with the run: the cause comes first and names no such folder,
      // and the old table, which nothing touched, is said to be unchanged.
      const QString cause = staging->valid() ? withoutFolder(err, staging->folder()) : dosErrorText(staging->failure());
      FEHLERBOX(w, QStringLiteral("Fehler"),
                (diskFull(cause) || (!staging->valid() && staging->failure() == os::errorCodeFromErrno(ENOSPC))
                     ? S("Der Datenträger des Datenpfads ist voll: die neue Datei ") + targetName +
                           S(" kann nicht angelegt werden.")
                     : S("Die neue Datei ") + targetName + S(" kann nicht angelegt werden:") + kCrLf + cause));
      MYMESSAGEBOX(nullptr, QStringLiteral("W"), QStringLiteral("Wichtiger Hinweis !!"),
                   S("Datei ") + targetName + S(" konnte nicht erzeugt werden,") + kCrLf +
                       S("das Einlesen von Daten ist daher nicht möglich.") + kCrLf + S("Die bisherige Datei ") +
                       targetName + S(" ist unverändert."));
      return res;
    }
    if (!prot(S("Die Datenbank ") + targetName + S(" wurde erzeugt.") + kCrLf)) return res;
    staged = Table::open(staging->folder() + table + QStringLiteral(".DBF"),
                         xbase::OpenOptions{defaultXbaseDriver(), true, false}, &err);
    if (!staged) {
      FEHLERBOX(w, QStringLiteral("Fehler"), err);
      return res;
    }
    target = staged.get();
  } else {
    if (!OPENDB(table)) return res;
    target = ex ? G().GODEVUDAZI.get() : G().GOPRUEFER.get();
  }
  auto failedKeepOld = [&](const QString& text) {
    FEHLERBOX(w, QStringLiteral("Fehler"),
              text + (req.recreate ? kCrLf + S("Die bisherige Datei ") + targetName + S(" ist unverändert.") : QString()));
  };
  // The whole-file road stopped by a failed write or by the memory: the
  // cause first (writeErr: the error number of the first write that failed,
  // 0 when none did); the file's structure is not in question, and the same
  // run would fail the same way. The working folder is gone with the run:
  // only the source is named. False (no box) for any other failure.
  auto failedForCause = [&](const Table& t, int writeErr) {
    const QString why = withoutFolder(t.lastError(), staging ? staging->folder() : QString());
    if (t.lastFailure() == Table::Failure::Memory) {
      failedKeepOld(S("Der Arbeitsspeicher reicht nicht aus, um die Datei ") + sourceShown +
                    S(" einzulesen; es wurde nichts eingelesen.") + kCrLf + why);
      return true;
    }
    if (writeErr == 0 && diskFull(why)) writeErr = ENOSPC;
    if (writeErr == 0) return false;
    failedKeepOld(writeFailureCause(writeErr) + S(": die Datei ") + sourceShown +
                  S(" kann nicht eingelesen werden; es wurde nichts eingelesen.") + kCrLf + why);
    return true;
  };

  // Both paths take the values over alike: numbers into text fields with
  // their decimals in the program's number format, texts fitted to the
  // target's fields with a note of what it cannot hold.
  QString fitNotes;
  xbase::CopyOptions copy;
  copy.decimalPoint = u',';
  copy.detectUtf8 = true;
  copy.unmarkedAs = reading;
  // A memo text comes in pieces: what its pieces lost is gathered and said
  // once, after its last piece, quoting at most its first line.
  struct MemoSeen {
    QStringList controls;
    QString lost, head;
    bool headDone = false;
  } memo;
  copy.text = [&fitNotes, &memo, cp = target->codePage()](quint32 record, const QString& name, const QString& text,
                                                          int width) {
    const FittedText fitted = fitText(text, cp, width);
    if (width > 0) {
      const QString note = fitNote(name, fitted);
      if (!note.isEmpty()) fitNotes += S("Satz ") + QString::number(record) + S(": ") + note;
      return fitted.text;
    }
    for (const QString& kind : fitted.controls)
      if (!memo.controls.contains(kind)) memo.controls << kind;
    for (QChar c : fitted.lost)
      if (!memo.lost.contains(c)) memo.lost += c;
    if (!memo.headDone) {
      qsizetype take = 0;
      while (take < fitted.text.size() && memo.head.size() + take < kQuoteChars && fitted.text[take] != u'\r' &&
             fitted.text[take] != u'\n')
        ++take;
      memo.head += fitted.text.left(take);
      memo.headDone = take < fitted.text.size();
    }
    return fitted.text;
  };
  copy.memoDone = [&fitNotes, &memo](quint32 record, const QString& name, qint64 characters, bool cut) {
    FittedText seen;
    seen.text = memo.head;
    seen.controls = memo.controls;
    seen.lost = memo.lost;
    seen.length = characters;
    memo = MemoSeen();
    const QString note = fitNote(name, seen);
    if (!note.isEmpty()) fitNotes += S("Satz ") + QString::number(record) + S(": ") + note;
    if (cut)
      fitNotes += S("Satz ") + QString::number(record) + S(": Der Text im Memofeld ") + name +
                  S(" hat in der Memo-Datei kein Ende und wurde nach ") + QString::number(characters) +
                  S(" Zeichen abgeschnitten.") + kCrLf;
  };
  xbase::takeMemoCuts();

  // Records beyond the count of the source's header are not read; the protocol says so.
  {
    QString err;
    if (auto probe = Table::open(sourceFile, xbase::OpenOptions{sourceDriver, false, true}, &err)) {
      const quint32 counted = probe->recCount(), held = probe->recordsInFile();
      probe->close();
      if (held > counted && !prot(uncountedRecordsNote(held, counted) + kCrLf)) return res;
    }
  }

  QString resultText;
  const bool wholeFile = req.allRows && req.recreate;
  if (wholeFile) {
    // 5. Whole-file path: every record not marked deleted.
    xbase::WriteFailureWatch writes;
    if (!target->appendFrom(sourceFile, sourceDriver, copy) || !target->pack()) {
      if (!failedForCause(*target, writes.firstError())) {
        failedKeepOld(S("Datei ") + sourceShown + S(" konnte nicht eingelesen werden !") + kCrLf +
                      S("Möglicherweise liegt eine falsche Dateistruktur vor.") + kCrLf +
                      S("Versuchen Sie den Import erneut ohne die Checkbox -Datenbank löschen- zu markieren.") + kCrLf +
                      withoutFolder(target->lastError(), staging->folder()));
      }
      return res;
    }
    const quint32 count = target->recCount();
    res.found = res.taken = int(count);
    resultText = S("Datei ") + sourceShown + S(" wurde eingelesen !") + kCrLf + S("Die ") +
                 (ex ? S("Prüflings") : S("Prüfer")) + S("-Datei hat ") + QString::number(count) + S(" Datensätze.");
    if (ex) {
      const int iPers = target->fieldIndex(QStringLiteral("PERSNR")), iTind = target->fieldIndex(QStringLiteral("TINDEX"));
      for (quint32 r = 1; r <= count; ++r) {
        target->goTo(r);
        if (iPers >= 0 && target->getString(iPers).trimmed().isEmpty()) {
          const QString p = dbfImportPersNr(field(*target, "AVNR"), field(*target, "WH"), true);
          target->putString(iPers, p);
          resultText += S("Die Personal-Nr. wurde ergänzt >") + p + kCrLf;
        }
        if (iTind >= 0 && target->getString(iTind).trimmed().isEmpty() && target->getNumber(QStringLiteral("VRECNO")) == 0)
          target->putString(iTind, dbfImportTIndex(target->getDate(QStringLiteral("DATUM")), now, r));
      }
    }
    // The tags of the new table, built beside it: they take the places of
    // the old ones in the same swap as the table.
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(table)) tags.push_back({staging->folder() + tag.name, tag.expression});
    if (!target->createTags(tags)) {
      if (!failedForCause(*target, writes.firstError())) failedKeepOld(withoutFolder(target->lastError(), staging->folder()));
      return res;
    }
  } else {
    // 6. Selection path.
    if (req.recreate) {
      for (const TagSpec& tag : INDEXTAGS(table))
        if (!target->createTag(staging->folder() + tag.name, tag.expression)) {
          failedKeepOld(target->lastError());
          return res;
        }
    }
    if (!prot(S("Die Datenbank ") + targetName + S(" enthält ") + QString::number(target->recCount()) +
              S(" Datensätze.") + kCrLf))
      return res;
    QString err;
    xbase::OpenOptions sourceOptions{sourceDriver, true, true, true};
    sourceOptions.unmarkedAs = reading;
    auto src = Table::open(sourceFile, sourceOptions, &err);
    if (!src) {
      failedKeepOld(S("Datei ") + sourceShown + S(" konnte nicht geöffnet werden !") + kCrLf + err);
      return res;
    }
    src->setDeletedFilter(false);
    res.found = int(req.marked.size());
    const QString avnrTag = QStringLiteral("INAVNR"), nameTag = QStringLiteral("INPRNAME");
    for (int n = 1; n <= req.marked.size(); ++n) {
      const DbfImportRow& row = req.marked[n - 1];
      *current = row.recno;
      if (!src->goTo(row.recno) || src->eof() || src->deleted()) continue;
      QString text;
      if (ex) {
        const QString avnr = sourceField(*src, "AVNR");
        int dupCount = 0;
        quint32 dupAt = 0;
        QString dupName, dupAvnr;
        if (!avnr.trimmed().isEmpty() && target->setOrder(avnrTag) && target->seek(avnr.trimmed())) {
          for (; !target->eof() && rtrim(field(*target, "AVNR")) == rtrim(avnr); target->skip()) {
            ++dupCount;
            bool same = true;
            for (const char* f : {"WH", "JAHR", "JAHR_G", "PNR", "PNR_G"})
              if (rtrim(field(*target, f)) != rtrim(sourceField(*src, f))) same = false;
            if (same) {
              dupAt = target->recNo();
              dupName = field(*target, "NAME").trimmed();
              dupAvnr = field(*target, "AVNR").trimmed();
              break;
            }
          }
        }
        if (dupAt > 0) {
          if (!prot(S("Der Prüfling ") + dupName + S(" mit AVNR > ") + dupAvnr + S(" ist schon in Satz ") +
                    QString::number(dupAt) + S(" vorhanden, nicht zugefügt.") + kCrLf))
            return res;
          continue;
        }
        if (dupCount > 0 &&
            !prot(QString::number(dupCount) + S(" Datensätze mit AVNummer ") + avnr.trimmed() + S(" ** ") +
                  sourceField(*src, "NAME").trimmed() + S(" zwar gefunden, aber darin keine inhaltlich identischen Daten.") +
                  kCrLf +
                  S("Möglicherweise wurde auf dem Rechner der Punkteerfassung eines der folgenden Felder geändert. "
                    "* Zeitraum T1/T2, Prüfnummer T1/T2, WiederholerKZ *") +
                  kCrLf))
          return res;
      } else {
        // The whole name, not a longer one that begins with it.
        const QString name = sourceField(*src, "PRNAME").trimmed().toUpper();
        QString existing;
        if (!name.isEmpty() && target->setOrder(nameTag) && target->seek(name))
          for (; !target->eof() && field(*target, "PRNAME").toUpper().startsWith(name); target->skip())
            if (field(*target, "PRNAME").trimmed().toUpper() == name) {
              existing = field(*target, "PRNAME").trimmed();
              break;
            }
        if (!existing.isEmpty()) {
          if (!prot(S("Der Prüfer ") + existing + S(" ist schon vorhanden, nicht zugefügt.") + kCrLf)) return res;
          continue;
        }
      }
      // Taking the row: filled in memory and appended whole under the file
      // lock, so no other program writes the record before it is complete,
      // and a full disk leaves no empty or half-written record.
      // Room for the record's protocol lines first: a disk too full for
      // them stops the run before the record is taken, not after it.
      if (!prot.reserve(fitNotes.size() + 1024 + 300 * qint64(target->fieldCount()))) return res;
      const QString who = ex ? sourceField(*src, "NAME").trimmed() : sourceField(*src, "PRNAME").trimmed();
      const bool locked = target->isExclusive() || LOCK(w, target, QStringLiteral("F"));
      QString filled, memoFailed, memoField;
      bool noteDamaged = false;
      const bool added = locked && target->appendWith([&](Table& t) {
        filled.clear();
        for (int i = 0; i < src->fieldCount(); ++i) {
          const int j = t.fieldIndex(src->fieldDef(i).name);
          if (j < 0 || t.putFrom(j, *src, i, copy)) continue;
          // A note that cannot be taken whole takes the record with it: no
          // record without its note. A damaged note in the source stops only
          // its record; no memory left or a full disk stops the run.
          if (xbase::isMemoType(t.fieldDef(j).type)) {
            memoFailed = t.lastError();
            memoField = src->fieldDef(i).name;
            noteDamaged = t.lastFailure() == Table::Failure::SourceNote;
            return false;
          }
          fitNotes += S("Satz ") + QString::number(row.recno) + S(": Das Feld ") + src->fieldDef(i).name +
                      S(" wurde nicht übernommen: ") + t.lastError() + kCrLf;
        }
        if (ex) {
          if (field(t, "PERSNR").trimmed().isEmpty()) {
            const QString p = dbfImportPersNr(field(t, "AVNR"), QString(), false);
            t.putString(QStringLiteral("PERSNR"), p);
            filled += S("Die Personal-Nr. wurde ergänzt >") + p + kCrLf;
          }
          if (field(t, "TINDEX").trimmed().isEmpty() && t.getNumber(QStringLiteral("VRECNO")) == 0)
            t.putString(QStringLiteral("TINDEX"), dbfImportTIndex(t.getDate(QStringLiteral("DATUM")), now, quint32(n)));
          filled += field(t, "AVNR") + u' ' + field(t, "NAME");
        } else {
          bool ok = false;
          const int g = field(t, "GRUPPE").trimmed().toInt(&ok);
          if (!ok || g < 1 || g > 3) t.putString(QStringLiteral("GRUPPE"), QStringLiteral("4"));
          filled += field(t, "PRNAME");
        }
        return true;
      });
      const QString why = locked && !added ? (memoFailed.isEmpty() ? target->lastError() : memoFailed) : QString();
      if (locked && !target->isExclusive()) target->unlock();
      if (noteDamaged) {
        // Nothing of the record stayed; the protocol names it and its note,
        // and the run goes on with the next marked record.
        fitNotes.clear();
        if (!prot(S("Datensatz ") + QString::number(row.recno) + S(" (") + who + S(") wurde nicht zugefügt: die Notiz im Memofeld ") +
                  memoField + S(" ist in der Datei ") + sourceShown + S(" beschädigt und kann nicht gelesen werden. ") +
                  why + kCrLf))
          return res;
        continue;
      }
      if (locked && !added) {
        // The table could not take the record (a full disk): nothing of it
        // stayed, and the rest would fail the same way. The run stops here
        // and says why and how many records the table holds from it.
        fitNotes.clear();
        res.failed = true;
        prot(S("Datensatz ") + QString::number(row.recno) + S(" (") + who + S(") konnte nicht zugefügt werden ! ") + why +
             kCrLf);
        const QString kind = ex ? S("Prüfling") : S("Prüfer");
        const QString file = ex ? S("Prüflingsdatei") : S("Prüferdatei");
        const QString kept =
            req.recreate ? S("Die bisherige Datei ") + targetName + S(" bleibt unverändert, es wurde nichts eingelesen.")
                         : S("Es wurden ") + QString::number(res.taken) + S(" von ") + QString::number(res.found) +
                               (ex ? S(" Prüflingen übernommen.") : S(" Prüfern übernommen."));
        FEHLERBOX(w, QStringLiteral("Fehler"),
                  S("Der Import wurde abgebrochen: der ") + kind + S(" ") + who + S(" konnte nicht in die ") + file +
                      S(" geschrieben werden.") + kCrLf + S("Datensatz ") + QString::number(row.recno) + S(" der Datei ") +
                      sourceShown + kCrLf + why + kCrLf + kept);
        if (!req.recreate) prot(kept + kCrLf);
        return res;
      }
      if (!added) {
        if (!prot(S("Datensatz ") + QString::number(row.recno) + S(" (") + who +
                  S(") konnte nicht zugefügt werden !") + kCrLf))
          return res;
        continue;
      }
      ++res.taken;
      text = fitNotes + filled;
      fitNotes.clear();
      const quint32 addedAt = target->recNo();
      if (!prot(text + S(" wurde in Satz ") + QString::number(addedAt) + S(" zugefügt.") + kCrLf)) return res;
    }
    src->close();
  }

  // The recreated table takes the place of the old one.
  if (req.recreate) {
    const QString stagedDbf = target->path();
    target->close();
    staged.reset();
    if (!replaceTarget(w, *staging, stagedDbf, targetDbf, targetName, table, dataPath)) {
      prot(S("Die Datei ") + targetName + S(" wurde nicht ersetzt, es wurde nichts eingelesen.") + kCrLf);
      return res;
    }
    replaced = true;
    eraseTags(staging->data(), table);
    if (shell) {
      if (ex) shell->REINDEX(false, table, QString(), false);
      else shell->REINDEX(false, table);
    }
    DATABASECLOSE();
    if (ex && shell) shell->TABELLENLOESCH();
  }
  if (wholeFile) {
    if (!prot(resultText + kCrLf + fitNotes)) return res;
    INFOBOX(w, QStringLiteral("Hinweis"), resultText);
  }

  // 7. Closing the import.
  DATABASECLOSE();
  res.imported = true;
  INFOBOX(w, QStringLiteral("Stopp"), QStringLiteral("Stopp vor Reindex"));
  if (shell) shell->REINDEX(false);
  const QString counts = S("Es wurden ") + QString::number(res.found) + S(" einzulesende Datensätze gefunden.") + kCrLf +
                         S("Davon wurden ") + QString::number(res.taken) + S(" Datensätze importiert.") + kCrLf;
  if (!prot(counts)) return res;
  res.finalText = counts;

  // 8. Task tables of the examinees.
  if (ex) {
    const bool take =
        MYMESSAGEBOX(w, QStringLiteral("F"), QStringLiteral("Tabellen-Import"),
                     S("Möchten Sie, falls vorhanden, Tabellen zu den importierten Prüflingen ebenfalls einlesen ?") +
                         kCrLf + kCrLf +
                         S("(Das funktioniert nur, wenn die Jahrespfade der ausgelagerten Prüflinge im gleichen "
                           "Sicherungsverzeichnis vorhanden sind)"),
                     desktop::Style::YesNo, desktop::Style::IconQuestion) == desktop::Yes;
    if (take) {
      const QString baseName = cleanNameText(DELEXPRESSION(FILENAME(sourceShown)));
      if (!prot(kCrLf + S("Übernahme von Tabellen der ") + QString::number(req.marked.size()) +
                S(" selektierten Prüflinge aus >") + baseName + u'<' + kCrLf + kCrLf))
        return res;
      WarteGuard wait(w, S("Bitte warten, übernehme Prüflings-Tabellen"));
      desktop::pumpEvents();
      const QString backup = PFADNAME(source);
      // The backup period folders, listed once per run.
      QVector<QString> periods;
      QStringList inBackup;
      os::Folder::open(backup).names(inBackup);
      for (const QString& name : inBackup) {
        const QString six = name.left(6);
        if (six.startsWith(QLatin1String("20")) && (six.endsWith(QLatin1String("SO")) || six.endsWith(QLatin1String("WI"))))
          periods << name;
      }
      const QString sub = QStringLiteral("Tabellen/") + G().GCBERUF + u'_' + TAB_BERUF() + u'/';
      // Each folder's tables listed once and matched to the keys in one pass;
      // the names in each target folder read once and kept current.
      QStringList keys;
      for (const DbfImportRow& row : req.marked) keys << records::tableNamePart(row.name, row.avnr);
      struct Listed {
        QVector<DirEntry> tables;
        QHash<QString, QVector<int>> byKey;
      };
      QHash<QString, Listed> listed;
      QHash<QString, QSet<QString>> present;  // lower-case names in a target folder
      auto inTarget = [&](const QString& folder, const os::Folder& held, const QString& name) {
        auto it = present.find(folder);
        if (it == present.end()) {
          QStringList all;
          held.names(all);
          QSet<QString> names;
          for (const QString& n : all) names.insert(n.toLower());
          it = present.insert(folder, names);
        }
        return it->contains(name.toLower());
      };
      // Each source and target folder opened once (by the os layer's rule,
      // the target through the gate) and held: every table is copied from
      // the one folder into the other by their descriptors, not walked to
      // again by its whole path. A target folder that cannot be made is
      // named once.
      QHash<QString, std::shared_ptr<os::Folder>> heldFolders;
      auto heldFolder = [&](const QString& folder, bool target) {
        auto it = heldFolders.find(folder);
        if (it == heldFolders.end()) {
          std::shared_ptr<os::Folder> h;
          if (!target || PFADPRUEF(w, folder)) h = std::make_shared<os::Folder>(os::Folder::open(folder));
          it = heldFolders.insert(folder, h);
        }
        return *it;
      };
      for (const DbfImportRow& row : req.marked) {
        const QString key = records::tableNamePart(row.name, row.avnr);
        bool stop = false;
        for (int t = 1; t <= 2 && !stop; ++t) {
          const QString p = (t == 1 ? row.jahr1 : row.jahr2);
          if (p.trimmed().isEmpty()) continue;
          QString folder;
          for (const QString& f : periods)
            if (f.left(6) == p) {
              folder = f;
              break;
            }
          if (folder.isEmpty()) continue;
          const QString from = backup + folder + u'/' + sub;
          const QString to = dataPath + p.trimmed() + u'/' + sub;
          const QString cacheKey = QString::number(t) + u'|' + p + u'|' + from;
          if (!listed.contains(cacheKey)) {
            Listed l;
            l.tables = HOLETABELLEN(QString::number(t), p, from);
            l.byKey = tablesOfExaminees(l.tables, keys);
            listed.insert(cacheKey, l);
          }
          const Listed& found = listed[cacheKey];
          const QVector<DirEntry>& tabs = found.tables;
          int& counter = t == 1 ? res.tables1 : res.tables2;
          if (!tabs.isEmpty()) {
            QString partText = S("Im Ordner >") + from + S("< sind ") + QString::number(tabs.size()) +
                               S(" zugehörige Teil") + QString::number(t) + S("-Tabellen vorhanden.") + kCrLf +
                               S("Ziel >") + to + kCrLf;
            for (const int j : found.byKey.value(key)) {
              const DirEntry& e = tabs[j];
              const std::shared_ptr<os::Folder> into = heldFolder(to, true);
              if (!into) continue;
              // Never over an existing table, also one whose name differs only in case.
              if (inTarget(to, *into, e.name) || into->has(QFile::encodeName(e.name))) {
                partText += S("Die Tabelle > ") + e.name + S(" < ist im Zielverzeichnis bereits vorhanden.") + kCrLf;
                continue;
              }
              const std::shared_ptr<os::Folder> source = heldFolder(from, false);
              if (into->valid() && source->valid() &&
                  os::copyFileBetween(source->fd(), e.name, into->fd(), e.name, from + e.name, to + e.name,
                                      into->onDataPath())
                      .ok) {
                present[to].insert(e.name.toLower());
                ++counter;
                partText += S("Die Tabelle > ") + e.name + S(" < wurde übernommen.") + kCrLf;
              } else {
                partText += S("Die Tabelle > ") + e.name + S(" < konnte nicht kopiert werden !") + kCrLf;
              }
            }
            if (!prot(partText + kCrLf)) {
              stop = true;
              continue;
            }
          }
          if (!prot(S("Quelle >") + from + kCrLf + S("Ziel >") + to + kCrLf + S("Es wurden ") +
                    QString::number(counter) + S(" zugehörige Teil") + QString::number(t) +
                    S("-Tabellen importiert.") + kCrLf + kCrLf))
            stop = true;
        }
      }
    }
    res.finalText = S("Es wurden ") + QString::number(res.tables1) + S(" zugehörige Teil1- und ") +
                    QString::number(res.tables2) + S(" zugehörige Teil2-Tabellen importiert.") + kCrLf + kCrLf;
  }

  // 9. End. The protocol is closed (and takes its name) before it is shown.
  prot.close();
  if (!protocolFailedBox(w, res.protocol))
    INFOBOX(w, QStringLiteral("Import beendet"),
          res.finalText + S("Beachten Sie die Angaben des nach diesem Hinweis erscheinenden Protokolls !"));
  callExplorer(w, res.protocol);
  return res;
}

} // namespace

DbfImportResult DBFIMPORTRUN(Window* w, const DbfImportRequest& req) {
  DbfImportResult res;
  quint32 current = 0;
  try {
    return importRun(w, req, res, &current);
  } catch (const std::bad_alloc&) {
    // Whatever was being built is gone with its objects: a recreated table
    // stays beside the old one and is removed, no record was half appended.
    res.failed = true;
    res.imported = false;
    const QString table = req.examinees ? QStringLiteral("DEVUDAZI.DBF") : QStringLiteral("PRUEFER.DBF");
    FEHLERBOX(w, QStringLiteral("Fehler"),
              S("Der Import wurde abgebrochen: der Arbeitsspeicher reicht nicht aus") +
                  (current > 0 ? S(" für den Datensatz ") + QString::number(current) : QString()) + S(" der Datei ") +
                  req.source.trimmed().toUpper() + S(".") + kCrLf +
                  (req.recreate ? S("Die bisherige Datei ") + table + S(" bleibt unverändert, es wurde nichts eingelesen.")
                                : S("Es wurden ") + QString::number(res.taken) + S(" Datensätze in die Datei ") + table +
                                      S(" übernommen.")));
    return res;
  }
}

} // namespace qv::interfaces
