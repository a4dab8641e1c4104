/*
 * Tests TagFile in both NTX and CDX formats against a model: a std::set of (key, record) pairs,
 * whose ordering by key bytes and then by record is the order a tag must walk in. The fixture's
 * build shuffles the model into an entry list before calling TagFile::build, so the result cannot
 * depend on input order. expectContent checks a tag by walking it forward and backward, running
 * verify and comparing count. The tests cover building, seeking, changes, numeric and date keys,
 * unique tags, changes made through a second open, cancelled and prepared builds, damaged files,
 * read-ahead walks, and searches over pages compared with decoded nodes.
 */
#include "platform/xbase/tagfile.h"
#include "platform/xbase/xbase_testing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

namespace qv::xbase {
namespace {

// Layout with one field per key type, enough to compile the test expressions.
testkit::FieldLayout Layout() {
  // NAME yields 12-byte keys, LANG 50-byte keys and KURZ 1-byte keys, so the tests cover short,
  // long and minimal key widths.
  return testkit::FieldLayout({{"NAME", 'C', 12, 0}, {"LANG", 'C', 50, 0}, {"BETRAG", 'N', 9, 2},
                               {"DATUM", 'D', 8, 0}, {"KURZ", 'C', 1, 0}});
}

// Uses EXPECT because ASSERT needs a function that returns void.
KeyExpression expr(const char* text) {
  QString error;
  auto e = KeyExpression::compile(QString::fromLatin1(text), Layout(), &error);
  EXPECT_TRUE(e) << error.toStdString();
  return *e;
}

using Model = std::set<std::pair<QByteArray, quint32>>;

// Appends blanks and cuts the result to exactly len bytes. For example, pad("MEIER", 12) gives
// "MEIER" plus seven blanks, and a longer key loses its tail.
QByteArray pad(const QByteArray& k, int len) { return (k + QByteArray(len, ' ')).left(len); }

// Entries in order, walked forward through the tag.
std::vector<std::pair<QByteArray, quint32>> walkForward(TagFile& t) {
  std::vector<std::pair<QByteArray, quint32>> out;
  for (quint32 r = t.first(); r != 0; r = t.next()) {
    out.emplace_back(t.currentKey(), r);
    // A million entries is more than any test builds, so this cap only stops a walk that keeps
    // going in a damaged file, and the test then ends instead of hanging.
    if (out.size() > 1000000) break;
  }
  return out;
}

std::vector<std::pair<QByteArray, quint32>> walkBackward(TagFile& t) {
  std::vector<std::pair<QByteArray, quint32>> out;
  for (quint32 r = t.last(); r != 0; r = t.prev()) {
    out.emplace_back(t.currentKey(), r);
    if (out.size() > 1000000) break;
  }
  // The collected entries are reversed into forward order, so they compare directly with
  // walkForward and the model.
  std::reverse(out.begin(), out.end());
  return out;
}

class TagFileTest : public ::testing::TestWithParam<TagFormat> {
protected:
  QString path(const char* name = "INTEST") const { return dir_.filePath(QString::fromLatin1(name) + tagExtension(GetParam())); }

  std::unique_ptr<TagFile> build(const char* expression, const Model& model, bool unique = false, const char* name = "INTEST") {
    std::vector<TagEntry> entries;
    for (const auto& [k, r] : model) entries.push_back(TagEntry{k, r});
    // The fixed seed 7 makes the shuffled order reproducible while still not sorted.
    std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
    QString error;
    // The empty {} is the progress callback, which is left unset here.
    auto t = TagFile::build(path(name), GetParam(), QString::fromLatin1(name), expr(expression), entries, unique, {}, &error);
    EXPECT_TRUE(t) << error.toStdString();
    return t;
  }

  // The tag must match the model in both walking directions, pass verify, and report the model's
  // size as its count.
  void expectContent(TagFile& t, const Model& model) {
    std::vector<std::pair<QByteArray, quint32>> want(model.begin(), model.end());
    EXPECT_EQ(walkForward(t), want);
    EXPECT_EQ(walkBackward(t), want);
    QString error;
    EXPECT_TRUE(t.verify(&error)) << error.toStdString();
    EXPECT_EQ(t.count(), static_cast<qint64>(model.size()));
  }

