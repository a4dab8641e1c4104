// The reader and its proof. A journal is read only through the held folder
// of its names (never by its path, never through a link), its identity taken
// on the descriptor opened, and judged on that descriptor alone: it is this
// user's proven journal where his private record holds its mark's token for
// that very file, it is his, and it has one name; then it is read whole.
// Anything else is read only within the bound of its kind. A site's journal
// stands under its fixed names or under a name of a run's own, which counts
// only for the journal whose mark carries that name's token.
#include "tables/journalparts.h"

#include "platform/xbase/dbfformat.h"

namespace qv::tables {

std::optional<QStringList> siteNames(const os::Folder& anchor, const QString& path) {
  QStringList names = journalNames(path), all;
  const QString at = path.left(path.lastIndexOf(u'/') + 1);
  if (!anchor.names(all)) return std::nullopt;
  for (const QString& n : all)
    if (!tokenOfJournalName(path, at + n).isEmpty()) names << at + n;
  return names;
}

constexpr qint64 kSpareRecords = 64, kMovesPerRecord = 8, kSpareMoves = 512, kMoveLine = 1300;
Bound boundFor(qint64 records, qint64 length) {
  const qint64 n = records + kSpareRecords;
  const qint64 moves = n * kMovesPerRecord + kSpareMoves;
  return {4096 + n * (4 * length + 64) + moves * kMoveLine, n + moves};
}

Bound boundOf(xbase::Table* t) { return t ? boundFor(t->recCount(), t->recordLength()) : Bound{64 * kMoveLine, 64}; }

namespace {
// The bound of a table's change note (path) where the table is not open
// here: its file in folder says in its header how many records of what
// length it holds, whoever holds it meanwhile (an act replacing it, an
// exclusive run). Another journal's bound is that of a journal without one.
Bound boundOfFile(const os::Folder& folder, const QString& path) {
  const QString dbf = QFileInfo(path).completeBaseName() + S(".DBF");
  for (const QString& n : path.endsWith(S(".AEN")) ? xbase::detail::namesNoCase(folder, {dbf}) : QStringList()) {
    const os::UniqueFd fd(folder.openFile(QFile::encodeName(n), O_RDONLY));
    const QByteArray head = fd.valid() ? xbase::detail::preadAll(fd.get(), 0, xbase::kHeaderPrefix) : QByteArray();
    if (const auto h = head.size() == xbase::kHeaderPrefix ? xbase::parsePrefix(head, nullptr) : std::nullopt)
      return boundFor(h->recordCount, h->recordLength);
  }
  return boundOf(nullptr);
}
} // namespace

void readJournal(const os::Folder& folder, const QString& path, xbase::Table* t, ReadJournal* r) {
  const QByteArray leaf = leafOf(path);
  r->state = ReadJournal::State::None;
  r->path = path;
  if (!folder.facts(leaf, r->named)) return;
  const auto fails = [r](ReadJournal::State state, const QString& why) {
    r->state = state;
    r->why = why;
  };
  if (!S_ISREG(r->named.mode)) return fails(ReadJournal::State::Junk, S("sie ist keine gewöhnliche Datei"));
  r->fd.reset(folder.openFile(leaf, O_RDONLY | O_NONBLOCK));
  if (!r->fd.valid()) return fails(ReadJournal::State::Junk, S("sie kann von diesem Benutzerkonto nicht gelesen werden"));
  const int fd = r->fd.get();
  if (!os::trust::factsOf(fd, r->opened) || r->opened.id != r->named.id) return fails(ReadJournal::State::Changed, QString());
  if (r->opened.size == 0) return fails(ReadJournal::State::Empty, QString());
  // The mark first (its second line, in the head): a journal this user's
  // record proves (on this very descriptor) is read whole; any other within
  // the bound of its kind. A head cut short is caught by the whole read.
  const QList<QByteArray> head = xbase::detail::preadAll(fd, 0, 4096).split('\n');
  r->ofForm = std::ranges::find(kHeads, head.value(0)) != kHeads.end();
  r->token = os::tokenOfMark(head.value(1));
  r->oneName = os::trust::oneName(fd, folder.fd(), leaf.constData());
  // This user's journal still under the name it was written beside too (a
  // file server's rename by a hard link, stopped before the old name went;
  // its run no longer holds it): the rename is finished, as the journal's
  // own step (what a change left standing holds is not asked: its read
  // would finish the same rename inside this one).
  if (const xbase::GuardsOff own; !r->oneName && !r->token.isEmpty() && os::trust::mine(r->opened.uid) && os::besideMarkFree(fd))
    r->oneName = os::finishStoppedLink(folder, path, fd, r->token);
  r->proven = !r->token.isEmpty() && os::trust::mine(r->opened.uid) && r->oneName && os::provenOwnWork(fd, path, r->token);
  const Bound bound = r->proven ? Bound{} : t ? boundOf(t) : boundOfFile(folder, path);
  if (bound.bytes >= 0 && r->opened.size > bound.bytes)
    return fails(ReadJournal::State::Junk, S("sie ist größer, als eine Änderung dieser Art sein kann"));
  const QByteArray bytes = xbase::detail::preadAll(fd, 0, r->opened.size);
  if (bytes.size() != r->opened.size)
    return fails(ReadJournal::State::Junk, S("sie kann nicht gelesen werden"));
  r->state = parseText(bytes, &r->content, &r->why, bound) ? ReadJournal::State::Read : ReadJournal::State::Unparsed;
}

std::vector<ReadJournal> readSite(const os::Folder& anchor, const QString& path, xbase::Table* t, bool* told) {
  std::vector<ReadJournal> read;
  const std::optional<QStringList> names = anchor.valid() ? siteNames(anchor, path) : std::nullopt;
  if (told) *told = names.has_value();
  for (const QString& name : names.value_or(QStringList())) readJournal(anchor, name, t, &read.emplace_back());
  return read;
}

std::vector<JournalContent> ownJournals(const JournalSite& site, bool* told) {
  std::vector<JournalContent> found;
  for (ReadJournal& r : readSite(os::Folder::open(site.folder), site.path, nullptr, told))
    if (r.state == ReadJournal::State::Read && r.proven) found.push_back(std::move(r.content));
  return found;
}

namespace {
// Where a name is put into path: before its extension.
qsizetype cutOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/'), dot = path.lastIndexOf(u'.');
  return dot > slash + 1 ? dot : path.size();
}
QString nameWith(const QString& path, const QString& part) {
  const qsizetype cut = cutOf(path);
  return path.left(cut) + u'.' + part + path.mid(cut);
}
} // namespace

QString ownJournalName(const QString& path, const QByteArray& token) { return nameWith(path, QString::fromLatin1(token)); }

QByteArray tokenOfJournalName(const QString& path, const QString& name) {
  const QByteArray token = name.mid(cutOf(path) + 1, 32).toLatin1();
  return os::isWorkToken(token) && ownJournalName(path, token) == name ? token : QByteArray();
}

QStringList journalNames(const QString& path) {
  QStringList names{path};
  for (int i = 1; i <= kJournalAlternates; ++i) names << nameWith(path, QString::number(i));
  return names;
}

} // namespace qv::tables
