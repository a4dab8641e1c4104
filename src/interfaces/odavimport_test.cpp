// The ODAV import: the AZUBI reader over well-formed and malformed files, the
// record key, and the window's run into an empty and a populated examinee
// table with the answers Yes, No and Cancel, every field read back and the
// protocol compared with its golden file.
#include "interfaces/odain_wnd.h"
#include "interfaces/odavimport.h"

#include "interfaces/boundedprocess_testing.h"
#include "interfaces/exchange_testing.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/os/folder.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/tagfile.h"
#include "settings/globals.h"
#include "tables/attempts_testing.h"
#include "tables/opendb.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::odav;

namespace {

// Lines are joined with CR LF here; the reader also takes bare LF, which one case below checks.
const QByteArray kCrLf = "\r\n";

// One AZUBI line (code page 1252) with the given fields, all others "x<pos>".
QByteArray azubiLine(const QMap<int, QString>& fields, int count = Azubi::kFields) {
  QStringList parts;
  for (int p = 1; p <= count; ++p) parts << fields.value(p, QStringLiteral("x%1").arg(p));
  // Encoded in code page 1252, as the reader decodes it, so umlauts travel as single bytes and
  // come back unchanged.
  return base::encode(parts.join(u';'), base::CodePage::Ansi1252);
}
// Fields "F1" to "F<count>"; the reader only counts the header's fields, so their text does not
// matter.
QByteArray header(int count = Azubi::kFields) {
  QStringList parts;
  for (int p = 1; p <= count; ++p) parts << QStringLiteral("F%1").arg(p);
  return parts.join(u';').toLatin1();
}

// Each case gives the expected header field count, kept rows and bad-line flag. A bad header
// returns before any row is read. A bad data line stops the reading, but the rows before it stay.
TEST(AzubiReader, WellFormedAndMalformedFiles) {
  const QByteArray row = azubiLine({{5, QStringLiteral("Jürgen Müller")}});
  // "trailing empty line" is bad because the empty line has one field, not 74. "Chr(26) line" is
  // bad the same way, since the end-of-file mark reads as an empty line.
  struct Case {
    const char* what;
    QByteArray bytes;
    // "line over 1000 characters": the third line is longer than Azubi::kMaxLine before any blank
    // is stripped, so it is refused while the row before it is kept (rows 1).
    int header, rows;
    bool bad;
  } cases[] = {
      {"header only", header() + kCrLf, 74, 0, false},
      {"two rows", header() + kCrLf + row + kCrLf + row + kCrLf, 74, 2, false},
      {"no line end at the end", header() + kCrLf + row + kCrLf + row, 74, 2, false},
      {"LF line ends", header() + "\n" + row + "\n", 74, 1, false},
      {"header of 73 fields", header(73) + kCrLf + row + kCrLf, 73, 0, true},
      {"header of 75 fields", header(75) + kCrLf + row + kCrLf, 75, 0, true},
      {"row of 73 fields stops", header() + kCrLf + row + kCrLf + azubiLine({}, 73) + kCrLf + row + kCrLf, 74, 1, true},
      {"row of 75 fields stops", header() + kCrLf + row + kCrLf + azubiLine({}, 75) + kCrLf + row + kCrLf, 74, 1, true},
      {"trailing empty line", header() + kCrLf + row + kCrLf + row + kCrLf + kCrLf, 74, 2, true},
      {"Chr(26) line", header() + kCrLf + row + kCrLf + "\x1a", 74, 1, true},
      {"blanks at the end", header() + "   " + kCrLf + row + "   " + kCrLf, 74, 1, false},
      {"line over 1000 characters", header() + kCrLf + row + kCrLf + row + QByteArray(1000, ' ') + "x" + kCrLf, 74, 1, true},
      {"empty file: one empty line of one field", QByteArray(), 1, 0, true},
  };
  // The whole byte array is read through readAzubi; the file reader is compared with it in the
  // next test.
  for (const Case& c : cases) {
    const AzubiRead r = readAzubi(c.bytes);
    EXPECT_EQ(r.headerFields, c.header) << c.what;
    EXPECT_EQ(r.rows.size(), c.rows) << c.what;
    EXPECT_EQ(r.badLine, c.bad) << c.what;
  }
  // Field 7 is given empty and field 5 has blanks at both ends. Only blanks at the end of the line
  // are stripped, not those inside a field.
  const AzubiRead r = readAzubi(header() + kCrLf + azubiLine({{5, QStringLiteral(" Jürgen Müller ")}, {7, QString()}}) + kCrLf);
  ASSERT_EQ(r.rows.size(), 1);
  // operator[] rebuilds all 74 fields from the few that are held.
  EXPECT_EQ(r.rows[0].size(), 74);
  EXPECT_EQ(field(r.rows[0], Azubi::NAME), QStringLiteral(" Jürgen Müller "));  // fields are not trimmed
  EXPECT_EQ(field(r.rows[0], Azubi::STRASSE), QString());
  // Position 75 lies past the row, so field() gives an empty string rather than failing.
  EXPECT_EQ(field(r.rows[0], 75), QString());
}

// The file is read line by line and of a row only what the import reads is
// held: the fields it takes over, and others only when they hold a control
// character the protocol names. Held to 16 MB more than it holds, a file of
// 8 MB is read whole, and one of 48 MB ends in the box of the reading, with
// nothing read, not in the end of the program.
TEST(AzubiReader, TheReadingHoldsWhatTheImportReadsWithinItsMemoryOrSaysSo) {
  QTemporaryDir dir;
  // Field 40 is not taken over, but its tab is a control character, so the reader keeps it for the
  // protocol. The untaken "x<pos>" fields are dropped.
  const QByteArray row = azubiLine({{5, QStringLiteral("Jürgen Müller")}, {40, QStringLiteral("a\tb")}});
  // The second row ends in blanks and the third has no line end: both must read the same from the
  // file as from the bytes.
  const QByteArray bytes = header() + kCrLf + row + kCrLf + row + "   " + kCrLf + row;
  const QString path = dir.filePath("AZUBI-1.TXT");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  AzubiRead r;
  ASSERT_TRUE(readAzubiFile(path, &r));
  const AzubiRead whole = readAzubi(bytes);
  EXPECT_EQ(r.headerFields, 74);
  EXPECT_FALSE(r.badLine);
  ASSERT_EQ(r.rows.size(), 3);
  ASSERT_EQ(whole.rows.size(), 3);
  for (qsizetype i = 0; i < 3; ++i) {
    const QStringList fields = r.rows[i];
    EXPECT_EQ(fields, whole.rows[i]);
    ASSERT_EQ(fields.size(), 74);
    for (int pos = 1; pos <= 74; ++pos) {
      const bool taken = pos == Azubi::AVNR || pos == Azubi::BETRNR || pos == Azubi::GEBDATUM || pos == Azubi::NAME ||
                         pos == Azubi::STRASSE || pos == Azubi::ORT || pos == Azubi::ANREDE || pos == Azubi::LZ1DATUM ||
                         pos == Azubi::LZ2DATUM || pos == Azubi::PLZ;
      // Expected per position: the given name at 5, the tab field at 40, "x<pos>" for the ten
      // taken fields, and empty for all others.
      const QString expected = pos == 5 ? QStringLiteral("Jürgen Müller")
                               : pos == 40 ? QStringLiteral("a\tb")
                               : taken ? QStringLiteral("x%1").arg(pos) : QString();
      EXPECT_EQ(field(fields, pos), expected) << i << " " << pos;
    }
  }
  // A file that does not exist cannot be opened, so readAzubiFile answers false.
  EXPECT_FALSE(readAzubiFile(dir.filePath("AZUBI-fehlt.TXT"), &r));

  // Writes the header and then a block of whole rows just over 1 MiB, the given number of times.
  // The expected row count is exact because each row in the block takes row.size() + 2 bytes.
  const auto file = [&](const QString& name, int megabytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(header() + kCrLf);
    QByteArray block;
    while (block.size() < (1 << 20)) block += row + kCrLf;
    for (int i = 0; i < megabytes; ++i) f.write(block);
    // For example, with a row of R bytes the block holds ceil(1 MiB / (R + 2)) rows, and 8 blocks
    // hold 8 times that.
    return std::pair{f.fileName(), qsizetype(megabytes) * (block.size() / (row.size() + 2))};
  };
  const auto [small, smallRows] = file("AZUBI-8.TXT", 8);
  const auto [large, largeRows] = file("AZUBI-48.TXT", 48);
  (void)largeRows;
  // 16 << 20 is 16 MiB. The child process may use this much memory more than it holds at its
  // start.
  constexpr long long kMargin = 16 << 20;
  const QByteArray test = "AzubiReader.BoundedWork";
  // The work strings are "read <path>|<rows>" and "refuse <path>". BoundedWork below parses them,
  // and exit code 0 means the expectation held.
  EXPECT_EQ(test::inBoundedProcess(kMargin, test, "read " + small.toUtf8() + '|' + QByteArray::number(smallRows)), 0);
  EXPECT_EQ(test::inBoundedProcess(kMargin, test, "refuse " + large.toUtf8()), 0);
}

// The reading in a program bounded by the test above (nothing in an ordinary run).
TEST(AzubiReader, BoundedWork) {
  // Exit code 1 means the small file was not read whole. Exit code 2 means the large file did not
  // end in the out-of-memory state with no rows and its box text.
  test::boundedWork([](const QByteArray& work) {
    AzubiRead read;
    if (work.startsWith("read ")) {
      // mid(5) skips "read "; the count after "|" is the row count the writer computed.
      const QList<QByteArray> parts = work.mid(5).split('|');
      return readAzubiFile(QString::fromUtf8(parts.value(0)), &read) && !read.outOfMemory &&
                     read.rows.size() == parts.value(1).toLongLong()
                 ? 0
                 : 1;
    }
    // mid(7) skips "refuse ".
    return readAzubiFile(QString::fromUtf8(work.mid(7)), &read) && read.outOfMemory && read.rows.isEmpty() &&
                   outOfMemoryText(read).startsWith(
                       QStringLiteral("Der Arbeitsspeicher reicht für diese ODAV-Datei nicht aus"))
               ? 0
               : 2;
  });
}

TEST(AzubiReader, KeysNumbersAndDates) {
  // Builds a three-field row: position 1 is filler, 2 is AVNR and 3 is BETRNR, the two fields
  // recordKey reads.
  auto row = [](const char* av, const char* betr) {
    return QStringList{QStringLiteral("a"), QString::fromLatin1(av), QString::fromLatin1(betr)};
  };
  // AVNR of exactly 16 characters is the key itself. Any other length falls back to BETRNR + "_" +
  // row number padded to digits, e.g. 123 and row 7 with 2 digits give "123_07".
  EXPECT_EQ(recordKey(row("1234567890123456", "123"), 7, 2), QStringLiteral("1234567890123456"));
  EXPECT_EQ(recordKey(row("1234567890123456 ", "123"), 7, 2), QStringLiteral("123_07"));  // 17 characters
  EXPECT_EQ(recordKey(row("", "123"), 7, 2), QStringLiteral("123_07"));
  EXPECT_EQ(recordKey(row("", "123"), 123, 2), QStringLiteral("123_123"));  // a wider number keeps its digits
  EXPECT_EQ(padNumber(5, 3), QStringLiteral("005"));
  // Day, month and year come from characters 1-2, 3-4 and 5 onward.
  EXPECT_EQ(azubiDate(QStringLiteral("05032004")), QDate(2004, 3, 5));
  EXPECT_FALSE(azubiDate(QString()).isValid());
  // 31 February is no date, so QDate is invalid and azubiDate returns an empty date.
  EXPECT_FALSE(azubiDate(QStringLiteral("31022004")).isValid());
  // "ab" does not parse as a number, so the date is refused before any QDate is built.
  EXPECT_FALSE(azubiDate(QStringLiteral("ab032004")).isValid());
}

class OdavImport : public ::testing::Test {
protected:
  void SetUp() override {
    // A fixed clock makes the protocol file name, DATUM and TINDEX predictable. 23:38:12 on 10
    // March gives the stamp "20260310_233812_".
    base::setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(23, 38, 12)));
    // Lock retries return at once instead of waiting.
    tables::setRetryWait([] {});
    test::boxes().clear();
    G().GCDATENPFAD = dir.path() + QLatin1Char('/');
    G().GCTEMPPFAD = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    QDir().mkpath(G().GCTEMPPFAD);
    // GCBERUF "3" is what the records later show in BERUF.
    G().GCBERUF = QStringLiteral("3");
    // Creates an empty examinee table with its tags in the data folder.
    test::makeDevudazi(dir.path());
  }
  void TearDown() override {
    // Clock, retry wait and globals are reset so the next test starts from defaults.
    base::setFixedNow(QDateTime());
    tables::setRetryWait({});
    resetGlobals();
  }
  // The fixture file: rows 2, 4 and 5 are rejected; row 7 has the key 123_07.
  QString writeAzubi() {
    using F = QMap<int, QString>;
    QByteArray bytes = header() + kCrLf;
    bytes += azubiLine(F{{2, "1234567890123456"}, {3, "4711"}, {4, "05032004"}, {5, QStringLiteral("Jürgen Müller")},
                         {7, QStringLiteral("Hauptstraße 1")}, {11, QStringLiteral("Köln")}, {12, "1"},
                         {26, "01082021"}, {27, "31072024"}, {32, "50667"}}) + kCrLf;
    bytes += azubiLine(F{{2, ""}, {3, ""}, {5, "Ohne Betrieb"}}) + kCrLf;
    bytes += azubiLine(F{{2, "12345678901234567"}, {3, "999"}, {4, ""}, {5, "Anna Maria Muster"}, {12, "2"}}) + kCrLf;
    bytes += azubiLine(F{{2, ""}, {3, "0"}, {5, "Null Betrieb"}}) + kCrLf;
    bytes += azubiLine(F{{2, ""}, {3, "555"}, {5, ""}}) + kCrLf;
    bytes += azubiLine(F{{2, ""}, {3, "321"}, {4, "99999999"}, {5, "Einwort "}, {12, " 1"}}) + kCrLf;
    bytes += azubiLine(F{{2, ""}, {3, "123"}, {4, "01012005"}, {5, "Otto Normal"}, {12, "1"}}) + kCrLf;
    const QString file = dir.filePath(QStringLiteral("import/AZUBI-2026.TXT"));
    test::writeFile(file, bytes);
    // Only read permissions are left on the file, so the import must not need to write to it.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup);  // read-only files import
    return file;
  }
  std::shared_ptr<xbase::Table> table() {
    return xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, true});
  }
  QTemporaryDir dir;
};

