#include "interfaces/odavexport.h"

#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/storedfigures.h"
#include "interfaces/exchange_wnd.h"
#include "platform/base/codepage.h"
#include "platform/base/threads.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/strings.h"
#include "settings/paths.h"
#include "settings/protocol.h"

#include <QStringBuilder>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qv::odav {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

Exact num(QStringView text) { return Exact::parse(text.trimmed()); }
grading::NumberText s62(const Exact& v) { return v.strText(6, 2); }
grading::NumberText s72(const Exact& v) { return v.strText(7, 2); }

// Columns of a part-2 page record: the page points and the page weight.
Exact pageWeight(const QString& record) {
  return num(QStringView(record).mid(grading::kWeightTextCol - 1, grading::kWeightTextWidth));
}
} // namespace

QString ResultLine::text(bool* cleaned) const {
  qsizetype size = Result::kFields - 1;
  for (const QString& v : values_) size += v.size();
  QString line(size, Qt::Uninitialized);
  QChar* to = line.data();
  bool any = false;
  for (int i = 0; i < Result::kFields; ++i) {
    if (i > 0) *to++ = Result::kSeparator;
    for (QChar c : values_[i]) {
      if (c == Result::kSeparator || isControlCharacter(c)) {
        c = u' ';
        any = true;
      }
      *to++ = c;
    }
  }
  if (cleaned) *cleaned = any;
  return line;
}

