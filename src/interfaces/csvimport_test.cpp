/*
 * Tests the CSV reading and linking layer without any window. `readCsvBytes` turns bytes into a
 * header, rows, a message and a UTF-8 flag. `readCsvFile` must give exactly the same result
 * however small its read window, and must stay within a memory bound checked in a child process.
 * The remaining tests cover the 37 linkable fields of the examinee table, periods and parts taken
 * from file names under a fixed clock, numbering proposals, and the `CsvLinks` state. That state
 * (links, button states, changed flag) is built by double-click and automatic linking, and by
 * writing and applying link files.
 */
#include "interfaces/csvimport.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>


#include "interfaces/boundedprocess_testing.h"
#include "platform/base/clock.h"
#include "tables/structures.h"

using namespace qv;
using namespace qv::interfaces;

namespace {

// Message for a data row whose column count differs from the header's: %1 is the header's count,
// %2 the row's. In the "3 against 2" case reading stops at "1;2" and keeps only the row before it.
// An empty line counts as one column.
const QString kCountMsg = QStringLiteral("Die Spaltenzahl des Headers (%1) ist ungleich der der Datensätze (%2) !\r\n"
                                         "Der Vorgang wird abgebrochen.");

// One table-driven reading case. `oem` selects the OEM code page for bytes that are not UTF-8.
// `rows` is the expected row count. `message` is empty when the reading succeeds. `firstRow` is
// compared only when it is non-empty.
struct ReadCase {
  const char* name;
  QByteArray bytes;
  bool oem;
  QStringList header;
  int rows;
  QString message;
  QStringList firstRow;
};

TEST(CsvRead, ByteFixtures) {
  // The cases show several rules. Header names are upper-cased but keep their blanks. The last
  // field of a line loses trailing blanks while earlier fields keep theirs. Only a field that
  // begins with a quote is unquoted. UTF-8, with or without a mark, is detected even when `oem` is
  // set. Bytes that fail as UTF-8 fall back to the chosen code page. With one column, an empty
  // line still forms a row.
  const QVector<ReadCase> cases = {
      {"two empty names", "AVNR;NAME;;\r\n1;A;;\r\n2;B;x;y\r\n", false, {"AVNR", "NAME", "", ""}, 2, {},
       {"1", "A", "", ""}},
      {"3 against 2", "A;B;C\r\n1;2;3\r\n1;2\r\n4;5;6\r\n", false, {"A", "B", "C"}, 1, kCountMsg.arg(3).arg(2),
       {"1", "2", "3"}},
      {"trailing empty line", "A;B\r\n1;2\r\n3;4\r\n\r\n", false, {"A", "B"}, 2, kCountMsg.arg(2).arg(1), {"1", "2"}},
      {"one column, empty line is a row", "A\r\n1\r\n\r\n", false, {"A"}, 2, {}, {"1"}},
      {"quoted separator belongs to the value", "A;B;C\r\n\"x;y\";z;\"\"\r\n", false, {"A", "B", "C"}, 1, {},
       {"x;y", "z", ""}},
      {"quoted fields over two lines", "\"A\";\"B\"\r\n\"Zeile 1\r\nZeile 2\";\"sagt \"\"ja\"\"\"\r\n", false, {"A", "B"}, 1, {},
       {"Zeile 1\r\nZeile 2", "sagt \"ja\""}},
      {"quote inside an unquoted field stays", "A;B\r\nx\"y;\"a\"b \r\n", false, {"A", "B"}, 1, {}, {"x\"y", "ab"}},
      {"unquoted blanks kept, quoted ones too", "A;B\r\n \"x\";\" y \"\r\n", false, {"A", "B"}, 1, {}, {" \"x\"", " y "}},
      {"UTF-8 without mark", "NAME;ORT\nM\xC3\xBCller;Gie\xC3\x9F" "en\n", true, {"NAME", "ORT"}, 1, {}, {"Müller", "Gießen"}},
      {"1252 with a byte that begins a UTF-8 sequence", "NAME\r\n\xC3 \x80\r\n", false, {"NAME"}, 1, {}, {"Ã €"}},
      {"lower-case header, blanks kept", "name; Name\r\nM\xFCller ;x  \r\n", false, {"NAME", " NAME"}, 1, {},
       {"Müller ", "x"}},
      {"OEM box", "NAME\r\n\x81\x94\r\n", true, {"NAME"}, 1, {}, {"üö"}},
      {"ANSI", "NAME\r\n\xFC\xF6\x92\r\n", false, {"NAME"}, 1, {}, {"üö’"}},
      {"BOM is UTF-8", "\xEF\xBB\xBFNAME;AVNR\r\nM\xC3\xBCller;1\r\n", false, {"NAME", "AVNR"}, 1, {},
       {"Müller", "1"}},
      {"header only", "NAME\r\n", false, {"NAME"}, 0,
       QStringLiteral("Keinen gültigen Datensatz in der CSV-Datei gefunden !\r\nDer Vorgang wird abgebrochen."), {}},
      {"header only, no line end", "AVNR;NAME", false, {"AVNR", "NAME"}, 0,
       QStringLiteral("Keinen gültigen Datensatz in der CSV-Datei gefunden !\r\nDer Vorgang wird abgebrochen."), {}},
      {"empty file", "", false, {}, 0,
       QStringLiteral("Keinen gültigen Datensatz in der CSV-Datei gefunden !\r\nDer Vorgang wird abgebrochen."), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvRead r = readCsvBytes(c.bytes, c.oem);
    EXPECT_EQ(r.header, c.header);
    EXPECT_EQ(r.rows.size(), c.rows);
    EXPECT_EQ(r.message, c.message);
    // The "header only" and "empty file" cases expect no rows, so the guard skips the comparison
    // instead of reading past an empty list.
    if (!c.firstRow.isEmpty() && !r.rows.isEmpty()) { EXPECT_EQ(r.rows.first(), c.firstRow); }
  }
}

// The file is read in windows of a bounded size: whatever the size, and
// wherever a window ends (inside a quoted line break, between CR and LF,
// inside a UTF-8 sequence, inside a line longer than a row keeps), the file
// reads as its bytes do.
TEST(CsvRead, AFileReadInWindowsReadsAsItsBytes) {
  // A quoted field of 2500 x's, a quoted CRLF and 10 y's. The row is longer than the 2000
  // characters a row keeps, and the windows can cut it inside the quotes.
  const QByteArray longLine = "1;\"" + QByteArray(2500, 'x') + "\r\n" + QByteArray(10, 'y') + "\";z\r\n";
  // A first header name of 1201 characters, beyond the 1000 characters a header keeps, so ";B" is
  // cut off.
  const QByteArray longHeader = "A" + QByteArray(1200, 'a') + ";B\r\n";
  const QVector<QPair<const char*, QByteArray>> files = {
      {"quoted line breaks and quotes", "\"A\";\"B\"\r\n\"Zeile 1\r\nZeile 2\";\"sagt \"\"ja\"\"\"\r\n\"x\";y\r\n"},
      {"UTF-8 without mark", "NAME;ORT\nM\xC3\xBCller;Gie\xC3\x9F" "en\n\xE2\x82\xAC;\xF0\x9F\x98\x80\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBFNAME;AVNR\r\nM\xC3\xBCller;1\r\n"},
      {"1252 whose last byte begins a UTF-8 sequence", "NAME\r\nM\xFCller\r\nx\xC3"},
      {"a row longer than a row keeps", "A;B\r\n" + longLine + "2;3\r\n"},
      {"a header longer than it keeps", longHeader + "1;2\r\n"},
      {"rows of another count", "A;B;C\r\n1;2;3\r\n1;2\r\n4;5;6\r\n"},
      {"no final line break", "A;B\r\n1;2\r\n3;4"},
      {"a final CR alone", "A;B\r\n1;2\r\n\r"},
      {"empty", ""},
  };
  // Every file is written to the same path. `Truncate` keeps a shorter file from inheriting the
  // tail of the previous one.
  QTemporaryDir dir;
  for (const auto& [what, bytes] : files) {
    const QString path = dir.filePath("Liste.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    for (const bool oem : {false, true}) {
      // The reading of the whole buffer in memory is the reference that each windowed file reading
      // must match, for each code-page choice.
      const CsvRead whole = readCsvBytes(bytes, oem);
      // Windows of 1, 2 and 3 bytes split CR from LF and split UTF-8 sequences of up to four
      // bytes. 1 << 20 reads each file in a single window.
      for (const qsizetype window : {1, 2, 3, 5, 7, 64, 1 << 20}) {
        SCOPED_TRACE(std::string(what) + ", window " + std::to_string(window) + (oem ? ", OEM" : ""));
        // The window size is global state. It is set back with 0 after the loop so that later
        // tests are not read with the last size.
        setCsvReadWindow(window);
        const CsvRead read = readCsvFile(path, oem);
        EXPECT_TRUE(read.opened);
        EXPECT_EQ(read.header, whole.header);
        EXPECT_EQ(read.message, whole.message);
        EXPECT_EQ(read.utf8, whole.utf8);
        ASSERT_EQ(read.rows.size(), whole.rows.size());
        for (qsizetype i = 0; i < read.rows.size(); ++i) EXPECT_EQ(read.rows[i], whole.rows[i]) << i;
      }
    }
  }
  setCsvReadWindow(0);
  // A row keeps its first 2000 characters, the header its first 1000.
  const CsvRead r = readCsvBytes("A;B\r\n" + longLine, false);
  ASSERT_EQ(r.rows.size(), 1);
  // Worked number: the kept 2000 characters are "1;" (2), the opening quote (1) and 1997 x's. The
  // field is cut before its closing quote.
  EXPECT_EQ(r.rows[0][1], QString(1997, u'x'));  // the quoted field, cut before its end
  // 1200 a's after "A" become "A" plus 999 upper-cased A's, which is 1000 characters. ";B" falls
  // beyond the cut, so only one column remains.
  EXPECT_EQ(readCsvBytes(longHeader + "1;2\r\n", false).header, QStringList{"A" + QString(999, u'A')});
}

// Held to 32 MB more than it holds: a line of 64 MB is read as a row of 2000
// characters, and a file of more rows than the memory holds ends in the box
// of the reading, with nothing read, not in the end of the program.
TEST(CsvRead, TheReadingStaysWithinItsMemoryOrSaysSo) {
  QTemporaryDir dir;
  const QString line = dir.filePath("Zeile.csv");
  {
    QFile f(line);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AVNR;NAME\r\n1;");
    const QByteArray block(1 << 20, 'x');
    // 64 writes of a 1 MiB block make a single data line of 64 MiB.
    for (int i = 0; i < 64; ++i) f.write(block);
    f.write("\r\n");
  }
  const QString rows = dir.filePath("Zeilen.csv");
  {
    QFile f(rows);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AVNR;NAME;ORT\r\n");
    QByteArray block;
    // Each block holds 40000 three-column rows. Writing it 40 times gives 1.6 million rows, whose
    // numbers repeat from block to block.
    for (int i = 0; i < 40000; ++i) block += QByteArray::number(1000000 + i) + ";Mustermann, Erika;Musterstadt\r\n";
    for (int i = 0; i < 40; ++i) f.write(block);  // 48 MB
  }
  constexpr qint64 kMargin = 32 << 20;
  const QByteArray test = "CsvRead.BoundedWork";
  // Runs the test `CsvRead.BoundedWork` in a child process limited to `kMargin` beyond its own
  // needs. The work string is passed along, and exit code 0 means the reading passed.
  EXPECT_EQ(test::inBoundedProcess(kMargin, test, "line " + line.toUtf8()), 0);
  EXPECT_EQ(test::inBoundedProcess(kMargin, test, "rows " + rows.toUtf8()), 0);
}

// The reading in a program bounded by the test above (nothing in an ordinary run).
TEST(CsvRead, BoundedWork) {
  test::boundedWork([](const QByteArray& work) {
    // `mid(5)` drops the five-character "line " or "rows " prefix and leaves the file path.
    const CsvRead r = readCsvFile(QString::fromUtf8(work.mid(5)), false);
    // The 64 MiB line must be read as one row whose second field is 1998 x's, that is, 2000
    // characters minus "1;". The exit codes 1 and 2 tell which work failed.
    if (work.startsWith("line ")) return r.rows.size() == 1 && r.rows[0][1] == QString(1998, u'x') ? 0 : 1;
    // The rows file must be given up in full, with empty rows and header. The message must say how
    // many rows had been read and that nothing was imported.
    return r.rows.isEmpty() && r.header.isEmpty() &&
                   r.message.startsWith(QStringLiteral("Der Arbeitsspeicher reicht für diese CSV-Datei nicht aus: das "
                                                       "Einlesen wurde nach ")) &&
                   r.message.endsWith(QStringLiteral(" Datensätzen abgebrochen.\r\nEs wurde nichts eingelesen."))
               ? 0
               : 2;
  });
}

TEST(CsvRead, ReadOnlyFileImportsAndMissingFileFails) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Liste.csv");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("AVNR;NAME\r\n1;A\r\n");
  f.close();
  // Only read permission is left, so the test fails if the reading opens the file for writing.
  f.setPermissions(QFile::ReadOwner);
  const CsvRead r = readCsvFile(path, false);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.rows.size(), 1);
  const CsvRead missing = readCsvFile(dir.filePath("fehlt.csv"), false);
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.message, QStringLiteral("Datei-Öffnungs-Fehler !"));
}

