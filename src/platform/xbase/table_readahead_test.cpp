// Walks in a tag's order that read the records of the next entries together
// (setTagReadAhead) meet what the plain walk meets: the same records in the
// same order with the same bytes, deleted records hidden, from the top and
// from a seek, with writes on the way, through the kernel's read ring and
// without it (threads, and threads refused). The ring's reads against pread.
#include "platform/xbase/table.h"

#include "platform/base/threads.h"
#include "platform/xbase/batchread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

class TableReadAhead : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString dbf;
  static constexpr quint32 kRecords = 6000;

  // Records of about 2 KB (so that a block is read on several threads), a
  // period for every seventh, numbers that scatter the key order over the file,
  // every eleventh deleted.
  void SetUp() override { make(dir.path()); }
  void make(const QString& folder) {
    QDir().mkpath(folder);
    dbf = QDir(folder).filePath("PERS.DBF");
    QVector<FieldDef> fields = {{"JAHR", 'C', 6, 0}, {"PNR", 'C', 6, 0}, {"NAME", 'C', 30, 0}};
    for (int i = 0; i < 8; ++i) fields.append({QStringLiteral("F%1").arg(i), 'C', 250, 0});
    ASSERT_TRUE(Table::create(dbf, fields, GetParam()));
    auto t = Table::open(dbf, OpenOptions{GetParam(), true, false});
    ASSERT_TRUE(t);
    for (quint32 r = 1; r <= kRecords; ++r) {
      ASSERT_TRUE(t->appendWith([&](Table& n) {
        return n.putString("JAHR", r % 7 == 3 ? "2020SO" : "2019WI") &&
               n.putString("PNR", QString::number((r * 7919) % 100000)) &&
               n.putString("NAME", QStringLiteral("Name %1").arg(r)) &&
               n.putString("F7", QStringLiteral("Ende %1").arg(r));
      }));
      if (r % 11 == 5) {
        ASSERT_TRUE(t->deleteRecord());
      }
    }
    ASSERT_TRUE(t->createTag(QDir(folder).filePath("INNR"), "JAHR+PNR"));
  }
  std::shared_ptr<Table> open(bool exclusive, bool readAhead = false) {
    QString err;
    auto t = Table::open(dbf, OpenOptions{GetParam(), exclusive, false}, &err);
    EXPECT_TRUE(t) << err.toStdString();
    if (!t) return t;
    EXPECT_TRUE(t->openTag(QFileInfo(dbf).dir().filePath("INNR")));
    t->setDeletedFilter(true);
    t->setTagReadAhead(readAhead);
    return t;
  }
  // Every record met, with its bytes as the fields give them.
  struct Met {
    quint32 recno;
    QByteArray bytes;
    bool operator==(const Met&) const = default;
  };
  static Met met(const Table& t) {
    QByteArray b;
    for (int i = 0; i < t.fieldCount(); ++i) b += t.rawField(i);
    return {t.recNo(), b};
  }
  static std::vector<Met> fromTop(Table& t) {
    std::vector<Met> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(met(t));
    return out;
  }
  static std::vector<Met> period(Table& t, const QString& p) {
    std::vector<Met> out;
    if (t.seek(p))
      for (; !t.eof() && t.getString("JAHR") == p; t.skip()) out.push_back(met(t));
    return out;
  }
};

TEST_P(TableReadAhead, WalksMeetWhatThePlainWalkMeets) {
  auto plain = open(false);
  auto ahead = open(false, true);
  const auto all = fromTop(*plain);
  ASSERT_GT(all.size(), kRecords * 9 / 10 - 10);
  EXPECT_TRUE(fromTop(*ahead) == all);
  const auto some = period(*plain, "2020SO");
  ASSERT_GT(some.size(), 700u);
  EXPECT_TRUE(period(*ahead, "2020SO") == some);
  // Without the kernel's read ring the blocks are read side by side on
  // threads, and with every thread refused on the walk's own.
  {
    struct RingOff {
      RingOff() { detail::setPieceRingForTests(false); }
      ~RingOff() { detail::setPieceRingForTests(true); }
    } off;
    EXPECT_TRUE(fromTop(*ahead) == all);
    EXPECT_TRUE(period(*ahead, "2020SO") == some);
    // The walk from the top reaches blocks read in parts on threads; refused,
    // every part is read on the walk's own thread, none left to be read
    // record by record afterwards.
    const quint64 alone = detail::walkRecordsReadAloneForTests();
    qv::base::ThreadsRefusedAfter refuse(0);
    EXPECT_TRUE(fromTop(*ahead) == all);
    EXPECT_GT(refuse.refused(), 0) << "the walk read a block in parts";
    EXPECT_EQ(detail::walkRecordsReadAloneForTests(), alone) << "every refused part was read by the block read";
    EXPECT_TRUE(period(*ahead, "2020SO") == some);
  }
  // Back and forth: a step back reads its record afresh, the walk goes on.
  std::vector<quint32> plainSteps, aheadSteps;
  for (auto [t, steps] : {std::pair{plain.get(), &plainSteps}, std::pair{ahead.get(), &aheadSteps}}) {
    t->seek("2020SO");
    for (int i = 0; i < 600 && !t->eof(); ++i) {
      t->skip(i % 50 == 49 ? -3 : 1);
      steps->push_back(t->recNo());
    }
  }
  EXPECT_EQ(aheadSteps, plainSteps);
}

