// A record changed through updateWith reaches the file in one write: stopped
// after any write of the change (as a killed program stops), the record holds
// its old values or its new ones, never a mixture; the tags follow the record.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "testsupport/testenv.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::xbase;

namespace {

class OneWrite : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString path;
  QMap<QString, QByteArray> start;

  void SetUp() override {
    path = dir.path() + "/";
    ASSERT_TRUE(Table::create(path + "T", {{"NAME", 'C', 20, 0}, {"G1", 'N', 6, 2}, {"PP", 'N', 6, 2}, {"NOTIZ", 'M', 10, 0}},
                              GetParam()));
    auto t = open();
    ASSERT_TRUE(t->createTag(path + "INNAME", "UPPER(NAME)"));
    for (int i = 1; i <= 5; ++i)
      ASSERT_TRUE(t->appendWith([i](Table& r) {
        return r.putString("NAME", QStringLiteral("Alt%1").arg(i)) && r.putNumber("G1", 10 * i) && r.putNumber("PP", i) &&
               r.putString("NOTIZ", QStringLiteral("Notiz alt %1").arg(i));
      }));
    t->close();
    start = test::snapshotTree(path);
  }
  void TearDown() override { detail::setWriteLimitForTests(-1); }

  void restore() {
    for (auto it = start.cbegin(); it != start.cend(); ++it) test::writeFile(path + it.key(), it.value());
  }
  std::shared_ptr<Table> open(bool exclusive = false) {
    auto t = Table::open(path + "T", OpenOptions{GetParam(), exclusive, false});
    if (t) t->openTag(path + "INNAME");
    return t;
  }
  // The change of a save: the key field, two numbers and the note of record 3.
  static bool change(Table& t) {
    if (!t.goTo(3) || !t.lockRecord()) return false;
    const bool ok = t.updateWith([](Table& r) {
      return r.putString("NAME", "Neu3") && r.putNumber("G1", 55) && r.putNumber("PP", 23.96) &&
             r.putString("NOTIZ", "Notiz neu");
    });
    t.unlock();
    return ok;
  }
};

TEST_P(OneWrite, StoppedAfterAnyWriteTheRecordIsOldOrNewWhole) {
  // An unstopped run: how many writes the change makes.
  const qint64 total = [&] {
    restore();
    detail::setWriteLimitForTests(1 << 30);
    auto t = open();
    EXPECT_TRUE(change(*t));
    return detail::writesForTests();
  }();
  ASSERT_GE(total, 2);
  int oldSeen = 0, newSeen = 0;
  for (qint64 n = 0; n <= total; ++n) {
    restore();
    {
      detail::setWriteLimitForTests(n);
      auto t = open();
      ASSERT_TRUE(t);
      const bool ok = change(*t);
      EXPECT_EQ(ok, n == total) << "after write " << n;
    }
    detail::setWriteLimitForTests(-1);
    auto t = open();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->goTo(3));
    const QString name = t->getString("NAME").trimmed();
    if (name == "Alt3") {
      ++oldSeen;
      EXPECT_DOUBLE_EQ(t->getNumber("G1"), 30) << "after write " << n;
      EXPECT_DOUBLE_EQ(t->getNumber("PP"), 3) << "after write " << n;
      EXPECT_EQ(t->getString("NOTIZ"), "Notiz alt 3") << "after write " << n;
    } else {
      ++newSeen;
      EXPECT_EQ(name, "Neu3") << "after write " << n;
      EXPECT_DOUBLE_EQ(t->getNumber("G1"), 55) << "after write " << n;
      EXPECT_DOUBLE_EQ(t->getNumber("PP"), 23.96) << "after write " << n;
      EXPECT_EQ(t->getString("NOTIZ"), "Notiz neu") << "after write " << n;
    }
    for (int r = 1; r <= 5; ++r) {  // the neighbours untouched
      if (r == 3) continue;
      ASSERT_TRUE(t->goTo(r));
      EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Alt%1").arg(r));
      EXPECT_EQ(t->getString("NOTIZ"), QStringLiteral("Notiz alt %1").arg(r));
    }
  }
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
}

TEST_P(OneWrite, TheTagsFollowTheRecordAndARefusedChangeWritesNothing) {
  {
    auto t = open();
    ASSERT_TRUE(change(*t));
    ASSERT_TRUE(t->setOrder("INNAME"));
    EXPECT_TRUE(t->seek("NEU3"));
    EXPECT_EQ(t->recNo(), 3u);
    EXPECT_FALSE(t->seek("ALT3"));
  }
  restore();
  auto t = open();
  ASSERT_TRUE(t->goTo(2));
  // Without the lock nothing is changed.
  EXPECT_FALSE(t->updateWith([](Table& r) { return r.putNumber("G1", 1); }));
  ASSERT_TRUE(t->lockRecord());
  // A change that fails midway (a number too wide) puts the record back and writes nothing.
  EXPECT_FALSE(t->updateWith([](Table& r) { return r.putString("NAME", "Halb") && r.putNumber("G1", 1e9); }));
  EXPECT_EQ(t->getString("NAME").trimmed(), "Alt2");
  // A change that leaves the record writes nothing either.
  EXPECT_FALSE(t->updateWith([](Table& r) { return r.putString("NAME", "Weg") && r.goTo(4); }));
  t->unlock();
  t->close();
  EXPECT_EQ(test::snapshotTree(path), start);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OneWrite, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? "Ntx" : "Cdx"; });

} // namespace
