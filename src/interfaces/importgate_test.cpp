// The imports read through the os layer: an import file or the import folder
// (by default "<data path>/Escape/", a folder of the share) that a colleague
// replaced by a link to the clerk's private files is refused with the gate's
// sentence, and nothing of the private files is read. The colleague is a
// second user id (the tests run as root); without root the cases are skipped.
#include "interfaces/csvimport.h"
#include "interfaces/odavimport.h"
#include "interfaces/xhwconvert.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "testsupport/colleague.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

const QByteArray kSecret = "GEHEIM";
const QByteArray kCopyStyle =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><r><xsl:copy-of select=\".\"/></r></xsl:template></xsl:stylesheet>";

// The share: a data path the colleague may write, its import folder, and
// beside it the clerk's private folder the links point into.
class ImportGate : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
    resetGlobals();
    ASSERT_TRUE(QDir().mkpath(data()) && QDir().mkpath(privat()));
    ASSERT_TRUE(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(test::shareFolder(data()));
    G().GCDATENPFAD = data();
    os::setDataRootProvider([] { return G().GCDATENPFAD; });
    test::boxes().clear();
  }
  void TearDown() override {
    os::setDataRootProvider([] { return G().GCDATENPFAD; });
    resetGlobals();
  }
  QString data() const { return root.path() + QStringLiteral("/data/"); }
  QString privat() const { return root.path() + QStringLiteral("/privat/"); }
  QString escape() const { return data() + QStringLiteral("Escape/"); }
  // The clerk's own file in the private folder (a table with one record
  // holding the secret where no bytes are given).
  void own(const QString& name, const QByteArray& bytes) {
    if (!bytes.isEmpty()) return test::writeFile(privat() + name, bytes);
    QString err;
    ASSERT_TRUE(xbase::Table::create(privat() + name, {{"NAME", 'C', 10, 0}}, xbase::Driver::Cdx, &err)) << err.toStdString();
    auto t = xbase::Table::open(privat() + name, {xbase::Driver::Cdx, true, false}, &err);
    ASSERT_TRUE(t && t->appendBlank() && t->putString(QStringLiteral("NAME"), QString::fromLatin1(kSecret)));
    t->close();
  }
  // The import folder as the program makes it, open to the share.
  void importFolder() { ASSERT_TRUE(QDir().mkpath(escape()) && test::shareFolder(escape())); }
  // The colleague links the import file name to the clerk's file of that name.
  void linkFile(const QString& name) {
    importFolder();
    ASSERT_TRUE(test::plantLinkAsColleague(privat() + name, escape() + name));
  }
  // The colleague links the import folder to the clerk's private folder.
  void linkFolder() { ASSERT_TRUE(test::plantLinkAsColleague(privat(), data() + QStringLiteral("Escape"))); }

  QTemporaryDir root;
};

// One reader of import files: what the clerk's file holds, the name, and the
// read (true when it read; *said what it answered).
struct Reader {
  const char* name;
  QString file;
  QByteArray privateBytes;
  std::function<bool(const QString& path, QString* said)> read;
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> list{
      {"CSV", QStringLiteral("Import.csv"), "NAME;VORNAME\r\n" + kSecret + ";Anna\r\n",
       [](const QString& path, QString* said) {
         const interfaces::CsvRead r = interfaces::readCsvFile(path, false);
         *said = r.message;
         for (qsizetype i = 0; i < r.rows.size(); ++i) *said += r.rows[i].join(u';');
         return r.opened;
       }},
      {"ODAV", QStringLiteral("AZUBI-1.TXT"), QByteArray("KOPF\r\n") + kSecret + "\r\n",
       [](const QString& path, QString* said) {
         odav::AzubiRead r;
         const bool ok = odav::readAzubiFile(path, &r);
         *said = ok ? QString() : os::gateRefusalText();
         return ok;
       }},
      // The points import's swap-out table and the ESCAPE tables are read
      // by the table layer, which opens through the os layer as well.
      {"swap-out or ESCAPE table", QStringLiteral("AUS_ALLE_T1.DBF"), QByteArray(),
       [](const QString& path, QString* said) {
         auto t = xbase::Table::open(path, {xbase::Driver::Cdx, false, true}, said);
         if (t) *said += t->getString(QStringLiteral("NAME"));
         return t != nullptr;
       }},
      {"XML converter input", QStringLiteral("Anmeldung.xml"), "<a>" + kSecret + "</a>",
       [](const QString& path, QString* said) {
         test::writeFile(G().GCDATENPFAD + QStringLiteral("Escape/merat.xsl"), kCopyStyle);
         QByteArray out;
         const bool ok = xhw::builtinTransform(G().GCDATENPFAD + QStringLiteral("Escape/merat.xsl"), path,
                                               G().GCDATENPFAD + QStringLiteral("Escape/"), &out, said);
         *said += QString::fromUtf8(out);
         return ok;
       }},
      {"XML converter stylesheet", QStringLiteral("merat.xsl"),
       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
       "<xsl:template match=\"/\"><r>" + kSecret + "</r></xsl:template></xsl:stylesheet>",
       [](const QString& path, QString* said) {
         test::writeFile(G().GCDATENPFAD + QStringLiteral("Escape/Anmeldung.xml"), "<a>x</a>");
         QByteArray out;
         const bool ok = xhw::builtinTransform(path, G().GCDATENPFAD + QStringLiteral("Escape/Anmeldung.xml"),
                                               G().GCDATENPFAD + QStringLiteral("Escape/"), &out, said);
         *said += QString::fromUtf8(out);
         return ok;
       }},
  };
  return list;
}

