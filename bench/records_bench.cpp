// The examinee window on generated data paths (100,000 examinees, QV_BENCH_N
// to change; argument 0: DBFNTX, 1: DBFCDX). Ratios against references
// timed beside each iteration (the median of the iterations' ratios, with
// their spread as _lo and _hi):
//   Setup     vs_tenth  SETUP(true) of the database window (walk in INNR order,
//                       all periods, list filled) on n / on n/10     (target <= 15)
//             vs_scan   the same / one full scan of DEVUDAZI         (target <= 6)
//   Sort      vs_tenth  name sort and "PrüfNr." header sort of all rows of n /
//                       of n/10 (keys built once per row; each the median of
//                       three rounds)                                (target <= 15)
//             vs_library  the same / a library sort of the same rows (each
//                       column's key built per row, std::stable_sort)  (< 1 beats it)
//             library_vs_tenth  that library sort of n / of n/10
//   DelView   vs_tenth  PSHDELVIEW of about 1,000 listed examinees with their
//                       task tables / of about 100 (each on a fresh copy; the
//                       pack and the chain check included)           (target <= 15)
//             vs_bare   the same / its bare file acts: each listed first
//                       attempt's deleted mark written and its task tables
//                       removed through held folders, one sync per folder
//                       touched and of the table                     (target <= 2)
//   Sets      vs_walk   the examiner-set window's rows (one walk of PRUEFER) of
//                       500 examiners in 150 sets / one HOLEPRSET walk  (target <= 3)
//             vs_tenth  the same of 5,000 examiners in 1,500 sets / of 500 (target <= 15)
//   ListPrint vs_tenth  the examinee list print of n listed rows composed into the
//                       print document (recorded, not rendered) / of n/10 rows
//                       of the same table                            (target <= 15)
//   DelViewOnDisk vs_bare  the same against its bare file acts with the data
//                       path on its disk: each fresh copy (of the run and of
//                       its bare acts) synced before the timing, as the files
//                       of a data path in use lie on the disk: a removal then
//                       frees blocks the disk holds, where the fresh copy
//                       above has none yet. (The swap-out reads its copies
//                       from the page cache and writes new files either way.)
//                                                            (target <= 2)
//   SwapOut   vs_tenth  PSHAUSLAG of about 1,000 listed examinees with their
//                       task tables / of about 100                   (target <= 15)
//             vs_bare   the same / its bare file acts: each listed record
//                       written to a new file and each of its task tables
//                       copied into a new folder tree through held folders,
//                       one sync per folder touched and of the table (target <= 2)
#include "benchutil.h"
#include "datagen.h"

#include "dialogs/dlgfeedback.h"
#include "platform/desktop/interaction.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "printing/ausgabe.h"
#include "records/listprint.h"
#include "records/set_wnd.h"
#include "records/tasktables.h"
#include "records/such_wnd.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "tables/tabledriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <map>
#include <memory>

