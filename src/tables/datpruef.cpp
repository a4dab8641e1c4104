#include "tables/datpruef.h"
#include "tables/changejournal.h"

#include "dialogs/dlgfeedback.h"
#include "dialogs/warte_wnd.h"
#include "platform/base/clock.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/memofile.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/strings.h"
#include "tables/opendb.h"
#include "tables/rebuildjournal.h"
#include "tables/shellservices.h"
#include "tables/stoppedcopies.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>
#include <algorithm>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

using xbase::Driver;
using xbase::FieldDef;
using xbase::OpenOptions;
using xbase::Table;
using xbase::detail::namesNoCase;

namespace {

const QString kNoSort = QStringLiteral("keine Sortierung");
// The tables of the data path the start checks and whose journals it settles.
const QStringList kDataTables{QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")};

std::function<void(const QString&)> stepHook;

// The box of a failure; answers false, which ends the road that shows it.
bool error(Window* owner, const QString& text) {
  FEHLERBOX(owner, QStringLiteral("Fehler"), text);
  return false;
}

// The model structure of a table named by its full path without extension
// (DAT_CREATE's choice); nullopt for a name of no known kind, said in a box
// to owner where one is given.
std::optional<FieldList> structureFor(const QString& cPathName, Window* owner = nullptr) {
  if (cPathName == G().GCDATENPFAD + QStringLiteral("DEVUDAZI")) return DBSTRUC_DEVUDAZI();
  if (cPathName == G().GCDATENPFAD + QStringLiteral("PRUEFER")) return DBSTRUC_PRUEFER();
  if (cPathName.contains(u"G1") || cPathName.contains(u"G2")) return DBSTRUC_G1_G2();
  if (owner) error(owner, QStringLiteral("Datei ") + cPathName + CRLF + QStringLiteral("gibt es doch garnicht"));
  return std::nullopt;
}

// Removes name from dir: the thing that stands under it when looked at.
bool removeName(const os::Folder& dir, const QString& name) {
  os::trust::Ident id;
  return dir.identOf(QFile::encodeName(name), id) && dir.remove(QFile::encodeName(name), id);
}

// The names of a table's tag files under both drivers.
QStringList tagFileNames(const QString& table) {
  QStringList names;
  for (const TagSpec& tag : INDEXTAGS(table))
    for (Driver d : {Driver::Ntx, Driver::Cdx}) names << tag.name + xbase::tagExtension(d);
  return names;
}

// Erases the tag files of a table in folder, under both drivers; false when one stays.
bool eraseTagFiles(const QString& folder, const QString& table) {
  const os::Folder dir = os::Folder::open(folder);
  // Each one removed, whatever the others give.
  return std::ranges::count_if(namesNoCase(dir, tagFileNames(table)), [&](const QString& name) { return !removeName(dir, name); }) == 0;
}

// One build of all tags of the table (default driver), on an exclusive open.
bool buildTags(const QString& folder, const QString& table, QString* err) {
  const QVector<TagSpec> specs = INDEXTAGS(table);
  if (specs.isEmpty()) return true;
  auto t = Table::open(folder + table, OpenOptions{defaultXbaseDriver(), true, false}, err);
  if (!t) return false;
  std::vector<xbase::TagDefinition> defs;
  for (const TagSpec& s : specs) defs.push_back({folder + s.name, s.expression});
  const bool ok = t->createTags(defs);
  if (!ok && err) *err = t->lastError();
  return ok;
}

// Whether two fields hold the same kind of value: type (in any case), length and decimals.
bool sameShape(const FieldDef& a, const FieldDef& b) {
  return QChar(a.type).toUpper() == QChar(b.type).toUpper() && a.length == b.length && a.decimals == b.decimals;
}

// Leftover scratch files of an older reorganisation may hold the only copy of
// records: they are renamed apart (never erased) and the user is told.
bool keepLeftoversApart(Window* owner, const QString& folder) {
  const os::Folder dir = os::Folder::open(folder);
  const QStringList present = namesNoCase(dir, {QStringLiteral("TEMP.DBF"), QStringLiteral("TEMP.DBT"), QStringLiteral("TEMP.FPT")});
  if (present.isEmpty()) return true;
  const QString stamp = base::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  QStringList moved;
  for (const QString& f : present) {
    const QString suffix = u'.' + QFileInfo(f).suffix().toUpper();
    // Under the first free name, by a rename that replaces nothing.
    QString target = QStringLiteral("TEMP_") + stamp + suffix;
    for (int n = 2; !dir.renameNoReplace(QFile::encodeName(f), dir, QFile::encodeName(target)); ++n) {
      if (os::lastErrorCode() != os::errorCodeFromErrno(EEXIST))
        return error(owner, QStringLiteral("Die Datei ") + folder + f +
                                QStringLiteral(" einer früheren Reorganisation konnte nicht beiseitegelegt werden !") + CRLF +
                                QStringLiteral("Der Vorgang wird abgebrochen."));
      target = QStringLiteral("TEMP_") + stamp + u'_' + QString::number(n) + suffix;
    }
    moved << target;
  }
  INFOBOX(owner, QStringLiteral("Hinweis"),
          QStringLiteral("Im Pfad") + CRLF + folder + CRLF +
              QStringLiteral("lagen Dateien einer früheren, nicht beendeten Reorganisation. Sie können Datensätze enthalten, "
                             "die es sonst nicht mehr gibt, und wurden darum nicht gelöscht, sondern umbenannt:") +
              CRLF + moved.join(CRLF));
  return true;
}

// Record numbers of the undeleted records in the order to write them (an empty
// sortKey, as kNoSort: record order).
std::vector<quint32> recordOrder(Window* owner, Table& t, const QString& sortKey, bool physical, const QString& scratch,
                                 const QString& scratchIndex) {
  const quint32 n = t.recCount();
  // The physical order's key: JAHR_G and AVNR, as far as the table has them.
  std::vector<int> fields;
  for (const char* name : {"JAHR_G", "AVNR"})
    if (const int f = t.fieldIndex(QString::fromLatin1(name)); physical && f >= 0) fields.push_back(f);
  std::vector<quint32> order;
  std::vector<QByteArray> keys(n + 1);  // by record number; all empty: record order
  order.reserve(n);
  for (quint32 r = 1; r <= n; ++r) {
    if (!t.goTo(r) || t.deleted()) continue;
    order.push_back(r);
    for (int f : fields) keys[r] += t.rawField(f);
  }
  if (!physical && !sortKey.isEmpty() && sortKey != kNoSort) {
    auto expr = xbase::KeyExpression::compile(sortKey, t, nullptr);
    DLGFEEDBACK dlg(owner);
    dlg.CAPTION(QStringLiteral("Indiziere Temporäre Datenbank"));
    dlg.CANCEL(false);
    dlg.show();
    dlg.COUNT(quint32(order.size()));
    dlg.UPDATETEXT(QStringLiteral("Erstelle Index ") + scratchIndex + QStringLiteral(" in ") + scratch);
    if (!expr) {
      error(nullptr, QStringLiteral("Fehler bei Indizierung") + CRLF + QStringLiteral("Datei ") + scratch + CRLF +
                         QStringLiteral("Index ") + scratchIndex);
    } else {
      quint32 done = 0;
      for (quint32 r : order) {
        t.goTo(r);
        keys[r] = expr->evaluate(t);
        // The bar moves by whole per cent: every 256th record (and the last) is enough.
        if ((++done & 0xFF) == 0 || done == order.size()) dlg.UPDATEBAR(done);
      }
    }
    dlg.ENDDIALOG();
  }
  // Equal keys keep record order.
  std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return keys[a] < keys[b]; });
  return order;
}

