// Our NTX and CDX files read by an independent reader: Perl's XBase::Index
// (Debian package libdbd-xbase-perl). Skipped when perl or the module is missing.
#include "platform/xbase/table.h"
#include "platform/xbase/tagfile.h"
#include "platform/xbase/xbase_testing.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace qv::xbase {
namespace {

// Checks that tag files written by TagFile, in both NTX and CDX format, are read by the separate
// Perl reader XBase::Index with the same keys, in the same order and with the same record numbers
// as TagFile's own walk. SetUp finds perl, probes for the module and writes the reader script into
// a temporary directory. readWithPerl runs that script on a tag file and parses its lines, while
// ours collects the tag's entries through first() and next(). Each test builds or changes a tag
// and then compares the two lists entry by entry, trimming trailing padding from the keys. The
// suite runs once for each TagFormat.
testkit::FieldLayout Layout() {
  return testkit::FieldLayout({{"NAME", 'C', 20, 0}, {"BETRAG", 'N', 10, 2}, {"DATUM", 'D', 8, 0}});
}

// The reader prints each key as hex, so key bytes of any value, including tabs, newlines and bytes
// above 127, survive the line-based output. A tab separates the key from the record number, and
// binmode keeps the output byte for byte.
const char* kReader = R"(use strict;
use XBase::Index;
my ($file, $type) = @ARGV;
my $index = XBase::Index->new($file, type => $type) or die XBase::Index->errstr;
$index->prepare_select;
binmode STDOUT;
while (my ($key, $rec) = $index->fetch) { print unpack('H*', $key), "\t", $rec, "\n"; }
)";

class PerlCrossCheck : public ::testing::TestWithParam<TagFormat> {
protected:
  // A GTEST_SKIP in SetUp skips the test body, so a machine without perl or the module reports
  // these tests as skipped rather than failed.
  void SetUp() override {
    perl_ = QStandardPaths::findExecutable("perl");
    if (perl_.isEmpty()) GTEST_SKIP() << "perl fehlt";
    QProcess probe;
    // "-MXBase::Index -e 1" only loads the module and runs an empty program. A nonzero exit code
    // means the module could not be loaded, and a timeout is treated the same way.
    probe.start(perl_, {"-MXBase::Index", "-e", "1"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "XBase::Index fehlt (libdbd-xbase-perl)";
    // The script is placed in the fixture's own temporary directory, so it goes away together with
    // the tag files.
    script_ = dir_.filePath("read_index.pl");
    QFile f(script_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kReader);
  }

  // (key, record) pairs as the reader delivers them.
  std::vector<std::pair<QByteArray, quint32>> readWithPerl(const QString& file, const char* type) {
    // Failures are reported with EXPECT here, because ASSERT cannot be used in a function that
    // returns a value. The output is still parsed, and the caller's size comparison then catches a
    // failed run.
    QProcess p;
    p.start(perl_, {script_, file, QString::fromLatin1(type)});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<std::pair<QByteArray, quint32>> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
      // The final newline leaves an empty last piece. Empty lines and lines without exactly one
      // tab are dropped, so stray output does not become an entry.
      if (line.isEmpty()) continue;
      QList<QByteArray> parts = line.split('\t');
      if (parts.size() != 2) continue;
      // fromHex restores the raw key bytes. toUInt yields 0 for text that is not a number, which
      // then fails the record comparison.
      out.emplace_back(QByteArray::fromHex(parts[0]), parts[1].toUInt());
    }
    return out;
  }

  // Record number 0 ends the walk, so the list holds every entry from first() until next() returns
  // zero.
  static std::vector<std::pair<QByteArray, quint32>> ours(TagFile& t) {
    std::vector<std::pair<QByteArray, quint32>> out;
    for (quint32 r = t.first(); r != 0; r = t.next()) out.emplace_back(t.currentKey(), r);
    return out;
  }

  // The two readers may pad a key differently, so trailing blanks and zero bytes are stripped
  // before comparing. For example, "MEIER  " and "MEIER\0\0" both become "MEIER".
  static QByteArray trimmed(QByteArray k) {
    while (!k.isEmpty() && (k.back() == ' ' || k.back() == '\0')) k.chop(1);
    return k;
  }

  // Appends the current format's extension, so the NTX run and the CDX run each write their own
  // file.
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name) + tagExtension(GetParam())); }

  // The result of compile is dereferenced directly; every expression passed here names a field of
  // Layout().
  KeyExpression expr(const char* text) const { return *KeyExpression::compile(QString::fromLatin1(text), Layout(), nullptr); }

  QTemporaryDir dir_;
  QString perl_, script_;
};

