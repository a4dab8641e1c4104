#include "tables/rebuildjournal.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/ownwork.h"
#include "platform/os/plantedlink.h"
#include "platform/os/trust.h"
#include "platform/xbase/fileio.h"
#include "settings/messages.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::tables {

namespace {

const QString kHead = QStringLiteral("QV-INDEXTAUSCH 1");
const QString kTable = QStringLiteral("TABELLE ");
constexpr qint64 kMaxJournal = 4096;  // a table and six tags need far less

void syncFolder(const QString& folder) {
  os::UniqueFd fd(os::openFolder(folder));
  if (fd.valid()) ::fsync(fd.get());
}

// What lies under the name itself (a link is not followed): 0 nothing, 1 a
// plain file, -1 anything else.
int plainFile(const QString& path) {
  struct stat st {};
  if (!os::lstatPath(path, st)) return os::lastErrorCode() == os::errorCodeFromErrno(ENOENT) ? 0 : -1;
  return S_ISREG(st.st_mode) ? 1 : -1;
}

// The final names of cTable's files that a swap may name: its table file and
// its tag files under either driver, upper case.
QSet<QString> swapTargets(const QString& cTable) {
  QSet<QString> names{cTable.toUpper() + QStringLiteral(".DBF")};
  // The memo file, which a table taken over whole brings with it.
  for (xbase::Driver d : {xbase::Driver::Ntx, xbase::Driver::Cdx}) names.insert(cTable.toUpper() + xbase::memoExtension(d));
  for (const TagSpec& tag : INDEXTAGS(cTable))
    for (xbase::Driver d : {xbase::Driver::Ntx, xbase::Driver::Cdx}) names.insert(tag.name + xbase::tagExtension(d));
  return names;
}

bool plainName(const QString& name) {
  if (name.isEmpty() || name == u'.' || name == QLatin1String("..")) return false;
  for (const QChar c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

struct Move {
  QString temp, target;  // bare names in the folder (temp: or "<working folder>/<name>")
};

// A temp "<working folder>/<name>" of a take-over: the working folder of
// the program's form, directly in the folder, and the name that of its
// target (without regard to case). *workFolder receives the folder's name.
bool inWorkFolder(const QString& temp, const QString& target, QString* workFolder) {
  const QStringList parts = temp.split(u'/');
  if (parts.size() != 2 || !isImportFolderName(parts[0]) || !plainName(parts[1])) return false;
  if (parts[1].compare(target, Qt::CaseInsensitive) != 0) return false;
  *workFolder = parts[0];
  return true;
}

// The swap the note at path describes, or a German reason why it is refused.
std::vector<Move> readJournal(const QString& folder, const QString& path, const QString& cTable, QString* why,
                              bool own) {
  *why = QString();
  struct stat st {};
  if (!os::lstatPath(path, st)) {
    *why = QStringLiteral("sie kann nicht gelesen werden");
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    *why = QStringLiteral("sie ist keine gewöhnliche Datei");
    return {};
  }
  if (st.st_size > kMaxJournal) {
    *why = QStringLiteral("sie ist zu groß");
    return {};
  }
  const int fd = os::openFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    *why = QStringLiteral("sie kann nicht gelesen werden");
    return {};
  }
  QByteArray bytes(int(st.st_size) + 1, '\0');
  const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
  ::close(fd);
  if (got < 0 || got > st.st_size) {
    *why = QStringLiteral("sie kann nicht gelesen werden");
    return {};
  }
  bytes.truncate(int(got));
  QStringList lines = QString::fromUtf8(bytes).split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // The mark line of the writer's token proves the note (os/ownwork.h); it
  // names no file.
  if (lines.size() > 2 && !os::tokenOfMark(lines[2].toUtf8()).isEmpty()) lines.removeAt(2);
  if (lines.size() < 3 || lines[0] != kHead || lines[1] != kTable + cTable.toUpper()) {
    *why = QStringLiteral("ihr Inhalt hat nicht die Form, die dieses Programm schreibt");
    return {};
  }
  const QSet<QString> allowed = swapTargets(cTable);
  QSet<QString> seen;
  std::vector<Move> moves;
  QString work;  // the working folder of a take-over, the same for every temp
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList parts = lines[i].split(u'\t');
    QString target, folderOfTemp;
    const bool beside = parts.size() == 2 && plainName(parts[0]) && xbase::detail::isBesideName(parts[0], &target) &&
                        target == parts[1] && work.isEmpty();
    const bool taken = !beside && parts.size() == 2 && plainName(parts[1]) && inWorkFolder(parts[0], parts[1], &folderOfTemp) &&
                       (work.isEmpty() ? i == 2 : folderOfTemp == work);
    if (taken) {
      target = parts[1];
      if (work.isEmpty()) {
        work = folderOfTemp;
        // A working folder of this program: for the user's own note, one
        // the user's record proves; for another user's note a real folder
        // (what may be done in it is asked later).
        const bool proven = own ? os::provenFolder(folder + work, os::kFolderMark) : os::isFolderPath(folder + work);
        if (!proven) {
          *why = QStringLiteral("sie nennt einen Ordner, der nicht einer dieses Programms ist");
          return {};
        }
      }
    }
    if ((!beside && !taken) || !plainName(parts[1]) || !allowed.contains(target.toUpper()) || seen.contains(target.toUpper())) {
      *why = QStringLiteral("sie nennt eine Datei, die nicht zu den Dateien der Tabelle ") + cTable + QStringLiteral(" gehört");
      return {};
    }
    // The table file comes first, and only there.
    const bool isTable = target.toUpper() == cTable.toUpper() + QStringLiteral(".DBF");
    if (isTable != (i == 2)) {
      *why = QStringLiteral("ihr Inhalt hat nicht die Form, die dieses Programm schreibt");
      return {};
    }
    if (plainFile(folder + parts[0]) < 0 || plainFile(folder + parts[1]) < 0) {
      *why = QStringLiteral("sie nennt eine Verknüpfung oder etwas anderes als eine gewöhnliche Datei");
      return {};
    }
    seen.insert(target.toUpper());
    moves.push_back({parts[0], parts[1]});
  }
  return moves;
}

// Whether user may take the name (a path relative to folder, "work/name" or
// "name") out of its folder, or make it there where nothing stands: judged by
// the trust module on the folder as it is opened now.
bool mayMoveIn(const os::trust::User& user, const QString& folder, const QString& name) {
  const qsizetype slash = name.lastIndexOf(u'/');
  os::UniqueFd dir(os::detail::openSafeFolder(slash < 0 ? folder : folder + name.left(slash)));
  if (!dir.valid()) return false;
  os::trust::Facts entry;
  const QByteArray leaf = QFile::encodeName(slash < 0 ? name : name.mid(slash + 1));
  if (!os::trust::factsAt(dir.get(), leaf.constData(), entry)) return os::trust::mayWriteInto(user, dir.get());
  return os::trust::mayRemoveEntry(user, dir.get(), entry);
}

} // namespace

