// Task tables: the name rule byte for byte, the three folders, the format
// written and read back, the reader's stops and limits, the UG range rule,
// masters and the equal shares that add up to exactly 100.
#include "weights/tasktable.h"

#include "grading/exact.h"
#include "platform/base/codepage.h"
#include "weights/weights_testing.h"

using namespace qv;
using namespace qv::weights;
using grading::Exact;

namespace {

// Each test gets a fresh temporary folder as data path, the seven trades with their short names
// such as "EnGeb", and a clock fixed at 12.03.2024 14:15:02 from DataPathTest.
class TaskTables : public test::DataPathTest {};

// Encodes in code page 1252, so that expected file contents can be compared byte for byte: "ä"
// becomes the single byte 0xE4, as the winter header of the master test shows.
QByteArray latin(const QString& s) { return base::encode(s, base::CodePage::Ansi1252); }

TEST_F(TaskTables, NamesAreCleanedByteForByte) {
  // The expected name joins period, trade and part without a separator ("23SO" + "1" + "QV1"),
  // then the page and the task with its space removed, then the kind ("LEER" for a master), each
  // after an underscore, and ends with ".TAB".
  const TaskTableKey key{QStringLiteral("23SO"), QStringLiteral("1"), QStringLiteral("QV1"), QStringLiteral("Montage"),
                         QStringLiteral("Schaltplan lesen")};
  EXPECT_EQ(taskTableFileName(key, kMasterKind), QStringLiteral("23SO1QV1_Montage_Schaltplanlesen_LEER.TAB"));
  TaskTableKey handover = key;
  handover.page = QStringLiteral("Übergabe");
  // A letter outside plain ASCII is dropped rather than replaced: "Übergabe" becomes "bergabe".
  EXPECT_EQ(taskTableFileName(handover, kMasterKind), QStringLiteral("23SO1QV1_bergabe_Schaltplanlesen_LEER.TAB"));
  // For an examinee the kind is the name with comma, space, hyphen and "ü" removed
  // ("MllerHansPeter"), followed by one fixed byte and the number.
  const QString name = taskTableFileName(key, examineeKind(QStringLiteral("Müller, Hans-Peter"), QStringLiteral("4711")));
  EXPECT_EQ(latin(name), QByteArray("23SO1QV1_Montage_Schaltplanlesen_MllerHansPeter\x7f" "4711.TAB"));
  // The legacy name keeps the examinee part without the byte and number that follow it; a master
  // name has no legacy form and gives an empty string.
  EXPECT_EQ(latin(legacyTaskTableName(name)), QByteArray("23SO1QV1_Montage_Schaltplanlesen_MllerHansPeter.TAB"));
  EXPECT_TRUE(legacyTaskTableName(QStringLiteral("23SO1QV1_a_b_LEER.TAB")).isEmpty());
}

TEST_F(TaskTables, FolderFallsBackFromTheTradeFolderToThePeriodsTableFolder) {
  const QString tables = data + "2023SO/Tabellen/";
  ASSERT_TRUE(QDir().mkpath(tables + "1_EnGeb"));
  ASSERT_TRUE(QDir().mkpath(tables + "EnGeb"));
  // Neither trade folder holds the marker: the period's table folder.
  EXPECT_EQ(taskTableFolder(data, "23SO", "1"), tables);
  // A trade folder counts only once it holds the marker file; "EnGeb" is the short name of trade
  // 1.
  test::writeFile(tables + "EnGeb/LIESMICH.TXT");
  EXPECT_EQ(taskTableFolder(data, "23SO", "1"), tables + "EnGeb/");
  // With markers in both, the numbered folder "1_EnGeb" wins over "EnGeb"; the marker name counts
  // in capitals and in mixed case alike.
  test::writeFile(tables + "1_EnGeb/Liesmich.txt");
  EXPECT_EQ(taskTableFolder(data, "23SO", "1"), tables + "1_EnGeb/");
  // Another trade without folders.
  EXPECT_EQ(taskTableFolder(data, "23SO", "7"), tables);
}

TEST(TaskTableCaptions, ShowTheFolderFromTheLastDatenFolderOn) {
  // The caption keeps everything after the last "Daten" folder, matched in any case, behind "../";
  // a path without such a folder gives an empty caption.
  EXPECT_EQ(tableFolderCaption("/srv/qv/Daten/2023SO/Tabellen/1_EnGeb/"), "../2023SO/Tabellen/1_EnGeb/");
  EXPECT_EQ(tableFolderCaption("/DATEN/alt/DATEN/2024WI/"), "../2024WI/");
  EXPECT_EQ(tableFolderCaption("/srv/qv/2023SO/"), "");
}

TEST_F(TaskTables, RoundTripWithAndWithoutPoints) {
  TaskGrid grid;
  grid.push_back({"1", "80", "70", "", "33,333", "50,000", "26,666", "23,333", "", "Aufgabe 1"});
  grid.push_back({"2", "100", "0", "60", "66,667", "106,667", "66,667", "0,000", "40,000", ""});
  const QStringList headers{"12.03.2024 14:15:02", "QV1;Energie- und Gebäudetechnik;SOMMER 2023",
                            "Montage Zeile 2: Schaltplan lesen", "Müller, Hans;123;A;B;C"};
  // With points every header gets "T;", the fixed column header line follows, and each grid row is
  // written as "W;" plus its cells joined by ';', every line ending in CR LF.
  const QByteArray full = encodeTaskTable(headers, grid, true);
  EXPECT_EQ(full, latin("T;12.03.2024 14:15:02\r\nT;QV1;Energie- und Gebäudetechnik;SOMMER 2023\r\n"
                        "T;Montage Zeile 2: Schaltplan lesen\r\nT;Müller, Hans;123;A;B;C\r\n"
                        "T;Nr;P1;P2;P3;%;Summe;P1%;P2%;P3%;Aufgabe\r\n"
                        "W;1;80;70;;33,333;50,000;26,666;23,333;;Aufgabe 1\r\n"
                        "W;2;100;0;60;66,667;106,667;66,667;0,000;40,000;\r\n"));
  const TaskTableContent back = parseTaskTable(full);
  // The parser keeps the column header line as a header too: four given plus one makes five.
  EXPECT_EQ(back.headers.size(), 5);
  EXPECT_EQ(back.headers[3], "Müller, Hans;123;A;B;C");
  ASSERT_EQ(back.lines.size(), 2);
  // Parts count from 1 with the "W" marker as part 1, so part 3 is P1, "80", and part 11 is the
  // task text, empty in row 2.
  EXPECT_EQ(linePart(back.lines[0], 3), "80");
  EXPECT_EQ(linePart(back.lines[1], 11), "");
  // Encoding the first four parsed headers again adds the column header line once more and gives
  // the same bytes.
  EXPECT_EQ(encodeTaskTable(back.headers.mid(0, 4), grid, true), full);

  // Without points only the % column and the task text are kept; passing three headers leaves the
  // examinee line out.
  const QByteArray bare = encodeTaskTable(headers.mid(0, 3), grid, false);
  EXPECT_TRUE(bare.contains("W;;;;;33,333;;;;;Aufgabe 1\r\nW;;;;;66,667;;;;;\r\n"));
  EXPECT_FALSE(bare.contains("Müller"));
}

TEST_F(TaskTables, ReadingStopsAtAnEmptyLineAndCutsLongLines) {
  // The "X" line is neither header nor row and is skipped; the 1200-byte line is cut, and the
  // empty line ends the reading, so row 3 is never read.
  const QByteArray bytes = "T;kopf\r\nX;fremd\r\nW;1;;;;50;;;;;a\r\nW;2;;;;50;;;;;" + QByteArray(1200, 'x') +
                           "\r\n\r\nW;3;;;;10;;;;;nach der Leerzeile\r\n";
  const TaskTableContent c = parseTaskTable(bytes);
  EXPECT_EQ(c.headers, QStringList{"kopf"});
  ASSERT_EQ(c.lines.size(), 2);
  // The parts joined again have exactly kMaxLineLength characters, so the cut applies to the whole
  // line, marker included.
  EXPECT_EQ(c.lines[1].join(';').size(), kMaxLineLength);
  // The end-of-file character ends the reading as well; a short line reads its missing parts as empty.
  const TaskTableContent d = parseTaskTable("W;1;;;;50\r\n\x1a\r\nW;2\r\n");
  ASSERT_EQ(d.lines.size(), 1);
  EXPECT_EQ(linePart(d.lines[0], 6), "50");
  EXPECT_EQ(linePart(d.lines[0], 11), "");
}

TEST_F(TaskTables, WritesGoBesideAndReplaceWhole) {
  const QString path = data + "t.TAB";
  // The old content is longer than "new": reading back exactly "new" shows the file is replaced
  // whole, with no old tail left behind.
  test::writeFile(path, "old content that is longer than the new one");
  ASSERT_TRUE(writeFileBeside(nullptr, path, "new"));
  EXPECT_EQ(test::readFile(path), "new");
  // No second file is left in the folder beside the written one.
  EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{"t.TAB"});
  // A folder that does not exist: a message, nothing left behind.
  EXPECT_FALSE(writeFileBeside(nullptr, data + "fehlt/t.TAB", "x"));
  // A write into a folder that does not exist shows exactly one box.
  EXPECT_EQ(captions().size(), 1);
}