// The files a rebuild of the table writes beside their final names.
QStringList rebuildFiles(const QString& cTable) {
  QStringList names;
  for (const QString& base : {cTable, QStringLiteral("TEMP")})
    for (const char* ext : {".DBF", ".DBT", ".FPT"}) names << base + QLatin1String(ext);
  names << tagFileNames(cTable);
  // The notes of a swap and of a change of several records or files,
  // stopped while they were written.
  names << tables::rebuildJournalPath(QString(), cTable) << tables::changeNotePath(QString(), cTable);
  return names;
}

// The memo kind the table's own header names; nullopt when the header
// cannot be read or names no memo file.
std::optional<xbase::MemoKind> memoKindOfTable(const os::Folder& dir, const QString& dbf) {
  const os::UniqueFd fd(dbf.isEmpty() ? -1 : dir.openFile(QFile::encodeName(dbf), O_RDONLY));
  const QByteArray version = fd.valid() ? xbase::detail::preadAll(fd.get(), 0, 1) : QByteArray();
  return version.size() == 1 ? xbase::memoKindOfVersion(quint8(version[0])) : std::nullopt;
}

} // namespace

DataPathScope::DataPathScope(const QString& folder) : saved_(G().GCDATENPFAD) {
  if (folder.isEmpty()) return;
  G().GCDATENPFAD = folder;
  os::reopenDataRoot();
}

