#include "checks/plausibility.h"

#include "platform/base/heap.h"
#include "platform/base/threads.h"

#include "grading/context.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/requirements.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/keysort.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

namespace qv::checks {
namespace {

using grading::Exact;
using grading::GradingContext;
using grading::TextRows;

const QString kCrLf = QStringLiteral("\r\n");
// Characters of chain text gathered before they go to the protocol.
constexpr qsizetype kChainPiece = qsizetype(1) << 16;
int g_walks = 0;
bool g_scanByWalk = false;
bool g_sortByComparison = false;
size_t g_readAheadChunk = 1024;

QString S(const char* s) { return QString::fromUtf8(s); }
QString num(long long n) { return QString::number(n); }
QString padLeft(long long n, int width) { return QString::number(n).rightJustified(width, QLatin1Char(' ')); }
QString fit(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }

// The protocol: named once, its header written as a new file, then every
// piece appended through one open file. A piece that fails ends the file (it
// is cut back and marked, or removed) and every later piece is refused.
class Protocol {
public:
  Protocol(desktop::Window* owner, QString path) : owner_(owner), path_(std::move(path)) {}
  // One file from the heading on: an older protocol of the name stays until
  // this one is whole (closed).
  bool start(const QString& header) {
    return file_.open(owner_, path_, true, true) &&
           write(protocolHead(S("Protokoll zur Plausibilitätsprüfung der Prüflingsdatenbank")) + header);
  }
  void close() {
    if (!file_.close(owner_) && !failed_) {
      failed_ = true;
      failure_ = lastWriteFailure();
    }
  }
  // False after the writer's message (the first failure only).
  bool write(const QString& text) {
    if (failed_) return false;
    if (file_.write(owner_, text)) return true;
    failed_ = true;
    failure_ = lastWriteFailure();
    return false;
  }
  bool failed() const { return failed_; }
  const QString& failure() const { return failure_; }
  const QString& path() const { return path_; }

private:
  desktop::Window* owner_;
  QString path_;
  WriteStream file_;
  bool failed_ = false;
  QString failure_;
};

// The fields of one record as the checks read them (trimmed texts).
struct Row {
  QString avnr, name, wh, jahr, jahrG, pnr, pnrG;
  long long vrecno = 0;
  bool zu2 = false;
};

// The stem under which a record is found by the personnel-number scan: its
// trimmed number, or the part before its last "_".
QString scanStem(const QString& persnr) {
  const int us = persnr.lastIndexOf(QLatin1Char('_'));
  return us >= 0 ? persnr.left(us) : persnr.trimmed();
}

// What the passes and the look-ups need of every record, read in one walk and
// kept small enough for a million records: the fields' bytes one after the
// other in one pool (character fields as stored, without their padding
// blanks; the code page has one byte per character, so the texts decode from
// them unchanged), and per record where they start and how long they are.
class RowStore {
public:
  enum Field { Avnr, Name, Wh, Jahr, Pnr, JahrG, PnrG, Stem, AvKey, OrderKey, Persnr, kFields };

  void reset(quint32 count, base::CodePage cp) {
    cp_ = cp;
    recs_.clear();
    recs_.reserve(count);
    pool_.clear();
    pool_.reserve(size_t(count) * 80);
  }
  void setWidth(Field f, int width) { width_[f] = width; }
  // Starts the next record; its fields follow with put() in the order of Field.
  void begin(bool deleted, bool zu2, bool tindexEmpty, long long vrecno, bool zu1) {
    Rec r;
    r.offset = pool_.size();
    r.flags = quint8((deleted ? 1 : 0) | (zu2 ? 2 : 0) | (tindexEmpty ? 4 : 0) | (zu1 ? 8 : 0));
    r.vrecno = static_cast<qint32>(vrecno);
    recs_.push_back(r);
  }
  // A character field's stored bytes (trailing blanks dropped unless keep).
  void put(Field f, QByteArrayView bytes, bool keepBlanks = false) {
    qsizetype n = bytes.size();
    if (!keepBlanks)
      while (n > 0 && bytes[n - 1] == ' ') --n;
    n = std::min<qsizetype>(n, 255);
    pool_.insert(pool_.end(), bytes.data(), bytes.data() + n);
    recs_.back().len[f] = quint8(n);
  }
  quint32 size() const { return quint32(recs_.size()); }
  // Hints to the processor: record r's entry, and (its entry at hand) its bytes.
  void prefetchRecord(quint32 r) const { __builtin_prefetch(&recs_[r - 1]); }
  void prefetchFields(quint32 r) const {
    const char* at = pool_.data() + recs_[r - 1].offset;
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
  }
  void shrink() { pool_.shrink_to_fit(); }

  QByteArrayView bytes(quint32 r, Field f) const {
    const Rec& x = recs_[r - 1];
    size_t at = x.offset;
    for (int i = 0; i < f; ++i) at += x.len[i];
    return QByteArrayView(pool_.data() + at, x.len[f]);
  }
  // The trimmed text of a table field.
  QString text(quint32 r, Field f) const {
    const QByteArrayView b = bytes(r, f);
    return base::decode(b.data(), b.size(), cp_).trimmed();
  }
  // Texts kept as UTF-8 (Stem, AvKey).
  QString utf8(quint32 r, Field f) const { return QString::fromUtf8(bytes(r, f)); }
  bool deleted(quint32 r) const { return recs_[r - 1].flags & 1; }
  bool zu2(quint32 r) const { return recs_[r - 1].flags & 2; }
  bool tindexEmpty(quint32 r) const { return recs_[r - 1].flags & 4; }
  // Closed in both parts (ZU1 and ZU2), as a record is once its repeat exists.
  bool closed(quint32 r) const { return (recs_[r - 1].flags & 10) == 10; }
  long long vrecno(quint32 r) const { return recs_[r - 1].vrecno; }

