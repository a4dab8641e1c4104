// A full disk under the table layer (its growth budget for tests): an append
// that cannot be written whole leaves no record, no bytes past the count and
// no key behind; a pack whose table or tags cannot be written leaves the old
// table with its old tags; the messages name the full disk.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tagfile.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::xbase;

namespace {

class DiskFull : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString path;
  const QStringList tags{"INNAME", "INAVNR"};

  void SetUp() override {
    path = dir.path() + "/";
    ASSERT_TRUE(Table::create(path + "T", {{"NAME", 'C', 40, 0}, {"AVNR", 'C', 12, 0}, {"N", 'N', 6, 0}}, GetParam()));
    auto t = open();
    ASSERT_TRUE(t->createTag(path + "INNAME", "UPPER(NAME)"));
    ASSERT_TRUE(t->createTag(path + "INAVNR", "AVNR"));
    for (int i = 1; i <= 20; ++i) ASSERT_TRUE(append(*t, i));
  }
  void TearDown() override {
    detail::setGrowthBudgetForTests(-1);
    detail::setWriteErrorsForTests(-1);
    detail::setWriteLimitForTests(-1);
  }

  std::shared_ptr<Table> open(bool exclusive = true) {
    auto t = Table::open(path + "T", OpenOptions{GetParam(), exclusive, false});
    if (t)
      for (const QString& tag : tags) t->openTag(path + tag);
    return t;
  }
  static QString nameOf(int i) { return QStringLiteral("Prüfling %1 mit einem langen Namen").arg(i, 5, 10, QChar(u'0')); }
  static bool append(Table& t, int i) {
    return t.appendWith([i](Table& r) {
      r.putString("NAME", nameOf(i));
      r.putString("AVNR", QString::number(100000 + i));
      r.putNumber("N", i);
      return true;
    });
  }
  QMap<QString, QByteArray> files() const { return test::snapshotTree(path); }
  // The table holds exactly count records, nothing past them, and every tag lists each once.
  void expectWhole(quint32 count) {
    auto t = open(false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->recCount(), count);
    const QByteArray dbf = test::readFile(path + "T.DBF");
    const qint64 headerLength = qFromLittleEndian<quint16>(dbf.constData() + 8);
    EXPECT_EQ(dbf.size(), headerLength + qint64(count) * t->recordLength() + 1) << "no bytes past the count";
    EXPECT_EQ(dbf.back(), '\x1a');
    for (const QString& tag : tags) {
      ASSERT_TRUE(t->setOrder(tag));
      QList<quint32> seen;
      for (t->goTop(); !t->eof(); t->skip()) seen << t->recNo();
      std::sort(seen.begin(), seen.end());
      QList<quint32> all;
      for (quint32 r = 1; r <= count; ++r) all << r;
      EXPECT_EQ(seen, all) << tag.toStdString();
    }
    for (quint32 r = 1; r <= count; ++r) {
      t->goTo(r);
      EXPECT_FALSE(t->getString("NAME").trimmed().isEmpty()) << "no empty record, " << r;
    }
  }
  // Every entry of every tag file, read with the tag reader alone, holds the
  // key of the record it names: the record's number N written into its
  // AVNR (100000 + N) and its NAME (five digits), so the keys are known
  // without the key expressions.
  void expectEntriesNameTheirRecords(quint32 count) {
    auto t = open(false);
    ASSERT_TRUE(t);
    const TagFormat format = GetParam() == Driver::Ntx ? TagFormat::Ntx : TagFormat::Cdx;
    for (const QString& tag : tags) {
      const QStringList found = QDir(path).entryList({tag + ".*"}, QDir::Files);
      ASSERT_EQ(found.size(), 1) << tag.toStdString();
      QString err;
      auto file = TagFile::open(path + found.first(), format, &err);
      ASSERT_TRUE(file) << err.toStdString();
      qint64 entries = 0;
      for (quint32 r = file->first(); r != 0; r = file->next(), ++entries) {
        ASSERT_LE(r, count);
        ASSERT_TRUE(t->goTo(r));
        const int n = int(t->getNumber("N"));
        const QByteArray key = file->currentKey();
        if (tag == "INAVNR")
          EXPECT_EQ(key.trimmed(), QByteArray::number(100000 + n)) << "record " << r;
        else
          EXPECT_TRUE(key.contains(QByteArray(" ") + QString("%1").arg(n, 5, 10, QChar(u'0')).toLatin1() + " "))
              << "record " << r << " key " << key.toStdString();
      }
      EXPECT_EQ(entries, qint64(count)) << tag.toStdString();
    }
  }
};

