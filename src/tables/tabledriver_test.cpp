// Driver detection from the header, the memo check and the field-name check of foreign tables.
#include "tables/tabledriver.h"

#include "tables/structures.h"
#include "testsupport/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class Driver : public ::testing::Test {
protected:
  QTemporaryDir dir;
  void TearDown() override { SETDEFAULTDRIVER("DBFCDX"); }
  QString withVersion(quint8 version) {
    const QString path = dir.filePath(QStringLiteral("V%1.DBF").arg(version, 2, 16, QChar(u'0')));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray header(32, '\0');
    header[0] = char(version);
    f.write(header + "\x0D\x1A");
    return path;
  }
};

TEST_F(Driver, VersionByteNamesDriverAndMemo) {
  struct Case {
    quint8 version;
    const char* driver;  // nullptr: the default driver
    bool memo;
  } cases[] = {{0x02, "DBFNTX", false}, {0x03, "DBFNTX", false}, {0x30, "DBFCDX", false}, {0x83, "DBFNTX", true},
               {0x8B, "DBFMDX", true},  {0xCB, nullptr, true},    {0xF5, "DBFCDX", true},  {0x42, nullptr, false}};
  for (const char* def : {"DBFCDX", "DBFNTX"}) {
    SETDEFAULTDRIVER(def);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.version);
      const QString file = withVersion(c.version);
      EXPECT_EQ(GETDRIVER(nullptr, file), c.driver ? QString(c.driver) : QString(def));
      EXPECT_EQ(CHECKMEMFILE(nullptr, file), c.memo);
    }
  }
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Driver, TablesWithoutMemoOfEitherDriverAreNtx) {
  for (auto d : {xbase::Driver::Ntx, xbase::Driver::Cdx}) {
    const QString path = dir.filePath(d == xbase::Driver::Ntx ? "A" : "B");
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_PRUEFER(), d));
    EXPECT_EQ(GETDRIVER(nullptr, path + ".DBF"), "DBFNTX");
    ASSERT_TRUE(xbase::Table::create(path + "M", DBSTRUC_DEVUDAZI(), d));
    EXPECT_EQ(GETDRIVER(nullptr, path + "M.DBF"), xbase::driverName(d));
    EXPECT_TRUE(CHECKMEMFILE(nullptr, path + "M.DBF"));
  }
}

TEST_F(Driver, UnreadableHeadersAnswerTheDefaultAfterTheErrorBox) {
  SETDEFAULTDRIVER("DBFNTX");
  EXPECT_EQ(GETDRIVER(nullptr, dir.filePath("FEHLT.DBF")), "DBFNTX");
  EXPECT_FALSE(CHECKMEMFILE(nullptr, dir.filePath("FEHLT.DBF")));
  QFile f(dir.filePath("KURZ.DBF"));
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray(10, '\x83'));
  f.close();
  test::boxes().clear();
  EXPECT_EQ(GETDRIVER(nullptr, f.fileName()), "DBFNTX");
  EXPECT_FALSE(CHECKMEMFILE(nullptr, f.fileName()));
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("Lese-Fehler des Datenbanktreibers !"));
  EXPECT_TRUE(test::boxes().shown()[1].text.contains("Lese-Fehler der Datenbankstruktur !"));
}

TEST_F(Driver, ForeignFieldNamesMustBeginAModelField) {
  struct Case {
    QVector<xbase::FieldDef> fields;
    bool devudazi, fits;
  } cases[] = {
      {{{"NAME", 'C', 10, 0}, {"PNR", 'C', 5, 0}}, true, true},
      {{{"NAME", 'C', 10, 0}, {"KUNDE", 'C', 5, 0}}, true, false},
      {{{"GEB", 'D', 8, 0}, {"FIRM", 'C', 5, 0}}, true, true},   // beginnings of GEBDATUM and FIRMA
      {{{"PRNAME", 'C', 50, 0}, {"SET", 'N', 3, 0}}, false, true},  // types are not compared
      {{{"PRNAME", 'C', 50, 0}, {"NAME", 'C', 3, 0}}, false, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    const QString path = dir.filePath(QStringLiteral("F%1").arg(i++));
    ASSERT_TRUE(xbase::Table::create(path, c.fields, xbase::Driver::Cdx));
    EXPECT_EQ(PRUEFDB_STRUC_FELDNAME_DEVUDAZI(nullptr, path + ".DBF", c.devudazi), c.fits);
  }
  // A table someone holds exclusively is refused with the reason.
  auto held = xbase::Table::open(dir.filePath("F0"), {xbase::Driver::Ntx, true, false});
  ASSERT_TRUE(held);
  test::boxes().clear();
  EXPECT_FALSE(PRUEFDB_STRUC_FELDNAME_DEVUDAZI(nullptr, dir.filePath("F0.DBF")));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Datei-Öffnungs-Fehler");
}

} // namespace