  // A field of two records compared as the table stores it: padded with
  // blanks to its width.
  int comparePadded(quint32 a, quint32 b, Field f) const {
    const QByteArrayView x = bytes(a, f), y = bytes(b, f);
    const qsizetype n = std::min(x.size(), y.size());
    if (const int c = n ? std::memcmp(x.data(), y.data(), size_t(n)) : 0) return c;
    // The longer one against the other's padding blanks.
    const bool xLonger = x.size() > y.size();
    const QByteArrayView longer = xLonger ? x : y;
    for (qsizetype i = n; i < longer.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(longer[i]);
      if (ch != ' ') return (ch < ' ') == xLonger ? -1 : 1;
    }
    return 0;
  }
  int width(Field f) const { return width_[f]; }
  // The longest value of a field.
  int longest(Field f) const {
    int n = 0;
    for (const Rec& r : recs_) n = std::max<int>(n, r.len[f]);
    return n;
  }
  // Key bytes that order as comparePadded does: the value padded with blanks to width.
  void writePadded(quint32 r, Field f, int width, char* out) const {
    const QByteArrayView b = bytes(r, f);
    const qsizetype n = std::min<qsizetype>(b.size(), width);
    std::memcpy(out, b.data(), size_t(n));
    std::memset(out + n, ' ', size_t(width - n));
  }
  // Key bytes that order as compareExact does: the value padded with zeros to
  // width - 1, then its length (a value before the longer ones it begins).
  void writeExact(quint32 r, Field f, int width, char* out) const {
    const QByteArrayView b = bytes(r, f);
    std::memcpy(out, b.data(), size_t(b.size()));
    std::memset(out + b.size(), 0, size_t(width - 1 - b.size()));
    out[width - 1] = char(quint8(b.size()));
  }
  // Bytes compared as they are.
  int compareExact(quint32 a, quint32 b, Field f) const {
    const QByteArrayView x = bytes(a, f), y = bytes(b, f);
    const qsizetype n = std::min(x.size(), y.size());
    if (const int c = n ? std::memcmp(x.data(), y.data(), size_t(n)) : 0) return c;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
  }

private:
  struct Rec {
    size_t offset = 0;
    std::array<quint8, kFields> len{};
    quint8 flags = 0;
    qint32 vrecno = 0;
  };
  std::vector<Rec> recs_;  // index recno - 1
  std::vector<char> pool_;
  std::array<int, kFields> width_{};
  base::CodePage cp_ = base::CodePage::Oem850;
};

bool laterThan(const QString& period, const QString& current) { return period > current; }

// The records of a walk in list order, read ahead: a thread with its own
// read-only handle on the table reads the next chunk of the list (their
// numbers in ascending order, through the table's block reads) while the
// walk checks the chunk before. The records of a list order lie all over a
// table larger than the processor's cache; read one at a time, the walk
// waited for each of them to come from memory.
class RecordsAhead {
public:
  // recnos: the walk's records in its order; chunk: records per read.
  RecordsAhead(std::shared_ptr<xbase::Table> table, std::vector<quint32> recnos, size_t chunk)
      : table_(std::move(table)), recnos_(std::move(recnos)), chunk_(std::max<size_t>(chunk, 1)),
        len_(table_->recordLength()) {
    // Two chunks, taken in turn: one read while the walk checks the other.
    const size_t room = std::min(chunk_, recnos_.size());
    for (Chunk& c : chunks_) {
      c.bytes = QByteArray(qsizetype(room) * len_, Qt::Uninitialized);
      c.ok.reserve(room);
      c.byRecord.reserve(room);
      c.ascending.reserve(qsizetype(room));
    }
    if (!recnos_.empty()) start(0, 0);
  }
  ~RecordsAhead() {
    if (next_.valid()) next_.wait();
  }
  // The bytes of the i-th record of the walk, i ascending; empty when they
  // could not be read ahead (the walk reads the record itself then).
  QByteArrayView at(size_t i) {
    while (current_ < 0 || i >= chunks_[current_].first + chunks_[current_].count) {
      if (!next_.valid()) return {};
      try {
        next_.get();
      } catch (...) {  // what the reader threw ends the reading ahead as failed
        failed_ = true;
        return {};
      }
      current_ = reading_;
      const size_t following = chunks_[current_].first + chunks_[current_].count;
      if (following < recnos_.size()) start(following, 1 - current_);
    }
    const Chunk& c = chunks_[current_];
    if (i < c.first || !c.ok[i - c.first]) return {};
    return QByteArrayView(c.bytes.constData() + qsizetype(i - c.first) * len_, len_);
  }
  // Whether the reader failed: an error of the run.
  bool failed() const { return failed_; }

private:
  struct Chunk {
    size_t first = 0, count = 0;
    QByteArray bytes;
    std::vector<quint8> ok;
    std::vector<std::pair<quint32, quint32>> byRecord;  // record, place in the chunk
    QVector<quint32> ascending;
  };
  void start(size_t first, int slot) {
    reading_ = slot;
    // No thread to be had: the walk reads the rest itself.
    next_ = base::startAsync([this, first, slot] { read(first, chunks_[slot]); });
  }
  // In the reader's thread; the handle and the chunk are its alone meanwhile.
  void read(size_t first, Chunk& c) const {
    c.first = first;
    c.count = std::min(chunk_, recnos_.size() - first);
    c.ok.assign(c.count, 0);
    c.byRecord.clear();
    for (size_t k = 0; k < c.count; ++k) c.byRecord.emplace_back(recnos_[first + k], quint32(k));
    std::sort(c.byRecord.begin(), c.byRecord.end());
    c.ascending.clear();
    for (const auto& [r, k] : c.byRecord) c.ascending.push_back(r);
    table_->readRecords(c.ascending, [&](qsizetype at, QByteArrayView record) {
      if (record.size() != len_) return true;
      const quint32 k = c.byRecord[size_t(at)].second;
      std::memcpy(c.bytes.data() + qsizetype(k) * len_, record.data(), size_t(len_));
      c.ok[k] = 1;
      return true;
    });
  }

  std::shared_ptr<xbase::Table> table_;
  const std::vector<quint32> recnos_;
  const size_t chunk_;
  const int len_;
  std::array<Chunk, 2> chunks_;
  int current_ = -1, reading_ = 0;
  bool failed_ = false;
  std::future<void> next_;
};

class Run {
public:
  Run(const PlausOptions& o, const PlausCallbacks& c, Protocol& p) : opt_(o), cb_(c), prot_(p) {}

  PlausResult result;

  void execute();

private:
  const PlausOptions& opt_;
  const PlausCallbacks& cb_;
  Protocol& prot_;
  xbase::Table* t_ = nullptr;
  RowStore rows_;
  // Record numbers sorted by a key, then by record number: the first of a
  // run of equal keys is the lowest record number with that key.
  std::vector<quint32> byInnr_, byInnrg2_;  // visible records by JAHR + PNR, JAHR_G + PNR_G
  std::vector<quint32> byStem_;             // all records by personnel-number stem
  std::vector<quint32> byAvnr_;             // visible records by trimmed AVNR
  // The look-ups of every record made once, in one pass over each sorted
  // list (a search per record had cost a cache miss per step at a million).
  struct Groups {
    std::vector<quint32> start;  // per record: where its run of equal keys starts in the list; kNone: not listed
    std::vector<quint32> end;    // per list position: where its run ends
  };
  static constexpr quint32 kNone = 0xFFFFFFFF;
  Groups innrGroups_, innrg2Groups_, stemGroups_, avnrGroups_;
  Groups groupsOf(const std::vector<quint32>& list, const std::function<int(quint32, quint32)>& compare) const;
  // The run of records in list whose key equals that of record r (empty when none).
  std::pair<const quint32*, const quint32*> group(const std::vector<quint32>& list, const Groups& g, quint32 r,
                                                  const std::function<int(quint32, quint32)>& compare) const;
  GradingContext ctx_;
  QString current_;
  bool hideDeleted_ = false;

  // Per record: inside the chosen period (worked out once, in record order).
  std::vector<quint8> scope_;
  bool inScopeOf(quint32 r) const {
    if (opt_.allRecords) return true;
    const QString jahr = rows_.text(r, RowStore::Jahr), jahrG = rows_.text(r, RowStore::JahrG);
    const QString p1 = opt_.part1 ? jahr : jahrG;
    const QString p2 = opt_.part2 ? jahrG : jahr;
    return opt_.period == p1 || opt_.period == p2;
  }
  bool inScope(quint32 r) const { return opt_.allRecords || scope_[r - 1]; }
  // One record of the walk in list order with its look-ups made beforehand,
  // in one pass over the list: the walk then reads them one after the other
  // instead of at random places of arrays as large as the table.
  struct Step {
    quint32 recno = 0;
    quint32 skipped = 0;           // records out of scope in the list before this one
    quint32 first1 = 0, first2 = 0;  // firstWithInnr of part 1 and part 2
    quint32 stemFrom = 0, stemTo = 0;  // its run in byStem_
  };
  // The steps of the records in scope; trailing: the records out of scope after the last.
  std::vector<Step> walkPlan(quint32* trailing) const;
  QString scopeText(const QString& all) const {
    if (opt_.allRecords) return all;
    QString s = S("bezogen auf Prüfungsteil ");
    if (opt_.part1) s += S(" 1 ") + opt_.period;
    if (opt_.part2) s += S(" 2 ") + opt_.period;
    return s;
  }
  Row row(quint32 r) const {
    Row w;
    w.avnr = rows_.text(r, RowStore::Avnr);
    w.name = rows_.text(r, RowStore::Name);
    w.wh = rows_.text(r, RowStore::Wh);
    w.jahr = rows_.text(r, RowStore::Jahr);
    w.jahrG = rows_.text(r, RowStore::JahrG);
    w.pnr = rows_.text(r, RowStore::Pnr);
    w.pnrG = rows_.text(r, RowStore::PnrG);
    w.vrecno = rows_.vrecno(r);
    w.zu2 = rows_.zu2(r);
    return w;
  }
  int compareInnr(quint32 a, quint32 b, bool part2) const {
    if (const int c = rows_.comparePadded(a, b, part2 ? RowStore::JahrG : RowStore::Jahr)) return c;
    return rows_.comparePadded(a, b, part2 ? RowStore::PnrG : RowStore::Pnr);
  }
  int compareOrderKey(quint32 a, quint32 b) const;
  std::vector<quint32> exactOrder(std::vector<quint32> recs, RowStore::Field f) const;
  std::vector<quint32> innrOrder(std::vector<quint32> recs, bool part2) const;
  // The record numbers sorted by a key, equal keys in record order: the key
  // bytes (width each, written by key) radix-sorted, or, for the tests, the
  // comparison itself in a stable sort.
  std::vector<quint32> sorted(std::vector<quint32> recs, int width, const std::function<void(quint32, char*)>& key,
                              const std::function<int(quint32, quint32)>& compare) const;
  // The lowest visible record number whose JAHR + PNR (JAHR_G + PNR_G) equals
  // that of record r; 0 when none.
  quint32 firstWithInnr(quint32 r, bool part2) const;
  // Whether record other is an earlier attempt of record r's examinee: closed
  // in both parts, and r follows it (VRECNO) or has its training-contract number.
  bool earlierAttempt(quint32 r, quint32 other) const;