QString resultDate(const QDate& date) {
  if (!date.isValid()) return QStringLiteral("  .  .    ");
  int year = 0, m = 0, d = 0;
  date.getDate(&year, &m, &d);  // one conversion of the day number for all three
  if (year < 1000 || year > 9999) return date.toString(QStringLiteral("dd.MM.yyyy"));
  // Four-digit years written digit by digit, as the format writes them.
  const char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.', char16_t(u'0' + m / 10),
                             char16_t(u'0' + m % 10), u'.', char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                             char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
  return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString resultNumber(const Exact& value) { return value.strText(0, 2).toString().replace(u',', u'.'); }

QString contractKey(const QString& avnr, const QString& betrnr, const QDate& birth, const OdavExportOptions& o,
                    bool* tooShort) {
  if (tooShort) *tooShort = false;
  if (o.avKey) {
    const QString av = avnr.trimmed();
    if (!o.split) return av;
    const qint64 l1 = exchange::leadingNumber(o.length1), l2 = exchange::leadingNumber(o.length2);
    if (av.size() < l1 + l2) {
      if (tooShort) *tooShort = true;
      return av;
    }
    return av.left(l1) + u'-' + av.mid(l1, l2);
  }
  // The firm's number in seven places, the birth date's digits, a 0.
  const QStringView b = QStringView(betrnr).trimmed();
  const QString date = resultDate(birth);
  QString key;
  key.reserve(8 + date.size());
  if (b.isEmpty()) key += QLatin1String("0000000");
  else key += b.left(7), key.append(QString(7 - std::min<qsizetype>(7, b.size()), u' '));
  for (QChar c : date)
    if (c != u'.') key += c;
  key += u'0';
  return key;
}

QDate partOneDay(const QString& jahr) {
  const QStringView year4 = QStringView(jahr).left(4);
  bool ok = false;
  const int year = year4.toInt(&ok);
  if (!ok || year4.size() < 4 || year <= 0) return QDate();
  const QStringView season = QStringView(jahr).trimmed().right(2);
  const bool winter = season.size() == 2 && season[0].toUpper() == u'W' && season[1].toUpper() == u'I';
  return exchange::examDay(QDate(year, 1, 1), winter);
}

QString partCode(int part, const QString& trade, const QString& wh) {
  if (part == 1) return trade == QLatin1String("6") || trade == QLatin1String("7") ? QStringLiteral("1") : QStringLiteral("2");
  // The last character as stored ("1 " is no repetition).
  const int n = !wh.isEmpty() && wh.back().isDigit() ? wh.back().digitValue() : 0;
  return QString::number(3 + n);
}

ExamineeFields::ExamineeFields(const xbase::Table& t) : stored(t) {
  const auto f = [&t](const char* name) { return t.fieldIndex(QLatin1String(name)); };
  name = f("NAME"), avnr = f("AVNR"), betrnr = f("BETRNR"), jahr = f("JAHR"), jahrG = f("JAHR_G"), pgrp = f("PGRP"),
  pgrpG = f("PGRP_G"), beruf = f("BERUF"), wh = f("WH"), zulass = f("ZULASS"), birth = f("GEBDATUM"), zu1 = f("ZU1"),
  zu2 = f("ZU2");
  vneu = f("VNEU");
  g[0] = f("G1_G"), g[1] = f("G2_G"), g[2] = f("G3_G"), g[3] = f("G4_G"), g5g = f("G5_G");
  vpjahr = f("VPJAHR"), anford = f("ANFORD");
  part1[0] = f("G1"), part1[1] = f("G2"), part1[2] = f("G3"), part1[3] = f("G4"), part1[4] = f("G5");
}

ExamineeRecord readExaminee(const xbase::Table& t, const ExamineeFields& f) {
  // A field the table does not have reads as empty. Text and number fields
  // are decoded from the record's bytes in place, as getString decodes them.
  const base::CodePage cp = t.codePage();
  const auto text = [&t, cp](int i) {
    if (i < 0) return QString();
    const char type = t.fieldDef(i).type;
    if (type != 'C' && type != 'N' && type != 'F') return t.getString(i);
    const QByteArrayView raw = t.rawFieldView(i);
    return base::decode(raw.data(), raw.size(), cp);
  };
  const auto logical = [&t](int i) { return i >= 0 && t.getLogical(i); };
  ExamineeRecord r;
  r.name = text(f.name), r.avnr = text(f.avnr), r.betrnr = text(f.betrnr), r.jahr = text(f.jahr);
  r.jahrG = text(f.jahrG), r.pgrp = text(f.pgrp), r.pgrpG = text(f.pgrpG), r.beruf = text(f.beruf);
  r.wh = text(f.wh), r.stored.credit = text(f.stored.credit), r.stored.part1Percent = text(f.stored.part1Percent);
  r.stored.share = text(f.stored.share), r.stored.weightedSums2 = text(f.stored.weightedSums2);
  r.zulass = text(f.zulass);
  for (int i = 0; i < 4; ++i) r.g[i] = text(f.g[i]);
  r.g5g = text(f.g5g);
  r.vpjahr = text(f.vpjahr);
  r.anford = text(f.anford);
  for (int i = 0; i < 5; ++i) r.part1[i] = text(f.part1[i]);
  r.birth = f.birth >= 0 ? t.getDate(f.birth) : QDate();
  r.stored.pass = logical(f.stored.pass), r.zu1 = logical(f.zu1), r.zu2 = logical(f.zu2);
  r.vneu = logical(f.vneu);
  r.deleted = t.deleted();
  return r;
}

namespace {
// The fields of a record in the order the kept bytes hold them.
constexpr int kFirstDate = 26;  // GEBDATUM, then the four logical fields
constexpr int kKeptFields = 31;
static_assert(kKeptFields == ExamineeRecords::kKeptFieldCount);
std::array<int, kKeptFields> recordFields(const ExamineeFields& f) {
  const grading::StoredTextFields& s = f.stored;
  return {f.name, f.avnr, f.betrnr, f.jahr, f.jahrG, f.pgrp, f.pgrpG, f.beruf, f.wh, s.credit, s.part1Percent, s.share,
          s.weightedSums2, f.zulass, f.g[0], f.g[1], f.g[2], f.g[3], f.g5g, f.vpjahr, f.anford, f.part1[0], f.part1[1],
          f.part1[2], f.part1[3], f.part1[4], f.birth, s.pass, f.zu1, f.zu2, f.vneu};
}
} // namespace

ExamineeRecords::ExamineeRecords(xbase::Table& t, const ExamineeFields& f, const QVector<quint32>& list, int readers,
                                 qsizetype windowBytes)
    : table_(t), fields_(f), list_(list) {
  const std::array<int, kKeptFields> indexes = recordFields(f);
  bytes_ = true;
  // Where each field lies in a record: the kept bytes hold the fields in
  // record order, so that neighbouring fields are copied in one piece.
  recordLength_ = t.recordLength();
  const QByteArray probe(std::max(1, recordLength_), ' ');
  std::array<int, kKeptFields> offset{};
  for (int k = 0; k < kKeptFields; ++k) {
    Slice& s = slices_[k];
    s.index = indexes[k];
    if (s.index < 0) continue;
    const xbase::FieldDef def = t.fieldDef(s.index);
    s.type = def.type;
    s.length = def.length;
    const QByteArrayView at = t.fieldIn(probe, s.index);
    offset[k] = int(at.data() - probe.constData());
    const bool usual = k < kFirstDate ? (s.type == 'C' || s.type == 'N' || s.type == 'F')
                                      : (k == kFirstDate ? s.type == 'D' : s.type == 'L');
    if (!usual || at.size() != s.length) bytes_ = false;
  }
  if (!bytes_ || list.isEmpty()) return;
  if (slices_[kFirstDate].index >= 0) birth_.def = t.fieldDef(slices_[kFirstDate].index);
  std::array<int, kKeptFields> byOffset;
  for (int k = 0; k < kKeptFields; ++k) byOffset[k] = k;
  std::stable_sort(byOffset.begin(), byOffset.end(), [&offset](int a, int b) { return offset[a] < offset[b]; });
  stride_ = 1;
  for (const int k : byOffset) {
    Slice& s = slices_[k];
    if (s.index < 0) continue;
    s.at = stride_;
    stride_ += s.length;
    if (!runs_.empty() && runs_.back().from + runs_.back().length == offset[k] &&
        runs_.back().to + runs_.back().length == s.at)
      runs_.back().length += s.length;
    else
      runs_.push_back({offset[k], s.at, s.length});
  }
  window_ = std::clamp<qsizetype>(windowBytes / stride_, 1, list.size());
  // A window of a longer list holds records spread over the whole file: one
  // block read serves neighbours up to 4 KB apart, the others are read one by
  // one instead of whole blocks of records nobody wants (a read of a record
  // costs about what copying 4 KB more does).
  if (window_ < list.size()) gap_ = quint32(std::max(1, 4096 / std::max(1, t.recordLength())));
  // What a position beyond the end reads: as goTo leaves the table there.
  const quint32 count = t.recCount();
  for (const quint32 r : list)
    if (r == 0 || r > count) {
      t.goTo(r);
      atEnd_ = readExaminee(t, f);
      break;
    }
  windows_[0] = read(0, readers);
}

std::shared_ptr<const ExamineeRecords::Window> ExamineeRecords::read(qsizetype w, int readers) const {
  auto window = std::make_shared<Window>();
  const qsizetype first = w * window_, n = std::min(window_, list_.size() - first);
  // The window's positions sorted by record number: one forward pass over the file.
  std::vector<qsizetype> order(static_cast<size_t>(n));
  for (qsizetype k = 0; k < n; ++k) order[size_t(k)] = k;
  const quint32* const numbers = list_.constData() + first;
  std::stable_sort(order.begin(), order.end(), [numbers](qsizetype a, qsizetype b) { return numbers[a] < numbers[b]; });
  QVector<quint32> ascending(n);
  for (qsizetype k = 0; k < n; ++k) ascending[k] = numbers[order[size_t(k)]];
  // Every kept byte is written below: a record's slices, or blanks.
  window->kept = base::largeBuffer(size_t(stride_) * size_t(n));
  if (!window->kept) {  // no memory for it: its records are read one by one
    window->failed = true;
    return window;
  }
  window->beyondEnd.assign(size_t(n), 1);
  char* const kept = window->kept.get();
  char* const beyond = window->beyondEnd.data();
  const qsizetype* const at = order.data();
  bool ok;
  {
    std::lock_guard<std::mutex> lock(tableMutex_);
    ok = table_.readRecords(ascending, [&](qsizetype k, QByteArrayView record) {
      const qsizetype i = at[k];
      char* to = kept + qsizetype(stride_) * i;
      beyond[i] = 0;
      to[0] = record.front() == '*' ? '*' : ' ';
      if (record.size() == recordLength_) {
        for (const Run& r : runs_) std::memcpy(to + r.to, record.data() + r.from, size_t(r.length));
        return true;
      }
      for (const Slice& s : slices_) {
        if (s.index < 0) continue;
        const QByteArrayView raw = table_.fieldIn(record, s.index);
        if (raw.size() == s.length) std::memcpy(to + s.at, raw.data(), s.length);
        else std::memset(to + s.at, ' ', s.length);
      }
      return true;
    }, readers, gap_);
  }
  if (!ok) {
    // A failed block read: the window's records are read one by one instead,
    // each answering as the table does for it.
    window->failed = true;
    window->kept.reset();
    window->beyondEnd.clear();
    return window;
  }
  for (qsizetype k = 0; k < n; ++k)
    if (beyond[k]) std::memset(kept + qsizetype(stride_) * k, ' ', stride_);
  return window;
}

std::shared_ptr<const ExamineeRecords::Window> ExamineeRecords::windowOf(qsizetype w) const {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto it = windows_.find(w); it != windows_.end(); it = windows_.find(w)) {
    if (it->second) return it->second;
    readDone_.wait(lock);  // another thread reads it
  }
  windows_[w] = nullptr;
  // Windows two and more before this one are let go before it is read, so
  // that no more than two are held here (a thread still working through an
  // older one keeps it until it is done with it).
  for (auto it = windows_.begin(); it != windows_.end() && it->first < w - 1;)
    it = it->second ? windows_.erase(it) : std::next(it);
  mostHeld_ = std::max(mostHeld_, int(windows_.size()));
  lock.unlock();
  // Two readers side by side: a worker that asks for a window not yet read waits less.
  std::shared_ptr<const Window> window = read(w, 2);
  lock.lock();
  windows_[w] = window;
  lock.unlock();
  readDone_.notify_all();
  return window;
}