// The 6000 keys are built from eight stems plus a number from 0 to 49, so many keys repeat, and
// those ties must come out ordered by record number on both sides. The fixed seed makes every run
// the same.
TEST_P(PerlCrossCheck, TextKeysComeOutInOurOrder) {
  std::mt19937 rng(5);
  std::vector<TagEntry> entries;
  const char* stems[] = {"MEIER", "MEYER", "M\x9ALLER", "SCHULZ", "SCHULZE", "", "A", "AB"};
  for (quint32 r = 1; r <= 6000; ++r) {
    // For example, stem "A" with number 17 gives "A17"; the empty stem gives the bare number.
    QByteArray k = QByteArray(stems[rng() % 8]) + QByteArray::number(rng() % 50);
    entries.push_back({k, r});
  }
  QString error;
  auto t = TagFile::build(path("INNAME"), GetParam(), "INNAME", expr("Upper(NAME)"), entries, false, {}, &error);
  ASSERT_TRUE(t) << error.toStdString();

  // A failing ASSERT inside the lambda only leaves the lambda, so check("changed") still runs
  // after a failed check("built").
  auto check = [&](const char* stage) {
    SCOPED_TRACE(stage);
    auto mine = ours(*t);
    // Type "C" makes the reader treat the keys as character keys.
    auto theirs = readWithPerl(path("INNAME"), "C");
    ASSERT_EQ(theirs.size(), mine.size());
    for (size_t i = 0; i < mine.size(); ++i) {
      ASSERT_EQ(trimmed(theirs[i].first), trimmed(mine[i].first)) << i;
      ASSERT_EQ(theirs[i].second, mine[i].second) << i;
    }
  };
  check("built");
  // Pages split, merged and freed by changes must read the same.
  for (quint32 r = 6001; r <= 9000; ++r) ASSERT_TRUE(t->insert(QByteArray("N") + QByteArray::number(rng() % 900), r));
  // entries[r - 1] holds record r, because entries were pushed in record order. Stepping r by 2
  // removes records 1, 3, …, 5999, which is half of the built entries.
  for (quint32 r = 1; r <= 6000; r += 2) ASSERT_TRUE(t->remove(entries[r - 1].key, r));
  check("changed");
}

// rng() % 200001 gives 0 to 200000. Dividing by 100 and subtracting 1000 maps this to -1000.00 to
// 1000.00 in steps of 0.01; for example, 150000 becomes 500.00.
TEST_P(PerlCrossCheck, NumericKeysComeOutInValueOrder) {
  std::vector<TagEntry> entries;
  std::mt19937 rng(9);
  for (quint32 r = 1; r <= 3000; ++r) {
    double v = static_cast<int>(rng() % 200001) / 100.0 - 1000.0;
    entries.push_back({QByteArray::number(v, 'f', 2), r});
  }
  QString error;
  auto t = TagFile::build(path("INBETRAG"), GetParam(), "INBETRAG", expr("BETRAG"), entries, false, {}, &error);
  ASSERT_TRUE(t) << error.toStdString();
  auto mine = ours(*t);
  // The reader decodes "N" keys as numbers, and the two sides may format a number differently. The
  // keys are therefore compared as doubles, after the blanks around our text key are trimmed.
  auto theirs = readWithPerl(path("INBETRAG"), "N");
  ASSERT_EQ(theirs.size(), mine.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    ASSERT_DOUBLE_EQ(theirs[i].first.toDouble(), mine[i].first.trimmed().toDouble()) << i;
    ASSERT_EQ(theirs[i].second, mine[i].second) << i;
  }
}