// A walk that writes the records it meets (here: moves each behind the end of
// its period) goes on as the plain walk goes on.
TEST_P(TableReadAhead, WritesOnTheWayGoAsInThePlainWalk) {
  std::vector<std::vector<Met>> walks;
  for (bool readAhead : {false, true}) {
    make(dir.filePath(readAhead ? "ahead" : "plain"));
    auto t = open(true, readAhead);
    std::vector<Met> out;
    ASSERT_TRUE(t->seek("2019WI"));
    for (int i = 0; !t->eof() && t->getString("JAHR") == "2019WI" && i < 3000; ++i, t->skip()) {
      out.push_back(met(*t));
      if (i % 3 == 0) {
        ASSERT_TRUE(t->putString("NAME", QStringLiteral("neu %1").arg(i)));
      }
      if (i % 5 == 0) {
        ASSERT_TRUE(t->putString("PNR", QStringLiteral("9%1").arg(i)));
      }
    }
    walks.push_back(out);
  }
  ASSERT_GT(walks[0].size(), 500u);
  EXPECT_TRUE(walks[1] == walks[0]);
}

// What another program writes into a record read ahead shows from the next
// block on; a lock on the record reads it as it is now, as before every write.
TEST_P(TableReadAhead, ALockReadsTheRecordAsItIsNow) {
  auto walker = open(false, true);
  auto other = open(false);
  ASSERT_TRUE(walker->seek("2020SO"));
  ASSERT_TRUE(walker->skip());  // the records of the next entries are read
  std::vector<quint32> ahead;
  {
    auto plain = open(false);
    plain->seek("2020SO");
    for (int i = 0; i < 3; ++i) plain->skip();
    ahead.push_back(plain->recNo());
  }
  other->goTo(ahead[0]);
  ASSERT_TRUE(other->lockRecord());
  ASSERT_TRUE(other->putString("NAME", "von anderen"));
  other->unlock();
  ASSERT_TRUE(walker->skip());
  ASSERT_TRUE(walker->skip());
  ASSERT_EQ(walker->recNo(), ahead[0]);
  EXPECT_EQ(walker->getString("NAME").trimmed(), QStringLiteral("Name %1").arg(ahead[0]));
  ASSERT_TRUE(walker->lockRecord());
  EXPECT_EQ(walker->getString("NAME").trimmed(), "von anderen");
  walker->unlock();
}

// Pieces at scattered places, some reaching past the end of the file or
// lying wholly behind it, read through the ring as pread reads them.
TEST(PieceRing, PiecesAreReadAsPreadReadsThem) {
  QTemporaryDir dir;
  QFile f(dir.filePath("bytes"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray content(300000, Qt::Uninitialized);
  for (int i = 0; i < content.size(); ++i) content[i] = char((i * 131) ^ (i >> 7));
  ASSERT_EQ(f.write(content), content.size());
  f.flush();
  const int fd = f.handle();
  std::vector<std::pair<qint64, qint32>> places;
  for (int i = 0; i < 700; ++i) places.emplace_back((qint64(i) * 7919 * 13) % 310000, 1 + (i * 37) % 3000);
  places.emplace_back(299990, 100);   // over the end
  places.emplace_back(400000, 50);    // behind it
  for (bool ring : {true, false}) {
    detail::setPieceRingForTests(ring);
    QByteArray into(qint64(places.size()) * 3000, '\0');
    std::vector<detail::Piece> pieces;
    for (size_t i = 0; i < places.size(); ++i) pieces.push_back({into.data() + qint64(i) * 3000, places[i].first, places[i].second});
    // Without the ring (not allowed here, or a kernel without it) the
    // caller reads piece by piece.
    if (!detail::readPieces(fd, pieces)) continue;
    EXPECT_TRUE(ring);
    for (size_t i = 0; i < places.size(); ++i) {
      const QByteArray want = content.mid(places[i].first, places[i].second);
      ASSERT_EQ(pieces[i].got, want.size()) << i;
      EXPECT_EQ(QByteArray(pieces[i].to, pieces[i].got), want) << i;
    }
  }
  detail::setPieceRingForTests(true);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableReadAhead, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? "Ntx" : "Cdx"; });

} // namespace