void ExamineeRecords::readAhead(qsizetype w) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (windows_.count(w)) return;  // read or being read
  }
  windowOf(w);
}

int ExamineeRecords::windowsHeld() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(std::count_if(windows_.begin(), windows_.end(), [](const auto& w) { return bool(w.second); }));
}

int ExamineeRecords::mostWindowsHeld() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostHeld_;
}

ExamineeRecord ExamineeRecords::recordAt(qsizetype i) const {
  std::lock_guard<std::mutex> lock(tableMutex_);
  table_.goTo(list_[i]);
  return readExaminee(table_, fields_);
}

ExamineeRecord ExamineeRecords::at(qsizetype i) const {
  Held held;
  ExamineeRecord r;
  readInto(i, held, r);
  return r;
}

void ExamineeRecords::readInto(qsizetype i, Held& held, ExamineeRecord& r) const {
  if (!bytes_) {
    r = recordAt(i);
    return;
  }
  const qsizetype w = i / window_, pos = i - w * window_;
  if (held.w_ != w) {
    held.window_.reset();  // let go before another is read
    held.window_ = windowOf(w);
    held.w_ = w;
  }
  const Window* const window = held.window_.get();
  // At a window's first position the next one is read, by the thread that
  // gets there, while the others work through this one: reading a window
  // takes longer than half of it takes to work through.
  if (pos == 0 && (w + 1) * window_ < list_.size()) readAhead(w + 1);
  if (window->failed) {
    r = recordAt(i);
    return;
  }
  if (window->beyondEnd[size_t(pos)]) {
    r = atEnd_;
    return;
  }
  const char* from = window->kept.get() + qsizetype(stride_) * pos;
  const base::CodePage cp = table_.codePage();
  const auto text = [&](int k, QString& into) {
    const Slice& s = slices_[k];
    if (s.index < 0) into = QString();
    else base::decodeInto(from + s.at, s.length, cp, into);
  };
  // The window outlives the call: its bytes are read in place.
  const auto bytes = [&](int k) { return QByteArray::fromRawData(from + slices_[k].at, slices_[k].length); };
  const auto logical = [&](int k) { return slices_[k].index >= 0 && xbase::logicalOf(bytes(k)); };
  QString* texts[kFirstDate] = {&r.name, &r.avnr,  &r.betrnr, &r.jahr, &r.jahrG, &r.pgrp, &r.pgrpG,
                                &r.beruf, &r.wh, &r.stored.credit, &r.stored.part1Percent, &r.stored.share,
                                &r.stored.weightedSums2, &r.zulass,
                                &r.g[0], &r.g[1], &r.g[2],   &r.g[3], &r.g5g, &r.vpjahr, &r.anford,
                                &r.part1[0], &r.part1[1], &r.part1[2], &r.part1[3], &r.part1[4]};
  for (int k = 0; k < kFirstDate; ++k) text(k, *texts[k]);
  r.birth = slices_[kFirstDate].index >= 0 ? xbase::dateOf(birth_, bytes(kFirstDate)) : QDate();
  r.stored.pass = logical(kFirstDate + 1), r.zu1 = logical(kFirstDate + 2), r.zu2 = logical(kFirstDate + 3);
  r.vneu = logical(kFirstDate + 4);
  r.deleted = from[0] == '*';
}

namespace {

// A string with data of its own (a null string stays null).
QString ownCopy(const QString& s) { return s.isNull() ? QString() : QString(s.constData(), s.size()); }

// The weighting tables of a run, for its worker threads: each read once
// under a lock and never with a box (a missing table leaves the examinee's
// weights unchecked against it). The run reads the tables of its period
// before its workers start; any other table an examinee needs (the earlier
// period's table a kept area was graded with, which VPJAHR and ANFORD name)
// is read the first time it is asked for, as the entry windows read it. What
// the run holds is a cache of the tables, never fewer of them: a worker's
// copy asks the run's source for a table it does not hold, and the run's
// source reads it from the data path.
class RunWeights final : public grading::WeightSource, public std::enable_shared_from_this<RunWeights> {
public:
  Answer get(const QString& period, const QString& relativeName) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The names as asked, most often the same few: no upper-case copy per call.
    if (auto asked = asked_.constFind(relativeName); asked != asked_.constEnd()) return {*asked, false};
    const QString key = relativeName.toUpper();
    auto it = tables_.constFind(key);
    if (it == tables_.constEnd()) it = tables_.insert(ownCopy(key), read(period, relativeName));
    asked_.insert(relativeName, *it);
    return {*it, false};
  }
  // A source of its own for one worker, holding copies of the tables read so
  // far that share nothing with this one (the workers' many copies of the
  // weights' texts count references apart instead of in one place); a table
  // it lacks it asks of this source, once.
  std::shared_ptr<RunWeights> workerCopy() {
    auto copy = std::make_shared<RunWeights>();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = tables_.constBegin(); it != tables_.constEnd(); ++it)
      copy->tables_.insert(ownCopy(it.key()), ownCopy(it.value()));
    copy->run_ = shared_from_this();
    return copy;
  }
  // A worker's copy, asked by its worker alone, keeps the views built from
  // its tables (a table's answer never changes within the run); the shared
  // source builds them anew.
  grading::KeptViews* builtViews() override { return run_ ? &views_ : nullptr; }
  bool reportsMissing() const override { return false; }  // get never reports a table missing

private:
  static std::optional<grading::WeightRecords> ownCopy(const std::optional<grading::WeightRecords>& records) {
    if (!records) return std::nullopt;
    grading::WeightRecords out;
    out.reserve(records->size());
    for (const auto& row : *records) out.append({odav::ownCopy(row[0]), odav::ownCopy(row[1]), odav::ownCopy(row[2])});
    return out;
  }
  static QString ownCopy(const QString& s) { return odav::ownCopy(s); }
  // A table not held: a worker's copy takes it from the run's source, which
  // reads it from the data path (one at a time, under its lock).
  std::optional<grading::WeightRecords> read(const QString& period, const QString& relativeName) {
    if (run_) return ownCopy(run_->get(period, relativeName).records);
    return grading::loadWeightTable(period, relativeName, false);
  }

  std::mutex mutex_;
  QHash<QString, std::optional<grading::WeightRecords>> tables_;  // by the upper-case name
  QHash<QString, std::optional<grading::WeightRecords>> asked_;   // by the name as asked
  std::shared_ptr<RunWeights> run_;  // a worker's copy: the run's source
  grading::KeptViews views_;
};