DataPathScope::~DataPathScope() { G().GCDATENPFAD = saved_; }

namespace tables {
void setReorgStepHook(std::function<void(const QString&)> hook) { stepHook = std::move(hook); }
void reorgStep(const QString& step) {
  if (stepHook) stepHook(step);
}

QStringList removeRebuildLeftovers(const QString& folder, const QString& cTable) {
  // A swap noted but not ended is finished or undone first: what it names
  // beside its final name is not left over until then. A note this program
  // may not act on keeps everything of its table as it stands.
  if (stillStanding(recoverRebuild(folder, cTable))) return {};
  // The user's own: another workstation's leftovers are its own start's.
  return xbase::removeLeftoverFiles(folder, rebuildFiles(cTable));
}

QStringList removeStoppedWork(const QString& folder) {
  QStringList removed;
  // The working folders a note of this user's still standing names (its
  // table held elsewhere, or the swap refused): the note still needs what
  // they hold. A note no record of the user proves keeps nothing here.
  QSet<QString> needed;
  for (const QString& table : kDataTables)
    for (const JournalContent& j : ownJournals(JournalSite{folder, rebuildJournalPath(folder, table), table}))
      for (const NotedMove& m : j.moves)
        if (m.from.contains(u'/')) needed.insert(m.from.section(u'/', 0, 0));
  // The names this user's records hold: only those can be proven (a name no
  // record holds is named, and costs no proof).
  QSet<QString> recorded;
  for (const os::OwnWorkEntry& e : os::ownWorkEntries()) recorded.insert(QDir::cleanPath(e.path));
  const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
  QStringList unproven;
  const os::Folder held = os::Folder::open(folder);
  for (const os::Entry& e : os::listFolder(folder)) {
    const QString sub = folder + e.name + u'/';
    const bool period = e.name.size() == 6 && e.name.left(4).toInt() >= 1900 &&
                        QStringList{QStringLiteral("SO"), QStringLiteral("WI")}.contains(e.name.right(2), Qt::CaseInsensitive);
    if (e.isDir && isImportFolderName(e.name)) {
      if (needed.contains(e.name)) continue;
      // A name no record of the user holds is not proven (and costs no proof).
      const bool recordedHere = recorded.contains(cleanFolder + e.name);
      // This user's own working folder (its mark and record prove it): at
      // work while its run holds the lock mark (a run of this user at
      // another workstation too), else left by a stopped run.
      const QByteArray name = QFile::encodeName(e.name);
      if (recordedHere && os::provenOwnFolder(held.folder(name), QByteArray())) {
        const QStringList marks = xbase::leftoverFiles(sub, {kImportMark});
        if (xbase::removeLeftoverFiles(sub, {kImportMark}).size() != marks.size()) continue;
      }
      const os::Leftover left = recordedHere ? os::removeOwnLeftover(held, name) : os::Leftover::NotProven;
      if (left == os::Leftover::Removed) removed << e.name;
      if (left == os::Leftover::NotProven) unproven << folder + e.name;
    } else if (e.isDir && period) {
      QStringList names;
      for (const os::Entry& f : os::listFolder(sub, QString(), false)) {
        QString target;
        if (xbase::detail::isBesideName(f.name, &target) &&
            (isWeightTableFileName(target) || target.compare(QStringLiteral("TEMP.DBF"), Qt::CaseInsensitive) == 0))
          names << target;
      }
      for (const QString& f : xbase::removeLeftoverFiles(sub, names)) removed << e.name + u'/' + f;
    }
  }
  // What the records of stopped runs still name that is gone meanwhile.
  os::forgetGoneEntries(held);
  // Anything else under a working name is no leftover of this user's runs:
  // named once, left alone.
  // Named once, with one append to the list for all of them; a flood of
  // planted names gives a screenful and the count of the rest.
  int more = 0;
  const QStringList named = os::reportOnce(unproven, &more);
  if (!named.isEmpty())
    INFOBOX(nullptr, QStringLiteral("Hinweis"),
               QStringLiteral("Im Datenpfad steht unter dem Namen eines Arbeitsordners dieses Programms:") +
                   CRLF + CRLF + os::reportedNamesText(named, more) + CRLF + CRLF +
                   QStringLiteral("Er stammt nicht nachweislich von einem unterbrochenen Lauf an diesem Benutzerkonto "
                                  "und wird nicht verändert. Ein anderer Arbeitsplatz entfernt seine eigenen Reste "
                                  "selbst; stammt er von keinem Lauf dieses Programms, lassen Sie ihn vom Administrator "
                                  "prüfen."));
  return removed;
}

QStringList removeRebuildLeftovers() {
  QStringList removed;
  const QString folder = G().GCDATENPFAD;
  for (const QString& table : kDataTables) {
    // Only where something was left: a colleague opening the table meanwhile
    // must not meet it held exclusively by every start.
    if (xbase::leftoverFiles(folder, rebuildFiles(table)).isEmpty() && !swapToSettle(folder, table))
      continue;
    if (auto held = Table::open(xbase::findFileNoCase(folder + table + QStringLiteral(".DBF")), OpenOptions{defaultXbaseDriver(), true, false}))
      removed << removeRebuildLeftovers(folder, table);
  }
  removed << removeStoppedWork(folder);
  return removed;
}

void settleJournalsAtStart() {
  const QString folder = G().GCDATENPFAD;
  for (const QString& table : kDataTables)
    // Opened (its note is applied on the way), then taken out of its slot
    // and closed.
    if (changeNoted(folder, table) && OPENDB(table, true, true, false))
      std::exchange(table == u"DEVUDAZI" ? G().GODEVUDAZI : G().GOPRUEFER, nullptr)->close();
  removeRebuildLeftovers();
  // Working copies of task tables a stopped copy left, proven this user's
  // own; none while a note of this user's still stands (its next holder
  // still needs the copies it names).
  if (std::ranges::none_of(kDataTables, [&](const QString& table) { return ownChangeNoted(folder, table); }))
    removeStoppedTableCopies(folder);
}
} // namespace tables

