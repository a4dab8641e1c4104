#include "records/tasktables.h"

#include "platform/desktop/interaction.h"
#include "platform/desktop/tone.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/tradefiles.h"
#include "platform/xbase/fileio.h"
#include "weights/tasktable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QScopedValueRollback>
#include <QStringBuilder>
#include <algorithm>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::records {

namespace {

const QChar kMark = weights::kAvSeparator;
const QString kCrLf = QStringLiteral("\r\n");

QString dataPath(const QString& base) { return base.isEmpty() ? G().GCDATENPFAD : base; }

// The text after the name part's last character 127 (the examinee's number);
// null without one.
QStringView tailOf(QStringView namePart) {
  const qsizetype at = namePart.lastIndexOf(kMark);
  return at < 0 ? QStringView() : namePart.sliced(at + 1);
}

// The same of a table's file name without its ".TAB": a table of the name
// part is found under the name part's tail.
QStringView tableTailOf(QStringView fileName) {
  return tailOf(fileName.endsWith(u".TAB") ? fileName.chopped(4) : fileName);
}

// The order of a sorted folder listing (os::allNames): without regard to
// case, then by the characters.
bool listedBefore(const QString& a, const QString& b) {
  const int c = a.compare(b, Qt::CaseInsensitive);
  return c != 0 ? c < 0 : a < b;
}

bool tailBefore(const std::pair<QStringView, int>& a, const std::pair<QStringView, int>& b) {
  return a.first.compare(b.first) < 0;
}

} // namespace

QString tableNamePart(const QString& name, const QString& avnr) {
  return cleanNameText(weights::examineeKind(name.trimmed(), avnr.trimmed()));
}

bool isExamineeTable(QStringView fileName, QStringView namePart) {
  // "_" + name part + ".TAB" at the end, compared in place.
  const qsizetype at = fileName.size() - namePart.size() - 5;
  return !namePart.isEmpty() && at >= 0 && fileName.endsWith(u".TAB") && fileName[at] == u'_' &&
         fileName.sliced(at + 1, namePart.size()) == namePart;
}

bool isPeriodCode(const QString& period) {
  // Four digits and the season, nothing before or after (asked for every
  // examinee of a run: no pattern matched).
  if (period.size() != 6) return false;
  for (int i = 0; i < 4; ++i)
    if (period[i] < u'0' || period[i] > u'9') return false;
  const QStringView season = QStringView(period).mid(4);
  return season == u"SO" || season == u"WI";
}

QString tableFolder(const QString& period, const QString& base, const QString& trade) {
  if (!isPeriodCode(period)) return QString();
  if (!trade.isEmpty() && trade != G().GCBERUF)
    return weights::tradeFolderName(trade).isEmpty()
               ? QString()
               : dataPath(base) + period + QStringLiteral("/Tabellen/") + weights::tradeFolderName(trade) + QLatin1Char('/');
  return dataPath(base) % period % QStringLiteral("/Tabellen/") % G().GCBERUF % QLatin1Char('_') % TAB_BERUF() %
         QLatin1Char('/');
}

TaskTableIndex::Folder& TaskTableIndex::folder(const QString& part, const QString& period, const QString& base,
                                               const QString& trade) {
  const std::array<QString, 4> asked{part, period, base, trade};
  if (const auto known = asked_.find(asked); known != asked_.end()) return *known->second;
  const QString dir = tableFolder(period, base, trade);
  const QString key = part + QLatin1Char('|') + dir;
  auto it = folders_.find(key);
  if (it == folders_.end()) {
    list(part, period, trade, dir);
    it = folders_.find(key);
  }
  asked_.emplace(asked, &it->second);
  return it->second;
}

