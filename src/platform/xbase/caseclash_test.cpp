// Two names in one folder that differ only in case (a Windows folder cannot
// hold them; on the share a colleague can put a plain file of his beside the
// real table): the lookup without regard to case opens neither and the
// message names both.
#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/xbase/table.h"
#include "testsupport/colleague.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace qv::xbase {
namespace {

TEST(CaseClash, TwoNamesDifferingOnlyInCaseOpenNeitherAndAreNamed) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/DATEN");
  ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/2024SO")));
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
  ASSERT_TRUE(test::shareFolder(data) && test::shareFolder(data + QStringLiteral("/2024SO")));
  os::setDataRootProvider([data] { return data; });
  const QString real = data + QStringLiteral("/2024SO/g22024so1.DBF");
  QString err;
  ASSERT_TRUE(Table::create(real, {{"NAME", 'C', 10, 0}}, Driver::Cdx, &err)) << err.toStdString();
  // Without a clash the table is found under any case.
  EXPECT_TRUE(Table::open(data + QStringLiteral("/2024SO/G22024SO1.DBF"), {Driver::Cdx, true, true}, &err))
      << err.toStdString();
  // The colleague's plain file under a name that sorts first.
  const QByteArray planted = QFile::encodeName(data + QStringLiteral("/2024SO/G22024SO1.dbf"));
  const QByteArray bytes = test::readFile(real);
  ASSERT_TRUE(test::asColleague([&] {
    const int fd = ::open(planted.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::close(fd) == 0;
  }));
  err.clear();
  EXPECT_FALSE(Table::open(data + QStringLiteral("/2024SO/G22024SO1.DBF"), {Driver::Cdx, true, true}, &err));
  EXPECT_TRUE(err.contains(QStringLiteral("G22024SO1.dbf")) && err.contains(QStringLiteral("g22024so1.DBF")) &&
              err.contains(QStringLiteral("Groß- und Kleinschreibung")))
      << err.toStdString();
  EXPECT_TRUE(os::findPathNoCase(data + QStringLiteral("/2024SO/G22024SO1.DBF")).isEmpty());
  EXPECT_FALSE(os::lastCaseClash().isEmpty());
  // The name as written is no clash: an exact match wins.
  EXPECT_TRUE(Table::open(real, {Driver::Cdx, true, true}, &err)) << err.toStdString();
  // Outside the data path the same.
  os::setDataRootProvider([] { return QString(); });
  EXPECT_FALSE(Table::open(data + QStringLiteral("/2024SO/G22024SO1.DBF"), {Driver::Cdx, true, true}, &err));
  EXPECT_TRUE(err.contains(QStringLiteral("G22024SO1.dbf")) && err.contains(QStringLiteral("g22024so1.DBF")))
      << err.toStdString();
  os::setDataRootProvider([] { return QString(); });
}

} // namespace
} // namespace qv::xbase
