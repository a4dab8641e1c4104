// CSV files as spreadsheet programs save them (testdata/spreadsheet): text
// cells in double quotes, UTF-8 with and without byte-order mark, Windows-1252.
// What the reader, the preview's pre-check and the import run make of them,
// read back from the table with an independent reader (python3-dbfread).
#include "interfaces/csvrun.h"
#include "interfaces/dbfread_testing.h"
#include "interfaces/import_wnd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "testsupport/testenv.h"

using namespace qv;
using namespace qv::interfaces;

namespace {

// The path of a file in the spreadsheet folder of the test data.
QString sheet(const char* name) { return QStringLiteral(QV_TESTDATA_DIR "/spreadsheet/") + QLatin1String(name); }

const QStringList kHeader = {"AVNR", "NAME", "STRASSE", "PLZ", "ORT", "FIRMA", "ZUSATZ"};
// Row 1 holds a comma and doubled quotes inside one text, umlauts, ß and the euro sign.
const QStringList kRow1 = {"0815/2024", "Müller, Hans", "Hauptstraße 1", "01067", "Gießen", "Elektro \"Blitz\", Nord",
                           "Gebühr 5 € bezahlt"};
// Row 2 holds a semicolon inside a text, an en dash and typographic quotes.
const QStringList kRow2 = {"0816/2024", "Öztürk, Jörg", "Lindenweg 2", "04109", "Dresden", "Licht & Kraft; Süd",
                           "Termin 1–3 „fest“"};

struct Variant {
  const char* file;
  bool oem;  // the box "ANSI / markiert = ASCII" ticked
  bool utf8;
};
// Each UTF-8 file is read with and without the OEM box ticked, and the result must not change. The
// Windows-1252 file is read only without it, and its r.utf8 must come back false.
const Variant kVariants[] = {{"calc_utf8.csv", false, true},
                             {"calc_utf8.csv", true, true},
                             {"calc_utf8_bom.csv", false, true},
                             {"calc_utf8_bom.csv", true, true},
                             {"calc_cp1252.csv", false, false}};

TEST(CsvSheet, EveryVariantReadsAsTheSheetHoldsIt) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(std::string(v.file) + (v.oem ? " OEM" : ""));
    const CsvRead r = readCsvFile(sheet(v.file), v.oem);
    EXPECT_EQ(r.message, QString());
    EXPECT_EQ(r.utf8, v.utf8);
    EXPECT_EQ(r.header, kHeader);
    // ASSERT ends the test before rows[0] and rows[1] are indexed on a short result.
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0], kRow1);
    EXPECT_EQ(r.rows[1], kRow2);
  }
}

class CsvSheetImport : public ::testing::Test {
protected:
  void SetUp() override {
    // A fixed now, so that anything the run stamps with the time is the same on every pass.
    base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(9, 30, 0)));
    // The retry wait is replaced by a function that does nothing, and TearDown sets it back to an
    // empty one.
    tables::setRetryWait([] {});
    test::boxes().clear();
    G().GCBERUF = QStringLiteral("3");
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    tables::setRetryWait({});
    resetGlobals();
  }
  // An empty examinee table with its tags in a folder of its own.
  std::shared_ptr<xbase::Table> table(const QString& folder) {
    const QString path = folder + "/DEVUDAZI.DBF";
    EXPECT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, false, false});
    std::vector<xbase::TagDefinition> tags;
    // Each tag file goes into the given folder, beside the table.
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({folder + "/" + tag.name, tag.expression});
    EXPECT_TRUE(t->createTags(tags));
    return t;
  }
  // Reads, links equally named columns, converts and takes every row in.
  CsvRunResult import(const CsvRead& read, xbase::Table& t, const QString& folder) {
    CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
    links.load(read);
    links.autoLink();
    // Only columns that autoLink matched to a field of the same name are converted. The order is
    // load, then autoLink, then convert.
    const CsvConverted c = csvConvert(links.columns(), links.rows(), t, false);
    CsvRunOptions o;
    o.period1 = "2026WI";
    o.period2 = "2027SO";
    // No window is passed. The protocol is written under the folder given, and r.protocol names
    // it.
    return csvImportRows(nullptr, t, c.fields, c.rows, o, folder + "/", {});
  }
  QTemporaryDir dir;
};