TEST_F(ImportGate, AnImportFileThatIsAColleaguesLinkIsRefused) {
  for (const Reader& r : readers()) {
    SCOPED_TRACE(r.name);
    own(r.file, r.privateBytes);
    linkFile(r.file);
    QString said;
    EXPECT_FALSE(r.read(escape() + r.file, &said)) << "read through the link";
    EXPECT_FALSE(said.contains(QString::fromLatin1(kSecret))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Verknüpfung")) && said.contains(r.file)) << said.toStdString();
    QFile::remove(escape() + r.file);
    QFile::remove(escape() + QStringLiteral("merat.xsl"));
    QFile::remove(escape() + QStringLiteral("Anmeldung.xml"));
  }
}

TEST_F(ImportGate, AnImportFolderThatIsAColleaguesLinkIsRefused) {
  for (const Reader& r : readers()) {
    SCOPED_TRACE(r.name);
    own(r.file, r.privateBytes);
    if (QString::fromLatin1(r.name).startsWith(QLatin1String("XML"))) {
      // The other file of the transformation stands in the private folder too.
      own(QStringLiteral("merat.xsl"), r.file == QLatin1String("merat.xsl") ? r.privateBytes : kCopyStyle);
      own(QStringLiteral("Anmeldung.xml"), r.file == QLatin1String("Anmeldung.xml") ? r.privateBytes : "<a>x</a>");
    }
    linkFolder();
    const auto before = test::snapshotTree(privat());
    QString said;
    bool read = false;
    if (QString::fromLatin1(r.name).startsWith(QLatin1String("XML"))) {
      QByteArray out;
      read = xhw::builtinTransform(escape() + QStringLiteral("merat.xsl"), escape() + QStringLiteral("Anmeldung.xml"),
                                   escape(), &out, &said);
      said += QString::fromUtf8(out);
    } else {
      read = r.read(escape() + r.file, &said);
    }
    EXPECT_FALSE(read) << "read through the linked folder";
    EXPECT_FALSE(said.contains(QString::fromLatin1(kSecret))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Verknüpfung")) && said.contains(QStringLiteral("Escape")))
        << said.toStdString();
    EXPECT_EQ(test::snapshotTree(privat()), before);
    ASSERT_TRUE(QFile::remove(data() + QStringLiteral("Escape")));
  }
}

// What a stylesheet includes or opens with document() is read through the
// gate too: a colleague's link there reads nothing and fails the run.
TEST_F(ImportGate, WhatAStylesheetIncludesOrOpensIsReadThroughTheGate) {
  const struct Case {
    const char* what;
    QByteArray style;
    QString linked;
    QByteArray privateBytes;
  } cases[] = {
      {"xsl:include",
       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
       "<xsl:include href=\"teil.xsl\"/></xsl:stylesheet>",
       QStringLiteral("teil.xsl"),
       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
       "<xsl:template match=\"/\"><r>" + kSecret + "</r></xsl:template></xsl:stylesheet>"},
      {"xsl:import",
       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
       "<xsl:import href=\"teil.xsl\"/></xsl:stylesheet>",
       QStringLiteral("teil.xsl"),
       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
       "<xsl:template match=\"/\"><r>" + kSecret + "</r></xsl:template></xsl:stylesheet>"},
      {"document()",
       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
       "<xsl:template match=\"/\"><r><xsl:value-of select=\"document('andere.xml')\"/>x</r></xsl:template>"
       "</xsl:stylesheet>",
       QStringLiteral("andere.xml"), "<s>" + kSecret + "</s>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    importFolder();
    own(c.linked, c.privateBytes);
    test::writeFile(escape() + QStringLiteral("merat.xsl"), c.style);
    test::writeFile(escape() + QStringLiteral("Anmeldung.xml"), "<a>x</a>");
    // Without the link the same files convert (the included file as the clerk's own copy).
    test::writeFile(escape() + c.linked, c.privateBytes);
    QByteArray out;
    QString error;
    EXPECT_TRUE(xhw::builtinTransform(escape() + QStringLiteral("merat.xsl"), escape() + QStringLiteral("Anmeldung.xml"),
                                      escape(), &out, &error))
        << error.toStdString();
    EXPECT_TRUE(out.contains(kSecret)) << out.constData();
    ASSERT_TRUE(QFile::remove(escape() + c.linked));
    ASSERT_TRUE(test::plantLinkAsColleague(privat() + c.linked, escape() + c.linked));
    out.clear();
    error.clear();
    EXPECT_FALSE(xhw::builtinTransform(escape() + QStringLiteral("merat.xsl"),
                                       escape() + QStringLiteral("Anmeldung.xml"), escape(), &out, &error));
    EXPECT_FALSE(out.contains(kSecret)) << out.constData();
    EXPECT_TRUE(error.contains(QStringLiteral("Verknüpfung")) && error.contains(c.linked)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(escape() + c.linked));
  }
}

} // namespace
} // namespace qv