TEST_F(OdavImport, IntoAPopulatedTableThenAgainWithYesNoAndCancel) {
  using M = QMap<QString, QVariant>;
  // 123_070 must not be taken for 123_07.
  test::addExaminee(dir.path(), M{{"AVNR", "123_070"}, {"NAME", "Prefix"}, {"PERSNR", "O123_070_000"}});
  const QString file = writeAzubi();

  test::ExchangeShell shell;
  ODAIN_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  w.controlAs<QDateEdit>(QStringLiteral("DTP3"))->setDate(QDate(2026, 1, 1));
  w.setSeason(QStringLiteral("CHK3"), false);
  w.controlAs<QDateEdit>(QStringLiteral("DTP4"))->setDate(QDate(2027, 1, 1));
  w.setSeason(QStringLiteral("CHK4"), true);
  test::boxes().answerFile(file);
  w.PSHDATEI();
  // All seven data rows are read; the rejections happen only during the import.
  EXPECT_EQ(w.rows().size(), 7);
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("74"));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT103"))->text(), QStringLiteral("7"));
  EXPECT_EQ(w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->text(), QStringLiteral("1"));  // 1 + 7 = 8
  w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->setText(QStringLiteral("2"));
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  test::screenshot(&w, QStringLiteral("odain_wnd"));

  test::boxes().clear();
  w.PSHOK();
  // Four of the seven rows are written (1, 3, 6, 7). None of their keys exists yet, so no question
  // is asked, and "123_07" does not match the stored "123_070".
  EXPECT_EQ(test::boxes().captions(), QStringList({"Hinweis", "FERTIG !"}));  // no question: all keys are new
  EXPECT_EQ(test::boxes().shown()[1].text, QStringLiteral("4 Datensätze eingelesen"));
  EXPECT_EQ(shell.reindexed, QVector<bool>{false});
  EXPECT_EQ(shell.opened, QStringList{w.protocolFile()});
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  EXPECT_TRUE(w.control(QStringLiteral("PSHPROT"))->isEnabled());
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT104"))->text(), QStringLiteral("4"));
  EXPECT_FALSE(G().GODEVUDAZI);
  // The protocol's name is built from the fixed clock.
  EXPECT_EQ(QFileInfo(w.protocolFile()).fileName(), QStringLiteral("Prot_ODAV_IMP_20260310_233812.TXT"));
  EXPECT_EQ(test::readFile(w.protocolFile()), test::readFile(QStringLiteral(QV_TESTDATA_DIR "/odav_import_protocol.txt")));

  {
    auto t = table();
    ASSERT_TRUE(t);
    // The record added before the run plus the four new ones; the earlier record keeps its empty
    // JAHR.
    ASSERT_EQ(t->recCount(), 5u);
    t->goTo(1);
    EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Prefix"));
    EXPECT_EQ(t->getString("JAHR").trimmed(), QString());
    t->goTo(2);
    // PNR "01": numbering starts at 1 and row n gets start + n - 1, padded to min(digits, field
    // width). TINDEX is the stamp + n padded to 6 + "_00". VRECNO reads back as a double.
    const QMap<QString, QVariant> want{
        {"AVNR", "1234567890123456"}, {"BETRNR", "4711"}, {"GEBDATUM", QDate(2004, 3, 5)},
        {"NAME", QStringLiteral("Müller, Jürgen")}, {"STRASSE", QStringLiteral("Hauptstraße 1")}, {"ORT", QStringLiteral("Köln")},
        {"ANREDE", "Herr"}, {"LZ1DATUM", QDate(2021, 8, 1)}, {"LZ2DATUM", QDate(2024, 7, 31)}, {"PLZ", "50667"},
        {"DATUM", QDate(2026, 3, 10)}, {"JAHR", "2026SO"}, {"JAHR_G", "2027WI"}, {"PNR", "01"}, {"PNR_G", "01"},
        {"BERUF", "3"}, {"VNEU", true}, {"PERSNR", "O1234567890123456_000"}, {"VRECNO", 0.0},
        {"TINDEX", "20260310_233812_000001_00"}, {"ZUSATZ", ""}};
    for (auto it = want.begin(); it != want.end(); ++it) {
      QVariant v = t->get(it.key());
      // Character fields come back padded with blanks, so strings are trimmed before comparing.
      if (v.typeId() == QMetaType::QString) v = v.toString().trimmed();
      EXPECT_EQ(v, it.value()) << it.key().toStdString();
    }
    // Record 3 is file row 3; rejected rows still count in n, so its key and PNR carry 03.
    t->goTo(3);
    EXPECT_EQ(t->getString("AVNR").trimmed(), QStringLiteral("999_03"));
    EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Muster, Anna Maria"));
    EXPECT_EQ(t->getString("ANREDE").trimmed(), QStringLiteral("Frau"));
    EXPECT_EQ(t->getString("PNR").trimmed(), QStringLiteral("03"));
    EXPECT_EQ(t->getString("TINDEX").trimmed(), QStringLiteral("20260310_233812_000003_00"));
    t->goTo(4);
    EXPECT_EQ(t->getString("AVNR").trimmed(), QStringLiteral("321_06"));
    // The trailing blank of "Einwort " is gone after the trim of the stored value; the name has no
    // second word.
    EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Einwort"));
    EXPECT_EQ(t->getString("ANREDE").trimmed(), QStringLiteral("Frau"));  // " 1" is not "1"
    EXPECT_FALSE(t->getDate("GEBDATUM").isValid());
    t->goTo(5);
    EXPECT_EQ(t->getString("AVNR").trimmed(), QStringLiteral("123_07"));
    EXPECT_EQ(t->getString("PERSNR").trimmed(), QStringLiteral("O123_07_000"));
    EXPECT_EQ(t->getString("PNR").trimmed(), QStringLiteral("07"));
  }

  // The second run of the same file asks per known key: Yes, No, Yes, Cancel.
  {
    // This table is opened a second time to change record 2: NAME is changed and P1, a field the
    // import never writes, is set. The overwrite must replace NAME but leave P1.
    auto t = xbase::Table::open(dir.filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, false, false});
    t->goTo(2);
    t->lockRecord();
    t->putString("NAME", "Anders");
    t->putString("P1", "Prüfer");
    t->unlock();
  }
  ODAIN_WND again(&shell);
  ASSERT_TRUE(again.SETUP());
  again.controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(false);  // no numbers: the existing ones stay
  test::boxes().answerFile(file);
  again.PSHDATEI();
  again.controlAs<QLineEdit>(QStringLiteral("SLE5"))->setText(QStringLiteral("2"));
  test::boxes().clear();
  // A later clock: DATUM of an overwritten record moves to 11 March, while a skipped record keeps
  // 10 March.
  base::setFixedNow(QDateTime(QDate(2026, 3, 11), QTime(8, 0, 1)));
  // Answers in the order of the known keys: row 1 Yes, row 3 No, row 6 Yes, row 7 Cancel. The
  // refused rows ask nothing.
  for (int a : {desktop::Yes, desktop::No, desktop::Yes, desktop::Cancel}) test::boxes().answer(a);
  again.PSHOK();
  EXPECT_EQ(test::boxes().captions(), QStringList({"Anfrage", "Anfrage", "Anfrage", "Anfrage", "Hinweis", "FERTIG !"}));
  EXPECT_EQ(test::boxes().shown()[0].style, desktop::Style::YesNoCancel | desktop::Style::IconQuestion);
  EXPECT_TRUE(test::boxes().shown()[3].text.startsWith(QStringLiteral("Ein Prüfling mit Ausbildungsvertragsnummer >123_07<")));
  // The run sets this global on Cancel; once the window is done it is expected clear.
  EXPECT_FALSE(G().GLABBRUCH);
  const QString prot = base::decode(test::readFile(again.protocolFile()), base::CodePage::Ansi1252);
  // Cancel at row 7 breaks before the count moves on, so 6 rows are done: 2 written, 1 skipped, 0
  // created.
  EXPECT_TRUE(prot.contains(QStringLiteral("Ende ! Daten von 6 Prüfling/en importiert.\r\n1 Datensätze übersprungen.\r\n"
                                           "2 Datensätze geschrieben.\r\n0 Datensätze neu erzeugt.\r\n\r\nVorgang vom Benutzer abgebrochen!\r\n")))
      << prot.toStdString();
  EXPECT_TRUE(prot.contains(QStringLiteral("Daten zu Prüfling mit Ausb.VertragNr. > 1234567890123456 überschrieben: ")));
  auto t = table();
  ASSERT_EQ(t->recCount(), 5u);
  t->goTo(2);
  EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Müller, Jürgen"));    // overwritten
  EXPECT_EQ(t->getString("P1").trimmed(), QStringLiteral("Prüfer"));              // not an import field
  // An overwrite writes only through writeRow. PERSNR and TINDEX are set only on an append, so
  // they keep the first run's values.
  EXPECT_EQ(t->getString("PNR").trimmed(), QStringLiteral("01"));                 // numbering off: kept
  EXPECT_EQ(t->getString("PERSNR").trimmed(), QStringLiteral("O1234567890123456_000"));
  EXPECT_EQ(t->getString("TINDEX").trimmed(), QStringLiteral("20260310_233812_000001_00"));
  EXPECT_EQ(t->getDate("DATUM"), QDate(2026, 3, 11));
  t->goTo(3);
  EXPECT_EQ(t->getDate("DATUM"), QDate(2026, 3, 10));  // No: skipped
}