  void readRows();
  std::vector<quint32> walkOrder() const;
  bool checkRecord(const Step& s, bool* reached27, QString* line);
  bool completeness(QString& line, bool part2, bool* error);
  void personnelScan(const Step& s);
  void pass1();
  void pass2();
  void pass3();
  void pass4();
  void pass5();
  // The passes that open the table themselves: requirement counts, repeat chains.
  void tablePasses();
};

QString field(const xbase::Table& t, const char* name) { return t.getString(QString::fromLatin1(name)); }
QString trimmed(const xbase::Table& t, const char* name) { return field(t, name).trimmed(); }

void Run::readRows() {
  const bool filter = t_->deletedFilter();
  t_->setDeletedFilter(false);
  t_->setOrder(QString());
  ++g_walks;
  const base::CodePage cp = t_->codePage();
  rows_.reset(result.recordCount, cp);
  const int fAvnr = t_->fieldIndex(QStringLiteral("AVNR")), fName = t_->fieldIndex(QStringLiteral("NAME")),
            fWh = t_->fieldIndex(QStringLiteral("WH")), fJahr = t_->fieldIndex(QStringLiteral("JAHR")),
            fPnr = t_->fieldIndex(QStringLiteral("PNR")), fJahrG = t_->fieldIndex(QStringLiteral("JAHR_G")),
            fPnrG = t_->fieldIndex(QStringLiteral("PNR_G")), fPersnr = t_->fieldIndex(QStringLiteral("PERSNR")),
            fVrecno = t_->fieldIndex(QStringLiteral("VRECNO")), fZu2 = t_->fieldIndex(QStringLiteral("ZU2")),
            fTindex = t_->fieldIndex(QStringLiteral("TINDEX")), fZu1 = t_->fieldIndex(QStringLiteral("ZU1"));
  for (const auto& [f, idx] : {std::pair{RowStore::Avnr, fAvnr}, {RowStore::Jahr, fJahr}, {RowStore::Pnr, fPnr},
                               {RowStore::JahrG, fJahrG}, {RowStore::PnrG, fPnrG}})
    rows_.setWidth(f, idx >= 0 ? t_->fieldDef(idx).length : 0);
  for (bool ok = t_->goTop(); ok && !t_->eof(); ok = t_->skip(1)) {
    rows_.begin(t_->deleted(), t_->getLogical(fZu2), t_->getString(fTindex).trimmed().isEmpty(),
                static_cast<long long>(t_->getNumber(fVrecno)), t_->getLogical(fZu1));
    rows_.put(RowStore::Avnr, t_->rawFieldView(fAvnr));
    rows_.put(RowStore::Name, t_->rawFieldView(fName));
    rows_.put(RowStore::Wh, t_->rawFieldView(fWh));
    rows_.put(RowStore::Jahr, t_->rawFieldView(fJahr));
    rows_.put(RowStore::Pnr, t_->rawFieldView(fPnr));
    rows_.put(RowStore::JahrG, t_->rawFieldView(fJahrG));
    rows_.put(RowStore::PnrG, t_->rawFieldView(fPnrG));
    const QString persnr = t_->getString(fPersnr);
    rows_.put(RowStore::Stem, scanStem(persnr).toUtf8(), true);
    rows_.put(RowStore::AvKey, t_->getString(fAvnr).trimmed().toUtf8(), true);
    // The name order's key as its tag builds it (upper case changes no length).
    if (opt_.order == ListOrder::Name)
      rows_.put(RowStore::OrderKey, base::encode(base::upperText(t_->getString(fName)), cp), true);
    else
      rows_.put(RowStore::OrderKey, QByteArrayView());
    rows_.put(RowStore::Persnr, g_scanByWalk ? t_->rawFieldView(fPersnr) : QByteArrayView());
  }
  rows_.shrink();
  t_->setDeletedFilter(filter);
  hideDeleted_ = filter;
  const quint32 n = rows_.size();
  if (!opt_.allRecords) {
    scope_.resize(n);
    for (quint32 r = 1; r <= n; ++r) scope_[r - 1] = inScopeOf(r) ? 1 : 0;
  }
  // The index look-ups as record numbers sorted by key, then record number.
  std::vector<quint32> all;
  all.reserve(n);
  for (quint32 r = 1; r <= n; ++r) all.push_back(r);
  std::vector<quint32> visible;
  visible.reserve(n);
  for (quint32 r = 1; r <= n; ++r)
    if (!(hideDeleted_ && rows_.deleted(r))) visible.push_back(r);
  byStem_ = exactOrder(std::move(all), RowStore::Stem);
  byInnr_ = innrOrder(visible, false);
  byInnrg2_ = innrOrder(visible, true);
  byAvnr_ = exactOrder(std::move(visible), RowStore::AvKey);
  innrGroups_ = groupsOf(byInnr_, [&](quint32 a, quint32 b) { return compareInnr(a, b, false); });
  innrg2Groups_ = groupsOf(byInnrg2_, [&](quint32 a, quint32 b) { return compareInnr(a, b, true); });
  stemGroups_ = groupsOf(byStem_, [&](quint32 a, quint32 b) { return rows_.compareExact(a, b, RowStore::Stem); });
  avnrGroups_ = groupsOf(byAvnr_, [&](quint32 a, quint32 b) { return rows_.compareExact(a, b, RowStore::AvKey); });
}

Run::Groups Run::groupsOf(const std::vector<quint32>& list, const std::function<int(quint32, quint32)>& compare) const {
  Groups g;
  g.start.assign(rows_.size(), kNone);
  g.end.resize(list.size());
  // The list visits the records at random places of the pool: their
  // entries and bytes are asked for a few steps ahead.
  const auto ahead = [&](size_t j) {
    if (j + 16 < list.size()) rows_.prefetchRecord(list[j + 16]);
    if (j + 8 < list.size()) rows_.prefetchFields(list[j + 8]);
  };
  for (size_t i = 0; i < list.size();) {
    size_t j = i + 1;
    for (; j < list.size(); ++j) {
      ahead(j);
      if (compare(list[i], list[j]) != 0) break;
    }
    for (size_t k = i; k < j; ++k) {
      g.start[list[k] - 1] = quint32(i);
      g.end[k] = quint32(j);
    }
    i = j;
  }
  return g;
}

std::pair<const quint32*, const quint32*> Run::group(const std::vector<quint32>& list, const Groups& g, quint32 r,
                                                     const std::function<int(quint32, quint32)>& compare) const {
  const quint32 at = g.start[r - 1];
  if (at != kNone) return {list.data() + at, list.data() + g.end[at]};
  // A record not in the list (deleted and hidden): searched.
  const auto range =
      std::equal_range(list.begin(), list.end(), r, [&](quint32 a, quint32 b) { return compare(a, b) < 0; });
  return {list.data() + (range.first - list.begin()), list.data() + (range.second - list.begin())};
}

std::vector<quint32> Run::sorted(std::vector<quint32> recs, int width, const std::function<void(quint32, char*)>& key,
                                 const std::function<int(quint32, quint32)>& compare) const {
  if (recs.size() < 2) return recs;
  if (g_sortByComparison) {
    std::stable_sort(recs.begin(), recs.end(), [&](quint32 a, quint32 b) { return compare(a, b) < 0; });
    return recs;
  }
  std::vector<char> keys(recs.size() * size_t(width));
  for (size_t i = 0; i < recs.size(); ++i) key(recs[i], keys.data() + i * size_t(width));
  const std::vector<quint32> order = base::sortKeys(keys.data(), width, recs.size(), recs.data(), false);
  std::vector<quint32> out;
  out.reserve(order.size());
  for (quint32 i : order) out.push_back(recs[i]);
  return out;
}

std::vector<quint32> Run::exactOrder(std::vector<quint32> recs, RowStore::Field f) const {
  const int width = rows_.longest(f) + 1;
  return sorted(
      std::move(recs), width, [&](quint32 r, char* out) { rows_.writeExact(r, f, width, out); },
      [&](quint32 a, quint32 b) { return rows_.compareExact(a, b, f); });
}

std::vector<quint32> Run::innrOrder(std::vector<quint32> recs, bool part2) const {
  const RowStore::Field jahr = part2 ? RowStore::JahrG : RowStore::Jahr, pnr = part2 ? RowStore::PnrG : RowStore::Pnr;
  const int wj = std::max(rows_.width(jahr), rows_.longest(jahr)), wp = std::max(rows_.width(pnr), rows_.longest(pnr));
  return sorted(
      std::move(recs), wj + wp,
      [&](quint32 r, char* out) {
        rows_.writePadded(r, jahr, wj, out);
        rows_.writePadded(r, pnr, wp, out + wj);
      },
      [&](quint32 a, quint32 b) { return compareInnr(a, b, part2); });
}

bool Run::earlierAttempt(quint32 r, quint32 other) const {
  if (other == r || !rows_.closed(other)) return false;
  return rows_.vrecno(r) == static_cast<long long>(other) ||
         (!rows_.bytes(r, RowStore::AvKey).isEmpty() && rows_.compareExact(r, other, RowStore::AvKey) == 0);
}

quint32 Run::firstWithInnr(quint32 r, bool part2) const {
  const std::vector<quint32>& v = part2 ? byInnrg2_ : byInnr_;
  const Groups& g = part2 ? innrg2Groups_ : innrGroups_;
  auto it = g.start[r - 1] != kNone
                ? v.begin() + g.start[r - 1]
                : std::lower_bound(v.begin(), v.end(), r, [&](quint32 a, quint32 key) { return compareInnr(a, key, part2) < 0; });
  // A repeat record keeps the exam number of the attempt it follows: that
  // closed record and its repeat are one examinee, not two holders of the number.
  for (; it != v.end() && compareInnr(*it, r, part2) == 0; ++it)
    if (!earlierAttempt(r, *it)) return *it;
  return 0;
}

std::vector<Run::Step> Run::walkPlan(quint32* trailing) const {
  const std::vector<quint32> order = walkOrder();
  std::vector<Step> plan;
  plan.reserve(opt_.allRecords ? order.size() : order.size() / 8);
  quint32 skipped = 0;
  for (quint32 r : order) {
    if (!inScope(r)) {
      ++skipped;
      continue;
    }
    Step s;
    s.recno = r;
    s.skipped = skipped;
    skipped = 0;
    if (opt_.part1) s.first1 = firstWithInnr(r, false);
    if (opt_.part2) s.first2 = firstWithInnr(r, true);
    const auto stem = group(byStem_, stemGroups_, r,
                            [&](quint32 a, quint32 b) { return rows_.compareExact(a, b, RowStore::Stem); });
    s.stemFrom = quint32(stem.first - byStem_.data());
    s.stemTo = quint32(stem.second - byStem_.data());
    plan.push_back(s);
  }
  *trailing = skipped;
  return plan;
}

int Run::compareOrderKey(quint32 a, quint32 b) const {
  switch (opt_.order) {
    case ListOrder::AvNumber: return rows_.comparePadded(a, b, RowStore::Avnr);
    case ListOrder::Name: return rows_.compareExact(a, b, RowStore::OrderKey);
    case ListOrder::Period: return compareInnr(a, b, !opt_.part1);
    case ListOrder::Records: break;
  }
  return 0;
}

std::vector<quint32> Run::walkOrder() const {
  std::vector<quint32> order;
  order.reserve(rows_.size());
  for (quint32 r = 1; r <= rows_.size(); ++r)
    if (!(hideDeleted_ && rows_.deleted(r))) order.push_back(r);
  switch (opt_.order) {
    case ListOrder::AvNumber: {
      const int w = std::max(rows_.width(RowStore::Avnr), rows_.longest(RowStore::Avnr));
      return sorted(
          std::move(order), w, [&](quint32 r, char* out) { rows_.writePadded(r, RowStore::Avnr, w, out); },
          [&](quint32 a, quint32 b) { return compareOrderKey(a, b); });
    }
    case ListOrder::Name: return exactOrder(std::move(order), RowStore::OrderKey);
    case ListOrder::Period: return innrOrder(std::move(order), !opt_.part1);
    case ListOrder::Records: break;
  }
  return order;
}

// The page test of one part: every page's first 3 x n points entered.
bool Run::completeness(QString& line, bool part2, bool* error) {
  const QString period = part2 ? trimmed(*t_, "JAHR_G") : trimmed(*t_, "JAHR");
  const QString trade = grading::recordTrade(*t_, ctx_.currentTrade);
  // The weighting tables of the record's regulation (none of July 2008 for the IT trades).
  const bool vneu = grading::recordKunden(*t_, ctx_.forRecord(*t_));
  GradingContext c = ctx_;
  c.wisoFree = false;
  const int pages = part2 ? 4 : 5;
  const QString g5g = part2 ? field(*t_, "G5_G") : QString();
  for (int k = 1; k <= pages; ++k) {
    const QString page = part2 ? field(*t_, qPrintable(QStringLiteral("G%1_G").arg(k)))
                               : field(*t_, qPrintable(QStringLiteral("G%1").arg(k)));
    if (part2 && page.startsWith(grading::kExemptMark)) continue;
    // A kept area was complete when it was graded: today's rows do not count it.
    if (part2 && !grading::measuredToday(g5g, k)) continue;
    const grading::GroupAnswer g = grading::weightRows(c, QString::number(k), false, period, part2, trade, vneu);
    if (g.missing) {
      // The table of the chosen period missing leaves every record unchecked:
      // the run ends. That of another period is a finding of this record
      // (the loader's box comes once per table), and the run goes on.
      if (period == opt_.period) {
        G().GLABBRUCH = true;
        if (part2)
          line += S("*** Abbruch der Prüfung in Satz >") + num(t_->recNo()) +
                  S("< wegen eines gravierenden Fehlers (HoleGruppe -Zeitraum).") + kCrLf;
      }
      line += S(" - Wichtungen ") + period + (part2 ? S(" für Teil 2 fehlen - ") : S(" für Teil 1 fehlen - "));
      *error = true;
      return false;
    }
    const int n = static_cast<int>(Exact::parse(g.rows.value(6).value(2)).whole());
    // The completeness of a page, as the entry windows judge it.
    if (n > 0 && !grading::rowsFilled(LIESDATEN(page), n)) return false;
  }
  return true;
}

bool Run::checkRecord(const Step& s, bool* reached27, QString* out) {
  const quint32 r = s.recno;
  *reached27 = false;
  bool error = false;
  const Row w = row(r);
  QString line = (t_->deleted() ? S("?") : QString()) + S("Satz >") + padLeft(r, 6) + S("< AVNr.>") + w.avnr + S("< >");
  if (w.name.isEmpty()) {
    line += S(" * fehlender Name * ");
    error = true;
  } else {
    line += w.name;
  }
  line = fit(line, 50) + S("<");
  if (w.avnr.isEmpty()) {
    line += S(" ( ! AVNR fehlt) ");
    error = true;
  } else if (w.avnr.size() < 4) {
    line += S(" ( ! AVNR < 4 Zeichen) ");
    error = true;
  }
  if (w.avnr.contains(QLatin1Char(' '))) {
    line += S(" ( ! AVNR enthält unzulässiges Lerrzeichen )");
    error = true;
  }
  const QString beruf = field(*t_, "BERUF");
  const long long berufNo = Exact::parse(beruf).whole();
  if (berufNo <= 0 || berufNo > 7) {
    line += S(" * Feld BERUF enthält unzulässiges Zeichen (") + beruf + S(") FATAL !!");
    error = true;
  }
  const QString jahrRaw = field(*t_, "JAHR"), jahrGRaw = field(*t_, "JAHR_G");
  if (opt_.part1) {
    if (w.jahr.isEmpty()) {
      line += S(" (Zeit Teil1 fehlt) ");
      error = true;
    } else {
      line += S(" (") + jahrRaw + S(") ");
    }
  }
  if (opt_.part2) {
    if (w.jahrG.isEmpty()) {
      line += S(" (Zeit Teil2 fehlt) ");
      error = true;
    } else {
      line += S(" (") + jahrGRaw + S(") ");
    }
  }
  const bool vneu = t_->getLogical("VNEU");
  // The regulation the examinee is graded by: the IT trades have their own of 1999.
  // (A trade code outside 1 to 7 is named FATAL above and tagged as before.)
  line += S(" -VO ") + grading::regulationYear(vneu, berufNo >= 1 && berufNo <= 7 ? beruf : QString()) + S("- ");
  // The IT trades are examined under their own regulation, with VNEU cleared
  // by the part-2 search: only trades 1 to 5 fall under the old one.
  if (!vneu && berufNo <= 5) {
    *out = line + S("alte Verordnung, Prüfung fehlerhaft, ggf. Prüfling entfernen") + kCrLf;
    return error;
  }
  if (t_->getLogical("ZU1") && t_->getLogical("ZU2")) {
    *out = line + S(" (** abgeschlossen **)") + kCrLf;
    return error;
  }
  if (!w.wh.isEmpty()) {
    const long long first = Exact::parse(w.wh.left(1)).whole();
    const long long last = Exact::parse(w.wh.right(1)).whole();
    if (first < 1 || first > 3)
      line += S(" ** Fehler im Wiederholer-Kennzeichen. Ziffer 1 (zu wiederholender Teil) kann nur 1 bis 3 enthalten. ** ");
    if (last < 1 || last > 3)
      line += S(" ** Fehler im Wiederholer-Kennzeichen. Ziffer 2 (Anzahl der Wiederholung) kann nur 1 bis 3 enthalten. ** ");
    line += S(" ** Wiederholer Teil ") + (w.wh.left(1) == QLatin1String("3") ? S("1+2") : w.wh.left(1)) + S(" Folge ") +
            w.wh.right(1) + S(" **");
  }
  if (w.vrecno > 0) line += S(" - ** Folgesatz zu Satz > ") + num(w.vrecno) + S(" ** - ");

  auto duplicate = [&](bool part2, const QString& number, const QString& part, const QString& period) {
    const quint32 found = part2 ? s.first2 : s.first1;
    if (found == 0 || found == r) return;
    // The checked record's number with the name of the record found.
    line += kCrLf + S(" *** Die Prüfnummer ") + number + S(" ist in ") + part + S(" ") + period + S(" Satz ") +
            num(r) + S(" ") + row(found).name + S(" doppelt vorhanden !!") + kCrLf;
    error = true;
  };

  if (opt_.part1) {
    if (w.pnr.isEmpty()) {
      line += S(" (Prüfnr.Teil1 fehlt) ");
      error = true;
    } else {
      duplicate(false, w.pnr, S("Teil1"), jahrRaw);
    }
    if (laterThan(w.jahr, current_)) {
      line += S(" - T1-Zeitraum liegt oberhalb des aktuellen Zeitraums. ");
    } else if (!w.jahr.isEmpty()) {
      bool missing = false;
      if (!completeness(line, false, &missing)) {
        if (!missing) {
          line += S(" - die Datenerfassung Teil1 ist unvollständig. ");
          const QString pp = trimmed(*t_, "PP");
          if (Exact::parse(pp) > Exact(0)) line += S("(manuell erfasst ") + pp + S(")");
          if (w.jahr == current_) line += S("* akt.in Prüfung *");
        }
        error = true;
      } else {
        bool any = false;
        if (trimmed(*t_, "GGW").isEmpty()) { line += S(" - Die Teil1-Ergebnisse im Feld GGW fehlen. "); any = true; }
        if (trimmed(*t_, "PP").isEmpty()) { line += S(" - 40% Punkte Ergebnis Teil1 fehlt. "); any = true; }
        if (trimmed(*t_, "PP100").isEmpty()) { line += S(" - 100% Punkte-Ergebnis Teil1 fehlt. "); any = true; }
        if (any) {
          line += S(" - Datenerfassung komplett - Bitte T1-Dialog neu rechnen und abspeichern.");
          error = true;
        }
      }
    }
  }

  if (opt_.part2) {
    G().GLWISOFREI = false;
    if (!laterThan(w.jahrG, current_) && w.pnrG.isEmpty()) {
      line += S(" (Prüfnr.Teil2 fehlt) ");
      error = true;
    }
    if (!w.pnrG.isEmpty()) duplicate(true, w.pnrG, S("Teil2"), jahrGRaw);
    if (laterThan(w.jahrG, current_)) {
      line += S(" - T2-Zeitraum liegt oberhalb des aktuellen Zeitraums. ");
    } else if (!w.jahrG.isEmpty()) {
      bool missing = false;
      if (!completeness(line, true, &missing)) {
        if (!missing) {
          line += S(" - die Datenerfassung Teil2 ist unvollständig. ");
          if (w.jahrG == current_) line += S("* akt.in Prüfung *");
        }
        error = true;
      } else {
        // The record's verdict of today, the one rule every road asks: a
        // record whose area of block 2 or area 1 has points that are blank
        // or add up to 0 has none, and is named as incomplete, never judged.
        const QString ppg = trimmed(*t_, "PP_G");
        const GradingContext rc = ctx_.forRecord(*t_);
        const grading::StoredVerdict verdict = grading::storedVerdict(rc, *t_);
        const grading::StoredVerdict* stored = &verdict;
        bool any = false;
        if (verdict.missing == grading::NoVerdict::Incomplete) {
          line += S(" - die Datenerfassung Teil2 ist unvollständig. ");
          if (w.jahrG == current_) line += S("* akt.in Prüfung *");
          if (t_->getLogical("OK")) line += S(" - gespeichert bestanden, keine Entscheidung über das Bestehen. ");
          // Points stored without a weight where no table gives one.
          for (int k = 1; k <= 4; ++k)
            if (verdict.unweighed[size_t(k)])
              line += S(" - Bereich ") + QString::number(k) +
                      S(": Punkte ohne Wichtung, keine Wichtungstabelle für den Bereich. ");
          error = true;
        } else {
          if (trimmed(*t_, "GGW_G").isEmpty()) { line += S(" - Die Teil2-Ergebnisse im Feld GGW_G fehlen. "); any = true; }
          if (ppg.isEmpty()) { line += S(" - Punkte Ergebnis Teil2 fehlt. "); any = true; }
        }
        if (any) {
          line += S(" - Datenerfassung komplett - Bitte T2-Dialog neu rechnen und abspeichern.");
          error = true;
        }
        if (verdict.missing != grading::NoVerdict::Incomplete && !ppg.isEmpty()) {
          std::array<grading::PageRecord, 4> pages;
          bool allZero = true;
          for (int k = 0; k < 4; ++k) {
            pages[k] = grading::readPageRecord(field(*t_, qPrintable(QStringLiteral("G%1_G").arg(k + 1))));
            if (!pages[k].weightTextValue.isZero()) allZero = false;
          }
          if (allZero) {
            // Weights were not stored before 2010: nothing to recompute against.
            line += S(" - Die Werte der Wichtungen sind nicht gespeichert. Prüfung vor 2010.");
          } else {
            G().GLWISOFREI = rc.wisoFree;
            const grading::GroupAnswer g =
                grading::weightRows(rc, S("1"), true, w.jahrG, true, grading::recordTrade(*t_, ctx_.currentTrade),
                                    grading::recordKunden(*t_, rc));
            auto stop = [&](const QString& text) {
              *out = line + text + S(" (** keine Berechnung mehr möglich **)") + kCrLf;
              return true;
            };
            if (g.missing)  // a finding of this record; the records after it are checked
              return stop(S(" - Gruppendefinitionsdatei ") + jahrGRaw + S(" fehlt für den Zeitraum der Prüfung."));
            const QStringList& r31 = g.rows.value(30);
            if (r31.join(QString()).isEmpty())
              return stop(S(" - In der Gruppendefinitionsdatei ") + jahrGRaw +
                          S(" für den Zeitraum der Prüfung fehlen Einträge."));
            bool differ = false;
            Exact sum;
            const QString g5g = field(*t_, "G5_G");
            for (int k = 0; k < 4; ++k) {
              const Exact today = Exact::parse(g.rows.value(27 + k).value(2));
              // A kept area keeps the weight it was graded with.
              const QString page = field(*t_, qPrintable(QStringLiteral("G%1_G").arg(k + 1)));
              // A kept area counts the weight it was graded with (the verdict's).
              sum += grading::measuredToday(g5g, k + 1) ? today : stored->weights[size_t(k + 1)];
              // An exempt WiSo page weighs nothing today and may keep its page
              // weight in the record (as the part-2 window's save writes it).
              const bool exemptPage = k == 3 && rc.wisoFree;
              if (!exemptPage && grading::storedWeightDiffers(g5g, k + 1, page, today)) differ = true;
            }
            if (differ) {
              line += S(" - Die Werte der Wichtungen stimmen nicht. Vermutlich wurde die Verordnung für diesen Prüfling "
                        "umgeschaltet.") + kCrLf;
              for (int k = 0; k < 4; ++k)
                line += g.rows.value(27 + k).value(2) + S("<>") + pages[k].weightText + kCrLf;
              error = true;
            }
            grading::PassArray pass = stored->pass;
            pass[11] = Exact(3) * sum;
            const bool passed = grading::judgePass(rc, pass, true, vneu).passed;
            if (passed != t_->getLogical("OK")) {
              line += S(" - Die Ergebnis-Berechnung ergibt : ") + (passed ? S("BESTANDEN") : S("NICHT BESTANDEN")) +
                      S(" Das Datenbank-Feld ist gegensätzlich.") + S("Bitte prüfen Sie die Berechnung im T2-Dialog.") +
                      kCrLf;
              error = true;
            } else if (passed) {
              line += S(" -BESTANDEN.");
            }
            // A stored value that today's grading of the pages does not give
            // is named with both values: an IT trade's part-2 result, its
            // final result (an examinee exempt from WiSo stored as (A + B) / 3
            // by an older version); the share of trades 1-5 (one divided by
            // 0,9 under the 2003 rules by an older version, one changed by
            // hand), with the final value beside it; an area's grade.
            if (stored->totals && !stored->shareFollows) {
              if (rc.itTrade())
                line += S(" - Gespeichertes Ergebnis Teil 2 >") + ppg + S("< weicht von der Berechnung >") +
                        stored->pagesShare.text(2) + S("< ab. Bitte im T2-Dialog neu rechnen und abspeichern.") + kCrLf;
              else
                line += S(" - Gespeicherter Anteil Teil 2 >") + ppg + S("< weicht von der Berechnung >") +
                        stored->pagesShare.text(3) + S("< ab (Gesamtergebnis >") + stored->finalValue.text(2) +
                        S("<). Bitte im T2-Dialog neu rechnen und abspeichern.") + kCrLf;
              error = true;
            }
            for (int k = 1; k <= 4; ++k) {
              const grading::AreaGrade& area = stored->areas[static_cast<size_t>(k)];
              if (!area.stale) continue;
              line += S(" - Gespeicherte Note >") + QString(area.stored) + S("< im Bereich ") + QString::number(k) +
                      S(" weicht von der Berechnung >") + area.grade.trimmed() +
                      S("< ab. Bitte im T2-Dialog neu rechnen und abspeichern.") + kCrLf;
              error = true;
            }
          }
        }
      }
    }
  }
  if (!error) line += S(" - OK - ");
  *out = line + kCrLf;
  *reached27 = true;
  return error;
}

void Run::personnelScan(const Step& s) {
  const quint32 saved = s.recno;
  const Row w = row(saved);
  if (field(*t_, "PERSNR").trimmed().isEmpty() || !w.wh.isEmpty() || w.vrecno != 0) return;
  const QString stem = rows_.utf8(saved, RowStore::Stem);
  std::vector<quint32> matches;
  if (g_scanByWalk) {
    // The rule itself, record by record: the first characters of PERSNR up
    // to its own last "_" (or its trimmed length) equal the stem.
    for (quint32 r = 1; r <= rows_.size(); ++r) {
      const QByteArrayView raw = rows_.bytes(r, RowStore::Persnr);
      const QString p = base::decode(raw.data(), raw.size(), t_->codePage());
      const int us = p.lastIndexOf(QLatin1Char('_'));
      if (p.left(us >= 0 ? us : p.trimmed().size()) == stem) matches.push_back(r);
    }
  } else {
    matches.assign(byStem_.data() + s.stemFrom, byStem_.data() + s.stemTo);
  }
  for (quint32 r : matches) {
    if (r == saved) continue;
    const Row o = row(r);
    QString e = S("Satz >") + padLeft(r, 6) + S("< AVNr.>") + o.avnr + S("< Prüfling >") + fit(o.name, 12) +
                S("< - PersonalNr. >") + stem + S("< ist bereits vorhanden.") + kCrLf;
    if (o.avnr != w.avnr) e += S("** neue Ausb.Vertrags-Nummer ** ");
    if (o.vrecno == static_cast<long long>(saved))
      e += S("- Satz >") + num(saved) + S("< ist mit Satz >") + num(r) + S("< verknüpft. -");
    else
      e += S("- Satz >") + num(saved) + S("< muss mit Satz >") + num(r) + S("< verknüpft werden. Bitte prüfen! -");
    if (!prot_.write(e + kCrLf)) return;
  }
}

void Run::pass1() {
  QString out = kCrLf + kCrLf + S("Prüfung auf doppelte Prüfnummern ") + scopeText(QString()) + kCrLf +
                S("Die Prüfnummer muss in jedem Zeitraum eindeutig sein.") + kCrLf +
                S("Ausnahmen: AV-Nummer-Wechsel, neuer Datensatz bei dem selben Prüfling z.B. Wiederholer.") + kCrLf +
                kCrLf;
  for (int part = 1; part <= 2; ++part) {
    if ((part == 1 && !opt_.part1) || (part == 2 && !opt_.part2)) continue;
    QHash<QString, quint32> seen;
    int counted = 0, errors = 0;
    for (quint32 r = 1; r <= rows_.size(); ++r) {
      if (rows_.text(r, part == 1 ? RowStore::Jahr : RowStore::JahrG) != opt_.period) continue;
      const Row w = row(r);
      ++counted;
      const QString& pnr = part == 1 ? w.pnr : w.pnrG;
      const quint32 f = seen.value(pnr, 0);
      if (f) {
        const Row e = row(f);
        out += S("Satz >") + padLeft(r, 4) + S("< AVNr.>") + w.avnr + S("< >") + w.name + S("< ") +
               S("doppelt vorhandene Prüfnummer >") + pnr + S("< in Satz >") + num(f) + S("< >") + e.avnr + S("< ") +
               e.name + kCrLf;
        ++errors;
      } else if (!w.zu2 && !pnr.isEmpty()) {
        seen.insert(pnr, r);
      }
    }
    out += kCrLf + S("es wurden ") + num(counted) + S(" von ") + num(result.recordCount) +
           (part == 1 ? S(" Datensätze im Teil 1 geprüft. ") : S(" Datensätze im Teil 2 geprüft. ")) + num(errors) +
           S(" Fehler in der Prüfnummer Zuteilung.") + kCrLf + kCrLf;
  }
  prot_.write(out);
}

void Run::pass2() {
  QString out = kCrLf + kCrLf + S("Prüfung auf fehlende TimeIndexe ") + scopeText(S("in allen Datensätzen")) + kCrLf +
                S("TimeIndex ist Verbindungs-und Identifizierungsnummer des Prüflings und muss in allen Datensätzen "
                  "vorhanden sein.") + kCrLf +
                S("Vermutlich wurde ein vorheriger Datensatz gelöscht oder nach Löschung nicht neu eingelesen.") + kCrLf +
                kCrLf;
  int counted = 0, errors = 0;
  for (quint32 r = 1; r <= rows_.size(); ++r) {
    if (!inScope(r)) continue;
    ++counted;
    if (rows_.tindexEmpty(r)) {
      out += S("- Satz >") + num(r) + S("< mit Kennung auf vorherigen Satz >") + num(rows_.vrecno(r)) +
             S("< hat keinen Zeitindex(Folgemerkmal). Bitte prüfen! - ") + rows_.text(r, RowStore::Name) + kCrLf;
      ++errors;
    }
  }
  out += kCrLf + S("es wurden ") + num(counted) + S(" von ") + num(result.recordCount) + S(" Datensätze geprüft. ") +
         num(errors) + S(" Fehler in der TimeIndex Zuteilung.") + kCrLf;
  prot_.write(out);
}

void Run::pass3() {
  prot_.write(kCrLf + kCrLf + S("Prüfung auf doppelte Ausbildungsvertragsnummern.") +
              scopeText(S("in allen Datensätzen")) + kCrLf +
              S("AVNR ist Verbindungs-und Identifizierungsnummer des Prüflings und darf sich nur in Wiederholersätzen "
                "erneut vorfinden.") + kCrLf + kCrLf);
  int counted = 0, errors = 0;
  // Each record's run of equal AV numbers lies at a random place of the list,
  // its first record at a random place of the pool: both asked for ahead.
  const auto ahead = [&](quint32 r, quint32 steps) -> const quint32* {
    if (r + steps > rows_.size()) return nullptr;
    const quint32 at = avnrGroups_.start[r + steps - 1];
    return at == kNone ? nullptr : byAvnr_.data() + at;
  };
  for (quint32 r = 1; r <= rows_.size(); ++r) {
    if (const quint32* p = ahead(r, 16)) __builtin_prefetch(p);
    if (const quint32* p = ahead(r, 8)) rows_.prefetchRecord(*p);
    if (!inScope(r)) continue;
    ++counted;
    const Row w = row(r);
    if (w.avnr.isEmpty()) {
      prot_.write(padLeft(r, 4) + S(" keine AVNR ! (gravierender Fehler) ") + w.name + kCrLf);
      continue;
    }
    const auto same = group(byAvnr_, avnrGroups_, r,
                            [&](quint32 a, quint32 b) { return rows_.compareExact(a, b, RowStore::AvKey); });
    if (same.first == same.second) continue;
    const long long foundVrecno = rows_.vrecno(*same.first);
    QString out;
    if (foundVrecno > 0)
      out += S("vergleiche ") + (w.wh.isEmpty() ? QString() : S("Wiederholer(") + w.wh + S(")-")) + S("Satz ") + num(r) +
             S(" ") + w.name + S(" auf doppelte AVNR ") + w.avnr +
             S(" -Nachfolge-Satz wegen AV-Nummer Änderung zu Satz ") + num(foundVrecno) + kCrLf;
    if (w.wh.isEmpty()) {
      int listed = 0;
      for (auto o_ = same.first; o_ != same.second; ++o_) {
        const quint32 o = *o_;
        if (o == r || !rows_.text(o, RowStore::Wh).isEmpty()) continue;
        if (listed++ == 0)
          out += S("Doppelte AVNR sind in folgenden Sätzen enthalten:") + kCrLf + S("SatzNr             AVNR") +
                 QString(13, QLatin1Char(' ')) + S("Name") + kCrLf;
        out += padLeft(o, 4) + S(" ") + w.avnr.rightJustified(30, QLatin1Char(' ')) + S(" ") + rows_.text(o, RowStore::Name) + kCrLf;
      }
      if (listed > 0) ++errors;
    }
    if (!out.isEmpty()) prot_.write(out);
  }
  prot_.write(kCrLf + S("es wurden ") + num(counted) + S(" von ") + num(result.recordCount) + S(" Datensätze geprüft. ") +
              num(errors) + S(" Fehler in der AVNR Zuteilung.") + kCrLf);
}

void Run::pass4() {
  // PRUEFANFORDERUNGEN's run over every record, with the count of the
  // requirement counts it fills in (the boxes name it when the protocol
  // cannot).
  grading::GradingContext ctx = GradingContext::fromGlobals(cb_.owner);
  G().GLABBRUCH = false;
  ctx.cancel = &G().GLABBRUCH;
  const grading::RequirementReport report = grading::checkRequirements(ctx, 0);
  result.requirementsFilled = report.filled;
  const QString& text = report.text;
  if (text.isEmpty()) return;
  prot_.write(kCrLf + S("** Prüfung der Anforderungen je TAB **") + kCrLf + kCrLf + text + kCrLf +
              S("** Starten Sie die Plausibilitätsprüfung !! **") + kCrLf);
}

void Run::pass5() {
  const tables::ChainRows chains = tables::checkAllChains(cb_.owner);
  QString out = kCrLf + S("Prüfung der Satzfolge bei Wiederholern:") + kCrLf +
                S("Feldfolge: Infotext - Ausbildungsvertragsnummer | Name | Personalnummer |Zeitraum T2 | "
                  "Wiederholer-Folge | Zeitraum der vorherigen Prüfung | akt.Datensatz-Nummer | vorherige "
                  "Datensatznummer") + kCrLf + kCrLf;
  if (chains.isEmpty() && !result.opened) {
    // The chain pass answers nothing for a table it cannot open either: no
    // finding is no all-clear then.
    out += S("Die Satzfolge konnte nicht geprüft werden: die Datenbank DEVUDAZI lässt sich nicht öffnen.") + kCrLf;
  } else if (chains.isEmpty()) {
    out += S("Keine Fehler in der Satzfolge bei Wiederholern:") + kCrLf;
  } else {
    int linked = 0;
    for (qsizetype k = 0; k < chains.size(); ++k) {
      const QString listing = chains.list(k);
      if (chains.count(k) <= 1 || listing.isEmpty()) continue;
      out += chains.protocol(k) + kCrLf + QString(25, QLatin1Char('-')) + kCrLf + listing + QString(30, QLatin1Char('*')) +
             kCrLf;
      ++linked;
      // The chains of a large table go out in pieces, each as it fills,
      // instead of all their text at once.
      if (out.size() >= kChainPiece) {
        if (!prot_.write(out)) return;
        out.clear();
      }
    }
    out += S("Es wurden ") + num(linked) + S(" Prüflinge mit verknüpften Datensätzen erkannt.") + kCrLf;
  }
  prot_.write(out + kCrLf);
}

void Run::execute() {
  G().GLABBRUCH = false;
  current_ = ZEITRAUM().left(6);
  g_walks = 0;
  const QString header = S("Modus: ") + listOrderText(opt_.order) + S(" Ausgabe: ") +
                         (opt_.allRecords ? S("alle Datensätze") : scopeText(QString())) + kCrLf + kCrLf;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    // OPENDB has said why. The requirement counts and the repeat chains open
    // the table themselves and still run; their findings go to the protocol.
    if (!prot_.start(header)) {
      grading::notice(cb_.owner, S("Fehler"), S("Kann Protokolldatei nicht schreiben !"));
      return;
    }
    result.protocolWritten = true;
    prot_.write(S("Die Datenbank DEVUDAZI lässt sich nicht öffnen: die Datensätze wurden nicht geprüft.") + kCrLf);
    tablePasses();
    return;
  }
  records::CloseDevudazi closer;
  result.opened = true;
  t_ = G().GODEVUDAZI.get();