void TREIBERWAHL() {
  const QString folder = G().GCDATENPFAD;
  const os::Folder dir = os::Folder::open(folder);
  const QString dbt = namesNoCase(dir, {QStringLiteral("DEVUDAZI.DBT")}).value(0);
  // The table's own header decides where it can: a DEVUDAZI.DBT beside a
  // FoxPro table is none of the program's files (planted, or left by a
  // copy) and must not make the start remove every tag file of the table.
  const auto kind = memoKindOfTable(dir, namesNoCase(dir, {QStringLiteral("DEVUDAZI.DBF")}).value(0));
  const bool ntx = kind ? kind != xbase::MemoKind::Fpt : !dbt.isEmpty();
  SETDEFAULTDRIVER(ntx ? QStringLiteral("DBFNTX") : QStringLiteral("DBFCDX"));
  if (kind == xbase::MemoKind::Fpt && !dbt.isEmpty()) {
    error(nullptr, QStringLiteral("Im Datenpfad") + CRLF + folder + CRLF + QStringLiteral("liegt die Datei ") + folder + dbt +
                       QStringLiteral(", die nicht zur Tabelle DEVUDAZI.DBF gehört.") + CRLF +
                       QStringLiteral("Es werden keine Indexdateien gelöscht; bitte entfernen Sie die Datei."));
    return;
  }
  const QString other = ntx ? QStringLiteral(".CDX") : QStringLiteral(".NTX");
  QStringList names;
  dir.names(names);
  for (const QString& f : names)
    if (f.toUpper().endsWith(other)) removeName(dir, f);
}