TEST_F(OdavImport, NoProtocolNoWrite) {
  const QString file = writeAzubi();
  test::ExchangeShell shell;
  ODAIN_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  test::boxes().answerFile(file);
  w.PSHDATEI();
  // The temp folder is changed only after the file is read, so the protocol cannot be created.
  // odavImport then returns before any record is touched.
  G().GCTEMPPFAD = dir.filePath(QStringLiteral("missing/folder")) + QLatin1Char('/');
  test::boxes().clear();
  w.PSHOK();
  EXPECT_TRUE(test::boxes().captions().contains(QStringLiteral("Fehler")));
  EXPECT_TRUE(shell.reindexed.isEmpty());
  EXPECT_EQ(table()->recCount(), 0u);
}

TEST_F(OdavImport, HeaderRefusedAndCancelledFileDialog) {
  test::writeFile(dir.filePath(QStringLiteral("AZUBI-x.TXT")), header(73) + kCrLf + azubiLine({}) + kCrLf);
  test::ExchangeShell shell;
  ODAIN_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  // No file is queued for the dialog, so the choice is cancelled and nothing can be viewed yet.
  w.PSHDATEI();  // cancelled
  EXPECT_FALSE(w.control(QStringLiteral("PSHVIEW"))->isEnabled());
  test::boxes().clear();
  test::boxes().answerFile(dir.filePath(QStringLiteral("AZUBI-x.TXT")));
  w.PSHDATEI();
  ASSERT_EQ(test::boxes().captions(), QStringList({"ODAV-Datei im Import-Pfad auswählen", "ODAV-Datei"}));
  // The 73-field header is refused with the bad-line box, and the window shows the count found.
  EXPECT_EQ(test::boxes().shown()[1].text, badLineText());
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("73"));
  EXPECT_TRUE(w.rows().isEmpty());
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  EXPECT_TRUE(w.control(QStringLiteral("PSHVIEW"))->isEnabled());
  // The refused file can still be viewed; the shell records the one open.
  w.PSHVIEW(dir.filePath(QStringLiteral("AZUBI-x.TXT")));
  EXPECT_EQ(shell.opened.size(), 1);

  // An empty file is refused the same way: one empty line of one field.
  test::writeFile(dir.filePath(QStringLiteral("AZUBI-leer.TXT")), QByteArray());
  test::boxes().clear();
  test::boxes().answerFile(dir.filePath(QStringLiteral("AZUBI-leer.TXT")));
  w.PSHDATEI();
  ASSERT_EQ(test::boxes().captions(), QStringList({"ODAV-Datei im Import-Pfad auswählen", "ODAV-Datei"}));
  EXPECT_EQ(test::boxes().shown()[1].text, badLineText());
  // readAzubiFile answers an empty file with a header of one field.
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("1"));
  EXPECT_TRUE(w.rows().isEmpty());
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
}