  if (!prot_.start(header)) {
    grading::notice(cb_.owner, S("Fehler"), S("Kann Protokolldatei nicht schreiben !"));
    return;
  }
  result.protocolWritten = true;
  result.recordCount = t_->recCount();

  ctx_ = GradingContext::fromGlobals(cb_.owner);
  auto source = std::make_shared<grading::CachedWeightSource>();
  ctx_.weights = source;
  ctx_.cancel = &G().GLABBRUCH;

  readRows();
  quint32 trailing = 0;
  const std::vector<Step> plan = walkPlan(&trailing);
  // The exam-number look-ups are in the plan now.
  for (auto* v : {&byInnr_, &byInnrg2_}) std::vector<quint32>().swap(*v);
  for (Groups* g : {&innrGroups_, &innrg2Groups_}) *g = Groups();
  // Every record of the list order polls the cancel before it, those out of
  // scope included.
  const auto cancelled = [&] {
    if (G().GLABBRUCH) return true;
    if (cb_.cancelled && cb_.cancelled()) {
      result.userCancelled = true;
      return true;
    }
    return false;
  };
  // The records read ahead through a handle of their own (none when the
  // table cannot be opened again: the walk reads each record itself then).
  std::unique_ptr<RecordsAhead> ahead;
  if (g_readAheadChunk > 0 && !plan.empty()) {
    if (auto own = xbase::Table::open(t_->path(), {t_->driver(), false, true})) {
      std::vector<quint32> recnos;
      recnos.reserve(plan.size());
      for (const Step& s : plan) recnos.push_back(s.recno);
      ahead = std::make_unique<RecordsAhead>(std::move(own), std::move(recnos), g_readAheadChunk);
    }
  }
  bool stopped = false;
  for (size_t i = 0; i < plan.size() && !stopped; ++i) {
    const Step& s = plan[i];
    // The polls of the records out of scope before this one, then its own.
    for (quint32 k = 0; k <= s.skipped && !stopped; ++k) stopped = cancelled();
    if (stopped) break;
    // The fields of the next records, from places all over the pool: asked
    // for now, there when their turn comes.
    if (i + 2 < plan.size()) rows_.prefetchRecord(plan[i + 2].recno);
    if (i + 1 < plan.size()) rows_.prefetchFields(plan[i + 1].recno);
    const quint32 r = s.recno;
    ++result.checked;
    const QByteArrayView bytes = ahead ? ahead->at(i) : QByteArrayView();
    if (ahead && ahead->failed()) {
      G().GLABBRUCH = true;
      --result.checked;
      stopped = true;
      break;
    }
    if (!(ahead ? t_->goToWith(r, bytes) : t_->goTo(r))) {
      stopped = true;
      break;
    }
    bool reached = false;
    QString line;
    checkRecord(s, &reached, &line);
    if (!prot_.write(line)) {
      stopped = true;
      break;
    }
    if (reached) personnelScan(s);
    if (cb_.progress) cb_.progress(result.checked);
  }
  for (quint32 k = 0; k < trailing && !stopped; ++k) stopped = cancelled();
  // The reader's handle closes before the passes that open the table themselves.
  ahead.reset();
  result.seriousError = G().GLABBRUCH;
  result.weightTableLoads = source->loads();

