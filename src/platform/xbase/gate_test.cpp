// The table layer reaches the data path only through the os layer's gate: a
// table, memo or tag file linked somewhere else (a colleague's link to the
// clerk's own files) is refused by name, at its own name and at any folder on
// the way, and nothing outside the data path is read, written or replaced.
#include "platform/os/files.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv::xbase;

namespace {

using qv::test::snapshotTree;

QByteArray enc(const QString& p) { return QFile::encodeName(p); }

class TableGate : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir tmp;
  QString p(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  QString memoExt() const { return GetParam() == Driver::Ntx ? QStringLiteral(".DBT") : QStringLiteral(".FPT"); }
  QString tagExt() const { return GetParam() == Driver::Ntx ? QStringLiteral(".NTX") : QStringLiteral(".CDX"); }
  const QVector<FieldDef> fields = {{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};
  void SetUp() override {
    QDir().mkpath(p("data"));
    QDir().mkpath(p("home"));
    const QString data = p("data");
    qv::os::setDataRootProvider([data] { return data; });
  }
  void TearDown() override { qv::os::setDataRootProvider({}); }
  // A table with one record (and a tag) at base (without ending).
  void makeTable(const QString& base) {
    ASSERT_TRUE(Table::create(base + ".DBF", fields, GetParam()));
    auto t = Table::open(base + ".DBF", OpenOptions{GetParam(), true, false});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->appendBlank());
    t->putString("NAME", QStringLiteral("Sachbearbeiter"));
    t->putString("NOTIZ", QStringLiteral("privat"));
    ASSERT_TRUE(t->createTag(base + tagExt(), "UPPER(NAME)"));
  }
  static void link(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(enc(target).constData(), enc(at).constData()), 0);
  }
};

} // namespace

TEST_P(TableGate, ALinkedTableMemoOrTagIsRefusedByName) {
  makeTable(p("home/PRIVAT"));
  makeTable(p("data/DEVUDAZI"));
  const auto before = snapshotTree(p("home"));
  struct Case {
    QString linked;  // the file of the data path replaced by a link
    QString target;
  } cases[] = {
      {p("data/DEVUDAZI.DBF"), p("home/PRIVAT.DBF")},
      {p("data/DEVUDAZI") + memoExt(), p("home/PRIVAT") + memoExt()},
      {p("data/DEVUDAZI") + tagExt(), p("home/PRIVAT") + tagExt()},
  };
  for (const Case& c : cases) {
    const QString kept = c.linked + QStringLiteral(".echt");
    ASSERT_EQ(::rename(enc(c.linked).constData(), enc(kept).constData()), 0);
    link(c.target, c.linked);
    QString error;
    auto t = Table::open(p("data/DEVUDAZI.DBF"), OpenOptions{GetParam(), false, false}, &error);
    if (c.linked.endsWith(tagExt())) {
      ASSERT_TRUE(t) << error.toStdString();
      EXPECT_FALSE(t->openTag(c.linked));
      error = t->lastError();
      // Built anew over the link: refused too, the clerk's tag untouched.
      EXPECT_FALSE(t->createTag(c.linked, "UPPER(NAME)"));
      EXPECT_TRUE(t->lastError().contains(c.linked)) << t->lastError().toStdString();
    } else {
      EXPECT_FALSE(t) << c.linked.toStdString();
    }
    EXPECT_TRUE(error.contains(QStringLiteral(">") + c.linked + QStringLiteral("<"))) << error.toStdString();
    EXPECT_TRUE(error.contains(c.target)) << error.toStdString();
    // Created anew over it (the table's own files): refused, nothing of the
    // clerk's replaced.
    t.reset();
    if (!c.linked.endsWith(tagExt())) {
      QString createError;
      EXPECT_FALSE(Table::create(p("data/DEVUDAZI.DBF"), fields, GetParam(), &createError)) << c.linked.toStdString();
      EXPECT_TRUE(createError.contains(QStringLiteral("Verknüpfung"))) << createError.toStdString();
    }
    EXPECT_EQ(snapshotTree(p("home")), before) << c.linked.toStdString();
    ASSERT_EQ(::unlink(enc(c.linked).constData()), 0);
    ASSERT_EQ(::rename(enc(kept).constData(), enc(c.linked).constData()), 0);
  }
}

TEST_P(TableGate, AFolderLinkedOnTheWayIsRefused) {
  QDir().mkpath(p("home/p/Tabellen"));
  makeTable(p("home/p/Tabellen/G1"));
  QDir().mkpath(p("data/2025SO"));
  link(p("home/p/Tabellen"), p("data/2025SO/Tabellen"));
  link(p("home/p"), p("data/2024SO"));
  const auto before = snapshotTree(p("home"));
  for (const char* rel : {"data/2025SO/Tabellen/G1.DBF", "data/2024SO/Tabellen/G1.DBF"}) {
    QString error;
    EXPECT_FALSE(Table::open(p(QLatin1String(rel)), OpenOptions{GetParam(), false, false}, &error)) << rel;
    EXPECT_TRUE(error.contains(QStringLiteral("Verknüpfung"))) << error.toStdString();
    EXPECT_FALSE(Table::create(p(QLatin1String(rel)), fields, GetParam(), &error)) << rel;
    EXPECT_TRUE(error.contains(QStringLiteral("Verknüpfung"))) << error.toStdString();
    EXPECT_EQ(snapshotTree(p("home")), before) << rel;
  }
}

TEST_P(TableGate, ADataPathThatIsItselfALinkWorks) {
  QDir().mkpath(p("server/daten"));
  link(p("server/daten"), p("verweis"));
  const QString data = p("verweis");
  qv::os::setDataRootProvider([data] { return data; });
  makeTable(p("verweis/DEVUDAZI"));
  auto t = Table::open(p("verweis/DEVUDAZI.DBF"), OpenOptions{GetParam(), true, false});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->openTag(p("verweis/DEVUDAZI") + tagExt())) << t->lastError().toStdString();
  ASSERT_TRUE(t->pack()) << t->lastError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(p("server/daten/DEVUDAZI.DBF")));
}

// A table created anew over a file someone else planted there takes nothing
// of that file's mode (set-user-ID included): the umask gives it.
TEST_P(TableGate, ATableCreatedOverAForeignFileTakesNotItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can plant a file of another user here";
  const mode_t previous = qv::os::setProcessUmask(022);
  const QString dbf = p("data/G22024SO1.DBF");
  ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 20, 0}}, GetParam()));
  ASSERT_EQ(::chown(enc(dbf).constData(), 4242, 4242), 0);
  ASSERT_EQ(::chmod(enc(dbf).constData(), 06777), 0);
  ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 20, 0}}, GetParam()));
  struct stat st {};
  ASSERT_EQ(::stat(enc(dbf).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // 0666 less the umask 022
  EXPECT_EQ(st.st_uid, ::geteuid());
  qv::os::setProcessUmask(previous);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableGate, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return info.param == Driver::Ntx ? "Ntx" : "Cdx"; });