// A NUL inside a field is stored as a blank, as other dBASE readers would
// otherwise end the text there, and the protocol names the fields.
TEST_F(OdavImport, StoppedAfterAnyWriteTheTableHoldsOnlyWholeExaminees) {
  // Each new examinee is filled in memory and appended whole: a run stopped
  // after any of its writes (as a killed program stops) leaves the examinees
  // appended so far complete and no blank or half-filled record.
  using F = QMap<int, QString>;
  QByteArray bytes = header() + kCrLf;
  bytes += azubiLine(F{{2, "1234567890123456"}, {3, "4711"}, {5, QStringLiteral("Jürgen Müller")}, {11, QStringLiteral("Köln")}}) + kCrLf;
  bytes += azubiLine(F{{2, "6543210987654321"}, {3, "4712"}, {5, QStringLiteral("Otto Normal")}, {11, QStringLiteral("Bonn")}}) + kCrLf;
  const QString file = dir.filePath(QStringLiteral("AZUBI-zwei.TXT"));
  test::writeFile(file, bytes);
  // The folder as it is before any run; each partial run below starts again from this state.
  const auto start = test::snapshotTree(dir.path());
  const auto run = [&] {
    test::ExchangeShell shell;
    ODAIN_WND w(&shell);
    ASSERT_TRUE(w.SETUP());
    test::boxes().answerFile(file);
    w.PSHDATEI();
    ASSERT_EQ(w.rows().size(), 2);
    w.PSHOK();
  };
  // The examinees as stored: name, place, personnel number, a time index.
  const auto stored = [&] {
    QStringList out;
    auto t = table();
    for (quint32 r = 1; t && r <= t->recCount(); ++r) {
      t->goTo(r);
      out << t->getString("NAME").trimmed() + "|" + t->getString("ORT").trimmed() + "|" + t->getString("PERSNR").trimmed() + "|" +
                 (t->getString("TINDEX").trimmed().isEmpty() ? "-" : "TINDEX");
    }
    return out;
  };
  // A limit far above what the run needs, so that its writes can be counted.
  xbase::detail::setWriteLimitForTests(1 << 30);
  run();
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  // Tables are closed so that stored() reads what reached the files.
  DATABASECLOSE();
  const QStringList all = stored();
  ASSERT_EQ(all.size(), 2);
  EXPECT_TRUE(all[0].startsWith(QStringLiteral("Müller, Jürgen|Köln|O")) && all[0].endsWith("_000|TINDEX")) << all[0].toStdString();
  EXPECT_TRUE(all[1].startsWith(QStringLiteral("Normal, Otto|Bonn|O")) && all[1].endsWith("_000|TINDEX")) << all[1].toStdString();
  QSet<int> counts;
  // The run is stopped after each possible number of writes. Each result must be a prefix of the
  // full result, never a blank or half-filled record.
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(dir.path(), start);
    xbase::detail::setWriteLimitForTests(n);
    run();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const QStringList now = stored();
    ASSERT_LE(now.size(), 2);
    EXPECT_EQ(now, all.mid(0, now.size()));
    counts << int(now.size());
  }
  // Some stops must leave nothing and some only the first examinee; otherwise the limit never cut
  // between the two appends.
  EXPECT_TRUE(counts.contains(0) && counts.contains(1));
}