// A named pipe or a device chosen as the import file: the message says what
// it is, and the import waits for nothing.
TEST(CsvRead, APipeOrADeviceIsNamedAsNoPlainFile) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("Liste.csv");
  // Opening a FIFO for reading without a writer blocks, so the test would hang if `readCsvFile`
  // opened the pipe instead of refusing it first.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {fifo, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(path.toStdString());
    const CsvRead r = readCsvFile(path, false);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Datei-Öffnungs-Fehler !\r\n") + path)) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Ordner)")))
        << r.message.toStdString();
  }
}

TEST(CsvImportFields, ThirtySevenLinkableFieldsInTableOrder) {
  // Field numbers are two-digit and one-based: index 21 has number "22".
  const auto fields = linkableFields(DBSTRUC_DEVUDAZI());
  ASSERT_EQ(fields.size(), 37);
  EXPECT_EQ(fields[0].number, "01");
  EXPECT_EQ(fields[0].name, "PERSNR");
  EXPECT_EQ(fields[12].name, "NOTIZ");
  EXPECT_EQ(fields[12].type, 'M');
  EXPECT_EQ(fields[21].number, "22");
  EXPECT_EQ(fields[21].name, "PNR");
  EXPECT_EQ(fields[36].name, "ANFORD");
  EXPECT_EQ(fields[36].length, 9);
}

