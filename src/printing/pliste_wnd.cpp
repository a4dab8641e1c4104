#include "printing/pliste_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/context.h"
#include "grading/grades.h"
#include "grading/passdecision.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/threads.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "printing/listpage.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringBuilder>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qv::lists {
namespace {
// A field's text as a part of a row's text: a field whose text is its bytes
// (textField), of plain ASCII, as they stand in the record (copied only into
// the row), any other as its text.
struct FieldPart {
  QLatin1StringView ascii;
  QString text;
  bool decoded = false;
  bool isEmpty() const { return decoded ? text.isEmpty() : ascii.isEmpty(); }
  QString toString() const { return decoded ? text : QString(ascii); }
};

FieldPart fieldPart(const xbase::Table& t, int index, bool textField, bool trimmed) {
  QByteArrayView raw = textField ? t.rawFieldView(index) : QByteArrayView();
  if (!textField || base::hasHighBytes(raw.data(), raw.size())) {
    // (In a table of single-byte texts such a field's text is its bytes in the table's code.)
    QString text = textField && !t.textIsUtf8() ? base::decode(raw.data(), raw.size(), t.codePage()) : t.getString(index);
    return {{}, trimmed ? std::move(text).trimmed() : std::move(text), true};
  }
  // ASCII white space is what trimming removes from such bytes.
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (trimmed && !raw.isEmpty() && space(raw.back())) raw.chop(1);
  while (trimmed && !raw.isEmpty() && space(raw.front())) raw = raw.sliced(1);
  return {QLatin1StringView(raw), {}, false};
}
} // namespace
} // namespace qv::lists

template <> struct QConcatenable<qv::lists::FieldPart> {
  typedef qv::lists::FieldPart type;
  typedef QString ConvertTo;
  enum { ExactSize = true };
  static qsizetype size(const type& p) { return p.decoded ? p.text.size() : p.ascii.size(); }
  static void appendTo(const type& p, QChar*& out) {
    if (p.decoded) QConcatenable<QString>::appendTo(p.text, out);
    else QConcatenable<QLatin1StringView>::appendTo(p.ascii, out);
  }
};