void TaskTableIndex::list(const QString& part, const QString& period, const QString& trade, const QString& dir) {
  // Both parts' tables stand in the period's folder: one listing answers
  // for the part asked and the examination's other part.
  QStringList parts{part};
  if (part == u"1" || part == u"2") parts << (part == u"1" ? QStringLiteral("2") : QStringLiteral("1"));
  std::vector<Folder> made(size_t(parts.size()));
  if (!dir.isEmpty()) {
    ++listings_;
    // The folder is opened once for its listing: its names are read and what
    // stands under each table's name is looked at in it. A folder that
    // cannot be opened answers once for all its names.
    // The listing tells the kind of each name (a plain file, a folder, a
    // link) on most file systems; only where it does not is the name looked
    // at on its own.
    const os::Folder held = os::Folder::open(dir);
    QStringList all;
    QByteArray kinds;
    bool plain = held.valid() && held.names(all, &kinds);
    QStringList marks;
    for (const QString& p : parts) marks << partTableMark(p, period, trade);
    const QString refusal = !plain && os::lastCallRefused() ? os::gateRefusalText() : QString();
    for (Folder& f : made) f.refusal = refusal;
    for (qsizetype i = 0; i < all.size(); ++i) {
      const QString& name = all[i];
      const auto kind = quint8(kinds[i]);
      os::trust::Facts facts;
      if (!name.endsWith(u".TAB", Qt::CaseInsensitive) ||
          (kind == DT_UNKNOWN && !held.facts(QFile::encodeName(name), facts)))
        continue;
      if (kind == DT_UNKNOWN ? !S_ISREG(facts.mode) : kind != DT_REG) {
        plain = false;
        break;
      }
      for (size_t m = 0; m < made.size(); ++m) {
        if (!isPartTable(name, marks[qsizetype(m)])) continue;
        Folder& f = made[m];
        f.files.push_back(name);
        f.byTail.emplace_back(tableTailOf(f.files.constLast()), int(f.files.size() - 1));
      }
    }
    // The folder gave its names in its own order: an examinee's tables are
    // answered in the order of the sorted listing.
    for (Folder& f : made)
      std::sort(f.byTail.begin(), f.byTail.end(), [&f](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first);
        return c != 0 ? c < 0 : listedBefore(f.files[a.second], f.files[b.second]);
      });
    for (size_t m = 0; held.valid() && !plain && m < made.size(); ++m) {
      // Something else than a plain file under a table's name: the listing
      // as HOLETABELLEN gives it, and a link left out of it named.
      Folder& f = made[m];
      f = Folder();
      for (const DirEntry& e : HOLETABELLEN(parts[qsizetype(m)], period, dir, trade)) {
        f.files.push_back(e.name);
        f.byTail.emplace_back(tableTailOf(f.files.constLast()), int(f.files.size() - 1));
      }
      std::stable_sort(f.byTail.begin(), f.byTail.end(), tailBefore);  // each number's tables as listed
      const QSet<QString> listed(f.files.begin(), f.files.end());
      if (os::lastCallRefused()) f.refusal = os::gateRefusalText();
      for (const QString& name : all) {
        if (!f.refusal.isEmpty()) break;
        os::trust::Facts facts;
        if (!name.endsWith(QStringLiteral(".TAB"), Qt::CaseInsensitive) || listed.contains(name) ||
            (held.facts(QFile::encodeName(name), facts) && S_ISREG(facts.mode)))
          continue;  // listed, or a plain file (another part's table) is no link
        if (!os::isFilePath(dir + name) && os::lastCallRefused()) f.refusal = os::gateRefusalText();
      }
    }
  }
  for (qsizetype m = 0; m < parts.size(); ++m) folders_.emplace(parts[m] + QLatin1Char('|') + dir, std::move(made[size_t(m)]));
}

QStringList TaskTableIndex::tablesOf(const QString& part, const QString& period, const QString& namePart,
                                     const QString& base, const QString& trade) {
  QStringList out;
  if (!isPeriodCode(period) || namePart.isEmpty()) return out;
  Folder& f = folder(part, period, base, trade);
  const auto [from, to] = std::equal_range(f.byTail.begin(), f.byTail.end(), std::pair{tailOf(namePart), 0}, tailBefore);
  for (auto at = from; at != to; ++at)
    if (isExamineeTable(f.files[at->second], namePart)) out << f.files[at->second];
  return out;
}

QString TaskTableIndex::takeRefusal(const QString& part, const QString& period, const QString& base,
                                   const QString& trade) {
  if (!isPeriodCode(period)) return QString();
  Folder& f = folder(part, period, base, trade);
  return std::exchange(f.refusal, QString());
}