TEST_P(DiskFull, AnAppendThatCannotBeWrittenWholeLeavesNothingBehind) {
  auto t = open();
  const int len = t->recordLength();
  quint32 count = 20;
  int refusedByTag = 0, refusedByRecord = 0;
  // Room for part of a record, for a record but no new tag page, then plenty.
  for (int i = 21; i <= 400 && (refusedByTag == 0 || i < 60); ++i) {
    const qint64 room = i % 7 == 0 ? len / 2 : len;
    detail::setGrowthBudgetForTests(room);
    const bool ok = append(*t, i);
    detail::setGrowthBudgetForTests(-1);
    if (ok) {
      ++count;
    } else {
      EXPECT_TRUE(t->lastError().contains("der Datenträger ist voll")) << t->lastError().toStdString();
      (t->lastError().contains("Index") ? refusedByTag : refusedByRecord)++;
      t->close();
      expectWhole(count);
      t = open();
    }
  }
  EXPECT_GT(refusedByRecord, 0);
  EXPECT_GT(refusedByTag, 0) << "a tag needed a new page at some append";
  t->close();
  expectWhole(count);
}

// A fault planted in each tag's insert at each of its steps: the record is
// taken back out of the table and every tag it reached, the append answers
// false with a German reason. A different record appended next takes the
// failed one's record number: no tag may then hold the failed record's key,
// and every entry of every tag holds the key of the record it names (a tag
// whose entry was not taken back would name the new record with the old key).
TEST_P(DiskFull, AnAppendFailingAtAnyStepOfItsTagsLeavesTableAndTagsWhole) {
  struct Fault {
    const char* what;
    TagFaultStep step;
    TagFault fault;
    const char* says;
  } faults[] = {
      {"memory before the tag's lock", TagFaultStep::Lock, TagFault::OutOfMemory, "Arbeitsspeicher"},
      {"memory with the lock held", TagFaultStep::Change, TagFault::OutOfMemory, "Arbeitsspeicher"},
      {"memory after the entry is in", TagFaultStep::Written, TagFault::OutOfMemory, "Arbeitsspeicher"},
      {"a write error before the change", TagFaultStep::Change, TagFault::WriteError, "geschrieben"},
      {"a write error after the entry is in", TagFaultStep::Written, TagFault::WriteError, "geschrieben"},
      {"a refused lock", TagFaultStep::Lock, TagFault::LockRefused, "gesperrt"},
  };
  quint32 count = 20;
  int i = 21;
  for (const Fault& f : faults) {
    for (int tag = 0; tag < int(tags.size()); ++tag) {
      SCOPED_TRACE(std::string(f.what) + ", tag " + tags[tag].toStdString());
      for (const bool shared : {false, true}) {
        auto t = open(!shared);
        ASSERT_TRUE(t);
        const int failed = i++;
        setTagInsertFaultForTests(tag, f.step, f.fault);
        bool ok = true;
        EXPECT_NO_THROW(ok = append(*t, failed));
        setTagInsertFaultForTests(-1, TagFaultStep::Lock, TagFault::WriteError);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(t->lastError().contains(QString::fromUtf8(f.says))) << t->lastError().toStdString();
        EXPECT_EQ(t->recCount(), count);
        t->close();
        expectWhole(count);
        // A different record next: it gets the number the failed one had.
        t = open();
        const int other = 500 + i++;
        ASSERT_TRUE(append(*t, other));
        ++count;
        t->close();
        expectWhole(count);
        t = open(false);
        // The new record is found by both of its keys, the failed one by neither.
        ASSERT_TRUE(t->setOrder("INAVNR"));
        EXPECT_TRUE(t->seek(QString::number(100000 + other)) && t->recNo() == count);
        EXPECT_FALSE(t->seek(QString::number(100000 + failed)));
        EXPECT_FALSE(t->found());
        ASSERT_TRUE(t->setOrder("INNAME"));
        EXPECT_TRUE(t->seek(nameOf(other).toUpper()) && t->recNo() == count);
        EXPECT_FALSE(t->seek(nameOf(failed).toUpper()));
        EXPECT_FALSE(t->found());
        t->close();
        expectEntriesNameTheirRecords(count);
      }
    }
  }
}

// What the table file says of itself, read from its bytes alone: the record
// count, the header's length and the record's length of its header.
struct RawHeader {
  qint64 count = -1, headerLength = 0, recordLength = 0, size = 0;
};
RawHeader rawHeader(const QString& dbf) {
  const QByteArray b = test::readFile(dbf);
  RawHeader h;
  h.size = b.size();
  if (b.size() < 12) return h;
  h.count = qFromLittleEndian<quint32>(b.constData() + 4);
  h.headerLength = qFromLittleEndian<quint16>(b.constData() + 8);
  h.recordLength = qFromLittleEndian<quint16>(b.constData() + 10);
  return h;
}