namespace qv::lists {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;

void sortRanking(QVector<RankEntry>& entries) {
  // A strict comparison in a stable sort: equal totals keep the walk order.
  // The positions are sorted, then the entries moved once.
  std::vector<qsizetype> order(size_t(entries.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](qsizetype a, qsizetype b) { return entries[a].total > entries[b].total; });
  QVector<RankEntry> sorted;
  sorted.reserve(entries.size());
  for (qsizetype i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

namespace {
const char* const kParameters[] = {"CHK10", "CHK11", "CHK12", "CHK13", "CHK14", "CHK15", "CHK16"};

std::atomic<int> rankingThreads{-1};

// The fields of a ranking's row, looked up once per table handle.
struct RankFields {
  explicit RankFields(const xbase::Table& t)
      : name(t.fieldIndex(QStringLiteral("NAME"))), firma(t.fieldIndex(QStringLiteral("FIRMA"))),
        firma2(t.fieldIndex(QStringLiteral("FIRMA2"))), verdict(t) {}
  int name, firma, firma2;
  grading::VerdictFields verdict;
};

// The ranking's row of the current record: its texts, its total and today's
// verdict of the grading engine (the stored OK only named where there is none).
// Part 2 and the total are today's: with a verdict of today its final value
// and grade (the points sum beside it as the pages give it); without one no
// part-2 points, no grade and the part-1 credit alone, the same before and after a save
// of the pages, never a stored points sum the pages no longer give.
RankEntry rankEntryOf(const xbase::Table& t, const RankFields& f, const grading::GradingContext& context) {
  const grading::GradingContext rc = f.verdict.recordContext(context, t);
  const grading::StoredVerdict v = f.verdict.verdict(rc, t);
  RankEntry e{oneLine(t.getString(f.name).trimmed()), v.storedCredit, grading::part2PointsText(v), Exact(), v.passed,
              t.getString(f.firma).trimmed() + u' ' + t.getString(f.firma2).trimmed(), v.today(), v.storedOk};
  if (v.today()) {
    e.total = v.finalValue;
    e.grade = v.finalGrade;
  } else {
    // No grade without a verdict: the part-1 credit alone is no final value.
    e.total = Exact::parse(e.pp);
  }
  e.totalText = NULLTRIM(e.total);
  return e;
}

// Weighting tables read on the walking thread for the ranking's workers, the
// one thread that opens tables: a worker that needs a table not read yet asks
// for it and waits until the walk has read it between two records.
class TablesForWorkers {
public:
  // asked: tells the walk that a worker waits for a table.
  explicit TablesForWorkers(std::function<void()> asked) : asked_cb_(std::move(asked)) {}
  std::optional<grading::WeightRecords> get(const QString& period, const QString& relativeName) {
    const QString key = relativeName.toUpper();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!asked_.contains(key)) {
      asked_.insert(key);
      queue_.push_back({period, relativeName});
      pending_.store(true, std::memory_order_release);
      lock.unlock();
      asked_cb_();
      lock.lock();
    }
    read_.wait(lock, [&] { return stopped_ || tables_.contains(key); });
    const auto it = tables_.constFind(key);
    return it == tables_.constEnd() ? std::nullopt : *it;
  }
  // On the walking thread: reads the tables asked for since the last call.
  void serve() {
    if (!pending_.load(std::memory_order_acquire)) return;
    std::vector<std::pair<QString, QString>> asked;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked.swap(queue_);
      pending_.store(false, std::memory_order_relaxed);
    }
    for (const auto& [period, name] : asked) {
      std::optional<grading::WeightRecords> records = grading::loadWeightTable(period, name, false);
      std::lock_guard<std::mutex> lock(mutex_);
      tables_.insert(name.toUpper(), std::move(records));
    }
    read_.notify_all();
  }
  // No more tables: a worker still waiting gets none (its verdicts are not used).
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    read_.notify_all();
  }

private:
  std::function<void()> asked_cb_;
  std::mutex mutex_;
  std::condition_variable read_;
  std::atomic<bool> pending_{false};
  QSet<QString> asked_;
  std::vector<std::pair<QString, QString>> queue_;
  QHash<QString, std::optional<grading::WeightRecords>> tables_;  // by the upper-case name
  bool stopped_ = false;
};

// The rows of the ranking worked out on worker threads: the walk keeps the
// bytes of the fields a row reads of each record it lists, the workers make
// the rows in walk order, each worker through a handle of its own on the
// examinee table (a record of the kept bytes, the other fields blank) with
// weighting tables of its own, read for it by the walking thread, and the
// rows are put in order by their totals (each its verdict's) once all are
// made: exactly the rows the walk would make of its current records.
class RankRows {
public:
  RankRows(const grading::GradingContext& context, const xbase::Table& t, quint32 records, int workers) : fields_(t) {
    if (workers <= 0) return;
    // Where the fields of a row lie in a record, each once.
    recordLength_ = t.recordLength();
    const QByteArray probe(std::max(1, recordLength_), ' ');
    std::vector<int> indexes = {fields_.name, fields_.firma, fields_.firma2};
    for (int i : fields_.verdict.indexes()) indexes.push_back(i);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int i : indexes) {
      if (i < 0) continue;
      const QByteArrayView at = t.fieldIn(probe, i);
      if (at.isEmpty()) return;  // a field not to be kept: the walk makes the rows itself
      slices_.push_back({int(at.data() - probe.constData()), stride_, int(at.size())});
      stride_ += int(at.size());
    }
    // Kept for every record of the table at most; a table whose kept bytes
    // would take more than kKeptBytes (some 400,000 records) is walked alone.
    const size_t bytes = size_t(records) * size_t(stride_);
    if (bytes > kKeptBytes) return;
    try {
      kept_.reserve(bytes);
    } catch (const std::bad_alloc&) {
      return;
    }
    for (int w = 0; w < workers; ++w) {
      auto h = xbase::Table::open(t.path(), {t.driver(), false, true});
      if (!h || h->recordLength() != t.recordLength()) break;
      handles_.push_back(std::move(h));
    }
    for (const auto& handle : handles_) {
      xbase::Table* h = handle.get();
      grading::GradingContext c = context;
      c.owner = nullptr;
      c.cancel = nullptr;
      c.weights = std::make_shared<grading::CachedWeightSource>(
          [tables = tables_](const QString& period, const QString& name, bool) { return tables->get(period, name); });
      if (std::thread th = base::startThread([this, h, c] { run(*h, c); }); th.joinable()) threads_.push_back(std::move(th));
    }
  }
  ~RankRows() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    tables_->stop();
    for (std::thread& th : threads_) th.join();
  }
  bool working() const { return !threads_.empty(); }
  // On the walking thread: keeps the current record of t as the next
  // position of the list.
  void add(const xbase::Table& t) {
    const QByteArray record = t.recordImage();
    const qsizetype at = kept_.size();
    kept_.resize(size_t(at + stride_), ' ');
    if (record.size() == recordLength_)
      for (const Slice& s : slices_) std::memcpy(kept_.data() + at + s.to, record.constData() + s.from, size_t(s.length));
    recnos_.push_back(t.recNo());
  }
  // On the walking thread, once the walk is done: the workers make the rows
  // in walk order (what a worker threw is thrown here); the total of each is
  // its verdict's, so the rows are put in order once all are made (highest
  // total first, equal totals in walk order).
  void sort() {
    order_.resize(recnos_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    const size_t chunks = (order_.size() + kChunk - 1) / kChunk;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rows_.resize(chunks);
      ready_.assign(chunks, 0);
      sorted_ = true;
    }
    wake_.notify_all();
    for (size_t c = 0; c < chunks; ++c)
      for (;;) {
        tables_->serve();
        letEventsThrough();
        std::unique_lock<std::mutex> lock(mutex_);
        if (failure_ && failedChunk_ <= c) std::rethrow_exception(failure_);
        if (ready_[c]) break;
        done_.wait_for(lock, std::chrono::milliseconds(2));
      }
    rank_ = order_;
    const auto entry = [&](size_t i) -> const RankEntry& { return rows_[i / kChunk][i % kChunk]; };
    std::stable_sort(rank_.begin(), rank_.end(), [&](size_t a, size_t b) { return entry(a).total > entry(b).total; });
  }
  qsizetype size() const { return qsizetype(order_.size()); }
  // On the walking thread, after sort: row k of the ranking.
  const RankEntry& row(qsizetype k) {
    const size_t i = rank_[size_t(k)];
    return rows_[i / kChunk][i % kChunk];
  }

private:
  static constexpr size_t kChunk = 64;
  static constexpr size_t kKeptBytes = size_t(256) << 20;
  struct Slice {
    int from, to, length;  // in the record, in the kept bytes
  };
  void run(xbase::Table& t, const grading::GradingContext& context) {
    const RankFields fields(t);
    QByteArray record(recordLength_, ' ');
    for (;;) {
      size_t c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || (sorted_ && claimed_ < rows_.size()); });
        if (stop_) return;
        c = claimed_++;
      }
      std::vector<RankEntry> out;
      out.reserve(kChunk);
      try {
        for (size_t k = c * kChunk; k < std::min(order_.size(), (c + 1) * kChunk); ++k) {
          const size_t i = order_[k];
          char* r = record.data();
          for (const Slice& s : slices_) std::memcpy(r + s.from, kept_.data() + i * size_t(stride_) + s.to, size_t(s.length));
          t.goToWith(recnos_[i], record);
          out.push_back(rankEntryOf(t, fields, context));
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_ || c < failedChunk_) {
          failure_ = std::current_exception();
          failedChunk_ = c;
        }
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_[c] = std::move(out);
        ready_[c] = 1;
      }
      done_.notify_all();
    }
  }

  const RankFields fields_;
  int recordLength_ = 0, stride_ = 0;
  std::vector<Slice> slices_;
  // What the walk keeps of each position of the list.
  std::vector<char> kept_;
  std::vector<quint32> recnos_;
  std::vector<size_t> order_;  // the positions in walk order, as the workers make them
  std::vector<size_t> rank_;   // the positions in the order of the ranking
  std::vector<std::vector<RankEntry>> rows_;  // by chunk of the order
  std::vector<char> ready_;
  size_t claimed_ = 0, failedChunk_ = 0;
  bool sorted_ = false, stop_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::shared_ptr<TablesForWorkers> tables_ = std::make_shared<TablesForWorkers>([this] {
    { std::lock_guard<std::mutex> lock(mutex_); }
    done_.notify_all();
  });
  std::vector<std::shared_ptr<xbase::Table>> handles_;  // one per worker
  std::vector<std::thread> threads_;
};