TEST_P(PerlCrossCheck, DateKeysComeOutInDateOrder) {
  // The list holds a duplicate date (records 1 and 5), which must come out ordered by record, and
  // a date before 1900.
  std::vector<TagEntry> entries = {{"20240229", 1}, {"19991231", 2}, {"20000101", 3}, {"18991231", 4}, {"20240229", 5}};
  QString error;
  auto t = TagFile::build(path("INDATUM"), GetParam(), "INDATUM", expr("DATUM"), entries, false, {}, &error);
  ASSERT_TRUE(t) << error.toStdString();
  auto mine = ours(*t);
  // NTX keeps dates as "YYYYMMDD"; CDX as the Julian day number, read here as a number
  // (the reader's own date decoding needs a further module).
  const bool ntx = GetParam() == TagFormat::Ntx;
  auto theirs = readWithPerl(path("INDATUM"), ntx ? "D" : "N");
  ASSERT_EQ(theirs.size(), mine.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    // In both formats currentKey() returns the date as "yyyyMMdd" text; the validity check guards
    // the Julian day comparison below.
    QDate d = QDate::fromString(QString::fromLatin1(mine[i].first), "yyyyMMdd");
    ASSERT_TRUE(d.isValid());
    if (ntx) EXPECT_EQ(theirs[i].first, mine[i].first) << i;
    else EXPECT_EQ(theirs[i].first.toLongLong(), d.toJulianDay()) << i;
    EXPECT_EQ(theirs[i].second, mine[i].second) << i;
  }
}

// Keys of 159 bytes and more leave room for two entries in a CDX interior
// node, keys of 240 bytes for two in an NTX page: a tag changed one entry at a
// time must stay shallow in any order of the keys. 20,000 entries each, made
// by single inserts, read back by Perl and by a fresh open (full check).
TEST_P(PerlCrossCheck, LongKeysTakeTwentyThousandSingleInserts) {
  // Each case sets one key length and one insert order; the keys are 159, 200, 240 or 100 bytes
  // long, as listed below.
  enum class Order { Ascending, Descending, Random };
  struct Case {
    const char* what;
    int keyLength;
    Order order;
  } cases[] = {
      {"ascending, 159", 159, Order::Ascending},
      {"descending, 200", 200, Order::Descending},
      {"random, 240", 240, Order::Random},
      {"random, 100", 100, Order::Random},
  };
  constexpr int kCount = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testkit::FieldLayout layout({{"NAME", 'C', c.keyLength, 0}});
    QString error;
    const auto e = KeyExpression::compile(QStringLiteral("NAME"), layout, &error);
    ASSERT_TRUE(e) << error.toStdString();
    // The file name carries the key length, so each case writes its own file.
    const QString file = dir_.filePath(QStringLiteral("LANG%1").arg(c.keyLength) + tagExtension(GetParam()));
    // The tag is built with no entries, so all 20,000 entries arrive through single inserts.
    auto t = TagFile::build(file, GetParam(), "LANG", *e, std::vector<TagEntry>{}, false, {}, &error);
    ASSERT_TRUE(t) << error.toStdString();
    // Seeding with the key length keeps each case reproducible while giving each case its own
    // random keys.
    std::mt19937 rng(static_cast<unsigned>(c.keyLength));
    std::vector<std::pair<QByteArray, quint32>> want;
    want.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
      QByteArray key(c.keyLength, ' ');
      if (c.order == Order::Random) {
        for (char& ch : key) ch = static_cast<char>('A' + rng() % 26);
      } else {
        // The first seven bytes become "K" plus six zero-padded digits, and the rest stays blank.
        // Ascending with i = 42 gives "K000042". Descending counts from kCount - 0 = 20000
        // ("K020000") down to "K000001".
        const QByteArray n = QByteArray::number(c.order == Order::Ascending ? i : kCount - i).rightJustified(6, '0');
        key.replace(0, 7, "K" + n);
      }
      const quint32 rec = static_cast<quint32>(i + 1);
      ASSERT_TRUE(t->insert(key, rec)) << i << ": " << t->errorText().toStdString();
      want.emplace_back(key, rec);
    }
    // Sorting the pairs by key and then by record gives the order both readers must produce.
    std::sort(want.begin(), want.end());
    // Destroys the writing object before the file is opened again from scratch.
    t.reset();
    auto again = TagFile::open(file, GetParam(), &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->count(), kCount);
    const auto theirs = readWithPerl(file, "C");
    ASSERT_EQ(theirs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(trimmed(theirs[i].first), trimmed(want[i].first)) << i;
      ASSERT_EQ(theirs[i].second, want[i].second) << i;
    }
    // The file is deleted before the next case starts.
    QFile::remove(file);
  }
}