// The memory runs out in a tag while a new examinee is appended: he is taken
// back out of the table and every tag, the protocol says why and counts him
// among those not written, and the next run stores him once.
TEST_F(OdavImport, AnAppendThatRunsOutOfMemoryInATagLeavesNothingAndIsNotCounted) {
  using F = QMap<int, QString>;
  QByteArray bytes = header() + kCrLf;
  bytes += azubiLine(F{{2, "1234567890123456"}, {3, "4711"}, {5, QStringLiteral("Jürgen Müller")}, {11, QStringLiteral("Köln")}}) + kCrLf;
  bytes += azubiLine(F{{2, "6543210987654321"}, {3, "4712"}, {5, QStringLiteral("Otto Normal")}, {11, QStringLiteral("Bonn")}}) + kCrLf;
  const QString file = dir.filePath(QStringLiteral("AZUBI-zwei.TXT"));
  test::writeFile(file, bytes);
  const auto run = [&] {
    test::ExchangeShell shell;
    ODAIN_WND w(&shell);
    EXPECT_TRUE(w.SETUP());
    test::boxes().answerFile(file);
    w.PSHDATEI();
    EXPECT_EQ(w.rows().size(), 2);
    w.PSHOK();
    DATABASECLOSE();
    return base::decode(test::readFile(w.protocolFile()), base::CodePage::Ansi1252);
  };
  const auto names = [&] {
    QStringList out;
    auto t = table();
    for (quint32 r = 1; t && r <= t->recCount(); ++r) {
      t->goTo(r);
      out << t->getString("NAME").trimmed();
    }
    return out;
  };
  const auto tagsHold = [&](quint32 count) {
    auto t = table();
    ASSERT_TRUE(t);
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) {
      ASSERT_TRUE(t->openTag(dir.filePath(tag.name)));
      t->setOrder(tag.name);
      QList<quint32> seen;
      for (t->goTop(); !t->eof(); t->skip()) seen << t->recNo();
      std::sort(seen.begin(), seen.end());
      QList<quint32> all;
      for (quint32 r = 1; r <= count; ++r) all << r;
      EXPECT_EQ(seen, all) << tag.name.toStdString();
    }
  };
  // The first examinee's second tag.
  xbase::setTagInsertFaultForTests(1, xbase::TagFaultStep::Change, xbase::TagFault::OutOfMemory);
  const QString first = run();
  // Index -1 turns the fault off again.
  xbase::setTagInsertFaultForTests(-1, xbase::TagFaultStep::Lock, xbase::TagFault::OutOfMemory);
  // Müller's append is taken back, so Otto, appended next, is record 1 and the only one.
  EXPECT_EQ(names(), QStringList{QStringLiteral("Normal, Otto")});
  tagsHold(1);
  // The append failure line carries the reason, which names the memory.
  EXPECT_TRUE(first.contains(QStringLiteral("neuer Satz konnte nicht angehängt werden. Daten nicht übernommen ! ")) &&
              first.contains(QStringLiteral("Arbeitsspeicher")))
      << first.toStdString();
  EXPECT_TRUE(first.contains(QStringLiteral("1 Datensätze geschrieben."))) << first.toStdString();
  // Again: the one missing comes in, once.
  test::boxes().clear();
  // On the second run Otto's key is known and asks a question; No keeps him as stored, while
  // Müller is appended.
  test::boxes().answer(desktop::No);  // the one stored: keep him as he is
  run();
  QStringList now = names();
  now.sort();
  EXPECT_EQ(now, (QStringList{QStringLiteral("Müller, Jürgen"), QStringLiteral("Normal, Otto")}));
  tagsHold(2);
}

