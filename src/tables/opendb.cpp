#include "tables/opendb.h"

#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "settings/messages.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/changejournal.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QScopeGuard>
#include <optional>
#include <utility>

namespace qv {

namespace {

void waitASecond() { ZEITSCHLEIFE(1); }
// The wait between two tries (tables::setRetryWait).
std::function<void()> retryWait = waitASecond;

// Takes attempt again until it answers (true: done; false: given up),
// waiting a moment after each miss; after every ten the user is asked
// whether to go on (no: false).
bool retried(Window* owner, const QString& title, const QString& firstLine, const std::function<std::optional<bool>()>& attempt) {
  for (int misses = 1;; ++misses) {
    if (const std::optional<bool> done = attempt()) return *done;
    retryWait();
    if (misses % 10 == 0 && !FRAGEBOX(owner, title, firstLine + CRLF + CRLF + QStringLiteral("Möchten Sie es erneut versuchen ?")))
      return false;
  }
}

// The box of a failure where show asks for it; answers false, which ends the
// road that has failed.
bool errorBox(const QString& text, bool show = true) {
  if (show) FEHLERBOX(nullptr, QStringLiteral("Fehler"), text);
  return false;
}

// Opens the table's tag files that exist, keeping record order. A damaged tag
// is never trusted: it is built anew from its definition under the file lock
// (written beside the old file and renamed over it, so other users switch to
// the new file). When the lock cannot be had now, the tag stays closed and the
// next opening tries again.
void openExistingTags(xbase::Table& table, const QString& tableName) {
  const QString ext = xbase::tagExtension(table.driver());
  std::vector<xbase::TagDefinition> damaged;
  for (const TagSpec& tag : INDEXTAGS(tableName)) {
    const QString path = xbase::findFileNoCase(G().GCDATENPFAD + tag.name + ext);
    os::trust::Facts st;
    if (!os::factsOfPath(path, st, true)) {
      // A link at the tag's name: named, neither used nor built over.
      if (os::lastCallRefused()) errorBox(os::gateRefusalText());
      continue;
    }
    if (!table.openTag(path)) damaged.push_back({path, tag.expression});
  }
  if (!damaged.empty() && !table.isReadOnly() && (table.isExclusive() || table.lockFile())) {
    table.createTags(damaged);  // one walk over the table for all of them
    if (!table.isExclusive()) table.unlock();
  }
  table.setOrder(QString());
}

// A table whose stopped change cannot be settled now is not used: the slot
// is emptied, and the box says why (none where the recovery's own box named
// the note and what to do).
bool notUsable(TableSlot& slot, const QString& shown, const QString& why) {
  if (slot) std::exchange(slot, nullptr)->close();
  return errorBox(QStringLiteral("Die Datei ") + shown + QStringLiteral(" kann zur Zeit nicht benutzt werden:") + CRLF + why, !why.isEmpty());
}

// Settles a noted swap (tables::settleNotedSwap) before the table is used:
// on the exclusive hold the caller asked for, or for a shared opening on an
// exclusive one taken for the purpose and let go again. When the table cannot
// be had alone now (another program opened it first) or its tags cannot be
// built, the box says so and the slot stays empty.
bool settleSwap(TableSlot& slot, const QString& file, const QString& cName, bool lShared, const QString& shown) {
  QString err;
  // The slot's table closed first: its own hold would keep the other kind out.
  const auto reopen = [&](bool exclusive) {
    slot->close();
    slot = xbase::Table::open(file, xbase::OpenOptions{defaultXbaseDriver(), exclusive, false}, &err);
  };
  if (lShared) reopen(true);
  bool blocked = false;
  if (!slot || !tables::settleNotedSwap(*slot, G().GCDATENPFAD, cName, &blocked)) {
    const QString why = slot ? slot->lastError() : err;
    return notUsable(slot, shown,
                     blocked ? QString()
                             : QStringLiteral("Ein Austausch ihrer Index-Dateien wurde unterbrochen und ist noch nicht abgeschlossen.") + CRLF +
                                   QStringLiteral("Er wird abgeschlossen, sobald kein anderes Programm die Datei geöffnet hat; versuchen Sie es "
                                                  "bitte in einigen Augenblicken erneut.") +
                                   (why.isEmpty() ? QString() : CRLF + CRLF + why));
  }
  if (!lShared) return true;
  reopen(false);
  return slot || errorBox(QStringLiteral("Datei-Öffnungs-Fehler") + CRLF + shown + CRLF + CRLF + err);
}

// Applies a change noted and not ended (tables::recoverChange); false (the
// slot emptied) when the note is refused or cannot be applied now.
bool settleChange(TableSlot& slot, const QString& cName, const QString& shown) {
  QString done;
  const tables::ChangeOutcome o = tables::recoverChange(*slot, G().GCDATENPFAD, cName, &done);
  // Left: junk or another user's note that blocks nothing (named once);
  // what of it was applied is said as for a note applied.
  if (!done.isEmpty() && (o == tables::ChangeOutcome::Applied || o == tables::ChangeOutcome::Left)) {
    INFOBOX(nullptr, QStringLiteral("Hinweis"), done);
    if (!G().GCTEMPPFAD.isEmpty()) WRITE_STREAM(nullptr, done, G().GCTEMPPFAD + QStringLiteral("AENDERUNGEN.TXT"));
  }
  if (o != tables::ChangeOutcome::Refused && o != tables::ChangeOutcome::Failed) return true;
  // Refused: the recovery's box has named the note and its writer.
  return notUsable(slot, shown,
                   o == tables::ChangeOutcome::Refused
                       ? QString()
                       : QStringLiteral("Eine unterbrochene Änderung (") + tables::changeNotePath(G().GCDATENPFAD, cName) +
                             QStringLiteral(") konnte nicht abgeschlossen werden.") + CRLF + slot->lastError());
}
} // namespace

namespace tables {
void setRetryWait(std::function<void()> wait) { retryWait = wait ? std::move(wait) : waitASecond; }
} // namespace tables

bool OPENDB(const QString& cName, bool lShared, bool lShowError, bool lTags) {
  TableSlot* slot = nullptr;
  if (cName == u"DEVUDAZI") slot = &G().GODEVUDAZI;
  else if (cName == u"PRUEFER") slot = &G().GOPRUEFER;
  else if (cName == u"VORLAGEN") slot = &G().GOVORLAGEN;  // the print program's template table
  else if (cName.contains(u"G1") || cName.contains(u"G2")) slot = &G().GOGRUPPE;
  if (!slot) return errorBox(QStringLiteral("Versuch unbekannten Server zu öffnen !!"));
  // The system's names join the period folder with "\"; every path built
  // and shown here takes the native separator.
  const QString fileName = G().GCDATENPFAD + QString(cName).replace(u'\\', u'/') + QStringLiteral(".DBF");
  const QString file = xbase::findFileNoCase(fileName);
  // A link below the data path is named as such, never opened.
  if (!os::isFilePath(file))
    return errorBox(os::lastCallRefused() ? os::gateRefusalText() : fileName + CRLF + QStringLiteral("ist nicht vorhanden !"), lShowError);
  QString err;
  *slot = xbase::Table::open(file, xbase::OpenOptions{defaultXbaseDriver(), !lShared, false}, &err);
  // The reason (in use elsewhere, damaged, no rights) follows the system's text.
  if (!*slot) return errorBox(QStringLiteral("Datei-Öffnungs-Fehler") + CRLF + fileName + CRLF + CRLF + err, lShowError);
  // A swap of the table's files noted and not ended: its run stopped (a
  // run still at it holds the table exclusively). Nobody may work on the
  // table before it is finished or undone and its tags fit it again.
  const bool journaled = slot == &G().GODEVUDAZI || slot == &G().GOPRUEFER;
  if (journaled && tables::swapToSettle(G().GCDATENPFAD, cName) && !settleSwap(*slot, file, cName, lShared, fileName))
    return false;
  if (lTags && slot != &G().GOGRUPPE) openExistingTags(**slot, cName);
  // A change of more than one record or file noted and not ended: its run
  // stopped (a run still at it holds its note). It is applied again before
  // anyone works on the table; a note this program may not act on opens
  // nothing.
  const bool changeToSettle = journaled && !(*slot)->isReadOnly() && tables::changeNoted(G().GCDATENPFAD, cName, slot->get());
  return !changeToSettle || settleChange(*slot, cName, fileName);
}

void DATABASECLOSE() {
  for (TableSlot* slot : {&G().GODEVUDAZI, &G().GOGRUPPE, &G().GOPRUEFER, &G().GOVORLAGEN})
    if (*slot && (*slot)->isOpen()) std::exchange(*slot, nullptr)->close();
}

bool LOCK(Window* oOwner, xbase::Table* oTable, const QString& cKind) {
  const QString kind = base::upperText(cKind);
  if (kind.isEmpty() || (kind[0] != u'F' && kind[0] != u'R') || !oTable || !oTable->isOpen()) return false;
  const bool fileLock = kind[0] == u'F';
  // At the end of the table there is no record to lock; a lock there would
  // let the caller believe it may write. A record a change left standing
  // holds is refused at once (its box names the change), never asked to be
  // tried again.
  if (!fileLock && (oTable->eof() || !oTable->writeRefused().isEmpty())) return false;
  return retried(oOwner, fileLock ? QStringLiteral("Datei-Verriegelung") : QStringLiteral("Satz-Verriegelung"),
                 fileLock ? QStringLiteral("Die Datei konnte zur Speicherung nicht verriegelt werden ")
                          : QStringLiteral("Der Satz konnte zur Speicherung nicht verriegelt werden "),
                 [&]() -> std::optional<bool> {
                   return (fileLock ? oTable->lockFile() : oTable->lockRecord()) ? std::optional<bool>(true) : std::nullopt;
                 });
}

bool ADD_REC(Window* oOwner, xbase::Table* oTable) {
  if (!LOCK(oOwner, oTable, QStringLiteral("F"))) return false;
  const auto unlock = qScopeGuard([oTable] { oTable->unlock(); });
  // Nobody else appends while the file lock is held: a grown count means the
  // record went in although appendBlank failed (a tag could not take it).
  const quint32 before = oTable->recCount();
  return retried(oOwner, QStringLiteral("Datei-Satz anhängen"),
                 QStringLiteral("Ein neuer Satz kann nicht an die Datei angehängt werden "), [&]() -> std::optional<bool> {
                   if (oTable->appendBlank()) return true;
                   if (oTable->recCount() <= before) return std::nullopt;
                   // Trying again would append one more record each time. The record stays
                   // marked deleted, so no blank examinee appears.
                   if (!oTable->eof() && oTable->recNo() > before) oTable->deleteRecord();
                   return false;
                 });
}

bool ADD_REC_WITH(Window* oOwner, xbase::Table* oTable, const std::function<bool(xbase::Table&, quint32 recno)>& fill) {
  if (!LOCK(oOwner, oTable, QStringLiteral("F"))) return false;
  const auto unlock = qScopeGuard([oTable] { oTable->unlock(); });
  const quint32 recno = oTable->recCount() + 1;
  return oTable->appendWith([&](xbase::Table& t) { return fill(t, recno); });
}

QVector<QStringList> PRUEFERSET(const QString& cSetName) {
  QVector<QStringList> rows(3, QStringList{QString(), QString(), QString()});
  if (cSetName.trimmed().isEmpty()) return rows;
  const QString wanted = u'|' + QString(cSetName).remove(u'|') + u'|';
  if (!OPENDB(QStringLiteral("PRUEFER"))) return rows;
  const TableSlot table = G().GOPRUEFER;
  int hits = 0;
  for (table->setOrder(QString()), table->goTop(); !table->eof() && hits < 3; table->skip())
    if ((u'|' + table->getString(QStringLiteral("SET")).trimmed() + u'|').contains(wanted, Qt::CaseSensitive))
      rows[hits++] = {table->getString(QStringLiteral("PRNAME")).trimmed(), table->getString(QStringLiteral("GRUPPE")).trimmed(), wanted};
  table->close();
  return rows;
}

QStringList HOLEPRSET() {
  QStringList names;
  if (!OPENDB(QStringLiteral("PRUEFER"))) return names;
  const TableSlot table = G().GOPRUEFER;
  for (table->goTop(); !table->eof(); table->skip())
    for (const QString& part : STRING2ARRAY(table->getString(QStringLiteral("SET")).trimmed(), QStringLiteral("|")))
      if (!part.isEmpty() && !names.contains(part, Qt::CaseSensitive)) names << part;
  table->close();
  return names;
}

} // namespace qv
