// Files written beside a table, memo or tag file and renamed over it: the
// clean-up of those a stopped program left passes by every file that a writer
// still marks as its own, and every name not of the exact pattern.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv::xbase;

namespace {

QStringList besideFiles(const QString& folder) {
  QStringList out;
  for (const QString& f : QDir(folder).entryList(QDir::Files))
    if (detail::isBesideName(f)) out << f;
  return out;
}

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Rest");
}

} // namespace

TEST(BesideFiles, OnlyTheExactPatternOfTheNamedFilesGoes) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const struct {
    const char* name;
    bool goes;
  } cases[] = {
      {"DEVUDAZI.DBF.~0a1b2c", true},  {"devudazi.dbf.~ffffff", true},   {"DEVUDAZI.FPT.~000000", true},
      {"DEVUDAZI.DBF.~0A1B2C", false}, {"DEVUDAZI.DBF.~12345", false},   {"DEVUDAZI.DBF.~1234567", false},
      {"DEVUDAZI.DBF.~12345g", false}, {"DEVUDAZI.DBF.-123456", false},  {"KUNDEN.DBF.~0a1b2c", false},
      {"XDEVUDAZI.DBF.~0a1b2c", false}, {"DEVUDAZI.DBF", false},         {".~0a1b2c", false},
  };
  for (const auto& c : cases) touch(folder + c.name);
  const QStringList removed = removeLeftoverFiles(folder, {"DEVUDAZI.DBF", "DEVUDAZI.FPT"});
  for (const auto& c : cases) {
    EXPECT_EQ(removed.contains(c.name), c.goes) << c.name;
    EXPECT_EQ(QFile::exists(folder + c.name), !c.goes) << c.name;
  }
}

TEST(BesideFiles, AFileItsWriterStillHoldsStaysUntilTheWriterIsGone) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/DEVUDAZI.DBF";
  QString tmp;
  const int fd = detail::createBeside(target, 0644, &tmp);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(removeLeftoverFiles(dir.path(), {"DEVUDAZI.DBF"}).isEmpty());
  EXPECT_TRUE(QFile::exists(tmp));
  ::close(fd);  // as a killed writer's descriptors close
  EXPECT_EQ(removeLeftoverFiles(dir.path(), {"DEVUDAZI.DBF"}), QStringList{QFileInfo(tmp).fileName()});
  EXPECT_FALSE(QFile::exists(tmp));
}

// A clean-up that runs while the table layer writes beside (here from the
// writer's own progress step) leaves the file alone, and the write succeeds.
TEST(BesideFiles, ACleanUpDuringAPackOrARestructuringTakesNothingAway) {
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QVector<FieldDef> fields{{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
    ASSERT_TRUE(Table::create(folder + "DEVUDAZI", fields, driver));
    auto t = Table::open(folder + "DEVUDAZI", OpenOptions{driver, true, false});
    ASSERT_TRUE(t);
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", QString("Name %1").arg(i));
      t->putString("NOTIZ", QString("Notiz %1").arg(i));
      if (i % 5 == 0) t->deleteRecord();
    }
    QStringList seen;
    auto cleanUp = [&](qint64, qint64) {
      seen << besideFiles(folder);
      EXPECT_TRUE(removeLeftoverFiles(folder, {"DEVUDAZI.DBF", "INNAME" + tagExtension(driver), "TEMP.DBF"}).isEmpty());
      return true;
    };
    ASSERT_TRUE(t->packAndCreateTags({{folder + "INNAME", "UPPER(NAME)"}}, cleanUp)) << t->lastError().toStdString();
    EXPECT_FALSE(seen.isEmpty()) << "the pack wrote beside";
    EXPECT_EQ(t->recCount(), 16u);
    seen.clear();
    std::vector<quint32> order;
    for (quint32 r = 16; r >= 1; --r) order.push_back(r);
    ASSERT_TRUE(t->writeRestructured(folder + "TEMP.DBF", fields, order, cleanUp)) << t->lastError().toStdString();
    EXPECT_FALSE(seen.isEmpty()) << "the restructuring wrote beside";
    auto temp = Table::openWithMemo(folder + "TEMP.DBF", OpenOptions{driver, false, true}, t->memoPath());
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->recCount(), 16u);
    temp->goTo(1);
    EXPECT_EQ(temp->getString("NOTIZ"), "Notiz 19");
    EXPECT_EQ(besideFiles(folder), QStringList());
  }
}