TEST_F(OdavImport, NulInAFieldIsStoredAsABlankAndNoted) {
  using F = QMap<int, QString>;
  // NAME (5) and ORT (11) are fields taken over, so their NUL survives the reading and reaches
  // withoutControls.
  const QChar nul(0);
  QByteArray bytes = header() + kCrLf;
  bytes += azubiLine(F{{2, "1234567890123456"}, {3, "4711"}, {5, QStringLiteral("Jürgen") + nul + QStringLiteral("Müller")},
                       {11, QStringLiteral("K") + nul + QStringLiteral("ln")}}) + kCrLf;
  bytes += azubiLine(F{{2, "6543210987654321"}, {3, "4712"}, {5, QStringLiteral("Otto Normal")}}) + kCrLf;
  // Makes sure the encoding kept the NUL byte in the file.
  ASSERT_TRUE(bytes.contains('\0'));
  const QString file = dir.filePath(QStringLiteral("AZUBI-nul.TXT"));
  test::writeFile(file, bytes);
  test::ExchangeShell shell;
  ODAIN_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  test::boxes().answerFile(file);
  w.PSHDATEI();
  ASSERT_EQ(w.rows().size(), 2);
  test::boxes().clear();
  w.PSHOK();
  auto t = table();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 2u);
  t->goTo(1);
  EXPECT_EQ(t->getString("NAME").trimmed(), QStringLiteral("Müller, Jürgen"));
  // The NUL becomes a blank in place, so "Köln" with its ö replaced reads "K ln".
  EXPECT_EQ(t->getString("ORT").trimmed(), QStringLiteral("K ln"));
  // The raw bytes of each character field are checked for NUL, not only the decoded strings.
  for (int i = 0; i < t->fieldCount(); ++i)
    if (t->fieldDef(i).type == 'C') { EXPECT_FALSE(t->rawField(i).contains('\0')) << t->fieldDef(i).name.toStdString(); }
  const QByteArray protocol = test::readFile(w.protocolFile());
  // Only the first row had NUL characters, so exactly one protocol line names them.
  EXPECT_EQ(protocol.count("NUL-Zeichen"), 1);
  EXPECT_TRUE(protocol.contains("Satz >1<: NUL-Zeichen in NAME, ORT durch Leerzeichen ersetzt.")) << protocol.constData();
}

} // namespace

