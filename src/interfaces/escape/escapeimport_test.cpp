/*
 * Tests runEscapeImport and its helpers against ESCAPE folders written into a temporary directory.
 * The fixture writes the six PH tables and an examinee table, runs the import with hooks that
 * count their calls, then reopens DEVUDAZI and checks its fields, its record count and the
 * protocol text. The clock is fixed, so the protocol name, TINDEX and DATUM of new records are
 * predictable. Further cases cover a stop after any write, cancel, a damaged folder, control
 * characters, tables without a code-page mark, unusable periods, locked records and rolls longer
 * or shorter than the participant table.
 */
#include "interfaces/escape/escapeimport.h"

#include "interfaces/escape/escape_testing.h"
#include "interfaces/escape/escapetables.h"
#include "platform/base/codepage.h"
#include "platform/xbase/xbase_testing.h"
#include "tables/attempts_testing.h"

#include <QDirIterator>
#include <QSet>

using namespace qv;
using namespace qv::escape;
using namespace qv::escape::testkit;

namespace {

// Builds QStrings from UTF-8 literals; used wherever a literal holds umlauts.
QString S(const char* s) { return QString::fromUtf8(s); }

class EscapeImport : public EscapeTest {
protected:
  // The protocol name "Prot_ESCAPE_IMP_20240315_142501.TXT" and the TINDEX prefix
  // "20240315_142501" both come from this fixed time.
  EscapeImport() : EscapeTest(QDateTime(QDate(2024, 3, 15), QTime(14, 25, 1))) {}
  // The standard folder: six roll records (one deleted, one without participant,
  // two repeaters), their persons, companies and six participants (one not on the roll).
  void standardFolder(const QString& art = S("Zwischenprüfung")) {
    // The AVNR is built from BAV_NR and BAV_INTERN, so 4711 and 2 give "4711_2". Record 2 carries
    // VBNR "B", which no company matches (PHBETRIE has 56/A). Record 3 is deleted, and person 300
    // has no participant row.
    writePh(folder, "PHLLROLL",
            {{{"PERSNUMMER", 100}, {"BAV_NR", 4711}, {"BAV_INTERN", 2}, {"A0_R_VON", QDate(2021, 8, 1)},
              {"A0_R_BIS", QDate(2025, 1, 31)}, {"BETRIEBSNR", 55}, {"VBNR", "A1"}},
             {{"PERSNUMMER", 200}, {"BAV_NR", 123}, {"BAV_INTERN", 7}, {"BETRIEBSNR", 56}, {"VBNR", "B"}},
             {{"PERSNUMMER", 999}, {"BAV_NR", 999}, {"BAV_INTERN", 9}, {"_DELETED", true}},
             {{"PERSNUMMER", 300}, {"BAV_NR", 555}, {"BAV_INTERN", 1}},
             {{"PERSNUMMER", 400}, {"BAV_NR", 777}, {"BAV_INTERN", 1}},
             {{"PERSNUMMER", 500}, {"BAV_NR", 888}, {"BAV_INTERN", 1}}});
    // The expectations show trimmed names and a post-box address taking over PLZ (from PLZ_PF) and
    // ORT (from POSTFACH). Person 200 also has a second row, "Doppelt", but the examinee gets
    // "Schmidt, Eva".
    writePh(folder, "PHADRESS",
            {{{"PERSNUMMER", 100}, {"ANREDE", " Herrn"}, {"NAME1", S("Müller ")}, {"VNAME", " Hans"}, {"STRASSE", "Weg 1"},
              {"POSTFACH", "PF 12"}, {"PLZ_STR", "50667"}, {"PLZ_PF", "50999"}, {"ORT", S("Köln")},
              {"GEBURTSTAG", QDate(2004, 5, 6)}},
             {{"PERSNUMMER", 200}, {"ANREDE", "Frau"}, {"NAME1", "Schmidt"}, {"VNAME", "Eva"}, {"STRASSE", "Ring 2"},
              {"PLZ_STR", "53111"}, {"ORT", "Bonn"}},
             {{"PERSNUMMER", 200}, {"NAME1", "Doppelt"}, {"_DELETED", false}}});
    writePh(folder, "PHBETRIE",
            {{{"BETRIEBSNR", 55}, {"VBNR", "A1"}, {"NAME1", "Elektro Eins"}, {"NAME2", "GmbH"}, {"STRASSE", "Hof 3"},
              {"PLZ_STR", "50000"}, {"ORT", "Pulheim"}, {"INHABER", "Inh. Eins"}},
             {{"BETRIEBSNR", 56}, {"VBNR", "A"}, {"NAME1", "Falscher Betrieb"}}});
    // Builds one participant row. Every row shares the head data of options(), and PRUEF_ART
    // follows the art argument, so a part-2 folder can be written.
    const auto teil = [&](int pers, int p, int lfd, int wh, int g2, int g1, double t1p, double t1e) {
      return Row{{"PERSNUMMER", pers}, {"P_NUMMER", p},     {"LFD_NUMMER", lfd}, {"WIEDERHOLE", wh},
                 {"GRUPPE2", g2},      {"GRUPPE1", g1},     {"JAHR", "2023"},    {"PERIODE", "SOMMER"},
                 {"PR_KREIS", "Köln"}, {"PRUEF_ART", art},  {"FACHRICHT", S("Energie- und Gebäudetechnik")},
                 {"T1_PUNKTE", t1p},   {"T1_ERGEB", t1e}};
    };
    // There are six participant rows, so the loop may visit all six roll records. Person 400 is
    // the repeater (WIEDERHOLE 1) whose AVNR 777_1 is already an examinee.
    writePh(folder, "PHPRTEIL",
            {teil(100, 3, 5, 0, 0, 3, 0, 45.5), teil(200, 1, 0, 0, 12, 4, 10, 0), teil(400, 2, 17, 1, 0, 0, 0, 0),
             teil(500, 1, 8, 2, 0, 0, 0, 0), teil(600, 1, 9, 0, 0, 0, 0, 0), teil(700, 1, 10, 0, 0, 0, 0, 0)});
    // These are written empty so the folder still holds all six PH tables.
    writePh(folder, "PHPRNIED", {});
    writePh(folder, "PHPRBETE", {});
  }
  // These options match the participants' head data, so the period is "2023SO". With start 1, a
  // participant without LFD_NUMMER or without a participant row gets start + n - 1 with n as the
  // roll record number: record 2 gives "02" and record 4 gives "04".
  EscapeImportOptions options() const {
    EscapeImportOptions o;
    o.folder = folder;
    o.kreis = S("Köln");
    o.art = S("Zwischenprüfung");
    o.jahr = "2023";
    o.periode = "SOMMER";
    o.start = 1;
    o.digits = 2;
    o.numberDigits = 2;
    o.groupDigits = 1;
    o.extraText = S("Innung Köln");
    return o;
  }
  std::shared_ptr<xbase::Table> examinees() {
    return xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
  }
  // Record number of the examinee with that AVNR, 0 when there is none.
  quint32 find(xbase::Table& t, const QString& avnr) {
    // Scans linearly and compares the trimmed AVNR exactly, so "123_7" never matches "123_070".
    for (quint32 r = 1; r <= t.recCount(); ++r)
      if (t.goTo(r) && t.getString("AVNR").trimmed() == avnr) return r;
    return 0;
  }
};

TEST_F(EscapeImport, MapsEveryStepAndReportsInTheProtocol) {
  standardFolder();
  // Record 2 holds a longer AVNR that starts like a roll number, record 3 is the repeater, and
  // record 4 shares person 100's personnel-number stem.
  addExaminees(dir.path() + "/",
               {{{"AVNR", "4711_2"}, {"NAME", "Alt"}, {"PNR", "099"}, {"INNUNG", "alt"}, {"PERSNR", "100_7"},
                 {"PP", "0"}, {"DATUM", QDate(2020, 1, 2)}},
                {{"AVNR", "123_070"}, {"NAME", "Praefix"}, {"PERSNR", "1000_1"}},
                {{"AVNR", "777_1"}, {"NAME", "Wiederholer"}, {"PNR", "5"}},
                {{"AVNR", "x"}, {"NAME", "Gleiche Person"}, {"PERSNR", "100_1"}, {"VRECNO", 0}}});
  // The snapshot proves later that the import leaves the ESCAPE folder byte for byte unchanged.
  const auto phBefore = test::snapshotTree(folder);
  QVector<EscapeRepeat> asked;
  EscapeImportHooks hooks;
  int updates = 0, reindexed = 0;
  hooks.ownerUpdate = [&] { ++updates; };
  hooks.reindex = [&] { ++reindexed; };
  // Returning 1 reports a created repeat record, and that counts in added. part is 1 because
  // "Zwischenprüfung" is not a part-2 import.
  hooks.repeatDialog = [&](const EscapeRepeat& e, int part) {
    EXPECT_EQ(part, 1);
    asked << e;
    return 1;
  };
  const EscapeImportResult r = runEscapeImport(nullptr, options(), hooks);
  EXPECT_TRUE(r.finished);
  // Six roll records minus the deleted one.
  EXPECT_EQ(r.read, 5u);                    // the deleted roll record is no examinee
  EXPECT_EQ(r.added, 3);                    // 123_07, 555_1 and the repeat record
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(reindexed, 1);
  ASSERT_EQ(asked.size(), 1);
  // These are the examinee record number 3, LFD_NUMMER 17, P_NUMMER 2, the name, and WIEDERHOLE 1.
  EXPECT_EQ(asked[0].texts(), (QStringList{"3", "17", "2", "Wiederholer", "1"}));

  auto t = examinees();
  ASSERT_TRUE(t);
  // There are four existing records plus two appends (123_7 and 555_1). The repeat record counts
  // in added but is not stored here, because the hook creates nothing.
  EXPECT_EQ(t->recCount(), 6u);
  // Existing record, every step of the mapping.
  const quint32 r1 = find(*t, "4711_2");
  ASSERT_EQ(r1, 1u);
  t->goTo(r1);
  // PERSNR "100_3" is PERSNUMMER with P_NUMMER 3. PP is T1_ERGEB 45.5 with a decimal comma. PNR is
  // LFD_NUMMER 5 padded to two digits. JAHR is the run's period and JAHR_G is followingPeriod of
  // it.
  const QVector<std::pair<const char*, QString>> expected = {
      {"ANREDE", "Herr"},     {"NAME", S("Müller, Hans")}, {"STRASSE", "Weg 1"},   {"PLZ", "50999"},
      {"ORT", "PF 12"},       {"FIRMA", "Elektro Eins"},   {"FIRMA2", "GmbH"},     {"FSTRASSE", "Hof 3"},
      {"FPLZ", "50000"},      {"FORT", "Pulheim"},         {"FINH", "Inh. Eins"},  {"PERSNR", "100_3"},
      {"PP", "45,50"},        {"PNR", "05"},               {"PGRP", "3"},          {"JAHR", "2023SO"},
      {"JAHR_G", "2024WI"},   {"INNUNG", S("Innung Köln")}, {"BERUF", "1"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(t->getString(field).trimmed(), value) << field;
  EXPECT_EQ(t->getDate("LZ1DATUM"), QDate(2021, 8, 1));
  EXPECT_EQ(t->getDate("LZ2DATUM"), QDate(2025, 1, 31));
  EXPECT_EQ(t->getDate("GEBDATUM"), QDate(2004, 5, 6));
  // DATUM of an existing record stays. A new record gets the run's date, as checked for r2.
  EXPECT_EQ(t->getDate("DATUM"), QDate(2020, 1, 2));  // kept
  EXPECT_TRUE(t->getLogical("VNEU"));
  // 123_07 is a new examinee, not the one of 123_070.
  t->goTo(2);
  EXPECT_EQ(t->getString("NAME").trimmed(), "Praefix");
  EXPECT_EQ(t->getString("PERSNR").trimmed(), "1000_1");
  const quint32 r2 = find(*t, "123_7");
  ASSERT_EQ(r2, 5u);
  t->goTo(r2);
  EXPECT_EQ(t->getString("NAME").trimmed(), "Schmidt, Eva");
  EXPECT_EQ(t->getString("FIRMA").trimmed(), "");      // company key 56/B has no company
  EXPECT_EQ(t->getString("PNR").trimmed(), "02");      // LFD_NUMMER 0: automatic start + n - 1
  EXPECT_EQ(t->getString("PGRP").trimmed(), "12");     // wider than one digit: all digits kept
  // The run's fixed time leads the index.
  EXPECT_EQ(t->getString("TINDEX").trimmed(), "20240315_142501_000002_00");
  EXPECT_EQ(t->getNumber("VRECNO"), 0);
  EXPECT_EQ(t->getDate("DATUM"), QDate(2024, 3, 15));
  // Without a participant: no period, no personnel number, JAHR_G untouched.
  const quint32 r3 = find(*t, "555_1");
  t->goTo(r3);
  EXPECT_EQ(t->getString("JAHR").trimmed(), "");
  EXPECT_EQ(t->getString("JAHR_G").trimmed(), "");
  EXPECT_EQ(t->getString("PERSNR").trimmed(), "");
  EXPECT_EQ(t->getString("PNR").trimmed(), "04");
  // The repeater's record is not changed by the loop.
  t->goTo(3);
  EXPECT_EQ(t->getString("PNR").trimmed(), "5");
  EXPECT_EQ(t->getString("INNUNG").trimmed(), "");
  t->close();

  // PH files unchanged, no temporary index in the data folder.
  EXPECT_EQ(test::snapshotTree(folder), phBefore);
  // Any ESC*.CDX index the run makes must be gone from the data folder afterwards.
  EXPECT_TRUE(QDir(dir.path()).entryList({"ESC*.CDX"}, QDir::Files).isEmpty());

  const QByteArray protocol = test::readFile(r.protocol);
  EXPECT_TRUE(r.protocol.endsWith("Prot_ESCAPE_IMP_20240315_142501.TXT")) << r.protocol.toStdString();
  const QByteArray golden = test::readFile(QStringLiteral(QV_TESTDATA_DIR "/escape_import_protocol.txt"));
  // The protocol must equal the stored golden file byte for byte. On a mismatch it is decoded as
  // Windows-1252 for the message.
  EXPECT_EQ(protocol, golden) << base::decode(protocol, base::CodePage::Ansi1252).toStdString();
}

TEST_F(EscapeImport, StoppedAfterAnyWriteTheTableHoldsOnlyWholeExaminees) {
  // Each new examinee is filled in memory and appended whole with its keys:
  // an import stopped after any of its writes (as a killed program stops)
  // leaves the examinees appended so far exactly as a whole run writes them,
  // and no blank or half-filled record.
  standardFolder();
  const auto start = test::snapshotTree(dir.path());
  const auto stored = [&] {
    QMap<QString, QStringList> out;
    auto t = examinees();
    for (quint32 r = 1; t && r <= t->recCount(); ++r) {
      t->goTo(r);
      QStringList fields;
      for (int i = 0; i < t->fieldCount(); ++i) fields << t->getString(i);
      out.insert(t->getString("AVNR").trimmed(), fields);
    }
    return out;
  };
  // A limit far above any run lets the whole import through, and then writesForTests gives the
  // number of writes a full run makes.
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_TRUE(runEscapeImport(nullptr, options(), {}).finished);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  // Closes every table so the files can be read back and restored between runs.
  DATABASECLOSE();
  const auto all = stored();
  ASSERT_GE(all.size(), 2);
  QSet<int> counts;
  // Restores the folder before each run, then lets the import stop after exactly n writes.
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(dir.path(), start);
    xbase::detail::setWriteLimitForTests(n);
    runEscapeImport(nullptr, options(), {});
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const auto now = stored();
    for (auto it = now.begin(); it != now.end(); ++it) {
      EXPECT_FALSE(it.key().isEmpty()) << "no blank record";
      // Every record that is present must equal its version from the full run, field by field.
      EXPECT_EQ(it.value(), all.value(it.key())) << it.key().toStdString();
    }
    counts << int(now.size());
  }
  // Early stops must leave both zero and one appended examinee, so the limit really cuts between
  // appends.
  EXPECT_TRUE(counts.contains(0) && counts.contains(1));
}

TEST_F(EscapeImport, EmptyExtraTextKeepsTheGuildAndPart2WarnsOfMissingPart1Points) {
  // A part-2 folder, so the period and numbers land in the _G fields.
  standardFolder(S("Gesellenprüfung Teil 2"));
  addExaminees(dir.path() + "/", {{{"AVNR", "4711_2"}, {"INNUNG", "bleibt"}, {"PP", "51,00"}}});
  EscapeImportOptions o = options();
  o.art = S("Gesellenprüfung Teil 2");
  // A text of blanks counts as empty: INNUNG keeps "bleibt" and the protocol has no line for it.
  o.extraText = "  ";
  o.escapeGroups = false;
  const EscapeImportResult r = runEscapeImport(nullptr, o, {});
  ASSERT_TRUE(r.finished);
  auto t = examinees();
  t->goTo(1);
  EXPECT_EQ(t->getString("INNUNG").trimmed(), "bleibt");
  EXPECT_EQ(t->getString("PP").trimmed(), "51,00");     // a result of its own stays
  EXPECT_EQ(t->getString("JAHR_G").trimmed(), "2023SO");
  EXPECT_EQ(t->getString("PNR_G").trimmed(), "05");
  // With escapeGroups off, no group is written.
  EXPECT_EQ(t->getString("PGRP_G").trimmed(), "");
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  EXPECT_TRUE(protocol.contains(S("WARNUNG! Prüfling mit Ausb.VertragNr. > 4711_2 hat den Wert 0,00 im Prüfungsteil 1")));
  EXPECT_FALSE(protocol.contains(S("aus ESCAPE übernommen")));
}

TEST_F(EscapeImport, CancelStopsBeforeTheNextRollRecord) {
  standardFolder();
  EscapeImportHooks hooks;
  int asked = 0;
  // The first call lets record 1 through. The second, made before the next roll record, stops the
  // run, so one examinee is appended and read is 1.
  hooks.cancelled = [&] { return ++asked > 1; };
  const EscapeImportResult r = runEscapeImport(nullptr, options(), hooks);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.read, 1u);
  auto t = examinees();
  EXPECT_EQ(t->recCount(), 1u);
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  // The cancel line is followed directly by the count of records read.
  EXPECT_TRUE(protocol.contains("Vorgang vom Benutzer abgebrochen!\r\n1 Datens")) << protocol.toStdString();
}

TEST_F(EscapeImport, DamagedFolderChangesNothing) {
  standardFolder();
  // A participant table without T1_ERGEB.
  QVector<xbase::FieldDef> fields = phFields("PHPRTEIL");
  // Writes PHPRTEIL without T1_ERGEB. The run must stop with an error box naming the field, and
  // the examinee file must keep its exact bytes.
  fields.removeIf([](const xbase::FieldDef& f) { return f.name == "T1_ERGEB"; });
  writePh(folder, "PHPRTEIL", {{{"PERSNUMMER", 100}}}, fields);
  addExaminees(dir.path() + "/", {{{"AVNR", "4711_2"}, {"NAME", "Alt"}}});
  const QByteArray before = test::readFile(dir.filePath("DEVUDAZI.DBF"));
  const EscapeImportResult r = runEscapeImport(nullptr, options(), {});
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(test::readFile(dir.filePath("DEVUDAZI.DBF")), before);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(test::boxes().shown().last().text.contains(S("Datei-Öffnungs-Fehler")));
  EXPECT_EQ(test::boxes().shown().last().caption, "Fehler");  // never a box without a caption
  EXPECT_TRUE(test::boxes().shown().last().text.contains("T1_ERGEB"));
}

TEST_F(EscapeImport, ControlCharactersBecomeBlanksWithANote) {
  standardFolder();
  // The person of the first roll record with a NUL in the salutation and a line break in the name.
  writePh(folder, "PHADRESS",
          {{{"PERSNUMMER", 100}, {"ANREDE", QStringLiteral("Fr") + QChar(0) + QStringLiteral("au")},
            {"NAME1", QStringLiteral("Hähnel\r\nX")}, {"VNAME", QStringLiteral("Käthe")}, {"ORT", QStringLiteral("Köln")}}});
  const EscapeImportResult r = runEscapeImport(nullptr, options(), {});
  ASSERT_TRUE(r.finished);
  auto t = examinees();
  const quint32 at = find(*t, "4711_2");
  ASSERT_NE(at, 0u);
  t->goTo(at);
  // Each control character becomes one blank: NUL gives "Fr au", and CR LF gives two blanks.
  EXPECT_EQ(t->getString("ANREDE").trimmed(), "Fr au");
  EXPECT_EQ(t->getString("NAME").trimmed(), S("Hähnel  X, Käthe"));
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  EXPECT_TRUE(protocol.contains(S("Das Feld ANREDE enthielt Steuerzeichen (NUL), durch Leerzeichen ersetzt: >Fr au<\r\n")))
      << protocol.toStdString();
  // The note lists the control characters by name and shows the cleaned value.
  EXPECT_TRUE(protocol.contains(S("Das Feld NAME enthielt Steuerzeichen (CR, LF), durch Leerzeichen ersetzt: >Hähnel  X, Käthe")))
      << protocol.toStdString();
  // No line of the protocol breaks inside a name.
  for (const QString& line : protocol.split(QStringLiteral("\r\n")))
    EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r') || line.contains(QChar(0))) << line.toStdString();
}

// Removes the code-page mark of a table (byte 29), as many programs write
// tables, and puts bytes into a text field of a record at the place its
// field descriptor names.
void unmark(const QString& path, quint32 recno = 0, const QByteArray& field = {}, const QByteArray& bytes = {}) {
  // Opens the file for reading and writing in place; the whole file is rewritten from offset 0
  // below.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray file = f.readAll();
  // Byte 29 of a dBASE header is its code-page mark; zero leaves it unmarked.
  file[29] = '\0';
  if (recno) {
    const auto word = [&file](int at) { return int(quint8(file[at])) | int(quint8(file[at + 1])) << 8; };
    // The header length sits at bytes 8–9 and the record length at 10–11, both little-endian.
    const int headerLength = word(8), recordLength = word(10);
    // The offset starts at 1 to skip each record's deletion flag byte.
    int offset = 1, length = 0;
    // Field descriptors are 32 bytes each, start at byte 32 and end at 0x0D. A name takes up to 11
    // bytes and its length sits at byte 16 of the descriptor.
    for (int at = 32; at + 32 <= headerLength && file[at] != '\x0D'; at += 32) {
      length = quint8(file[at + 16]);
      if (QByteArray(file.constData() + at, int(qstrnlen(file.constData() + at, 11))) == field) break;
      offset += length;
    }
    // Overwrites the field in record recno and pads the bytes with blanks to the field's length.
    file.replace(headerLength + int(recno - 1) * recordLength + offset, length, bytes.leftJustified(length, ' '));
  }
  ASSERT_TRUE(f.seek(0));
  ASSERT_EQ(f.write(file), file.size());
}

// A folder of Windows-1252 tables without a code-page mark is read as the
// dBASE import reads such a table: its names and places arrive as written.
// Where the folder's tables disagree (a company written by a DOS program),
// the clerk is asked once for the folder, before anything is stored.
struct UnmarkedCase {
  // Names the case in the parameter list.
  const char* what;
  bool dosCompany;   // PHBETRIE's first company holds "Gärtnerei" in OEM 850
  int answer;        // to the question, -1: none is asked
  const char* name;  // of the first examinee as stored; null: nothing stored
};

class EscapeImportUnmarked : public EscapeImport, public ::testing::WithParamInterface<UnmarkedCase> {};

// Every PH table is unmarked first. A DOS company in PHBETRIE then makes the tables disagree,
// which must raise exactly one "Zeichensatz" question.
TEST_P(EscapeImportUnmarked, TablesAreReadByTheRuleOfTheDbaseImport) {
  const UnmarkedCase& c = GetParam();
  test::boxes().clear();
  standardFolder();
  for (const char* table : {"PHLLROLL", "PHADRESS", "PHBETRIE", "PHPRTEIL", "PHPRNIED", "PHPRBETE"})
    unmark(folder + table + ".DBF");
  if (c.dosCompany) unmark(folder + "PHBETRIE.DBF", 1, "NAME1", "G\x84rtnerei Eins");
  if (c.answer >= 0) test::boxes().answer(c.answer);
  const EscapeImportResult r = runEscapeImport(nullptr, options(), {});
  const QStringList captions = test::boxes().captions();
  EXPECT_EQ(captions.count("Zeichensatz"), c.answer >= 0 ? 1 : 0) << captions.join(u'|').toStdString();
  auto t = examinees();
  const quint32 at = find(*t, "4711_2");
  // Cancelling the question must leave no protocol and no stored examinee.
  if (!c.name) {
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.protocol.isEmpty());
    EXPECT_EQ(at, 0u);
    return;
  }
  ASSERT_TRUE(r.finished);
  ASSERT_NE(at, 0u);
  t->goTo(at);
  EXPECT_EQ(t->getString("NAME").trimmed(), S(c.name));
  if (c.dosCompany) {
    // "„" (0x84 read as Windows-1252) becomes its plain form in the 850 examinee table.
    EXPECT_EQ(t->getString("FIRMA").trimmed(), c.answer == desktop::Yes ? S("Gärtnerei Eins") : S("G\"rtnerei Eins"));
  }
}