namespace {

using qv::xbase::Driver;
using qv::xbase::Table;

int examinees() { return qv::bench::examineesFromEnv(100); }
Driver driverOf(const benchmark::State& state) { return state.range(0) == 0 ? Driver::Ntx : Driver::Cdx; }
const char* label(Driver d) { return d == Driver::Ntx ? "DBFNTX" : "DBFCDX"; }

// Answers every box with its default, except the swap-out's offer to delete
// the exported examinees, which it declines (the export is measured alone).
class Answers : public qv::desktop::ScriptedInteraction {
public:
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override {
    if (text.startsWith(QStringLiteral("Sollen die ausgelagerten Prüflinge"))) return qv::desktop::No;
    ScriptedInteraction::message(owner, caption, text, style);
    clear();  // keep no record of the boxes of a long run
    return qv::desktop::defaultButton(style);
  }
};

struct Source {
  QTemporaryDir dir;
  bool ok = false;
};

Source& source(Driver driver, int n, bool tables) {
  static std::map<std::tuple<Driver, int, bool>, std::unique_ptr<Source>> all;
  auto& s = all[{driver, n, tables}];
  if (!s) {
    s = std::make_unique<Source>();
    QString error;
    const qv::bench::DataPath path{s->dir.path(), driver, n};
    s->ok = qv::bench::generateDataPath(path, &error) && (!tables || qv::bench::generateExamineeTaskTables(path, &error));
    if (!s->ok) fprintf(stderr, "Daten nicht erzeugt: %s\n", qPrintable(error));
  }
  return *s;
}

void useDataPath(const QString& folder, Driver driver) {
  qv::G().GCDATENPFAD = folder + "/";
  qv::G().GCTEMPPFAD = folder + "/";
  qv::G().GCSICHPFAD = folder + "/sich/";
  qv::G().GCBERUF = "1";
  qv::SETDEFAULTDRIVER(qv::xbase::driverName(driver));
}

struct Shell : qv::desktop::Window, qv::desktop::ShellWindow {
  QWidget* widget() override { return nullptr; }
};

double fullScanSeconds(const QString& dbf, Driver driver) {
  return qv::bench::seconds([&] {
    auto t = Table::open(dbf, qv::xbase::OpenOptions{driver, false, true});
    const int name = t->fieldIndex("NAME");
    qint64 bytes = 0;
    for (t->goTop(); !t->eof(); t->skip()) bytes += t->rawField(name).size();
    benchmark::DoNotOptimize(bytes);
  });
}

double setupSeconds(const Source& s, Driver driver, int rounds) {
  useDataPath(s.dir.path(), driver);
  Shell shell;
  qv::SUCH_WND w(&shell);
  return qv::bench::medianSeconds(rounds, [&] { benchmark::DoNotOptimize(w.SETUP(true)); });
}

void Setup(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Source& big = source(driver, examinees(), false);
  Source& tenth = source(driver, examinees() / 10, false);
  if (!big.ok || !tenth.ok) return state.SkipWithError("no data");
  qv::bench::Paired tenths, scans;
  for (auto _ : state) {
    const double ref = setupSeconds(tenth, driver, 1);
    const double scan = fullScanSeconds(QDir(big.dir.path()).filePath("DEVUDAZI.DBF"), driver);
    const double s = setupSeconds(big, driver, 1);
    state.SetIterationTime(s);
    tenths.add(s, ref);
    scans.add(s, scan);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
  qv::bench::setRatio(state, "vs_scan", scans);
  state.SetLabel(label(driver));
}

qv::records::ExamineeRows rowsOf(const Source& s, Driver driver) {
  useDataPath(s.dir.path(), driver);
  Shell shell;
  qv::SUCH_WND w(&shell);
  w.SETUP(true);
  return w.list();
}

// The sorts work on a list of their own, as the window's list is (its model
// shows the window's rows without holding a copy): the copy is made outside
// the timing. The median of the rounds.
template <class SortBoth>
double medianSortSeconds(const qv::records::ExamineeRows& rows, int rounds, SortBoth sortBoth) {
  std::vector<double> s;
  for (int i = 0; i < rounds; ++i) {
    auto a = rows;
    a.detach();
    const auto t0 = std::chrono::steady_clock::now();
    sortBoth(a);
    benchmark::DoNotOptimize(a.data());
    s.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(s.begin(), s.end());
  return s[s.size() / 2];
}

// The name sort and the "PrüfNr." header sort.
double sortSeconds(const qv::records::ExamineeRows& rows, int rounds) {
  return medianSortSeconds(rows, rounds, [](qv::records::ExamineeRows& a) {
    qv::records::sortRows(a, qv::records::SortColumn::Name);
    qv::records::sortRows(a, qv::records::SortColumn::PrNr);
  });
}

// The same two sorts as a library sort does them: each column's key built per
// row, an index ordered by std::stable_sort on the keys, the rows moved.
double librarySortSeconds(const qv::records::ExamineeRows& rows, int rounds) {
  return medianSortSeconds(rows, rounds, [](qv::records::ExamineeRows& a) {
    for (const auto column : {qv::records::SortColumn::Name, qv::records::SortColumn::PrNr}) {
      std::vector<QString> keys;
      keys.reserve(size_t(a.size()));
      for (const auto& r : a) keys.push_back(qv::records::sortKey(r, column));
      std::vector<int> order(keys.size());
      for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
      std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return keys[size_t(x)] < keys[size_t(y)]; });
      qv::records::ExamineeRows sorted;
      sorted.reserve(a.size());
      for (int k : order) sorted << a[k];
      a = sorted;
    }
  });
}

void Sort(benchmark::State& state) {
  const Driver driver = driverOf(state);
  Source& big = source(driver, examinees(), false);
  Source& tenth = source(driver, examinees() / 10, false);
  if (!big.ok || !tenth.ok) return state.SkipWithError("no data");
  const auto bigRows = rowsOf(big, driver), tenthRows = rowsOf(tenth, driver);
  qv::bench::Paired tenths, library, libraryTenths;
  for (auto _ : state) {
    const double ref = sortSeconds(tenthRows, 3);
    const double s = sortSeconds(bigRows, 3);
    const double lib = librarySortSeconds(bigRows, 3);
    state.SetIterationTime(s);
    tenths.add(s, ref);
    library.add(s, lib);
    libraryTenths.add(lib, librarySortSeconds(tenthRows, 3));
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
  qv::bench::setRatio(state, "vs_library", library);
  qv::bench::setRatio(state, "library_vs_tenth", libraryTenths);
  state.counters["library_ms"] = library.referenceSeconds() * 1000;
  state.counters["rows"] = double(bigRows.size());
  state.SetLabel(label(driver));
}

// The bare file acts of a bulk run over the listed examinees, found outside
// the timing on a fresh copy: the records the run writes (deleted marks, or
// the records appended to the swap-out table) and the task tables it removes
// or copies, each act one system call through held folders, and at the end
// one sync per folder touched and of the table written.
struct BareActs {
  struct TableFile {
    QString folder;  // relative to the data path, with "/"
    QByteArray name;
  };
  std::vector<quint32> recnos;
  std::vector<QByteArray> records;  // the swap-out's: the listed records' bytes
  std::vector<TableFile> tables;
  qint64 headerLength = 0, recordLength = 0;
};

BareActs bareActsOf(const QString& folder, Driver driver, const qv::records::ExamineeRows& rows, bool swapOut) {
  BareActs acts;
  auto t = Table::open(QDir(folder).filePath("DEVUDAZI.DBF"), qv::xbase::OpenOptions{driver, false, true});
  if (!t) return acts;
  acts.recordLength = t->recordLength();
  // The header's length as the file says it (bytes 8 and 9).
  QFile dbf(QDir(folder).filePath("DEVUDAZI.DBF"));
  if (dbf.open(QIODevice::ReadOnly)) {
    const QByteArray head = dbf.read(12);
    if (head.size() == 12) acts.headerLength = quint8(head[8]) | (qint64(quint8(head[9])) << 8);
  }
  std::map<QString, QStringList> listed;  // a folder's files, listed once
  for (const auto& row : rows) {
    if (!t->goTo(row.recno) || t->eof()) continue;
    // The deletion passes repeat records by; the swap-out takes every row.
    if (!swapOut && !t->getString("WH").trimmed().isEmpty()) continue;
    acts.recnos.push_back(row.recno);
    if (swapOut) acts.records.push_back(t->recordImage());
    const QString part = qv::records::tableNamePart(t->getString("NAME"), t->getString("AVNR"));
    for (const char* field : {"JAHR", "JAHR_G"}) {
      const QString period = t->getString(field).trimmed();
      if (!qv::records::isPeriodCode(period)) continue;
      const QString rel = period + QStringLiteral("/Tabellen/1_EnGeb/");
      auto it = listed.find(rel);
      if (it == listed.end()) it = listed.emplace(rel, QDir(folder + u'/' + rel).entryList(QDir::Files)).first;
      for (const QString& f : it->second)
        if (qv::records::isExamineeTable(f, part)) acts.tables.push_back({rel, QFile::encodeName(f)});
    }
  }
  return acts;
}

// The bare acts timed on a fresh copy (made outside the timing): for the
// deletion each table removed and each record's deleted mark written, for
// the swap-out each table copied into a new folder tree and each record
// appended to a new file.
// A fresh copy of s's data path, on the disk where onDisk (synced).
void copyData(const Source& s, const QTemporaryDir& copy, bool onDisk) {
  qv::os::copyTree(s.dir.path(), copy.path());
  if (!onDisk) return;
  const int d = ::open(QFile::encodeName(copy.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::syncfs(d);
  ::close(d);
}

double bareSeconds(const Source& s, Driver driver, const qv::records::ExamineeRows& rows, bool swapOut, bool onDisk) {
  QTemporaryDir copy;
  copyData(s, copy, onDisk);
  const BareActs acts = bareActsOf(copy.path(), driver, rows, swapOut);
  if (acts.recnos.empty()) return -1;
  return qv::bench::seconds([&] {
    const int data = ::open(QFile::encodeName(copy.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::map<QString, int> held;  // the folders, each opened once
    const auto folderOf = [&](int base, const QString& rel, bool make) {
      const QString key = (make ? QStringLiteral("+") : QString()) + rel;
      auto it = held.find(key);
      if (it != held.end()) return it->second;
      int fd = ::dup(base);
      for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray n = QFile::encodeName(part);
        if (make) ::mkdirat(fd, n.constData(), 0777);
        const int next = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
      }
      held[key] = fd;
      return fd;
    };
    std::vector<int> files;
    if (!swapOut) {
      const int table = ::openat(data, "DEVUDAZI.DBF", O_RDWR | O_CLOEXEC);
      for (const quint32 r : acts.recnos)
        benchmark::DoNotOptimize(::pwrite(table, "*", 1, off_t(acts.headerLength + qint64(r - 1) * acts.recordLength)));
      for (const auto& f : acts.tables) ::unlinkat(folderOf(data, f.folder, false), f.name.constData(), 0);
      files.push_back(table);
    } else {
      ::mkdirat(data, "bare", 0777);
      const int target = ::openat(data, "bare", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int table = ::openat(target, "SWAP.DBF", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      qint64 at = acts.headerLength;
      for (const QByteArray& r : acts.records) {
        benchmark::DoNotOptimize(::pwrite(table, r.constData(), size_t(r.size()), off_t(at)));
        at += r.size();
      }
      files.push_back(table);
      std::vector<char> buffer(1 << 16);
      for (const auto& f : acts.tables) {
        const int from = ::openat(folderOf(data, f.folder, false), f.name.constData(), O_RDONLY | O_CLOEXEC);
        const int to = ::openat(folderOf(target, f.folder, true), f.name.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        for (ssize_t n; (n = ::read(from, buffer.data(), buffer.size())) > 0;) benchmark::DoNotOptimize(::write(to, buffer.data(), size_t(n)));
        ::close(from);
        ::close(to);
      }
      held[QStringLiteral("bare")] = target;
    }
    for (const int f : files) {
      ::fsync(f);
      ::close(f);
    }
    for (const auto& [rel, fd] : held) {
      ::fsync(fd);
      ::close(fd);
    }
    ::fsync(data);
    ::close(data);
  });
}

// One bulk run (deletion or swap-out) over the listed examinees of a fresh
// copy of the data path with n examinees and their task tables.
double bulkSeconds(const Source& s, Driver driver, bool swapOut, bool onDisk, int* listed = nullptr) {
  QTemporaryDir copy;
  copyData(s, copy, onDisk);
  useDataPath(copy.path(), driver);
  Shell shell;
  qv::SUCH_WND w(&shell);
  w.SETUP(true);
  if (listed) *listed = int(w.list().size());
  const auto t0 = std::chrono::steady_clock::now();
  if (swapOut) w.PSHAUSLAG();
  else w.PSHDELVIEW();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Bulk(benchmark::State& state, bool swapOut, bool onDisk = false) {
  const Driver driver = driverOf(state);
  // Of the generated records a tenth are deleted: 1,112 give about 1,000 listed.
  Source& big = source(driver, 1112, true);
  Source& tenth = source(driver, 112, true);
  if (!big.ok || !tenth.ok) return state.SkipWithError("no data");
  const qv::records::ExamineeRows rows = rowsOf(big, driver);
  qv::bench::Paired tenths, bares;
  int listed = 0;
  for (auto _ : state) {
    const double ref = onDisk ? 0 : bulkSeconds(tenth, driver, swapOut, false);
    const double bare = bareSeconds(big, driver, rows, swapOut, onDisk);
    const double s = bulkSeconds(big, driver, swapOut, onDisk, &listed);
    if (bare < 0) return state.SkipWithError("no bare acts");
    state.SetIterationTime(s);
    if (!onDisk) tenths.add(s, ref);
    bares.add(s, bare);
  }
  if (!onDisk) qv::bench::setRatio(state, "vs_tenth", tenths);
  qv::bench::setRatio(state, "vs_bare", bares);
  state.counters["bare_ms"] = bares.referenceSeconds() * 1000;
  state.counters["listed"] = listed;
  state.SetLabel(label(driver));
}
void DelView(benchmark::State& state) { Bulk(state, false); }
void SwapOut(benchmark::State& state) { Bulk(state, true); }
void DelViewOnDisk(benchmark::State& state) { Bulk(state, false, true); }

BENCHMARK(Setup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(Sort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(DelView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(SwapOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(DelViewOnDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// A data path with n examiners in n * 3 / 10 sets, each examiner in one to three of them.
struct Examiners {
  QTemporaryDir dir;
  explicit Examiners(int n) {
    QString error;
    if (!qv::bench::generateExaminerSets({dir.path(), Driver::Cdx, 0}, n, &error))
      fprintf(stderr, "Prüfer nicht erzeugt: %s\n", qPrintable(error));
  }
};

double setRowsSeconds(Examiners& e, int rounds) {
  useDataPath(e.dir.path(), Driver::Cdx);
  return qv::bench::medianSeconds(rounds, [] { benchmark::DoNotOptimize(qv::records::examinerSetRows()); });
}

void Sets(benchmark::State& state) {
  Examiners small(500), big(5000);
  qv::bench::Paired walks, tenths;
  for (auto _ : state) {
    useDataPath(small.dir.path(), Driver::Cdx);
    const double walk = qv::bench::medianSeconds(5, [] { benchmark::DoNotOptimize(qv::HOLEPRSET()); });
    const double ref = setRowsSeconds(small, 5);
    const double s = setRowsSeconds(big, 1);
    state.SetIterationTime(s);
    walks.add(ref, walk);
    tenths.add(s, ref);
  }
  qv::bench::setRatio(state, "vs_walk", walks);
  qv::bench::setRatio(state, "vs_tenth", tenths);
}
BENCHMARK(Sets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Composes the examinee list of the first `rows` records of the data path.
double listPrintSeconds(int rows, int rounds) {
  qv::records::ExamineeRows list;
  list.reserve(rows);
  for (int r = 1; r <= rows; ++r) {
    qv::records::ExamineeRow row;
    row.recno = quint32(r);
    list.push_back(row);
  }
  qv::records::ExamineePrintChoice choice;
  choice.year = 2024;
  // The table is opened once: its opening does not grow with the list.
  if (!qv::OPENDB(QStringLiteral("DEVUDAZI"))) return 0;
  const double s = qv::bench::medianSeconds(rounds, [&] {
    qv::records::listPrintValues();
    auto doc = std::make_shared<qv::AUSGABE>(QStringLiteral("Prüflinge"));
    doc->DOC_SEITEN_MODUS();
    qv::records::printExamineeRows(*doc, list, choice,
                                   [&choice](qv::AUSGABE& d) { return qv::records::examineeListHeader(d, choice); });
    benchmark::DoNotOptimize(doc->DOC_ANZAHL_SEITEN());
  });
  qv::DATABASECLOSE();
  return s;
}

void ListPrint(benchmark::State& state) {
  Source& big = source(Driver::Cdx, examinees(), false);
  if (!big.ok) return state.SkipWithError("no data");
  useDataPath(big.dir.path(), Driver::Cdx);
  const int n = examinees();
  qv::bench::Paired tenths;
  for (auto _ : state) {
    const double ref = listPrintSeconds(n / 10, 3);
    const double s = listPrintSeconds(n, 1);
    state.SetIterationTime(s);
    tenths.add(s, ref);
  }
  qv::bench::setRatio(state, "vs_tenth", tenths);
}
BENCHMARK(ListPrint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A settings store of the run's own: the window reads its switches there.
  QTemporaryDir settings;
  qputenv("QV_REGISTRY_DIR", settings.path().toLocal8Bit());
  qv::SAVEREG_HKCU("PrSperre", "TRUE");  // closed records listed too
  qv::desktop::setInteraction(std::make_unique<Answers>());
  qv::SETDELETED(true);
  {
    qv::DLGFEEDBACK warmUp(nullptr);
    warmUp.show();
    warmUp.ENDDIALOG();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