// The record's own context for the grading engine: its trade, the IT rules
// and its WiSo exemption.
grading::GradingContext recordContext(const ExamineeRecord& r, const OdavExportOptions& o) {
  grading::GradingContext c;
  if (!o.trade.trimmed().isEmpty()) c.currentTrade = o.trade.trimmed();
  c.gradedTrade = grading::recordTradeOf(r.beruf, c.currentTrade);
  c.wisoFree = r.g[3].startsWith(grading::kExemptMark);
  c.weights = o.weights ? o.weights : std::make_shared<RunWeights>();
  return c;
}

grading::StoredFields storedFields(const ExamineeRecord& r) {
  grading::StoredFields f;
  f.reserve(14);
  static const QString pages[4] = {QStringLiteral("G1_G"), QStringLiteral("G2_G"), QStringLiteral("G3_G"),
                                   QStringLiteral("G4_G")};
  for (int k = 0; k < 4; ++k) f.set(pages[k], r.g[k]);
  f.set(QStringLiteral("G5_G"), r.g5g);
  f.set(QStringLiteral("JAHR_G"), r.jahrG);
  f.set(QStringLiteral("VPJAHR"), r.vpjahr);
  // The requirement counts tell which table a kept page was graded with.
  f.set(QStringLiteral("ANFORD"), r.anford);
  f.set(QStringLiteral("BERUF"), r.beruf);
  f.set(QStringLiteral("VNEU"), r.vneu ? QStringLiteral("T") : QStringLiteral("F"));
  grading::addStoredTexts(f, r.stored);
  return f;
}

// The weight total the part-2 window stores for an examinee exempt from WiSo:
// the WiSo page weighs 0, so the total is 300 less three times the WiSo weight
// of the weighting table the examinee was graded with. Nothing when that
// table cannot be read.
std::optional<Exact> exemptWeightTotal(const grading::GradingContext& rc, const ExamineeRecord& r) {
  grading::GradingContext c = rc;
  c.wisoFree = false;
  const grading::GroupAnswer a = grading::weightRows(c, QStringLiteral("4"), false, r.jahrG.trimmed(), true,
                                                     grading::recordTradeOf(r.beruf, rc.currentTrade),
                                                     !rc.itTrade() && r.vneu);
  if (a.missing || a.rows.size() < 8 || a.rows[7].value(2).trimmed().isEmpty()) return std::nullopt;
  return Exact(300) - Exact(3) * num(a.rows[7].value(2));
}

} // namespace

ExamineeResult computeExaminee(const ExamineeRecord& r, const OdavExportOptions& o) {
  using grading::R2;
  ExamineeResult v;
  v.pages.reserve(3);
  v.wisoFree = r.g[3].startsWith(grading::kExemptMark);
  // An IT trade has no part 1 that counts towards its result, so its blank
  // part-1 value is no gap to name or to recalculate.
  v.pp100Blank = grading::part1PercentBlank(r.stored) && !recordContext(r, o).itTrade();
  const grading::Part1Result part1 = grading::storedPart1Result(r.stored);
  v.part1Before = part1.percent;
  // Exempt from WiSo the part-1 value counts divided by what the examinee
  // can reach (the grading engine's divisor: 0,9 under the 2008 rules, 0,94
  // with the standard 2003 table). The IT trades' part-1 value, which the
  // receiving side adds up on its own, is divided by the format's 0,9: their
  // final value is the per cent of what can be reached and needs no divisor
  // of its own.
  {
    const grading::GradingContext rc = recordContext(r, o);
    v.reach = rc.itTrade() && v.wisoFree ? Exact::fraction(9, 10)
                                         : grading::exemptReach(rc, !rc.itTrade() && r.vneu, r.jahrG);
  }
  v.part1 = v.part1Before / v.reach;
  v.part1Grade = grading::storedPart1Grade({r.part1[0], r.part1[1], r.part1[2], r.part1[3], r.part1[4]}, r.g5g,
                                           part1.credit, v.part1Before);
  // The line sends the divided value with the grade of that value, as sent
  // (two decimals): 65,00 / 0,9 = 72,22 is grade 3, though 65,00 is grade 4.
  v.part1SentGrade = v.wisoFree ? qv::NOTE(R2(v.part1), 1) : v.part1Grade;

  const Exact three(3);
  v.kaWeight = pageWeight(r.g[0]);
  v.kaMax = (three * v.kaWeight).rounded(3);
  if (o.part == 2) {
    // The page points as the part-2 window shows them (a kept page: its
    // carried-over result) and the final value with the share's third decimal.
    const grading::GradingContext rc = recordContext(r, o);
    const grading::StoredVerdict verdict = grading::storedVerdict(rc, storedFields(r));
    v.missingTable = grading::missingTodayTable(rc, r.jahrG, r.beruf, r.vneu);
    // The customer order weighs what the verdict counts it with (area 1 with
    // examiner points but no stored weighted points: today's table's weight).
    v.kaWeight = verdict.weights[1];
    v.kaMax = (three * v.kaWeight).rounded(3);
    if (!v.kaWeight.isZero()) {
      v.kaPoints = verdict.pass[5];
      v.kaPercent = Exact::mulDivRounded(v.kaPoints, Exact(100), R2(three * v.kaWeight), 2);
      v.kaGrade = verdict.pageGrades[1];
    }
    for (int p = 2; p <= 4; ++p) {
      // The weight the verdict counts the area with (examiner points: their
      // table's, whatever weight the record stores beside them).
      const bool exemptPage = r.g[p - 1].startsWith(grading::kExemptMark);
      const Exact max = (three * (exemptPage ? pageWeight(r.g[p - 1]) : verdict.weights[size_t(p)])).rounded(3);
      if (!(max > Exact())) continue;
      const Exact points = verdict.pass[4 + p];
      v.pages.append({p, points, max, Exact::mulDivRounded(points, Exact(100), max, 2),
                      verdict.pageGrades[static_cast<size_t>(p)]});
      v.block2Points += points;
      v.block2Max += max;
    }
    v.weightTotal = v.block2Max + R2(three * v.kaWeight);
    static const Exact wisoLow = Exact::fraction(27776, 100), wisoHigh = Exact::fraction(27779, 100),
                       low = Exact::fraction(2999, 10), high = Exact::fraction(3009, 10);
    bool inRange = v.wisoFree ? v.weightTotal >= wisoLow && v.weightTotal <= wisoHigh
                              : v.weightTotal >= low && v.weightTotal <= high;
    if (v.wisoFree && !inRange) {
      // What the part-2 window stores for an exempt examinee: the WiSo page
      // weighs 0, the others their table weights.
      const std::optional<Exact> full = exemptWeightTotal(rc, r);
      inRange = full && v.weightTotal >= *full - Exact::fraction(1, 10) && v.weightTotal <= *full + Exact::fraction(9, 10);
    }
    if (!inRange) {
      v.weightOutside = true;
      v.block2Points = Exact();
    }
    v.block2Percent = v.block2Max.isZero() ? Exact() : Exact::mulDivRounded(v.block2Points, Exact(100), v.block2Max, 2);
    if (v.block2Points > Exact())
      v.block2Grade = verdict.block2Grade.isEmpty() ? grading::part2GradeOf(v.block2Points, v.block2Max)
                                                    : verdict.block2Grade;
    for (int k = 1; k <= 4; ++k) {
      const grading::AreaGrade& area = verdict.areas[static_cast<size_t>(k)];
      if (area.stale) v.staleGrades << QString::number(k) % u':' % QString(area.stored) % u'|' % area.grade.trimmed();
    }
    // The line sends today's result and pass decision; where the record
    // stores another, the protocol names the stored one beside them.
    v.overall = verdict.finalValue;
    v.overallGrade = verdict.finalGrade;
    // Without today's totals (an area without points, no points sum) there
    // is no verdict of today: no "J" is sent, and the protocol names the
    // record as incomplete, with a stored OK beside it.
    v.passed = verdict.passed;
    v.noVerdict = verdict.missing;
    if (verdict.totals && !verdict.shareFollows) {
      v.storedDiffers = true;
      v.storedIsShare = !rc.itTrade();
      v.storedValue = grading::R2(verdict.storedShare);
    }
    v.storedOk = verdict.storedOk;
    v.storedOkDiffers = verdict.today() && verdict.passed != verdict.storedOk;
  } else {
    // Part 1 has no part-2 points: its overall line shows the part-1 value.
    v.overall = R2(v.part1);
  }
  v.part = partCode(o.part, o.trade, r.wh);
  if (o.part == 2) {
    v.bestd = v.kaPercent < Exact(50) ? QStringLiteral("7") : (v.passed ? QStringLiteral("J") : QStringLiteral("N"));
    if (v.bestd == QLatin1String("N") && v.part == QLatin1String("5")) v.bestd = QStringLiteral("9");
  }
  v.flagged = v.pp100Blank ||
              (o.part == 2 && (v.kaPercent.isZero() || v.weightOutside || v.noVerdict != grading::NoVerdict::None));
  return v;
}