TEST(UgRange, Cases) {
  // Cases: "1.1-5" and "2.5-9" keep only the part after the dot; "-" alone gives one task with
  // first and last 0; a single number, a reversed range ("9-5") or an open end ("5-") give a count
  // of 0, with the numbers that were read kept.
  struct Case { const char* ug; const char* text; int count, first, last; } cases[] = {
      {"1 - 5", "1-5", 5, 1, 5},  {"1.1-5", "1-5", 5, 1, 5}, {"-", "-", 1, 0, 0},      {"12", "12", 0, 0, 0},
      {"1-30", "1-30", 30, 1, 30}, {"1-31", "1-31", 31, 1, 31}, {"9-5", "9-5", 0, 9, 5}, {"10-14", "10-14", 5, 10, 14},
      {"5-", "5-", 0, 5, 0},      {"2.5-9", "5-9", 5, 5, 9}};
  for (const auto& c : cases) {
    const UgRange r = UGSTRINGKONVERT(QString::fromUtf8(c.ug));
    EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.ug;
    EXPECT_EQ(r.count, c.count) << c.ug;
    EXPECT_EQ(r.first, c.first) << c.ug;
    EXPECT_EQ(r.last, c.last) << c.ug;
  }
}

// Adds the shares as exact decimals, so that "33,333" three times plus "33,334" compares equal to
// 100 with no float rounding.
Exact total(const QStringList& shares) {
  Exact sum;
  for (const QString& s : shares) sum += Exact::parse(s);
  return sum;
}