bool DAT_PRUEF(Window* oOwner) {
  const QString path = G().GCDATENPFAD;
  bool reorganised = false;
  bool created = true;
  for (const QString& n : kDataTables) {
    os::trust::Facts st;
    const bool there = os::factsOfPath(xbase::findFileNoCase(path + n + QStringLiteral(".DBF")), st, true);
    if (!there && os::lastCallRefused()) {
      // A link at the table's name or on the way: the start does not pass.
      error(oOwner, os::gateRefusalText());
      created = false;
      continue;
    }
    if (!there) {
      INFOBOX(oOwner, QStringLiteral("Datenbank-Überprüfung"),
              QStringLiteral("Die Datenbank ") + n + QStringLiteral(".DBF konnte im Pfad") + CRLF + path + CRLF +
                  QStringLiteral("nicht gefunden werden.") + CRLF + CRLF + QStringLiteral("Die Datei wird jetzt neu angelegt !"));
      // Without its tables the program cannot work: the start-up must end.
      if (!DAT_CREATE(oOwner, path + n)) created = false;
      continue;
    }
    if (PRUEFDB_STRUC(oOwner, path, n)) continue;
    INFOBOX(oOwner, QStringLiteral("Datenbank-Strukturprüfung"),
            QStringLiteral("Zur Erweiterung der Funktionalität sind der Datenbank") + CRLF + path + n + QStringLiteral(".DBF") +
                CRLF + QStringLiteral("seit dem letzten Setup/Update neue Felder hinzugefügt worden !") + CRLF +
                QStringLiteral("Es wird jetzt eine Reorganisation der genannten Datenbank durchgeführt."));
    if (!REORG(oOwner, n)) {
      INFOBOX(oOwner, QStringLiteral("Datenbank-Reorganisation in Dat_Pruef"),
              QStringLiteral("Die Datei ") + path + n + QStringLiteral(".DBF") + QStringLiteral(" konnte nicht reorganisiert werden !"));
      continue;
    }
    // The fill list of newly added fields holds no entries: they stay empty.
    reorganised = true;
  }
  if (!created) return false;
  if (!reorganised) return true;
  ShellServices* shell = SHELLSERVICES(oOwner);
  if (shell && shell->REINDEX(false)) return true;
  INFOBOX(oOwner, QStringLiteral("Hinweis"), QStringLiteral("Datenbank-Reindex konnte nicht fehlerfrei ausgeführt werden !"));
  return false;
}

bool DAT_CREATE(Window* oOwner, const QString& cPathName, bool lAsk) {
  const QString dbf = xbase::findFileNoCase(cPathName + QStringLiteral(".dbf"));
  if (lAsk && os::pathExists(dbf)) {
    quint32 count = 0;
    if (auto t = Table::open(dbf, OpenOptions{defaultXbaseDriver(), false, true})) count = t->recCount();
    if (count > 0 && !FRAGEBOX(oOwner, QStringLiteral("Anfrage Datei"),
                               QStringLiteral("Die Datei ") + cPathName + QStringLiteral(".dbf") + CRLF + QStringLiteral("enthält ") +
                                   QString::number(count) + QStringLiteral(" Datensätze !") + CRLF + CRLF +
                                   QStringLiteral("Soll die Datei") + CRLF + cPathName + CRLF + QStringLiteral("neu erzeugt werden ?") +
                                   CRLF + CRLF + QStringLiteral("WARNUNG   Alle Daten gehen verloren !")))
      return false;
  }
  const auto fields = structureFor(cPathName, oOwner);
  if (!fields) return false;
  // Tables are created with the OEM mark.
  QString err;
  if (!Table::create(cPathName, *fields, defaultXbaseDriver(), &err, base::CodePage::Oem850))
    return error(oOwner, cPathName + CRLF + QStringLiteral("konnte nicht erzeugt werden") + CRLF + CRLF + err);
  // Tags of the replaced table would point at records that are gone.
  eraseTagFiles(QFileInfo(cPathName).path() + u'/', QFileInfo(cPathName).fileName().toUpper());
  return true;
}