// There are four cases: uniform Windows tables with no question, and disagreeing tables answered
// No, Yes and Cancel.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeImportUnmarked,
    ::testing::Values(UnmarkedCase{"Windows-1252 throughout", false, -1, "Müller, Hans"},
                      UnmarkedCase{"disagreeing tables, Windows chosen", true, desktop::No, "Müller, Hans"},
                      UnmarkedCase{"disagreeing tables, DOS chosen", true, desktop::Yes, "M³ller, Hans"},
                      UnmarkedCase{"disagreeing tables, cancelled", true, desktop::Cancel, nullptr}));

TEST_F(EscapeImport, AnUnusablePeriodIsNeverWritten) {
  standardFolder();
  // An unknown season and a five-digit year are both refused before anything is written. Only a
  // "Hinweis" box appears, and no protocol is made.
  for (const auto& [jahr, periode] : {std::pair{"2023", S("FRÜHJAHR")}, std::pair{"20234", S("SOMMER")}}) {
    EscapeImportOptions o = options();
    o.jahr = jahr;
    o.periode = periode;
    test::boxes().clear();
    const EscapeImportResult r = runEscapeImport(nullptr, o, {});
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(r.protocol.isEmpty());
    EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  }
  auto t = examinees();
  EXPECT_EQ(t->recCount(), 0u);
}