TEST(CsvImportPeriods, FromFileNamesAndToday) {
  // 6 May 2024 falls into the summer period, 2024SO. Each period below is computed from this fixed
  // clock.
  base::setFixedNow(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
  struct Case {
    QString file;
    int part;
    QString period1, period2;
  };
  // Part 2 ends at the file's period and begins three periods earlier. Part 1 begins at it.
  // "2024_WiSo" yields no part and the period prefix "2024_W".
  const QVector<Case> cases = {
      {"/x/Liste_2024SO_T2.csv", 2, "2022WI", "2024SO"},
      {"/x/Liste_2024WI_T1.csv", 1, "2024WI", "2026SO"},
      {"/x/Liste_2024_WiSo.csv", 0, "2024SO", "2026WI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    // With `true`, a CSV file name yields its part. With `false`, as at the end of the test, a
    // link-file name's token is taken as written: "_t1" gives 0, "_T2" gives 2.
    EXPECT_EQ(partFromFileName(c.file, true), c.part);
    const ImportPeriods p = VORGABEZEITRAUM(c.part == 2, periodFromFileName(c.file));
    EXPECT_EQ(p.period1(), c.period1);
    EXPECT_EQ(p.period2(), c.period2);
  }
  EXPECT_EQ(periodFromFileName("Liste_2024_WiSo.csv"), "2024_W");
  EXPECT_EQ(periodFromFileName("Export.csv"), "");
  // Defaults of today (2024SO), part 1 and part 2.
  EXPECT_EQ(VORGABEZEITRAUM(false).period1(), "2024SO");
  EXPECT_EQ(VORGABEZEITRAUM(false).period2(), "2025WI");
  EXPECT_EQ(VORGABEZEITRAUM(true).period1(), "2022WI");
  EXPECT_EQ(VORGABEZEITRAUM(true).period2(), "2024SO");
  // November 2024 is a winter period, so the part-2 default moves to 2023SO–2024WI.
  base::setFixedNow(QDateTime(QDate(2024, 11, 6), QTime(9, 0)));
  EXPECT_EQ(VORGABEZEITRAUM(true).period1(), "2023SO");
  EXPECT_EQ(VORGABEZEITRAUM(true).period2(), "2024WI");
  // An invalid `QDateTime` clears the fixed clock for the following tests.
  base::setFixedNow(QDateTime());
  // The link file's name is tested as written.
  EXPECT_EQ(partFromFileName("StrukturCSV_Liste_t1.STU", false), 0);
  EXPECT_EQ(partFromFileName("StrukturCSV_Liste_T2.STU", false), 2);
}

TEST(CsvImportNumbering, Proposals) {
  struct Case {
    bool edit;
    QString start;
    int rows;
    QString wantStart, wantDigits;
  };
  // After reading, 1 plus 99 rows reaches 100 and needs 3 digits. 100000 rows starting at 5
  // restart at 1 with 6 digits. For 99990 and 20 rows, editing lowers the start to 99979 (99979 +
  // 20 = 99999) while reading proposes 99970. An empty start stays empty after an edit.
  const QVector<Case> cases = {
      {false, "1", 25, "1", "2"},        {false, "1", 99, "1", "3"},
      {false, "99990", 20, "99970", "5"}, {true, "99990", 20, "99979", "5"},
      {true, "", 25, "", "2"},            {false, "5", 100000, "1", "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.toStdString() + " " + std::to_string(c.rows));
    const Numbering n = c.edit ? proposalAfterEdit(c.start, "2", c.rows) : proposalAfterRead(c.start, "2", c.rows);
    EXPECT_EQ(n.start, c.wantStart);
    EXPECT_EQ(n.digits, c.wantDigits);
  }
}

// Builds links over the table's linkable fields and loads them with a non-OEM reading of the given
// bytes.
CsvLinks loaded(const QByteArray& csv) {
  CsvLinks links(linkableFields(DBSTRUC_DEVUDAZI()));
  links.load(readCsvBytes(csv, false));
  return links;
}

// Six columns, of which AVNR, NAME and STRASSE match table field names: the 3 in the hint below.
const QByteArray kSix = "X;AVNR;Y;Z;NAME;STRASSE\r\n1;2;3;4;5;6\r\n";

TEST(CsvLinks, DoubleClickLinksAndButtonStates) {
  CsvLinks l = loaded(kSix);
  EXPECT_TRUE(l.buttons().list2);
  EXPECT_TRUE(l.buttons().openStruc);
  EXPECT_FALSE(l.buttons().ok);
  // Asking for the hint with `true` returns nothing and turns the automatic-link button off, as
  // the next lines check.
  EXPECT_EQ(l.equalNamesHint(false),
            QStringLiteral("In der CSV-Datei und in der Datenbank sind 3 Spalten gleichnamig.\r\nDiese können per "
                           "Button 'automatische Verknüpfung' automatisch verlinkt werden, wenn Sie noch keine Strukturdatei "
                           "angelegt haben."));
  EXPECT_TRUE(l.buttons().felder);
  EXPECT_EQ(l.equalNamesHint(true), "");
  EXPECT_FALSE(l.buttons().felder);

  // A column of -1 and a field of -1 each give their own message and change nothing.
  EXPECT_EQ(l.doubleClick(-1, 0), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
  EXPECT_EQ(l.doubleClick(0, -1), QStringLiteral("Bitte erst im rechten ListView ein XBase-Feld selektieren !"));
  // `doubleClick(column, fieldIndex)`: column 0 is linked to field index 21, which is 22 PNR. A
  // single link enables OK and saving.
  EXPECT_EQ(l.doubleClick(0, 21), "");  // X -> PNR
  EXPECT_EQ(l.count(), 1);
  EXPECT_TRUE(l.buttons().ok);
  EXPECT_FALSE(l.buttons().reset);  // one link does not enable the reset
  EXPECT_TRUE(l.buttons().saveStruc);
  EXPECT_TRUE(l.changed());
  // A field can be linked to only one column. The second attempt is refused with the field's
  // number and name.
  EXPECT_EQ(l.doubleClick(2, 21), QStringLiteral("Das Feld 22 PNR der XBase-Tabelle ist bereits verknüpft !"));
  EXPECT_EQ(l.doubleClick(1, 1), "");  // AVNR
  EXPECT_TRUE(l.buttons().reset);
  EXPECT_EQ(l.countText(), "2");
  // A double-click on a linked column removes its link, whatever field index is passed.
  EXPECT_EQ(l.doubleClick(0, 5), "");  // unlinks, whatever is selected
  EXPECT_EQ(l.columns()[0].fieldName, "");
  EXPECT_EQ(l.count(), 1);
  EXPECT_FALSE(l.buttons().reset);
  EXPECT_EQ(l.doubleClick(1, -1), "");
  EXPECT_EQ(l.count(), 0);
  EXPECT_FALSE(l.buttons().ok);
}

TEST(CsvLinks, AutoLinkResetAndRuleH) {
  CsvLinks l = loaded("X;AVNR;Y;NAME;VORNAME;VORNAME\r\n1;2;3;4;5;6\r\n");
  const bool changedBefore = l.changed();
  // Only AVNR (02) and NAME (04) are linked. Unlike a double-click, automatic linking leaves the
  // changed flag as it was.
  l.autoLink();
  EXPECT_EQ(l.count(), 2);
  EXPECT_EQ(l.columns()[1].fieldNumber, "02");
  EXPECT_EQ(l.columns()[3].fieldNumber, "04");
  EXPECT_TRUE(l.buttons().ok && l.buttons().reset && l.buttons().saveStruc);
  EXPECT_FALSE(l.buttons().felder);
  EXPECT_TRUE(l.buttons().nameJoin);  // NAME in column 4, VORNAME in 5
  EXPECT_EQ(l.changed(), changedBefore);
  l.reset();
  EXPECT_EQ(l.count(), 0);
  EXPECT_EQ(l.countText(), "");
  EXPECT_FALSE(l.buttons().ok);
  EXPECT_FALSE(l.buttons().reset);

  CsvLinks far = loaded("X;AVNR;Y;NAME;Z;VORNAME\r\n1;2;3;4;5;6\r\n");
  far.autoLink();
  EXPECT_FALSE(far.buttons().nameJoin);  // VORNAME in column 6
}

TEST(CsvLinkFiles, DefaultNames) {
  const QVector<std::pair<QString, QString>> cases = {
      {"/d/Innung_Nord_2024SO_T1.csv", "StrukturCSV_Innung_Nord_T1.STU"},
      {"/d/Innung_Nord_2025SO_T1.csv", "StrukturCSV_Innung_Nord_T1.STU"},
      {"/d/Liste_2024WI_T2.csv", "StrukturCSV_Liste_T2.STU"},
      {"/d/Liste__2024wi_t1.CSV", "StrukturCSV_Liste_t1.STU"},
      {"/d/Export.csv", ""},
      {"/d/Liste_T1.csv", ""},
  };
  // The default link-file name keeps the stem and the part token as written and drops the period
  // token. A name lacking either yields "".
  for (const auto& [csv, stu] : cases) EXPECT_EQ(STRUKDATEINAME(csv), stu) << csv.toStdString();
}

TEST(CsvLinkFiles, WriteExactBytes) {
  CsvLinks l = loaded(kSix);
  // Without links there is nothing to write, so the bytes are empty.
  EXPECT_EQ(l.stuBytes(), QByteArray());
  l.doubleClick(1, 1);
  l.doubleClick(4, 3);
  l.doubleClick(5, 4);
  // One line per link, "column;field", both one-based and two-digit: column index 1 becomes "02"
  // and field index 3 becomes "04".
  EXPECT_EQ(l.stuBytes(), QByteArray("02;02\r\n05;04\r\n06;05\r\n"));
  l.stuWritten();
  // `stuWritten` marks the written state, so closing no longer counts the links as changed.
  EXPECT_FALSE(l.changed());
}

TEST(CsvLinkFiles, Apply) {
  struct Case {
    const char* name;
    QByteArray stu;
    int count;
    QString message;
    QStringList numbers;  // field numbers of the six columns afterwards
    bool reset;
  };
  const QString kWrong = QStringLiteral("Die Struktur (Spaltenzahl) passt nicht zu den CSV-Daten!");
  // Field numbers 00 and 38 lie outside the 37 fields and are skipped. "4" is kept as written. An
  // empty line ends the file. A second line for the same column replaces its link but still
  // counts. A column beyond the six empties every link and returns `kWrong`.
  const QVector<Case> cases = {
      {"three links", "02;02\r\n05;04\r\n06;05\r\n", 3, {}, {"", "02", "", "", "04", "05"}, true},
      {"empty file", "", 0, {}, {"", "", "", "", "", ""}, false},
      {"38 and 00 skipped", "02;38\r\n03;00\r\n05;04\r\n", 1, {}, {"", "", "", "", "04", ""}, false},
      {"one digit kept", "05;4\r\n", 1, {}, {"", "", "", "", "4", ""}, false},
      {"empty line ends", "02;02\r\n\r\n05;04\r\n", 1, {}, {"", "02", "", "", "", ""}, false},
      {"same column twice", "02;02\r\n02;03\r\n", 2, {}, {"", "03", "", "", "", ""}, true},
      {"column beyond the file", "02;02\r\n07;04\r\n", 0, kWrong, {}, false},
      {"foreign lines skipped", "abc\r\n00;02\r\n05;04\r\n", 1, {}, {"", "", "", "", "04", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CsvLinks l = loaded(kSix);
    EXPECT_EQ(l.applyStu(c.stu), c.message);
    EXPECT_EQ(l.count(), c.count);
    QStringList numbers;
    for (const auto& col : l.columns()) numbers << col.fieldNumber;
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(l.buttons().reset, c.reset);
    // Links taken from a link file never enable saving, in every case.
    EXPECT_FALSE(l.buttons().saveStruc);
  }
  // Links made by hand turn "Strukturdatei speichern" on; a file that does
  // not fit the CSV file turns it off with the links it emptied.
  for (const QByteArray& stu : {QByteArray("02;02\r\n"), QByteArray("07;04\r\n")}) {
    SCOPED_TRACE(stu.constData());
    CsvLinks l = loaded(kSix);
    l.doubleClick(1, 1);
    l.doubleClick(4, 3);
    ASSERT_TRUE(l.buttons().saveStruc && l.buttons().reset && l.buttons().ok);
    l.applyStu(stu);
    EXPECT_FALSE(l.buttons().saveStruc);
    // Only the non-fitting file empties the columns, and with them OK and reset are turned off.
    if (l.columns().isEmpty()) {
      EXPECT_FALSE(l.buttons().ok || l.buttons().reset);
    }
  }
}

} // namespace