// An append that meets write errors at any of its writes takes itself back;
// whatever of the take-back fails too, the header never counts a record the
// file does not hold: the table opens, and its size is the header, the
// records it counts and the end mark. The kinds of error: one failing write;
// every write from there on failing (the take-back's too, while the file can
// still be cut short); both once more with errors told only after the bytes
// reached the disk. Expected by hand: the new record stays only where the
// header's new count reached the disk and cannot be put back (every later
// write failing, the failure at a tag's write), and then it stands whole.
TEST_P(DiskFull, AnAppendTakenBackAfterWriteErrorsInPlaceLeavesTheCountTheFileHolds) {
  const auto start = files();
  const auto restore = [&] {
    for (auto it = start.cbegin(); it != start.cend(); ++it) test::writeFile(path + it.key(), it.value());
  };
  // Hand count: a header of 32 bytes, 32 per field and its end byte; a record
  // of the deleted mark and its fields (NAME 40, AVNR 12, N 6).
  const qint64 headerLength = 32 + 3 * 32 + 1, recordLength = 1 + 40 + 12 + 6;
  {
    const RawHeader h = rawHeader(path + "T.DBF");
    ASSERT_EQ(h.headerLength, headerLength);
    ASSERT_EQ(h.recordLength, recordLength);
    ASSERT_EQ(h.count, 20);
    ASSERT_EQ(h.size, headerLength + 20 * recordLength + 1);
  }
  // The writes of one append: the record, the count, then the tags' pages.
  const qint64 total = [&] {
    auto t = open();
    detail::setWriteLimitForTests(1 << 30);
    EXPECT_TRUE(append(*t, 21));
    const qint64 n = detail::writesForTests();
    detail::setWriteLimitForTests(-1);
    return n;
  }();
  ASSERT_GE(total, 4) << "the record, the count and at least a page of each tag";
  const struct Kind {
    const char* what;
    qint64 count;  // failing writes (-1: every one from there on)
    bool landed;
  } kinds[] = {
      {"one write fails", 1, false},
      {"every write from there on fails", -1, false},
      {"one write fails after its bytes landed", 1, true},
      {"every write from there on fails after its bytes landed", -1, true},
  };
  int kept = 0;
  for (const Kind& kind : kinds) {
    for (qint64 k = 0; k < total; ++k) {
      SCOPED_TRACE(std::string(kind.what) + ", failing from write " + std::to_string(k + 1) + " of " + std::to_string(total));
      restore();
      bool ok = true;
      QString error;
      {
        auto t = open();
        ASSERT_TRUE(t);
        detail::setWriteErrorsForTests(k, kind.count, kind.landed);
        ok = append(*t, 21);
        detail::setWriteErrorsForTests(-1);
        error = t->lastError();
      }
      EXPECT_FALSE(ok);
      // Write 1 is the record, write 2 the count; from write 3 on the count
      // stands on the disk, and with every later write failing unlanded it
      // cannot be put back.
      const qint64 expected = (kind.count < 0 && !kind.landed && k >= 2) ? 21 : 20;
      const RawHeader h = rawHeader(path + "T.DBF");
      EXPECT_EQ(h.count, expected) << error.toStdString();
      EXPECT_EQ(h.size, headerLength + expected * recordLength + 1);
      QString why;
      auto t = Table::open(path + "T", OpenOptions{GetParam(), true, false}, &why);
      ASSERT_TRUE(t) << why.toStdString();
      EXPECT_EQ(t->recCount(), quint32(expected));
      if (expected == 21) {
        ++kept;
        EXPECT_TRUE(error.contains("konnte nicht zurückgenommen werden")) << error.toStdString();
        EXPECT_TRUE(error.contains("als Satz 21")) << error.toStdString();
        ASSERT_TRUE(t->goTo(21));
        EXPECT_EQ(t->getString("NAME").trimmed(), nameOf(21)) << "the record stands whole";
        EXPECT_EQ(t->getString("AVNR").trimmed(), "100021");
      }
    }
  }
  EXPECT_EQ(kept, total - 2);
  // Stopped after each write (a killed program takes nothing back): the table
  // opens, the header counts 20 or 21 records and the file holds them.
  for (qint64 k = 0; k < total; ++k) {
    SCOPED_TRACE("stopped after write " + std::to_string(k));
    restore();
    {
      auto t = open();
      detail::setWriteLimitForTests(k);
      EXPECT_FALSE(append(*t, 21));
      detail::setWriteLimitForTests(-1);
    }
    const RawHeader h = rawHeader(path + "T.DBF");
    const qint64 expected = k >= 2 ? 21 : 20;  // the count reached the disk with write 2
    EXPECT_EQ(h.count, expected);
    // Stopped after the record alone, its bytes stand past the count.
    EXPECT_EQ(h.size, headerLength + (k >= 1 ? 21 : 20) * recordLength + 1);
    QString why;
    auto t = Table::open(path + "T", OpenOptions{GetParam(), true, false}, &why);
    ASSERT_TRUE(t) << why.toStdString();
    EXPECT_EQ(t->recCount(), quint32(expected));
  }
}