bool PRUEFDB_STRUC(Window* oOwner, const QString& cPath, const QString& cTable) {
  const auto model = kDataTables.contains(cTable) ? structureFor(G().GCDATENPFAD + cTable) : std::nullopt;
  if (!model) {
    INFOBOX(oOwner, QStringLiteral("Fehler"), QStringLiteral("Struktur ") + cTable + QStringLiteral(" nicht bekannt!"));
    return false;
  }
  // A shared read-only open: another workstation's use is no changed structure.
  QString err;
  auto t = Table::open(cPath + cTable + QStringLiteral(".DBF"), OpenOptions{defaultXbaseDriver(), false, true}, &err);
  if (!t) {
    error(oOwner, QStringLiteral("Die Struktur der Datei ") + cPath + cTable + QStringLiteral(".DBF") +
                      QStringLiteral(" kann nicht gelesen werden.") + CRLF + CRLF + err);
    return true;  // nothing to upgrade that could be done now; the table stays as it is
  }
  return std::ranges::equal(t->fields(), *model,
                            [](const FieldDef& a, const FieldDef& b) { return a.name.toUpper() == b.name.toUpper() && sameShape(a, b); });
}

bool REORG(Window* oOwner, const QString& cTableIn, const QString& cSortKey, bool lProgramFolder, bool lPhysical) {
  DataPathScope pathScope(lProgramFolder ? G().GCPROGRAMMPFAD : QString());
  const QString cTable = QString(cTableIn).remove(u'*');
  const QString folder = G().GCDATENPFAD;
  const QString T = xbase::findFileNoCase(folder + cTable + QStringLiteral(".DBF"));
  const Driver driver = xbase::driverFromName(GETDRIVER(oOwner, T)).value_or(defaultXbaseDriver());

  WarteGuard wait(oOwner, QStringLiteral("Datei-Reorganisation"));
  desktop::pumpEvents();

  // The new table is written under a name this run makes new beside the
  // table's own ("<name>.~xxxxxx", marked as being written while it is held),
  // never into a fixed scratch name that a reorganisation of the other table
  // in the folder, or a file left there, could share.
  xbase::BesideFile beside;
  std::shared_ptr<Table> fresh;  // the new table, opened for its check
  // The cause (where one is given) in its box, then the failure.
  auto failed = [&](const QString& cause) {
    if (fresh) fresh->close();
    beside.discard();  // only what this run wrote
    if (!cause.isEmpty()) error(oOwner, cause);
    INFOBOX(oOwner, QStringLiteral("ACHTUNG !"), QStringLiteral("Datei-Reorganisation fehlerhaft."));
    return false;
  };

  const auto model = structureFor(folder + cTable, oOwner);
  if (!model) return false;
  if (!os::pathExists(T)) return error(oOwner, T + CRLF + QStringLiteral("ist nicht vorhanden !"));
  // Exclusive use for the whole run.
  QString err;
  auto old = Table::open(T, OpenOptions{driver, true, false}, &err);
  if (!old)
    return error(oOwner, QStringLiteral("Die Datei ") + T + QStringLiteral(" kann nicht exklusiv geöffnet werden:") + CRLF + err +
                             CRLF + CRLF + QStringLiteral("Es wurde nichts geändert."));
  if (!keepLeftoversApart(oOwner, folder)) return false;
  tables::removeRebuildLeftovers(folder, cTable);
  // A change noted and not ended is taken first: its record images are of
  // the table as it stands now, not of the reorganised one.
  QString noted;
  const tables::ChangeOutcome pending = tables::recoverChange(*old, folder, cTable, &noted);
  if (!noted.isEmpty()) INFOBOX(oOwner, QStringLiteral("Hinweis"), noted.trimmed());
  const QString waits = tables::stillStanding(pending) ? QStringLiteral("Eine unterbrochene Änderung (") +
                                                           tables::changeNotePath(folder, cTable) +
                                                           QStringLiteral(") ist noch nicht abgeschlossen.")
                                                     : tables::renumberingWaits(*old);
  if (!waits.isEmpty())
    return error(oOwner, QStringLiteral("Die Datei ") + T + QStringLiteral(" kann nicht reorganisiert werden:") + CRLF + waits + CRLF + CRLF +
                             QStringLiteral("Es wurde nichts geändert."));

  // Fields whose contents the new structure has no place for.
  QStringList dropped;
  for (const FieldDef& f : old->fields())
    if (std::none_of(model->begin(), model->end(), [&](const FieldDef& m) { return m.name.compare(f.name, Qt::CaseInsensitive) == 0; }))
      dropped << f.name;
  if (!dropped.isEmpty() &&
      !FRAGEBOX(oOwner, QStringLiteral("Anfrage"),
                QStringLiteral("Die Datei ") + T + QStringLiteral(" enthält Felder, die es in der neuen Struktur nicht mehr gibt:") +
                    CRLF + dropped.join(QStringLiteral(", ")) + CRLF + CRLF +
                    QStringLiteral("Ihre Inhalte gehen bei der Reorganisation verloren.") + CRLF +
                    QStringLiteral("Soll die Datei trotzdem reorganisiert werden ?")))
    return false;

  // The sort's box names the scratch table and index of the system's own run.
  const std::vector<quint32> order = recordOrder(oOwner, *old, cSortKey, lPhysical, folder + QStringLiteral("TEMP.DBF"),
                                                 folder + QStringLiteral("INTEMP") + xbase::tagExtension(defaultXbaseDriver()));

  // The new table beside the old one, its memo fields pointing into the old memo file.
  quint32 badRecord = 0;
  QString badField;
  bool writing = false;
  const xbase::ProgressStep step = [&writing](qint64, qint64) {
    if (!std::exchange(writing, true)) tables::reorgStep(QStringLiteral("writing"));
    return true;
  };
  if (!old->writeRestructuredBeside(&beside, *model, order, step, &badRecord, &badField))
    return failed(badField.isEmpty() ? old->lastError()
                                     : QStringLiteral("Der Inhalt des Feldes ") + badField + QStringLiteral(" im Satz ") +
                                           QString::number(badRecord) + QStringLiteral(" der Datei ") + T +
                                           QStringLiteral(" passt nicht in die neue Struktur.") + CRLF + old->lastError());
  tables::reorgStep(QStringLiteral("written"));

  // A table that had no memo file gets its new, empty one first.
  QString memo = old->memoPath();
  const bool newMemo = memo.isEmpty() && std::any_of(model->begin(), model->end(), [](const FieldDef& f) { return f.type == 'M'; });
  if (newMemo) {
    memo = xbase::findFileNoCase(folder + cTable + xbase::memoExtension(driver));
    // Written beside the memo's name as the table layer writes every file
    // that takes a name (a name made new, marked and recorded), synced, and
    // put under it by one rename over what stands there (the table had no
    // memo file): after a power cut the name holds the whole header or nothing.
    // Removed with the object where it is not put in place.
    xbase::BesideFile made;
    made.held = std::make_unique<xbase::detail::BesideFile>();
    if (!made.held->make(memo, xbase::detail::modeForTarget(memo)) ||
        !os::writeAll(made.fd(), xbase::MemoFile::emptyFile(driver == Driver::Ntx ? xbase::MemoKind::Dbt3 : xbase::MemoKind::Fpt)) ||
        ::fsync(made.fd()) != 0 || !made.putInPlace())
      return failed(QStringLiteral("Die Memo-Datei ") + memo + QStringLiteral(" kann nicht angelegt werden."));
  }

  // Check the new table before it takes the name: every record, every memo text.
  fresh = Table::openWithMemo(beside.path(), OpenOptions{driver, true, false}, memo, &err);
  if (!fresh || fresh->recCount() != order.size())
    return failed(QStringLiteral("Die neue Datei ") + beside.path() + QStringLiteral(" enthält nicht alle Datensätze.") + CRLF + err);
  {
    // What was written is what was read, record by record: every field taken
    // over unchanged byte for byte, every memo text as it reads.
    QVector<QPair<int, int>> memos, same;
    for (int i = 0; i < old->fieldCount(); ++i) {
      const FieldDef a = old->fieldDef(i);
      const int j = fresh->fieldIndex(a.name);
      if (j < 0) continue;
      const FieldDef b = fresh->fieldDef(j);
      const bool memoField = xbase::isMemoType(a.type);
      if (memoField && !newMemo && xbase::isMemoType(b.type)) memos.append({i, j});
      if (!memoField && sameShape(a, b)) same.append({i, j});
    }
    // The record link field names the same record in the new numbering (0
    // for a record left out); the new number of each record is its place in order.
    const int link = old->fieldIndex(xbase::recordLinkFieldOf(T));  // -1: the table has none
    QHash<quint32, quint32> renumbered;
    for (quint32 k = 0; k < order.size(); ++k) renumbered.insert(order[k], k + 1);
    const quint32 oldCount = old->recCount();
    const auto fieldDiffers = [&](int i, int j) {
      if (i != link) return old->rawField(i) != fresh->rawField(j);
      const double v = old->getNumber(i);
      const bool names = v >= 1 && v <= double(oldCount) && v == std::floor(v);
      return fresh->getNumber(j) != (names ? double(renumbered.value(quint32(v), 0)) : v);
    };
    for (quint32 k = 0; k < order.size(); ++k) {
      QString differs;
      if (!old->goTo(order[k]) || !fresh->goTo(k + 1) || fresh->deleted()) differs = QStringLiteral("?");
      for (const auto& [i, j] : same)
        if (differs.isEmpty() && fieldDiffers(i, j)) differs = old->fieldDef(i).name;
      if (!differs.isEmpty())
        return failed(QStringLiteral("Der Satz ") + QString::number(order[k]) + QStringLiteral(" liest sich in der neuen Datei anders (") +
                      differs + QStringLiteral(")."));
      for (const auto& [i, j] : memos)
        if (old->getString(i) != fresh->getString(j))
          return failed(QStringLiteral("Der Memo-Text im Satz ") + QString::number(order[k]) + QStringLiteral(" liest sich in der neuen Datei anders."));
    }
  }
  tables::reorgStep(QStringLiteral("verified"));

  // No tag of the old record numbering may survive the swap.
  if (!eraseTagFiles(folder, cTable))
    return failed(QStringLiteral("Die Index-Dateien der Datei ") + T + QStringLiteral(" konnten nicht gelöscht werden."));
  tables::reorgStep(QStringLiteral("tagsErased"));
  const bool inPlace = beside.putInPlace();
  if (inPlace) tables::reorgStep(QStringLiteral("renamed"));
  fresh->close();
  old->close();
  // The tags are built again whether the new table took the name or not:
  // the old ones are erased.
  if (!buildTags(folder, cTable, &err) && inPlace)
    error(oOwner, QStringLiteral("Die Index-Dateien der Datei ") + T + QStringLiteral(" konnten nicht erstellt werden:") + CRLF + err);
  if (!inPlace) return failed(QString());
  tables::reorgStep(QStringLiteral("tagsBuilt"));
  INFOBOX(oOwner, QStringLiteral("Hinweis"), QStringLiteral("Datei-Reorganisation") + CRLF + T + CRLF + QStringLiteral("beendet."));
  return true;
}