  QString block = kCrLf + kCrLf + S("es wurden ") + num(result.checked) + S(" von ") + num(result.recordCount) +
                  S(" Datensätzen geprüft.") + kCrLf;
  if (G().GLABBRUCH) block += S("Abbruch der Prüfung wegen eines gravierenden Fehlers.") + kCrLf;
  if (result.userCancelled) block += S("Abbruch der Prüfung durch den Benutzer.") + kCrLf;
  prot_.write(block);
  if (result.userCancelled) return;

  if (!opt_.allRecords) pass1();
  pass2();
  if (opt_.duplicateAvNumbers) pass3();
  t_ = nullptr;
  G().GODEVUDAZI->close();
  G().GODEVUDAZI.reset();
  // The passes that follow open the table themselves: the rows go first.
  rows_ = RowStore();
  for (auto* v : {&byInnr_, &byInnrg2_, &byStem_, &byAvnr_}) std::vector<quint32>().swap(*v);
  std::vector<quint8>().swap(scope_);
  for (Groups* g : {&innrGroups_, &innrg2Groups_, &stemGroups_, &avnrGroups_}) *g = Groups();
  // The walk's many small blocks are freed now; their memory goes back
  // before the chain pass builds its own.
  base::giveBackFreedMemory();
  tablePasses();
}

void Run::tablePasses() {
  // The passes that may write to the table run only while the protocol can
  // still record what they do.
  if (prot_.failed()) return;
  pass4();
  if (opt_.repeatLinks) pass5();
}

} // namespace

