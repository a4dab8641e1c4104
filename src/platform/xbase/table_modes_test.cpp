// Files of a table that are written beside the old ones and renamed over
// them (a table created anew, pack, tag builds) keep the mode and the group of
// the files they replace, so that colleagues of the group keep their access.
#include "platform/os/files.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::xbase;

namespace {

struct Access {
  mode_t mode = 0;
  gid_t group = 0;
  bool operator==(const Access& o) const { return mode == o.mode && group == o.group; }
};
std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << "mode " << std::oct << a.mode << std::dec << " group " << a.group;
}
Access accessOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {07777, gid_t(-1)};
  return {mode_t(st.st_mode & 07777), st.st_gid};
}
void give(const QString& path, const Access& a) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), a.mode), 0) << path.toStdString();
  if (::geteuid() == 0) { ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), a.group), 0); }
}

class TableModes : public ::testing::TestWithParam<Driver> {};

// A data folder shared by a group is used with the umask 002; a replaced
// file's mode is filtered by the umask.
struct Umask {
  explicit Umask(mode_t m) : previous(qv::os::setProcessUmask(m)) {}
  ~Umask() { qv::os::setProcessUmask(previous); }
  mode_t previous;
};

TEST_P(TableModes, ReplacedFilesKeepModeAndGroup) {
  const Umask umask(002);
  QTemporaryDir dir;
  const Driver driver = GetParam();
  const QString dbf = dir.filePath("DEVUDAZI.DBF");
  const QString memo = dir.filePath(GetParam() == Driver::Ntx ? "DEVUDAZI.DBT" : "DEVUDAZI.FPT");
  const QString tag = dir.filePath(GetParam() == Driver::Ntx ? "INNAME.NTX" : "INNAME.CDX");
  const QVector<FieldDef> fields = {{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
  // Only root may hand files to another group here; the modes are checked always.
  const Access shared {0660, ::geteuid() == 0 ? gid_t(1234) : ::getegid()};
  ASSERT_TRUE(Table::create(dbf, fields, driver));
  give(dbf, shared);
  give(memo, shared);
  ASSERT_TRUE(Table::create(dbf, fields, driver)) << "created anew over the old table";
  EXPECT_EQ(accessOf(dbf), shared);
  EXPECT_EQ(accessOf(memo), shared);

  auto t = Table::open(dbf, OpenOptions{driver, true, false});
  ASSERT_TRUE(t);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t->appendBlank());
    t->putString("NAME", QStringLiteral("Name %1").arg(i));
    t->putString("NOTIZ", QStringLiteral("Notiz %1").arg(i));
  }
  ASSERT_TRUE(t->createTag(tag, "UPPER(NAME)"));
  give(tag, shared);
  ASSERT_TRUE(t->createTag(tag, "UPPER(NAME)")) << "built anew over the old tag";
  EXPECT_EQ(accessOf(tag), shared);
  give(dbf, shared);
  give(memo, shared);
  ASSERT_TRUE(t->pack());
  EXPECT_EQ(accessOf(dbf), shared);
  EXPECT_EQ(accessOf(memo), shared);
  EXPECT_EQ(accessOf(tag), shared);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableModes, ::testing::Values(Driver::Ntx, Driver::Cdx));

} // namespace