namespace {

TEST_F(OdavImport, ExamNumbersNeverLeaveTheirField) {
  const QString file = writeAzubi();
  test::ExchangeShell shell;
  ODAIN_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  test::boxes().answerFile(file);
  w.PSHDATEI();
  w.controlAs<QLineEdit>(QStringLiteral("SLE1"))->setText(QStringLiteral("42"));
  // 9 digits for a PNR field of width 5: PNR is padded to min(9, 5) = 5, so 42 becomes "00042".
  w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->setText(QStringLiteral("9"));  // wider than PNR (5)
  test::boxes().clear();
  w.PSHOK();
  auto t = table();
  ASSERT_EQ(t->recCount(), 4u);
  t->goTo(1);
  EXPECT_EQ(t->getString("PNR").trimmed(), QStringLiteral("00042"));
  EXPECT_EQ(t->getString("PNR_G").trimmed(), QStringLiteral("00042"));
  t->goTo(2);
  // The key is not limited by PNR's width: "999_" + 3 padded to 9 digits.
  EXPECT_EQ(t->getString("AVNR").trimmed(), QStringLiteral("999_000000003"));  // the key keeps its width
  // Record 2 is file row 3, so its number is 42 + 3 - 1 = 44.
  EXPECT_EQ(t->getString("PNR").trimmed(), QStringLiteral("00044"));
}

} // namespace