QString listOrderText(ListOrder order) {
  switch (order) {
    case ListOrder::AvNumber: return QStringLiteral("AV-Nummer");
    case ListOrder::Name: return QStringLiteral("Name alphab.");
    case ListOrder::Period: return QStringLiteral("Zeitraum");
    case ListOrder::Records: return QStringLiteral("Satzfolge");
  }
  return QString();
}

PlausResult runPlausibility(const PlausOptions& options, const PlausCallbacks& callbacks, QString protocolPath) {
  if (protocolPath.isEmpty()) protocolPath = protocolFileName(QStringLiteral("Prot_Plaus_"));
  Protocol protocol(callbacks.owner, protocolPath);
  Run run(options, callbacks, protocol);
  run.result.protocol = protocolPath;
  run.execute();
  protocol.close();
  // A protocol that stops short is no result of the check.
  if (protocol.failed()) {
    run.result.protocolFailed = true;
    run.result.protocolFailure = protocol.failure();
  }
  return run.result;
}

namespace testing {
int lastRunTableWalks() { return g_walks; }
void setPersonnelScanByWalk(bool walk) { g_scanByWalk = walk; }
void setSortByComparison(bool compare) { g_sortByComparison = compare; }
void setReadAheadChunk(size_t records) { g_readAheadChunk = records; }
} // namespace testing

} // namespace qv::checks
