// Our NTX and CDX files read by an independent reader: Perl's XBase::Index
// (Debian package libdbd-xbase-perl). Skipped when perl or the module is missing.
#include "platform/xbase/tagfile.h"
#include "platform/xbase/xbase_testing.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace qv::xbase {
namespace {

testkit::FieldLayout Layout() {
  return testkit::FieldLayout({{"NAME", 'C', 20, 0}, {"BETRAG", 'N', 10, 2}, {"DATUM", 'D', 8, 0}});
}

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
  void SetUp() override {
    perl_ = QStandardPaths::findExecutable("perl");
    if (perl_.isEmpty()) GTEST_SKIP() << "perl fehlt";
    QProcess probe;
    probe.start(perl_, {"-MXBase::Index", "-e", "1"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "XBase::Index fehlt (libdbd-xbase-perl)";
    script_ = dir_.filePath("read_index.pl");
    QFile f(script_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kReader);
  }

  // (key, record) pairs as the reader delivers them.
  std::vector<std::pair<QByteArray, quint32>> readWithPerl(const QString& file, const char* type) {
    QProcess p;
    p.start(perl_, {script_, file, QString::fromLatin1(type)});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<std::pair<QByteArray, quint32>> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      QList<QByteArray> parts = line.split('\t');
      if (parts.size() != 2) continue;
      out.emplace_back(QByteArray::fromHex(parts[0]), parts[1].toUInt());
    }
    return out;
  }

  static std::vector<std::pair<QByteArray, quint32>> ours(TagFile& t) {
    std::vector<std::pair<QByteArray, quint32>> out;
    for (quint32 r = t.first(); r != 0; r = t.next()) out.emplace_back(t.currentKey(), r);
    return out;
  }

  static QByteArray trimmed(QByteArray k) {
    while (!k.isEmpty() && (k.back() == ' ' || k.back() == '\0')) k.chop(1);
    return k;
  }

  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name) + tagExtension(GetParam())); }

  KeyExpression expr(const char* text) const { return *KeyExpression::compile(QString::fromLatin1(text), Layout(), nullptr); }

  QTemporaryDir dir_;
  QString perl_, script_;
};

TEST_P(PerlCrossCheck, TextKeysComeOutInOurOrder) {
  std::mt19937 rng(5);
  std::vector<TagEntry> entries;
  const char* stems[] = {"MEIER", "MEYER", "M\x9ALLER", "SCHULZ", "SCHULZE", "", "A", "AB"};
  for (quint32 r = 1; r <= 6000; ++r) {
    QByteArray k = QByteArray(stems[rng() % 8]) + QByteArray::number(rng() % 50);
    entries.push_back({k, r});
  }
  QString error;
  auto t = TagFile::build(path("INNAME"), GetParam(), "INNAME", expr("Upper(NAME)"), entries, false, {}, &error);
  ASSERT_TRUE(t) << error.toStdString();

  auto check = [&](const char* stage) {
    SCOPED_TRACE(stage);
    auto mine = ours(*t);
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
  for (quint32 r = 1; r <= 6000; r += 2) ASSERT_TRUE(t->remove(entries[r - 1].key, r));
  check("changed");
}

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
  auto theirs = readWithPerl(path("INBETRAG"), "N");
  ASSERT_EQ(theirs.size(), mine.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    ASSERT_DOUBLE_EQ(theirs[i].first.toDouble(), mine[i].first.trimmed().toDouble()) << i;
    ASSERT_EQ(theirs[i].second, mine[i].second) << i;
  }
}

TEST_P(PerlCrossCheck, DateKeysComeOutInDateOrder) {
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
    QDate d = QDate::fromString(QString::fromLatin1(mine[i].first), "yyyyMMdd");
    ASSERT_TRUE(d.isValid());
    if (ntx) EXPECT_EQ(theirs[i].first, mine[i].first) << i;
    else EXPECT_EQ(theirs[i].first.toLongLong(), d.toJulianDay()) << i;
    EXPECT_EQ(theirs[i].second, mine[i].second) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PerlCrossCheck, ::testing::Values(TagFormat::Ntx, TagFormat::Cdx),
                         [](const auto& info) { return info.param == TagFormat::Ntx ? std::string("Ntx") : std::string("Cdx"); });

} // namespace
} // namespace qv::xbase