// The reproduction through the table: a tag on NAME C(160) made on the empty
// table, then 20,000 appends "K000000", "K000001", ...
TEST_P(PerlCrossCheck, AppendsToATableWithALongKeyTagAreAllIndexed) {
  // The table driver is chosen to match the tag format under test.
  const Driver driver = GetParam() == TagFormat::Ntx ? Driver::Ntx : Driver::Cdx;
  const QString dbf = dir_.filePath("LANG.DBF");
  QString error;
  ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 160, 0}}, driver, &error)) << error.toStdString();
  auto t = Table::open(dbf, OpenOptions{driver, true, false}, &error);
  ASSERT_TRUE(t) << error.toStdString();
  // The tag is created while the table has no records, so every index entry comes from an append.
  ASSERT_TRUE(t->createTag(dir_.filePath("INLANG"), "NAME")) << t->lastError().toStdString();
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(t->appendBlank()) << i << ": " << t->lastError().toStdString();
    // arg(i, 6, 10, '0') pads the number to six digits, so i = 12345 gives "K012345".
    ASSERT_TRUE(t->putString("NAME", QStringLiteral("K%1").arg(i, 6, 10, QChar(u'0')))) << i << ": " << t->lastError().toStdString();
  }
  t->close();
  t = Table::open(dbf, OpenOptions{driver, true, false}, &error);
  ASSERT_TRUE(t) << error.toStdString();
  ASSERT_TRUE(t->openTag(dir_.filePath("INLANG"))) << t->lastError().toStdString();
  // Records are numbered from 1 in append order, so "K012345", written at i = 12345, is record
  // 12346.
  EXPECT_TRUE(t->seek("K012345"));
  EXPECT_EQ(t->recNo(), 12346u);
  const auto theirs = readWithPerl(dir_.filePath("INLANG") + tagExtension(GetParam()), "C");
  ASSERT_EQ(theirs.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    // The keys were appended in ascending order, so entry i must be "K" plus i padded to six
    // digits, on record i + 1.
    ASSERT_EQ(trimmed(theirs[static_cast<size_t>(i)].first), QByteArray("K") + QByteArray::number(i).rightJustified(6, '0')) << i;
    ASSERT_EQ(theirs[static_cast<size_t>(i)].second, static_cast<quint32>(i + 1)) << i;
  }
}

// The name generator adds "Ntx" or "Cdx" to each test name.
INSTANTIATE_TEST_SUITE_P(Formats, PerlCrossCheck, ::testing::Values(TagFormat::Ntx, TagFormat::Cdx),
                         [](const auto& info) { return info.param == TagFormat::Ntx ? std::string("Ntx") : std::string("Cdx"); });

} // namespace
} // namespace qv::xbase