ResultLine resultLine(const ExamineeRecord& r, const ExamineeResult& v, const OdavExportOptions& o, bool* tooShort) {
  using namespace Result;
  ResultLine l;
  const QStringList names = TRENNNAME(r.name.trimmed());
  l.set(NAME, names.value(1));
  l.set(VORNAME, names.value(0));
  l.set(GEBDATUM, resultDate(r.birth));
  l.set(VTNR, contractKey(r.avnr, r.betrnr, r.birth, o, tooShort));
  l.set(PRDATUM, resultDate(o.examDay));
  // The part-1 grade is the grade of the part-1 points on every road (not of
  // the per cent rounded to two decimals: 200,99 of 300 points are 67,00 %
  // and grade 4). For an examinee exempt from WiSo the value sent is that
  // per cent divided by what can be reached (the format's part-1 value, from
  // which the chamber's program adds up the overall result), and its grade
  // the grade of the value sent; the protocol names it as the share.
  l.set(NOTE_G, v.part1SentGrade);
  l.set(PUNKTE_G, resultNumber(v.part1));
  const QString zero = QStringLiteral("0");
  const bool p2 = o.part == 2;
  l.set(Result::NOTE_F, p2 ? v.kaGrade : zero);
  l.set(PUNKTE_F, p2 ? resultNumber(v.kaPoints) : zero);
  l.set(NOTE_K, p2 ? v.block2Grade : zero);
  l.set(PUNKTE_K, p2 ? resultNumber(v.block2Percent) : zero);
  l.set(Result::NOTE, p2 ? v.overallGrade : zero);
  l.set(PUNKTE, p2 ? resultNumber(v.overall) : zero);
  l.set(PART, v.part);
  l.set(BESTD, v.bestd);
  l.set(ZULASS, r.zulass.trimmed().isEmpty() ? QStringLiteral("4") : r.zulass.trimmed());
  l.set(PDATUM_G, p2 ? resultDate(partOneDay(r.jahr)) : QString());
  return l;
}

QString resultFileName(const OdavExportOptions& o, const QDateTime& when) {
  return QStringLiteral("Ergebnis_") + fileNamePart(o.period) + QStringLiteral("_Teil") + QString::number(o.part) +
         (o.group.trimmed().isEmpty() ? QString() : QStringLiteral("PG") + fileNamePart(o.group.trimmed())) + u'_' +
         when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".TXT");
}