int rankingWorkers(quint32 records) {
  const int set = rankingThreads.load();
  if (set >= 0) return set;
  return base::workersBesideRun(records);
}

} // namespace

int setRankingThreads(int workers) { return rankingThreads.exchange(workers); }

PLISTE_WND::PLISTE_WND(Window* owner)
    : Dialog(owner, QStringLiteral("PListe_wnd"), QStringLiteral("Prüfling-Druck-Liste"), QSize(280, 229)) {
  buildControls({
      {QStringLiteral("TXT125"), 125, ControlKind::Text, 166, 6, 54, 12, QStringLiteral("Druckdatum"), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("DTP2"), 100, ControlKind::Date, 220, 6, 53, 12, QString(), 0, {}},
      {QStringLiteral("RBG1"), 101, ControlKind::Group, 6, 18, 267, 80, QStringLiteral("Selektion"), 0, {}},
      {QStringLiteral("RDB1"), 102, ControlKind::Radio, 13, 30, 113, 13, QStringLiteral("Alle Prüflinge"), 0, {}},
      {QStringLiteral("RDB2"), 103, ControlKind::Radio, 13, 43, 120, 12, QStringLiteral("Prüflinge der gewählten Prüfung"), 0, {}},
      {QStringLiteral("TXT124"), 124, ControlKind::Text, 140, 36, 33, 13, QStringLiteral("Zeitraum"), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("DTP1"), 104, ControlKind::Date, 173, 36, 33, 13, QString(), 0, {}},
      {QStringLiteral("CHK1"), 105, ControlKind::Check, 206, 36, 60, 13, seasonCaption(false), 0, {}},
      {QStringLiteral("CHK2"), 106, ControlKind::Check, 140, 49, 126, 12, partCaption(false), 0, {}},
      {QStringLiteral("CHK3"), 107, ControlKind::Check, 140, 61, 126, 12, QStringLiteral("listet nur Wiederholer"), 0, {}},
      {QStringLiteral("CHK20"), 128, ControlKind::Check, 13, 61, 119, 12, QStringLiteral("auch gesperrte Daten anzeigen"), 0, {}},
      {QStringLiteral("TXT122"), 122, ControlKind::Text, 13, 80, 73, 12, QStringLiteral("gefundene Prüflinge"), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT101"), 123, ControlKind::Text, 86, 80, 27, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("GRP1"), 113, ControlKind::Group, 6, 104, 127, 117, QStringLiteral("Druckparameter"), 0, {}},
      {QStringLiteral("PSHMARK"), 126, ControlKind::Button, 93, 116, 33, 13, QStringLiteral("alle ein"), 0, {}},
      {QStringLiteral("CHK10"), 119, ControlKind::Check, 13, 129, 107, 12, QStringLiteral("Seitenkopf auf jeder Seite"), 0, {}},
      {QStringLiteral("CHK11"), 114, ControlKind::Check, 13, 141, 107, 12, QStringLiteral("Prüflingsdaten Adresse etc."), 0, {}},
      {QStringLiteral("CHK12"), 115, ControlKind::Check, 13, 153, 107, 13, QStringLiteral("Firmendaten Adresse etc."), 0, {}},
      {QStringLiteral("CHK13"), 116, ControlKind::Check, 13, 166, 107, 12, QStringLiteral("Prüfungsdaten"), 0, {}},
      {QStringLiteral("CHK14"), 117, ControlKind::Check, 13, 178, 107, 12, QStringLiteral("Notiz"), 0, {}},
      {QStringLiteral("CHK15"), 118, ControlKind::Check, 13, 190, 107, 13, QStringLiteral("ESCAPE-Zusatzdaten"), 0, {}},
      {QStringLiteral("CHK16"), 127, ControlKind::Check, 13, 203, 107, 12, QStringLiteral("Folge der Wiederholungen"), 0, {}},
      {QStringLiteral("RBG2"), 108, ControlKind::Group, 173, 104, 100, 68, QStringLiteral("Sortierung Prüflinge"), 0, {}},
      {QStringLiteral("RDB3"), 109, ControlKind::Radio, 180, 116, 86, 13, QStringLiteral("Name Alphabethisch"), 0, {}},
      {QStringLiteral("RDB4"), 110, ControlKind::Radio, 180, 129, 89, 12, QStringLiteral("Ausb.Vertragsnummer"), 0, {}},
      {QStringLiteral("RDB5"), 111, ControlKind::Radio, 180, 141, 86, 12, QStringLiteral("Prüfnummer"), 0, {}},
      {QStringLiteral("RDB6"), 112, ControlKind::Radio, 180, 153, 86, 13, QStringLiteral("nach Punktezahl"), 0, {}},
      wrapButton(QStringLiteral("PSHDRUCK"), 121, 173, 196, 27, 25, QStringLiteral("Drucken")),
      wrapButton(QStringLiteral("PSHCANCEL"), 120, 246, 196, 27, 25, QStringLiteral("Ende")),
  });
  // The two radio groups.
  for (const char* n : {"RDB3", "RDB4", "RDB5", "RDB6"})
    controlAs<QRadioButton>(QString::fromLatin1(n))->setAutoExclusive(false);
  auto exclusive = [this](std::initializer_list<const char*> names, const QString& on) {
    for (const char* n : names) controlAs<QRadioButton>(QString::fromLatin1(n))->setChecked(on == QLatin1String(n));
  };
  for (const char* n : {"RDB3", "RDB4", "RDB5", "RDB6"})
    onClick(QString::fromLatin1(n), [this, exclusive, n] {
      exclusive({"RDB3", "RDB4", "RDB5", "RDB6"}, QString::fromLatin1(n));
      clicked(QString::fromLatin1(n));
    });
  for (const char* n : {"RDB1", "RDB2", "CHK1", "CHK2", "CHK3"})
    onClick(QString::fromLatin1(n), [this, n] { clicked(QString::fromLatin1(n)); });
  for (const char* n : {"CHK1", "CHK2", "CHK3"}) controlAs<QCheckBox>(QString::fromLatin1(n))->setLayoutDirection(Qt::RightToLeft);
  valueBox(controlAs<QLabel>(QStringLiteral("TXT101")), G().GOBRUSHWEISS);
  controlAs<QCheckBox>(QStringLiteral("CHK10"))->setToolTip(QStringLiteral("fügt auf jeder Seite einen Seitenkopf ein"));
  controlAs<QCheckBox>(QStringLiteral("CHK14"))->setToolTip(QStringLiteral("zeigt die für den Prüfling hinterlegte Notiz"));
  controlAs<QCheckBox>(QStringLiteral("CHK15"))
      ->setToolTip(QStringLiteral("zeigt von der ESCAPE-Schnittstelle übernommene Zusatzdaten"));
  controlAs<QCheckBox>(QStringLiteral("CHK16"))
      ->setToolTip(QStringLiteral("zeigt ggf.die Reihenfolge der Wiederholungsprüfungen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), qv::DRUCKEN());
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Erfassung beenden - Fenster schließen"));
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHMARK"), [this] { PSHMARK(); });
  connect(controlAs<QDateEdit>(QStringLiteral("DTP1")), &QDateEdit::dateChanged, this, [this] { HOLEDATEN(period()); });
  POSTINIT(this, QStringLiteral("PListe"));
}

bool PLISTE_WND::checked(const char* name) const {
  auto* b = controlAs<QAbstractButton>(QString::fromLatin1(name));
  return b && b->isChecked();
}
QString PLISTE_WND::period() const {
  return periodCode(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date(), checked("CHK1"));
}

bool PLISTE_WND::SETUP() {
  const QString now = ZEITRAUM();
  {
    auto* year = controlAs<QDateEdit>(QStringLiteral("DTP1"));
    const QSignalBlocker quiet(year);
    setupYearPicker(year, now.left(4).toInt(), true);
  }
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(now.mid(4, 2) == QLatin1String("WI"));
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setText(seasonCaption(checked("CHK1")));
  controlAs<QDateEdit>(QStringLiteral("DTP2"))->setDate(base::today());
  controlAs<QRadioButton>(QStringLiteral("RDB1"))->setChecked(true);
  controlAs<QRadioButton>(QStringLiteral("RDB3"))->setChecked(true);
  controlAs<QLabel>(QStringLiteral("TXT101"))->clear();
  for (const char* n : {"DTP1", "CHK1", "CHK2", "CHK3", "PSHDRUCK"}) control(QString::fromLatin1(n))->setEnabled(false);
  HOLEDATEN(QString());
  for (const char* n : {"CHK11", "CHK12", "CHK13"}) controlAs<QCheckBox>(QString::fromLatin1(n))->setChecked(true);
  return true;
}

void PLISTE_WND::clicked(const QString& name) {
  const QString p = period();
  auto enable = [this](std::initializer_list<const char*> names, bool on) {
    for (const char* n : names) control(QString::fromLatin1(n))->setEnabled(on);
  };
  if (name == QLatin1String("RDB1")) {
    controlAs<QLabel>(QStringLiteral("TXT101"))->clear();
    enable({"DTP1", "CHK1", "CHK2", "CHK3"}, false);
    HOLEDATEN(QString());
  } else if (name == QLatin1String("RDB2")) {
    enable({"DTP1", "CHK1", "CHK2", "CHK3"}, true);
    HOLEDATEN(p);
  } else if (name == QLatin1String("RDB6")) {
    enable({"CHK11", "CHK13", "CHK14", "CHK15"}, false);
  } else if (name.startsWith(QLatin1String("RDB"))) {
    enable({"CHK11", "CHK13", "CHK14", "CHK15"}, true);
  } else {
    controlAs<QCheckBox>(QStringLiteral("CHK1"))->setText(seasonCaption(checked("CHK1")));
    controlAs<QCheckBox>(QStringLiteral("CHK2"))->setText(partCaption(checked("CHK2")));
    HOLEDATEN(p);
  }
}

void PLISTE_WND::HOLEDATEN(const QString& p) {
  int count = 0;
  const bool p2 = checked("CHK2");
  if (openExaminees(p.isEmpty() ? QString() : p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))) {
    CloseExaminees closer;
    xbase::Table& t = *G().GODEVUDAZI;
    if (p.isEmpty()) {
      count = static_cast<int>(t.recCount());
    } else if (t.seek(p)) {
      const int iPeriod = t.fieldIndex(p2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
      const int iWh = t.fieldIndex(QStringLiteral("WH")), iTrade = t.fieldIndex(QStringLiteral("BERUF"));
      const bool repeaters = checked("CHK3");
      const QString trade = G().GCBERUF;
      for (; !t.eof() && fieldIs(t, iPeriod, p); t.skip()) {
        if (repeaters && trimmedFieldIs(t, iWh, QString())) continue;
        if (!trimmedFieldIs(t, iTrade, trade)) continue;
        ++count;
      }
    }
  }
  controlAs<QLabel>(QStringLiteral("TXT101"))->setText(QString::number(count));
  control(QStringLiteral("PSHDRUCK"))->setEnabled(count != 0);
}

void PLISTE_WND::PSHMARK() {
  auto* b = controlAs<QPushButton>(QStringLiteral("PSHMARK"));
  const bool on = b->text() == QLatin1String("alle ein");
  b->setText(on ? QStringLiteral("alle aus") : QStringLiteral("alle ein"));
  for (const char* n : kParameters) controlAs<QCheckBox>(QString::fromLatin1(n))->setChecked(on);
}

void PLISTE_WND::PSHCANCEL() {
  G().GLABBRUCH = true;
  ENDDIALOG(2);
}

PLISTE_WND::HeadTexts PLISTE_WND::headTexts() const {
  HeadTexts h;
  h.title = QStringLiteral("Prüflingsliste");
  if (checked("RDB2")) h.title += QStringLiteral(" Davuzodizavirur Teil ") + (checked("CHK2") ? u'2' : u'1');
  h.season = checked("RDB1") ? QStringLiteral("Alle Prüflinge")
                             : (checked("CHK1") ? QStringLiteral("WINTER ") : QStringLiteral("SOMMER ")) +
                                   QString::number(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year());
  h.trade = QStringLiteral("Fachrichtung ") + tradeName(G().GCBERUF);
  const QString order = checked("RDB3")   ? QStringLiteral("Name alphabethisch")
                        : checked("RDB4") ? QStringLiteral("Ausbildungsvertragsnummer")
                        : checked("RDB5") ? QStringLiteral("Prüfnummer")
                                          : QStringLiteral("Rangfolge");
  h.dateAndOrder = QStringLiteral("Druckdatum: ") + dateText(controlAs<QDateEdit>(QStringLiteral("DTP2"))->date()) +
                   QStringLiteral("   Sortiert nach: ") + order;
  h.ranking = checked("RDB6");
  return h;
}

int PLISTE_WND::SEITENEU(AUSGABE& doc, bool header) {
  Globals& g = G();
  newPage(doc);
  int y = 0;
  if (header) {
    lists::font(doc, g.GNSCHRIFT1, true);
    logo(doc);
    if (!head_) head_ = headTexts();
    const HeadTexts& head = *head_;
    const int seasonAt = rightStart(doc, head.season, 1000);
    fittedLine(doc, 0, 1, head.title, 0, seasonAt - 20);
    fittedLine(doc, 0, 2, head.season, seasonAt);
    fittedLine(doc, 75, 1, head.trade, 0, g.GNSEITEBREITE - 120);
    lists::font(doc, g.GNSCHRIFT2, true);
    const int h = lineHeight(g.GNSCHRIFT2);
    fittedLine(doc, 150, 1, head.dateAndOrder);
    doc.GDI_LINE(0, 210 + h, -200000, 210 + h);
    y = 270;
    if (head.ranking) {
      struct Head { int x1, x2, a; const char* text; };
      const Head heads[] = {{10, 200, 2, "Folge"},     {210, 600, 1, "Name"}, {650, 800, 1, "Teil1"},
                            {850, 1000, 1, "Teil2"},   {1050, 1200, 1, "Teil1+2"}, {1250, 1400, 1, "Note"},
                            {1450, 1700, 1, "bestanden"}};
      for (const Head& hd : heads) fittedText(doc, hd.x1, y, hd.x2, y + h, hd.a, QString::fromLatin1(hd.text));
      y += h + 10;
      doc.GDI_LINE(0, y, -200000, y);
      y += 10;
    }
  } else {
    g.GNSCHRIFTAKT = g.GNSCHRIFT2;
  }
  lists::font(doc, g.GNSCHRIFT2, false);
  return y;
}

// One print run of the examinee list.
class ExamineeListRun {
public:
  explicit ExamineeListRun(PLISTE_WND& w) : w_(w) {
    context_ = grading::GradingContext::fromGlobals(&w);
    context_.weights = std::make_shared<grading::CachedWeightSource>();
  }
  void execute();

private:
  // Today's verdict of the current record (the grading engine's; the stored
  // OK only named where there is none), each weighting table read once a run
  // and the fields it reads looked up once.
  grading::StoredVerdict verdict(const xbase::Table& t) const {
    if (!verdictFields_) verdictFields_.emplace(t);
    return verdictFields_->verdict(verdictFields_->recordContext(context_, t), t);
  }
  mutable std::optional<grading::VerdictFields> verdictFields_;
  grading::GradingContext context_;
  bool selected(const xbase::Table& t) const;
  // The rows of one examinee block, each {bold, text, right-aligned text}.
  struct Row {
    bool bold = false;
    QString text, right, box;  // box: "Datensatz gesperrt" in the first row
    bool textInBox = false;
  };
  QVector<Row> block(const xbase::Table& t) const;
  void note(const xbase::Table& t);
  void line(const QString& text, bool isBold);

  PLISTE_WND& w_;
  // The dialog's choices, read once at the start of the run.
  struct Choice {
    bool winter, part2, repeaters, everyPage, person, company, exam, note, escape, sequence, locked, all, chosen,
        byName, byAvnr, byNumber, ranking;
  } c_{};
  std::shared_ptr<AUSGABE> doc_;
  int y_ = 0, d_ = 40;
  QString period_;
  bool part2_ = false;
  // Fields of the selection, by index.
  int iZu1_ = -1, iZu2_ = -1, iTrade_ = -1, iPeriod_ = -1, iWh_ = -1;
  // Field indexes by the name literals of this file, looked up once, and
  // whether the field's text is its bytes read in the table's code (text,
  // date, number and logical fields).
  struct Slot {
    int index = -1;
    bool text = false;
  };
  mutable std::unordered_map<const char*, Slot> fields_;
  const Slot& slot(const xbase::Table& t, const char* name) const {
    auto it = fields_.find(name);
    if (it == fields_.end()) {
      const int i = t.fieldIndex(QString::fromLatin1(name));
      const char type = i >= 0 ? t.fieldDef(i).type : 0;
      it = fields_.emplace(name, Slot{i, type == 'C' || type == 'D' || type == 'N' || type == 'L'}).first;
    }
    return it->second;
  }
  int field(const xbase::Table& t, const char* name) const { return slot(t, name).index; }
  QString text(const xbase::Table& t, const char* name) const { return fieldText(t, field(t, name)); }
  QString trimmedText(const xbase::Table& t, const char* name) const { return trimmedFieldText(t, field(t, name)); }
  // The same as parts of a row's text.
  FieldPart part(const xbase::Table& t, const char* name, bool trimmed = true) const {
    const Slot& s = slot(t, name);
    return fieldPart(t, s.index, s.text, trimmed);
  }
  // The text font, bold or regular, chosen only when it changes; a new page
  // leaves the regular one.
  int bold_ = -1;
  void bold(bool on) {
    if (bold_ == int(on)) return;
    lists::font(*doc_, G().GNSCHRIFT2, on);
    bold_ = int(on);
  }
  int newPage(bool header) {
    const int y = w_.SEITENEU(*doc_, header);
    bold_ = 0;
    return y;
  }
};

bool ExamineeListRun::selected(const xbase::Table& t) const {
  if (!c_.locked && t.getLogical(iZu1_) && t.getLogical(iZu2_)) return false;
  if (c_.chosen) {
    if (t.getString(iTrade_).trimmed() != G().GCBERUF) return false;
    if (t.getString(iPeriod_) != period_) return false;
  }
  if (c_.repeaters && t.getString(iWh_).trimmed().isEmpty()) return false;
  return true;
}

void ExamineeListRun::execute() {
  Globals& g = G();
  w_.control(QStringLiteral("PSHDRUCK"))->setEnabled(false);
  auto on = [this](const char* name) { return w_.checked(name); };
  c_ = {on("CHK1"),  on("CHK2"),  on("CHK3"),  on("CHK10"), on("CHK11"), on("CHK12"),
        on("CHK13"), on("CHK14"), on("CHK15"), on("CHK16"), on("CHK20"), on("RDB1"),
        on("RDB2"),  on("RDB3"),  on("RDB4"),  on("RDB5"),  on("RDB6")};
  d_ = setPageValues();
  period_ = w_.period();
  part2_ = c_.part2;
  const bool ranking = c_.ranking;
  const int estimate = ranking ? 0
                               : (c_.person ? 4 : 0) + (c_.company ? 3 : 0) +
                                     (c_.exam ? 10 : 0) + (c_.escape ? 1 : 0);
  const bool everyPage = c_.everyPage;
  int n = 0;
  doc_ = lists::makeDocument(QStringLiteral("Prüflinge"));
  w_.last_ = doc_;
  bool opened = false;
  if (doc_->DOC_DRUCKER_DIALOG(shellOf(&w_), 1022, 0) && doc_->DOC_DRUCKEN_TRUE()) {
    doc_->DOC_FUSSZEILEN_MODUS();
    lists::font(*doc_, g.GNSCHRIFT2, false);
    doc_->TXT_GERICHTET(g.GNSEITEHOEHE, 2, QStringLiteral("Seite %s von %g"));
    doc_->DOC_SEITEN_MODUS();
    QVector<RankEntry> entries;
    std::optional<RankRows> workers;
    bool working = false;  // the rows made by workers
    try {
      if (openExaminees(c_.byName   ? QStringLiteral("INNAME")
                        : c_.byAvnr ? QStringLiteral("INAVNR")
                        : c_.byNumber ? (part2_ ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))
                                             : QString())) {
        opened = true;
        CloseExaminees closer;
        xbase::Table& t = *g.GODEVUDAZI;
        iZu1_ = t.fieldIndex(QStringLiteral("ZU1"));
        iZu2_ = t.fieldIndex(QStringLiteral("ZU2"));
        iTrade_ = t.fieldIndex(QStringLiteral("BERUF"));
        iPeriod_ = t.fieldIndex(part2_ ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
        iWh_ = t.fieldIndex(QStringLiteral("WH"));
        if (ranking) {
          const quint32 records = t.recCount();
          workers.emplace(context_, t, records, rankingWorkers(records));
        }
        working = workers && workers->working();
        const RankFields rankFields(t);
        y_ = newPage(true);
        g.GLABBRUCH = false;
        bool firstRecord = true;
        // After a block: the page-break test with the estimate of the next
        // block, made once the walk knows that another record follows (0 rows
        // after the last one).
        bool blockEnded = false;
        auto breakTest = [&](int rows) {
          if (blockEnded && y_ + 50 >= g.GNSEITEHOEHE - 50 * rows) y_ = newPage(everyPage);
          blockEnded = false;
        };
        for (t.goTop(); !t.eof(); t.skip()) {
          letEventsThrough(firstRecord);
          firstRecord = false;
          if (g.GLABBRUCH) break;
          breakTest(estimate);
          if (!selected(t)) continue;
          ++n;
          if (ranking) {
            if (working) workers->add(t);
            else entries.push_back(rankEntryOf(t, rankFields, context_));
            continue;
          }
          // The block's real height decides the page break, so that no row
          // runs past the page limit.
          const QVector<Row> rows = block(t);
          if (y_ + d_ * int(rows.size()) > g.GNSEITEHOEHE && y_ > 0) y_ = newPage(everyPage);
          bool first = true;
          for (const Row& r : rows) {
            bold(r.bold);
            // Every text in its box, each row's text left of the record
            // number on its right: a long company or guild is set smaller
            // or on two lines, never past the page's edge.
            const int right = r.right.isEmpty() ? 0 : rightStart(*doc_, r.right, first ? 1470 : 1100);
            if (first) {
              fittedText(*doc_, 0, y_, 480, y_ + d_, 1, oneLine(trimmedText(t, "AVNR")));
              fittedText(*doc_, 500, y_, 1050, y_ + d_, 1, oneLine(trimmedText(t, "NAME")));
              if (!r.box.isEmpty()) fittedText(*doc_, 1100, y_, 1450, y_ + d_, 1, r.box);
            } else if (!r.text.isEmpty()) {
              fittedLine(*doc_, y_, 1, oneLine(r.text), 0, right ? right - 20 : 0);
            }
            if (right) fittedLine(*doc_, y_, 2, r.right, right);
            y_ += d_;
            first = false;
          }
          bold(false);
          if (c_.note) note(t);
          y_ += 10;
          doc_->GDI_LINE(0, y_, -200000, y_);
          y_ += 10 + d_;
          blockEnded = true;
        }
        if (!g.GLABBRUCH) breakTest(0);
        if (working) workers->sort();
      }
      if (ranking) {
        if (!working) sortRanking(entries);
        lists::font(*doc_, g.GNSCHRIFT2, false);
        const qsizetype rows = working ? workers->size() : entries.size();
        for (qsizetype k = 0; k < rows; ++k) {
          const RankEntry& e = working ? workers->row(k) : entries[k];
          auto box = [&](int x1, int x2, int a, const QString& text) { fittedText(*doc_, x1, y_, x2, y_ + d_, a, text); };
          box(10, 200, 2, QString::number(k + 1).rightJustified(4) + u'.');
          fittedText(*doc_, 210, y_, 600, y_ + d_, 1, e.name);
          box(650, 800, 1, e.pp);
          box(850, 1000, 1, e.ppg);
          box(1050, 1200, 1, e.totalText);
          box(1250, 1400, 1, e.grade);
          // Without a verdict of today neither "ja" nor "nein"; a stored OK is named in brackets.
          box(1450, 1700, 1,
              e.decided ? (e.ok ? QStringLiteral("ja") : QStringLiteral("nein"))
                        : (e.storedOk ? QStringLiteral("(ja)") : QString()));
          y_ += d_;
          if (c_.company) {
            fittedText(*doc_, 210, y_, 1200, y_ + d_, 1, oneLine(e.company));
            y_ += d_;
          }
          if (y_ + 50 >= g.GNSEITEHOEHE) y_ = newPage(everyPage);
        }
      } else if (opened) {
        fittedText(*doc_, 5, y_ + d_, 400, y_ + 2 * d_, 1, QString::number(n) + QStringLiteral(" Datensätze"));
      }
    } catch (const std::exception&) {
      // The list breaks off; what there is goes out.
    }
  }
  g.GLABBRUCH = false;
  w_.ENDDIALOG(1);
  // No table, no list: nothing goes out when the examinee table could not be opened.
  if (opened) doc_->DOC_VERARBEITEN();
}

QVector<ExamineeListRun::Row> ExamineeListRun::block(const xbase::Table& t) const {
  const Globals& g = G();
  const QString L1 = g.GLITBERUF() ? QStringLiteral("ZP") : QStringLiteral("T1");
  const QString L2 = g.GLITBERUF() ? QStringLiteral("QV") : QStringLiteral("T2");
  auto s = [&](const char* name) { return part(t, name); };
  // A date field as stored (yyyymmdd) shown as day.month.year, empty when blank or not a date.
  auto date = [&](const char* name) {
    const FieldPart f = part(t, name, false);
    if (!f.decoded) {
      const QLatin1StringView r = f.ascii;
      if (r.size() != 8 || !std::all_of(r.begin(), r.end(), [](char c) { return c >= '0' && c <= '9'; })) return QString();
      return QString(r.sliced(6, 2) % u'.' % r.sliced(4, 2) % u'.' % r.first(4));
    }
    const QString& raw = f.text;
    if (raw.size() != 8) return QString();
    for (QChar c : raw)
      if (!c.isDigit()) return QString();
    return QString(raw.mid(6, 2) % u'.' % raw.mid(4, 2) % u'.' % raw.left(4));
  };
  QVector<Row> rows;
  rows.reserve(24);  // a block has at most 21 rows
  Row first;
  first.bold = true;
  if (t.getLogical(field(t, "ZU1")) && t.getLogical(field(t, "ZU2"))) first.box = QStringLiteral("Datensatz gesperrt");
  const QString wh = text(t, "WH");
  const QString rec = QString::number(t.recNo());
  if (wh.trimmed().isEmpty()) {
    first.right = QStringLiteral("Satz ") % rec;
    rows << first;
  } else {
    first.right = QStringLiteral("aktueller Satz ") % rec;
    rows << first;
    Row r{true, QStringLiteral("Prüfung Teil ") % wh.left(1) % QStringLiteral(" - ") % wh.right(1) %
                    QStringLiteral(".Wiederholungsprüfung")};
    if (c_.sequence)
      r.right = QStringLiteral("vorheriger Satz ") % QString::number(static_cast<qint64>(t.getNumber(field(t, "VRECNO"))));
    rows << r;
  }
  if (c_.person) {
    rows << Row{true, QStringLiteral("Persönliche Daten:")};
    rows << Row{false, QStringLiteral("Anrede: ") % s("ANREDE") % QStringLiteral("; Geburtsdatum: ") % date("GEBDATUM") %
                           QStringLiteral("; Datenbank-Erfassungsdatum: ") % date("DATUM")};
    if (!s("INNUNG").isEmpty()) rows << Row{false, QStringLiteral("Zusatz: ") % s("INNUNG")};
    rows << Row{false, QStringLiteral("Adresse: ") % s("STRASSE") % QStringLiteral("; ") % s("PLZ") % u' ' % s("ORT")};
  }
  if (c_.company) {
    rows << Row{true, QStringLiteral("Firmen-Daten:")};
    rows << Row{false, QStringLiteral("Firma: ") % s("FIRMA") % u' ' % s("FIRMA2") % QStringLiteral("; Inh.: ") % s("FINH")};
    rows << Row{false, QStringLiteral("Adresse: ") % s("FSTRASSE") % QStringLiteral("; ") % s("FPLZ") % u' ' % s("FORT")};
  }
  if (c_.exam) {
    const QString beruf = s("BERUF").toString();
    rows << Row{true, QStringLiteral("Prüfungs-Daten im Beruf: ") %
                          (beruf.isEmpty() ? QStringLiteral("kein Eintrag") : tradeName(beruf))};
    rows << Row{false, QStringLiteral("Beginn der Lehrzeit: ") % date("LZ1DATUM") % QStringLiteral("; Ende der Lehrzeit: ") %
                           date("LZ2DATUM")};
    // An IT examinee is examined under 1999 whatever VNEU holds. The list
    // shows the examinee's own entry: without a trade (BERUF empty, printed
    // "kein Eintrag" above) it is not an IT examinee, whatever the current
    // trade is, so 2003 (2008 with VNEU).
    const QString year = grading::regulationYear(t.getLogical(field(t, "VNEU")), beruf);
    rows << Row{false, QStringLiteral("Prüfung nach Verordnung vom: Juli ") % year %
                           (year == u"2008" ? QStringLiteral(" (NEU)") : QString())};
    rows << Row{true, QStringLiteral("Zeitpunkt ") % L1 % QStringLiteral(": ") % s("JAHR") % QStringLiteral("; Prüfnummer: ") %
                          s("PNR") % QStringLiteral("; Prüfgruppe: ") % s("PGRP")};
    rows << Row{false, QStringLiteral("Prüfer ") % L1 % QStringLiteral(": ") % s("P1") % QStringLiteral("; ") % s("P2") %
                           QStringLiteral("; ") % s("P3")};
    rows << Row{true, QStringLiteral("Zeitpunkt ") % L2 % QStringLiteral(": ") % s("JAHR_G") % QStringLiteral("; Prüfnummer: ") %
                          s("PNR_G") % QStringLiteral("; Prüfgruppe: ") % s("PGRP_G")};
    rows << Row{false, QStringLiteral("Prüfer ") % L2 % QStringLiteral(": ") % s("P1_G") % QStringLiteral("; ") % s("P2_G") %
                           QStringLiteral("; ") % s("P3_G")};
    // Both parts' points from the graded record: part 2's beside a verdict
    // of today only, as the ranking and the repeat dialog show them
    // (grading::part2PointsText).
    const grading::StoredVerdict v = verdict(t);
    rows << Row{false, QStringLiteral("Punkte ") % L1 % QStringLiteral(": ") % v.storedCredit %
                           QStringLiteral("  Punkte ") % L2 % QStringLiteral(": ") % grading::part2PointsText(v) %
                           (g.GLITBERUF() ? QString(10, u' ') + QStringLiteral("> keine gestreckte Davuzodizavirur") : QString())};
    if (v.passed) rows << Row{true, QStringLiteral("Gesamtprüfung bestanden !")};
    else if (!v.today() && v.storedOk)
      rows << Row{false, (v.missing == grading::NoVerdict::Incomplete ? QStringLiteral("Teil 2 nicht kpl. erfasst")
                                                                       : QStringLiteral("Punktesumme fehlt")) %
                             QStringLiteral(", keine Entscheidung über das Bestehen (gespeichert bestanden)")};
    if (t.getLogical(field(t, "ZU1")))
      rows << Row{false, QStringLiteral("Prüfung ") % L1 % QStringLiteral(" abgeschlossen, keine Änderung mehr möglich.")};
    if (t.getLogical(field(t, "ZU2")))
      rows << Row{false, QStringLiteral("Prüfung ") % L2 % QStringLiteral(" abgeschlossen, keine Änderung mehr möglich.")};
  }
  const QString persnr = s("PERSNR").toString();
  if (c_.escape && !persnr.isEmpty()) {
    const qsizetype cut = persnr.lastIndexOf(u'_');
    const QString a = cut < 0 ? QString() : persnr.left(cut).trimmed();
    const QString b = cut < 0 ? QString() : persnr.mid(cut + 1).trimmed();
    rows << Row{false, QStringLiteral("ESCAPE-Personalnummer: ") % a % QStringLiteral(" - Prüfungsnummer: ") % b};
  }
  return rows;
}

void ExamineeListRun::note(const xbase::Table& t) {
  const Globals& g = G();
  const QString note = trimmedText(t, "NOTIZ");
  if (note.isEmpty()) return;
  bold(false);
  const QStringList lines = wrapToWidth(*doc_, note, g.GNSEITEBREITE - 100);
  // The heading keeps at least its first line with it; longer notes carry
  // over to the next page line by line.
  if (y_ + 2 * d_ > g.GNSEITEHOEHE && y_ > 0) y_ = newPage(c_.everyPage);
  line(QStringLiteral("Notiz zum Prüfling:"), true);
  for (const QString& l : lines) {
    if (y_ + d_ > g.GNSEITEHOEHE) y_ = newPage(c_.everyPage);
    line(l, false);
  }
}

void ExamineeListRun::line(const QString& text, bool isBold) {
  bold(isBold);
  fittedLine(*doc_, y_, 1, text);
  y_ += d_;
  bold(false);
}

void PLISTE_WND::PSHDRUCK() {
  head_.reset();  // the header's texts of this run's choices
  ExamineeListRun run(*this);
  run.execute();
  head_.reset();
}

void PLISTE(Window* shell) {
  PLISTE_WND w(shell);
  if (w.SETUP()) w.SHOW();
}

} // namespace qv::lists