// One import holds the folders and files it works in from its start: the
// folders it opens and the writes of the user's private record are the same
// for 100 rows as for 1,000 (none of them per row), so a run of 100,000 rows
// pays its safety once.
TEST_F(OdavImport, FolderOpensAndPrivateRecordWritesDoNotGrowWithTheRows) {
  using F = QMap<int, QString>;
  struct Cost {
    qint64 opens = 0;
    int recordWrites = 0;
  };
  // Each size gets its own data folder and table, so the second import starts as empty as the
  // first.
  const auto importOf = [&](int rows) {
    Cost cost;
    // A fresh examinee table with its tags, and no protocol of an earlier run.
    const QString data = dir.filePath(QStringLiteral("run%1").arg(rows));
    QDir().mkpath(data);
    test::makeDevudazi(data);
    G().GCDATENPFAD = data + u'/';
    QByteArray bytes = header() + kCrLf;
    // Each row's AVNR is its number padded to 16 digits, so every key is new and no question
    // interrupts the run.
    for (int i = 1; i <= rows; ++i)
      bytes += azubiLine(F{{2, QStringLiteral("%1").arg(i, 16, 10, QChar(u'0'))}, {3, "4711"},
                           {5, QStringLiteral("Vorname Nachname%1").arg(i)}, {11, QStringLiteral("Köln")}}) + kCrLf;
    const QString file = dir.filePath(QStringLiteral("AZUBI-%1.TXT").arg(rows));
    test::writeFile(file, bytes);
    test::ExchangeShell shell;
    ODAIN_WND w(&shell);
    EXPECT_TRUE(w.SETUP());
    test::boxes().answerFile(file);
    w.PSHDATEI();
    EXPECT_EQ(w.rows().size(), rows);
    test::boxes().clear();
    // The counters are read around PSHOK only, so the file reading does not count.
    const qint64 opens = os::detail::folderOpensForTests();
    const int writes = os::detail::storeWritesForTests();
    w.PSHOK();
    cost.opens = os::detail::folderOpensForTests() - opens;
    cost.recordWrites = os::detail::storeWritesForTests() - writes;
    EXPECT_EQ(test::boxes().shown().value(1).text, QStringLiteral("%1 Datensätze eingelesen").arg(rows));
    QFile::remove(w.protocolFile());
    DATABASECLOSE();
    return cost;
  };
  const Cost hundred = importOf(100), thousand = importOf(1000);
  // Opens above zero show the counter is live; equal counts for 100 and 1,000 rows show none of
  // them is per row.
  EXPECT_GT(hundred.opens, 0);
  EXPECT_EQ(thousand.opens, hundred.opens);
  EXPECT_EQ(thousand.recordWrites, hundred.recordWrites);
}