  QTemporaryDir dir_;
};

TEST_P(TagFileTest, BuildsAndWalksInKeyOrderWithTiesByRecord) {
  struct Case {
    const char* name;
    Model model;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one", {{pad("MEIER", 12), 1}}},
      {"duplicates", {{pad("B", 12), 9}, {pad("B", 12), 2}, {pad("A", 12), 5}, {pad("B", 12), 4}, {pad("", 12), 3}}},
      {"umlauts sort by byte", {{pad("\x8E" "BEL", 12), 1}, {pad("ZANDER", 12), 2}, {pad("ABEL", 12), 3}}},
  };
  Model many;
  // 7919 % 1000 is 919, which shares no factor with 1000. Records 1 to 1000 therefore hit each key
  // "0" to "999" exactly once, and 3000 records give every key three times. For example, r = 1
  // gives "919".
  for (quint32 r = 1; r <= 3000; ++r) many.insert({pad(QByteArray::number((r * 7919) % 1000), 12), r});
  cases.push_back({"three levels", many});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = build("Upper(NAME)", c.model);
    ASSERT_TRUE(t);
    expectContent(*t, c.model);
    QString error;
    // Reopening checks that the tag name, expression, key length and content were written to the
    // file, not only kept in memory.
    auto again = TagFile::open(path(), GetParam(), &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->tagName(), QStringLiteral("INTEST"));
    EXPECT_EQ(again->expressionText(), QStringLiteral("Upper(NAME)"));
    EXPECT_EQ(again->keyLength(), 12);
    expectContent(*again, c.model);
  }
}

TEST_P(TagFileTest, SeeksExactlyAndOnAPrefix) {
  Model model;
  const char* names[] = {"MEIER", "MEIER", "MEYER", "MUELLER", "SCHULZ", "SCHULZE"};
  quint32 r = 10;
  // Records count down from 10, giving MEIER 10 and 9, MEYER 8, MUELLER 7, SCHULZ 6 and SCHULZE 5.
  // The ties on MEIER therefore walk as 9 and then 10.
  for (const char* n : names) model.insert({pad(n, 12), r--});
  auto t = build("NAME", model);
  ASSERT_TRUE(t);
  struct Case {
    const char* key;
    bool prefix;
    quint32 rec;
    bool found;
  };
  // When no key matches, seek returns the record of the entry where the key would stand and
  // found() is false. "N" lands on SCHULZ (6), "A" on the first entry (9), and "ZZ" past the end
  // returns 0. An empty prefix matches everything.
  const Case cases[] = {
      {"MEIER", false, 9, true},      // lowest record of the duplicates
      {"MEI", false, 9, false},  // padded with blanks, so it lies before "MEIER"
      {"MEI", true, 9, true},
      {"ME", true, 9, true},
      {"MU", true, 7, true},
      {"SCHULZ", false, 6, true},
      {"SCHULZ", true, 6, true},
      {"SCHULZE", false, 5, true},
      {"N", true, 6, false},
      {"A", false, 9, false},
      {"ZZ", true, 0, false},
      {"", true, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(t->seek(c.key, c.prefix), c.rec);
    EXPECT_EQ(t->found(), c.found);
  }
  // Walking on from a seek.
  ASSERT_EQ(t->seek("MEYER", false), 8u);
  // From MEYER (8), next() reaches MUELLER (7). prev() then goes back through MEYER (8), MEIER
  // (10) and MEIER (9), and returns 0 past the front.
  EXPECT_EQ(t->next(), 7u);
  EXPECT_EQ(t->prev(), 8u);
  EXPECT_EQ(t->prev(), 10u);
  EXPECT_EQ(t->prev(), 9u);
  EXPECT_EQ(t->prev(), 0u);
}

TEST_P(TagFileTest, InsertsWithSplitsAndRemovesDownToEmpty) {
  // For KURZ the key is one byte, so pad keeps only the "K" and all 4000 keys are equal; that case
  // orders entries by record number alone.
  for (const char* expression : {"NAME", "LANG", "KURZ"}) {
    SCOPED_TRACE(expression);
    auto t = build(expression, {});
    ASSERT_TRUE(t);
    const int len = t->keyLength();
    Model model;
    std::mt19937 rng(42);
    for (quint32 r = 1; r <= 4000; ++r) {
      // The key is "K" with a number from 0 to 699 and up to four 'x', padded or cut to the tag's
      // key width, so the keys have varying lengths and many repeats.
      QByteArray k = pad("K" + QByteArray::number(rng() % 700) + QByteArray(static_cast<int>(rng() % 5), 'x'), len);
      ASSERT_TRUE(t->insert(k, r)) << t->errorText().toStdString();
      model.insert({k, r});
      // Verifying after every 1000 inserts catches a broken tree close to the change that broke
      // it.
      if (r % 1000 == 0) {
        QString error;
        ASSERT_TRUE(t->verify(&error)) << r << ": " << error.toStdString();
      }
    }
    expectContent(*t, model);
    // The same entry twice changes nothing.
    ASSERT_TRUE(t->insert(model.begin()->first, model.begin()->second));
    EXPECT_EQ(t->count(), static_cast<qint64>(model.size()));

    std::vector<std::pair<QByteArray, quint32>> order(model.begin(), model.end());
    std::shuffle(order.begin(), order.end(), rng);
    size_t n = 0;
    for (const auto& [k, r] : order) {
      ASSERT_TRUE(t->remove(k, r)) << t->errorText().toStdString();
      model.erase({k, r});
      if (++n % 500 == 0) {
        QString error;
        ASSERT_TRUE(t->verify(&error)) << n << ": " << error.toStdString();
        std::vector<std::pair<QByteArray, quint32>> want(model.begin(), model.end());
        ASSERT_EQ(walkForward(*t), want);
      }
    }
    // Once every entry is removed, first() and last() both return 0.
    EXPECT_EQ(t->first(), 0u);
    EXPECT_EQ(t->last(), 0u);
    EXPECT_EQ(t->count(), 0);
    EXPECT_TRUE(t->remove(pad("K1", len), 1));  // not there: nothing to do
    // The emptied file takes new entries again and reopens sound.
    ASSERT_TRUE(t->insert(pad("NEU", len), 77));
    QString error;
    auto again = TagFile::open(t->format() == TagFormat::Ntx ? path() : path(), GetParam(), &error);
    ASSERT_TRUE(again) << error.toStdString();
    expectContent(*again, {{pad("NEU", len), 77}});
  }
}

TEST_P(TagFileTest, MixedChangesAgreeWithAModel) {
  Model model;
  std::mt19937 rng(3);
  for (quint32 r = 1; r <= 2500; ++r) model.insert({pad(QByteArray::number(rng() % 300), 12), r});
  auto t = build("NAME", model);
  ASSERT_TRUE(t);
  quint32 nextRec = 2501;
  for (int step = 0; step < 6000; ++step) {
    // When the model has entries, each step removes a random present entry or inserts a new one,
    // with equal odds; an empty model always gets an insert.
    if (rng() % 2 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      ASSERT_TRUE(t->remove(it->first, it->second));
      model.erase(it);
    } else {
      // Keys are limited to 300 values, so inserts keep adding ties. New records start at 2501, so
      // no pair is ever inserted twice.
      QByteArray k = pad(QByteArray::number(rng() % 300), 12);
      ASSERT_TRUE(t->insert(k, nextRec));
      model.insert({k, nextRec++});
    }
  }
  expectContent(*t, model);
}

TEST_P(TagFileTest, NumericAndDateKeysSortByValue) {
  Model numbers;  // text form as handed in
  // The inputs vary in leading blanks and decimals, and the model orders them as text, which
  // differs from their numeric order.
  const char* values[] = {"    -12.50", "      0.00", "     3.25", "  -3.25", "100", "-100.5", "  7"};
  quint32 r = 1;
  for (const char* v : values) numbers.insert({QByteArray(v), r++});
  std::vector<TagEntry> entries;
  for (const auto& [k, rec] : numbers) entries.push_back({k, rec});
  QString error;
  auto t = TagFile::build(path("INBETRAG"), GetParam(), "INBETRAG", expr("BETRAG"), entries, false, {}, &error);
  ASSERT_TRUE(t) << error.toStdString();
  // The tag stores each value right-justified with two decimals in BETRAG's nine characters, so
  // "100" becomes "   100.00". The walk follows numeric value, putting -100.50 first and 100.00
  // last.
  std::vector<std::pair<QByteArray, quint32>> want = {{"  -100.50", 6}, {"   -12.50", 1}, {"    -3.25", 4},
                                                      {"     0.00", 2}, {"     3.25", 3}, {"     7.00", 7},
                                                      {"   100.00", 5}};
  EXPECT_EQ(walkForward(*t), want);
  // seek converts its argument the same way, so "-3.25" matches "    -3.25".
  EXPECT_EQ(t->seek("-3.25", false), 4u);
  EXPECT_TRUE(t->found());
  // 5 has no entry, so seek lands on the next larger value, 7.00 (record 7).
  EXPECT_EQ(t->seek("5", false), 7u);
  EXPECT_FALSE(t->found());
  // -0.50 lies between -3.25 and 0.00, so next() after it reaches record 2.
  ASSERT_TRUE(t->insert("-0.5", 8));
  EXPECT_EQ(t->seek("-0.50", false), 8u);
  EXPECT_EQ(t->next(), 2u);

  // A blank date is allowed and sorts before every real date.
  entries = {{"20240101", 1}, {"        ", 2}, {"19991231", 3}, {"20231224", 4}};
  t = TagFile::build(path("INDATUM"), GetParam(), "INDATUM", expr("DATUM"), entries, false, {}, &error);
  ASSERT_TRUE(t) << error.toStdString();
  want = {{"        ", 2}, {"19991231", 3}, {"20231224", 4}, {"20240101", 1}};
  EXPECT_EQ(walkForward(*t), want);
  auto reopened = TagFile::open(path("INDATUM"), GetParam(), &error);
  ASSERT_TRUE(reopened) << error.toStdString();
  // Reopening must keep the key type 'D', because it decides how keys are compared.
  EXPECT_EQ(reopened->keyType(), 'D');
  EXPECT_EQ(walkForward(*reopened), want);
}

// In a unique tag only one record per key remains; of the two "A" entries, the one with the lower
// record number, 1, is kept.
TEST_P(TagFileTest, UniqueTagKeepsTheFirstRecordOfAKey) {
  Model model = {{pad("A", 12), 3}, {pad("A", 12), 1}, {pad("B", 12), 2}};
  auto t = build("NAME", model, true);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->unique());
  std::vector<std::pair<QByteArray, quint32>> want = {{pad("A", 12), 1}, {pad("B", 12), 2}};
  EXPECT_EQ(walkForward(*t), want);
  // Inserting another record under an existing key succeeds without changing the unique tag.
  ASSERT_TRUE(t->insert(pad("B", 12), 1));
  EXPECT_EQ(walkForward(*t), want);
}

TEST_P(TagFileTest, ChangesByAnotherOpenAreSeenAtOnce) {
  Model model;
  for (quint32 r = 1; r <= 500; ++r) model.insert({pad(QByteArray::number(r), 12), r});
  auto a = build("NAME", model);
  ASSERT_TRUE(a);
  QString error;
  // b reads the file independently of a, so nothing held in a's memory can reach it.
  auto b = TagFile::open(path(), GetParam(), &error);  // own open file description, as another process has
  ASSERT_TRUE(b) << error.toStdString();
  ASSERT_EQ(b->seek("250", false), 250u);
  // These records sort after record 250 among the "250" ties, which are ordered by record number.
  for (quint32 r = 501; r <= 1500; ++r) ASSERT_TRUE(a->insert(pad("250", 12), r));  // splits pages b has read
  // b's cursor still stands on record 250, and next() must find a's new record 501 and the new
  // count at once.
  EXPECT_EQ(b->next(), 501u);
  EXPECT_EQ(b->count(), 1500);
  // Record 502, the next entry after b's cursor, is removed, so b skips straight to 503.
  ASSERT_TRUE(a->remove(pad("250", 12), 502));
  EXPECT_EQ(b->next(), 503u);

  // A rebuild renamed over the file is picked up too.
  Model other = {{pad("X", 12), 9}};
  // The rebuild replaces the file at the same path. b must then read the new content, and c must
  // see b's insert.
  auto c = build("NAME", other);
  ASSERT_TRUE(c);
  EXPECT_EQ(b->first(), 9u);
  EXPECT_TRUE(b->insert(pad("Y", 12), 10));
  EXPECT_EQ(c->last(), 10u);
}

TEST_P(TagFileTest, CancelledBuildLeavesTheOldFile) {
  Model model = {{pad("ALT", 12), 1}};
  ASSERT_TRUE(build("NAME", model));
  std::vector<TagEntry> entries;
  for (quint32 r = 1; r <= 1000; ++r) entries.push_back({"NEU", r});
  QString error;
  qint64 calls = 0;
  // The callback receives progress values, where done must never exceed total. Returning false
  // cancels the build.
  auto t = TagFile::build(path(), GetParam(), "INTEST", expr("NAME"), entries, false,
                          [&](qint64 done, qint64 total) {
                            EXPECT_LE(done, total);
                            // The first call returns true (calls becomes 1) and the second returns
                            // false, so the build is cancelled early.
                            return ++calls < 2;
                          }, &error);
  // After the cancel, build returns no tag and the old file still opens with its single entry.
  EXPECT_FALSE(t);
  EXPECT_TRUE(error.contains("abgebrochen")) << error.toStdString();
  auto old = TagFile::open(path(), GetParam(), &error);
  ASSERT_TRUE(old);
  expectContent(*old, model);
}

// An unchanged file whose check passed is not read in full again on the next
// open; any change of the file (here a damage that keeps its size, written at
// once, and one that also puts the old time stamp back is not asked of it)
// makes the next open check it again, so opening answers as before.
TEST_P(TagFileTest, AnUnchangedCheckedFileOpensAsBeforeAndAChangedOneIsCheckedAgain) {
  Model model;
  for (quint32 r = 1; r <= 500; ++r) model.insert({pad(QByteArray::number(r % 100), 12), r});
  ASSERT_TRUE(build("NAME", model));
  // Settled: its last change lies well back.
  QFile f(path());
  // Moving the modification time 60 seconds back makes the file count as unchanged for some time.
  const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
  f.close();
  QString error;
  // Three opens in a row must each give the full content, whether or not the check ran again.
  for (int i = 0; i < 3; ++i) {
    auto t = TagFile::open(path(), GetParam(), &error);
    ASSERT_TRUE(t) << error.toStdString();
    expectContent(*t, model);
  }
  // The same size, a page spoiled: the change time is new, so the open checks.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // 1024 for NTX and 2560 for CDX is where the tree pages start, as used below as well. The next
  // 64 bytes are overwritten with 0xFF, and the file keeps its size.
  const qsizetype page = GetParam() == TagFormat::Ntx ? 1024 : 2560;
  for (qsizetype i = page; i < page + 64 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xFF);
  ASSERT_TRUE(f.seek(0));
  ASSERT_EQ(f.write(bytes), bytes.size());
  f.close();
  // Rewriting the file gives it a new modification time, so open checks it again and rejects the
  // damage.
  EXPECT_FALSE(TagFile::open(path(), GetParam(), &error));
}

TEST_P(TagFileTest, DamagedFilesAreReportedNotTrusted) {
  Model model;
  for (quint32 r = 1; r <= 2000; ++r) model.insert({pad(QByteArray::number(r % 400), 12), r});
  ASSERT_TRUE(build("NAME", model));
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  const bool ntx = GetParam() == TagFormat::Ntx;
  const qsizetype rootField = ntx ? 4 : 1536;  // NTX header / CDX tag header
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> spoil;
  };
  // Each case damages a fresh copy of the good bytes in one way, and open must then refuse the
  // file with an error starting "Indexdatei".
  const std::vector<Case> cases = {
      {"empty file", [](QByteArray& b) { b.clear(); }},
      {"cut short", [](QByteArray& b) { b.truncate(b.size() - 700); }},
      {"only a header", [](QByteArray& b) { b.truncate(1024); }},
      {"signature", [&](QByteArray& b) { b[ntx ? 0 : 14] = ntx ? 0x42 : 0; }},
      {"root behind the end", [&](QByteArray& b) { b[rootField + 3] = 0x40; }},
      {"root unaligned", [&](QByteArray& b) { b[rootField] = static_cast<char>(b[rootField] + 1); }},
      {"key length", [&](QByteArray& b) { b[ntx ? 14 : 1536 + 12] = static_cast<char>(0xF0); }},
      {"page count", [&](QByteArray& b) { b[ntx ? 1024 : 2560 + 2] = 0x7F; }},
      {"zeroed page", [&](QByteArray& b) { std::fill(b.begin() + 3072, b.begin() + 3584, '\0'); }},
      {"interior root emptied", [&](QByteArray& b) {
         // The root offset is read from three little-endian bytes at rootField. Writing 0x40 into
         // the fourth byte (at rootField + 3, as above) puts the offset at 0x40000000 or higher,
         // beyond the file's end.
         const qsizetype root = static_cast<unsigned char>(b[rootField]) | (static_cast<unsigned char>(b[rootField + 1]) << 8) |
                                (static_cast<unsigned char>(b[rootField + 2]) << 16);
         // Zeroes two bytes at the start of the root page, or from byte 2 of the page for CDX.
         b[root + (ntx ? 0 : 2)] = 0;
         b[root + (ntx ? 1 : 3)] = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bad = good;
    c.spoil(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    f.close();
    QString error;
    auto t = TagFile::open(path(), GetParam(), &error);
    EXPECT_FALSE(t);
    EXPECT_TRUE(error.startsWith("Indexdatei")) << error.toStdString();
  }
  // A missing file gives a different error text from a damaged one.
  QFile::remove(path());
  QString error;
  EXPECT_FALSE(TagFile::open(path(), GetParam(), &error));
  EXPECT_TRUE(error.contains("nicht vorhanden")) << error.toStdString();
}

TEST_P(TagFileTest, RandomDamageNeverCrashesOrLoops) {
  Model model;
  for (quint32 r = 1; r <= 1500; ++r) model.insert({pad(QByteArray::number(r % 300), 12), r});
  ASSERT_TRUE(build("NAME", model));
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    QByteArray bad = good;
    // Each round overwrites 1 + round % 8 bytes, that is one to eight, at random places with
    // random values.
    for (int k = 0; k < 1 + round % 8; ++k) bad[static_cast<qsizetype>(rng() % bad.size())] = static_cast<char>(rng());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    f.close();
    // A file that opens must survive verify, walks both ways, an insert and a remove. Only
    // verify's result is checked; the others must simply return.
    auto t = TagFile::open(path(), GetParam(), nullptr);
    if (!t) continue;
    QString error;
    EXPECT_TRUE(t->verify(&error));
    walkForward(*t);
    walkBackward(*t);
    t->insert(pad("NEU", 12), 5000);
    t->remove(pad("17", 12), 17);
  }
}

// A forward walk that reads ahead meets the entries next() meets, from the
// top and from a seek; an entry this object adds behind the cursor is met at
// once, one another open adds far ahead when the walk gets there.
TEST_P(TagFileTest, AWalkReadingAheadMeetsWhatNextMeets) {
  Model model;
  for (quint32 r = 1; r <= 4000; ++r) model.insert({pad(QByteArray::number(r % 900), 12), r});
  auto t = build("NAME", model);
  ASSERT_TRUE(t);
  // Collects entries through nextAhead() until it returns 0, capped at 100,000 entries so a
  // damaged walk cannot hang the test.
  auto ahead = [&](quint32 r) {
    std::vector<std::pair<QByteArray, quint32>> out;
    for (; r != 0 && out.size() < 100000; r = t->nextAhead()) out.emplace_back(t->currentKey(), r);
    return out;
  };
  const auto all = walkForward(*t);
  // Starting from first(), reading ahead must meet exactly the entries that next() meets.
  EXPECT_EQ(ahead(t->first()), all);
  EXPECT_TRUE(t->errorText().isEmpty());
  const quint32 from = t->seek("5", true);
  const auto tail = ahead(from);
  ASSERT_FALSE(tail.empty());
  // From a prefix seek, the read-ahead walk must equal the tail of the full walk, starting at the
  // entry the seek found.
  const std::vector<std::pair<QByteArray, quint32>> rest(std::find(all.begin(), all.end(), tail.front()), all.end());
  EXPECT_EQ(tail, rest);

  QString error;
  auto other = TagFile::open(path(), GetParam(), &error);
  ASSERT_TRUE(other) << error.toStdString();
  std::vector<quint32> met;
  quint32 r = t->first();
  // first() plus 20 nextAhead() calls means 21 entries have already been met.
  for (int i = 0; i < 20; ++i) r = t->nextAhead();
  const QByteArray here = t->currentKey();
  // Record 9001 is higher than every record in the model, so under the current key it sorts among
  // that key's ties after the entries already met.
  ASSERT_TRUE(t->insert(here, 9001));                // behind the cursor, by this object
  ASSERT_TRUE(other->insert(pad("ZZZ", 12), 9002));  // far ahead, by another open
  for (r = t->nextAhead(); r != 0; r = t->nextAhead()) met.push_back(r);
  EXPECT_NE(std::find(met.begin(), met.end(), 9001u), met.end());
  EXPECT_EQ(met.back(), 9002u);
  // The rest of the walk plus the 21 entries already met must equal all entries plus the two
  // inserted ones. "ZZZ" sorts after every numeric key, so 9002 comes last.
  EXPECT_EQ(met.size() + 21, all.size() + 2);
}

// Whatever passes the check on opening is sound wherever it is read: walked
// both ways without a fault, the same entries each way, as many as counted,
// and each found again by a seek. Damage goes into the pages of the tree.
TEST_P(TagFileTest, AFileThatPassesTheCheckReadsWithoutAFault) {
  Model model;
  for (quint32 r = 1; r <= 3000; ++r) model.insert({pad(QByteArray::number(r % 700), 12), r});
  ASSERT_TRUE(build("NAME", model));
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  // Damage starts at the first tree page, so the headers stay intact and more damaged files get
  // past open.
  const qsizetype tree = GetParam() == TagFormat::Ntx ? 1024 : 2560;
  std::mt19937 rng(23);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    QByteArray bad = good;
    // Each round overwrites 1 + round % 4 bytes, that is one to four, somewhere in the tree pages.
    for (int k = 0; k < 1 + round % 4; ++k)
      bad[tree + static_cast<qsizetype>(rng() % (bad.size() - tree))] = static_cast<char>(rng());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bad);
    f.close();
    auto t = TagFile::open(path(), GetParam(), nullptr);
    if (!t) continue;
    ++opened;
    SCOPED_TRACE(round);
    const auto forward = walkForward(*t);
    EXPECT_TRUE(t->errorText().isEmpty()) << t->errorText().toStdString();
    EXPECT_EQ(walkBackward(*t), forward);
    EXPECT_TRUE(t->errorText().isEmpty()) << t->errorText().toStdString();
    EXPECT_EQ(t->count(), static_cast<qint64>(forward.size()));
    // Checks every 97th entry, so a few dozen seeks cover the whole file.
    for (size_t i = 0; i < forward.size(); i += 97) {
      t->seek(forward[i].first, false);
      EXPECT_TRUE(t->found());
    }
  }
  // Requires that at least one damaged file opened, so the checks above actually ran.
  EXPECT_GT(opened, 0);  // some damage (inside key bytes) leaves a sound tree
}