TEST_F(EscapeImport, ARecordLockedElsewhereIsReportedAndNotChanged) {
  standardFolder();
  addExaminees(dir.path(), {{{"AVNR", "4711_2"}, {"NAME", "Gesperrt"}, {"ORT", "Ulm"}}});
  // A helper process holds the lock on record 1 until finish() is called.
  xbase::testkit::HelperProcess holder({"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", "1"});
  ASSERT_EQ(holder.firstLine(), "ready");
  // Stop trying: the record lock, then the file locks of the two appends.
  for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
  const EscapeImportResult r = runEscapeImport(nullptr, options(), {});
  holder.finish();
  EXPECT_TRUE(r.finished);
  // Neither append succeeded, so nothing counts as added.
  EXPECT_EQ(r.added, 0);
  const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
  EXPECT_TRUE(protocol.contains(S("Satz >     1< AVNr.>4711_2< Satz gesperrt, Daten wurden nicht geschrieben !\r\n")))
      << protocol.toStdString();
  // A refused append writes nothing and says so.
  EXPECT_TRUE(protocol.contains(S("AVNummer nicht im Datenbestand gefunden, neuer Satz konnte nicht angehangen werden ! "
                                  "AVNr.>123_7<\r\n")));
  auto t = examinees();
  EXPECT_EQ(t->recCount(), 1u);
  t->goTo(1);
  // The locked record keeps its earlier ORT and NAME.
  EXPECT_EQ(t->getString("ORT").trimmed(), "Ulm");
  EXPECT_EQ(t->getString("NAME").trimmed(), "Gesperrt");
}

