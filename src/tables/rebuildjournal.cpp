#include "tables/rebuildjournal.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/plantedlink.h"
#include "platform/xbase/fileio.h"
#include "settings/messages.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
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
std::vector<Move> readJournal(const QString& folder, const QString& path, const QString& cTable, QString* why) {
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
  if (st.st_uid != ::geteuid()) {
    *why = QStringLiteral("sie gehört einem anderen Benutzer");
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
        // A working folder of this program: a real folder, the user's own.
        if (!os::isOwnFolder(folder + work)) {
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

} // namespace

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
}

bool RebuildJournal::write(const std::vector<xbase::BesideMove>& moves) {
  const QString path = rebuildJournalPath(folder_, table_);
  // Only moves inside the folder itself are noted (by name).
  const QString ownFolder = QDir::cleanPath(QDir(folder_).absolutePath());
  const auto folderOf = [](const QString& file) { return QDir::cleanPath(QFileInfo(file).absolutePath()); };
  QString text = kHead + u'\n' + kTable + table_.toUpper() + u'\n';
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
  QString tmp;
  const int fd = xbase::detail::createBeside(path, 0600, &tmp);
  if (fd < 0) return false;
  const QByteArray bytes = text.toUtf8();
  const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || !os::renameReplacing(tmp, path)) {
    os::removeFile(tmp);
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
  QString why;
  const std::vector<Move> moves = readJournal(folder, path, cTable, &why);
  if (moves.empty()) {
    FEHLERBOX(nullptr, QStringLiteral("Fehler"),
              QStringLiteral("Die Datei ") + path + QStringLiteral(" im Datenpfad wird nicht befolgt: ") + why +
                  QStringLiteral(".") + QStringLiteral("\r\n") +
                  QStringLiteral("Sie ist kein Vermerk eines Index-Austauschs dieses Programms und wird entfernt; die "
                                 "Index-Dateien der Tabelle ") +
                  cTable + QStringLiteral(" werden geprüft und bei Bedarf neu aufgebaut."));
    // The note goes, a link planted as a note too (the link, never what it
    // points to).
    if (!os::removeFile(path)) os::removePlantedLink(path);
    return RebuildRecovery::Refused;
  }
  RebuildRecovery done = RebuildRecovery::Finished;
  if (plainFile(folder + moves.front().temp) == 1) {
    // The table file was not swapped: the old table keeps its old tags.
    for (const Move& m : moves) os::removeFile(folder + m.temp);
    done = RebuildRecovery::Undone;
  } else {
    // The packed table stands: the tags built from it follow.
    for (size_t i = 1; i < moves.size(); ++i)
      if (plainFile(folder + moves[i].temp) == 1)
        os::renameReplacing(folder + moves[i].temp, folder + moves[i].target);
  }
  syncFolder(folder);
  os::removeFile(path);
  // A take-over's working folder goes with its note: what it still holds
  // (the files not put in place, the old files kept for a return) is no
  // longer needed.
  const QString first = moves.front().temp;
  if (first.contains(u'/')) os::removeTree(folder + first.section(u'/', 0, 0), folder);
  return done;
}

bool settleNotedSwap(xbase::Table& t, const QString& folder, const QString& cTable) {
  recoverRebuild(folder, cTable);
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