// Keys in one flat buffer (records 1..n, or record numbers beside them) make
// the file the entry list makes, for every key type and the unique flag.
TEST_P(TagFileTest, FlatKeysMakeTheFileTheEntryListMakes) {
  // implicitRecords uses records 1 to n with no record list; otherwise the records run from 6999
  // down, so the buffer carries them in recnos.
  struct Case {
    const char* expression;
    bool unique, implicitRecords;
  };
  const std::vector<Case> cases = {{"Upper(NAME)", false, true}, {"Upper(NAME)", true, false}, {"LANG", false, false},
                                   {"BETRAG", false, true},      {"DATUM", true, true},         {"KURZ", false, false}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const KeyExpression e = expr(c.expression);
    const int len = e.keyLength();
    std::vector<TagEntry> entries;
    for (quint32 r = 1; r <= 5000; ++r) {
      QByteArray k;
      // Numeric keys are (x - 2000) / 8 with two decimals, right-justified to the key width; for
      // example, x = 2004 gives "0.50". One date in seven is blank. For keys longer than 20 bytes
      // the text keys share a long common start.
      if (e.keyType() == 'N') k = QByteArray::number((static_cast<int>(rng() % 4000) - 2000) / 8.0, 'f', 2).rightJustified(len);
      else if (e.keyType() == 'D') k = rng() % 7 ? QByteArray::number(19900101 + rng() % 300000) : QByteArray(8, ' ');
      else k = pad((len > 20 ? QByteArray("GEMEINSAMER ANFANG ") : QByteArray()) + "K" + QByteArray::number(rng() % 700) + (rng() % 2 ? "\x8E" : ""), len);
      entries.push_back({k, c.implicitRecords ? r : 7000 - r});
    }
    // Repeating entries[10] gives 5001 entries. Since record and key repeat together, they count
    // once, and a non-unique tag still holds 5000 entries.
    if (!c.implicitRecords) entries.push_back(entries[10]);  // the same entry twice counts once
    FlatKeys flat;
    flat.count = static_cast<qint64>(entries.size());
    // The buffer holds count keys of exactly len bytes each, back to back.
    flat.data.reset(new char[entries.size() * static_cast<size_t>(len)]);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::memcpy(flat.data.get() + i * static_cast<size_t>(len), entries[i].key.constData(), static_cast<size_t>(len));
      if (!c.implicitRecords) flat.recnos.push_back(entries[i].recno);
    }
    QString error;
    auto fromList = TagFile::build(path("LISTE"), GetParam(), "INTEST", e, entries, c.unique, {}, &error);
    ASSERT_TRUE(fromList) << error.toStdString();
    // The flat overload takes no progress callback and takes ownership of the buffer.
    auto fromFlat = TagFile::build(path("FLACH"), GetParam(), "INTEST", e, std::move(flat), c.unique, &error);
    ASSERT_TRUE(fromFlat) << error.toStdString();
    QFile a(path("LISTE")), b(path("FLACH"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Both builds must write the same file byte for byte.
    EXPECT_TRUE(a.readAll() == b.readAll()) << "the files differ";
    EXPECT_TRUE(fromFlat->verify(&error)) << error.toStdString();
    const qint64 n = fromFlat->count();
    EXPECT_EQ(n, static_cast<qint64>(walkForward(*fromFlat).size()));
    if (!c.unique) {
      EXPECT_EQ(n, 5000);
    }
  }
}

TEST_P(TagFileTest, APreparedFileReplacesTheOldOneOnlyWhenCommitted) {
  Model model = {{pad("ALT", 12), 1}};
  ASSERT_TRUE(build("NAME", model));
  // The two 12-byte keys "NEU" and "NEUER" get the implicit records 1 and 2.
  auto prepare = [&] {
    FlatKeys keys;
    keys.count = 2;
    keys.data.reset(new char[24]);
    std::memcpy(keys.data.get(), "NEU         NEUER       ", 24);
    return PreparedTagFile::prepare(path(), GetParam(), "INTEST", expr("NAME"), std::move(keys), false);
  };
  // Hidden files are listed too, so a prepared file is counted even when its name is hidden.
  auto files = [&] { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); };
  const QStringList before = files();
  {
    PreparedTagFile p = prepare();
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    EXPECT_EQ(files().size(), before.size() + 1) << "written beside the old file";
  }
  // Destroying the prepared file without committing it removes the file it wrote, leaving the
  // directory as it was.
  EXPECT_EQ(files(), before) << "dropped without commit: removed";
  QString error;
  auto old = TagFile::open(path(), GetParam(), &error);
  ASSERT_TRUE(old) << error.toStdString();
  expectContent(*old, model);

  PreparedTagFile p = prepare();
  // commit puts the new file in place of the old one and returns it as an open tag.
  auto t = p.commit(&error);
  ASSERT_TRUE(t) << error.toStdString();
  EXPECT_EQ(files(), before);
  expectContent(*t, {{pad("NEU", 12), 1}, {pad("NEUER", 12), 2}});
  // old was opened before the commit and now reads the new content.
  EXPECT_EQ(old->first(), 1u) << "an open tag follows the file renamed over it";
  EXPECT_EQ(old->next(), 2u);

  // A count of 3 with no key data must make prepare fail, and a failed prepare cannot be
  // committed.
  FlatKeys none;
  none.count = 3;  // keys missing
  PreparedTagFile bad = PreparedTagFile::prepare(path(), GetParam(), "INTEST", expr("NAME"), std::move(none), false);
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().isEmpty());
  EXPECT_FALSE(bad.commit(&error));
}