void TaskTableIndex::forget(const QString& part, const QString& period, const QString& base, const QString& trade) {
  // The listing served both parts: both are listed again.
  const QString dir = tableFolder(period, base, trade);
  Q_UNUSED(part);
  std::erase_if(folders_, [&dir](const auto& f) { return QStringView(f.first).sliced(f.first.indexOf(u'|') + 1) == dir; });
  asked_.clear();
}

QString copyInto(const QString& sourceFile, const QString& targetFolder, const QString& targetName) {
  // A link on the way (or at the name) below the data path is refused by the
  // os layer; its sentence names the link and what it points to.
  const auto refused = [] { return os::lastCallRefused() ? os::gateRefusalText() : QString(); };
  if (!os::mkpath(targetFolder)) {
    const QString why = refused();
    return why.isEmpty() ? QStringLiteral("Der Ordner konnte nicht angelegt werden.") : why;
  }
  const QString target = QDir(targetFolder).filePath(targetName);
  if (os::pathExists(target))
    return !os::isFilePath(target) && os::lastCallRefused() ? os::gateRefusalText()
                                                           : QStringLiteral("Die Zieldatei ist bereits vorhanden.");
  if (!refused().isEmpty()) return refused();
  QByteArray sourceName;
  const os::Folder into = os::Folder::open(targetFolder), from = os::Folder::openParent(sourceFile, &sourceName);
  if (!into.valid() || !from.valid()) return refused().isEmpty() ? QStringLiteral("Der Ordner ist nicht lesbar.") : refused();
  // The working copy beside the target is recorded as this run's own: a copy
  // stopped midway leaves one that the next start proves and removes.
  os::OwnWork work;
  const QScopedValueRollback recorded(os::copyRecord, &work);
  const QString shownSource = QFile::decodeName(sourceName);
  return copyInto(from, sourceFile.chopped(shownSource.size()), shownSource, into, target.chopped(targetName.size()), targetName);
}

QString copyInto(const os::Folder& from, const QString& fromPath, const QString& sourceName, const os::Folder& into,
                 const QString& toPath, const QString& targetName) {
  const QByteArray name = QFile::encodeName(targetName);
  // Nothing is replaced: a copy the caller's batch planned takes only a free
  // name (the take tells whether it was), any other is looked for first.
  const os::OwnWork* batch = os::copyRecord;
  const bool planned = batch && batch->plannedCopy(toPath + targetName);
  if (!planned && into.has(name)) return QStringLiteral("Die Zieldatei ist bereits vorhanden.");
  os::trust::Facts made, original;
  const os::OpResult r = os::copyFileBetween(from.fd(), sourceName, into.fd(), targetName, fromPath + sourceName,
                                             toPath + targetName, into.onDataPath(), {}, &made);
  if (!r.ok && planned && r.errorCode == os::errorCodeFromErrno(EEXIST)) return QStringLiteral("Die Zieldatei ist bereits vorhanden.");
  if (!r.ok) return r.errors.join(QStringLiteral("; "));
  // The copy has the length its source has now (one that changed on the way
  // is no copy of it): else the very file written goes again, while its name
  // still stands for it (never what somebody put under the name since).
  if (!from.facts(QFile::encodeName(sourceName), original) || made.size != original.size) {
    into.remove(name, made.id);
    return QStringLiteral("Die Kopie ist unvollständig.");
  }
  return QString();
}

QString copyBeside(const QString& sourceFile, const QString& finalPath, os::OwnWork& work) {
  QByteArray finalName, sourceName;
  const os::Folder dir = os::Folder::openParent(finalPath, &finalName);
  const os::Folder from = dir.valid() ? os::Folder::openParent(sourceFile, &sourceName) : os::Folder();
  return copyBeside(from, sourceName, dir, finalName, work);
}