TEST_F(CsvSheetImport, TheTableHoldsTheValuesWithoutQuotesAndWithTheirLetters) {
  if (!testkit::dbfReadAvailable()) GTEST_SKIP() << "python3-dbfread is not installed";
  int n = 0;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(std::string(v.file) + (v.oem ? " OEM" : ""));
    // Every variant gets its own numbered folder, because the table always has the same file name.
    const QString folder = dir.filePath(QString::number(++n));
    QDir().mkpath(folder);
    {
      auto t = table(folder);
      const CsvRunResult r = import(readCsvFile(sheet(v.file), v.oem), *t, folder);
      EXPECT_EQ(r.inserted, 2);
      // "€", the dash and the typographic quotes have plain forms: nothing to note.
      EXPECT_FALSE(QString::fromLatin1(test::readFile(r.protocol)).contains(QStringLiteral("nicht speichern")));
    }
    const QJsonArray back = testkit::dbfReadBack(folder + "/DEVUDAZI.DBF", kHeader);
    ASSERT_EQ(back.size(), 2);
    // The euro sign is stored as EUR, the en dash as "-" and the typographic quotes as plain
    // quotes. Letters such as ö, ü and ß stay as they are.
    const QStringList expected[] = {
        {"0815/2024", "Müller, Hans", "Hauptstraße 1", "01067", "Gießen", "Elektro \"Blitz\", Nord", "Gebühr 5 EUR bezahlt"},
        {"0816/2024", "Öztürk, Jörg", "Lindenweg 2", "04109", "Dresden", "Licht & Kraft; Süd", "Termin 1-3 \"fest\""}};
    for (int r = 0; r < 2; ++r) {
      QStringList got;
      for (const auto& value : back[r].toArray()) got << value.toString();
      EXPECT_EQ(got, expected[r]);
    }
  }
}

TEST_F(CsvSheetImport, CharactersTheTableCannotHoldAreNamedInTheProtocol) {
  auto t = table(dir.path());
  const CsvRead read = readCsvBytes("AVNR;NAME;STRASSE;PLZ;ORT;ZUSATZ\n"
                                    "4711;\"Nowak, \xC5\x81ucja\";Weg 1;50667;K\xC3\xB6ln;\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x85\"\n",
                                    false);
  // The NAME and ZUSATZ texts each hold one character the table cannot store, and the row is still
  // inserted.
  const CsvRunResult r = import(read, *t, dir.path());
  ASSERT_EQ(r.inserted, 1);
  const QString protocol = QString::fromLatin1(test::readFile(r.protocol));
  // Each unstorable character is replaced by "?" and named in the protocol by its code point, one
  // line per field. The ö and ü around them are kept.
  EXPECT_TRUE(protocol.contains(QStringLiteral("Datensatz 1 - 4711 Nowak, ?ucja wurde zu Teil 1 übernommen.\r\n"
                                               "Das Feld NAME enthält Zeichen, die die Tabelle nicht speichern kann (U+0141), "
                                               "gespeichert als >Nowak, ?ucja<\r\n"
                                               "Das Feld ZUSATZ enthält Zeichen, die die Tabelle nicht speichern kann (U+2605), "
                                               "gespeichert als >Grüße ?<\r\n")))
      << protocol.toStdString();
}

// A parent for IMPORT_WND that is its own widget and discards the rows handed to setCSVDATEN.
struct Owner : QWidget, desktop::Window, CsvDatenOwner {
  QWidget* widget() override { return this; }
  void setCSVDATEN(const QVector<QVector<QVariant>>&) override {}
};

TEST_F(CsvSheetImport, ThePreviewShowsTheStoredTextAndRefusesWhatWouldBeCut) {
  auto t = table(dir.path());
  CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
  QByteArray bytes = test::readFile(sheet("calc_utf8.csv"));
  // A third row whose PLZ is six characters long, one more than the field takes.
  bytes += "\"0817/2024\";\"Lang, Eva\";\"Weg 3\";\"010675\";\"Ulm\";\"\";\"\"\n";
  links.load(readCsvBytes(bytes, false));
  links.autoLink();
  const CsvConverted c = csvConvert(links.columns(), links.rows(), *t, false);
  Owner owner;
  IMPORT_WND w(&owner);
  ASSERT_TRUE(w.SETUP(c.fields, c.rows, QStringLiteral("1")));
  // With the third row the pre-check does not pass, and the OK button stays disabled at the end.
  EXPECT_FALSE(w.PRUEFDATEN());
  // The names as they will be stored; "€" as the table holds it.
  EXPECT_EQ(w.rows()[0][int(c.fields.indexOf("NAME"))].toString(), QStringLiteral("Müller, Hans"));
  EXPECT_EQ(w.rows()[0][int(c.fields.indexOf("ZUSATZ"))].toString(), QStringLiteral("Gebühr 5 EUR bezahlt"));
  const QString hints = w.hints();
  // Hints number the data rows from 1, the header not counted. Row 1's quotes, comma and euro sign
  // give no hint.
  EXPECT_FALSE(hints.contains(QStringLiteral("Zeile >1<"))) << hints.toStdString();
  // A semicolon inside a value gets a hint but is not cut. The too-long PLZ is named with its
  // limit and its full value.
  EXPECT_TRUE(hints.contains(QStringLiteral("Zeile >2< Spalte >FIRMA< Semikolon enthalten >Licht & Kraft; Süd<")));
  EXPECT_TRUE(hints.contains(QStringLiteral("Zeile >3< Spalte >PLZ< zu lang (max. 5 Zeichen) >010675<\r\n")))
      << hints.toStdString();
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
}

} // namespace