QString ownerName(uid_t uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

NoteLook lookAtNote(const QString& folder, const QString& cTable) {
  NoteLook look;
  const QString path = rebuildJournalPath(folder, cTable);
  struct stat note {};
  if (!os::lstatPath(path, note)) return look;
  look.present = true;
  look.owner = ownerName(note.st_uid);
  look.own = os::provenNote(path);
  look.removable = mayMoveIn(os::trust::User::self(), folder, QFileInfo(path).fileName());
  QString why;
  look.followable = !readJournal(folder, path, cTable, &why, look.own).empty();
  look.advice = look.own ? QStringLiteral("Er wird beim nächsten Öffnen der Tabelle abgeschlossen.")
                : note.st_uid == ::geteuid()
                    // The user's own file that his record does not prove: no start of his would take it either.
                    ? QStringLiteral("Er gehört Ihrem Benutzerkonto, ist aber nicht nachweislich von einem Lauf dieses "
                                     "Programms an Ihrem Benutzerkonto; der Administrator muss ihn prüfen und entfernen.")
                    : QStringLiteral("Der Arbeitsplatz, dessen Lauf unterbrochen wurde (Benutzer ") + look.owner +
                          QStringLiteral("), schließt ihn bei seinem nächsten Start ab; stammt er von keinem Lauf "
                                         "dieses Programms, muss der Administrator ihn prüfen und entfernen.");
  return look;
}

bool isImportFolderName(const QString& name) {
  if (!name.startsWith(kImportFolderPrefix) || name.size() != kImportFolderPrefix.size() + 6) return false;
  for (qsizetype i = kImportFolderPrefix.size(); i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

QString rebuildJournalPath(const QString& folder, const QString& table) {
  return folder + table.toUpper() + QStringLiteral(".JNL");
}

RebuildJournal::~RebuildJournal() { remove(); }

void RebuildJournal::remove() {
  if (!written_) return;
  written_ = false;
  // Every rename of the swap is on disk before its note goes.
  syncFolder(folder_);
  os::removeFile(rebuildJournalPath(folder_, table_));
  own_.forget();
}

void RebuildJournal::keep() {
  written_ = false;
  own_.keep();
}

bool RebuildJournal::write(const std::vector<xbase::BesideMove>& moves) {
  const QString path = rebuildJournalPath(folder_, table_);
  // Only moves inside the folder itself are noted (by name).
  const QString ownFolder = QDir::cleanPath(QDir(folder_).absolutePath());
  const auto folderOf = [](const QString& file) { return QDir::cleanPath(QFileInfo(file).absolutePath()); };
  failure_.clear();
  QString text = kHead + u'\n' + kTable + table_.toUpper() + u'\n' + QString::fromLatin1(os::markText(own_.token()));
  for (const xbase::BesideMove& m : moves) {
    if (folderOf(m.target) != ownFolder) return false;
    QString tempName = QFileInfo(m.temp).fileName();
    if (folderOf(m.temp) != ownFolder) {
      // A take-over's file in its working folder directly in the folder.
      const QString workFolder = folderOf(m.temp);
      const QString workName = QFileInfo(workFolder).fileName();
      if (!isImportFolderName(workName) || QDir::cleanPath(QFileInfo(workFolder).absolutePath()) != ownFolder) return false;
      tempName = workName + u'/' + tempName;
    }
    text += tempName + u'\t' + QFileInfo(m.target).fileName() + u'\n';
  }
  // Every file the note names is recorded as it stands now, the note under
  // its final name before it takes it: the next holder acts on them only
  // while the user's record proves them all.
  for (const xbase::BesideMove& m : moves)
    if (!own_.add(m.temp)) return false;
  // Something under the note's name that this program can neither follow nor
  // replace (another user's note in a folder others may not remove from) is
  // named, not written over in silence.
  struct stat standing {};
  if (os::lstatPath(path, standing) && !os::provenNote(path)) {
    const NoteLook look = lookAtNote(folder_, table_);
    if (!look.removable) {
      failure_ = QStringLiteral("Im Datenpfad steht die Datei ") + path + QStringLiteral(" (Eigentümer: ") +
                 look.owner + QStringLiteral("), ein Vermerk, den dieses Programm weder befolgen noch ersetzen kann. ") +
                 look.advice;
      return false;
    }
  }
  QString tmp;
  const int fd = xbase::detail::createBeside(path, 0600, &tmp);
  if (fd < 0) return false;
  const QByteArray bytes = text.toUtf8();
  const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd) == 0 &&
                  own_.addAs(path, fd);
  ::close(fd);
  if (!ok || !os::renameReplacing(tmp, path)) {
    os::removeFile(tmp);
    own_.drop(path);
    return false;
  }
  syncFolder(folder_);
  written_ = true;
  return true;
}

RebuildRecovery recoverRebuild(const QString& folder, const QString& cTable) {
  const QString path = rebuildJournalPath(folder, cTable);
  struct stat st {};
  if (!os::lstatPath(path, st)) return RebuildRecovery::None;
  QByteArray token;
  const bool own = os::provenNote(path, &token);
  QString why;
  const std::vector<Move> moves = readJournal(folder, path, cTable, &why, own);
  const NoteLook look = lookAtNote(folder, cTable);
  if (moves.empty()) {
    // The note goes where this user may remove it (a link planted as a note
    // too: the link, never what it points to); what is not removed is never
    // said to be, and is named once.
    const bool removed = os::removeFile(path) || os::removePlantedLink(path);
    if (removed || os::reportOnce(path))
      FEHLERBOX(nullptr, QStringLiteral("Fehler"),
                QStringLiteral("Die Datei ") + path + QStringLiteral(" im Datenpfad wird nicht befolgt: ") + why +
                    QStringLiteral(".") + QStringLiteral("\r\n") +
                    QStringLiteral("Sie ist kein Vermerk eines Index-Austauschs dieses Programms") +
                    (removed ? QStringLiteral(" und wurde entfernt")
                             : QStringLiteral(" (Eigentümer: ") + look.owner +
                                   QStringLiteral(") und kann von diesem Programm nicht entfernt werden; lassen Sie sie "
                                                  "vom Administrator entfernen")) +
                    QStringLiteral("; die Index-Dateien der Tabelle ") + cTable +
                    QStringLiteral(" werden geprüft und bei Bedarf neu aufgebaut."));
    if (own) os::forgetOwnWork(token);
    return RebuildRecovery::Refused;
  }
  const QString first = moves.front().temp;
  const QString work = first.contains(u'/') ? first.section(u'/', 0, 0) : QString();
  auto blocked = [&](const QString& what) {
    FEHLERBOX(nullptr, QStringLiteral("Fehler"),
              QStringLiteral("Die Datei ") + path + QStringLiteral(" (Eigentümer: ") + look.owner +
                  QStringLiteral(") vermerkt einen unterbrochenen Austausch der Tabelle ") + cTable +
                  QStringLiteral(", den dieses Programm nicht abschließen darf: ") + what + QStringLiteral("\r\n") +
                  QStringLiteral("Von der Tabelle ") + cTable + QStringLiteral(" wird nichts geöffnet. ") + look.advice);
    return RebuildRecovery::Blocked;
  };
  if (own) {
    // Each file the note names that still stands is the one the run wrote.
    for (const Move& m : moves)
      if (plainFile(folder + m.temp) == 1 && !os::provenOwnWork(folder + m.temp, token))
        return blocked(QStringLiteral("die Datei ") + folder + m.temp +
                       QStringLiteral(" ist nicht mehr die, die das Programm geschrieben hat."));
  } else {
    // Another user's note (or one no record proves): only the renames its
    // writer could make himself.
    const os::trust::User writer = os::trust::User::byUid(st.st_uid);
    for (const Move& m : moves)
      if (!mayMoveIn(writer, folder, m.temp) || !mayMoveIn(writer, folder, m.target))
        return blocked(QStringLiteral("er ist nicht nachweislich an diesem Benutzerkonto geschrieben worden, und seine "
                                      "Schritte darf sein Schreiber (Benutzer ") +
                       look.owner + QStringLiteral(") nicht selbst ausführen."));
  }
  RebuildRecovery done = RebuildRecovery::Finished;
  if (plainFile(folder + first) == 1) {
    // The table file was not swapped: the old table keeps its old tags. The
    // table's copy goes last, so that a recovery stopped midway still finds
    // it and undoes again (never takes the tags' copies for a finished swap).
    for (size_t i = moves.size(); i-- > 0;) os::removeFile(folder + moves[i].temp);
    done = RebuildRecovery::Undone;
  } else {
    // The packed table stands: the tags built from it follow.
    for (size_t i = 1; i < moves.size(); ++i)
      if (plainFile(folder + moves[i].temp) == 1)
        os::renameReplacing(folder + moves[i].temp, folder + moves[i].target);
  }
  syncFolder(folder);
  if (!os::removeFile(path)) {
    // Done, but the note stays: never said to be gone.
    if (os::reportOnce(path))
      FEHLERBOX(nullptr, QStringLiteral("Fehler"),
                QStringLiteral("Der in der Datei ") + path + QStringLiteral(" vermerkte Austausch der Tabelle ") + cTable +
                    QStringLiteral(" wurde abgeschlossen, die Datei (Eigentümer: ") + look.owner +
                    QStringLiteral(") kann dieses Programm aber nicht entfernen. ") + look.advice);
  }
  // A take-over's working folder goes with its note, where the user's record
  // proves it (what it still holds is no longer needed).
  if (!work.isEmpty()) os::removeOwnLeftover(folder + work, folder);
  if (own) os::forgetOwnWork(token);
  return done;
}

bool settleNotedSwap(xbase::Table& t, const QString& folder, const QString& cTable, bool* blocked) {
  const bool stop = recoverRebuild(folder, cTable) == RebuildRecovery::Blocked;
  if (blocked) *blocked = stop;
  if (stop) return false;
  std::vector<xbase::TagDefinition> build;
  t.closeTags();
  for (const TagSpec& tag : INDEXTAGS(cTable)) {
    const QString tagFile = xbase::findFileNoCase(folder + tag.name + xbase::tagExtension(t.driver()));
    if (!os::pathExists(tagFile) || !xbase::tagFitsTable(t, tagFile, tag.expression, nullptr))
      build.push_back({folder + tag.name, tag.expression});
  }
  if (build.empty()) return true;
  const bool ok = t.createTags(build);
  t.closeTags();
  return ok;
}

QStringList staleTags(const QString& folder, const QString& cTable) {
  QStringList stale;
  const QString file = xbase::findFileNoCase(folder + cTable + QStringLiteral(".DBF"));
  if (!os::pathExists(file)) return stale;
  auto t = xbase::Table::open(file, xbase::OpenOptions{defaultXbaseDriver(), false, true});
  if (!t) return stale;
  for (const TagSpec& tag : INDEXTAGS(cTable)) {
    const QString tagFile = xbase::findFileNoCase(folder + tag.name + xbase::tagExtension(defaultXbaseDriver()));
    if (!os::pathExists(tagFile)) continue;
    if (!xbase::tagFitsTable(*t, tagFile, tag.expression, nullptr)) stale << tag.name;
  }
  return stale;
}

} // namespace qv::tables