// A memo text whose writes fail is taken back out of the memo file, its
// header's next free block included: however the take-back's own writes
// fare, the header never names a block past the file's end. By hand: the
// FoxPro header's next free block (bytes 0-3, big-endian) times its block
// size (bytes 6-7, big-endian) is the file's size after every memo append.
TEST(MemoTakeBack, TheNextFreeBlockNeverLiesPastTheFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/M";
  ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 10, 0}, {"NOTIZ", 'M', 10, 0}}, Driver::Cdx));
  const auto append = [&] {
    auto t = Table::open(path, OpenOptions{Driver::Cdx, true, false});
    return t && t->appendWith([](Table& r) { return r.putString("NAME", "A") && r.putString("NOTIZ", QString(700, u'x')); });
  };
  ASSERT_TRUE(append());
  const QString fpt = path + ".FPT";
  const QByteArray dbfStart = test::readFile(path + ".DBF"), fptStart = test::readFile(fpt);
  const auto nextFreeEnd = [](const QByteArray& b) {
    return qint64(qFromBigEndian<quint32>(b.constData())) * qFromBigEndian<quint16>(b.constData() + 6);
  };
  ASSERT_EQ(nextFreeEnd(fptStart), fptStart.size());
  detail::setWriteLimitForTests(1 << 30);
  ASSERT_TRUE(append());
  const qint64 total = detail::writesForTests();
  detail::setWriteLimitForTests(-1);
  for (const bool landed : {false, true}) {
    for (const qint64 count : {qint64(1), qint64(-1)}) {
      for (qint64 k = 0; k < total; ++k) {
        SCOPED_TRACE("failing from write " + std::to_string(k + 1) + (count < 0 ? " on" : " alone") + (landed ? ", landed" : ""));
        test::writeFile(path + ".DBF", dbfStart);
        test::writeFile(fpt, fptStart);
        detail::setWriteErrorsForTests(k, count, landed);
        EXPECT_FALSE(append());
        detail::setWriteErrorsForTests(-1);
        const QByteArray after = test::readFile(fpt);
        EXPECT_LE(nextFreeEnd(after), after.size());
        EXPECT_TRUE(Table::open(path, OpenOptions{Driver::Cdx, true, false}));
      }
    }
  }
}

TEST_P(DiskFull, APackThatCannotBeWrittenLeavesTheOldTableAndTags) {
  {
    auto t = open();
    for (quint32 r : {2u, 5u, 11u}) ASSERT_TRUE(t->goTo(r) && t->deleteRecord());
  }
  const auto before = files();
  auto t = Table::open(path + "T", OpenOptions{GetParam(), true, false});  // as the rebuild opens it: no tag open
  const qint64 tableBytes = before.value("T.DBF").size();
  for (qint64 room : {qint64(0), qint64(100), tableBytes / 2, tableBytes - 100, tableBytes + 200}) {
    SCOPED_TRACE(room);
    detail::setGrowthBudgetForTests(room);
    bool packed = true;
    const bool ok = t->packAndCreateTags({{path + "INNAME", "UPPER(NAME)"}, {path + "INAVNR", "AVNR"}}, {}, {}, &packed);
    detail::setGrowthBudgetForTests(-1);
    ASSERT_FALSE(ok) << "room " << room;
    EXPECT_FALSE(packed);
    EXPECT_TRUE(t->lastError().contains("der Datenträger ist voll")) << t->lastError().toStdString();
    EXPECT_EQ(files(), before) << "old table, old tags, nothing beside them";
  }
  ASSERT_TRUE(t->packAndCreateTags({{path + "INNAME", "UPPER(NAME)"}, {path + "INAVNR", "AVNR"}}));
  t->close();
  expectWhole(17);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DiskFull, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? std::string("Ntx") : std::string("Cdx"); });

} // namespace