TEST(EqualShares, AddUpToExactlyHundredForGridsAndMasters) {
  // Every task count up to kMaxTasks with three decimals, and up to kMaxMasterTasks with two, must
  // add to exactly 100.
  for (int n = 1; n <= kMaxTasks; ++n) {
    const QStringList grid = equalShares(n, 3);
    ASSERT_EQ(grid.size(), n);
    EXPECT_EQ(total(grid), Exact(100)) << n;
  }
  for (int n = 1; n <= kMaxMasterTasks; ++n) EXPECT_EQ(total(equalShares(n, 2)), Exact(100)) << n;
  EXPECT_EQ(equalShares(4, 3), QStringList({"25", "25", "25", "25"}));
  // The last share takes the remainder: 3 × 33,333 = 99,999, so it is 33,334. An even split is
  // written without decimals ("25", "100").
  EXPECT_EQ(equalShares(3, 3), QStringList({"33,333", "33,333", "33,334"}));
  EXPECT_EQ(equalShares(3, 2), QStringList({"33,33", "33,33", "33,34"}));
  // Shares are rounded, not cut: 100/6 gives 16,67, five of them make 83,35, so the last is 16,65.
  EXPECT_EQ(equalShares(6, 2).last(), "16,65");
  EXPECT_EQ(equalShares(1, 2), QStringList{"100"});
}

TEST(Masters, ExactBytesOfTwelveTasks) {
  MasterValues master{"1", "Energie- und Gebäudetechnik", false, "2024", "Planung", "Schaltplan lesen",
                  UGSTRINGKONVERT("1-12")};
  QByteArray expected = latin("T;12.03.2024 14:15:02\r\nT;QV1;Energie- und Gebäudetechnik;SOMMER 2024\r\n"
                              "T;Planung Zeile: Schaltplan lesen\r\nT;Nr;P1;P2;P3;%;Summe;P1%;P2%;P3%;Aufgabe\r\n");
  // Eleven tasks of 8,33, numbered with two digits ("Aufgabe 01"); the twelfth is 100 − 11 × 8,33
  // = 100 − 91,63 = 8,37. Without winter the period reads "SOMMER 2024".
  for (int k = 1; k <= 11; ++k) expected += QStringLiteral("W;;;;;8,33;;;;;Aufgabe %1\r\n").arg(k, 2, 10, QChar('0')).toLatin1();
  expected += "W;;;;;8,37;;;;;Aufgabe 12\r\n";
  EXPECT_EQ(masterContent(master, QDateTime(QDate(2024, 3, 12), QTime(14, 15, 2))), expected);

  // A range of 5 to 9 gives five tasks of 20, labelled "5.1" to "5.5", and winter switches the
  // header to "WINTER".
  master.range = UGSTRINGKONVERT("5-9");
  master.winter = true;
  const QByteArray five = masterContent(master, QDateTime(QDate(2024, 3, 12), QTime(14, 15, 2)));
  EXPECT_TRUE(five.contains("T;QV1;Energie- und Geb\xe4udetechnik;WINTER 2024\r\n"));
  EXPECT_TRUE(five.contains("W;;;;;20;;;;;Aufgabe 5.1\r\n"));
  EXPECT_TRUE(five.contains("W;;;;;20;;;;;Aufgabe 5.5\r\n"));
}

} // namespace