namespace {

QString lockReason(bool zu1, bool zu2, const QString& otherwise) {
  if (zu1) return QStringLiteral("Datensatz ist in T1 gesperrt.");
  if (zu2) return QStringLiteral("Datensatz ist in T2 gesperrt.");
  return otherwise;
}

// Appends the protocol block of a written examinee after its first line.
void appendDetail(QString& p, const ExamineeRecord& r, const ExamineeResult& v, const OdavExportOptions& o,
                  bool tooShort, bool cleaned, bool zu1, bool zu2) {
  if (tooShort) p += QStringLiteral("mögliche fehlerhafte AVNr | ");
  if (cleaned) p += QStringLiteral("Trennzeichen im Wert durch Leerzeichen ersetzt | ");
  p += kCrLf % QStringLiteral("T1 ") % s62(v.part1Before) % u'|' % v.part1Grade % u'|';
  if (v.wisoFree)
    p += QStringLiteral("T1-Anteil /") % grading::reachText(v.reach) % QStringLiteral(" aus WiSo ") % s62(v.part1) % u'|' %
         v.part1SentGrade % u'|';
  if (v.pp100Blank) p += QStringLiteral("kein 100% Punkteeintrag Teil 1 | ");
  if (o.part == 2 && v.kaPercent.isZero()) p += QStringLiteral("kein Punkteeintrag Teil 2, Kundenauftrag | ");
  p += kCrLf % QStringLiteral("KA ") % s62(v.kaPercent) % QStringLiteral("|100|") % v.kaGrade % u'|' %
       QStringLiteral("KA ") % s62(v.kaPoints) % u'|' % s72(v.kaMax) % u'|' % v.kaGrade % u'|';
  for (const ExamineeResult::Page& page : v.pages) {
    const QString n = QString::number(page.number) % QStringLiteral(": ");
    p += kCrLf % n % s62(page.percent) % QStringLiteral("|100|") % page.grade % u'|' % n % s62(page.points) %
         u'|' % s72(page.max) % u'|' % page.grade % u'|';
  }
  if (v.weightOutside)
    p += QStringLiteral("fehlerhafte Wichtungssumme (") % grading::nullTrim(v.weightTotal, 2, false, true, 3) %
         QStringLiteral(") Teil 2| ");
  if (o.part == 2 && !v.block2Max.isZero())
    p += kCrLf % QStringLiteral("Block2 ") % s62(v.block2Points) % u'|' % s72(v.block2Max) % u'|' %
         v.block2Grade % u'|' % s62(v.block2Percent) % QStringLiteral("|100|") % v.block2Grade % u'|';
  p += kCrLf % QStringLiteral("Gesamt ") % s62(v.overall) % u'|' % (o.part == 2 ? v.overallGrade : v.part1SentGrade) % u'|';
  for (const QString& stale : v.staleGrades)
    p += QStringLiteral("gespeicherte Note ") % stale.section(u':', 1).section(u'|', 0, 0) % QStringLiteral(" Bereich ") %
         stale.section(u':', 0, 0) % QStringLiteral(" weicht von der heutigen Berechnung ab (") %
         stale.section(u'|', 1) % QStringLiteral("), übergeben wird die heutige; im T2-Dialog neu speichern | ");
  if (v.storedDiffers)
    p += (v.storedIsShare ? QStringLiteral("gespeicherter Anteil Teil 2 ") : QStringLiteral("gespeichertes Ergebnis ")) %
         v.storedValue.text(2) % QStringLiteral(" weicht von der heutigen Berechnung ab (Gesamt ") % v.overall.text(2) %
         u'|' % v.overallGrade % QStringLiteral("), übergeben wird das heutige; im T2-Dialog neu speichern | ");
  if (v.storedOkDiffers)
    p += QStringLiteral("gespeichert ") % (v.passed ? QStringLiteral("nicht bestanden") : QStringLiteral("bestanden")) %
         QStringLiteral(", heute ") % (v.passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden")) %
         QStringLiteral(", übergeben wird das heutige; im T2-Dialog neu speichern | ");
  if (v.flagged) {
    p += QStringLiteral("Werte möglicherweise fehlerhaft, ") %
         lockReason(zu1, zu2, QStringLiteral("Prüfling in T1/T2-Dialog neu berechnen."));
    if (!r.wh.trimmed().isEmpty()) p += QStringLiteral(" (Wiederholer)");
  } else {
    p += QStringLiteral(" Übergabe - OK");
  }
  p += kCrLf;
  p += kCrLf;
}

} // namespace

namespace {

// What the run does with one entry of the list, worked out apart from the
// run: skipped without protocol, or the protocol block and (when rated) the line.
enum class Kind : char { Skipped, OtherTrade, Closed, Missing, Rated };

// The outcomes of consecutive entries, their protocol blocks and lines one
// after the other in one text and one byte array: a chunk's outcomes take two
// blocks of memory, kept from chunk to chunk, instead of two per examinee
// living on among the short-lived ones of the work.
struct Outcomes {
  struct Entry {
    Kind kind;
    qsizetype protocolEnd, lineEnd;  // where its block and its line end
    QString missingTable;            // today's weighting table it lacks (ExamineeResult::missingTable)
  };
  std::vector<Entry> entries;
  QString protocol;
  QByteArray lines;  // as the file holds them
  void clear() {
    entries.clear();
    protocol.resize(0);  // keeps its room
    lines.resize(0);
  }
};

// One entry's outcome as the run takes it, valid until the run takes the next.
struct Outcome {
  Kind kind = Kind::Skipped;
  QStringView protocol;
  QByteArrayView line;
  QString missingTable;
};

// Appends the outcome of one examinee to out.
void examine(const ExamineeRecord& r, bool last, const OdavExportOptions& o, Outcomes& out) {
  const auto done = [&out](Kind kind, const QString& missingTable = QString()) {
    out.entries.push_back({kind, out.protocol.size(), out.lines.size(), missingTable});
  };
  const bool p2 = o.part == 2;
  if ((p2 ? r.jahrG : r.jahr) != o.period) return done(Kind::Skipped);
  if (!o.group.trimmed().isEmpty() && (p2 ? r.pgrpG : r.pgrp).trimmed() != o.group.trimmed()) return done(Kind::Skipped);
  if (r.deleted) return done(Kind::Skipped);
  QString& p = out.protocol;
  // A name or number read with a line break in it breaks no line of the protocol.
  p += QStringView(oneLineText(r.name)).trimmed() % QStringLiteral(" | ") % QStringView(oneLineText(r.avnr)).trimmed() %
       QStringLiteral(" | ");
  if (r.g[3].startsWith(grading::kExemptMark)) p += QStringLiteral("WISO befreit|");
  const bool zu1 = r.zu1, zu2 = r.zu2;
  if (r.beruf != o.trade) {
    p += QStringLiteral("*** keine Übergabe, falscher Ausbildungsberuf.") % kCrLf % kCrLf;
    return done(Kind::OtherTrade);
  }
  if (zu1 && zu2) {
    p += QStringLiteral("*** keine Übergabe, geschlossener Datensatz, vermutlich existiert Wiederholer.") % kCrLf % kCrLf;
    return done(Kind::Closed);
  }
  const grading::StoredResults stored = grading::storedResults(r.stored);
  const bool missing = p2 ? (!stored.part2Points || !stored.sums2) : !stored.part1Points;
  if (missing) {
    p += QStringLiteral("*** keine Übergabe, Berechnungswerte fehlen. ") %
         lockReason(zu1, zu2, QStringLiteral("Prüfling in ") % (p2 ? QStringLiteral("T2") : QStringLiteral("T1")) %
                                  QStringLiteral("-Dialog neu berechnen.")) %
         kCrLf % kCrLf;
    return done(Kind::Missing);
  }
  const ExamineeResult v = computeExaminee(r, o);
  // Without a verdict of today (an area of block 2 without points, area 1
  // without points) nothing is sent, as for a record without a points sum.
  if (v.noVerdict != grading::NoVerdict::None) {
    p += QStringLiteral("*** keine Übergabe, ") %
         (v.noVerdict == grading::NoVerdict::Incomplete ? QStringLiteral("Teil 2 nicht kpl. erfasst")
                                                        : QStringLiteral("Punktesumme Teil 2 fehlt")) %
         QStringLiteral(", keine Entscheidung über das Bestehen") %
         (v.storedOk ? QStringLiteral(" (gespeichert bestanden)") : QString()) % QStringLiteral(". ") %
         lockReason(zu1, zu2, QStringLiteral("Prüfling im T2-Dialog vervollständigen.")) % kCrLf % kCrLf;
    return done(Kind::Missing, v.missingTable);
  }
  bool tooShort = false, cleaned = false;
  out.lines += base::encode(resultLine(r, v, o, &tooShort).text(&cleaned) % (last ? QString() : kCrLf), base::CodePage::Ansi1252);
  appendDetail(p, r, v, o, tooShort, cleaned, zu1, zu2);
  done(Kind::Rated, v.missingTable);
}

std::atomic<int> exportThreads{-1};

// Works out the outcomes of positions 0 .. n-1 on worker threads, chunk by
// chunk and a few chunks ahead of the run, which takes them in list order
// (next) on its own thread. Without workers everything is worked out in next.
// work(first, last, worker, out) appends the outcomes of positions first ..
// last-1 to the empty out; worker tells which thread calls (0 .. workers-1,
// 0 alone), so that each may keep what it needs apart from the others.
class Ahead {
public:
  using Work = std::function<void(qsizetype first, qsizetype last, int worker, Outcomes& out)>;
  Ahead(qsizetype n, int workers, Work work) : n_(n), work_(std::move(work)) {
    if (workers <= 0 || n < 2) return;
    chunk_ = std::clamp<qsizetype>(n / (qsizetype(workers) * 8), 8, 512);
    window_ = qsizetype(workers) * 3;
    chunks_ = (n + chunk_ - 1) / chunk_;
    slots_.resize(size_t(window_));
    ready_.assign(size_t(window_), -1);
    // As many workers as the system grants; with none the run works alone.
    for (int w = 0; w < workers; ++w)
      if (std::thread t = base::startThread([this, w] { run(w); }); t.joinable()) threads_.push_back(std::move(t));
  }
  ~Ahead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // The outcome of position i, valid until the next call; called with i = 0, 1, 2, ... in turn.
  // What a worker threw while working out position i is thrown here.
  Outcome next(qsizetype i) {
    if (threads_.empty()) {
      alone_.clear();
      work_(i, i + 1, 0, alone_);
      return at(alone_, 0);
    }
    const qsizetype c = i / chunk_;
    if (c != current_) {
      std::unique_lock<std::mutex> lock(mutex_);
      consumed_ = c;  // the chunks before are done with: their slots are free
      wake_.notify_all();
      done_.wait(lock, [&] { return ready_[size_t(c % window_)] == c || (failure_ && failedChunk_ <= c); });
      if (failure_ && failedChunk_ <= c) std::rethrow_exception(failure_);
      current_ = c;
    }
    return at(slots_[size_t(c % window_)], i - c * chunk_);
  }

private:
  static Outcome at(const Outcomes& out, qsizetype k) {
    const Outcomes::Entry& e = out.entries.at(size_t(k));
    const qsizetype p = k > 0 ? out.entries[size_t(k - 1)].protocolEnd : 0;
    const qsizetype l = k > 0 ? out.entries[size_t(k - 1)].lineEnd : 0;
    return {e.kind, QStringView(out.protocol).sliced(p, e.protocolEnd - p),
            QByteArrayView(out.lines).sliced(l, e.lineEnd - l), e.missingTable};
  }