// The loop visits the roll up to the participant table's count: surplus roll
// records (no person, no participant) never become empty examinees, and a
// roll shorter than the participant table ends the loop at its own end.
TEST_F(EscapeImport, VisitsTheRollUpToTheParticipantCount) {
  struct Case {
    int rollRecords, participants;
    quint32 read;
  };
  // Roll 8 and participants 6: six records are visited, one of them deleted, so 5. Roll 4: four
  // records minus the deleted one gives 3. Roll 6: 5.
  for (const Case c : {Case{8, 6, 5u}, Case{4, 6, 3u}, Case{6, 6, 5u}}) {
    SCOPED_TRACE(testing::Message() << c.rollRecords << " roll records, " << c.participants << " participants");
    QDir(folder).removeRecursively();
    QFile::remove(dir.filePath("DEVUDAZI.DBF"));
    test::makeDevudazi(dir.path());
    QVector<Row> roll, persons, teil;
    for (int i = 1; i <= c.rollRecords; ++i)
      roll << Row{{"PERSNUMMER", i}, {"BAV_NR", 1000 + i}, {"BAV_INTERN", 1}, {"_DELETED", i == 3}};
    for (int i = 1; i <= c.participants; ++i) {
      persons << Row{{"PERSNUMMER", i}, {"NAME1", "Person"}, {"VNAME", QString::number(i)}, {"ORT", "Ulm"}};
      teil << Row{{"PERSNUMMER", i}, {"P_NUMMER", 1}, {"LFD_NUMMER", i}, {"JAHR", "2023"}, {"PERIODE", "SOMMER"}};
    }
    writePh(folder, "PHLLROLL", roll);
    writePh(folder, "PHADRESS", persons);
    writePh(folder, "PHBETRIE", {});
    writePh(folder, "PHPRTEIL", teil);
    writePh(folder, "PHPRNIED", {});
    writePh(folder, "PHPRBETE", {});
    test::boxes().clear();
    const EscapeImportResult r = runEscapeImport(nullptr, options(), {});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.read, c.read);
    EXPECT_EQ(r.added, int(c.read));
    auto t = examinees();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->recCount(), c.read);
    for (quint32 rec = 1; rec <= t->recCount(); ++rec) {
      t->goTo(rec);
      EXPECT_TRUE(t->getString("NAME").trimmed().startsWith("Person, ")) << "record " << rec;
      EXPECT_EQ(t->getString("ORT").trimmed(), "Ulm") << "record " << rec;
    }
    // Roll records 7 and 8 lie beyond the participant count and must never become examinees.
    EXPECT_EQ(find(*t, "1007_1"), 0u);
    EXPECT_EQ(find(*t, "1008_1"), 0u);
    t->close();
    const QString protocol = base::decode(test::readFile(r.protocol), base::CodePage::Ansi1252);
    EXPECT_TRUE(protocol.contains(QString::number(c.read) + S(" Datensätze gelesen."))) << protocol.toStdString();
  }
}

TEST(EscapeImportHelpers, StemsPeriodsAndPadding) {
  // The stem is taken before the last "_" only, so inner underscores stay.
  EXPECT_EQ(persnrStem(" 12345_2 "), "12345");
  EXPECT_EQ(persnrStem("O4711_000_1"), "O4711_000");
  EXPECT_EQ(persnrStem("123"), "123");
  // Each step adds one year and switches the season, in either direction.
  EXPECT_EQ(followingPeriod("2023SO"), "2024WI");
  EXPECT_EQ(followingPeriod("2023WI"), "2024SO");
  EXPECT_EQ(padNumber("7", 3), "007");
  // A number wider than digits keeps all its digits.
  EXPECT_EQ(padNumber("12345", 2), "12345");
}

} // namespace