bool FUELLENEUEFELDER(Window* oOwner, const QString& cPath, const QString& cTable, const QString& cField,
                      const QVariant& xValue, bool lOverwrite) {
  const QString file = xbase::findFileNoCase(cPath + cTable + QStringLiteral(".DBF"));
  if (!os::pathExists(file)) return false;
  QString err;
  auto t = Table::open(file, OpenOptions{defaultXbaseDriver(), true, false}, &err);
  if (!t) return error(oOwner, QStringLiteral("Datei-Öffnungs-Fehler") + CRLF + file + CRLF + CRLF + err);
  const int field = t->fieldIndex(cField);
  if (field < 0) {
    INFOBOX(oOwner, QStringLiteral("Fehler !"),
            QStringLiteral("Das Feld ") + cField + QStringLiteral(" ist in der Datenbank ") + cTable +
                QStringLiteral(" nicht vorhanden !") + CRLF + QStringLiteral("Bitte reorganisieren Sie die Datenbank."));
    return false;
  }
  WarteGuard wait(oOwner, QStringLiteral("Bitte warten, Fülle Feld ") + cField + QStringLiteral(" in ") + cTable + QStringLiteral("-Datenbank"));
  desktop::pumpEvents();
  t->setDeletedFilter(false);
  const quint32 n = t->recCount();
  bool ok = true;
  for (quint32 r = 1; r <= n; ++r) {
    t->goTo(r);
    if (lOverwrite || t->rawField(field).trimmed().isEmpty()) ok = t->put(field, xValue) && ok;
  }
  return ok;
}

} // namespace qv