  void run(int worker) {
    Outcomes out;
    for (;;) {
      qsizetype c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || (claimed_ < chunks_ && claimed_ < consumed_ + window_); });
        if (stop_) return;
        c = claimed_++;
        // The slot's outcomes are of a chunk the run is done with: they are
        // made again in place, keeping their room.
        std::swap(out, slots_[size_t(c % window_)]);
      }
      const qsizetype first = c * chunk_, last = std::min(n_, first + chunk_);
      try {
        out.clear();
        work_(first, last, worker, out);
      } catch (...) {  // handed to the run, which meets it at this chunk
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!failure_ || c < failedChunk_) {
            failure_ = std::current_exception();
            failedChunk_ = c;
          }
        }
        done_.notify_all();
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(slots_[size_t(c % window_)], out);
        ready_[size_t(c % window_)] = c;
      }
      done_.notify_all();
    }
  }

  const qsizetype n_;
  const Work work_;
  qsizetype chunk_ = 1, window_ = 1, chunks_ = 0;
  std::vector<Outcomes> slots_;
  std::vector<qsizetype> ready_;  // the chunk each slot holds, -1: none
  qsizetype claimed_ = 0, consumed_ = 0, current_ = -1;
  bool stop_ = false;
  std::exception_ptr failure_;  // the first failure of a worker, in the chunk failedChunk_
  qsizetype failedChunk_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  Outcomes alone_;
};

int workersFor(qsizetype n) {
  const int set = exportThreads.load();
  if (set >= 0) return set;
  return base::workersBesideRun(n);
}

} // namespace

int setExportThreads(int workers) { return exportThreads.exchange(workers); }