QString copyBeside(const os::Folder& from, const QByteArray& sourceName, const os::Folder& dir, const QByteArray& finalName,
                   os::OwnWork& work) {
  QByteArray name;
  os::UniqueFd in(from.valid() ? from.openFile(sourceName, O_RDONLY) : -1);
  struct stat st {};
  if (!dir.valid() || !in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
  // A working name announced with a batch's copies is taken as it was
  // announced (beside the final name, of the working copies' form).
  QByteArray aheadName;
  if (const QString ahead = work.takeAnnouncedCopy(dir.shownOf(finalName)); !ahead.isEmpty()) {
    aheadName = QFile::encodeName(QFileInfo(ahead).fileName());
    if (dir.shownOf(aheadName) != ahead || !aheadName.startsWith(finalName + ".~qv")) {
      work.dropLater(ahead);
      aheadName.clear();
    }
  }
  os::UniqueFd out;
  // The copy's name is announced before it exists: a run stopped right
  // after the create leaves a name its record announced.
  bool announced = false;
  for (int attempt = 0; attempt < 32 && !out.valid(); ++attempt) {
    name = attempt == 0 && !aheadName.isEmpty() ? aheadName : os::workingCopyName(finalName);
    announced = name == aheadName || work.announce(dir.shownOf(name));
    out.reset(dir.openFile(name, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (!out.valid()) work.dropLater(dir.shownOf(name));
    if (!out.valid() && errno != EEXIST) return QString();
  }
  if (out.valid()) os::detail::workingNameMade("copy");
  const QString path = dir.shownOf(name);
  // Where the file system gives no birth time, what was made is told by
  // its identity.
  os::trust::Ident madeId;
  bool ok = out.valid() && announced && os::trust::identOf(out.get(), madeId) &&
            (madeId.hasBirth || work.add(path, out.get()));
  // Block by block through the table layer's writes (a full disk and a
  // stopped program show there as for any table).
  QByteArray block(1 << 16, Qt::Uninitialized);
  qint64 at = 0;
  while (ok) {
    const ssize_t n = ::read(in.get(), block.data(), size_t(block.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = xbase::detail::pwriteAll(out.get(), block.constData(), n, at);
    at += n;
  }
  if (ok && at == st.st_size && ::fsync(out.get()) == 0) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    return QFile::decodeName(name);
  }
  if (out.valid() && !xbase::detail::writesStoppedForTests()) {
    os::trust::Ident id;
    if (os::trust::identOf(out.get(), id)) dir.remove(name, id);
    work.drop(path);
  }
  return QString();
}

namespace {
// The question of a changed period: move (Yes), erase (No) or leave (Cancel)
// the examinee's count tables of one part.
int askMoveOrErase(Window* owner, int count, bool one, const QString& name) {
  return MYMESSAGEBOX(
      owner, QStringLiteral("F"), QStringLiteral("Hinweis und Anfrage"),
      QStringLiteral("Es sind ") + QString::number(count) +
          (one ? QStringLiteral(" Teil1-Tabellen des Prüflings : ") : QStringLiteral(" Teil2-Tabellen des Prüflings : ")) +
          name + QStringLiteral(" vorhanden !") + kCrLf + kCrLf + QStringLiteral("JA = Verschieben der Tabellen") +
          kCrLf + QStringLiteral("NEIN = Löschen der Tabellen") + kCrLf + QStringLiteral("ABBRUCH = Tabellen ignorieren"),
      desktop::Style::YesNoCancel);
}

} // namespace

void renameTaskTables(Window* owner, const TableChange& c) {
  if (c.newRecord || c.oldName.isEmpty() || c.oldAvnr.isEmpty()) return;
  if (c.oldAvnr == c.newAvnr && c.oldName == c.newName) return;
  const QString oldPart = tableNamePart(c.oldName, c.oldAvnr);
  const QString newPart = tableNamePart(c.newName, c.newAvnr);
  TaskTableIndex index;
  const QString parts[2] = {QStringLiteral("1"), QStringLiteral("2")};
  const QString periods[2] = {c.newPeriod1, c.newPeriod2};
  for (int i = 0; i < 2; ++i) {
    const QString dir = tableFolder(periods[i]);
    const QStringList files = index.tablesOf(parts[i], periods[i], oldPart);
    if (const QString refused = index.takeRefusal(parts[i], periods[i]); !refused.isEmpty())
      INFOBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Die Tabellen des Prüflings") + kCrLf + c.oldName.trimmed() + kCrLf +
                  QStringLiteral("konnten nicht umbenannt werden !") + kCrLf + refused);
    // Both names in the one folder held for the period: never over a file of
    // the new name (one planted meanwhile included), never through a link
    // below the data path.
    const os::Folder held = files.isEmpty() ? os::Folder() : os::Folder::open(dir);
    for (const QString& file : files) {
      const QString head = file.left(file.size() - oldPart.size() - 4);  // up to and with the "_"
      const QString renamed = head + newPart + QStringLiteral(".TAB");
      if (!held.valid() || !held.renameNoReplace(QFile::encodeName(file), held, QFile::encodeName(renamed))) {
        const QString refusal = os::lastCallRefused() ? kCrLf + os::gateRefusalText() : QString();
        INFOBOX(owner, QStringLiteral("Fehler"),
                QStringLiteral("Die Datei") + kCrLf + file + kCrLf + QStringLiteral("konnte nicht in") + kCrLf +
                    renamed + kCrLf + QStringLiteral("umbenannt werden !") + refusal);
      }
    }
  }
}

void moveTaskTables(Window* owner, const TableChange& c, const QString& part) {
  const bool one = part == QLatin1String("1");
  if (one) desktop::tone(300, 100);
  const QString oldPeriod = one ? c.oldPeriod1 : c.oldPeriod2;
  const QString newPeriod = one ? c.newPeriod1 : c.newPeriod2;
  const QString oldPart = tableNamePart(c.oldName, c.oldAvnr);
  TaskTableIndex index;
  const QStringList files = index.tablesOf(part, oldPeriod, oldPart);
  if (const QString refused = index.takeRefusal(part, oldPeriod); !refused.isEmpty()) {
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Die Tabellen des Prüflings") + kCrLf + c.oldName.trimmed() + kCrLf +
                QStringLiteral("wurden nicht verschoben bzw. gelöscht:") + kCrLf + refused);
    return;
  }
  if (files.isEmpty()) return;
  const QString from = tableFolder(oldPeriod);
  const int answer = askMoveOrErase(owner, int(files.size()), one, c.oldName);
  if (answer == desktop::Cancel) return;
  QStringList problems;
  if (answer == desktop::Yes) {
    const QString to = tableFolder(newPeriod);
    for (const QString& file : files) {
      QString why = to.isEmpty() ? QStringLiteral("Der neue Prüfzeitraum ist kein gültiger Ordnername.")
                                 : copyInto(from + file, to, newPeriod.mid(2, 4) + file.mid(4));
      if (why.isEmpty() && !os::removeFile(from + file))
        why = os::lastCallRefused() ? os::gateRefusalText() : QStringLiteral("Die Quelldatei konnte nicht gelöscht werden.");
      if (!why.isEmpty()) problems << file + QStringLiteral(": ") + why;
    }
  } else {
    for (const QString& file : files)
      if (!os::removeFile(from + file))
        problems << file + QStringLiteral(": ") +
                        (os::lastCallRefused() ? os::gateRefusalText() : QStringLiteral("konnte nicht gelöscht werden."));
  }
  if (!problems.isEmpty())
    INFOBOX(owner, QStringLiteral("Problem"),
            QStringLiteral("Folgende Tabellen wurden nicht verschoben bzw. gelöscht und liegen unverändert im alten Ordner:") +
                kCrLf + problems.join(kCrLf));
}

TaskTablePlan planTaskTables(Window* owner, const TableChange& c) {
  TaskTablePlan plan;
  const QString base = G().GCDATENPFAD;
  const auto relative = [&base](const QString& path) { return path.startsWith(base) ? path.mid(base.size()) : QString(); };
  const QString oldPart = tableNamePart(c.oldName, c.oldAvnr);
  const QString newPart = tableNamePart(c.newName, c.newAvnr);
  const bool renamed = !c.newRecord && !c.oldName.isEmpty() && !c.oldAvnr.isEmpty() && (c.oldAvnr != c.newAvnr || c.oldName != c.newName);
  const auto renamedName = [&](const QString& file) {
    return renamed ? file.left(file.size() - oldPart.size() - 4) + newPart + QStringLiteral(".TAB") : file;
  };
  const auto add = [&](const QString& from, const QString& to) {
    const QString a = relative(from), b = to.isEmpty() ? QString() : relative(to);
    if (a.isEmpty() || (!to.isEmpty() && b.isEmpty())) plan.problems << from + QStringLiteral(": liegt nicht im Datenpfad.");
    else if (a != b) plan.moves.push_back({a, b});
  };
  if (c.newRecord || c.oldName.isEmpty() || c.oldAvnr.isEmpty()) return plan;
  TaskTableIndex index;
  for (const QString& part : {QStringLiteral("1"), QStringLiteral("2")}) {
    const bool one = part == QLatin1String("1");
    const bool moved = one ? c.period1Changed : c.period2Changed;
    const QString oldPeriod = one ? c.oldPeriod1 : c.oldPeriod2;
    const QString newPeriod = one ? c.newPeriod1 : c.newPeriod2;
    if (!moved) {
      if (!renamed) continue;
      const QString dir = tableFolder(newPeriod);
      const QStringList files = index.tablesOf(part, newPeriod, oldPart);
      if (const QString refused = index.takeRefusal(part, newPeriod); !refused.isEmpty()) plan.problems << refused;
      for (const QString& file : files) add(dir + file, dir + renamedName(file));
      continue;
    }
    if (one) desktop::tone(300, 100);
    const QStringList files = index.tablesOf(part, oldPeriod, oldPart);
    if (const QString refused = index.takeRefusal(part, oldPeriod); !refused.isEmpty()) {
      plan.problems << refused;
      continue;
    }
    if (files.isEmpty()) continue;
    const QString from = tableFolder(oldPeriod);
    const int answer = askMoveOrErase(owner, int(files.size()), one, c.oldName);
    if (answer == desktop::Cancel) continue;
    const QString to = tableFolder(newPeriod);
    for (const QString& file : files) {
      if (answer != desktop::Yes) add(from + file, QString());
      else if (to.isEmpty()) plan.problems << file + QStringLiteral(": Der neue Prüfzeitraum ist kein gültiger Ordnername.");
      else add(from + file, to + renamedName(newPeriod.mid(2, 4) + file.mid(4)));
    }
  }
  return plan;
}

void followTaskTables(Window* owner, const TableChange& c) {
  if (c.period1Changed) moveTaskTables(owner, c, QStringLiteral("1"));
  if (c.period2Changed) moveTaskTables(owner, c, QStringLiteral("2"));
  renameTaskTables(owner, c);
}

void removeTaskTables(Window* owner, TaskTableIndex& index, const QString& name, const QString& avnr,
                      const QString& period1, const QString& period2) {
  const QString namePart = tableNamePart(name, avnr);
  const QString parts[2] = {QStringLiteral("1"), QStringLiteral("2")};
  const QString periods[2] = {period1, period2};
  for (int i = 0; i < 2; ++i) {
    const QString dir = tableFolder(periods[i]);
    const QStringList files = index.tablesOf(parts[i], periods[i], namePart);
    if (const QString refused = index.takeRefusal(parts[i], periods[i]); !refused.isEmpty())
      INFOBOX(owner, QStringLiteral("Problem"),
              QStringLiteral("Die Tabellen vom Prüfling") + kCrLf + name.trimmed() + kCrLf +
                  QStringLiteral("konnten nicht gelöscht werden !") + kCrLf + refused);
    for (const QString& file : files) {
      // An earlier attempt of the same examinee may have taken it already.
      if (!os::pathExists(dir + file) && !os::lastCallRefused()) continue;
      if (!os::removeFile(dir + file))
        INFOBOX(owner, QStringLiteral("Problem"),
                QStringLiteral("Die Tabelle") + kCrLf + file + kCrLf + QStringLiteral("vom Prüfling") + kCrLf +
                    name.trimmed() + kCrLf + QStringLiteral("konnte nicht gelöscht werden !") +
                    (os::lastCallRefused() ? kCrLf + os::gateRefusalText() : QString()));
    }
  }
}

} // namespace qv::records