// The searches read the entries where they stand on the pages; over decoded
// nodes (as changes read them) they must answer the same, with the memory
// of a tag as usual and with so little that every step reads its pages
// again. Short and long keys (a long key fills a leaf with a few entries),
// ties, keys in front of and behind all, and changes between the steps.
TEST_P(TagFileTest, SearchesOverPagesAnswerWhatDecodedNodesAnswer) {
  // The destructor restores the process-wide read mode and tag memory to their defaults, even when
  // an ASSERT ends the test early, so later tests are not affected.
  struct Restore {
    ~Restore() {
      setTagReadsDecoded(false);
      setTagMemory(0, 0);
    }
  } restore;
  // Cases cover 12-byte and 50-byte keys under several pairs of memory limits for pages and nodes.
  // 1 and 1 leave so little memory that each step reads its pages again.
  struct Case {
    const char* expression;
    int width;
    qint64 pageBytes, nodeBytes;
  } cases[] = {{"NAME", 12, 0, 0}, {"NAME", 12, 1, 1}, {"LANG", 50, 0, 0}, {"LANG", 50, 1, 1}, {"LANG", 50, 8192, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + " " + std::to_string(c.pageBytes) + " bytes of pages");
    Model model;
    std::mt19937 seed(11);
    // The model holds the keys K0 to K699, while the script below seeks K0 to K759, so some seeks
    // miss.
    for (quint32 r = 1; r <= 3000; ++r) model.insert({pad("K" + QByteArray::number(seed() % 700), c.width), r});
    // One script of steps on a tag; each step's answer: record, key, found.
    auto run = [&](bool decoded, qint64 pageBytes, qint64 nodeBytes, const char* name) {
      setTagMemory(pageBytes, nodeBytes);
      auto t = build(c.expression, model, false, name);
      setTagReadsDecoded(decoded);
      std::vector<std::tuple<quint32, QByteArray, bool>> out;
      // Record 0 means there is no current entry, so an empty key is noted instead of reading
      // currentKey().
      auto note = [&](quint32 r) { out.emplace_back(r, r ? t->currentKey() : QByteArray(), t->found()); };
      std::mt19937 rng(5);
      quint32 nextRec = 5000;
      for (int step = 0; step < 1500 && t; ++step) {
        const QByteArray key = "K" + QByteArray::number(rng() % 760);
        switch (rng() % 8) {
          case 0: note(t->seek(key, true)); break;
          case 1: note(t->seek(pad(key, c.width), false)); break;
          case 2:
            note(t->seek(key, true));
            for (int i = 0; i < 40; ++i) note(t->nextAhead());
            break;
          case 3:
            note(t->seek(key, true));
            for (int i = 0; i < 6; ++i) note(t->next());
            for (int i = 0; i < 9; ++i) note(t->prev());
            break;
          case 4: note(rng() % 2 ? t->first() : t->last()); break;
          // "A" sorts before and "Z" after every "K" key, so this steps off both ends of the tag.
          case 5: note(t->seek(rng() % 2 ? QByteArray("A") : QByteArray("Z"), true)); note(t->prev()); note(t->next()); break;
          // Notes the insert's result as 1 for success and 0 for failure.
          case 6: note(t->insert(pad(key, c.width), nextRec++) ? 1 : 0); break;
          default: {
            // Removes the entry the seek landed on, noting its record, or 0 when the seek ran past
            // the end or the remove failed.
            const quint32 r = t->seek(key, true);
            note(r && t->remove(t->currentKey(), r) ? r : 0);
          }
        }
      }
      EXPECT_EQ(walkForward(*t), walkBackward(*t));
      // Page reads are switched back on before returning, so the next run starts from them.
      setTagReadsDecoded(false);
      return out;
    };
    const auto decoded = run(true, 0, 0, "DECODED");
    const auto pages = run(false, c.pageBytes, c.nodeBytes, "PAGES");
    ASSERT_EQ(pages.size(), decoded.size());
    // Every step must answer the same record, key and found flag in both runs.
    for (size_t i = 0; i < pages.size(); ++i) ASSERT_EQ(pages[i], decoded[i]) << "step " << i;
  }
}

// The name generator adds "Ntx" or "Cdx" to each test name.
INSTANTIATE_TEST_SUITE_P(Formats, TagFileTest, ::testing::Values(TagFormat::Ntx, TagFormat::Cdx),
                         [](const auto& info) { return info.param == TagFormat::Ntx ? std::string("Ntx") : std::string("Cdx"); });

} // namespace
} // namespace qv::xbase