OdavExportResult odavExport(desktop::Window* owner, xbase::Table* table, const QVector<quint32>& list,
                            const OdavExportOptions& o, const QString& resultFile, const QDateTime& started,
                            const std::function<bool()>& cancelled) {
  OdavExportResult res;
  QWidget* box = desktop::widgetOf(owner);
  QString& p = res.protocol;
  p = QStringLiteral("Protokoll zum ODAV-Export") % kCrLf % started.toString(QStringLiteral("dd.MM.yyyy")) %
      QStringLiteral(" Zeit:") % started.toString(QStringLiteral("HH:mm:ss")) % kCrLf % QStringLiteral("Zeitraum: ") %
      o.period % QStringLiteral("  Prüfung Teil:") % QString::number(o.part) % kCrLf;
  if (!o.group.trimmed().isEmpty()) p += QStringLiteral("nur Prüfgruppe: ") % o.group.trimmed() % kCrLf;
  p += QStringLiteral("Prüfdatum: ") % o.examDay.toString(QStringLiteral("dd.MM.yyyy")) % kCrLf % kCrLf;
  // The protocol goes to its file in pieces of about kPiece characters, or is
  // kept whole (room for the blocks of the examinees, about 600 characters
  // each, taken at once).
  const bool streamed = !o.protocolFile.isEmpty();
  constexpr qsizetype kPiece = 32 * 1024;
  p.reserve(streamed ? kPiece + 4096 : p.size() + qsizetype(list.size()) * 640 + 400);

  // The result file is written beside its name and takes it only when the
  // run ends with every line in it: a run that fails leaves no file that
  // could be handed over as if it were whole.
  os::OutputFile out;
  if (!out.open(resultFile)) {
    desktop::infoBox(box, QStringLiteral("Fehler"),
                     QStringLiteral("Kann keine Daten in ODAV-Export-Datei schreiben !") % kCrLf % out.error());
    return res;
  }
  res.fileMade = true;
  // A failed write ends the run: the lines stop, the protocol says why.
  const auto failWrite = [&](const QString& why) {
    if (res.failed) return;
    res.failed = true;
    res.writeFailed = true;
    res.error = why;
  };
  WriteStream protocolOut;
  if (streamed) res.protocolWritten = protocolOut.open(owner, o.protocolFile, true, true);
  if (streamed && !res.protocolWritten) failWrite(lastWriteFailure());
  // Writes the protocol held so far; the pieces stop at the first failure
  // (its box shown once), which ends the run.
  const auto writeProtocol = [&] {
    if (res.protocolWritten) {
      res.protocolWritten = protocolOut.write(owner, p);
      if (!res.protocolWritten) failWrite(lastWriteFailure());
    }
    p.resize(0);  // keeps its room
  };
  // The lines go to the file in pieces of about 64 KB, one write each, and
  // what is held at the end of the run (cancelled or not); a line counts as
  // written once its piece reached the file.
  QByteArray lines;
  qsizetype linesHeld = 0;
  const auto writeLines = [&] {
    if (lines.isEmpty() || res.failed) return;
    if (out.write(lines)) res.written += int(linesHeld);
    else failWrite(out.error());
    lines.resize(0);
    linesHeld = 0;
  };
  lines.reserve(80 * 1024);
  const quint32 total = table ? table->recCount() : 0;
  const std::optional<ExamineeFields> fieldsOf = table ? std::optional<ExamineeFields>(*table) : std::nullopt;
  const int workers = workersFor(list.size());
  const std::optional<ExamineeRecords> records =
      table ? std::optional<ExamineeRecords>(std::in_place, *table, *fieldsOf, list, workers + 1) : std::nullopt;
  const qsizetype n = records ? records->size() : 0;
  // The weighting tables of the period (with and without the 2008 variant)
  // are read here, before the workers start; a table only some examinees
  // need (a kept area's) is read when first asked for.
  OdavExportOptions run = o;
  // Part 1 reads a table only for an examinee exempt from WiSo (what he can
  // reach under the 2003 rules): one source for every worker, which reads
  // each table once under its lock.
  if (run.part != 2 && !run.weights) run.weights = std::make_shared<RunWeights>();
  if (run.part == 2 && !run.weights) {
    auto weights = std::make_shared<RunWeights>();
    const QString trade = run.trade.trimmed().isEmpty() ? QStringLiteral("1") : run.trade.trimmed();
    for (const bool withA : {false, true}) {
      const QString name = grading::weightTableName(run.period, true, trade, withA, trade);
      weights->get(run.period, name);
    }
    run.weights = weights;
  }
  // The examinees are worked out ahead on worker threads where the records
  // are kept as bytes (reading them needs no table); the run takes the
  // outcomes in list order and writes line and protocol as each comes.
  // Each worker its own options and weighting tables: the texts they share
  // would have every worker count references in the same place.
  const int working = records && records->keptAsBytes() ? workers : 0;
  std::vector<OdavExportOptions> runs(size_t(std::max(1, working)), run);
  if (working > 0)
    for (OdavExportOptions& r : runs) {
      r.period = ownCopy(r.period), r.group = ownCopy(r.group), r.trade = ownCopy(r.trade);
      r.length1 = ownCopy(r.length1), r.length2 = ownCopy(r.length2);
      if (auto* weights = dynamic_cast<RunWeights*>(run.weights.get()); weights && run.part == 2)
        r.weights = weights->workerCopy();
    }
  Ahead ahead(n, working, [&](qsizetype first, qsizetype last, int worker, Outcomes& out) {
    const OdavExportOptions& mine = runs[size_t(worker)];
    ExamineeRecords::Held held;  // the window of the chunk, taken once
    ExamineeRecord r;            // its texts made in the same room record after record
    for (qsizetype i = first; i < last; ++i) {
      records->readInto(i, held, r);
      examine(r, i + 1 >= list.size(), mine, out);
    }
  });
  // Today's weighting tables some examinees lack: they are judged by their
  // stored figures, and the protocol names each table once.
  QStringList missingTables;
  for (qsizetype i = 0; i < n && !res.failed; ++i) {
    if (cancelled && cancelled()) {
      res.cancelled = true;
      break;
    }
    std::optional<Outcome> next;
    try {
      next = ahead.next(i);
    } catch (const std::exception& e) {
      res.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
      res.error = QStringLiteral("unbekannter Fehler");
    }
    if (!next) {
      // The examinees after it are not worked out: the run ends as failed.
      res.failed = true;
      p += QStringLiteral("*** Abbruch des Exports wegen eines Fehlers: ") % res.error % kCrLf;
      break;
    }
    const Outcome& x = *next;
    if (x.kind == Kind::Skipped) continue;
    ++res.processed;
    if (!x.missingTable.isEmpty() && !missingTables.contains(x.missingTable)) missingTables << x.missingTable;
    p += x.protocol;
    if (streamed && p.size() >= kPiece) writeProtocol();
    switch (x.kind) {
      case Kind::OtherTrade: ++res.otherTrade; break;
      case Kind::Closed: ++res.closed; break;
      case Kind::Missing: ++res.missing; break;
      default:
        ++res.rated;
        lines += x.line;
        ++linesHeld;
        if (lines.size() >= 64 * 1024) writeLines();
        break;
    }
  }
  writeLines();
  // The result file takes its name once every line is in it; the protocol
  // tells a run whose file could not be written.
  // Not synced: the file holds a line per examinee of the table, and a sync
  // would cost about a scan of the table at a million examinees.
  if (!res.failed && !out.commit(false)) failWrite(out.error());
  if (res.writeFailed) {
    out.discard();
    res.written = 0;
    p += QStringLiteral("*** Abbruch des Exports wegen eines Schreibfehlers: ") % res.error % kCrLf %
         QStringLiteral("*** Die ODAV-Export-Datei wurde nicht erstellt.") % kCrLf;
  }
  for (const QString& table : missingTables)
    p += QStringLiteral("Die Wichtungs-Datei ") % table %
         QStringLiteral(" fehlt: ihre Prüflinge sind nach den gespeicherten Werten beurteilt.") % kCrLf;
  p += kCrLf % QStringLiteral("bearbeitete Datensätze: ") % QString::number(res.processed) % QStringLiteral(" von ") %
       QString::number(total) % kCrLf % QStringLiteral("davon") % kCrLf;
  if (res.otherTrade > 0) p += QStringLiteral("anderer Beruf ") % QString::number(res.otherTrade) % kCrLf;
  if (res.closed > 0) p += QStringLiteral("waren geschlossen ") % QString::number(res.closed) % kCrLf;
  if (res.missing > 0) p += QStringLiteral("fehlende Punkte ") % QString::number(res.missing) % kCrLf;
  p += QStringLiteral("wurden bewertet ") % QString::number(res.rated);
  if (streamed) {
    writeProtocol();
    if (res.protocolWritten && !protocolOut.close(owner)) {
      res.protocolWritten = false;
      failWrite(lastWriteFailure());
    }
    // A protocol that failed at its end takes the result file with it: the
    // two belong together.
    if (res.writeFailed && out.committed()) {
      os::removeFile(resultFile);
      res.written = 0;
    }
  }
  G().GLWISOFREI = false;
  return res;
}

} // namespace qv::odav
