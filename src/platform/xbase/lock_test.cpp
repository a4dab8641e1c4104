// Locks and open modes between processes: a helper program holds an open or
// a lock while this process tries; eight processes count under record locks.
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace qv::xbase;

namespace {

using Helper = qv::xbase::testkit::HelperProcess;

class ProcessLocks : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString dbf;
  QString drv() const { return GetParam() == Driver::Ntx ? "NTX" : "CDX"; }
  void SetUp() override {
    dbf = dir.filePath("TAB.DBF");
    ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 10, 0}, {"WERT", 'N', 8, 0}}, GetParam()));
    auto t = Table::open(dbf, OpenOptions{GetParam(), true, false});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->appendBlank());
    t->goTo(2);
    ASSERT_TRUE(t->putNumber("WERT", 0));
  }
  std::shared_ptr<Table> openShared() { return Table::open(dbf, OpenOptions{GetParam(), false, false}); }
};

TEST_P(ProcessLocks, ExclusiveOpenFailsWhileAnotherProcessHasTheTableOpen) {
  {
    Helper other({"hold-open", dbf, drv(), "shared"});
    ASSERT_EQ(other.firstLine(), "ready");
    QString err;
    EXPECT_FALSE(Table::open(dbf, OpenOptions{GetParam(), true, false}, &err));
    EXPECT_TRUE(err.contains("exklusiv")) << err.toStdString();
    EXPECT_TRUE(openShared()) << "shared opens go together";
  }
  EXPECT_TRUE(Table::open(dbf, OpenOptions{GetParam(), true, false}));
}

TEST_P(ProcessLocks, AnyOpenFailsWhileAnotherProcessHasTheTableExclusively) {
  {
    Helper other({"hold-open", dbf, drv(), "exclusive"});
    ASSERT_EQ(other.firstLine(), "ready");
    EXPECT_FALSE(openShared());
    EXPECT_FALSE(Table::open(dbf, OpenOptions{GetParam(), true, false}));
    // And the helper cannot get it exclusively while we hold it shared.
  }
  auto mine = openShared();
  ASSERT_TRUE(mine);
  Helper other({"hold-open", dbf, drv(), "exclusive"});
  EXPECT_TRUE(other.firstLine().startsWith("failed:"));
}

TEST_P(ProcessLocks, RecordAndFileLocksOfAnotherProcessAreRespected) {
  auto t = openShared();
  ASSERT_TRUE(t);
  {
    Helper other({"hold-record", dbf, drv(), "2"});
    ASSERT_EQ(other.firstLine(), "ready");
    EXPECT_FALSE(t->lockRecord(2));
    EXPECT_FALSE(t->lockFile());
    EXPECT_TRUE(t->lockRecord(1));
    EXPECT_TRUE(t->lockRecord(3));
    t->unlock();
  }
  EXPECT_TRUE(t->lockRecord(2));
  t->unlock();
  {
    Helper other({"hold-file", dbf, drv()});
    ASSERT_EQ(other.firstLine(), "ready");
    EXPECT_FALSE(t->lockRecord(1));
    EXPECT_FALSE(t->appendBlank());
  }
  EXPECT_TRUE(t->lockFile());
}

TEST_P(ProcessLocks, EightProcessesCountingUnderRecordLocksLoseNothing) {
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < 8; ++i) helpers.push_back(std::make_unique<Helper>(QStringList{"increment", dbf, drv(), "2", "WERT", "500"}));
  for (auto& h : helpers) EXPECT_EQ(h->firstLine(120000), "done");
  helpers.clear();
  auto t = openShared();
  t->goTo(2);
  EXPECT_DOUBLE_EQ(t->getNumber("WERT"), 4000);
}

TEST_P(ProcessLocks, ConcurrentAppendsAreAllCounted) {
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < 4; ++i)
    helpers.push_back(std::make_unique<Helper>(QStringList{"append", dbf, drv(), "150", "NAME", QString("P%1").arg(i)}));
  for (auto& h : helpers) EXPECT_EQ(h->firstLine(120000), "done");
  helpers.clear();
  auto t = openShared();
  ASSERT_EQ(t->recCount(), 3u + 600u);
  int perHelper[4] = {0, 0, 0, 0};
  for (t->goTo(4); !t->eof(); t->skip()) {
    const QString n = t->getString("NAME").trimmed();
    ASSERT_TRUE(n.startsWith('P')) << "record " << t->recNo() << " was left blank";
    ++perHelper[n.mid(1).toInt()];
  }
  for (int c : perHelper) EXPECT_EQ(c, 150);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ProcessLocks, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

} // namespace
